#pragma once
// The registry properties of one HID interface, read without opening it: identifiers, names,
// transport, primary usage and the raw report descriptor. The set-up chooses the pen interface
// and derives the clone from such a record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hid/DigitizerDeviceID.h"
#include "platform/hid/HIDDevice.h"

namespace nw {

struct ProbedDigitizerDevice {
    std::int64_t vendorID = 0;
    std::int64_t productID = 0;
    std::int64_t locationID = 0;
    std::optional<std::string> serialNumber;
    std::optional<std::string> product;
    std::optional<std::string> manufacturer;
    std::optional<std::int64_t> versionNumber;
    std::optional<std::int64_t> countryCode;
    std::optional<std::int64_t> reportInterval;
    std::optional<std::int64_t> primaryUsagePage;
    std::optional<std::int64_t> primaryUsage;
    std::optional<std::string> transport;
    std::optional<std::vector<std::uint8_t>> reportDescriptor;  // never empty when present

    // None when "VendorID", "ProductID" or "LocationID" is missing or not a number.
    static std::optional<ProbedDigitizerDevice> make(const platform::hid::HIDDevice& device);

    // "<product> (VID 0x.... PID 0x....) loc=0x.. usage=../.. serial=.. descriptor=<n> B"
    std::string description() const;

    friend bool operator==(const ProbedDigitizerDevice&, const ProbedDigitizerDevice&) = default;
};

}  // namespace nw
