#pragma once
// What the virtual-device model keeps of a HID report descriptor: the top-level collections,
// the input fields with their report IDs, and the usage pages that occur. Enough to recognise a
// Wacom pen interface and to check its pen report layout; not a full HID parser.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hid/HIDDiagnosticsLog.h"

namespace nw {

struct HIDDescriptorSummary {
    struct ApplicationCollection {
        std::int64_t usagePage = 0;
        std::int64_t usage = 0;
        friend bool operator==(const ApplicationCollection&, const ApplicationCollection&) = default;
    };
    struct InputField {
        std::int64_t reportID = 0;
        std::int64_t usagePage = 0;
        std::vector<std::int64_t> usages;  // ranges kept as their two ends, not expanded
        std::int64_t reportSize = 0;       // bits per value
        std::int64_t reportCount = 0;
        std::int64_t logicalMin = 0;
        std::int64_t logicalMax = 0;
        bool isConstant = false;
        friend bool operator==(const InputField&, const InputField&) = default;
    };

    // Deeper Push nesting than any real device uses; a deeper stack marks a hostile descriptor.
    static constexpr std::size_t maximumPushDepth = 32;

    std::vector<ApplicationCollection> applicationCollections;
    std::vector<InputField> inputFields;
    std::set<std::int64_t> usagePages;

    // None for a malformed descriptor (an item running past the end, a reserved item type, an
    // unmatched Pop or End Collection, Push nested too deep, a collection left open); `failure`
    // then says what and where. An empty descriptor gives an empty summary.
    static std::optional<HIDDescriptorSummary> parse(std::span<const std::uint8_t> descriptor,
                                                     std::string* failure = nullptr);
    // The same, and a malformed descriptor is written to the diagnostics log with its source.
    static std::optional<HIDDescriptorSummary> parseLogging(std::span<const std::uint8_t> descriptor,
                                                            std::string_view source) {
        std::string failure;
        auto summary = parse(descriptor, &failure);
        if (!summary)
            HIDDiagnosticsLog::shared().log("[CoreHID] Report-Deskriptor von " + std::string(source) + " (" +
                                                std::to_string(descriptor.size()) + " B) verworfen: " + failure,
                                            true);
        return summary;
    }

    // The input fields of one report, in descriptor order.
    std::vector<InputField> inputFieldsForReport(std::int64_t reportID) const;
    // Sum of size × count over those fields (constant ones included); none when the sum does
    // not fit in 64 bits, which no real report can reach.
    std::optional<std::int64_t> totalInputBits(std::int64_t reportID) const;

    // How much the descriptor looks like a Wacom pen interface: 4 for the vendor page 0xFF0D,
    // +2 for a Digitizer/Pen collection, +1 for a Generic Desktop/Mouse collection, -8 for a
    // Digitizer touch screen or touch pad. A pen interface scores more than 3.
    int penInterfaceScore() const;

    friend bool operator==(const HIDDescriptorSummary&, const HIDDescriptorSummary&) = default;
};

// One "%02x" string per byte, for log lines.
std::vector<std::string> hexByteStrings(std::span<const std::uint8_t> bytes);
// Bytes written as hexadecimal text, two digits a byte; a last single digit is ignored, and any
// pair that is not hexadecimal makes the whole result empty.
std::vector<std::uint8_t> bytesFromHexText(std::string_view text);

}  // namespace nw
