#pragma once
// JSON for the program's value records, on nlohmann::json.
//
// Error convention (every record coder follows it):
//   * Everything here that can fail throws nw::platform::JsonError and nothing else; errors that
//     nlohmann raises inside these functions are converted. JsonError::what() names the key path of
//     the failure: "slots[2].value: expected number".
//   * Each throwing entry point has a try... twin that never throws: it returns std::nullopt and,
//     when asked, stores the message. Callers at a storage boundary (user defaults, files) use the
//     twins; record coders in between just let JsonError travel, so the first bad field fails the
//     whole record and a failing element fails the whole array that holds it.
//
// Records code themselves as
//     JsonValue toJson() const;                       // builds the value; never throws
//     static Record fromJson(const JsonDecoder& d);   // throws JsonError
// and reach bytes through encodeJson / decodeJson below.
//
// Output forms:
//   * canonical: keys sorted by their UTF-8 bytes, no whitespace at all. Equal values give equal
//     bytes.
//   * pretty: the same order, two spaces of indentation per level, one member or element per line,
//     "key" : value (a space either side of the colon), "[]" and "{}" for empty containers, no
//     trailing newline.
//   Doubles are written in the shortest form that reads back to the same 64-bit value
//   (formatShortestDouble: 1.0 -> 1, 100000.0 -> 100000, 1e20 -> 1e+20) and -0.0 is written as 0.
//   Integers are written as integers. A NaN or infinite double anywhere makes the whole encoding fail.
//   Slashes are not escaped; control characters and quotes are; text must be valid UTF-8.
//
// Decoding rules (JsonDecoder): a required key must be present and non-null; an optional key that is
// absent or null reads as no value; unknown keys are ignored; numbers for integer fields must be whole
// (1.0 is accepted as 1) and in range; Booleans are only true/false; nothing is filled in by default.
//
// Dates are ISO-8601 internet date-times in UTC with whole seconds ("2024-05-01T12:00:00Z"); parsing
// also accepts a numeric offset ("+02:00") but never fractional seconds. UUIDs are written as
// 36-character text with upper-case hex digits and read in either case.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace nw::platform {

// Objects keep their keys in a std::map, i.e. sorted by bytes.
using JsonValue = nlohmann::json;
using SystemTime = std::chrono::system_clock::time_point;
// A date of any four-digit year (0000-9999), to the microsecond: SystemTime's 64-bit nanoseconds
// reach only the years 1677 to 2262, and stored dates (a recording's) may lie anywhere.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

