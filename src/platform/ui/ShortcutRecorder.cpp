#include "platform/ui/ShortcutRecorder.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>
#include <utility>

#include "platform/Log.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/InkMarks.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

constexpr double kClearButtonSize = 14;
constexpr const char* kStealsTyping = "Needs Ctrl, Alt or Super";
// A shortcut is a key and the four modifiers: with AltGr the combination would be stored as the
// key without it, and fire from keys the user did not press.
constexpr const char* kAltGr = "Use Alt, not AltGr";

// Every press of the mouse the program gets, also those Qt hands a hosted widget (a check box)
// past the window: a press away from the recorder ends its recording.
class PressWatch final : public QObject {
public:
    explicit PressWatch(std::function<void(QPointF)> pressed) : pressed_(std::move(pressed)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) pressed_(static_cast<QMouseEvent*>(event)->globalPosition());
        return false;
    }

private:
    std::function<void(QPointF)> pressed_;
};

}  // namespace

ShortcutRecorder::ShortcutRecorder(const Rect& frame, ShortcutRecorderBinding binding)
    : View(frame), binding_(std::move(binding)) {
    // Reached by Tab like the window's other controls; Space or Return then starts recording.
    widget()->setFocusPolicy(Qt::StrongFocus);
}

bool ShortcutRecorder::hasKeyboardFocus() const { return widget()->hasFocus(); }

ShortcutRecorder::~ShortcutRecorder() {
    if (clickMonitor_) LocalEventMonitor::remove(clickMonitor_);
    if (pressWatch_ && qApp) qApp->removeEventFilter(pressWatch_.get());
    if (recording_) releaseKeyboard();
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
    // A click anywhere but on the field gives up recording, as the user means by it: the keys
    // typed next (Ctrl+W to close the window) must not become the shortcut. The click goes on.
    if (!pressWatch_)
        pressWatch_ = std::make_unique<PressWatch>([this](QPointF global) {
            const QWidget* field = widget();
            if (!QRectF(field->mapToGlobal(QPointF(0, 0)), QSizeF(field->size())).contains(global)) finishRecording();
        });
    qApp->installEventFilter(pressWatch_.get());
    grabKeyboard();
    clickMonitor_ = LocalEventMonitor::add(
        eventMaskFor(UIEventType::leftMouseDown) | eventMaskFor(UIEventType::rightMouseDown) |
            eventMaskFor(UIEventType::otherMouseDown),
        [this](UIEvent& event) {
            const bool onField = event.window && event.window == window() &&
                                 bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
            if (!onField) finishRecording();
            return std::optional<UIEvent>(event);
        });
    setNeedsDisplay();
}

void ShortcutRecorder::finishRecording() {
    if (!recording_) return;
    recording_ = false;
    heldModifiers_ = 0;
    refused_.clear();
    resignObserver_.reset();
    hideObserver_.reset();
    if (clickMonitor_) LocalEventMonitor::remove(std::exchange(clickMonitor_, 0));
    if (pressWatch_ && qApp) qApp->removeEventFilter(pressWatch_.get());
    releaseKeyboard();
    if (binding_.setRecording) binding_.setRecording(false);
    setNeedsDisplay();
}

void ShortcutRecorder::grabKeyboard() {
    // The X server hands a combination another client grabbed (the window manager's Super+E or
    // Alt+Space, another program's shortcut) to that client, not to the window with the focus: the
    // recorder would never see it, and the window manager would act on it (take the keyboard to
    // its menu). A grab of the whole keyboard outranks those grabs, as desktop shortcut editors
    // hold one while they listen; the binding then tells whether the combination is free.
    QWidget* field = widget();
    field->grabKeyboard();  // the keys go to the field, whatever has the focus in the program
    QWindow* handle = field->window()->windowHandle();
    keyboardGrabbed_ = handle && handle->setKeyboardGrabEnabled(true);
    if (!keyboardGrabbed_ && handle && QGuiApplication::platformName() == QLatin1String("xcb"))
        Log::notice("[Shortcuts] Tastatur nicht gegriffen: Kombinationen anderer Programme erreichen den Recorder nicht");
}

void ShortcutRecorder::releaseKeyboard() {
    QWidget* field = widget();
    if (QWidget::keyboardGrabber() == field) field->releaseKeyboard();
    if (std::exchange(keyboardGrabbed_, false))
        if (QWindow* handle = field->window()->windowHandle()) handle->setKeyboardGrabEnabled(false);
}

