// The global monitor: the space bar, the screen under the pointer and the preview of an armed
// stamp, from events that other applications receive.
#include "app/OverlayBridge.h"
#include "app/OverlayViewControllerFixture.h"
#include "overlay/GuideTools.h"
#include "overlay/OwnWindows.h"
#include "platform/ui/Window.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventType;
using platform::Point;

class OverlayMonitorTest : public test::OverlayControllerFixture {
protected:
    void SetUp() override {
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1920, 1080}, {}, 1, "Left"},
                                        platform::FakeScreen{{1920, 0, 1920, 1080}, {}, 2, "Right"}});
        settings->setPowerEnabled(true);
        load();
    }
    // The pointer moves there (global display coordinates) in another application.
    void moveTo(Point global) { system.post(*Event::mouseEvent(EventType::MouseMoved, global, platform::MouseButton::Left)); }
    OverlayView& view() { return controller->overlayView(); }
    // Arms a stamp of one sample recorded there (global display coordinates).
    void armStampAt(Point global) {
        RecordedSample sample;
        sample.filteredX = sample.rawX = global.x;
        sample.filteredY = sample.rawY = global.y;
        RecordedStroke stroke;
        stroke.samples = {sample};
        RecordedSession session;
        session.strokes = {stroke};
        recorder.armStamp(session);
    }
};

TEST_F(OverlayMonitorTest, TheSpaceBarIsTrackedByCharacterOrKeyCode) {
    struct Case {
        std::uint16_t keyCode;
        const char* characters;
        bool counts;
    };
    for (const Case& c : {Case{49, "", true}, Case{0x7F, " ", true}, Case{0, "a", false}}) {
        Event down = Event::keyEvent(c.keyCode, true);
        down.setCharacters(c.characters);
        system.post(down);
        EXPECT_EQ(view().isHoldingDownSpaceBar, c.counts) << c.keyCode;
        Event up = Event::keyEvent(c.keyCode, false);
        up.setCharacters(c.characters);
        view().isHoldingDownSpaceBar = true;
        system.post(up);
        EXPECT_EQ(view().isHoldingDownSpaceBar, !c.counts) << c.keyCode;
        view().isHoldingDownSpaceBar = false;
    }
}

TEST_F(OverlayMonitorTest, TheOverlayFollowsThePointerToAnotherScreen) {
    const auto screens = platform::Screen::screens();
    moveTo({100, 500});
    EXPECT_EQ(controller->activeScreen, screens[0]);
    EXPECT_EQ(view().activeScreen(), screens[0]);
    view().refreshArea.reset();

    moveTo({2500, 500});
    EXPECT_EQ(controller->activeScreen, screens[1]);
    EXPECT_EQ(view().activeScreen(), screens[1]);
    EXPECT_TRUE(view().refreshArea.has_value());

    // A pointer on no screen keeps the screen it was on; with the power off the screen still follows.
    controller->gateFlags().setTapEnabled(false);
    moveTo({5000, -300});
    EXPECT_EQ(controller->activeScreen, screens[1]);
    moveTo({10, 10});
    EXPECT_EQ(controller->activeScreen, screens[0]);
}

// A change of the screens lays the overlay on the screen under the pointer (the pointer lying
// still): it is drawn anew there, as when it follows the pointer. It kept the drawing made for
// the screen it covered before, so that the frame and the grid, which lie on the desktop, showed
// beside their place on a screen of the same size, and a vanishing point beyond the new screen's
// edge had no handle there.
TEST_F(OverlayMonitorTest, LaidOnAnotherScreenByAChangeOfTheScreensItIsDrawnForIt) {
    moveTo({100, 500});
    const auto screens = platform::Screen::screens();
    ASSERT_EQ(view().activeScreen(), screens[0]);
    auto* tools = GuideTools::of(view());
    ASSERT_NE(tools, nullptr);
    tools->currentPerspectiveEnabled = true;
    auto point = std::make_shared<RulerPoint>();
    point->position = {1500, 500};
    tools->vanishingPoints.restoreOnePointPerspective({point}, {0, 0, 1920, 1080});
    // The right screen as a smaller one.
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1920, 1080}, {}, 1, "Left"},
                                    platform::FakeScreen{{1920, 0, 1280, 720}, {}, 2, "Right"}});
    const auto now = platform::Screen::screens();
    view().refreshArea.reset();
    overlay_bridge::setActiveScreen(*controller, now[1]);
    EXPECT_EQ(controller->activeScreen, now[1]);
    EXPECT_EQ(view().activeScreen(), now[1]);
    EXPECT_TRUE(view().refreshArea.has_value() && view().layersRedrawPending()) << "not drawn anew for the screen";
    EXPECT_NE(tools->vanishingPoints.onePointEdgeHandle, nullptr) << "no edge handle for the point beyond the screen";
}

TEST_F(OverlayMonitorTest, AnArmedStampPreviewsUnderThePointerAndRedrawsOnlyOnRealMoves) {
    armStampAt({10, 10});

    moveTo({100, 80});  // screen coordinates (100, 1000) on the left screen
    ASSERT_TRUE(view().stampHoverPoint.has_value());
    EXPECT_EQ(*view().stampHoverPoint, Point(100, 1000));

    view().refreshArea.reset();
    moveTo({100.4, 80});
    EXPECT_EQ(*view().stampHoverPoint, Point(100, 1000));
    EXPECT_FALSE(view().refreshArea.has_value());
    moveTo({101, 80});
    EXPECT_EQ(*view().stampHoverPoint, Point(101, 1000));
    EXPECT_TRUE(view().refreshArea.has_value());

    recorder.clearReplay();
    view().refreshArea.reset();
    moveTo({102, 80});
    EXPECT_FALSE(view().stampHoverPoint.has_value());
    EXPECT_TRUE(view().refreshArea.has_value());
    view().refreshArea.reset();
    moveTo({103, 80});
    EXPECT_FALSE(view().refreshArea.has_value());  // cleared once
}

