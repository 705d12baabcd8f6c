// The bar's window and its shells: dragging it below the menu bar and storing where it was left,
// the sliders plate opening and closing, the popover containers' close requests, the torn-off
// windows' dragging, the slider handling and the curve setters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "legacy/DetachedWindowDragging.h"
#include "legacy/LegacyMenuBar.h"
#include "legacy/PhysicsSettingsViewController.h"
#include "legacy/MenuSlider.h"
#include "legacy/PopupContainerView.h"
#include "presets/PersistencyManager.h"
#include "presets/Preset.h"
#include "settings/SettingsArchiving.h"
#include "support/MenuBarFixture.h"

namespace nw {
namespace {

using platform::Point;
using platform::Rect;
using platform::UIEvent;
using platform::UIEventType;

class MenuBarWindowTest : public test::MenuBarFixture {
protected:
    // Sends a mouse event at a screen point to the bar's window (and moves the pointer there).
    void mouseAt(UIEventType type, Point screen) {
        platform::UIEvent::simulateMouseLocation(screen);
        menuBar.window->sendEvent(UIEvent::mouse(type, menuBar.window->convertPointFromScreen(screen)));
    }
};

TEST_F(MenuBarWindowTest, TheGripDragsTheWindowBelowTheMenuBarAndTheReleaseStoresIt) {
    auto& b = show();
    const Rect start = menuBar.window->frame();
    const Point grip = b.barGripArea->convertPointToScreen(Point{12, 20});
    mouseAt(UIEventType::leftMouseDown, grip);
    EXPECT_TRUE(b.isDragging);
    mouseAt(UIEventType::leftMouseDragged, Point{grip.x + 30, grip.y - 40});
    EXPECT_EQ(menuBar.window->frame().origin, (Point{start.minX() + 30, start.minY() - 40}));
    // Upwards as far as it goes: its top (origin + 217) stays one point below the menu bar.
    mouseAt(UIEventType::leftMouseDragged, Point{grip.x + 30, 2000});
    EXPECT_DOUBLE_EQ(menuBar.window->frame().minY(), 875 - 217 - 1);
    mouseAt(UIEventType::leftMouseUp, Point{grip.x + 30, 2000});
    EXPECT_FALSE(b.isDragging);
    const auto stored = unarchiveSetting<Point>(*defaults().dataForKey("windowPosition"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (Point{menuBar.window->frame().minX(), 874}));
    const auto relative = unarchiveSetting<Point>(*defaults().dataForKey("windowPositionRelative"));
    ASSERT_TRUE(relative);
    EXPECT_DOUBLE_EQ(relative->y, 874.0 / 900);

    // A press outside the grip moves nothing but still stores the place on release.
    defaults().removeObjectForKey("windowPosition");
    const Point elsewhere = b.view()->convertPointToScreen(Point{600, 2});
    const Rect before = menuBar.window->frame();
    mouseAt(UIEventType::leftMouseDown, elsewhere);
    mouseAt(UIEventType::leftMouseDragged, Point{elsewhere.x + 50, elsewhere.y});
    mouseAt(UIEventType::leftMouseUp, Point{elsewhere.x + 50, elsewhere.y});
    EXPECT_EQ(menuBar.window->frame(), before);
    EXPECT_TRUE(defaults().contains("windowPosition"));
}

// With a screen standing on top of the main one, the bar is held below the menu bar until the
// pointer takes its top past the main screen's top, and then follows onto the upper screen. A
// release with the bar's top-left corner on no screen stores the place but leaves the relative
// place as it was; the overlay moves to the screen under the pointer on every release.
TEST_F(MenuBarWindowTest, WithAScreenAboveTheBarPassesTheMenuBarOnlyOntoThatScreen) {
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"},
                                    platform::FakeScreen{{0, 900, 1440, 900}, {0, 900, 1440, 875}, 2, "Above"}});
    platform::FakeScreens::setMainIndex(0);
    auto& b = show();
    const Rect start = menuBar.window->frame();
    const Point grip = b.barGripArea->convertPointToScreen(Point{12, 20});
    mouseAt(UIEventType::leftMouseDown, grip);
    ASSERT_TRUE(b.isDragging);
    struct Case {
        const char* what;
        double top;       // where the pointer would take the bar's top (origin + 217)
        double shownTop;  // where it is
    };
    const Case cases[] = {
        {"below the menu bar: free", 860, 860},
        {"into the menu bar: held one point below it", 890, 874},
        {"still below the main screen's top: held", 899.5, 874},
        {"at the main screen's top: onto the screen above", 900, 900},
        {"on the screen above", 1300, 1300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mouseAt(UIEventType::leftMouseDragged, Point{grip.x, grip.y + (c.top - (start.minY() + 217))});
        EXPECT_DOUBLE_EQ(menuBar.window->frame().minY() + 217, c.shownTop);
        EXPECT_DOUBLE_EQ(menuBar.window->frame().minX(), start.minX());
    }
    mouseAt(UIEventType::leftMouseUp, Point{grip.x, grip.y + (1300 - (start.minY() + 217))});
    ASSERT_TRUE(overlayView().activeScreen());
    EXPECT_DOUBLE_EQ(overlayView().activeScreen()->frame().minY(), 900) << "the overlay follows to the screen above";
    const auto relative = unarchiveSetting<Point>(*defaults().dataForKey("windowPositionRelative"));
    ASSERT_TRUE(relative);
    EXPECT_DOUBLE_EQ(relative->y, (1300.0 - 900) / 900);

    // Dragged to the left until its top-left corner is on no screen.
    const Point grip2 = b.barGripArea->convertPointToScreen(Point{12, 20});
    mouseAt(UIEventType::leftMouseDown, grip2);
    const Point off{grip2.x - menuBar.window->frame().minX() - 50, grip2.y};
    mouseAt(UIEventType::leftMouseDragged, off);
    mouseAt(UIEventType::leftMouseUp, off);
    const auto place = unarchiveSetting<Point>(*defaults().dataForKey("windowPosition"));
    ASSERT_TRUE(place);
    EXPECT_DOUBLE_EQ(place->x, -50);
    const auto kept = unarchiveSetting<Point>(*defaults().dataForKey("windowPositionRelative"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, *relative) << "no screen holds the place: the relative one is kept";
    platform::FakeScreens::setMainIndex(std::nullopt);
}

// On a screen narrower than the row (683 pt: 1366 pixels at twice the scale) the bar comes up with
// its grip on the screen, and the pointer resting on either edge over the row slides the row's far
// end onto the screen and back. Elsewhere on the row, or on a screen wide enough, nothing moves.
TEST_F(MenuBarWindowTest, OnANarrowScreenThePointerAtAnEdgeOfTheRowBringsItsFarEndOnTheScreen) {
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 683, 384}, {0, 0, 683, 384}, 1, "Main"}});
    auto& b = show();
    EXPECT_EQ(menuBar.window->frame().minX(), 0) << "the grip is off the screen";
    const double rowY = b.view()->convertPointToScreen(Point{0, 25}).y;
    struct Step {
        double x;
        double windowX;
    };
    for (const Step& step : {Step{300, 0}, Step{682.5, 683 - 772}, Step{400, 683 - 772}, Step{0.5, 0}, Step{1.5, 0}}) {
        mouseAt(UIEventType::mouseMoved, Point{step.x, rowY});
        EXPECT_EQ(menuBar.window->frame().minX(), step.windowX) << "pointer at " << step.x;
    }
    // The presets button, at the row's far end, is under the pointer once it slid in.
    mouseAt(UIEventType::mouseMoved, Point{682.5, rowY});
    const Point presets = b.presetsButton->convertPointToScreen(Point{20, 20});
    EXPECT_GT(presets.x, 0);
    EXPECT_LT(presets.x, 683);

    // A row wider than the screen no more: one left partly off a wide screen by a drag stays.
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"}});
    menuBar.window->setFrameOrigin(Point{900, menuBar.window->frame().minY()});
    mouseAt(UIEventType::mouseMoved, Point{1439.5, rowY});
    EXPECT_EQ(menuBar.window->frame().minX(), 900);
}

