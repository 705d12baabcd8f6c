// The perspective popover as the bar opens it: tools and tabs from the stored settings, vanishing
// points typed into the editors moving the overlay's points, and the precise angles edited in the
// boxes and tiles reaching the overlay's precise-angles tool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "legacy/PerspectiveToolViewController.h"
#include "legacy/RulersToolViewController.h"
#include "platform/Log.h"
#include "settings/SettingsArchiving.h"
#include "support/MenuBarFixture.h"

namespace nw {
namespace {

using AS = MenuButton::ActivationState;
using IS = MenuButton::InteractionState;
using S = GridRulersAngleState;
using platform::Point;

class PerspectiveToolViewControllerTest : public test::MenuBarFixture {
public:
    std::shared_ptr<PerspectiveToolViewController> open() {
        auto& b = show();
        test::click(*b.perspective);
        auto c = std::dynamic_pointer_cast<PerspectiveToolViewController>(b.perspectiveToolViewController.lock());
        EXPECT_TRUE(c && b.perspectiveToolPopover && b.perspectiveToolPopover->isShown());
        return c;
    }
    static void storePoints(const char* key, std::initializer_list<Point> points) {
        RulerPointList list;
        for (Point p : points) {
            auto point = std::make_shared<RulerPoint>();
            point->position = p;
            list.push_back(point);
        }
        defaults().set(key, archiveSetting(list));
    }
    // Double-clicks a number box and types (or, with several characters at once, pastes) over its text.
    static void typeInto(platform::TextField& field, const std::string& text, bool doubleClick = true) {
        test::click(field, test::centerOf(field), 0, doubleClick ? 2 : 1);
        field.selectAll();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromStdString(text));
        QApplication::sendEvent(field.hostedQtWidget(), &press);
    }
    static void typeEach(platform::TextField& field, const std::string& text) {
        for (char c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(field.hostedQtWidget(), &press);
        }
    }
    std::shared_ptr<RulerPoint> onePoint() { return tools().vanishingPoints.onePointVanishingPoint; }
    void screenshot(const char* name) {
        EXPECT_TRUE(test::saveScreenshot(*bar().perspectiveToolPopover->window(), name));
    }
};

TEST_F(PerspectiveToolViewControllerTest, FirstLoadOpensOnThePreciseAnglesWithEveryToolOff) {
    auto c = open();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tabView->indexOfSelectedTabViewItem(), 0);
    for (auto* b : c->toolButtons()) {
        EXPECT_EQ(b->activationState, AS::Disabled);
        EXPECT_EQ(b->interactionState, IS::None);
    }
    EXPECT_EQ(c->magnetSliderView->magnetSlider->activationState, ActivationState::Disabled);
    EXPECT_DOUBLE_EQ(c->magnetSliderView->magnetSlider->doubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("perspectiveMagnetSlider"), 1.0);
    EXPECT_DOUBLE_EQ(overlayView().perspectiveMagnetValue, 1.0);
    ASSERT_TRUE(c->boxes && c->defaults);
    EXPECT_EQ(c->boxes->size(), 6u);
    EXPECT_EQ(c->defaults->size(), 7u);
}

