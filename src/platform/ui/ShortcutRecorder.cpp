#include "platform/ui/ShortcutRecorder.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

constexpr std::uint16_t kEscape = 53, kDelete = 51, kForwardDelete = 117;
constexpr ModifierFlags kShortcutModifiers =
    ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command;
constexpr double kClearButtonSize = 14;

bool isFunctionKey(std::uint16_t code) {
    switch (code) {
        case 122: case 120: case 99: case 118: case 96: case 97: case 98: case 100: case 101: case 109:
        case 103: case 111: case 105: case 107: case 113: case 106: case 64: case 79: case 80: case 90:
            return true;
        default: return false;
    }
}

bool isModifierKeyCode(std::uint16_t code) { return code >= 54 && code <= 63; }

std::string modifierText(ModifierFlags flags) {
    std::string s;
    if (flags & ModifierFlag::control) s += "\u2303";
    if (flags & ModifierFlag::option) s += "\u2325";
    if (flags & ModifierFlag::shift) s += "\u21E7";
    if (flags & ModifierFlag::command) s += "\u2318";
    return s;
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(const Rect& frame, ShortcutRecorderBinding binding)
    : View(frame), binding_(std::move(binding)) {}

ShortcutRecorder::~ShortcutRecorder() {
    if (recording_ && binding_.setRecording) binding_.setRecording(false);
}

std::string ShortcutRecorder::displayedText() const {
    if (recording_) {
        const std::string held = modifierText(heldModifiers_);
        return held.empty() ? "Type Shortcut" : held + "\u2026";
    }
    const std::string current = binding_.currentText ? binding_.currentText() : std::string();
    return current.empty() ? "Record Shortcut" : current;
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
    if (binding_.setRecording) binding_.setRecording(true);
    if (Window* w = window()) w->makeFirstResponder(this);
    setNeedsDisplay();
}

void ShortcutRecorder::finishRecording() {
    if (!recording_) return;
    recording_ = false;
    heldModifiers_ = 0;
    if (binding_.setRecording) binding_.setRecording(false);
    setNeedsDisplay();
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
    const ModifierFlags mods = event.modifierFlags & kShortcutModifiers;
    if (mods == 0 && event.keyCode == kEscape) {
        finishRecording();
        return;
    }
    if (mods == 0 && (event.keyCode == kDelete || event.keyCode == kForwardDelete)) {
        if (binding_.clear) binding_.clear();
        finishRecording();
        return;
    }
    if (isModifierKeyCode(event.keyCode)) return;
    const bool strong = (mods & (ModifierFlag::control | ModifierFlag::option | ModifierFlag::command)) != 0;
    if (!strong && !isFunctionKey(event.keyCode)) return;  // would steal typing: keep recording
    if (binding_.record) binding_.record(event.keyCode, mods);
    finishRecording();
}

void ShortcutRecorder::flagsChanged(UIEvent& event) {
    if (!recording_) {
        View::flagsChanged(event);
        return;
    }
    markEventHandled(true);
    heldModifiers_ = event.modifierFlags & kShortcutModifiers;
    setNeedsDisplay();
}

void ShortcutRecorder::viewWillMoveToWindow(Window* window) {
    if (!window) finishRecording();
}

void ShortcutRecorder::draw(const Rect&) {
    GraphicsContext* g = GraphicsContext::current();
    if (!g) return;
    const Rect field = bounds().insetBy(0.5, 0.5);
    const double radius = field.height() / 2;
    auto shape = BezierPath::withRoundedRect(field, radius, radius);
    g->setFillColor(Color::gray(1.0));
    g->fillPath(shape);
    g->setStrokeColor(recording_ ? Color::controlAccentColor() : Color::separatorColor());
    g->setLineWidth(recording_ ? 2.0 : 1.0);
    g->strokePath(shape);

    const std::string text = displayedText();
    const bool placeholder = recording_ || text == "Record Shortcut";
    TextAttributes attributes;
    attributes.font = Font::system(Font::smallSystemFontSize() + 1);
    attributes.color = placeholder ? Color::secondaryLabelColor() : Color::labelColor();
    attributes.alignment = TextAlignment::center;
    attributes.overflow = TextOverflow::truncateTail;
    const double textHeight = measureText(text, attributes.font).height;
    Rect textRect{field.minX() + radius, field.midY() - textHeight / 2, field.width() - 2 * radius, textHeight};
    g->drawText(text, textRect, attributes);

    const Rect clearRect = clearButtonRect();
    if (!clearRect.isNull()) {
        g->setFillColor(Color::tertiaryLabelColor());
        g->fillEllipse(clearRect);
        g->setStrokeColor(Color::white());
        g->setLineWidth(1.5);
        const Rect cross = clearRect.insetBy(4, 4);
        g->strokeLine({cross.minX(), cross.minY()}, {cross.maxX(), cross.maxY()});
        g->strokeLine({cross.minX(), cross.maxY()}, {cross.maxX(), cross.minY()});
    }
}

}  // namespace nw::platform