// A place stored on a screen that is gone brings the row back onto the main screen; one on a
// screen that is there is kept as it was left.
TEST_F(MenuBarWindowTest, APlaceOnAScreenThatIsGoneComesBackOntoTheMainScreen) {
    struct Case {
        Point stored;
        Point windowOrigin;
    };
    for (const Case& c : {Case{{2400, 1000}, {1440 - 772, 875 - 1 - 217}}, Case{{-900, -300}, {0, 50 - 217}},
                          Case{{300, 600}, {300, 600 - 217}}}) {
        defaults().set("windowPosition", archiveSetting(c.stored));
        show();
        EXPECT_EQ(menuBar.window->frame().origin, c.windowOrigin) << c.stored.x << "," << c.stored.y;
        menuBar.window->orderOut();
    }
}

// The screens change under a shown bar: a row that lay wholly on the screens and does not now
// comes onto the screen its grip is on (else the main one), whole where it fits; one left partly
// off the screen by the user stays where it is while its grip is on a screen.
TEST_F(MenuBarWindowTest, AScreenChangeBringsBackARowThatWasWholeOnTheScreens) {
    const platform::FakeScreen main{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"};
    const platform::FakeScreen narrower{{0, 0, 1280, 900}, {0, 0, 1280, 875}, 1, "Main"};
    const platform::FakeScreen right{{1440, 0, 1440, 900}, {1440, 0, 1440, 875}, 2, "Right"};
    struct Case {
        const char* name;
        std::vector<platform::FakeScreen> before, after;
        double rowLeft;   // where the row was left (its top at 500)
        double leftAfter; // and where it is after the change
    };
    const Case cases[] = {
        {"on a monitor that goes", {main, right}, {main}, 2000, 1440 - 772},
        {"on a screen that narrows", {main}, {narrower}, 600, 1280 - 772},
        {"partly off the screen, its grip on it", {main}, {narrower}, 1000, 1000},
        {"whole on the screens as they are now", {main, right}, {main, right}, 1200, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeScreens::install(c.before);
        auto& b = show();
        menuBar.window->setFrameOrigin(Point{c.rowLeft, 500 - 217});
        b.observeScreenChanges();  // the screens as they are now are the ones before the change
        platform::FakeScreens::install(c.after);
        b.keepOnScreen();
        EXPECT_EQ(menuBar.window->frame().origin, (Point{c.leftAfter, 500 - 217}));
        menuBar.window->orderOut();
    }
}

// The bar's first place: its row along the top of the screen, and neither the row nor the open
// plate over the panel at the panel's own first place (centred, 240 pt wide, 500 pt high until its
// content reports its height) on the usual screens.
TEST(LegacyMenuBarFirstPlace, KeepsTheRowAndTheOpenPlateOffThePanel) {
    const Rect row{0, 167, 772, 50}, plate{142, 0, 401, 175};  // in the window, from its origin
    for (const auto& [w, h] : {std::pair{1366.0, 768.0}, {1440.0, 875.0}, {1600.0, 900.0}, {1920.0, 1080.0},
                               {2560.0, 1440.0}, {3840.0, 2160.0}}) {
        SCOPED_TRACE(std::to_string(int(w)) + "x" + std::to_string(int(h)));
        const Rect visible{0, 0, w, h};
        for (const double panelHeight : {500.0, 352.0}) {
            const Rect panel{w / 2 - 120, h / 2 - 250 + (500 - panelHeight), 240, panelHeight};
            const Point origin = legacyMenuBarFirstOrigin(visible, panel);
            EXPECT_EQ(origin.y + 217, h - 1) << "the row's top lies 1 pt below the screen's top";
            EXPECT_GE(origin.x, 0);
            EXPECT_LE(origin.x + 772, w);
            EXPECT_FALSE(row.offsetBy(origin.x, origin.y).intersects(panel)) << "the row covers the panel";
            EXPECT_FALSE(plate.offsetBy(origin.x, origin.y).intersects(panel)) << "the plate covers the panel";
        }
    }
    // Centred where the panel leaves room (no panel, or one at the left), else moved as little as
    // it takes; on a screen too small for both, it covers less than the centred place would.
    EXPECT_EQ(legacyMenuBarFirstOrigin({0, 0, 1280, 800}, std::nullopt), (Point{254, 582}));
    EXPECT_EQ(legacyMenuBarFirstOrigin({0, 0, 1280, 800}, Rect{20, 148, 240, 352}), (Point{254, 582}));
    EXPECT_EQ(legacyMenuBarFirstOrigin({0, 0, 1366, 768}, Rect{563, 134, 240, 500}), (Point{12, 550}));
    const Rect centredPanel{520, 150, 240, 500};
    const Point small = legacyMenuBarFirstOrigin({0, 0, 1280, 800}, centredPanel);
    const auto covered = [&](Point o) {
        const Rect a = plate.offsetBy(o.x, o.y).intersection(centredPanel);
        return a.isNull() ? 0.0 : a.size.width * a.size.height;
    };
    EXPECT_LT(covered(small), covered(Point{254, 582}));
}

// Where no place along the top keeps off the panel but the bottom does, the row goes along the
// bottom (1 point above it) with the plate open upwards; where no place at all does, the bar never
// covers the panel's power switch (the left end of its header).
TEST(LegacyMenuBarFirstPlace, GoesAlongTheBottomWhereTheTopHasNoRoomAndNeverCoversThePowerSwitch) {
    const Rect row{0, 167, 772, 50}, plateAbove{142, 209, 401, 175};
    const Rect panel{520, 298, 240, 352};  // the first start's panel on 1280 x 800
    const Point low = legacyMenuBarFirstOrigin({0, 0, 1280, 800}, panel);
    EXPECT_EQ(low, (Point{254, -166}));
    EXPECT_FALSE(row.offsetBy(low.x, low.y).intersects(panel));
    EXPECT_FALSE(plateAbove.offsetBy(low.x, low.y).intersects(panel));

    const Rect powerSwitch{6, -36, 46, 28};  // from the panel's top left corner, y up
    const Rect plateBelow{142, 0, 401, 175};
    for (const Rect& big : {Rect{392, 50, 240, 500}, Rect{100, 60, 240, 480}, Rect{700, 40, 240, 520}}) {
        SCOPED_TRACE(std::to_string(big.minX()));
        const Point o = legacyMenuBarFirstOrigin({0, 0, 1024, 600}, big);
        const Rect sw = powerSwitch.offsetBy(big.minX(), big.maxY());
        const bool atBottom = o.y < 0;
        EXPECT_FALSE(row.offsetBy(o.x, o.y).intersects(sw)) << "the row covers the power switch";
        EXPECT_FALSE((atBottom ? plateAbove : plateBelow).offsetBy(o.x, o.y).intersects(sw))
            << "the plate covers the power switch";
    }
}

TEST_F(MenuBarWindowTest, ThePlateOpensBelowOrAboveTheBarAndClosesAgain) {
    show();
    auto& view = menuBar.container->containerView();
    EXPECT_EQ(*view.focusTrackingAreaRect, (Rect{-20, 147, MenuContainerViewController::kContainerSize.width + 40, 90}));
    EXPECT_EQ(*view.slidersPlateTrackingRect, MenuContainerView::kPlateRectClosed);
    struct Case {
        double windowY;
        Rect plateEnd;
        Rect area;
    };
    // The window's bottom above the screen's bottom opens downwards; below it, upwards.
    for (const Case& c : {Case{100, {142, 209, 401, 175}, {142, 167, 401, 217}},
                         Case{-20, {142, 0, 401, 175}, {142, 0, 401, 217}}}) {
        menuBar.window->setFrameOrigin(Point{100, c.windowY});
        menuBar.container->showSlidersView();
        settle();
        EXPECT_EQ(menuBar.plate->view()->frame(), c.plateEnd) << c.windowY;
        EXPECT_EQ(*view.slidersPlateTrackingRect, c.area) << c.windowY;
        EXPECT_TRUE(view.slidersViewShown);
        if (c.windowY > 0) {
            EXPECT_TRUE(test::saveScreenshot(*menuBar.window, "legacy-bar-plate"));
        }
        menuBar.container->hideSlidersView();
        settle();
        EXPECT_EQ(menuBar.plate->view()->frame().size.height, 0);
        EXPECT_EQ(*view.slidersPlateTrackingRect, MenuContainerView::kPlateRectClosed);
    }
}

TEST_F(MenuBarWindowTest, SlidersSetTheStageParametersAndThePullSliderPreviewsItsCircle) {
    auto& b = show();
    auto* gravity = b.sliderFor(MenufunctionalityType::PositionGravity);
    auto* buffer = b.sliderFor(MenufunctionalityType::PressureBuffer);
    ASSERT_TRUE(gravity && buffer);
    struct Case {
        double value;
        double stiffness, damping;
        std::int64_t buffer;
    };
    for (const Case& c : {Case{0.0, 0.401, 0.951, 1}, Case{1.0, 0.4 + 0.594, 0.95 + 0.049, 50}, Case{0.5, 0, 0, 25}}) {
        gravity->setDoubleValue(c.value);
        buffer->setDoubleValue(c.value);
        b.applySliderValue(*gravity, false);
        b.applySliderValue(*buffer, false);
        if (c.stiffness > 0) {
            EXPECT_NEAR(overlayView().stiffness, c.stiffness, 1e-6) << c.value;
            EXPECT_NEAR(overlayView().damping, c.damping, 1e-6) << c.value;
        }
        EXPECT_EQ(overlay->pressureBufferSize, c.buffer) << c.value;
    }
    auto* pull = b.sliderFor(MenufunctionalityType::PositionPull);
    pull->setDoubleValue(0.4);
    b.didChangeMenuSlider(*pull, InteractionState::Pressed);
    EXPECT_TRUE(overlayView().isDrawMenuIndicator);
    EXPECT_DOUBLE_EQ(*overlay->positionPullAmount(), static_cast<double>(0.4f));
    b.didChangeMenuSlider(*pull, InteractionState::None);
    EXPECT_FALSE(overlayView().isDrawMenuIndicator);
    EXPECT_EQ(overlayView().displayState, OverlayViewDisplayState::None);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("positionPullSlider"), 0.4) << "a released slider is written";
    b.didMoveMenuSlider(*pull, InteractionState::Pressed, 1.0);
    EXPECT_DOUBLE_EQ(overlayView().maxCircleRadius, 500);
}

TEST_F(MenuBarWindowTest, ASidewaysDragOnThePullSliderPreviewsThePullRadius) {
    auto& b = show();
    menuBar.container->showSlidersView();
    settle();
    auto* pull = b.sliderFor(MenufunctionalityType::PositionPull);
    ASSERT_NE(dynamic_cast<MenuSlider2D*>(pull), nullptr);
    pull->grabImage();  // the knob is drawn: the sideways value is measured from it
    const double value = pull->doubleValue();
    const Point start = pull->convertPointToView(Point{10, 70}, nullptr);
    auto& window = *menuBar.window;
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, start));
    for (double dx : {10.0, 20.0, 900.0})
        window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, Point{start.x + dx, start.y}));
    EXPECT_TRUE(overlayView().isDrawMenuIndicator);
    EXPECT_DOUBLE_EQ(overlayView().maxCircleRadius, 500) << "far right: the largest radius";
    EXPECT_EQ(pull->doubleValue(), value) << "a sideways drag leaves the strength";
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, Point{start.x + 900, start.y}));
    EXPECT_FALSE(overlayView().isDrawMenuIndicator);
}

