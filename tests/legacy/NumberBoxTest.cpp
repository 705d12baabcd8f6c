// The number boxes of the perspective popover: the drag-to-change coordinate field, the labelled
// box that checks typed text, the angle box that keeps typed and pasted angles within +-359, and
// the vanishing-point editor that passes both coordinates on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QKeyEvent>

#include <algorithm>
#include <functional>
#include <sstream>
#include <tuple>

#include "legacy/LabeledNumberBox.h"
#include "legacy/LabeledNumberBoxTextField.h"
#include "legacy/LegacyColors.h"
#include "legacy/PerspectivePointView.h"
#include "legacy/ToggleableNumberBox.h"
#include "support/LegacyFixture.h"

namespace nw {
namespace {

namespace ModifierFlag = platform::ModifierFlag;
using platform::Point;
using platform::Rect;
using platform::UIEventType;
using AS = MenuButton::ActivationState;

class NumberBoxTest : public test::LegacyWidgetFixture {
public:
    // One keystroke (or, with several characters, one paste) into the field being edited.
    static void type(platform::TextField& field, const std::string& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromStdString(text));
        QApplication::sendEvent(field.hostedQtWidget(), &press);
    }
    static void typeEach(platform::TextField& field, const std::string& text) {
        for (char c : text) type(field, std::string(1, c));
    }
    static void backspace(platform::TextField& field) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field.hostedQtWidget(), &press);
    }
    // A paste over the whole text.
    static void paste(platform::TextField& field, const std::string& text) {
        field.selectAll();
        type(field, text);
    }
    // Press at x, drags by each dx, release.
    static void dragBy(platform::View& view, const std::vector<double>& steps, platform::ModifierFlags flags = 0) {
        Point at = test::centerOf(view);
        test::sendMouse(view, UIEventType::leftMouseDown, at, flags);
        for (double dx : steps) {
            at.x += dx;
            test::sendMouse(view, UIEventType::leftMouseDragged, at, flags);
        }
        test::sendMouse(view, UIEventType::leftMouseUp, at, flags);
    }
};

struct DragRecorder : LabeledNumberBoxTextFielDragDelegate {
    std::vector<std::pair<std::int64_t, bool>> calls;
    void didDragValue(std::int64_t value, bool isDragging) override { calls.emplace_back(value, isDragging); }
};

// ---- drag-to-change field ----------------------------------------------------------------------

TEST_F(NumberBoxTest, DraggingStepsByTheMovementTimesTheModifierFactor) {
    struct Case {
        const char* what;
        double dx;
        platform::ModifierFlags flags;
        std::int64_t expected;
    } const cases[] = {
        {"0.4 pt plain", 0.4, 0, 100},           {"0.6 pt with Shift", 0.6, ModifierFlag::shift, 101},
        {"-0.6 pt with Shift", -0.6, ModifierFlag::shift, 99},
        {"3 pt with Command and Shift", 3, ModifierFlag::command | ModifierFlag::shift, 112},
        {"5 pt plain", 5, 0, 105},
    };
    for (const auto& c : cases) {
        auto field = place<LabeledNumberBoxTextField>(Rect{20, 20, 80, 22});
        field->minValue = -1000;
        field->maxValue = 1000;
        field->setStringValue("100");
        DragRecorder recorder;
        field->draggedValueDelegate = &recorder;
        dragBy(*field, {c.dx}, c.flags);
        EXPECT_EQ(field->value(), c.expected) << c.what;
        EXPECT_EQ(field->stringValue(), std::to_string(c.expected)) << c.what;
        // One report per drag event, one more at the release.
        EXPECT_EQ(recorder.calls, (std::vector<std::pair<std::int64_t, bool>>{{c.expected, true}, {c.expected, false}}))
            << c.what;
        field->removeFromSuperview();
    }
}

TEST_F(NumberBoxTest, LimitsHoldTheValueAndTheLowerLimitWins) {
    auto field = place<LabeledNumberBoxTextField>(Rect{20, 20, 80, 22});
    DragRecorder recorder;
    field->draggedValueDelegate = &recorder;
    dragBy(*field, {10, 10});  // initial limits 0 and 1
    EXPECT_EQ(field->stringValue(), "1");
    EXPECT_EQ(recorder.calls.size(), 3u) << "held at the limit, every event is still told";
    dragBy(*field, {-10});
    EXPECT_EQ(field->stringValue(), "0");
    field->minValue = 5;
    field->maxValue = 3;
    dragBy(*field, {-4});
    EXPECT_EQ(field->value(), 5);
}

