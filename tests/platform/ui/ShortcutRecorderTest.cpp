// The shortcut recorder control, bound to a fake store.
#include "platform/ui/ShortcutRecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cstring>

#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

constexpr ModifierFlags kCtrlOpt = ModifierFlag::control | ModifierFlag::option;

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeScreens::install(FakeScreens::standardPair());
        window = std::make_unique<Window>(Rect{100, 100, 300, 100}, WindowStyle::titled);
        ShortcutRecorderBinding b;
        b.currentText = [this] { return stored ? "#" + std::to_string(stored->first) : std::string(); };
        b.record = [this](std::uint16_t code, ModifierFlags flags) { stored = std::make_pair(code, flags); };
        b.clear = [this] { stored.reset(); };
        b.setRecording = [this](bool on) { pauses.push_back(on); };
        recorder = std::make_shared<ShortcutRecorder>(Rect{20, 40, ShortcutRecorder::kWidth, ShortcutRecorder::kHeight},
                                                      std::move(b));
        window->contentView()->addSubview(recorder);
        window->orderFront();
    }
    void TearDown() override {
        recorder.reset();
        window.reset();
        FakeScreens::uninstall();
    }
    void click(Point inWindow) { window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, inWindow)); }
    void clickField() { click({40, 51}); }  // left part of the field, away from the clear button
    void key(std::uint16_t code, ModifierFlags flags, bool repeat = false) {
        UIEvent e = UIEvent::key(UIEventType::keyDown, code, "", flags);
        e.isARepeat = repeat;
        window->sendEvent(e);
    }

    std::unique_ptr<Window> window;
    std::shared_ptr<ShortcutRecorder> recorder;
    std::optional<std::pair<std::uint16_t, ModifierFlags>> stored;
    std::vector<bool> pauses;
};

TEST_F(ShortcutRecorderTest, AClickRecordsTheNextCombinationWhileShortcutsPause) {
    EXPECT_EQ(recorder->displayedText(), "Record Shortcut");
    clickField();
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->displayedText(), "Type Shortcut");
    EXPECT_EQ(pauses, std::vector<bool>{true});

    window->sendEvent(UIEvent::key(UIEventType::flagsChanged, 59, "", kCtrlOpt));
    EXPECT_EQ(recorder->displayedText(), "Ctrl+Alt+\u2026");

    key(4, kCtrlOpt | 0x2 /* a side bit */);
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, std::make_pair(std::uint16_t{4}, kCtrlOpt));
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder->displayedText(), "#4");
}

TEST_F(ShortcutRecorderTest, WhichKeysBecomeACombination) {
    struct Case {
        const char* what;
        std::uint16_t code;
        ModifierFlags flags;
        bool repeat;
        bool stillRecording;
        std::optional<std::uint16_t> storedCode;  // after the key, starting from code 11 stored
    } cases[] = {
        {"plain letter would steal typing", 0, 0, false, true, 11},
        {"shift alone is not enough", 0, ModifierFlag::shift, false, true, 11},
        {"command letter", 0, ModifierFlag::command, false, false, 0},
        {"a plain function key", 96, 0, false, false, 96},
        {"shift function key", 96, ModifierFlag::shift, false, false, 96},
        {"auto-repeat is ignored", 0, ModifierFlag::command, true, true, 11},
        {"escape cancels", 53, 0, false, false, 11},
        {"delete clears", 51, 0, false, false, std::nullopt},
        {"forward delete clears", 117, 0, false, false, std::nullopt},
        {"command escape is a combination", 53, ModifierFlag::command, false, false, 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stored = std::make_pair(std::uint16_t{11}, ModifierFlags{ModifierFlag::command});
        if (recorder->isRecording()) recorder->cancelRecording();
        clickField();
        ASSERT_TRUE(recorder->isRecording());
        key(c.code, c.flags, c.repeat);
        EXPECT_EQ(recorder->isRecording(), c.stillRecording);
        if (c.storedCode) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->first, *c.storedCode);
        } else {
            EXPECT_FALSE(stored);
        }
    }
}