// The overlay lies below the program's windows: the circle the held pull knob previews is drawn
// over the plate and the row by their own views, around the knob as it stands, and goes with the
// release.
TEST_F(MenuBarWindowTest, TheHeldPullKnobsCircleShowsOverThePlateAndTheRow) {
    auto& b = show();
    menuBar.container->showSlidersView();
    settle();
    auto& plate = *menuBar.plate->view();
    auto& row = *b.view();
    auto* pull = b.sliderFor(MenufunctionalityType::PositionPull);
    ASSERT_NE(pull, nullptr);
    (void)pull->grabImage();
    const QImage plateBefore = plate.grabImage(), rowBefore = row.grabImage();
    const auto differing = [](const QImage& a, const QImage& b, int fromX = 0, int toX = 1 << 20) {
        int n = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = fromX; x < std::min({a.width(), b.width(), toX}); ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };

    // Dragged from the middle up to 0.8 and held there.
    auto& window = *menuBar.window;
    const Point middle = pull->convertPointToView(Point{pull->bounds().midX(), pull->bounds().midY()}, nullptr);
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, middle));
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, Point{middle.x, middle.y + 20}));
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, Point{middle.x, middle.y + 40}));
    ASSERT_TRUE(overlayView().isDrawMenuIndicator);
    const Point shownAt = overlayView().menuIndicatorLocation;
    const QImage plateHeld = plate.grabImage();  // draws the knob where it stands now
    const platform::Rect knob = pull->convertRectToScreen(pull->drawnKnobRect);
    EXPECT_NEAR(shownAt.x, knob.midX(), 1.5) << "the circle is not around the knob";
    EXPECT_NEAR(shownAt.y, knob.midY(), 1.5) << "the circle is not around the knob as it stands";
    // Beside the pull slider, where nothing else changed (the circle's radius is 80 points).
    const int besidePull = int(pull->frame().maxX()) + 5;
    EXPECT_GT(differing(plateBefore, plateHeld, besidePull, besidePull + 50), 200) << "no circle over the plate";
    test::saveScreenshot(plateHeld, "MenuBarWindowTest-pull-circle-over-the-plate");

    // The largest circle (a sideways drag to the far right) reaches over the row as well.
    b.didMoveMenuSlider(*pull, InteractionState::Pressed, 1.0);
    EXPECT_GT(differing(rowBefore, row.grabImage()), 200) << "no circle over the row";

    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, Point{middle.x, middle.y + 40}));
    EXPECT_FALSE(overlayView().isDrawMenuIndicator);
    (void)pull->grabImage();
    EXPECT_EQ(differing(rowBefore, row.grabImage()), 0) << "the circle stays over the row after the release";
}

