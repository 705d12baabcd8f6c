#pragma once
// A control that shows, records and clears the key combination of one global shortcut.
//
// It shows the combination ("Ctrl+Alt+Super+H"), or the trigger the desktop bound for it, or "Record
// Shortcut" when there is none, with a clear button at its right end; a combination another
// program holds is drawn with a warning border and its text says so. A click starts recording
// ("Type Shortcut", then the modifiers held so far); while it records, shortcuts stand still and it
// holds the whole keyboard, so that it gets also the combinations the window manager or another
// program grabbed (those are refused: "Already used by another program"). A key with Control,
// Option or Command (or a function key, with any modifiers) becomes the combination; Escape
// cancels; Delete or Backspace clears it; a second click, or a click anywhere else, cancels. A key
// without those modifiers is not taken and recording goes on.
// A combination the binding refuses (a key that cannot fire, one another shortcut or another
// program has) or typed with AltGr is not taken either: the field says why, whole (on two lines
// where one is too short), and recording goes on. The field is reached by Tab; Space or Return starts recording.
// Recording also ends when the control loses the keyboard: its window hides or stops being key
// (another program or window took the keyboard), or another control becomes first responder; the
// shortcuts then work again.
//
// The control reads and writes through a binding; forShortcut() binds it to one name of the
// global shortcut component (platform/input/Shortcuts.h):
//     auto recorder = ShortcutRecorder::forShortcut(Shortcuts::shared(), "togglePower");
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

class QObject;

namespace nw::platform {

struct ShortcutRecorderBinding {
    std::function<std::string()> currentText;  // the stored combination as text, empty when none
    std::function<void(std::uint16_t keyCode, ModifierFlags flags)> record;
    std::function<void()> clear;
    std::function<void(bool recording)> setRecording;
    // Why the stored combination does not work now (held by another program); empty when it does.
    std::function<std::string()> warning;
    // Why a typed combination must not be taken (a key that cannot fire, one another shortcut
    // has); empty when it may.
    std::function<std::string(std::uint16_t keyCode, ModifierFlags flags)> refusal;
};

class ShortcutRecorder : public View {
public:
    static constexpr double kWidth = 160;
    static constexpr double kHeight = 22;
    static constexpr const char* kHeldElsewhere = "held by another program";

    ShortcutRecorder(const Rect& frame, ShortcutRecorderBinding binding);
    ~ShortcutRecorder() override;

    template <class ShortcutComponent>
    static std::shared_ptr<ShortcutRecorder> forShortcut(ShortcutComponent& shortcuts, std::string name,
                                                         const Rect& frame = Rect{0, 0, kWidth, kHeight}) {
        ShortcutComponent* s = &shortcuts;
        ShortcutRecorderBinding b;
        b.currentText = [s, name] {
            if (auto trigger = s->boundTrigger(name)) return *trigger;
            auto combination = s->combination(name);
            return combination ? combination->description() : std::string();
        };
        b.warning = [s, name] { return s->isHeldElsewhere(name) ? std::string(kHeldElsewhere) : std::string(); };
        b.record = [s, name](std::uint16_t keyCode, ModifierFlags flags) { s->setCombination(name, keyCode, flags); };
        b.clear = [s, name] { s->clear(name); };
        b.setRecording = [s](bool recording) { s->setPaused(recording); };
        b.refusal = [s, name](std::uint16_t keyCode, ModifierFlags flags) { return s->refusal(name, keyCode, flags); };
        return std::make_shared<ShortcutRecorder>(frame, std::move(b));
    }

    bool isRecording() const { return recording_; }
    // The text the field shows now.
    std::string displayedText() const;
    // Why the combination does not work now; empty when it does.
    std::string warningText() const;
    // The clear button's area, in the control's (flipped) coordinates; null when not shown.
    Rect clearButtonRect() const;
    // Where the text is drawn: inside the rounded ends and left of the clear button.
    Rect textArea() const;
    // The text's font: a size smaller, down to 9 pt, while a long combination
    // ("Ctrl+Alt+Super+Return") does not fit the text area.
    Font textFont() const;
    // The text as drawn in textFont(): a combination that still does not fit loses letters of its
    // modifiers, never its key ("Ctrl+A…+Keypad Enter"); the whole text is then the tool-tip.
    std::string fittedText() const;

    void startRecording();
    void cancelRecording();
    // The field has the keyboard (reached by Tab or clicked): drawn with the accent ring.
    bool hasKeyboardFocus() const;
    // Recording, and the last combination typed was refused: the field says why, whole.
    bool isShowingRefusal() const;

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    // While it records, Ctrl+W is a combination like any other, not the window's close command.
    bool takesCommandKeys() const override { return recording_; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void draw(const Rect& dirtyRect) override;
    void mouseDown(UIEvent& event) override;
    void keyDown(UIEvent& event) override;
    void flagsChanged(UIEvent& event) override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void viewWillMoveToWindow(Window* window) override;
    void viewDidMoveToWindow() override;

private:
    void finishRecording();
    // The whole keyboard, while recording: see grabKeyboard() in the source.
    void grabKeyboard();
    void releaseKeyboard();
    // displayedText(), with a warning sign while another program holds the combination.
    std::string shownText() const;

    ShortcutRecorderBinding binding_;
    bool recording_ = false;
    bool keyboardGrabbed_ = false;  // the window system's keyboard, while recording
    ModifierFlags heldModifiers_ = 0;
    std::string refused_;  // why the last combination typed was not taken, until the next one
    ObserverToken stateObserver_;  // the shortcut component's state notices, while in a window
    ObserverToken resignObserver_, hideObserver_;  // the window's, while recording
    int clickMonitor_ = 0;  // clicks anywhere in the program, while recording
    std::unique_ptr<QObject> pressWatch_;  // the presses Qt hands hosted widgets, while recording
};

}  // namespace nw::platform
