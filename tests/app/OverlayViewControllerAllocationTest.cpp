// A drag through the tap's callback with the engine, the pressure curve with noise, the grid test and a
// running recording allocates nothing. This program counts every heap allocation.
#include <atomic>
#include <cstdlib>
#include <new>

#include "support/AllocationCounter.h"

#include "app/OverlayViewControllerFixture.h"
#include "engine/ModulationConfiguration.h"
#include "engine/SmoothingSlotConfiguration.h"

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

}  // namespace
}  // namespace nw
