// What a tablet says of itself and what the screens say of themselves: the axes' ranges and
// resolutions, the keys and the ids a device node answers (any USB device or uinput user may
// declare any), and the screens as the window system lists them (RandR's outputs, their
// physical sizes and turns, the EDID's maker and model). The tablet is matched to a screen and
// its axes mapped onto it both ways, then a short stroke goes down the evdev road (read, posted,
// written back through uinput). Every location is finite, and every value the program maps and
// writes back lies in the range the tablet declared.
#include <linux/input.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EvdevTablet.h"
#include "FuzzSupport.h"
#include "platform/DesktopLayout.h"
#include "platform/ManualClock.h"
#include "platform/input/EvdevAxisMapping.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/EventSystem.h"
#include "platform/input/TabletScreenMapping.h"
#include "support/FakeEvdevIo.h"

using namespace nw;
using namespace nw::platform;
using nw::fuzz::nodeFolder;
using nw::fuzz::tablet;
using nw::platform::testing::FakeEvdevIo;

namespace {

struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::uint8_t byte() { return p < end ? *p++ : 0; }
    std::int32_t i32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    // Mostly small numbers, now and then any.
    std::int32_t number() {
        const std::uint8_t kind = byte();
        if (kind < 128) return static_cast<std::int32_t>(kind) * 97 - 3000;
        if (kind < 250) return (kind - 128) * 1000;
        return i32();
    }
    double real() {
        const std::uint8_t kind = byte();
        if (kind == 255) return std::nan("");
        if (kind == 254) return 1e300;
        return number() / 7.0;
    }
    std::string text() {
        std::string s;
        for (int n = byte() % 12; n > 0; --n) s.push_back(static_cast<char>(byte()));
        return s;
    }
};

constexpr int kAxes[] = {ABS_X, ABS_Y, ABS_PRESSURE, ABS_TILT_X, ABS_TILT_Y, ABS_Z, ABS_DISTANCE};

EvdevDeviceInfo deviceFrom(Reader& in) {
    EvdevDeviceInfo info = tablet().info;
    const std::uint8_t changes = in.byte();
    for (const int axis : kAxes) {
        const std::uint8_t how = in.byte();
        if (how % 4 == 0) continue;  // as the tablet has it
        if (how % 4 == 1 && axis != ABS_X && axis != ABS_Y) {
            info.axes.reset(static_cast<std::size_t>(axis));
            continue;
        }
        input_absinfo a{};
        a.minimum = in.number();
        // Any range of 32 bits, mostly one above the minimum.
        a.maximum = how & 0x80 ? in.number()
                               : static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(a.minimum) + in.number(),
                                                                                    INT32_MIN, INT32_MAX));
        a.resolution = in.number();
        a.fuzz = in.byte();
        info.axes.set(static_cast<std::size_t>(axis));
        info.axisInfo[static_cast<std::size_t>(axis)] = a;
    }
    if (changes & 1) info.name = in.text();
    if (changes & 2) info.phys = in.text();
    if (changes & 4) info.bustype = static_cast<std::uint16_t>(in.byte() % 2 ? BUS_USB : in.i32());
    if (changes & 8) info.product = static_cast<std::uint16_t>(in.i32());
    if (changes & 16) info.keys.set(BTN_TOOL_PENCIL + in.byte() % 8, true);
    if (changes & 32) info.keys.reset(BTN_TOOL_PEN);
    return info;
}

