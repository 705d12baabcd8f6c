// A drag through the tap's callback with the engine, the pressure curve with noise, the grid test and a
// running recording allocates nothing. This program counts every heap allocation.
#include <atomic>
#include <cstdlib>
#include <new>

#include "support/AllocationCounter.h"

#include "app/OverlayViewControllerFixture.h"
#include "overlay/FrameInteractionMode.h"
#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"
#include "settings/ModulationConfiguration.h"
#include "settings/SmoothingSlotConfiguration.h"

namespace nw {
namespace {

using OverlayAllocationTest = test::OverlayControllerFixture;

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
    auto pen = [&](platform::EventType type, double x) {
        auto e = *platform::Event::mouseEvent(type, {x, 700}, platform::MouseButton::Left);
        e.setIntegerValue(platform::EventField::MouseSubtype, 1);
        e.setIntegerValue(platform::EventField::TabletDeviceID, 17);
        e.setDoubleValue(platform::EventField::TabletPressure, 0.5);
        e.setTimestamp(static_cast<std::uint64_t>(clock.uptimeNanoseconds()));
        clock.advance(kReportInterval);
        return e;
    };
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

// Dragging the frame by its move tab (the frame takes the stroke) allocates nothing per drag.
TEST_F(OverlayAllocationTest, DraggingTheFrameByItsMoveTabAllocatesNothing) {
    configureEndToEnd(/*power=*/true, /*tiltAndRotation=*/false);
    settings->setFrameEnabled(true);
    settings->setFrameBoundsOrigin({200, 200});
    settings->setFrameBoundsSize({400, 300});
    load();
    coordinator->applySettings();
    const auto proxy = controller->eventTap->proxy();
    auto pen = [&](platform::EventType type, double x, double y) {
        auto e = *platform::Event::mouseEvent(type, {x, y}, platform::MouseButton::Left);
        e.setIntegerValue(platform::EventField::MouseSubtype, 1);
        e.setIntegerValue(platform::EventField::TabletDeviceID, 17);
        e.setDoubleValue(platform::EventField::TabletPressure, 0.5);
        e.setTimestamp(static_cast<std::uint64_t>(clock.uptimeNanoseconds()));
        clock.advance(kReportInterval);
        return e;
    };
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