bool ShortcutRecorder::resignFirstResponder() {
    finishRecording();
    setNeedsDisplay();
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
    const ModifierFlags mods = event.modifierFlags & EventFlag::ShortcutModifiers;
    if (!recording_) {
        const bool strong = (mods & (ModifierFlag::control | ModifierFlag::option | ModifierFlag::command)) != 0;
        if (!strong && event.keyCode == KeyCode::Tab) {
            markEventHandled(true);
            passKeyboardFocus((mods & ModifierFlag::shift) == 0);
            return;
        }
        if (mods == 0 && (event.keyCode == KeyCode::Space || event.keyCode == KeyCode::Return || event.keyCode == 76)) {
            markEventHandled(true);
            startRecording();
            return;
        }
        View::keyDown(event);
        return;
    }
    markEventHandled(true);
    if (event.isARepeat) return;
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
    refused_ = event.withAltGr ? kAltGr : binding_.refusal ? binding_.refusal(event.keyCode, mods) : std::string();
    if (refused_.empty() && event.keyCode == kNoVirtualKeyCode) refused_ = "This key cannot be a shortcut";
    if (refused_.empty() && stealsTyping(event.keyCode, mods)) refused_ = kStealsTyping;
    if (!refused_.empty()) {
        setNeedsDisplay();
        return;
    }
    if (binding_.record) binding_.record(event.keyCode, mods);
    finishRecording();
}

bool ShortcutRecorder::isShowingRefusal() const {
    return recording_ && !refused_.empty() && heldModifiers_ == 0;
}

bool ShortcutRecorder::becomeFirstResponder() {
    setNeedsDisplay();
    return true;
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

std::string ShortcutRecorder::fittedText() const {
    const std::string text = shownText();
    const Font font = textFont();
    const double width = textArea().width();
    if (measureText(text, font).width <= width || isShowingRefusal()) return text;
    // The modifiers lose letters, the key none: "Ctrl+A…+Keypad Enter".
    std::string rest = text;
    std::string modifiers;
    for (bool found = true; found;) {
        found = false;
        for (const char* label : {"Ctrl+", "Alt+", "Shift+", "Super+"}) {
            const std::string_view l(label);
            if (rest.size() > l.size() && std::string_view(rest).substr(0, l.size()) == l) {
                modifiers += l;
                rest.erase(0, l.size());
                found = true;
            }
        }
    }
    if (modifiers.empty()) return text;
    const std::string key = "+" + rest;  // the key (with the warning sign where one shows)
    const QFontMetricsF metrics(font.toQFont());
    const double room = width - metrics.horizontalAdvance(QString::fromStdString(key));
    modifiers.pop_back();  // its "+" goes with the key
    const QString cut = metrics.elidedText(QString::fromStdString(modifiers), Qt::ElideRight, std::max(0.0, room));
    // Where not even one letter of them fits, the mark of the cut stands for them.
    return (cut.isEmpty() ? std::string("\u2026") : cut.toStdString()) + key;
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
    const bool focused = recording_ || hasKeyboardFocus();
    // Its edge shows where the field is, 3:1 and more against the window and the field (a
    // separator's shade read 1.4:1 in the dark appearance).
    static const Color edge = Color::dynamic(Color::gray(0, 0.55), Color::gray(1, 0.5));
    g->setStrokeColor(focused ? Color::keyboardFocusIndicatorColor() : warned ? Color::sRGB(1.0, 0.584, 0.0) : edge);
    g->setLineWidth(focused || warned ? 2.0 : 1.0);
    g->strokePath(shape);
    InkMarks::note(g->painter(), QRectF(field.midX() - 3, field.minY() - 2, 6, 5), InkRole::glyph, "shortcut field's edge");

    const std::string whole = shownText();
    const bool placeholder = recording_ || whole == "Record Shortcut";
    const std::string text = fittedText();
    TextAttributes attributes;
    attributes.font = textFont();
    attributes.color = placeholder ? Color::secondaryLabelColor() : Color::labelColor();
    attributes.alignment = TextAlignment::center;
    attributes.overflow = TextOverflow::truncateTail;
    const Rect area = textArea();
    const bool cut = measureText(text, attributes.font).width > area.width();
    if (cut && isShowingRefusal()) {
        // Why a combination was refused is read whole: on two lines where one is too short.
        attributes.overflow = TextOverflow::wrap;
        attributes.color = Color::labelColor();
        g->drawText(text, area, attributes);
        setToolTip(text);
    } else {
        const double textHeight = measureText(text, attributes.font).height;
        g->drawText(text, Rect{area.minX(), area.midY() - textHeight / 2, area.width(), textHeight}, attributes);
        setToolTip(cut || text != whole ? whole : std::string());
    }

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