// Screens as RandR can list them: pixel rectangles of 16-bit origins and sizes, physical sizes
// in whole millimetres, any turn; points are the pixels at one of the desktop's scale factors.
std::vector<ScreenSpan> screensFrom(Reader& in) {
    static constexpr double kScales[] = {1.0, 1.25, 1.5, 2.0};
    const double scale = kScales[in.byte() % 4];
    std::vector<ScreenSpan> screens;
    for (int n = in.byte() % 4; n > 0; --n) {
        const auto i16 = [&] { return static_cast<double>(static_cast<std::int16_t>(in.byte() | in.byte() << 8)); };
        const auto u16 = [&] { return static_cast<double>(static_cast<std::uint16_t>(in.byte() | in.byte() << 8)); };
        const Rect pixels(i16(), i16(), u16(), u16());
        const Rect bounds(pixels.origin.x / scale, pixels.origin.y / scale, pixels.size.width / scale,
                          pixels.size.height / scale);
        ScreenSpan s(in.text(), bounds, static_cast<std::uint32_t>(in.i32()) % 100000, static_cast<std::uint32_t>(in.i32()) % 100000);
        const std::uint8_t extra = in.byte();
        if (extra & 1) s.manufacturer = in.byte() % 2 ? "WAC" : in.text();
        if (extra & 2) s.model = in.text();
        if (extra & 4) s.pixels = pixels;
        s.rotation = extra & 8 ? in.number() : 90 * (extra >> 4);
        screens.push_back(std::move(s));
    }
    return screens;
}

