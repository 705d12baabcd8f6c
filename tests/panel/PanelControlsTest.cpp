// The panel's control widgets as a user meets them: the number fields, slider, toggle and the
// algorithm tile, with synthetic input on the manual clock.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>
#include <vector>

#include "overlay/support/QtTestApplication.h"
#include "panel/controls/PanelControls.h"
#include "panel/controls/PanelGlyphs.h"
#include "panel/controls/PanelNumberField.h"
#include "panel/main/PanelScrollbar.h"
#include "support/ManualTime.h"
#include "support/PanelClicks.h"

namespace nw {
namespace {

using platform::ModifierFlag::command;
using platform::ModifierFlag::shift;

struct IntModel {
    std::int64_t value;
    std::vector<std::pair<std::int64_t, bool>> changes;
    IntDragField::Config config(panel_controls::IntRange range) {
        return {{[this] { return value; }, [this](std::int64_t v) { value = v; }}, range, {}, {}, {},
                [this](std::int64_t v, bool live) { changes.emplace_back(v, live); }};
    }
};

class PanelControlsTest : public ::testing::Test {
protected:
    PanelControlsTest() { test::ensureQtApplication(); }
    void type(PanelNumberField* f, const QString& text) {
        f->lineEdit()->setText("");
        f->lineEdit()->insert(text);
        Q_EMIT f->lineEdit()->textEdited(f->lineEdit()->text());
        Q_EMIT f->lineEdit()->returnPressed();
    }
};

TEST_F(PanelControlsTest, IntDragFieldCommitsTypedTextClampedOrReverts) {
    IntModel m{3, {}};
    IntDragField field(m.config({-10, 10}));
    type(field.field(), "42");
    EXPECT_EQ(m.value, 10);
    EXPECT_EQ(field.field()->text(), "10");
    type(field.field(), "-");
    EXPECT_EQ(m.value, 10);
    EXPECT_EQ(field.field()->text(), "10");
    type(field.field(), "+7x");  // the filter drops "+" and "x"
    EXPECT_EQ(m.value, 7);
    EXPECT_EQ(m.changes.back(), std::make_pair(std::int64_t(7), false));

    IntModel positive{5, {}};
    IntDragField noMinus(positive.config({0, 100}));
    type(noMinus.field(), "-3");
    EXPECT_EQ(positive.value, 3);

    // A range that changes later takes the minus sign with it, both ways.
    noMinus.setRange({-50, 100});
    type(noMinus.field(), "-3");
    EXPECT_EQ(positive.value, -3);
    field.setRange({0, 10});
    type(field.field(), "-4");
    EXPECT_EQ(m.value, 4);
}

// Return commits; leaving the field commits only what was typed since (so a value shown rounded is
// not stored rounded); the field then shows the value its owner holds. Escape takes back what was
// typed: the field shows its owner's value again and leaving it commits nothing.
TEST_F(PanelControlsTest, NumberFieldCommitsOncePerEdit) {
    std::vector<std::string> commits;
    PanelNumberField::Config c;
    c.modelText = "33.33";
    c.allowsDecimal = true;
    c.onCommit = [&commits](const std::string& text) {
        commits.push_back(text);
        return std::string("33.33");
    };
    PanelNumberField field(std::move(c));
    field.show();
    field.activateWindow();
    QApplication::setActiveWindow(&field);
    QLineEdit* edit = field.lineEdit();
    auto key = [edit](int k, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &e);
    };
    struct Case {
        const char* name;
        std::string typed;
        int lastKey;  // pressed after the typing, 0 for none
        std::vector<std::string> commits;
    } cases[] = {
        {"focus in and out", "", 0, {}},
        {"typed, then left", "5", 0, {"33.335"}},
        {"typed, Return, then left", "7", Qt::Key_Return, {"33.337"}},
        {"Return alone, then left", "", Qt::Key_Return, {"33.33"}},
        {"typed, Escape, then left", "9", Qt::Key_Escape, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        commits.clear();
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        edit->end(false);
        for (char ch : k.typed) key(int(ch), QString(QChar(ch)));
        if (k.lastKey != 0) key(k.lastKey);
        if (k.lastKey == Qt::Key_Escape) {
            EXPECT_EQ(field.text(), "33.33");
            EXPECT_FALSE(edit->hasFocus()) << "Escape left the field editing (and the keyboard with the panel)";
        }
        edit->clearFocus();
        EXPECT_EQ(commits, k.commits);
        EXPECT_EQ(field.text(), "33.33");
    }

    // An integer field shows what its owner holds after the change.
    std::int64_t held = 0;
    IntDragField ints({{[&held] { return held; }, [&held](std::int64_t v) { held = v; }},
                       {-90, 90},
                       {},
                       {},
                       {},
                       [&held](std::int64_t v, bool) { held = v == -90 ? 90 : v; }});
    type(ints.field(), "-90");
    EXPECT_EQ(held, 90);
    EXPECT_EQ(ints.field()->text(), "90");
}

// While the user is in a field its owner's changes wait (what is typed is not overwritten); once
// the field is left without typing, it shows the owner's value as it is now, not the one it had
// when the field was entered.
TEST_F(PanelControlsTest, AFieldLeftWithoutTypingShowsTheOwnersValueOfNow) {
    std::vector<std::string> commits;
    PanelNumberField::Config c;
    c.modelText = "120";
    c.onCommit = [&commits](const std::string& text) {
        commits.push_back(text);
        return text;
    };
    PanelNumberField field(std::move(c));
    field.show();
    field.activateWindow();
    QApplication::setActiveWindow(&field);
    QLineEdit* edit = field.lineEdit();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    field.setModelText("180");  // the frame dragged on the screen meanwhile
    EXPECT_EQ(field.text(), "120");
    edit->clearFocus();
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(field.text(), "180");

    // Typed and committed with Return, the commit's answer stands when the field is left, whether
    // or not the owner said so again.
    edit->setFocus();
    edit->setText("");
    edit->insert("64");
    Q_EMIT edit->textEdited(edit->text());
    Q_EMIT edit->returnPressed();
    EXPECT_EQ(commits, std::vector<std::string>{"64"});
    edit->clearFocus();
    EXPECT_EQ(field.text(), "64");
}

// The field being edited shows its number in the accent colour, in either appearance; at rest the
// number is grey.
TEST_F(PanelControlsTest, TheFieldBeingEditedShowsTheAccentColour) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        platform::Color::setDarkAppearance(dark);
        PanelNumberField::Config c;
        c.modelText = "4096";
        PanelNumberField field(std::move(c));
        field.resize(80, 22);
        field.show();
        field.activateWindow();
        QApplication::setActiveWindow(&field);
        // Pixels of the number drawn in a blue (the accent) rather than a grey.
        auto accentPixels = [&field] {
            const QImage shot = field.lineEdit()->grab().toImage();
            int count = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor px = shot.pixelColor(x, y);
                    if (px.blue() - px.red() > 60) ++count;
                }
            return count;
        };
        field.lineEdit()->clearFocus();  // the window gave its only field the focus when shown
        EXPECT_EQ(accentPixels(), 0) << "at rest";
        field.lineEdit()->setFocus();
        ASSERT_TRUE(field.lineEdit()->hasFocus());
        field.lineEdit()->deselect();
        EXPECT_GT(accentPixels(), 10) << "while edited";
        field.lineEdit()->clearFocus();
        EXPECT_EQ(accentPixels(), 0) << "left";
    }
    platform::Color::setDarkAppearance(std::nullopt);
}

