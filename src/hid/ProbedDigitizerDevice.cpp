#include "hid/ProbedDigitizerDevice.h"

#include "hid/LogFormat.h"
#include "platform/Log.h"

namespace nw {

using platform::hid::HIDDevice;

namespace {

std::optional<std::string> stringProperty(const HIDDevice& device, const char* key) {
    const auto value = device.property(key);
    if (!value) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&*value)) return *s;
    return std::nullopt;
}

}  // namespace

std::optional<ProbedDigitizerDevice> ProbedDigitizerDevice::make(const HIDDevice& device) {
    const auto vendor = device.numberProperty("VendorID");
    const auto product = device.numberProperty("ProductID");
    const auto location = device.numberProperty("LocationID");
    if (!vendor || !product || !location) return std::nullopt;
    ProbedDigitizerDevice p;
    p.vendorID = *vendor;
    p.productID = *product;
    p.locationID = *location;
    p.serialNumber = stringProperty(device, "SerialNumber");
    p.product = stringProperty(device, "Product");
    p.manufacturer = stringProperty(device, "Manufacturer");
    p.versionNumber = device.numberProperty("VersionNumber");
    p.countryCode = device.numberProperty("CountryCode");
    p.reportInterval = device.numberProperty("ReportInterval");
    p.primaryUsagePage = device.numberProperty("PrimaryUsagePage");
    p.primaryUsage = device.numberProperty("PrimaryUsage");
    p.transport = stringProperty(device, "Transport");
    if (const auto d = device.property("ReportDescriptor"))
        if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*d))
            if (!bytes->empty()) p.reportDescriptor = *bytes;
    return p;
}

std::string ProbedDigitizerDevice::description() const {
    return logFormat("%s (VID 0x%04llx PID 0x%04llx) loc=0x%llx usage=%02llx/%02llx serial=%s descriptor=%d B",
                     (product ? platform::Log::quoted(*product) : std::string("?")).c_str(), static_cast<long long>(vendorID),
                     static_cast<long long>(productID), static_cast<long long>(locationID),
                     static_cast<long long>(primaryUsagePage.value_or(0)),
                     static_cast<long long>(primaryUsage.value_or(0)), (serialNumber ? platform::Log::quoted(*serialNumber) : std::string("-")).c_str(),
                     reportDescriptor ? static_cast<int>(reportDescriptor->size()) : 0);
}

}  // namespace nw
