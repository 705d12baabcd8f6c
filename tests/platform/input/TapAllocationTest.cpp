// The pen road from the simulated driver through taps to the sink allocates nothing per event.
// This program counts every heap allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/input/support/SimulatedInputFixture.h"

namespace {
// Per thread: background queues (the log, coalesced saves) may allocate meanwhile.
thread_local long allocations = 0;
}

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using TapAllocation = nw::platform::testing::SimulatedInputFixture;
using namespace nw::platform;

TEST_F(TapAllocation, APenEventThroughTwoTapsToTheSinkAllocatesNothing) {
    auto rewrite = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default,
                                    nw::platform::testing::kPenMask, [](EventTapProxy, EventType, Event& e) -> Event* {
                                        e.setLocation(e.location() + Point(1, 1));
                                        e.setDoubleValue(EventField::TabletPressure, 0.3);
                                        return &e;
                                    });
    int posted = 0;
    auto poster = system.createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default,
                                   nw::platform::testing::kPenMask, [&](EventTapProxy proxy, EventType type, Event& e) -> Event* {
                                       if (type == EventType::LeftMouseDragged && posted++ % 10 == 0)
                                           proxy.post(e);  // now and then one extra event
                                       return &e;
                                   });
    PenSample s;
    s.location = {10, 10};
    s.pressure = 0.5;
    s.touching = true;
    auto& driver = sim->driver();
    driver.post(s);

    const long before = allocations;
    for (int i = 0; i < 1000; ++i) {
        s.location.x += 1;
        driver.post(s);
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(sim->received().size(), 2u + 1000u + 100u);
}

}  // namespace