// Two breakpoints at one x give a slope of infinity (never a flat 0): nothing divides by it.
TEST_F(MenuBarWindowTest, TheLinearCurveIsRestoredWithItsEndsAndSlope) {
    auto& b = show();
    struct Case {
        Point first, second;
        Point left, right;
        float slope;
    };
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{{0.8, 0.2}, {0.1, 0.9}, {0.1, 0.9}, {0.8, 0.2}, -1.0f},
                         Case{{0.5, 0.2}, {0.5, 0.9}, {0.5, 0.9}, {0.5, 0.2}, -kInfinity}}) {
        auto preset = PersistencyManager(&defaults()).makePresetFromStoredSettings();
        preset->linearMapBreakPoints = {std::make_shared<Breakpoint>(c.first), std::make_shared<Breakpoint>(c.second)};
        b.restorePressureMap(*preset);
        EXPECT_EQ(overlay->linearMapLeftPoint(), c.left);
        EXPECT_EQ(overlay->linearMapRightPoint(), c.right);
        ASSERT_TRUE(overlay->linearMapSlope);
        if (std::isinf(c.slope)) EXPECT_EQ(*overlay->linearMapSlope, c.slope);
        else EXPECT_NEAR(*overlay->linearMapSlope, c.slope, 1e-6);
    }
}

