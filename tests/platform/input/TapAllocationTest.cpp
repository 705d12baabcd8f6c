// The pen road from the simulated driver through taps to the sink allocates nothing per event.
// This program counts every heap allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/AllocationCounter.h"

#include "platform/input/support/SimulatedInputFixture.h"

namespace {

using TapAllocation = nw::platform::testing::SimulatedInputFixture;
using namespace nw::platform;

TEST_F(TapAllocation, APenEventThroughTwoTapsToTheSinkAllocatesNothing) {
    auto rewrite = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default,
                                    nw::platform::testing::kPenMask, [](EventTapProxy, EventType, Event& e) -> Event* {
                                        // The tap changes the event in place and hands the same
                                        // one back, so rewriting needs no new event.
                                        e.setLocation(e.location() + Point(1, 1));
                                        e.setDoubleValue(EventField::TabletPressure, 0.3);
                                        return &e;
                                    });
    int posted = 0;
    auto poster = system.createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default,
                                   nw::platform::testing::kPenMask, [&](EventTapProxy proxy, EventType type, Event& e) -> Event* {
                                       // Only drags advance the counter, so the drags numbered 0,
                                       // 10, 20 and so on up to 990 each send one extra event: 100
                                       // for the 1000 drags below.
                                       if (type == EventType::LeftMouseDragged && posted++ % 10 == 0)
                                           proxy.post(e);  // now and then one extra event
                                       return &e;
                                   });
    PenSample s;
    s.location = {10, 10};
    s.pressure = 0.5;
    s.touching = true;
    auto& driver = sim->driver();
    // The pen touches down before the baseline is read, which keeps what this first sample
    // allocates out of the measured loop.
    driver.post(s);

    const long before = nw::test::allocationsOnThisThread();
    for (int i = 0; i < 1000; ++i) {
        s.location.x += 1;
        driver.post(s);
    }
    EXPECT_EQ(nw::test::allocationsOnThisThread() - before, 0);
    // Two events come from the first sample, 1000 from the loop and 100 from the proxy; an extra
    // event counted again by its own tap would upset this total.
    EXPECT_EQ(sim->received().size(), 2u + 1000u + 100u);
}

}  // namespace
