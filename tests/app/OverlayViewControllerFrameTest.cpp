// The frame through the event tap: a pen gesture on a handle reshapes the frame and reaches the
// application below as pointer moves only, press and release included; a stroke inside the frame
// passes as the user drew it.
#include <algorithm>
#include <vector>

#include "app/OverlayViewControllerFixture.h"

namespace nw {
namespace {

using platform::EventType;
using platform::Point;

class OverlayFrameTest : public test::OverlayControllerFixture {
protected:
    OverlayFrameTest() {
        settings->setFrameEnabled(true);
        settings->setPowerEnabled(true);
    }
    std::vector<EventType> receivedTypes() const {
        std::vector<EventType> out;
        for (const auto& e : pointerEvents()) out.push_back(e.type());
        return out;
    }
    static std::size_t count(const std::vector<EventType>& types, EventType t) {
        return static_cast<std::size_t>(std::count(types.begin(), types.end(), t));
    }
};

TEST_F(OverlayFrameTest, AHandleGestureReachesTheApplicationAsPointerMovesOnly) {
    load();
    // From the frame's bottom-right corner (display space) 100 right and 60 down.
    drive(platform::ScriptedPenSource::stroke({600, 500}, {700, 560}, 20));
    const auto types = receivedTypes();
    EXPECT_EQ(count(types, EventType::LeftMouseDown), 0u);
    EXPECT_EQ(count(types, EventType::LeftMouseDragged), 0u);
    EXPECT_EQ(count(types, EventType::LeftMouseUp), 0u);
    EXPECT_GE(count(types, EventType::MouseMoved), 20u);
    EXPECT_EQ(settings->frameBoundsOrigin(), (Point{200, 200}));
    // The frame follows the drags; the release moves nothing (the last drag is one sample short).
    EXPECT_NEAR(settings->frameBoundsSize().width, 500, 6);
    EXPECT_NEAR(settings->frameBoundsSize().height, 360, 4);
    EXPECT_EQ(controller->overlayView().frameInteractionMode, FrameInteractionMode::none);
}

TEST_F(OverlayFrameTest, AStrokeInsideTheFramePassesAsDrawn) {
    load();
    drive(platform::ScriptedPenSource::stroke({300, 300}, {400, 350}, 20));
    const auto types = receivedTypes();
    EXPECT_EQ(count(types, EventType::LeftMouseDown), 1u);
    EXPECT_EQ(count(types, EventType::LeftMouseUp), 1u);
    EXPECT_EQ(settings->frameBoundsSize(), (platform::Size{400, 300}));
}

}  // namespace
}  // namespace nw