struct CloseCounter : PopupContainerViewDelegate {
    int requests = 0;
    void popupContainerViewMouseExited() override { ++requests; }
};

TEST_F(MenuBarWindowTest, PopoverContainersAskToCloseWhenThePointerHasLeft) {
    auto window = std::make_shared<MenuContainerWindow>(Rect{300, 300, 400, 400}, platform::WindowStyle::borderless);
    auto root = std::make_shared<platform::View>(Rect{0, 0, 400, 400});
    window->setContentView(root);
    // A popover's root view sits at the origin of its window.
    auto container = std::make_shared<MenuPopupContainerView>(Rect{0, 0, 100, 100});
    root->addSubview(container);
    CloseCounter counter;
    container->delegate = &counter;
    window->makeKeyAndOrderFront();
    // The tracked area reaches 100 points beyond the frame.
    EXPECT_EQ(container->trackingArea()->rect(), (Rect{-100, -100, 300, 300}));
    auto send = [&](UIEventType type, Point inRoot) { window->sendEvent(UIEvent::mouse(type, inRoot)); };
    send(UIEventType::mouseMoved, {50, 50});
    send(UIEventType::leftMouseDown, {50, 50});
    send(UIEventType::leftMouseUp, {60, 60});
    EXPECT_EQ(counter.requests, 0) << "a click inside";
    send(UIEventType::leftMouseDown, {50, 50});
    send(UIEventType::leftMouseDragged, {350, 350});
    EXPECT_EQ(counter.requests, 0) << "leaving during a drag that began inside";
    send(UIEventType::leftMouseUp, {150, 150});
    EXPECT_EQ(counter.requests, 1) << "the press ended outside";
    send(UIEventType::mouseMoved, {50, 50});
    send(UIEventType::mouseMoved, {150, 150});
    EXPECT_EQ(counter.requests, 1) << "still within 100 points";
    send(UIEventType::mouseMoved, {250, 250});
    EXPECT_EQ(counter.requests, 2) << "left the surrounding area";
    window->close();
}

