// The report-descriptor summary and the layout test on arbitrary descriptor bytes: a descriptor
// comes from the device, so every byte sequence must give a summary or a refusal with a reason,
// and never more fields than the descriptor has bytes.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "hid/CloneDescriptors.h"
#include "hid/HIDDescriptorSummary.h"
#include "hid/WacomPenReport.h"
#include "platform/hid/SimulatedWacomPenInterface.h"

// Seeds: the descriptors the program itself meets (the simulated tablet's pen interface, the
// generic pen, the archived clone) and a few small ones with Push/Pop, a long item and a 4-byte usage.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto& generic = nw::genericPenDescriptor();
    nw::fuzz::writeSeeds({
        nw::platform::hid::SimulatedWacomPenInterface::reportDescriptor(),
        std::vector<std::uint8_t>(generic.begin(), generic.end()),
        nw::archivedCintiqPro24Descriptor(),
        {0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x10, 0xA4, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02, 0xB4,
         0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
        {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x0B, 0x30, 0x00, 0x01, 0x00, 0x15, 0x00, 0x27, 0xFF, 0xFF, 0xFF, 0xFF,
         0x75, 0x20, 0x95, 0x01, 0x81, 0x02},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string why;
    const auto summary = nw::HIDDescriptorSummary::parse(bytes, &why);
    if (summary) {
        if (summary->inputFields.size() > size || summary->applicationCollections.size() > size) __builtin_trap();
        std::set<std::int64_t> reports;
        for (const auto& field : summary->inputFields) reports.insert(field.reportID);
        for (const auto id : reports) (void)summary->totalInputBits(id);
        if (reports.count(0x10) && summary->inputFieldsForReport(0x10).empty()) __builtin_trap();
        (void)nw::WacomPenReport::layoutMatches(*summary);
    } else if (why.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    const auto decoded = nw::bytesFromHexText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (decoded.size() > size / 2) __builtin_trap();
    return 0;
}
