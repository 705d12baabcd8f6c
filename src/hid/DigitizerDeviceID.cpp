/*
 * Writes each criterion as a dictionary, leaving an absent field out instead of storing a zero, so
 * zero stays a value that can be asked for; the list keeps its criteria's order and duplicates,
 * and no criteria give an empty list.
 */
#include "hid/DigitizerDeviceID.h"

namespace nw {

platform::hid::MatchingDictionary DigitizerDeviceID::matchingDictionary() const {
    platform::hid::MatchingDictionary d{{"VendorID", vendorID}};
    if (productID) d["ProductID"] = *productID;
    if (usagePage) d["DeviceUsagePage"] = *usagePage;
    if (usage) d["DeviceUsage"] = *usage;
    if (locationID) d["LocationID"] = *locationID;
    return d;
}

std::vector<platform::hid::MatchingDictionary> DigitizerDeviceID::matchingDictionaries(
    const std::vector<DigitizerDeviceID>& criteria) {
    std::vector<platform::hid::MatchingDictionary> list;
    list.reserve(criteria.size());
    for (const auto& c : criteria) list.push_back(c.matchingDictionary());
    return list;
}

}  // namespace nw