// Guide tools that count the hover calls of the monitor.
struct HoverCountingTools final : OverlayGuideTools {
    int rulerAnchors = 0, perspectiveHovers = 0, frameHovers = 0;
    void rulerAnchorAtCursor(OverlayView&, Point) override { ++rulerAnchors; }
    void perspectiveHover(OverlayView&, Point) override { ++perspectiveHovers; }
    void updateFrameHover(OverlayView&, Point) override { ++frameHovers; }
};

// A window of the program's own: x 100 ... 500, global y 380 ... 980 on the left screen.
class OwnPanelWindow final : public platform::Window, public OwnWindow {
public:
    OwnPanelWindow() : Window({100, 100, 400, 600}, platform::WindowStyle::borderless) {}
    OwnWindowKind ownWindowKind() const override { return OwnWindowKind::panel; }
};

// The guides hover only while the tap is on and the pointer is not over the program's windows;
// the stamp preview shows only there too, with the power on.
TEST_F(OverlayMonitorTest, HoverAndTheStampPreviewNeedTheTapAndAPointerAwayFromOurWindows) {
    armStampAt({10, 10});
    OwnPanelWindow panel;

    struct Case {
        const char* name;
        bool tap, power, overPanel;
        bool hovers, preview;
    };
    const Case cases[] = {
        {"tap and power on", true, true, false, true, true},
        {"over the panel", true, true, true, false, false},
        {"tap off", false, true, false, false, true},
        {"power off", true, false, false, true, false},
    };
    for (const Case& c : cases) {
        auto tools = std::make_shared<HoverCountingTools>();
        view().setGuideTools(tools);
        view().stampHoverPoint.reset();
        settings->setPowerEnabled(c.power);
        controller->gateFlags().setTapEnabled(c.tap);
        if (c.overPanel)
            panel.orderFront();
        else
            panel.orderOut();
        moveTo({300, 500});
        const int calls = c.hovers ? 1 : 0;
        EXPECT_EQ(tools->rulerAnchors, calls) << c.name;
        EXPECT_EQ(tools->perspectiveHovers, calls) << c.name;
        EXPECT_EQ(tools->frameHovers, calls) << c.name;
        EXPECT_EQ(view().stampHoverPoint.has_value(), c.preview) << c.name;
    }
    panel.orderOut();
}

TEST_F(OverlayMonitorTest, TheStampPreviewIsPlacedOnTheScreenUnderThePointer) {
    armStampAt({0, 0});
    moveTo({2000, 80});  // screen coordinates (2000, 1000): 80 from the right screen's left edge
    ASSERT_TRUE(view().stampHoverPoint.has_value());
    EXPECT_EQ(*view().stampHoverPoint, Point(80, 1000));

    // The power goes off: the preview goes, once.
    settings->setPowerEnabled(false);
    view().refreshArea.reset();
    moveTo({2001, 80});
    EXPECT_FALSE(view().stampHoverPoint.has_value());
    EXPECT_TRUE(view().refreshArea.has_value());
}

// Vanishing points lie in the overlay's coordinates: one inside a large screen may lie beyond a
// smaller one, where it needs an edge handle. The handles follow the screen the pointer is on.
TEST_F(OverlayMonitorTest, AnotherScreenRecomputesTheEdgeHandlesOfTheVanishingPoints) {
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1920, 1080}, {}, 1, "Large"},
                                    platform::FakeScreen{{1920, 0, 1280, 720}, {}, 2, "Small"}});
    moveTo({100, 500});
    auto* tools = GuideTools::of(view());
    ASSERT_NE(tools, nullptr);
    auto& g = tools->vanishingPoints;
    const platform::Rect large{0, 0, 1920, 1080};
    auto at = [](Point p) {
        auto point = std::make_shared<RulerPoint>();
        point->position = p;
        return point;
    };
    g.restoreOnePointPerspective({at({1500, 500})}, large);
    g.restoreTwoPointPerspective({at({1500, 300}), at({100, 300})}, large);
    g.restoreThreePointPerspective({at({1500, 600}), at({100, 100}), at({600, 650})}, large);
    auto handles = [&] {
        return std::vector<bool>{g.onePointEdgeHandle != nullptr, g.twoPointEdgeHandles[0] != nullptr,
                                 g.twoPointEdgeHandles[1] != nullptr, g.threePointEdgeHandles[0] != nullptr,
                                 g.threePointEdgeHandles[1] != nullptr, g.threePointEdgeHandles[2] != nullptr};
    };
    const std::vector<bool> none(6, false);
    ASSERT_EQ(handles(), none);

    // With the perspective tools off nothing is recomputed.
    tools->currentPerspectiveEnabled = false;
    moveTo({2500, 700});  // global y 700 is screen y 380: on the small screen
    ASSERT_EQ(controller->activeScreen, platform::Screen::screens()[1]);
    EXPECT_EQ(handles(), none);
    moveTo({100, 500});

    tools->currentPerspectiveEnabled = true;
    moveTo({2500, 700});
    EXPECT_EQ(handles(), (std::vector<bool>{true, true, false, true, false, false}));
    moveTo({100, 500});
    EXPECT_EQ(handles(), none);
}

}  // namespace
}  // namespace nw