// The stored tool picks the tab and the button that shows the stored switch; the switch counts as
// on only as the number 1 (a text "1" is off) and also decides the magnet slider. The four-point
// tool, which has no tab here, leaves the tab and every button off.
TEST_F(PerspectiveToolViewControllerTest, TheStoredToolAndSwitchPickTheTabAndTheButton) {
    auto c = open();
    ASSERT_TRUE(c);
    using PL = platform::PropertyList;
    struct Case {
        const char* what;
        PL toggle;
        std::optional<std::int64_t> tool;
        int tab;
        int lit;  // the button shown on, -1: none
        bool sliderOn;
    };
    const Case cases[] = {
        {"two-point, on", PL(std::int64_t{1}), 2, 2, 2, true},
        {"two-point, the text 1", PL(std::string("1")), 2, 2, -1, false},
        {"three-point, off", PL(std::int64_t{0}), 3, 3, -1, false},
        {"four-point, on", PL(std::int64_t{1}), 4, 3, -1, true},
        {"nothing stored, on", PL(1.0), std::nullopt, 0, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        defaults().set("perspectiveToggle", k.toggle);
        if (k.tool) defaults().setInteger("perspectiveToolType", *k.tool);
        else defaults().removeObjectForKey("perspectiveToolType");
        c->loadStateFromDefaults();
        EXPECT_EQ(c->tabView->indexOfSelectedTabViewItem(), k.tab);
        const auto buttons = c->toolButtons();
        for (int i = 0; i < int(buttons.size()); ++i) {
            EXPECT_EQ(buttons[std::size_t(i)]->activationState, i == k.lit ? AS::Enabled : AS::Disabled) << i;
            EXPECT_EQ(buttons[std::size_t(i)]->interactionState, i == k.lit ? IS::Hover : IS::None) << i;
        }
        EXPECT_EQ(c->magnetSliderView->magnetSlider->activationState,
                  k.sliderOn ? ActivationState::Enabled : ActivationState::Disabled);
    }
}

TEST_F(PerspectiveToolViewControllerTest, TypedVanishingPointsMoveTheOverlaysPoints) {
    storePoints("perspectiveOnePointData", {{1000, 700}});
    storePoints("perspectiveTwoPointData", {{100, 450}, {1300, 450}});
    defaults().setInteger("perspectiveToolType", 1);
    defaults().setInteger("perspectiveToggle", 1);
    settings().loadPersistedSettings();
    auto c = open();
    ASSERT_TRUE(c);
    ASSERT_TRUE(onePoint());
    // Offsets from the centre of the 1440 x 900 screen.
    EXPECT_EQ(c->tabView->indexOfSelectedTabViewItem(), 1);
    EXPECT_EQ(c->onePointPerspectiveButton->activationState, AS::Enabled);
    EXPECT_EQ(c->onePointPerspectivePointView_1->xCoordinateNumberBox->textField->stringValue(), "280");
    EXPECT_EQ(c->onePointPerspectivePointView_1->yCoordinateNumberBox->textField->stringValue(), "250");
    EXPECT_EQ(onePoint()->position, (Point{1000, 700}));

    auto& x = *c->onePointPerspectivePointView_1->xCoordinateNumberBox->textField;
    auto& y = *c->onePointPerspectivePointView_1->yCoordinateNumberBox->textField;
    typeInto(x, "40");
    EXPECT_EQ(onePoint()->position, (Point{760, 700}));
    EXPECT_EQ(onePoint()->state, RulerPoint::State::Locked);
    typeInto(y, "-12.5");
    EXPECT_EQ(onePoint()->position, (Point{760, 437.5})) << "a decimal is a coordinate, not the centre";
    auto stored = unarchiveSetting<RulerPointList>(*defaults().dataForKey("perspectiveOnePointData"));
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_EQ((*stored)[0]->position, (Point{760, 437.5}));
    screenshot("legacy-perspective-popover-one-point");

    // Dragging a number moves the point while the drag lasts.
    x.endEditing();
    test::drag(x, test::centerOf(x), Point{test::centerOf(x).x + 8, test::centerOf(x).y}, 2);
    EXPECT_EQ(onePoint()->position, (Point{768, 437.5}));

    // The second editor of the two-point tool moves the second point.
    test::click(*c->twoPointPerspectiveButton);
    EXPECT_EQ(c->tabView->indexOfSelectedTabViewItem(), 2);
    EXPECT_EQ(defaults().integerForKey("perspectiveToolType"), 2);
    EXPECT_EQ(tools().currentPerspectiveToolType, PerspectiveToolType::TwoPoint);
    EXPECT_EQ(c->onePointPerspectiveButton->activationState, AS::Disabled);
    typeInto(*c->twoPointPerspectivePointView_2->yCoordinateNumberBox->textField, "100");
    ASSERT_TRUE(tools().vanishingPoints.twoPointVanishingPoints[1]);
    EXPECT_EQ(tools().vanishingPoints.twoPointVanishingPoints[1]->position, (Point{1300, 550}));
    EXPECT_EQ(tools().vanishingPoints.twoPointVanishingPoints[0]->position, (Point{100, 450}));
}

// The editors show a point's offset from the screen's centre cut to whole points toward zero;
// loading sends the exact point back while the popover is on screen, and moves nothing while it
// is not.
TEST_F(PerspectiveToolViewControllerTest, StoredPointsShowAsWholeOffsetsAndComeBackExact) {
    storePoints("perspectiveThreePointData", {{720.5, 449.5}, {-100.75, 1000.25}, {1440, 0}});
    defaults().setInteger("perspectiveToolType", 3);
    settings().loadPersistedSettings();
    auto c = open();
    ASSERT_TRUE(c);
    auto& g = tools().vanishingPoints;
    ASSERT_TRUE(g.threePointVanishingPoints[0] && g.threePointVanishingPoints[1]);
    const PerspectivePointView* editors[] = {c->threePointPerspectivePointView_1.get(),
                                             c->threePointPerspectivePointView_2.get(),
                                             c->threePointPerspectivePointView_3.get()};
    const std::pair<const char*, const char*> shown[] = {{"0", "0"}, {"-820", "550"}, {"720", "-450"}};
    const Point exact[] = {{720.5, 449.5}, {-100.75, 1000.25}, {1440, 0}};
    for (auto visible : {true, false}) {
        SCOPED_TRACE(visible ? "on screen" : "closed");
        if (!visible) bar().perspectiveToolPopover->close();
        for (auto& point : g.threePointVanishingPoints) point->position = Point{1, 1};
        for (const auto* editor : editors) {
            editor->xCoordinateNumberBox->textField->setStringValue("");
            editor->yCoordinateNumberBox->textField->setStringValue("");
        }
        c->loadStateFromDefaults();
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(editors[k]->xCoordinateNumberBox->textField->stringValue(), shown[k].first) << k;
            EXPECT_EQ(editors[k]->yCoordinateNumberBox->textField->stringValue(), shown[k].second) << k;
            EXPECT_EQ(g.threePointVanishingPoints[k]->position, visible ? exact[k] : Point(1, 1)) << k;
        }
    }
}

