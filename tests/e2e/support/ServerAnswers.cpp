#include "e2e/support/ServerAnswers.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <X11/Xlib.h>

namespace nw::e2e {

using namespace std::chrono_literals;

ServerAnswers::ServerAnswers(DesktopSession& session) : session_(session) {
    const std::string display = session.display();
    connection_ = XOpenDisplay(display.c_str());
    if (connection_) thread_ = std::thread([this] { run(); });
}

void ServerAnswers::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (connection_) XCloseDisplay(connection_);
    connection_ = nullptr;
}

namespace {

// The seconds this thread has waited on a run queue for a processor, or 0 where the kernel
// does not say.
double ownRunQueueSeconds() {
    std::ifstream in("/proc/thread-self/schedstat");
    unsigned long long running = 0, waiting = 0;
    if (!(in >> running >> waiting)) return 0;
    return double(waiting) / 1e9;
}

}  // namespace

void ServerAnswers::run() {
    using Clock = std::chrono::steady_clock;
    while (running_) {
        const double cpuBefore = session_.serverCpuSeconds();
        const double queuedBefore = ownRunQueueSeconds();
        const auto before = Clock::now();
        XSync(connection_, False);
        const double wait = std::chrono::duration<double>(Clock::now() - before).count();
        // Of the wait, the time the probe itself was kept from a processor (the answer may have
        // been in long before it ran again) is not the server's: meanwhile the server goes on
        // with other programs' requests, which a loaded machine would otherwise count here.
        const double ownWait = std::max(0.0, wait - (ownRunQueueSeconds() - queuedBefore));
        const double busy = std::min(ownWait, session_.serverCpuSeconds() - cpuBefore);
        longestWait_ = std::max(longestWait_.load(), wait);
        longestBusy_ = std::max(longestBusy_.load(), busy);
        ++roundTrips_;
        std::this_thread::sleep_for(2ms);
    }
}

}  // namespace nw::e2e