TEST_F(PanelControlsTest, IntDragFieldScrubsInWholeSteps) {
    struct Case {
        platform::ModifierFlags flags;
        std::int64_t expected;
    } cases[] = {{0, 60}, {shift, 70}, {command, 90}};
    for (const auto& c : cases) {
        IntModel m{50, {}};
        IntDragField field(m.config({0, 100}));
        auto* f = field.field();
        ASSERT_TRUE(f->hasScrubLayer());
        f->scrubPressed();
        f->scrubMoved(10, 0, c.flags);
        EXPECT_EQ(m.value, c.expected);
        f->scrubMoved(0, 0, c.flags);
        f->scrubReleased(0, 0);
        EXPECT_EQ(m.value, 50);
        EXPECT_EQ(m.changes.front(), std::make_pair(c.expected, true));
        EXPECT_EQ(m.changes.back(), std::make_pair(std::int64_t(50), false));
    }
    // Under 3 pt it is a tap: the field takes the focus and loses its scrub layer.
    IntModel m{50, {}};
    IntDragField field(m.config({0, 100}));
    field.show();
    field.activateWindow();
    QApplication::setActiveWindow(&field);
    field.field()->scrubPressed();
    field.field()->scrubMoved(2, 0, 0);
    field.field()->scrubReleased(2, 0);
    EXPECT_TRUE(m.changes.empty());
    EXPECT_FALSE(field.field()->hasScrubLayer());
}