TEST_F(PerspectiveToolViewControllerTest, TilesAndBoxesEditTheOverlaysPreciseAngles) {
    settings().setPowerEnabled(true);  // the guide tools follow their switches only with the power on
    settings().savePersistedSettings();
    auto c = open();
    ASSERT_TRUE(c);
    test::click(*c->preciseAnglesButton);
    EXPECT_TRUE(tools().currentPerspectiveEnabled);
    bar().markPresetActive(true);

    test::click(*c->defaultTile[0], test::centerOf(*c->defaultTile[0]));
    const auto& boxes = *c->boxes;
    EXPECT_EQ(boxes[0]->textField->stringValue(), "0.0");
    EXPECT_EQ(boxes[1]->textField->stringValue(), "90.0");
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(boxes[i]->toggle->activationState, i < 2 ? AS::Enabled : AS::Disabled) << i;
        if (i >= 2) {
            EXPECT_EQ(boxes[i]->textField->stringValue(), "") << i;
        }
    }
    auto stored = unarchiveSetting<AngleList>(*defaults().dataForKey("perspectivePreciseAnglesData"));
    ASSERT_TRUE(stored && stored->size() == 6);
    EXPECT_EQ((*stored)[1]->theta, 90.0);
    EXPECT_EQ((*stored)[1]->state, S::Enabled);
    EXPECT_EQ((*stored)[4]->state, S::Disabled);
    EXPECT_FALSE(bar().presetsButton->isOn()) << "an edit drops the active preset";
    // The overlay holds the popover's set itself.
    ASSERT_EQ(tools().preciseAngles.angles.size(), 6u);
    EXPECT_EQ(tools().preciseAngles.angles[1].get(), c->rulersView->angles[1].get());

    // Box 3 switched on and typed into: Editing while typed, Enabled at the end.
    test::click(*boxes[2]->toggle, test::centerOf(*boxes[2]->toggle));
    test::click(*boxes[2]->textField, test::centerOf(*boxes[2]->textField));
    typeEach(*boxes[2]->textField, "45");
    EXPECT_EQ(tools().preciseAngles.angles[2]->theta, 45.0);
    EXPECT_EQ(tools().preciseAngles.angles[2]->state, S::Editing);
    screenshot("legacy-perspective-popover");
    boxes[2]->textField->endEditing();
    EXPECT_EQ(tools().preciseAngles.angles[2]->state, S::Enabled);

    // A pasted long number is still held to the range.
    test::click(*boxes[3]->toggle, test::centerOf(*boxes[3]->toggle));
    typeInto(*boxes[3]->textField, "123456789", false);
    EXPECT_EQ(boxes[3]->textField->stringValue(), "359.");
    EXPECT_EQ(tools().preciseAngles.angles[3]->theta, 359.0);
    boxes[3]->textField->endEditing();

    // Switching box 2 off stops the snapping to 90 degrees.
    test::click(*boxes[1]->toggle, test::centerOf(*boxes[1]->toggle));
    EXPECT_EQ(tools().preciseAngles.angles[1]->state, S::Disabled);
    stored = unarchiveSetting<AngleList>(*defaults().dataForKey("perspectivePreciseAnglesData"));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[1]->state, S::Disabled);
    EXPECT_EQ((*stored)[2]->theta, 45.0);
    EXPECT_EQ((*stored)[3]->theta, 359.0);
}