TEST_F(ShortcutRecorderTest, TheClearButtonClearsAndASecondClickCancels) {
    EXPECT_TRUE(recorder->clearButtonRect().isNull()) << "nothing to clear";
    stored = std::make_pair(std::uint16_t{4}, kCtrlOpt);
    const Rect button = recorder->clearButtonRect();
    ASSERT_FALSE(button.isNull());
    // The control is flipped: its point (x, y) lies at window base (20 + x, 40 + 22 - y).
    click({20 + button.midX(), 40 + ShortcutRecorder::kHeight - button.midY()});
    EXPECT_FALSE(stored);
    EXPECT_FALSE(recorder->isRecording());

    clickField();
    clickField();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));

    // Taken out of its window while recording, it lets the shortcuts run again.
    clickField();
    recorder->removeFromSuperview();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(pauses.back(), false);
}

// Recording ends, and the shortcuts run again, whenever the keyboard leaves the control: its
// window hidden (the preferences closed), no longer key (another program or window took the
// keyboard), or another control made first responder. A recorder of a window that keeps the
// keyboard records on.
TEST_F(ShortcutRecorderTest, RecordingEndsWhenTheControlLosesTheKeyboard) {
    Window other(Rect{500, 100, 200, 100}, WindowStyle::titled);
    other.orderFront();
    struct Case {
        const char* what;
        std::function<void()> loseKeyboard;
    } cases[] = {
        {"window hidden", [&] { window->orderOut(); }},
        {"another window made key", [&] { other.makeKeyWindow(); }},
        {"another control first responder", [&] { window->makeFirstResponder(nullptr); }},
        // The user clicked away to give up (a Ctrl+W typed next would have become the shortcut).
        {"a click elsewhere in its window", [&] { click({250, 15}); }},
        {"a right click elsewhere in its window",
         [&] { window->sendEvent(UIEvent::mouse(UIEventType::rightMouseDown, {250, 15})); }},
        {"a click in another window of the program",
         [&] { other.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {50, 50})); }},
        // A check box or list the window hosts gets its presses from Qt, past the window.
        {"a press on a widget the program hosts",
         [&] {
             QWidget hosted;
             const QPointF at(5, 5);
             QMouseEvent press(QEvent::MouseButtonPress, at, hosted.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QApplication::sendEvent(&hosted, &press);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->orderFront();
        window->makeKeyWindow();
        pauses.clear();
        clickField();
        ASSERT_TRUE(recorder->isRecording());
        other.orderFront();  // another window shown: the keyboard stays
        EXPECT_TRUE(recorder->isRecording());
        c.loseKeyboard();
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
        EXPECT_EQ(recorder->displayedText(), "Record Shortcut");
    }
}

// Ctrl+W typed while the recorder records is the combination recorded, not the window's close
// command (the preferences vanished and nothing was recorded); at other times it closes the window.
TEST_F(ShortcutRecorderTest, CtrlWTypedWhileRecordingIsRecordedAndLeavesTheWindowOpen) {
    window->setStyleMask(WindowStyle::titled | WindowStyle::closable);
    window->makeKeyWindow();
    const auto ctrlW = [this] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, QStringLiteral("\x17"));
        QApplication::sendEvent(recorder->widget(), &press);
    };
    clickField();
    ASSERT_TRUE(recorder->isRecording());
    ctrlW();
    EXPECT_TRUE(window->isVisible()) << "the close command closed the window";
    ASSERT_TRUE(stored) << "Ctrl+W was not recorded";
    EXPECT_EQ(*stored, std::make_pair(std::uint16_t{13}, ModifierFlags{ModifierFlag::control}));
    EXPECT_FALSE(recorder->isRecording());

    ctrlW();
    EXPECT_FALSE(window->isVisible()) << "Ctrl+W no longer closes the window";
}

