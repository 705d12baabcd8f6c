#include "hid/HIDForwardingThread.h"

#include "platform/hid/HIDTypes.h"

namespace nw {

platform::RunLoop& HIDForwardingThread::runLoop() {
    // Never released: the thread lives as long as the process.
    static platform::RunLoopThread* thread = new platform::RunLoopThread("Nibwise.HIDForwarding");
    return thread->runLoop();
}

void HIDForwardingThread::perform(const std::function<void()>& work) { runLoop().performAndWait(work); }

double machTickSeconds() {
    static const double factor = platform::hid::absoluteClockSecondsPerTick();
    return factor;
}

}  // namespace nw
