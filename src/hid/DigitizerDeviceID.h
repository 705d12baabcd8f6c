#pragma once
// One matching criterion for a tablet's HID interface, and the matching dictionaries the HID
// manager takes for a list of them (a device matches the list when it matches any one).
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/hid/HIDTypes.h"

namespace nw {

struct DigitizerDeviceID {
    DigitizerDeviceID(std::int64_t vendor = 0, std::optional<std::int64_t> product = std::nullopt,
                      std::optional<std::int64_t> page = std::nullopt, std::optional<std::int64_t> use = std::nullopt,
                      std::optional<std::int64_t> location = std::nullopt)
        : vendorID(vendor), productID(product), usagePage(page), usage(use), locationID(location) {}

    std::int64_t vendorID = 0;  // always matched
    std::optional<std::int64_t> productID;
    std::optional<std::int64_t> usagePage;
    std::optional<std::int64_t> usage;
    std::optional<std::int64_t> locationID;

    // "VendorID", and "ProductID", "DeviceUsagePage", "DeviceUsage", "LocationID" when present.
    platform::hid::MatchingDictionary matchingDictionary() const;
    static std::vector<platform::hid::MatchingDictionary> matchingDictionaries(
        const std::vector<DigitizerDeviceID>& criteria);
    friend bool operator==(const DigitizerDeviceID&, const DigitizerDeviceID&) = default;
};

}  // namespace nw
