/*
 * Sends the same pen position through two EvdevInputBackend setups, one of them with the clone
 * option, so that their landings can be compared. Each road has its own fake kernel, event system
 * and temporary directory, set up in the constructor. hover() sends a frame, lets the backend read
 * it, and returns both the location of the last event and the position written to the virtual pen.
 */
#include "support/PenOnBothRoads.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace nw::test {

using platform::EvdevInputBackend;

const char* roadName(PenOnBothRoads::Road road) { return road == PenOnBothRoads::Road::evdev ? "evdev" : "hidraw"; }

PenOnBothRoads::PenOnBothRoads(const DescribedTablet& tablet) : tablet_(tablet) {
    EvdevInputBackend::setScreenAreaChooser(EvdevInputBackend::chooseOnDesktop);
    for (const Road road : kRoads) {
        auto& slot = road == Road::evdev ? evdev_ : hidraw_;
        slot = std::make_unique<OnRoad>();
        OnRoad& r = *slot;
        char pattern[] = "/tmp/nw-roads-XXXXXX";
        r.dir = mkdtemp(pattern);
        r.node = r.dir + "/event5";
        std::ofstream(r.node).put('\n');
        platform::EvdevDeviceInfo info = tablet.pen;
        if (road == Road::hidraw) info.phys = std::string(EvdevInputBackend::kClonePhysicalPathPrefix) + "/0";
        r.kernel.addNode(r.node, info);
        // The monitor keeps a reference to r, which holds because OnRoad lives on the heap behind
        // its unique_ptr.
        r.events.addGlobalMonitor(platform::kAllEventsMask, [&r](const platform::Event& e) { r.last = e; });
        EvdevInputBackend::Options options;
        options.directory = r.dir;
        options.watch = false;
        // Without a reader thread, hover() itself triggers the read.
        options.readerThread = false;
        options.clone = road == Road::hidraw;
        r.events.setBackend(std::make_unique<EvdevInputBackend>(options, r.kernel));
    }
}

PenOnBothRoads::~PenOnBothRoads() {
    for (const Road road : kRoads) {
        // The backend goes first, while the fake kernel and the directory it was given still
        // exist.
        on(road).events.setBackend(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(on(road).dir, ec);
    }
    EvdevInputBackend::setScreenAreaChooser(nullptr);
}

PenOnBothRoads::Landing PenOnBothRoads::hover(Road road, double fx, double fy) {
    OnRoad& r = on(road);
    EventStream frame;
    // The tool key is sent on a road's first hover only; later ones just move the pen.
    if (!r.inProximity) frame.key(BTN_TOOL_PEN, 1);
    r.inProximity = true;
    frame.abs(ABS_X, axisAt(tablet_.pen, ABS_X, fx)).abs(ABS_Y, axisAt(tablet_.pen, ABS_Y, fy)).frame();
    r.kernel.send(r.node, frame);
    static_cast<EvdevInputBackend*>(r.events.backend())->readAvailable();
    Landing landing{r.last.location(), {}};
    // The desktop spans the virtual pen's axes over the root window.
    const auto layout = EvdevInputBackend::desktop();
    const platform::Rect root = layout ? layout->pixelBounds() : EvdevInputBackend::defaultScreenArea();
    const platform::EvdevDeviceInfo pen = r.kernel.uinputDevices().back().info;
    const auto along = [](const input_absinfo& a, std::int32_t v) {
        // Converted to double before subtracting, so a full integer range cannot overflow. On an
        // axis from 0 to 1000 the value 250 gives 0.25, which is 480 on a root 1920 wide starting
        // at 0.
        return (static_cast<double>(v) - a.minimum) / (static_cast<double>(a.maximum) - a.minimum);
    };
    for (const auto& f : r.kernel.takeFrames()) {
        const std::int32_t x = platform::testing::frameValue(f, EV_ABS, ABS_X);
        const std::int32_t y = platform::testing::frameValue(f, EV_ABS, ABS_Y);
        // -99999 is what frameValue() returns for an absent code. Frames lacking x or y are passed
        // over, and the last frame with both decides.
        if (x == -99999 || y == -99999) continue;
        landing.written = {root.minX() + along(pen.axisInfo[ABS_X], x) * root.width(),
                           root.minY() + along(pen.axisInfo[ABS_Y], y) * root.height()};
    }
    return landing;
}

}  // namespace nw::test
