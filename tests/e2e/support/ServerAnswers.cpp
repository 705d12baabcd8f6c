#include "e2e/support/ServerAnswers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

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

// How many times slower than the machine the end-to-end bounds were set on the X server works now:
// its processor time for setting a cut like the guides' (about 175,000 one-pixel boxes, as 360 rays
// make at 1366 x 768) on a window of its own that never shows, the median of a few tries, against
// that time there. The work is the guides' own kind (building and sorting regions), on the same
// server, under whatever else the machine runs at that moment; a slower or busier machine than that
// one widens every bound by as much, a faster one keeps them.
double serverSlowness(DesktopSession& session) {
    // Here, with other builds running: 2.5 to 6.7 ms a cut (the bounds were set at the low end).
    constexpr double kReferenceMsPerCut = 2.5;
    constexpr int kCutsPerTry = 24, kTries = 5;
    constexpr int kWidth = 1366, kHeight = 768, kSpacing = 6;
    std::vector<XRectangle> boxes;
    boxes.reserve(size_t(kHeight) * (kWidth / kSpacing + 1));
    for (int y = 0; y < kHeight; ++y)
        for (int left = y % kSpacing; left < kWidth; left += kSpacing)
            boxes.push_back(XRectangle{short(left), short(y), 1, 1});
    // A connection of its own, as another program's.
    XDisplayHandle* display = XOpenDisplay(session.display().c_str());
    if (!display) return 1;
    const Window scratch = XCreateWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, 0, nullptr);
    std::vector<double> msPerCut;
    for (int t = 0; t < kTries; ++t) {
        XSync(display, False);
        const double before = session.serverCpuSeconds();
        for (int i = 0; i < kCutsPerTry; ++i) {
            // A cut and none again, so that every set builds the whole region anew.
            XShapeCombineRectangles(display, scratch, ShapeBounding, 0, 0, boxes.data(), int(boxes.size()), ShapeSet,
                                    YXBanded);
            XShapeCombineMask(display, scratch, ShapeBounding, 0, 0, 0, ShapeSet);
        }
        XSync(display, False);
        msPerCut.push_back((session.serverCpuSeconds() - before) * 1000 / kCutsPerTry);
    }
    XDestroyWindow(display, scratch);
    XCloseDisplay(display);
    std::nth_element(msPerCut.begin(), msPerCut.begin() + kTries / 2, msPerCut.end());
    const double median = msPerCut[kTries / 2];
    std::printf("[ measure  ] the X server sets a cut of %zu boxes in %.1f ms (%.1f here)\n", boxes.size(), median,
                kReferenceMsPerCut);
    // (At most four times: beyond, the bounds would no longer tell a slow machine from a fault.)
    return std::clamp(median / kReferenceMsPerCut, 1.0, 4.0);
}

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