TEST_F(NumberBoxTest, ASingleClickTakesOverOnlyAWholeNumber) {
    auto field = place<LabeledNumberBoxTextField>(Rect{20, 20, 80, 22});
    field->minValue = -10000;
    field->maxValue = 10000;
    struct Case {
        const char* text;
        const char* shown;
        std::int64_t value;
    } const cases[] = {{"99999", "10000", 10000}, {"+7", "7", 7},   {"12.5", "12.5", 7}, {" 7", " 7", 7},
                       {"7 ", "7 ", 7},            {"-", "-", 7},    {"", "", 7},         {"-42", "-42", -42}};
    for (const auto& c : cases) {
        field->setStringValue(c.text);
        test::click(*field, test::centerOf(*field));
        EXPECT_EQ(field->stringValue(), c.shown) << c.text;
        EXPECT_EQ(field->value(), c.value) << c.text;
        EXPECT_EQ(platform::Cursor::current(), platform::Cursor::arrow()) << "the release brings the arrow back";
    }
    // A double click makes it editable and gives it the focus; the next click makes it inert.
    test::click(*field, test::centerOf(*field), 0, 2);
    EXPECT_TRUE(field->isEditable());
    EXPECT_TRUE(field->isEditing());
    test::click(*field, test::centerOf(*field));
    EXPECT_FALSE(field->isEditable());
    EXPECT_FALSE(field->isEditing());
}

// While the field is pressed or dragged it shows its own cursor: a short black bar with a white rim
// along the top left of a 16-point image, its hot spot at the top-left corner.
TEST_F(NumberBoxTest, APressShowsTheBarCursorAtTheTopLeft) {
    auto field = place<LabeledNumberBoxTextField>(Rect{20, 20, 80, 22});
    test::sendMouse(*field, UIEventType::leftMouseDown, test::centerOf(*field));
    EXPECT_EQ(platform::Cursor::current(), LabeledNumberBoxTextField::customCursor());
    const QCursor cursor = LabeledNumberBoxTextField::customCursor().toQCursor();
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));
    const QImage image = cursor.pixmap().toImage();
    const double scale = image.width() / 16.0;
    ASSERT_GT(scale, 0);
    // Points from the top-left corner, y downward.
    auto at = [&](double x, double y) {
        return image.pixelColor(int((x + 0.5) * scale), int((y + 0.5) * scale));
    };
    EXPECT_EQ(at(0, 0), QColor(Qt::white)) << "the rim";
    EXPECT_EQ(at(9, 3), QColor(Qt::white));
    EXPECT_EQ(at(1, 1), QColor(Qt::black)) << "the bar";
    EXPECT_EQ(at(8, 2), QColor(Qt::black));
    EXPECT_EQ(at(11, 1).alpha(), 0) << "beside the bar";
    EXPECT_EQ(at(0, 13).alpha(), 0) << "the bottom left is clear";
    test::sendMouse(*field, UIEventType::leftMouseUp, test::centerOf(*field));
    EXPECT_EQ(platform::Cursor::current(), platform::Cursor::arrow());
}

// ---- labelled box ------------------------------------------------------------------------------

struct BoxRecorder : LabeledNumberBoxDelegate {
    std::vector<bool> calls;
    void numberBoxDidChange(bool isDragging) override { calls.push_back(isDragging); }
};

TEST_F(NumberBoxTest, TypedTextIsKeptOnlyWhileItReadsAsANumber) {
    struct Case {
        const char* keys;  // typed one by one
        const char* shown;
        int reports;
    } const cases[] = {
        {"12a", "12", 2},  // the letter is taken back
        {"-5", "-5", 1},   // no report for the lone minus
        {"1.", "1.", 2},   {".", "", 0},  // before any accepted text a rejected change empties the box
        {"+", "", 0},      {"99999", "99999", 5},
    };
    for (const auto& c : cases) {
        auto box = place<LabeledNumberBox>(Rect{20, 20, 100, 22}, "x");
        BoxRecorder recorder;
        box->delegate = &recorder;
        test::click(*box->textField, test::centerOf(*box->textField), 0, 2);
        ASSERT_TRUE(box->textField->isEditing()) << c.keys;
        recorder.calls.clear();  // the release of the double click is told as well
        box->textField->setStringValue("");
        typeEach(*box->textField, c.keys);
        EXPECT_EQ(box->textField->stringValue(), c.shown) << c.keys;
        EXPECT_EQ(static_cast<int>(recorder.calls.size()), c.reports) << c.keys;
        EXPECT_TRUE(std::ranges::none_of(recorder.calls, [](bool d) { return d; })) << c.keys;
        box->removeFromSuperview();
    }
}