// Ctrl+AltGr+Q (a German "@") is not recorded as Ctrl+Q, which would fire from a combination the
// user did not press: the field says to use Alt, and recording goes on. AltGr itself, pressed
// first, only changes what is held.
TEST_F(ShortcutRecorderTest, ACombinationTypedWithAltGrIsRefused) {
    const auto send = [this](int qtKey, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
        QApplication::sendEvent(recorder->widget(), &press);
    };
    clickField();
    ASSERT_TRUE(recorder->isRecording());
    send(Qt::Key_Control, Qt::ControlModifier);
    send(Qt::Key_AltGr, Qt::ControlModifier);
    EXPECT_EQ(recorder->displayedText(), "Ctrl+\u2026") << "AltGr was taken for a key";
    send(Qt::Key_Q, Qt::ControlModifier | Qt::GroupSwitchModifier, QStringLiteral("@"));
    EXPECT_FALSE(stored) << "recorded as the key without AltGr";
    EXPECT_TRUE(recorder->isRecording());
    window->sendEvent(UIEvent::key(UIEventType::flagsChanged, 59, "", 0));
    EXPECT_EQ(recorder->displayedText(), "Use Alt, not AltGr");
    send(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(stored, std::make_pair(KeyCode::Q, kCtrlOpt));
}

// A combination the binding refuses is not taken: the field says why and recording goes on, so
// the next combination typed is taken. A key the keyboard layer could not name is refused too.
TEST_F(ShortcutRecorderTest, ARefusedCombinationShowsWhyAndRecordingGoesOn) {
    ShortcutRecorderBinding b;
    b.currentText = [] { return std::string(); };
    b.record = [this](std::uint16_t code, ModifierFlags flags) { stored = std::make_pair(code, flags); };
    b.refusal = [](std::uint16_t code, ModifierFlags) {
        return code == 5 ? std::string("Already used by another shortcut") : std::string();
    };
    auto refusing = std::make_shared<ShortcutRecorder>(Rect{20, 40, ShortcutRecorder::kWidth, ShortcutRecorder::kHeight},
                                                       std::move(b));
    recorder->removeFromSuperview();
    window->contentView()->addSubview(refusing);
    recorder = refusing;
    clickField();
    ASSERT_TRUE(recorder->isRecording());
    key(5, kCtrlOpt);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_FALSE(stored);
    EXPECT_EQ(recorder->displayedText(), "Already used by another shortcut");
    key(kNoVirtualKeyCode, kCtrlOpt);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->displayedText(), "This key cannot be a shortcut");
    window->sendEvent(UIEvent::key(UIEventType::flagsChanged, 59, "", kCtrlOpt));
    EXPECT_EQ(recorder->displayedText(), "Ctrl+Alt+\u2026") << "the modifiers held show first";
    key(4, kCtrlOpt);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(stored, std::make_pair(std::uint16_t{4}, kCtrlOpt));
}

// A combination's text stays clear of the clear button: the defaults' long ones fit whole in a
// smaller size, in a field as narrow as the preferences make it; a longer one gives up letters of
// its modifiers, never its key (the longest a recorder shows: four modifiers and the longest key
// names), and the tool-tip has it whole.
TEST_F(ShortcutRecorderTest, LongCombinationsFitBesideTheClearButton) {
    std::string shown;
    ShortcutRecorderBinding b;
    b.currentText = [&] { return shown; };
    auto field = std::make_shared<ShortcutRecorder>(Rect{20, 70, 136, ShortcutRecorder::kHeight}, std::move(b));
    window->contentView()->addSubview(field);
    const struct {
        const char* text;
        bool whole;
        const char* key;  // what the drawn text ends with
    } cases[] = {
        {"Alt+Super+3", true, "Alt+Super+3"},
        {"Alt+Super+Return", true, "Alt+Super+Return"},
        {"Ctrl+Alt+Super+Page Down", false, "+Page Down"},
        {"Ctrl+Alt+Shift+Super+Keypad Enter", false, "+Keypad Enter"},
        {"Ctrl+Alt+Shift+Super+Hiragana/Katakana", false, "+Hiragana/Katakana"},
        {"Ctrl+Alt+Shift+Super+XF86Calculator", false, "+XF86Calculator"},
        {"Ctrl+Alt+Shift+Super++", false, "++"},
    };
    for (const auto& c : cases) {
        shown = c.text;
        const Rect area = field->textArea();
        EXPECT_LE(area.maxX(), field->clearButtonRect().minX()) << c.text;
        const Font font = field->textFont();
        EXPECT_GE(font.pointSize, 9) << c.text;
        EXPECT_EQ(measureText(c.text, font).width <= area.width(), c.whole) << c.text;
        const std::string drawn = field->fittedText();
        EXPECT_LE(measureText(drawn, font).width, area.width()) << drawn;
        EXPECT_TRUE(drawn.size() >= std::strlen(c.key) && drawn.compare(drawn.size() - std::strlen(c.key), std::string::npos, c.key) == 0)
            << "drawn as \"" << drawn << "\"";
        (void)field->grabImage();  // drawn: the tool-tip follows
        EXPECT_EQ(field->widget()->toolTip().toStdString(), c.whole ? std::string() : std::string(c.text)) << c.text;
    }
}

