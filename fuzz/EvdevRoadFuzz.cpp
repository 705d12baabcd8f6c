// The evdev road: a tablet's event stream as the kernel might deliver it (any type, code and
// value, SYN_DROPPED anywhere), read by the backend through the fake kernel of the tests, decoded
// into pen samples and posted as the tablet's events, the virtual pen written back through
// uinput. The first bytes choose the state the device answers after a drop; then every 8 bytes
// are one event (type, code, value). Every event posted lies on the screen area.
#include <linux/input.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EvdevTablet.h"
#include "FuzzSupport.h"
#include "platform/ManualClock.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/EventSystem.h"
#include "support/FakeEvdevIo.h"

using namespace nw;
using namespace nw::platform;
using nw::fuzz::nodeFolder;
using nw::fuzz::tablet;
using nw::platform::testing::FakeEvdevIo;

namespace {

constexpr Rect kScreens(0, 0, 2000, 1000);
// Enough for a long stroke, small enough for the fake kernel's socket buffer.
constexpr std::size_t kMaxEvents = 2048;

template <class T>
T take(const std::uint8_t*& p, const std::uint8_t* end) {
    T v{};
    const std::size_t n = std::min<std::size_t>(sizeof v, static_cast<std::size_t>(end - p));
    std::memcpy(&v, p, n);
    p += n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    std::vector<std::uint8_t> stroke;
    for (const auto& e : tablet().events) {
        const std::uint16_t type = e.type, code = e.code;
        const std::int32_t value = e.value;
        for (const auto* part : {static_cast<const void*>(&type), static_cast<const void*>(&code)})
            stroke.insert(stroke.end(), static_cast<const std::uint8_t*>(part), static_cast<const std::uint8_t*>(part) + 2);
        stroke.insert(stroke.end(), reinterpret_cast<const std::uint8_t*>(&value),
                      reinterpret_cast<const std::uint8_t*>(&value) + 4);
    }
    stroke.insert(stroke.begin(), 8, 0);
    fuzz::writeSeeds({stroke});
    return 0;
}

namespace {

// One backend for the whole run: making one per input (its reader's ring, its descriptors) cost
// ten times what the input did. Each input ends by taking every tool out of proximity, so that
// the next starts from a tablet at rest.
struct Road {
    ManualClock clock;
    ScopedClockOverride useClock{clock};
    FakeEvdevIo io;
    EventSystem system;
    EvdevInputBackend* backend = nullptr;
    std::vector<Event> posted;
    std::string node = nodeFolder() + "/event3";

    Road() {
        io.addNode(node, tablet().info).state = tablet().stateAfterDrop;
        system.addGlobalMonitor(kAllEventsMask, [this](const Event& e) { posted.push_back(e); });
        EvdevInputBackend::Options options;
        options.directory = nodeFolder();
        options.screenArea = kScreens;
        options.watch = false;
        options.readerThread = false;
        auto made = std::make_unique<EvdevInputBackend>(options, io);
        backend = made.get();
        system.setBackend(std::move(made));
    }
};

Road& road() {
    static Road* r = new Road();  // lives as long as the process
    return *r;
}

std::vector<input_event> restingTablet() {
    std::vector<input_event> events;
    auto add = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
        input_event e{};
        e.type = type;
        e.code = code;
        e.value = value;
        events.push_back(e);
    };
    add(EV_SYN, SYN_REPORT, 0);  // ends a frame the input left open (or a drop)
    for (const std::uint16_t key : {BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2, BTN_STYLUS3})
        add(EV_KEY, key, 0);
    for (std::uint16_t tool = BTN_TOOL_PEN; tool <= BTN_TOOL_LENS; ++tool) add(EV_KEY, tool, 0);
    add(EV_SYN, SYN_REPORT, 0);
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LogCapture quiet;
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    Road& r = road();
    // After a drop the device answers some buttons down and some axes moved.
    auto& device = r.io.node(r.node);
    device.state = tablet().stateAfterDrop;
    const auto keys = take<std::uint32_t>(p, end);
    const auto axes = take<std::uint32_t>(p, end);
    device.state.keysDown.set(keys % KEY_CNT, keys & 0x80000000u);
    device.state.axisValues[axes % ABS_CNT] = static_cast<std::int32_t>(axes >> 8) - (1 << 23);

    std::vector<input_event> events;
    while (end - p >= 8 && events.size() < kMaxEvents) {
        const auto type = take<std::uint16_t>(p, end);
        const auto code = take<std::uint16_t>(p, end);
        const auto value = take<std::int32_t>(p, end);
        input_event e{};
        // Mostly the types a tablet sends, now and then any.
        static constexpr std::uint16_t kTypes[] = {EV_SYN, EV_KEY, EV_ABS, EV_MSC, EV_REL};
        e.type = type < 0xFF00 ? kTypes[type % 5] : type;
        e.code = code;
        e.value = value;
        events.push_back(e);
    }
    const auto rest = restingTablet();
    events.insert(events.end(), rest.begin(), rest.end());

    r.posted.clear();
    r.io.send(r.node, events);
    // All of it, a budget at a time, as the main loop's turns take it.
    while (r.backend->readAvailable() == EvdevInputBackend::kIntakeBudget) {
    }
    r.clock.advance(0.05);
    (void)r.io.takeFrames();
    for (const auto& e : r.posted) {
        const Point at = e.location();
        fuzz::require(std::isfinite(at.x) && std::isfinite(at.y), "an event lies somewhere");
        fuzz::require(at.x >= kScreens.origin.x && at.x <= kScreens.origin.x + kScreens.size.width &&
                          at.y >= kScreens.origin.y && at.y <= kScreens.origin.y + kScreens.size.height,
                      "the pen stays on the screens it covers");
    }
    return 0;
}