TEST_F(MenuBarWindowTest, TornOffWindowsMoveByTheirBackgroundAndStayBelowTheMenuBar) {
    DetachedWindowDragging dragging;
    auto window = std::make_shared<MenuDetachableWindow>(Rect{300, 300, 200, 200}, platform::WindowStyle::borderless);
    auto root = std::make_shared<platform::View>(Rect{0, 0, 200, 200});
    auto tool = std::make_shared<PopOverButton>(Rect{10, 10, 40, 40});
    root->addSubview(tool);
    window->setContentView(root);
    dragging.mouseDown(UIEvent::mouse(UIEventType::leftMouseDown, Point{20, 20}), {tool.get()});
    EXPECT_FALSE(dragging.isDraggingWindow) << "a press on a tool button";
    dragging.mouseDown(UIEvent::mouse(UIEventType::leftMouseDown, Point{120, 150}), {tool.get()});
    ASSERT_TRUE(dragging.isDraggingWindow);
    platform::UIEvent::simulateMouseLocation(Point{520, 500});
    dragging.mouseDragged(*window);
    EXPECT_EQ(window->frame().origin, (Point{400, 350})) << "the press point stays under the pointer";
    platform::UIEvent::simulateMouseLocation(Point{520, 890});
    dragging.mouseDragged(*window);
    EXPECT_DOUBLE_EQ(window->frame().maxY(), 874) << "one point below the menu bar";

    // With a screen above the main one the window is held only inside the menu bar's band.
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"},
                                    platform::FakeScreen{{0, 900, 1440, 900}, {0, 900, 1440, 875}, 2, "Above"}});
    platform::FakeScreens::setMainIndex(0);
    for (const auto& [top, shown] : {std::pair{880.0, 874.0}, std::pair{899.0, 874.0}, std::pair{900.0, 900.0},
                                     std::pair{1200.0, 1200.0}}) {
        platform::UIEvent::simulateMouseLocation(Point{520, top - 50});  // the press lay 50 below the top
        dragging.mouseDragged(*window);
        EXPECT_DOUBLE_EQ(window->frame().maxY(), shown) << "top dragged to " << top;
    }
    platform::FakeScreens::setMainIndex(std::nullopt);

    // Without a main screen there is no menu bar to keep below: the window stays where it is.
    platform::FakeScreens::install({});
    const Rect before = window->frame();
    platform::UIEvent::simulateMouseLocation(Point{100, 100});
    dragging.mouseDragged(*window);
    EXPECT_EQ(window->frame(), before);
    dragging.mouseUp();
    EXPECT_FALSE(dragging.isDraggingWindow);
}