// A double click selects the whole number shown: the keys typed then take its place (it was
// appended to: -100 typed over 160 came out as 100, the minus taken back from "160-"). Before any
// typed text was accepted, a key that makes no number empties the box.
TEST_F(NumberBoxTest, KeysTypedAfterADoubleClickReplaceTheNumber) {
    struct Case {
        const char* keys;  // typed one by one
        const char* shown;
        int reports;
    } const cases[] = {
        {"-100", "-100", 3},  // no report for the lone minus
        {"7", "7", 1},
        {"a", "", 0},
    };
    for (const auto& c : cases) {
        auto box = place<LabeledNumberBox>(Rect{20, 20, 100, 22}, "x");
        BoxRecorder recorder;
        box->delegate = &recorder;
        box->didDragValue(160, false);
        test::click(*box->textField, test::centerOf(*box->textField));  // the double click's first
        test::click(*box->textField, test::centerOf(*box->textField), 0, 2);
        ASSERT_TRUE(box->textField->isEditing()) << c.keys;
        EXPECT_EQ(box->textField->selectedRange(), (platform::TextField::Range{0, 3})) << c.keys;
        recorder.calls.clear();  // the drag and the release of the double click are told as well
        typeEach(*box->textField, c.keys);
        EXPECT_EQ(box->textField->stringValue(), c.shown) << c.keys;
        EXPECT_EQ(static_cast<int>(recorder.calls.size()), c.reports) << c.keys;
        box->removeFromSuperview();
    }
}

TEST_F(NumberBoxTest, PastedNumbersAreJudgedWhole) {
    auto box = place<LabeledNumberBox>(Rect{20, 20, 100, 22}, "x");
    BoxRecorder recorder;
    box->delegate = &recorder;
    test::click(*box->textField, test::centerOf(*box->textField), 0, 2);
    recorder.calls.clear();
    for (const char* text : {".5", "1e3", "0x10"}) {
        paste(*box->textField, text);
        EXPECT_EQ(box->textField->stringValue(), text);
        EXPECT_EQ(box->previousStringValue, text);
    }
    EXPECT_EQ(recorder.calls.size(), 3u);
    paste(*box->textField, "1e");
    EXPECT_EQ(box->textField->stringValue(), "0x10") << "back to the last accepted text";
}

TEST_F(NumberBoxTest, EditingColoursTheTextAndEndingRestoresAnEmptyBox) {
    auto box = place<LabeledNumberBox>(Rect{20, 20, 100, 22}, "y");
    BoxRecorder recorder;
    box->delegate = &recorder;
    test::click(*box->textField, test::centerOf(*box->textField), 0, 2);
    box->textField->setStringValue("");
    typeEach(*box->textField, "42");
    EXPECT_EQ(box->textField->textColor(), editingTextBlue());
    backspace(*box->textField);
    backspace(*box->textField);
    EXPECT_EQ(box->textField->stringValue(), "");
    box->textField->endEditing();
    EXPECT_EQ(box->textField->stringValue(), "4") << "the last accepted text";
    EXPECT_EQ(box->textField->textColor(), legacyColor(legacy_color::defaultTextColor));
    EXPECT_FALSE(box->textField->isSelectable());
    // A drag after typing: the typed text stays the one a rejected keystroke goes back to.
    dragBy(*box->textField, {3});
    EXPECT_EQ(box->textField->stringValue(), "7");
    EXPECT_EQ(box->previousStringValue, "4");
    EXPECT_EQ(recorder.calls.back(), false);
    EXPECT_EQ(box->textField->minValue, LabeledNumberBox::kMinValue);
    EXPECT_EQ(box->textField->maxValue, LabeledNumberBox::kMaxValue);
}

// ---- angle box ---------------------------------------------------------------------------------

struct AngleRecorder : ToggleableNumberBoxDelegate {
    std::vector<std::string> calls;
    void didChangeValue(std::optional<double> value, ToggleableNumberBox&) override {
        calls.push_back(value ? "value " + PerspectiveValueText(*value) : "value none");
    }
    void didChangeState(GridRulersAngleState state, ToggleableNumberBox&) override {
        calls.push_back("state " + std::to_string(static_cast<int>(state)));
    }
    static std::string PerspectiveValueText(double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    }
    std::vector<std::string> values() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind("value", 0) == 0) out.push_back(c.substr(6));
        return out;
    }
};

