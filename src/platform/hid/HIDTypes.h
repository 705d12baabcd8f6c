#pragma once
// Shared vocabulary of the HID layer: result codes, report types, element values, registry
// properties and the tick clock of report time stamps.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Clock.h"

namespace nw::platform::hid {

// Result codes of HID operations; the values are the platform's, so log lines and peers agree.
using IOReturn = std::int32_t;
inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xE00002BC);
inline constexpr IOReturn kIOReturnNotPrivileged = static_cast<IOReturn>(0xE00002C1);
inline constexpr IOReturn kIOReturnBadArgument = static_cast<IOReturn>(0xE00002C2);
inline constexpr IOReturn kIOReturnExclusiveAccess = static_cast<IOReturn>(0xE00002C5);
inline constexpr IOReturn kIOReturnUnsupported = static_cast<IOReturn>(0xE00002C7);
inline constexpr IOReturn kIOReturnNotOpen = static_cast<IOReturn>(0xE00002CD);
inline constexpr IOReturn kIOReturnTimeout = static_cast<IOReturn>(0xE00002D6);
inline constexpr IOReturn kIOReturnNotReady = static_cast<IOReturn>(0xE00002D8);
inline constexpr IOReturn kIOReturnNotAttached = static_cast<IOReturn>(0xE00002D9);
inline constexpr IOReturn kIOReturnNotPermitted = static_cast<IOReturn>(0xE00002E2);

enum class ReportType : std::uint32_t { input = 0, output = 1, feature = 2 };

// How a device is opened: shared beside other clients, or seized (no one else gets its reports).
enum class OpenOptions : std::uint32_t { none = 0, seize = 1 };

// Errors a virtual device's requests and dispatches fail with.
enum class HIDDeviceError { notReady, exclusiveAccess, unsupported, timeout, notPermitted, badArgument, ioError };
const char* describe(HIDDeviceError error);

// A registry property: a number, a string or a byte buffer.
using PropertyValue = std::variant<std::int64_t, std::string, std::vector<std::uint8_t>>;
using Properties = std::map<std::string, PropertyValue>;
// A device matches a dictionary when every key names a number property with that value.
using MatchingDictionary = std::map<std::string, std::int64_t>;

// One changed element of an input report.
struct ElementValue {
    std::int64_t usagePage = 0;
    std::int64_t usage = 0;
    std::int64_t integerValue = 0;
    std::int64_t logicalMin = 0;
    std::int64_t logicalMax = 0;
    std::uint64_t timestamp = 0;  // ticks of the absolute clock
};

// Report time stamps count ticks of the absolute clock: here nanoseconds of the platform's
// uptime, so a tick is 1e-9 s.
inline constexpr double absoluteClockSecondsPerTick() { return 1e-9; }
inline std::uint64_t absoluteClockTicksNow() {
    return static_cast<std::uint64_t>(Clock::current().uptimeNanoseconds());
}

}  // namespace nw::platform::hid