TEST_F(PanelControlsTest, SliderClicksAndToggle) {
    double value = 0.3;
    PanelSlider slider({[&] { return value; }, [&](double v) { value = v; }}, {0, 1});
    slider.resize(220, 24);
    for (auto [x, expected] : std::vector<std::pair<double, double>>{{10, 0}, {110, 0.5}, {210, 1}, {400, 1}}) {
        test::click(&slider, QPointF(x, 12));
        EXPECT_DOUBLE_EQ(value, expected) << x;
    }
    bool on = false;
    int writes = 0;
    PanelToggle toggle({[&] { return on; }, [&](bool v) { on = v; ++writes; }});
    EXPECT_EQ(toggle.accessibleDescription(), "off");
    test::click(&toggle);
    EXPECT_EQ(toggle.accessibleDescription(), "on");
    test::click(&toggle);
    EXPECT_FALSE(on);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(toggle.accessibleDescription(), "off");
    // A toggle made for a setting that is on says so before anyone clicks it.
    PanelToggle onAtFirst({[] { return true; }, [](bool) {}});
    EXPECT_EQ(onAtFirst.accessibleDescription(), "on");
}

// The keys of a slider and a switch that have the keyboard write through the same binding as the
// mouse: one write per key that moves the value, none for keys that move nothing or carry Ctrl
// or Shift. Tab reaches both; a click gives neither the keyboard.
TEST_F(PanelControlsTest, KeysMoveASliderAndFlipASwitchThroughTheirBindings) {
    double value = 0.3;
    std::vector<double> writes;
    PanelSlider slider({[&] { return value; }, [&](double v) { value = v; writes.push_back(v); }}, {0, 1});
    slider.resize(220, 24);
    EXPECT_EQ(slider.focusPolicy(), Qt::TabFocus);
    const auto press = [](QWidget& to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                          bool autoRepeat = false) {
        QKeyEvent e(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(&to, &e);
        return e.isAccepted();
    };
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double after;
        bool written;
    };
    const Step steps[] = {
        {"Right", Qt::Key_Right, Qt::KeypadModifier, 0.31, true},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, 0.4, true},
        {"Down", Qt::Key_Down, Qt::NoModifier, 0.39, true},
        {"End", Qt::Key_End, Qt::NoModifier, 1.0, true},
        {"Right at the end", Qt::Key_Right, Qt::NoModifier, 1.0, false},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 1.0, false},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, 1.0, false},
        {"Home", Qt::Key_Home, Qt::NoModifier, 0.0, true},
    };
    std::size_t expectedWrites = 0;
    for (const Step& s : steps) {
        press(slider, s.key, s.modifiers);
        EXPECT_NEAR(value, s.after, 1e-12) << s.name;
        expectedWrites += s.written ? 1 : 0;
        EXPECT_EQ(writes.size(), expectedWrites) << s.name;
    }

    bool on = false;
    int flips = 0;
    PanelToggle toggle({[&] { return on; }, [&](bool v) { on = v; ++flips; }});
    EXPECT_EQ(toggle.focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(press(toggle, Qt::Key_Space));
    EXPECT_TRUE(on);
    EXPECT_EQ(toggle.accessibleDescription(), "on");
    EXPECT_TRUE(press(toggle, Qt::Key_Space, Qt::NoModifier, true)) << "a held Space is taken";
    EXPECT_TRUE(on) << "a held Space does not flip the switch back and forth";
    EXPECT_FALSE(press(toggle, Qt::Key_Return)) << "Return is no click on a switch";
    EXPECT_FALSE(press(toggle, Qt::Key_Space, Qt::ControlModifier));
    EXPECT_EQ(flips, 1);
}