TEST_F(NumberBoxTest, AnglesStayWithin359WhateverIsTypedOrPasted) {
    struct Case {
        const char* input;
        bool pasted;
        const char* shown;
        const char* lastValue;
    } const cases[] = {
        {"05", false, "0.5", "0.5"},          {"00", false, "0.0", "0"},
        {"-05", false, "-0.5", "-0.5"},       {"0a", false, "0.a", "0"},
        {"400", false, "359.", "359"},        {"-400", false, "-359.", "-359"},
        {"359.9", false, "359.9", "359.9"},   {"360", false, "359.", "359"},
        {"12a", false, "12", "12"},           {"a", false, "", "0"},
        {"1e3", true, "359.", "359"},         {"inf", true, "359.", "359"},
        {"123456789", true, "359.", "359"},   {"-123456789012", true, "-359.", "-359"},
        {"1.23456789", true, "1.2345678", "1.23457"},  {"nan", true, "na", "0"},
        {"123456789", false, "359.5678", "359.568"},  // typed: the fourth digit clamps, the ninth goes again
        // The decimal comma of a German or Russian keypad is the point.
        {"22,5", false, "22.5", "22.5"},      {"0,5", false, "0.5", "0.5"},
        {"-12,25", true, "-12.25", "-12.25"},
    };
    for (const auto& c : cases) {
        auto box = place<ToggleableNumberBox>(Rect{20, 20, 110, 28});
        AngleRecorder recorder;
        box->delegate = &recorder;
        test::click(*box->textField, test::centerOf(*box->textField));
        ASSERT_TRUE(box->textField->isEditing()) << c.input;
        if (c.pasted) paste(*box->textField, c.input);
        else typeEach(*box->textField, c.input);
        EXPECT_EQ(box->textField->stringValue(), c.shown) << c.input;
        ASSERT_FALSE(recorder.values().empty()) << c.input;
        EXPECT_EQ(recorder.values().back(), c.lastValue) << c.input;
        for (const auto& v : recorder.values()) {
            if (v == "none") continue;
            const double d = std::stod(v);
            EXPECT_TRUE(d >= -359.0 - 1e-9 && d < 360) << c.input << " reported " << v;
        }
        box->removeFromSuperview();
    }
}

TEST_F(NumberBoxTest, AngleBoxReportsEveryStepInOrder) {
    auto box = place<ToggleableNumberBox>(Rect{20, 20, 110, 28});
    AngleRecorder recorder;
    box->delegate = &recorder;
    test::click(*box->textField, test::centerOf(*box->textField));
    typeEach(*box->textField, "-05");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"state 3", "value none", "state 3", "value -0", "state 3",
                                                        "value -0.5"}));
    recorder.calls.clear();
    box->textField->setStringValue("4");
    backspace(*box->textField);
    box->textField->endEditing();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"state 0", "value none", "state 2"}));
    EXPECT_EQ(box->textField->textColor(), legacyColor(legacy_color::defaultTextColor));

    // The toggle switches the box off and on: dimmed and disabled while off.
    recorder.calls.clear();
    test::click(*box->toggle, test::centerOf(*box->toggle));
    EXPECT_EQ(box->toggle->activationState, AS::Disabled);
    EXPECT_DOUBLE_EQ(box->alphaValue(), ToggleableNumberBox::kDimmedAlpha);
    EXPECT_FALSE(box->textField->isEnabled());
    test::click(*box->toggle, test::centerOf(*box->toggle));
    EXPECT_DOUBLE_EQ(box->alphaValue(), 1.0);
    EXPECT_TRUE(box->textField->isEnabled());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"state 1", "state 2"}));
}