class JsonError : public std::runtime_error {
public:
    // what() is "path: reason", or just the reason at the root.
    JsonError(std::string path, std::string reason);
    const std::string& path() const noexcept { return path_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// ---- text <-> value -------------------------------------------------------------------------------

// Parses a complete document (surrounding whitespace allowed). Throws JsonError on malformed text.
JsonValue parseJson(std::string_view text);
std::optional<JsonValue> tryParseJson(std::string_view text, std::string* error = nullptr) noexcept;

// Compact, sorted, no whitespace. Throws JsonError (with the path) on a non-finite double or text
// that is not UTF-8.
std::string encodeJsonCanonical(const JsonValue& value);
// Indented form described at the top.
std::string encodeJsonPretty(const JsonValue& value);
std::optional<std::string> tryEncodeJsonCanonical(const JsonValue& value,
                                                   std::string* error = nullptr) noexcept;
std::optional<std::string> tryEncodeJsonPretty(const JsonValue& value,
                                               std::string* error = nullptr) noexcept;

// The shortest decimal text that reads back to the same double: plain digits for magnitudes from
// 1e-4 up to 1e16 ("0.1", "1", "100000", "0.0001"), an exponent outside ("1e+20", "-2.5e-08");
// "nan", "inf", "-inf" for the non-finite values. Independent of the C locale.
std::string formatShortestDouble(double value);

// ---- dates and UUIDs ------------------------------------------------------------------------------

// "2024-05-01T12:00:00Z"; sub-second parts are dropped (rounded toward the past).
std::string formatIso8601(SystemTime time);
std::string formatIso8601Seconds(std::chrono::sys_seconds time);
// Nothing for a time SystemTime cannot hold (before 1677 or after 2262).
std::optional<SystemTime> parseIso8601(std::string_view text);
// Any four-digit year.
std::optional<std::chrono::sys_seconds> parseIso8601Seconds(std::string_view text);

using UuidBytes = std::array<std::uint8_t, 16>;
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
std::string formatUuidText(const UuidBytes& bytes);
// 36 characters, hyphens at 8, 13, 18, 23, hex digits of either case.
std::optional<UuidBytes> parseUuidText(std::string_view text);

// ---- strict typed decoding ------------------------------------------------------------------------

// A view of one value inside a document together with its key path. Cheap to copy; it refers to the
// document, which must outlive it.
class JsonDecoder {
public:
    explicit JsonDecoder(const JsonValue& value, std::string path = {});

    const JsonValue& value() const { return *value_; }
    const std::string& path() const { return path_; }
    [[noreturn]] void fail(std::string_view reason) const;

    // This value, as a type.
    bool isNull() const { return value_->is_null(); }
    double asDouble() const;                     // any JSON number
    std::int64_t asInt() const;                  // whole number within int64
    std::int64_t asInt(std::int64_t min, std::int64_t max) const;  // whole number within [min, max]
    bool asBool() const;
    std::string asString() const;
    SystemTime asDate() const;                   // ISO-8601 string
    UuidBytes asUuid() const;                    // UUID string
    std::string asUuidString() const;            // validated, upper-cased text

    // Objects. A required member must exist and not be null; an optional one that is absent or null
    // gives std::nullopt.
    void requireObject() const;
    bool contains(std::string_view key) const;   // present and not null
    JsonDecoder at(std::string_view key) const;
    std::optional<JsonDecoder> optional(std::string_view key) const;

    // Arrays.
    void requireArray() const;
    std::size_t size() const;
    JsonDecoder element(std::size_t index) const;
    // Decodes every element with fn(const JsonDecoder&).
    template <class F>
    auto map(F&& fn) const -> std::vector<decltype(fn(std::declval<const JsonDecoder&>()))> {
        requireArray();
        std::vector<decltype(fn(std::declval<const JsonDecoder&>()))> out;
        out.reserve(value_->size());
        for (std::size_t i = 0; i < value_->size(); ++i) out.push_back(fn(element(i)));
        return out;
    }

    // Shorthands for members.
    double requireDouble(std::string_view key) const { return at(key).asDouble(); }
    std::int64_t requireInt(std::string_view key) const { return at(key).asInt(); }
    std::int64_t requireInt(std::string_view key, std::int64_t min, std::int64_t max) const {
        return at(key).asInt(min, max);
    }
    bool requireBool(std::string_view key) const { return at(key).asBool(); }
    std::string requireString(std::string_view key) const { return at(key).asString(); }
    SystemTime requireDate(std::string_view key) const { return at(key).asDate(); }
    UuidBytes requireUuid(std::string_view key) const { return at(key).asUuid(); }

    std::optional<double> optionalDouble(std::string_view key) const;
    std::optional<std::int64_t> optionalInt(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;

    // A string member that must be one of the raw values in the table (exact comparison).
    template <class E, std::size_t N>
    E requireStringEnum(std::string_view key,
                        const std::array<std::pair<std::string_view, E>, N>& table) const {
        return at(key).asStringEnum(table);
    }
    template <class E, std::size_t N>
    E asStringEnum(const std::array<std::pair<std::string_view, E>, N>& table) const {
        const std::string s = asString();
        for (const auto& [raw, value] : table)
            if (raw == s) return value;
        fail("unknown value \"" + s + "\"");
    }

private:
    std::string memberPath(std::string_view key) const;

    const JsonValue* value_;
    std::string path_;
};

// ---- bytes <-> records ----------------------------------------------------------------------------

// Encodes record.toJson() canonically; std::nullopt when it cannot be encoded.
template <class Record>
std::optional<std::string> encodeJson(const Record& record, std::string* error = nullptr) noexcept {
    try {
        return tryEncodeJsonCanonical(record.toJson(), error);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// Parses the text and decodes it with fn(const JsonDecoder&); std::nullopt with the message on any
// failure.
template <class F>
auto decodeJson(std::string_view text, F&& fn, std::string* error = nullptr) noexcept
    -> std::optional<decltype(fn(std::declval<const JsonDecoder&>()))> {
    try {
        const JsonValue doc = parseJson(text);
        return fn(JsonDecoder(doc));
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace nw::platform