TEST_F(PerspectiveToolViewControllerTest, OpeningLeavesTheAnglesWithoutACaretAndADoubleClickThenTypes) {
    settings().setPowerEnabled(true);
    settings().savePersistedSettings();
    auto c = open();
    ASSERT_TRUE(c);
    test::click(*c->preciseAnglesButton);
    const auto& boxes = *c->boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_FALSE(boxes[i]->textField->isEditing()) << i;
        EXPECT_NE(QApplication::focusWidget(), boxes[i]->textField->hostedQtWidget()) << i;
        // The window system focuses the first field that takes the focus by Tab when the popover's
        // window becomes active: the angle boxes take it only from a click.
        EXPECT_FALSE(boxes[i]->textField->hostedQtWidget()->focusPolicy() & Qt::TabFocus) << i;
    }
    // A double click on the first box, then typing, still sets its angle.
    typeInto(*boxes[0]->textField, "30");
    EXPECT_EQ(tools().preciseAngles.angles[0]->theta, 30.0);
}

// A double click on an angle that holds a value selects all of it, wherever in the digits it lands,
// so that typing replaces the whole value (the line edit alone would select only "12", "." or "5").
TEST_F(PerspectiveToolViewControllerTest, ADoubleClickOnAnAngleSelectsTheWholeValue) {
    settings().setPowerEnabled(true);
    settings().savePersistedSettings();
    auto c = open();
    ASSERT_TRUE(c);
    test::click(*c->preciseAnglesButton);
    auto& box = *(*c->boxes)[2];
    test::click(*box.toggle, test::centerOf(*box.toggle));
    QWidget* edit = box.textField->hostedQtWidget();
    const auto mouse = [&](QEvent::Type type, double x) {
        const QPointF at(x, edit->height() / 2.0);
        QMouseEvent e(type, at, edit->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &e);
    };
    for (const double share : {0.55, 0.75, 0.95}) {  // over the digits, the point, the decimal
        SCOPED_TRACE(share);
        test::click(*box.textField, test::centerOf(*box.textField));
        box.textField->selectAll();
        typeEach(*box.textField, "12.5");
        box.textField->endEditing();
        ASSERT_EQ(tools().preciseAngles.angles[2]->theta, 12.5);
        const double x = edit->width() * share;
        mouse(QEvent::MouseButtonPress, x);
        mouse(QEvent::MouseButtonRelease, x);
        mouse(QEvent::MouseButtonPress, x);
        mouse(QEvent::MouseButtonDblClick, x);
        mouse(QEvent::MouseButtonRelease, x);
        typeEach(*box.textField, "45");
        EXPECT_EQ(box.textField->stringValue(), "45");
        EXPECT_EQ(tools().preciseAngles.angles[2]->theta, 45.0);
        box.textField->endEditing();
    }
}

TEST_F(PerspectiveToolViewControllerTest, StoredDataThatIsNoListLeavesTheControlsAndIsLogged) {
    defaults().set("perspectiveOnePointData", platform::PropertyList(platform::PlistData{1, 2, 3}));
    defaults().set("perspectivePreciseAnglesData", platform::PropertyList(platform::PlistData{4, 5}));
    defaults().setInteger("perspectiveToolType", 1);
    platform::LogCapture log;
    // Loaded on its own: the bar would write its own state under these keys first.
    auto c = std::make_shared<PerspectiveToolViewController>(&defaults());
    (void)c->view();
    EXPECT_EQ(c->tabView->indexOfSelectedTabViewItem(), 1);
    EXPECT_EQ(c->onePointPerspectivePointView_1->xCoordinateNumberBox->textField->stringValue(), "");
    EXPECT_TRUE(log.contains("perspectiveOnePointData holds no list of points"));
    c->onePointPerspectiveButton->activationState = AS::Disabled;
    c->preciseAnglesButton->onRelease();
    EXPECT_EQ(c->tabView->indexOfSelectedTabViewItem(), 0);
    EXPECT_EQ((*c->boxes)[0]->textField->stringValue(), "");
    EXPECT_TRUE(log.contains("perspectivePreciseAnglesData holds no list of angles"));
}

