#pragma once
// Virtual time for a test: installs a ManualClock for the fixture's lifetime.
//
//     ManualTime time;
//     MainQueue::asyncAfter(0.45, [&] { flipped = true; });
//     time.advance(0.45);
#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/ManualClock.h"

namespace nw::test {

struct ManualTime {
    platform::ManualClock clock;
    platform::ScopedClockOverride use{clock};

    ManualTime() { platform::MainQueue::drain(); }  // nothing left over from before
    void advance(double seconds) { clock.advance(seconds); }
    double uptime() const { return clock.uptime(); }
};

}  // namespace nw::test
