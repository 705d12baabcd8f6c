#include "platform/ui/ShortcutRecorder.h"

#include "platform/input/Shortcuts.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

constexpr double kClearButtonSize = 14;

bool isFunctionKey(std::uint16_t code) {
    switch (code) {
        case KeyCode::F1: case KeyCode::F2: case KeyCode::F3: case KeyCode::F4: case KeyCode::F5:
        case KeyCode::F6: case KeyCode::F7: case KeyCode::F8: case KeyCode::F9: case KeyCode::F10:
        case KeyCode::F11: case KeyCode::F12: case KeyCode::F13: case KeyCode::F14: case KeyCode::F15:
        case KeyCode::F16: case KeyCode::F17: case KeyCode::F18: case KeyCode::F19: case KeyCode::F20:
            return true;
        default: return false;
    }
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(const Rect& frame, ShortcutRecorderBinding binding)
    : View(frame), binding_(std::move(binding)) {}

ShortcutRecorder::~ShortcutRecorder() {
    if (recording_ && binding_.setRecording) binding_.setRecording(false);
}

std::string ShortcutRecorder::displayedText() const {
    if (recording_) {
        const std::string held = modifierLabels(heldModifiers_);
        if (!refused_.empty() && held.empty()) return refused_;
        return held.empty() ? "Type Shortcut" : held + "\u2026";
    }
    const std::string current = binding_.currentText ? binding_.currentText() : std::string();
    return current.empty() ? "Record Shortcut" : current;
}

std::string ShortcutRecorder::warningText() const {
    if (recording_ || !binding_.warning) return {};
    return binding_.warning();
}

Rect ShortcutRecorder::clearButtonRect() const {
    if (recording_ || !binding_.currentText || binding_.currentText().empty()) return Rect::null();
    const Rect b = bounds();
    return Rect{b.maxX() - kClearButtonSize - 4, b.midY() - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize};
}

void ShortcutRecorder::startRecording() {
    if (recording_) return;
    recording_ = true;
    heldModifiers_ = 0;
    refused_.clear();
    if (binding_.setRecording) binding_.setRecording(true);
    if (Window* w = window()) {
        w->makeFirstResponder(this);
        // The keys typed now go to wherever the keyboard is: once it leaves the window, recording
        // must not keep the shortcuts standing still.
        const auto stop = [this](const Notification&) { finishRecording(); };
        auto& center = NotificationCenter::shared();
        resignObserver_ = center.addObserver(Window::kDidResignKeyNotification, static_cast<const void*>(w), nullptr, stop);
        hideObserver_ = center.addObserver(Window::kDidHideNotification, static_cast<const void*>(w), nullptr, stop);
    }
    setNeedsDisplay();
}

void ShortcutRecorder::finishRecording() {
    if (!recording_) return;
    recording_ = false;
    heldModifiers_ = 0;
    refused_.clear();
    resignObserver_.reset();
    hideObserver_.reset();
    if (binding_.setRecording) binding_.setRecording(false);
    setNeedsDisplay();
}

bool ShortcutRecorder::resignFirstResponder() {
    finishRecording();
    return true;
}

void ShortcutRecorder::cancelRecording() { finishRecording(); }

void ShortcutRecorder::mouseDown(UIEvent& event) {
    markEventHandled(true);
    const Point p = convertPointFromView(event.locationInWindow, nullptr);
    const Rect clearRect = clearButtonRect();
    if (!clearRect.isNull() && clearRect.insetBy(-3, -3).contains(p)) {
        if (binding_.clear) binding_.clear();
        setNeedsDisplay();
        return;
    }
    if (recording_) cancelRecording();
    else startRecording();
}

void ShortcutRecorder::keyDown(UIEvent& event) {
    if (!recording_) {
        View::keyDown(event);
        return;
    }
    markEventHandled(true);
    if (event.isARepeat) return;
    const ModifierFlags mods = event.modifierFlags & EventFlag::ShortcutModifiers;
    if (mods == 0 && event.keyCode == KeyCode::Escape) {
        finishRecording();
        return;
    }
    if (mods == 0 && (event.keyCode == KeyCode::Delete || event.keyCode == KeyCode::ForwardDelete)) {
        if (binding_.clear) binding_.clear();
        finishRecording();
        return;
    }
    if (isModifierKey(event.keyCode)) return;
    const bool strong = (mods & (ModifierFlag::control | ModifierFlag::option | ModifierFlag::command)) != 0;
    if (!strong && !isFunctionKey(event.keyCode)) return;  // would steal typing: keep recording
    refused_ = binding_.refusal ? binding_.refusal(event.keyCode, mods) : std::string();
    if (refused_.empty() && event.keyCode == kNoVirtualKeyCode) refused_ = "This key cannot be a shortcut";
    if (!refused_.empty()) {
        setNeedsDisplay();
        return;
    }
    if (binding_.record) binding_.record(event.keyCode, mods);
    finishRecording();
}

void ShortcutRecorder::flagsChanged(UIEvent& event) {
    if (!recording_) {
        View::flagsChanged(event);
        return;
    }
    markEventHandled(true);
    heldModifiers_ = event.modifierFlags & EventFlag::ShortcutModifiers;
    setNeedsDisplay();
}

void ShortcutRecorder::viewWillMoveToWindow(Window* window) {
    if (!window) {
        finishRecording();
        stateObserver_.reset();
    }
}

void ShortcutRecorder::viewDidMoveToWindow() {
    if (!window() || !binding_.warning) return;
    // A conflict found or gone, or a trigger bound by the desktop, shows at once.
    stateObserver_ = NotificationCenter::shared().addObserver(Shortcuts::kStateDidChangeNotification, {}, nullptr,
                                                              [this](const Notification&) {
                                                                  const std::string warning = warningText();
                                                                  setToolTip(warning.empty() ? std::string()
                                                                                             : "This combination is " + warning + ".");
                                                                  setNeedsDisplay();
                                                              });
    const std::string warning = warningText();
    setToolTip(warning.empty() ? std::string() : "This combination is " + warning + ".");
}

std::string ShortcutRecorder::shownText() const {
    return warningText().empty() ? displayedText() : displayedText() + " \u26A0";
}

Rect ShortcutRecorder::textArea() const {
    const Rect field = bounds().insetBy(0.5, 0.5);
    const double radius = field.height() / 2;
    const Rect clear = clearButtonRect();
    const double right = clear.isNull() ? field.maxX() - radius : clear.minX() - 2;
    return Rect{field.minX() + radius, field.minY(), std::max(0.0, right - field.minX() - radius), field.height()};
}

Font ShortcutRecorder::textFont() const {
    const std::string text = shownText();
    const double width = textArea().width();
    double size = Font::smallSystemFontSize() + 1;
    while (size > 9 && measureText(text, Font::system(size)).width > width) size -= 1;
    return Font::system(size);
}

void ShortcutRecorder::draw(const Rect&) {
    GraphicsContext* g = GraphicsContext::current();
    if (!g) return;
    const Rect field = bounds().insetBy(0.5, 0.5);
    const double radius = field.height() / 2;
    auto shape = BezierPath::withRoundedRect(field, radius, radius);
    // The field takes the text background of the appearance it is drawn in, so that the label
    // colours on it read in the dark appearance as in the light one.
    g->setFillColor(Color::textBackgroundColor());
    g->fillPath(shape);
    const bool warned = !warningText().empty();
    g->setStrokeColor(recording_ ? Color::controlAccentColor() : warned ? Color::sRGB(1.0, 0.584, 0.0) : Color::separatorColor());
    g->setLineWidth(recording_ || warned ? 2.0 : 1.0);
    g->strokePath(shape);

    const std::string text = shownText();
    const bool placeholder = recording_ || text == "Record Shortcut";
    TextAttributes attributes;
    attributes.font = textFont();
    attributes.color = placeholder ? Color::secondaryLabelColor() : Color::labelColor();
    attributes.alignment = TextAlignment::center;
    attributes.overflow = TextOverflow::truncateTail;
    const double textHeight = measureText(text, attributes.font).height;
    const Rect area = textArea();
    g->drawText(text, Rect{area.minX(), area.midY() - textHeight / 2, area.width(), textHeight}, attributes);
    const bool cut = measureText(text, attributes.font).width > area.width();
    setToolTip(cut ? text : std::string());

    const Rect clearRect = clearButtonRect();
    if (!clearRect.isNull()) {
        g->setFillColor(Color::secondaryLabelColor());
        g->fillEllipse(clearRect);
        g->setStrokeColor(Color::textBackgroundColor());
        g->setLineWidth(1.5);
        const Rect cross = clearRect.insetBy(4, 4);
        g->strokeLine({cross.minX(), cross.minY()}, {cross.maxX(), cross.maxY()});
        g->strokeLine({cross.minX(), cross.maxY()}, {cross.maxX(), cross.minY()});
    }
}

}  // namespace nw::platform
