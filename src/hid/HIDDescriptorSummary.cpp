/*
 * Reads a HID report descriptor item by item and keeps what is needed to judge an interface: usage
 * pages, outermost collections and input fields. Global items change a running state, local items
 * gather usages, and a main item combines both into a result and then drops the usages. The
 * queries at the end work on that finished summary alone, adding up report lengths or scoring how
 * much the interface looks like a pen. Two helpers convert between bytes and hex text.
 */
#include "hid/HIDDescriptorSummary.h"

#include <cstdio>

#include "hid/LogFormat.h"

namespace nw {
namespace {

// State that stays in force from one main item to the next. Push and Pop save and restore it as a
// whole, so a new global that parse should honour belongs in here.
struct Globals {
    std::int64_t usagePage = 0;
    std::int64_t logicalMin = 0;
    std::int64_t logicalMax = 0;
    std::int64_t reportSize = 0;
    std::int64_t reportID = 0;
    std::int64_t reportCount = 0;
};

// The values equal the two type bits of an item's prefix, so casting those bits gives one of these
// four.
enum class ItemType { main = 0, global = 1, local = 2, reserved = 3 };

// The offset is that of the item's prefix byte, or the descriptor's length when the end itself is
// the problem. A null failure drops the text.
bool fail(std::string* failure, std::string text, std::size_t offset) {
    if (failure) *failure = logFormat("%s (Byte %zu)", text.c_str(), offset);
    return false;
}

}  // namespace

// Any structural error gives nullopt and discards what was gathered so far, so a caller never sees
// half a summary. An empty descriptor is no error and gives an empty summary.
std::optional<HIDDescriptorSummary> HIDDescriptorSummary::parse(std::span<const std::uint8_t> d,
                                                                std::string* failure) {
    HIDDescriptorSummary summary;
    Globals globals;
    std::vector<Globals> stack;
    std::vector<std::int64_t> usages;
    // Usage Minimum waiting for its Usage Maximum (-1: none; usages are never negative).
    std::int64_t pendingMinimum = -1;
    std::size_t depth = 0;
    const auto clearLocals = [&] {
        usages.clear();
        pendingMinimum = -1;
    };

    std::size_t i = 0;
    while (i < d.size()) {
        const std::uint8_t prefix = d[i];
        if (prefix == 0xFE) {
            // Long item: size byte, tag byte, data. Nothing we read comes in long items.
            if (d.size() - i < 3) {
                fail(failure, "langes Item ohne Größe und Tag", i);
                return std::nullopt;
            }
            // The three bytes are prefix, size and tag: a size byte of 2 makes the item five bytes
            // long.
            const std::size_t length = 3 + std::size_t{d[i + 1]};
            if (d.size() - i < length) {
                fail(failure, "langes Item läuft über das Ende", i);
                return std::nullopt;
            }
            i += length;
            continue;
        }
        // Prefix 0x75, for example, splits into size code 1, type 1 (global) and tag 7, the report
        // size, with one data byte. Size code 3 stands for four bytes.
        const std::size_t sizeCode = prefix & 0x03;
        const std::size_t size = sizeCode == 3 ? 4 : sizeCode;
        const auto type = static_cast<ItemType>((prefix >> 2) & 0x03);
        const int tag = prefix >> 4;
        // Subtracting from the size, with i known to be below it, cannot wrap around, and it keeps
        // the read loop below inside the span.
        if (d.size() - i - 1 < size) {
            fail(failure, "Item läuft über das Ende", i);
            return std::nullopt;
        }
        std::uint64_t u = 0;
        for (std::size_t b = 0; b < size; ++b) u |= std::uint64_t{d[i + 1 + b]} << (8 * b);
        std::int64_t s = static_cast<std::int64_t>(u);
        // Sign extension from the item's own width: the single byte 0xFF is 255 in u and becomes
        // 255 - 256 = -1. Items without data are left out because the shift count would be
        // negative.
        if (size > 0 && (u >> (8 * size - 1)) & 1) s -= std::int64_t{1} << (8 * size);
        const auto unsignedValue = static_cast<std::int64_t>(u);  // at most 2^32 - 1
        const std::size_t at = i;
        i += 1 + size;

        switch (type) {
            case ItemType::reserved:
                fail(failure, "reservierter Item-Typ", at);
                return std::nullopt;
            case ItemType::global:
                switch (tag) {
                    case 0:
                        globals.usagePage = unsignedValue;
                        summary.usagePages.insert(unsignedValue);
                        break;
                    case 1: globals.logicalMin = s; break;
                    // A maximum whose top bit is set counts as unsigned unless the minimum is
                    // negative (0 ... 0xFFFF written in two bytes, say).
                    case 2: globals.logicalMax = (globals.logicalMin < 0 || s >= 0) ? s : unsignedValue; break;
                    case 7: globals.reportSize = unsignedValue; break;
                    case 8: globals.reportID = unsignedValue; break;
                    case 9: globals.reportCount = unsignedValue; break;
                    case 10:
                        // Tested before the push, so the stack holds at most maximumPushDepth sets
                        // however long the descriptor is.
                        if (stack.size() >= maximumPushDepth) {
                            fail(failure, logFormat("Push tiefer als %zu", maximumPushDepth), at);
                            return std::nullopt;
                        }
                        stack.push_back(globals);
                        break;
                    case 11:
                        if (stack.empty()) {
                            fail(failure, "Pop ohne Push", at);
                            return std::nullopt;
                        }
                        globals = stack.back();
                        stack.pop_back();
                        break;
                    default: break;  // physical extent, unit exponent, unit
                }
                break;
            case ItemType::local: {
                // A four-byte usage may carry its page in the high half; we keep the usage ID.
                const std::int64_t v = size == 4 ? unsignedValue & 0xFFFF : unsignedValue;
                switch (tag) {
                    case 0: usages.push_back(v); break;
                    case 1: pendingMinimum = v; break;
                    case 2:
                        // A range is kept as its two ends, not expanded: minimum 0x30 and maximum
                        // 0x32 store 0x30 and 0x32 without 0x31. A maximum with no minimum before
                        // it is stored twice.
                        usages.push_back(pendingMinimum >= 0 ? pendingMinimum : v);
                        usages.push_back(v);
                        break;
                    default: break;
                }
                break;
            }
            case ItemType::main:
                switch (tag) {
                    case 8:
                        // Fields are appended in descriptor order, with a copy of the usages
                        // because clearLocals empties the list right after. Bit 0 of the item's
                        // data marks a constant field, that is padding.
                        summary.inputFields.push_back(InputField{globals.reportID, globals.usagePage, usages,
                                                                 globals.reportSize, globals.reportCount,
                                                                 globals.logicalMin, globals.logicalMax, (u & 1) != 0});
                        break;
                    case 10:
                        // Nested collections only change the depth. The outermost one is recorded
                        // under its first usage, or 0 if none was given.
                        if (depth == 0)
                            summary.applicationCollections.push_back(
                                {globals.usagePage, usages.empty() ? 0 : usages.front()});
                        ++depth;
                        break;
                    case 12:
                        if (depth == 0) {
                            fail(failure, "End Collection ohne Collection", at);
                            return std::nullopt;
                        }
                        --depth;
                        break;
                    default: break;
                }
                // Local items hold for one main item only. Without this, the usage that names a
                // collection would also turn up in the first input field inside it.
                clearLocals();
                break;
        }
    }
    if (depth != 0) {
        fail(failure, logFormat("%zu Collection(s) nicht geschlossen", depth), d.size());
        return std::nullopt;
    }
    return summary;
}

std::vector<HIDDescriptorSummary::InputField> HIDDescriptorSummary::inputFieldsForReport(std::int64_t reportID) const {
    std::vector<InputField> fields;
    for (const auto& field : inputFields)
        if (field.reportID == reportID) fields.push_back(field);
    return fields;
}

// Padding fields count too, since they take up room in the report: 8 fields of 1 bit and 2 of 16
// give 40. An ID without fields gives 0, while nullopt means overflow, which is possible because
// size and count can each reach 2^32 - 1.
std::optional<std::int64_t> HIDDescriptorSummary::totalInputBits(std::int64_t reportID) const {
    std::int64_t total = 0;
    for (const auto& field : inputFields) {
        if (field.reportID != reportID) continue;
        std::int64_t bits = 0;
        if (__builtin_mul_overflow(field.reportSize, field.reportCount, &bits)) return std::nullopt;
        if (__builtin_add_overflow(total, bits, &total)) return std::nullopt;
    }
    return total;
}

std::vector<std::string> hexByteStrings(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> strings;
    strings.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        // Two digits and the terminating zero; only the digits go into the string, so 10 becomes
        // "0a".
        char text[3];
        std::snprintf(text, sizeof text, "%02x", b);
        strings.emplace_back(text, 2);
    }
    return strings;
}

// Higher means more like a pen. The vendor page counts wherever it appears in the descriptor, the
// other tests look at outermost collections only. The positive points add up to 7 at most, so the
// 8 taken off for a touch screen or touch pad always leaves the score negative: a vendor page with
// touch gives 4 - 8 = -4.
int HIDDescriptorSummary::penInterfaceScore() const {
    const auto has = [&](std::int64_t page, std::int64_t usage) {
        for (const auto& c : applicationCollections)
            if (c.usagePage == page && c.usage == usage) return true;
        return false;
    };
    int score = usagePages.count(0xFF0D) ? 4 : 0;
    if (has(0x0D, 0x02)) score += 2;
    if (has(0x01, 0x02)) score += 1;
    if (has(0x0D, 0x04) || has(0x0D, 0x05)) score -= 8;
    return score;
}

// Accepts both letter cases but no separators: one bad character in a pair discards the bytes
// already read, so the result is empty, as it is for empty text.
std::vector<std::uint8_t> bytesFromHexText(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

}  // namespace nw
