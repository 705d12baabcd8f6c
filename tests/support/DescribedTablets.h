#pragma once
// The tablets the tests run on, each described once as data the way the kernel presents it
// (evdev name, bus and ids, axes with ranges and resolution, keys, properties), with the
// features a test may ask for. A behaviour that must hold on every tablet is written once, as a
// TEST_P over tabletsWith(<the feature it needs>). Adding a tablet is adding an entry in
// DescribedTablets.cpp.
#include <linux/input.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/EvdevIo.h"

namespace nw::test {

enum TabletFeature : std::uint32_t {
    kEraser = 1u << 0,
    kTilt = 1u << 1,
    kRotation = 1u << 2,        // ABS_Z: the art pen's barrel rotation
    kSideButtons = 1u << 3,
    kInkingPen = 1u << 4,       // BTN_TOOL_PENCIL
    kAirbrush = 1u << 5,        // BTN_TOOL_AIRBRUSH with its finger wheel
    kPuck = 1u << 6,            // BTN_TOOL_MOUSE / BTN_TOOL_LENS
    kIntegratedDisplay = 1u << 7,  // a pen display: the tablet lies on a screen of its own
    kI2C = 1u << 8,             // built into a laptop, on the I2C bus
    kPad = 1u << 9,             // express keys on an evdev node of their own
    kExtremeRanges = 1u << 10,  // axes declared over the whole integer range
};

struct DescribedTablet {
    const char* id;  // the test-name suffix
    platform::EvdevDeviceInfo pen;
    std::optional<platform::EvdevDeviceInfo> pad;
    std::uint32_t features = 0;
    // A pen display's own screen as the X server reports it (RandR millimetres), and the size
    // libwacom gives the tablet (inches).
    double screenWidthMm = 0, screenHeightMm = 0;
    int libwacomWidthInches = 0, libwacomHeightInches = 0;

    bool has(std::uint32_t f) const { return (features & f) == f; }
    // The stylus tools the pen node declares (BTN_TOOL_PEN, _PENCIL, _BRUSH, _AIRBRUSH).
    std::vector<int> stylusTools() const;
};

const std::vector<DescribedTablet>& describedTablets();
// The described tablets that have all of `features` and none of `without`.
std::vector<DescribedTablet> tabletsWith(std::uint32_t features, std::uint32_t without = 0);
// For INSTANTIATE_TEST_SUITE_P: the tablet's id.
struct DescribedTabletName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return info.param.id;
    }
};

// Events as a tablet sends them, frame by frame.
class EventStream {
public:
    EventStream& key(std::uint16_t code, std::int32_t value) { return add(EV_KEY, code, value); }
    EventStream& abs(std::uint16_t code, std::int32_t value) { return add(EV_ABS, code, value); }
    EventStream& rel(std::uint16_t code, std::int32_t value) { return add(EV_REL, code, value); }
    EventStream& frame() { return add(EV_SYN, SYN_REPORT, 0); }
    EventStream& dropped() { return add(EV_SYN, SYN_DROPPED, 0); }
    EventStream& add(std::uint16_t type, std::uint16_t code, std::int32_t value);
    const std::vector<input_event>& events() const { return events_; }
    operator const std::vector<input_event>&() const { return events_; }

private:
    std::vector<input_event> events_;
};

// The position at fractions of the tablet's x and y ranges, in its units.
std::int32_t axisAt(const platform::EvdevDeviceInfo& info, int code, double fraction);

}  // namespace nw::test