// A secondary click (the way to a section's context menu) or a middle click operates nothing:
// the slider keeps its value, the scrollbar scrolls nowhere, the field neither scrubs nor starts
// editing. The primary button still does each.
TEST_F(PanelControlsTest, OnlyThePrimaryButtonMovesASliderAScrollbarOrAField) {
    double value = 0.3;
    PanelSlider slider({[&] { return value; }, [&](double v) { value = v; }}, {0, 1});
    slider.resize(220, 24);
    std::vector<double> scrolls;
    PanelScrollbar bar([&](double y) { scrolls.push_back(y); });
    bar.resize(12, 300);
    bar.setMetrics({0, 1000, 300});
    IntModel m{50, {}};
    IntDragField field(m.config({0, 100}));
    field.resize(80, 22);
    field.show();
    QWidget* layer = field.field()->childAt(40, 11);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(field.field()->hasScrubLayer());
    for (auto button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(int(button));
        test::sendMouse(&slider, QEvent::MouseButtonPress, {210, 12}, button, button);
        test::sendMouse(&slider, QEvent::MouseButtonRelease, {210, 12}, button, Qt::NoButton);
        test::sendMouse(&bar, QEvent::MouseButtonPress, {6, 290}, button, button);
        test::sendMouse(&bar, QEvent::MouseButtonRelease, {6, 290}, button, Qt::NoButton);
        test::sendMouse(layer, QEvent::MouseButtonPress, {40, 11}, button, button);
        test::sendMouse(layer, QEvent::MouseButtonRelease, {40, 11}, button, Qt::NoButton);
        test::sendMouse(layer, QEvent::MouseButtonPress, {40, 11}, button, button);
        test::sendMouse(layer, QEvent::MouseMove, {60, 11}, Qt::NoButton, button);
        test::sendMouse(layer, QEvent::MouseButtonRelease, {60, 11}, button, Qt::NoButton);
        EXPECT_EQ(value, 0.3);
        EXPECT_TRUE(scrolls.empty());
        EXPECT_EQ(m.value, 50);
        EXPECT_TRUE(m.changes.empty());
        EXPECT_TRUE(field.field()->hasScrubLayer());
    }
    test::click(&slider, QPointF(210, 12));
    EXPECT_EQ(value, 1.0);
    test::click(&bar, QPointF(6, 290));
    EXPECT_EQ(scrolls, std::vector<double>{700});
    test::sendMouse(layer, QEvent::MouseButtonPress, {40, 11}, Qt::LeftButton, Qt::LeftButton);
    test::sendMouse(layer, QEvent::MouseMove, {60, 11}, Qt::NoButton, Qt::LeftButton);
    test::sendMouse(layer, QEvent::MouseButtonRelease, {60, 11}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m.value, 70);
}

