#include "support/DescribedTablets.h"

#include <climits>
#include <cmath>
#include <initializer_list>

namespace nw::test {
namespace {

using platform::EvdevDeviceInfo;

struct Axis {
    int code;
    std::int32_t minimum, maximum, resolution;
};

EvdevDeviceInfo device(const char* name, std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                       std::initializer_list<Axis> axes, std::initializer_list<int> keys,
                       std::initializer_list<int> properties = {}, std::initializer_list<int> relative = {}) {
    EvdevDeviceInfo d;
    d.name = name;
    d.bustype = bus;
    d.vendor = vendor;
    d.product = product;
    d.phys = std::string(bus == BUS_USB ? "usb-0000:00:14.0-2/input0" : "i2c-WACF2200:00");
    for (const auto& a : axes) {
        d.axes.set(static_cast<std::size_t>(a.code));
        auto& info = d.axisInfo[static_cast<std::size_t>(a.code)];
        info.minimum = a.minimum;
        info.maximum = a.maximum;
        info.resolution = a.resolution;
    }
    for (const int k : keys) d.keys.set(static_cast<std::size_t>(k));
    for (const int p : properties) d.properties.set(static_cast<std::size_t>(p));
    for (const int r : relative) d.relativeAxes.set(static_cast<std::size_t>(r));
    return d;
}

// Express keys: a node of their own, with the Wacom driver's stray x, y and BTN_STYLUS.
EvdevDeviceInfo pad(const char* name, std::uint16_t product) {
    return device(name, BUS_USB, 0x056a, product, {{ABS_X, 0, 1, 0}, {ABS_Y, 0, 1, 0}, {ABS_WHEEL, 0, 71, 0}, {ABS_MISC, 0, 0, 0}},
                  {BTN_0, BTN_1, BTN_2, BTN_3, BTN_4, BTN_5, BTN_6, BTN_7, BTN_8, BTN_STYLUS});
}

// Each tablet as the kernel's wacom driver of Debian 12 (Linux 6.1) declares its pen node, with
// the tools libwacom lists for it: a Wacom pen that reports a tool serial gets every stylus tool
// (pen, eraser, stroke pen, inking pen, airbrush with its wheel), and a tablet that is not a
// display the puck and lens cursor tools. The Intuos 4 (set up by the driver's own table) gets
// the puck's buttons, wheel and axes as well; the Intuos Pro (its HID descriptor read by the
// driver's generic path) declares only what its descriptor names: no puck button or axis.
std::vector<DescribedTablet> makeTablets() {
    std::vector<DescribedTablet> t;
    // A pen tablet on the desk.
    t.push_back({"IntuosProM",
                 device("Wacom Intuos Pro M Pen", BUS_USB, 0x056a, 0x0357,
                        {{ABS_X, 0, 44800, 200}, {ABS_Y, 0, 29600, 200}, {ABS_Z, -900, 899, 287}, {ABS_WHEEL, 0, 1023, 0},
                         {ABS_PRESSURE, 0, 8191, 0}, {ABS_DISTANCE, 0, 63, 0}, {ABS_TILT_X, -64, 63, 57},
                         {ABS_TILT_Y, -64, 63, 57}, {ABS_MISC, 0, 0, 0}},
                        {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOOL_BRUSH, BTN_TOOL_PENCIL, BTN_TOOL_AIRBRUSH, BTN_TOOL_MOUSE,
                         BTN_TOOL_LENS, BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2, BTN_STYLUS3}),
                 pad("Wacom Intuos Pro M Pad", 0x0357),
                 kEraser | kTilt | kRotation | kSideButtons | kInkingPen | kAirbrush | kPad});
    // A pen display: the tablet lies on a 15.6" screen of its own (no puck on a screen).
    t.push_back({"Cintiq16",
                 device("Wacom Cintiq 16 Pen", BUS_USB, 0x056a, 0x0390,
                        {{ABS_X, 0, 69920, 200}, {ABS_Y, 0, 39980, 200}, {ABS_Z, -900, 899, 287}, {ABS_WHEEL, 0, 1023, 0},
                         {ABS_PRESSURE, 0, 8191, 0}, {ABS_DISTANCE, 0, 63, 0}, {ABS_TILT_X, -64, 63, 57},
                         {ABS_TILT_Y, -64, 63, 57}, {ABS_MISC, 0, 0, 0}},
                        {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOOL_BRUSH, BTN_TOOL_PENCIL, BTN_TOOL_AIRBRUSH, BTN_TOUCH,
                         BTN_STYLUS, BTN_STYLUS2},
                        {INPUT_PROP_DIRECT}),
                 std::nullopt, kEraser | kTilt | kRotation | kSideButtons | kInkingPen | kAirbrush | kIntegratedDisplay,
                 344, 194, 14, 8});
    // The professional tablet of old, with the same tools.
    t.push_back({"Intuos4_6x9",
                 device("Wacom Intuos4 6x9 Pen", BUS_USB, 0x056a, 0x00b9,
                        {{ABS_X, 0, 44704, 200}, {ABS_Y, 0, 27940, 200}, {ABS_Z, -900, 899, 287}, {ABS_RZ, -900, 899, 287},
                         {ABS_THROTTLE, -1023, 1023, 0}, {ABS_WHEEL, 0, 1023, 0}, {ABS_PRESSURE, 0, 2047, 0},
                         {ABS_DISTANCE, 0, 63, 0}, {ABS_TILT_X, -64, 63, 57}, {ABS_TILT_Y, -64, 63, 57}, {ABS_MISC, 0, 0, 0}},
                        {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOOL_BRUSH,
                         BTN_TOOL_PENCIL, BTN_TOOL_AIRBRUSH, BTN_TOOL_MOUSE, BTN_TOOL_LENS, BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2},
                        {}, {REL_WHEEL}),
                 pad("Wacom Intuos4 6x9 Pad", 0x00b9),
                 kEraser | kTilt | kRotation | kSideButtons | kInkingPen | kAirbrush | kPuck | kPad});
    // The pen of a convertible laptop: on I2C, under the laptop's own screen; its pen (AES)
    // reports no tool serial, so the driver declares the pen and eraser only.
    t.push_back({"ISDv4_5146",
                 device("Wacom HID 5146 Pen", BUS_I2C, 0x056a, 0x5146,
                        {{ABS_X, 0, 29376, 100}, {ABS_Y, 0, 16524, 100}, {ABS_PRESSURE, 0, 4095, 0},
                         {ABS_TILT_X, -9000, 9000, 5730}, {ABS_TILT_Y, -9000, 9000, 5730}},
                        {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH, BTN_STYLUS}, {INPUT_PROP_DIRECT}),
                 std::nullopt, kEraser | kTilt | kSideButtons | kI2C | kIntegratedDisplay, 294, 165, 12, 7});
    // A tablet of another maker whose descriptor declares its rotation over the whole integer range.
    t.push_back({"WholeRangeRotation",
                 device("Generic Tablet Pen", BUS_USB, 0x28bd, 0x0913,
                        {{ABS_X, 0, 32767, 100}, {ABS_Y, 0, 32767, 100}, {ABS_Z, INT_MIN, INT_MAX, 0},
                         {ABS_PRESSURE, 0, 16383, 0}},
                        {BTN_TOOL_PEN, BTN_TOUCH, BTN_STYLUS}),
                 std::nullopt, kRotation | kSideButtons | kExtremeRanges});
    return t;
}

}  // namespace

std::vector<int> DescribedTablet::stylusTools() const {
    std::vector<int> tools;
    for (const int code : {BTN_TOOL_PEN, BTN_TOOL_PENCIL, BTN_TOOL_BRUSH, BTN_TOOL_AIRBRUSH})
        if (pen.hasKey(code)) tools.push_back(code);
    return tools;
}

const std::vector<DescribedTablet>& describedTablets() {
    static const std::vector<DescribedTablet> tablets = makeTablets();
    return tablets;
}

std::vector<DescribedTablet> tabletsWith(std::uint32_t features, std::uint32_t without) {
    std::vector<DescribedTablet> found;
    for (const auto& t : describedTablets())
        if (t.has(features) && !(t.features & without)) found.push_back(t);
    return found;
}

EventStream& EventStream::add(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    events_.push_back(e);
    return *this;
}

std::int32_t axisAt(const platform::EvdevDeviceInfo& info, int code, double fraction) {
    const auto& a = info.axisInfo[static_cast<std::size_t>(code)];
    return static_cast<std::int32_t>(std::llround(a.minimum + fraction * (static_cast<double>(a.maximum) - a.minimum)));
}

}  // namespace nw::test