// Why a combination was refused is read whole in a field as narrow as the preferences make it: the
// longest reasons wrap onto two lines that fit the field's height, and nothing is cut.
TEST_F(ShortcutRecorderTest, TheReasonOfARefusalShowsWhole) {
    for (const char* reason : {"Already used by \u201cISO / Precise Angles\u201d", "Already used by \u201cReplay Stroke(s)\u201d",
                               "Already used by another program", "This key cannot be a shortcut",
                               "Needs Ctrl, Alt or Super"}) {
        SCOPED_TRACE(reason);
        ShortcutRecorderBinding b;
        b.currentText = [] { return std::string(); };
        b.refusal = [reason](std::uint16_t, ModifierFlags) { return std::string(reason); };
        auto field = std::make_shared<ShortcutRecorder>(Rect{20, 40, 138, ShortcutRecorder::kHeight}, std::move(b));
        recorder->removeFromSuperview();
        window->contentView()->addSubview(field);
        recorder = field;
        clickField();
        key(4, kCtrlOpt);
        ASSERT_TRUE(recorder->isShowingRefusal());
        EXPECT_EQ(recorder->displayedText(), reason);
        TextAttributes wrapped;
        wrapped.font = recorder->textFont();
        wrapped.overflow = TextOverflow::wrap;
        const Size whole = measureText(reason, wrapped, recorder->textArea().width());
        EXPECT_LE(whole.height, ShortcutRecorder::kHeight) << "more than the field's two lines";
        EXPECT_FALSE(recorder->grabImage().isNull());
        recorder->cancelRecording();
    }
}

TEST_F(ShortcutRecorderTest, ItDrawsItsStates) {
    const QImage idle = recorder->grabImage();
    clickField();
    const QImage recording = recorder->grabImage();
    EXPECT_FALSE(idle.isNull());
    EXPECT_NE(idle, recording);
}

// Every recorder of a name redraws when the combination changes anywhere (the older bar's
// preferences and the preferences window may be open together), also one that went into its
// window inside another view, as the recorders of a tab's cards do.
TEST_F(ShortcutRecorderTest, EveryRecorderOfANameRedrawsWhenAnotherStoresOrClearsIt) {
    EventSystem system;
    Shortcuts shortcuts(system, UserDefaults::domain("org.example.recorders"), false);
    shortcuts.clear("presetUp");
    auto card = std::make_shared<View>(Rect{0, 0, 200, 40});
    auto other = ShortcutRecorder::forShortcut(shortcuts, "presetUp",
                                               Rect{10, 10, ShortcutRecorder::kWidth, ShortcutRecorder::kHeight});
    card->addSubview(other);
    window->contentView()->addSubview(card);
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { shortcuts.setCombination("presetUp", 35, kCtrlOpt); }, [&] { shortcuts.clear("presetUp"); }}) {
        other->setNeedsDisplay(false);  // as drawn
        change();
        EXPECT_TRUE(other->needsDisplay());
    }
    EXPECT_EQ(other->displayedText(), "Record Shortcut");
}

}  // namespace
}  // namespace nw::platform