// The axes the program maps (the others, a pen's distance, pass through as the tablet sent them).
bool mapped(int code) {
    return code == ABS_X || code == ABS_Y || code == ABS_PRESSURE || code == ABS_TILT_X || code == ABS_TILT_Y || code == ABS_Z;
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool inRange(const input_absinfo& a, std::int32_t v) {
    return a.minimum > a.maximum || (v >= a.minimum && v <= a.maximum);
}

// The mapping of the tablet's axes onto the chosen area, both ways.
void mapBothWays(const EvdevDeviceInfo& info, const ScreenChoice& choice, std::shared_ptr<const DesktopLayout> layout,
                 Reader& in) {
    const EvdevAxisMapping mapping(info, choice.area, layout, choice.rotation);
    const auto& axis = [&](int code) { return info.axisInfo[static_cast<std::size_t>(code)]; };
    for (int n = 0; n < 4; ++n) {
        const std::int32_t x = in.number(), y = in.number(), value = in.number();
        const Point at = mapping.location(x, y);
        fuzz::require(finite(at), "a tablet location is a place");
        const auto [ax, ay] = mapping.axisLocation(at);
        fuzz::require(inRange(axis(ABS_X), ax) && inRange(axis(ABS_Y), ay), "a place is a tablet location");
        const double pressure = mapping.pressure(value);
        fuzz::require(pressure >= 0 && pressure <= 1, "pressure runs 0 to 1");
        const auto [tx, ty] = mapping.screenTilt(value, x);
        fuzz::require(tx >= -1 && tx <= 1 && ty >= -1 && ty <= 1, "tilt runs -1 to 1");
        fuzz::require(std::isfinite(mapping.rotation(value)), "a barrel rotation is an angle");
        const double anywhere = in.real();
        const bool hasPressure = info.hasAxis(ABS_PRESSURE), hasZ = info.hasAxis(ABS_Z);
        fuzz::require(!hasPressure || inRange(axis(ABS_PRESSURE), mapping.axisPressure(anywhere)), "pressure written back lies in range");
        fuzz::require(!hasZ || inRange(axis(ABS_Z), mapping.axisRotation(anywhere * 50)), "rotation written back lies in range");
        const auto [wx, wy] = mapping.axisTilts(anywhere, in.real());
        fuzz::require((!info.hasAxis(ABS_TILT_X) || inRange(axis(ABS_TILT_X), wx)) &&
                          (!info.hasAxis(ABS_TILT_Y) || inRange(axis(ABS_TILT_Y), wy)),
                      "tilt written back lies in range");
        const Point somewhere{anywhere, in.real()};
        const auto [sx, sy] = mapping.axisLocation(somewhere);
        fuzz::require(inRange(axis(ABS_X), sx) && inRange(axis(ABS_Y), sy), "any place is written in range");
    }
}

// A stroke of the recorded tablet down the evdev road of a backend made for this device.
void road(const EvdevDeviceInfo& info, const ScreenChoice& choice) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    FakeEvdevIo io;
    const std::string node = nodeFolder() + "/event3";
    io.addNode(node, info).state = tablet().stateAfterDrop;
    EventSystem system;
    std::vector<Event> posted;
    system.addGlobalMonitor(kAllEventsMask, [&posted](const Event& e) { posted.push_back(e); });
    EvdevInputBackend::Options options;
    options.directory = nodeFolder();
    options.screenArea = choice.area;
    options.watch = false;
    options.readerThread = false;
    auto made = std::make_unique<EvdevInputBackend>(options, io);
    EvdevInputBackend* backend = made.get();
    system.setBackend(std::move(made));
    io.send(node, tablet().events);
    backend->readAvailable();
    clock.advance(0.05);
    const auto frames = io.takeFrames();
    for (const auto& e : posted) {
        const Point at = e.location();
        fuzz::require(finite(at), "an event lies somewhere");
    }
    if (io.uinputDevices().empty()) return;
    const EvdevDeviceInfo& pen = io.uinputDevices().back().info;
    for (const auto& frame : frames)
        for (const auto& e : frame)
            if (e.type == EV_ABS && pen.hasAxis(e.code) && mapped(e.code))
                fuzz::require(inRange(pen.axisInfo[e.code], e.value), "the virtual pen writes values in its ranges");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    nodeFolder();
    // The recorded tablet as it is, on one screen, and on two at a scale of 2 (the second a pen
    // display of the maker's, turned left).
    auto screen = [](std::vector<std::uint8_t>& s, std::int16_t x, std::uint16_t w, std::uint16_t h, const char* name,
                     std::uint32_t mmWide, std::uint32_t mmHigh, std::uint8_t extra) {
        for (const int v : {int(x), 0, int(w), int(h)}) s.insert(s.end(), {std::uint8_t(v & 0xff), std::uint8_t((v >> 8) & 0xff)});
        s.push_back(static_cast<std::uint8_t>(std::strlen(name)));
        s.insert(s.end(), name, name + std::strlen(name));
        for (const std::uint32_t mm : {mmWide, mmHigh})
            for (int i = 0; i < 4; ++i) s.push_back(static_cast<std::uint8_t>(mm >> (8 * i)));
        s.push_back(extra);
        if (extra & 1) s.push_back(1);
    };
    std::vector<std::uint8_t> one(8, 0), two(8, 0);
    one.insert(one.end(), {0, 1});
    screen(one, 0, 1920, 1080, "DP-1", 530, 300, 0);
    two.insert(two.end(), {3, 2});
    screen(two, 0, 2560, 1440, "DP-1", 600, 340, 0);
    screen(two, 2560, 1920, 1080, "HDMI-1", 344, 194, 1 | 0x10);
    for (auto* seed : {&one, &two}) seed->insert(seed->end(), {2, 10, 20, 30, 40, 50, 60, 70, 80});
    fuzz::writeSeeds({one, two});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LogCapture quiet;
    Reader in{data, data + size};
    const EvdevDeviceInfo info = deviceFrom(in);
    auto layout = std::make_shared<const DesktopLayout>(screensFrom(in));
    const Rect desktop = layout->empty() ? Rect(0, 0, 1920, 1080) : layout->bounds();
    std::optional<TabletModel> model;
    if (const std::uint8_t m = in.byte(); m % 3 == 1)
        model = TabletModel{in.text(), (m & 4) != 0, in.real(), in.real(), (m & 8) != 0, static_cast<std::uint16_t>(in.i32())};
    else if (m % 3 == 2)
        model = libwacomTabletModel(info.bustype, info.vendor, info.product);
    const ScreenChoice choice = chooseTabletArea(model, layout->screens(), desktop);
    fuzz::require(std::isfinite(choice.area.origin.x) && std::isfinite(choice.area.origin.y) &&
                      std::isfinite(choice.area.size.width) && std::isfinite(choice.area.size.height),
                  "the chosen area is a place");
    const Point p{in.real(), in.real()};
    fuzz::require(layout->empty() || (finite(layout->pointFromPixel(p)) == finite(p) && finite(layout->pixelFromPoint(p)) == finite(p)),
                  "points and pixels convert to places");
    mapBothWays(info, choice, layout, in);
    if (choice.area.size.width > 0 && choice.area.size.height > 0 && std::isfinite(choice.area.size.width))
        road(info, choice);
    return 0;
}
