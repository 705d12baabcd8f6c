#include "e2e/support/ServerAnswers.h"

#include <algorithm>
#include <chrono>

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

void ServerAnswers::run() {
    using Clock = std::chrono::steady_clock;
    while (running_) {
        const double cpuBefore = session_.serverCpuSeconds();
        const auto before = Clock::now();
        XSync(connection_, False);
        const double wait = std::chrono::duration<double>(Clock::now() - before).count();
        const double busy = std::min(wait, session_.serverCpuSeconds() - cpuBefore);
        longestWait_ = std::max(longestWait_.load(), wait);
        longestBusy_ = std::max(longestBusy_.load(), busy);
        ++roundTrips_;
        std::this_thread::sleep_for(2ms);
    }
}

}  // namespace nw::e2e