TEST_F(PerspectiveToolViewControllerTest, AStoredSetIsShownInTheBoxes) {
    AngleList set;
    set.push_back(std::make_shared<Angle>(S::None, 30.0));
    set.push_back(std::make_shared<Angle>(S::Enabled, -22.5));
    set.push_back(std::make_shared<Angle>(S::None, std::nullopt));
    defaults().set("perspectivePreciseAnglesData", archiveSetting(set));
    auto c = open();
    ASSERT_TRUE(c);
    const auto& boxes = *c->boxes;
    EXPECT_EQ(boxes[0]->textField->stringValue(), "30.0");
    EXPECT_EQ(boxes[0]->toggle->activationState, AS::Disabled);
    EXPECT_EQ(boxes[1]->textField->stringValue(), "-22.5");
    EXPECT_EQ(boxes[1]->toggle->activationState, AS::Enabled);
    EXPECT_EQ(c->rulersView->angles[0]->state, S::None) << "only the last angle's state is taken from its box";
    EXPECT_EQ(c->rulersView->angles[2]->state, S::Disabled);
    EXPECT_EQ(PerspectiveToolViewController::angleText(90), "90.0");
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// Both guide popovers torn off: the window shows the same controls, edits in it still reach the
// overlay, and its close button closes it.
TEST_F(PerspectiveToolViewControllerTest, TornOffGuidePopoversKeepWorkingAndClose) {
    settings().setPowerEnabled(true);
    settings().savePersistedSettings();
    auto& b = show();
    struct Case {
        MenuButton* barButton;
        std::shared_ptr<platform::Popover>* popover;
        std::weak_ptr<ToolPopoverController>* controller;
        const char* screenshot;
    } const cases[] = {{b.perspective.get(), &b.perspectiveToolPopover, &b.perspectiveToolViewController,
                        "legacy-perspective-window"},
                       {b.rulers.get(), &b.rulersToolPopover, &b.rulersToolViewController, "legacy-rulers-window"}};
    for (const auto& c : cases) {
        test::click(*c.barButton);
        ASSERT_TRUE(*c.popover && (*c.popover)->detach()) << c.screenshot;
        auto window = (*c.popover)->detachedWindow();
        ASSERT_TRUE(window);
        auto controller = c.controller->lock();
        ASSERT_TRUE(controller);
        if (auto perspective = std::dynamic_pointer_cast<DetachedPerspectiveToolViewController>(controller)) {
            test::click(*perspective->threePointPerspectiveButton);
            EXPECT_EQ(tools().currentPerspectiveToolType, PerspectiveToolType::ThreePoint);
            EXPECT_TRUE(tools().currentPerspectiveEnabled);
            EXPECT_EQ(perspective->tabView->indexOfSelectedTabViewItem(), 3);
            EXPECT_TRUE(test::saveScreenshot(*window, c.screenshot));
            test::click(*perspective->dragging.closeButton);
        } else {
            auto rulers = std::dynamic_pointer_cast<DetachedRulersToolViewController>(controller);
            ASSERT_TRUE(rulers);
            test::click(*rulers->twoPointRulerButton);
            EXPECT_EQ(tools().currentRulersToolType, RulersToolType::TwoPoint);
            EXPECT_TRUE(tools().currentRulersEnabled);
            EXPECT_FALSE(tools().currentPerspectiveEnabled) << "the rulers switched the perspective tools off";
            EXPECT_TRUE(test::saveScreenshot(*window, c.screenshot));
            test::click(*rulers->dragging.closeButton);
        }
        EXPECT_FALSE(window->isVisible()) << c.screenshot;
    }
}

}  // namespace
}  // namespace nw
