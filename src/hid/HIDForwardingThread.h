#pragma once
// The HID forwarding thread: one thread with its own run loop that receives every callback of
// the program's HID managers (input reports, element values, removal) and runs the proxy
// pipeline, so the report road neither waits for the main thread nor shares its loop with the
// user interface. Started on first use, it runs until the process ends.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/RunLoop.h"

namespace nw {

class HIDForwardingThread {
public:
    // The started thread ("Nibwise.HIDForwarding"); the first access waits until it runs.
    static platform::RunLoop& runLoop();
    static bool isCurrent() { return runLoop().isCurrent(); }
    // Runs the work on the thread and returns when it has run: directly when called on the
    // thread itself, otherwise queued behind whatever callback runs there now. The work must
    // not wait for the calling thread.
    static void perform(const std::function<void()>& work);
};

// Seconds per tick of the absolute clock that stamps tablet reports.
double machTickSeconds();

// A time base of the absolute clock: one tick is numerator / denominator nanoseconds.
struct AbsoluteClockTimeBase {
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;
};
// Seconds per tick of a time base; 1e-9 when the system gave none or its denominator is 0.
double secondsPerTick(std::optional<AbsoluteClockTimeBase> timeBase);

}  // namespace nw
