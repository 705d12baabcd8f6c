// The global monitor: the space bar, the screen under the pointer and the preview of an armed
// stamp, from events that other applications receive.
#include "app/OverlayViewControllerFixture.h"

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

TEST_F(OverlayMonitorTest, AnArmedStampPreviewsUnderThePointerAndRedrawsOnlyOnRealMoves) {
    RecordedSession session;
    RecordedStroke stroke;
    RecordedSample s;
    s.filteredX = s.rawX = 10;
    s.filteredY = s.rawY = 10;
    stroke.samples = {s};
    session.strokes = {stroke};
    recorder.armStamp(session);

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

}  // namespace
}  // namespace nw
