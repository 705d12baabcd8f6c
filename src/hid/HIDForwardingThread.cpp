#include "hid/HIDForwardingThread.h"

namespace nw {

platform::RunLoop& HIDForwardingThread::runLoop() {
    // Never released: the thread lives as long as the process. Of the highest class, so that the
    // report road keeps its latency while the machine is busy.
    static platform::RunLoopThread* thread =
        new platform::RunLoopThread("Nibwise.HIDForwarding", platform::QualityOfService::userInteractive);
    return thread->runLoop();
}

void HIDForwardingThread::perform(const std::function<void()>& work) { runLoop().performAndWait(work); }

double secondsPerTick(std::optional<AbsoluteClockTimeBase> timeBase) {
    if (!timeBase || timeBase->denominator == 0) return 1e-9;
    return 1e-9 * timeBase->numerator / timeBase->denominator;
}

double machTickSeconds() {
    // The platform's report stamps count nanoseconds of its uptime: a base of 1/1.
    static const double factor = secondsPerTick(AbsoluteClockTimeBase{1, 1});
    return factor;
}

}  // namespace nw
