// JSON text as every stored record starts (settings, presets, recordings, the dragged row), and
// the dates and UUIDs inside it. A document that parses writes in canonical form, and that form
// reads back and writes to the very same bytes; the indented form reads back to the same value. A
// date or a UUID that reads writes again and reads back to itself; a number's shortest text
// reads back to the same number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/Json.h"

using namespace nw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeSeeds({
        fuzz::bytesOf(R"({"title":"Inking","values":[1,-2.5,1e+20,true,null],"nested":{"a":"\u00e9\ud83d\ude00"}})"),
        fuzz::bytesOf("2024-05-01T12:00:00Z"),
        fuzz::bytesOf("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
        fuzz::bytesOf("[0.1, 100000, 0.0001, -0, 1.7976931348623157e308]"),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto value = platform::tryParseJson(text)) {
        if (const auto canonical = platform::tryEncodeJsonCanonical(*value)) {
            const auto again = platform::tryParseJson(*canonical);
            fuzz::require(again.has_value(), "the canonical form reads back");
            const auto twice = platform::tryEncodeJsonCanonical(*again);
            fuzz::require(twice && *twice == *canonical, "the canonical form writes to the same bytes");
            if (const auto pretty = platform::tryEncodeJsonPretty(*value)) {
                const auto fromPretty = platform::tryParseJson(*pretty);
                fuzz::require(fromPretty && platform::tryEncodeJsonCanonical(*fromPretty) == canonical,
                              "the indented form reads back to the same value");
            }
        }
    }
    if (const auto time = platform::parseIso8601(text)) {
        const std::string written = platform::formatIso8601(*time);
        fuzz::require(platform::parseIso8601(written) == *time, "a date reads back as written");
    }
    if (const auto seconds = platform::parseIso8601Seconds(text)) {
        const std::string written = platform::formatIso8601Seconds(*seconds);
        fuzz::require(platform::parseIso8601Seconds(written) == *seconds, "a date in seconds reads back as written");
    }
    if (const auto uuid = platform::parseUuidText(text)) {
        const std::string written = platform::formatUuidText(*uuid);
        fuzz::require(written.size() == 36 && platform::parseUuidText(written) == *uuid, "a UUID reads back");
    }
    if (size >= sizeof(double)) {
        double number;
        std::memcpy(&number, data, sizeof number);
        const std::string shortest = platform::formatShortestDouble(number);
        if (std::isfinite(number)) {
            const auto read = platform::tryParseJson(shortest);
            fuzz::require(read && read->is_number(), "a number's shortest text is a JSON number");
            const double back = read->get<double>();
            fuzz::require(back == number,
                          "a number's shortest text reads back to it");
        }
    }
    return 0;
}
