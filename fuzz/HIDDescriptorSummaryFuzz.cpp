// The report-descriptor summary and the layout test on arbitrary descriptor bytes: a descriptor
// comes from the device, so every byte sequence must give a summary or a refusal with a reason,
// and never more fields than the descriptor has bytes.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "hid/HIDDescriptorSummary.h"
#include "hid/WacomPenReport.h"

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
