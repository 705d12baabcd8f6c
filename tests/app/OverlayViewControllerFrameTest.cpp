// The frame through the event tap: a pen gesture on a handle reshapes the frame and reaches the
// application below as pointer moves only, press and release included; a stroke inside the frame
// passes as the user drew it.
#include <algorithm>
#include <vector>

#include "app/OverlayViewControllerFixture.h"
#include "overlay/FrameInteraction.h"
#include "overlay/GuideTools.h"
#include "platform/ui/UIEvent.h"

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

// Drawing a new frame with the mouse: once armed, the overlay takes the mouse's press wherever it
// comes down, as the pen's, and the drag draws the frame (the press went to the program below,
// and the frame stayed hidden until a pen came).
TEST_F(OverlayFrameTest, AnArmedFrameIsDrawnWithTheMouseAnywhere) {
    load();
    auto& view = controller->overlayView();
    auto& tools = *GuideTools::of(view);
    armFrameDrawing(view);
    std::vector<platform::Rect> areas;
    tools.handleAreas(view, areas);
    const Point from{900, 700}, to{1200, 900};  // view points, far from the old frame
    ASSERT_TRUE(std::any_of(areas.begin(), areas.end(), [&](const platform::Rect& r) { return r.contains(from); }))
        << "the overlay lets the press through to the program below";
    auto press = platform::UIEvent::mouse(platform::UIEventType::leftMouseDown, from);
    view.mouseDown(press);
    auto drag = platform::UIEvent::mouse(platform::UIEventType::leftMouseDragged, to);
    view.mouseDragged(drag);
    auto release = platform::UIEvent::mouse(platform::UIEventType::leftMouseUp, to);
    view.mouseUp(release);
    EXPECT_EQ(settings->frameBoundsSize(), (platform::Size{300, 200}));
    EXPECT_FALSE(view.frameDrawPending);
}

}  // namespace
}  // namespace nw
