// What a hidraw node says of its device, as the platform layer reads it before any model looks
// at it: the report descriptor (any USB device or uhid user may declare any bytes) read for its
// top-level application collections and whether its reports are numbered, and the physical path
// hashed into the device's location. Every collection named is one the descriptor spells out
// (an application collection needs three bytes at least), and its page and usage fit 16 bits.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/hid/HidrawDevice.h"
#include "platform/hid/SimulatedWacomPenInterface.h"

using nw::platform::hid::HidrawDevice;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    nw::fuzz::writeSeeds({
        nw::platform::hid::SimulatedWacomPenInterface::reportDescriptor(),
        {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0},
        {0x0B, 0x02, 0x00, 0x0D, 0x00, 0xA1, 0x01, 0x85, 0x02, 0xC0},
        {0x05, 0x01, 0xA4, 0x05, 0x0D, 0xB4, 0x09, 0x02, 0xA1, 0x01, 0xC0},
        {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x0D, 0x09, 0x01, 0xA1, 0x01, 0xC0},
        nw::fuzz::bytesOf("usb-0000:00:14.0-2/input0"),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> descriptor(data, data + size);
    const auto collections = HidrawDevice::applicationCollections(descriptor);
    nw::fuzz::require(collections.size() <= size / 3, "no more collections than the descriptor spells out");
    for (const auto& [page, usage] : collections)
        nw::fuzz::require(page >= 0 && page <= 0xFFFF && usage >= 0 && usage <= 0xFFFF,
                          "a collection's page and usage fit 16 bits");
    (void)HidrawDevice::numbersReports(descriptor);
    // The path up to the interface names the location: what follows the first '/' does not count.
    const std::string phys(reinterpret_cast<const char*>(data), size);
    const auto location = HidrawDevice::locationIDForPhysicalPath(phys);
    nw::fuzz::require(location >= 0 && location <= 0xFFFFFFFF, "a location is a 32-bit number");
    if (const auto slash = phys.find('/'); slash != std::string::npos)
        nw::fuzz::require(HidrawDevice::locationIDForPhysicalPath(phys.substr(0, slash) + "/input9") == location,
                          "the interfaces of one port share a location");
    return 0;
}