TEST_F(PanelControlsTest, AlgorithmTileClickDragAndHold) {
    test::ManualTime time;
    bool active = false;
    double strength = 0.3;
    int chooser = 0;
    AlgorithmToggleButton tile({"waveform.path.ecg", {}, "Tracer", "P1", [&] { ++chooser; },
                                {[&] { return active; }, [&](bool v) { active = v; }},
                                {[&] { return strength; }, [&](double v) { strength = v; }}});
    test::click(&tile, QPointF(20, 14));
    EXPECT_TRUE(active);
    test::sendMouse(&tile, QEvent::MouseButtonPress, {20, 14}, Qt::LeftButton, Qt::LeftButton);
    test::sendMouse(&tile, QEvent::MouseMove, {70, 14}, Qt::NoButton, Qt::LeftButton);
    test::sendMouse(&tile, QEvent::MouseButtonRelease, {70, 14}, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(strength, 0.8, 1e-12);
    EXPECT_TRUE(active);
    test::sendMouse(&tile, QEvent::MouseButtonPress, {20, 14}, Qt::LeftButton, Qt::LeftButton);
    time.advance(0.45);
    test::sendMouse(&tile, QEvent::MouseButtonRelease, {20, 14}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(chooser, 1);
    EXPECT_TRUE(active);
}

// A row takes clicks on its 24 pt line, the empty middle included; the 4 pt above and below and a
// free-standing row's 5 pt at the sides are the gaps between sections and toggle nothing.
TEST_F(PanelControlsTest, ASectionRowTakesClicksOnItsLineOnly) {
    const struct {
        bool inCard;
        QPointF at;
        bool taps;
    } cases[] = {{false, {60, 16}, true},  {false, {150, 5}, true},  {false, {150, 27}, true},
                 {false, {60, 2}, false},  {false, {60, 30}, false}, {false, {2, 16}, false},
                 {false, {238, 16}, false}, {true, {2, 16}, true},   {true, {238, 16}, true},
                 {true, {60, 2}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inCard << " " << c.at.x() << "," << c.at.y());
        int taps = 0;
        SectionRow::Config config;
        config.section = FeatureSection::rulers;
        config.isInCard = c.inCard;
        config.onTap = [&] { ++taps; };
        SectionRow row(config);
        row.resize(240, 32);
        test::click(&row, c.at);
        EXPECT_EQ(taps, c.taps ? 1 : 0);
    }
}

// A press on a row that drags the panel window moves the row along under the pointer: the release
// lands where the press was in the row, but far from it on the screen, and toggles nothing. A
// hand's small wobble during a click still clicks.
TEST_F(PanelControlsTest, ADragOfThePanelByARowIsNoClick) {
    for (const auto& [travel, taps] : {std::pair{QPointF(0, 0), 1}, std::pair{QPointF(2, -1), 1},
                                       std::pair{QPointF(40, 0), 0}, std::pair{QPointF(0, -25), 0}}) {
        SCOPED_TRACE(testing::Message() << travel.x() << "," << travel.y());
        int tapped = 0;
        SectionRow::Config config;
        config.section = FeatureSection::grids;
        config.onTap = [&] { ++tapped; };
        SectionRow row(config);
        row.resize(240, 32);
        const QPointF at(60, 16), global(300, 200);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global + travel, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&row, &release);
        EXPECT_EQ(tapped, taps);
    }
}

// A section's header tells about detaching only where its detach button is: resting on the
// title, the empty middle or the chevron opens no tool tip over the section's content.
TEST_F(PanelControlsTest, OnlyTheDetachButtonOfASectionRowCarriesItsToolTip) {
    SectionRow::Config config;
    config.section = FeatureSection::smoothing;
    config.onTap = [] {};
    config.onDetach = [] {};
    SectionRow row(config);
    row.resize(240, 32);
    row.show();
    QEnterEvent enter(QPointF(60, 16), QPointF(60, 16), row.mapToGlobal(QPointF(60, 16)));
    QApplication::sendEvent(&row, &enter);
    const QPoint button = row.detachButtonRect().center().toPoint();
    ASSERT_FALSE(row.detachButtonRect().isEmpty());
    const struct {
        const char* where;
        QPoint at;
        bool tip;
    } places[] = {{"title", {60, 16}, false},
                  {"middle", {150, 16}, false},
                  {"chevron", {222, 16}, false},
                  {"detach button", button, true}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        QHelpEvent help(QEvent::ToolTip, place.at, row.mapToGlobal(place.at));
        QApplication::sendEvent(&row, &help);
        EXPECT_EQ(QToolTip::isVisible(), place.tip);
        if (place.tip) {
            EXPECT_EQ(QToolTip::text(), "Detach section into its own window");
        }
    }
    EXPECT_TRUE(row.toolTip().isEmpty());
    QToolTip::hideText();
}

TEST(BoxGlyph, MarksAndBars) {
    using M = BoxGlyph::Marks;
    const auto left = BoxGlyph::bars(M::left, 12, 1);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].size(), QSizeF(1, 6));
    EXPECT_NEAR(left[0].center().x(), 6 - 3.36, 1e-12);
    EXPECT_TRUE(BoxGlyph::bars(M::frame, 12, 1).empty());
    EXPECT_TRUE(BoxGlyph::hasOutline(M::frame));
    EXPECT_FALSE(BoxGlyph::hasOutline(M::columns));
    EXPECT_FALSE(BoxGlyph::hasOutline(M::rows));
    const auto horizontal = BoxGlyph::bars(M::horizontal, 12, 1);
    ASSERT_EQ(horizontal.size(), 2u);
    EXPECT_GT(horizontal[0].height(), horizontal[0].width());  // two vertical strokes
    for (const auto& bar : BoxGlyph::bars(M::cross, 12, 1)) EXPECT_EQ(std::max(bar.width(), bar.height()), 10);
}

}  // namespace
}  // namespace nw
