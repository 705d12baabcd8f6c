// A drag through the tap's callback with the engine, the pressure curve with noise, the grid test and a
// running recording allocates nothing. This program counts every heap allocation.
#include <atomic>
#include <functional>
#include <cstdlib>
#include <new>

#include "support/AllocationCounter.h"

#include "app/OverlayViewControllerFixture.h"
#include "overlay/FrameInteractionMode.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"
#include "settings/ModulationConfiguration.h"
#include "settings/SmoothingSlotConfiguration.h"

namespace nw {
namespace {

using platform::Point;

class OverlayAllocationTest : public test::OverlayControllerFixture {
protected:
    // A pen event at a global point, 5 ms after the one before on the manual clock.
    platform::Event penAt(platform::EventType type, Point at) {
        auto e = *platform::Event::mouseEvent(type, at, platform::MouseButton::Left);
        e.setIntegerValue(platform::EventField::MouseSubtype, 1);
        e.setIntegerValue(platform::EventField::TabletDeviceID, 17);
        e.setDoubleValue(platform::EventField::TabletPressure, 0.5);
        e.setTimestamp(static_cast<std::uint64_t>(clock.uptimeNanoseconds()));
        clock.advance(kReportInterval);
        return e;
    }
};

TEST_F(OverlayAllocationTest, DragsThroughTheTapAllocateNothing) {
    configureEndToEnd(/*power=*/true, /*tiltAndRotation=*/true);
    load();
    recorder.startRecording(RecordMode::session);

    // Pen events straight into the tap's callback, 5 ms apart on the manual clock.
    const auto proxy = controller->eventTap->proxy();
    auto pen = [&](platform::EventType type, double x, double pressure) {
        auto e = *platform::Event::mouseEvent(type, {x, 700}, platform::MouseButton::Left);
        e.setIntegerValue(platform::EventField::MouseSubtype, 1);
        e.setIntegerValue(platform::EventField::TabletDeviceID, 17);
        e.setDoubleValue(platform::EventField::TabletPressure, pressure);
        e.setDoubleValue(platform::EventField::TabletTiltX, 0.2);
        e.setDoubleValue(platform::EventField::TabletRotation, 30);
        e.setTimestamp(static_cast<std::uint64_t>(clock.uptimeNanoseconds()));
        clock.advance(kReportInterval);
        return e;
    };
    auto down = pen(platform::EventType::LeftMouseDown, 900, 0.5);  // outside the frame: the filters run
    controller->eventTapCallback(proxy, down.type(), down);
    ASSERT_TRUE(recorder.strokeInProgress);

    long inCallback = 0;
    for (int i = 0; i < 500; ++i) {
        auto drag = pen(platform::EventType::LeftMouseDragged, 900 + 0.5 * i, 0.3 + 0.001 * i);
        const long before = nw::test::allocationsOnThisThread();
        ASSERT_NE(controller->eventTapCallback(proxy, drag.type(), drag), nullptr);
        inCallback += nw::test::allocationsOnThisThread() - before;
    }
    EXPECT_EQ(inCallback, 0);
    EXPECT_EQ(recorder.currentStrokeSamples.size(), 501u);
}

// The same with the overlay's window shown and every guide that follows the pen on: the grid and
// the frame, a ruler, a two-point perspective and the smoothing visual. Each drag passes the tap's
// callback and the global monitor (hover, the screen under the pen, the program's windows); the
// overlay's refreshes run between the drags, when the clock moves, and may allocate.
TEST_F(OverlayAllocationTest, DragsAllocateNothingWithTheOverlayShownAndEveryGuide) {
    configureEndToEnd(/*power=*/true, /*tiltAndRotation=*/true);
    settings->setRulersEnabled(true);
    settings->setRulersToolType(RulersToolType::Instant);
    settings->setPerspectiveEnabled(true);
    settings->setPerspectiveToolType(PerspectiveToolType::TwoPoint);
    settings->defaults().setInteger("perspectiveRayAmount", 48);
    load();
    coordinator->applySettings();
    platform::Window window({0, 0, 1920, 1080}, platform::WindowStyle::borderless);
    window.setContentViewController(controller);
    window.orderFront();
    auto& view = controller->overlayView();
    ASSERT_TRUE(view.window() && view.window()->isVisible());

    const auto proxy = controller->eventTap->proxy();
    auto pen = [&](platform::EventType type, double x) { return penAt(type, {x, 700}); };
    for (int stroke = 0; stroke < 2; ++stroke) {  // the first stroke makes what the visual keeps
        auto down = pen(platform::EventType::LeftMouseDown, 900);
        controller->eventTapCallback(proxy, down.type(), down);
        long allocations = 0;
        for (int i = 0; i < 300; ++i) {
            auto drag = pen(platform::EventType::LeftMouseDragged, 900 + 0.7 * i);
            const long before = nw::test::allocationsOnThisThread();
            ASSERT_NE(controller->eventTapCallback(proxy, drag.type(), drag), nullptr);
            controller->handleGlobalEvent(drag);
            allocations += nw::test::allocationsOnThisThread() - before;
        }
        if (stroke == 1) {
            EXPECT_EQ(allocations, 0);
        }
        auto up = pen(platform::EventType::LeftMouseUp, 1110);
        controller->eventTapCallback(proxy, up.type(), up);
    }
    // The visual was shown: its line holds the stages of the last drag.
    ASSERT_TRUE(controller->v4SmoothingVisualLine);
    EXPECT_GT(view.drawingCounters().refreshes, 0u);
}

// Dragging a vanishing point of each tool by the pen moves it, turns the four-point figure's axes
// and places the edge handles of what goes off the screen, and allocates nothing per drag once the
// handles exist.
TEST_F(OverlayAllocationTest, DraggingAVanishingPointAllocatesNothing) {
    settings->setPowerEnabled(true);
    settings->setPerspectiveEnabled(true);
    settings->defaults().setInteger("perspectiveRayAmount", 48);
    load();
    auto* tools = GuideTools::of(controller->overlayView());
    ASSERT_TRUE(tools);
    auto& g = tools->vanishingPoints;
    const platform::Rect screen{0, 0, 1920, 1080};
    auto at = [](double x) { return guides::makeRulerPoint({x, 540}, RulerPoint::State::Locked); };
    struct Case {
        PerspectiveToolType tool;
        std::function<std::shared_ptr<RulerPoint>()> place;  // answers the point dragged
    };
    const Case cases[] = {
        {PerspectiveToolType::OnePoint,
         [&] {
             g.restoreOnePointPerspective({at(1800)}, screen);
             return g.onePointVanishingPoint;
         }},
        {PerspectiveToolType::TwoPoint,
         [&] {
             g.restoreTwoPointPerspective({at(300), at(1800)}, screen);
             return g.twoPointVanishingPoints[1];
         }},
        {PerspectiveToolType::ThreePoint,
         [&] {
             g.restoreThreePointPerspective({at(300), guides::makeRulerPoint({960, 900}, RulerPoint::State::Locked), at(1800)},
                                            screen);
             return g.threePointVanishingPoints[2];
         }},
        {PerspectiveToolType::FourPoint,
         [&] {
             g.restoreFourPointPerspective({at(960), at(1800), guides::makeRulerPoint({960, 740}, RulerPoint::State::Locked)},
                                           screen);
             return g.fourPointPerspectivePoints[1];
         }},
    };
    const auto proxy = controller->eventTap->proxy();
    auto pen = [&](platform::EventType type, double x) { return penAt(type, {x, 540}); };  // view y 540
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        settings->setPerspectiveToolType(c.tool);
        coordinator->applySettings();
        const auto point = c.place();
        auto down = pen(platform::EventType::LeftMouseDown, 1800);
        controller->eventTapCallback(proxy, down.type(), down);
        ASSERT_EQ(point->state, RulerPoint::State::RepositionDrag);
        // Off the screen first, so that its edge handle is made; then to and fro beyond the edge.
        auto first = pen(platform::EventType::LeftMouseDragged, 2000);
        controller->eventTapCallback(proxy, first.type(), first);
        long allocations = 0;
        for (int i = 0; i < 200; ++i) {
            auto drag = pen(platform::EventType::LeftMouseDragged, 2000 + (i % 20) * 3.0);
            const long before = nw::test::allocationsOnThisThread();
            ASSERT_NE(controller->eventTapCallback(proxy, drag.type(), drag), nullptr);
            controller->handleGlobalEvent(drag);
            allocations += nw::test::allocationsOnThisThread() - before;
        }
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(point->position, Point(2000 + 19 * 3.0, 540));
        const std::shared_ptr<RulerPoint> handles[] = {g.onePointEdgeHandle, g.twoPointEdgeHandles[1],
                                                       g.threePointEdgeHandles[2], g.fourPointEdgeHandles[1]};
        ASSERT_TRUE(handles[static_cast<int>(c.tool) - 1]);
        EXPECT_EQ(handles[static_cast<int>(c.tool) - 1]->position.x, 1900);
        auto up = pen(platform::EventType::LeftMouseUp, 2057);
        controller->eventTapCallback(proxy, up.type(), up);
        EXPECT_EQ(point->state, RulerPoint::State::Locked);
    }
}

// Dragging the frame by its move tab (the frame takes the stroke) allocates nothing per drag.
TEST_F(OverlayAllocationTest, DraggingTheFrameByItsMoveTabAllocatesNothing) {
    configureEndToEnd(/*power=*/true, /*tiltAndRotation=*/false);
    settings->setFrameEnabled(true);
    settings->setFrameBoundsOrigin({200, 200});
    settings->setFrameBoundsSize({400, 300});
    load();
    coordinator->applySettings();
    const auto proxy = controller->eventTap->proxy();
    auto pen = [&](platform::EventType type, double x, double y) { return penAt(type, {x, y}); };
    // The move tab sits above the frame's top edge, in its middle (display y up from 200).
    auto down = pen(platform::EventType::LeftMouseDown, 400, 196);
    controller->eventTapCallback(proxy, down.type(), down);
    ASSERT_EQ(controller->overlayView().frameInteractionMode, FrameInteractionMode::moving);
    long allocations = 0;
    for (int i = 0; i < 300; ++i) {
        auto drag = pen(platform::EventType::LeftMouseDragged, 400 + 0.5 * i, 196 + 0.25 * i);
        const long before = nw::test::allocationsOnThisThread();
        controller->eventTapCallback(proxy, drag.type(), drag);
        allocations += nw::test::allocationsOnThisThread() - before;
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_NEAR(settings->frameBoundsOrigin().x, 200 + 0.5 * 299, 1e-9);
    auto up = pen(platform::EventType::LeftMouseUp, 550, 271);
    controller->eventTapCallback(proxy, up.type(), up);
}

}  // namespace
}  // namespace nw