TEST_F(MenuBarWindowTest, ThePhysicsPopoverWritesTheSpringParameters) {
    PhysicsSettingsViewController physics;
    physics.overlayView = &overlayView();
    auto* view = physics.view();
    struct Case {
        PhysicsSettingsSliderView* row;
        double slider;
        std::string box;
        double OverlayView::*field;
        double written;
    };
    const Case cases[] = {{physics.StiffnessView.get(), 100, "0.999", &OverlayView::stiffness, 0.999},
                          {physics.StiffnessView.get(), 50, "0.5", &OverlayView::stiffness, 0.5},
                          {physics.FramerateView.get(), 0, "0", &OverlayView::timestepSpringInfusedEvents, 0.0001}};
    for (const auto& c : cases) {
        c.row->slider->setDoubleValue(c.slider);
        c.row->valueChanged();
        EXPECT_EQ(c.row->numberBox->stringValue(), c.box);
        EXPECT_DOUBLE_EQ(overlayView().*c.field, c.written);
    }
    physics.MassView->numberBox->setStringValue("0.3");
    physics.MassView->controlTextDidEndEditing();
    EXPECT_DOUBLE_EQ(physics.MassView->slider->doubleValue(), 30);
    EXPECT_DOUBLE_EQ(overlayView().mass, 0.3);
    // Text that names no number leaves the slider where it was and never reaches the spring.
    physics.MassView->numberBox->setStringValue("nan");
    physics.MassView->controlTextDidEndEditing();
    EXPECT_DOUBLE_EQ(physics.MassView->slider->doubleValue(), 30);
    EXPECT_DOUBLE_EQ(overlayView().mass, 0.3);
    auto window = std::make_shared<MenuContainerWindow>(view->frame(), platform::WindowStyle::borderless);
    window->setContentView(physics.viewShared());
    window->orderFront();
    EXPECT_TRUE(test::saveScreenshot(*window, "legacy-physics-popover"));
    window->close();
}

}  // namespace
}  // namespace nw