// Escape takes back what was typed: the box shows the number it had before, its owner is told that
// number again (it had followed every key: the vanishing point stayed where the keys took it while
// the box showed the number from before), and the editing ends.
TEST_F(NumberBoxTest, EscapeTakesTheTypingBackAndTellsTheOwner) {
    // Types the keys over the whole text, runs `typed`, then presses Escape.
    const auto typeThenEscape = [](platform::TextField& field, const char* keys, const std::function<void()>& typed) {
        field.selectAll();
        typeEach(field, keys);
        ASSERT_EQ(field.stringValue(), keys);
        typed();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(field.hostedQtWidget(), &press);
    };
    {
        SCOPED_TRACE("labelled box");
        auto box = place<LabeledNumberBox>(Rect{20, 20, 100, 22}, "x");
        box->textField->setStringValue("500");
        BoxRecorder recorder;
        box->delegate = &recorder;
        test::click(*box->textField, test::centerOf(*box->textField), 0, 2);
        ASSERT_TRUE(box->textField->isEditing());
        typeThenEscape(*box->textField, "77", [&] { recorder.calls.clear(); });
        EXPECT_EQ(box->textField->stringValue(), "500");
        EXPECT_EQ(recorder.calls, std::vector<bool>{false}) << "the owner was not told the number shown again";
        EXPECT_EQ(box->textField->textColor(), legacyColor(legacy_color::defaultTextColor));
        box->removeFromSuperview();
    }
    {
        SCOPED_TRACE("angle box");
        auto box = place<ToggleableNumberBox>(Rect{20, 20, 110, 28});
        box->textField->setStringValue("45");
        AngleRecorder recorder;
        box->delegate = &recorder;
        test::click(*box->textField, test::centerOf(*box->textField));
        typeThenEscape(*box->textField, "12", [&] { recorder.calls.clear(); });
        EXPECT_EQ(box->textField->stringValue(), "45");
        ASSERT_FALSE(recorder.values().empty()) << "the owner was not told the angle shown again";
        EXPECT_EQ(recorder.values().back(), "45");
        ASSERT_FALSE(recorder.calls.empty());
        EXPECT_EQ(recorder.calls.back(), "state 2") << "the editing did not end";
        EXPECT_EQ(box->textField->textColor(), legacyColor(legacy_color::defaultTextColor));
        box->removeFromSuperview();
    }
}

// ---- vanishing-point editor ----------------------------------------------------------------------

struct PointRecorder : PerspectivePointViewDelegate {
    std::vector<std::tuple<double, double, bool>> moves;
    std::vector<std::pair<MenuButton::InteractionState, AS>> buttons;
    void perspectivePointView(PerspectivePointView&, double x, double y, bool isDragging) override {
        moves.emplace_back(x, y, isDragging);
    }
    void perspectivePointView(PerspectivePointView&, MenuButton::InteractionState i, AS a) override {
        buttons.emplace_back(i, a);
    }
};

TEST_F(NumberBoxTest, TheEditorSendsBothCoordinatesAndDecimalsAsNumbers) {
    auto editor = place<PerspectivePointView>(Rect{10, 100, 260, 26});
    PointRecorder recorder;
    editor->delegate = &recorder;
    auto& x = *editor->xCoordinateNumberBox->textField;
    auto& y = *editor->yCoordinateNumberBox->textField;
    struct Case {
        const char* x;
        const char* y;
        std::optional<std::pair<double, double>> sent;
    } const cases[] = {
        {"12", "-7", std::pair{12.0, -7.0}}, {"+5", "0", std::pair{5.0, 0.0}},
        {"12.5", "3", std::pair{12.5, 3.0}},  // a decimal is sent as it stands, not as 0
        {"inf", "3", std::nullopt},           // no finite number: nothing is sent
        {"", "3", std::nullopt},
    };
    for (const auto& c : cases) {
        recorder.moves.clear();
        x.setStringValue(c.x);
        y.setStringValue(c.y);
        editor->numberBoxDidChange(false);
        if (c.sent) {
            ASSERT_EQ(recorder.moves.size(), 1u) << c.x;
            EXPECT_EQ(recorder.moves[0], std::make_tuple(c.sent->first, c.sent->second, false)) << c.x;
        } else {
            EXPECT_TRUE(recorder.moves.empty()) << c.x;
        }
    }
    // Typed into the box: "12.5" arrives as 12.5.
    recorder.moves.clear();
    test::click(x, test::centerOf(x), 0, 2);
    x.setStringValue("");
    typeEach(x, "12.5");
    ASSERT_FALSE(recorder.moves.empty());
    EXPECT_EQ(recorder.moves.back(), std::make_tuple(12.5, 3.0, false));

    // Dragging the x number: every step with isDragging true, the release with false.
    x.endEditing();
    recorder.moves.clear();
    x.setStringValue("12");
    y.setStringValue("-7");
    dragBy(x, {2, 2});
    EXPECT_EQ(recorder.moves, (std::vector<std::tuple<double, double, bool>>{{14, -7, true}, {16, -7, true}, {16, -7, false}}));

    // The button: hover, exit and click each send the button's states.
    editor->image->onHoverEnter();
    editor->image->onHoverExit();
    ASSERT_EQ(recorder.buttons.size(), 2u);
    EXPECT_EQ(recorder.buttons[0].first, MenuButton::InteractionState::Hover);
    EXPECT_EQ(recorder.buttons[1].first, MenuButton::InteractionState::None);
    test::click(*editor->image, test::centerOf(*editor->image));  // the pointer comes in and presses
    EXPECT_EQ(recorder.buttons.back(), std::make_pair(MenuButton::InteractionState::Hover, AS::Enabled));
}

}  // namespace
}  // namespace nw
