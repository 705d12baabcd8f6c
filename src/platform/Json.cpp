/*
 * Reads and writes JSON text, converts dates and UUIDs, and gives checked access to parsed values.
 * Parsing refuses deep nesting before it hands the text to nlohmann; writing goes through one
 * recursive writer for both the compact and the indented form. JsonDecoder walks a parsed value
 * and carries the path from the root along, so that a failure deep inside names its place, as in
 * "items[2].id: missing". Failures travel as JsonError, and the try functions turn them into an
 * empty result with an optional message.
 */
#include "platform/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace nw::platform {

namespace {

std::string joinPathReason(const std::string& path, const std::string& reason) {
    return path.empty() ? reason : path + ": " + reason;
}

const char* kindName(const JsonValue& v) {
    switch (v.type()) {
    case JsonValue::value_t::null: return "null";
    case JsonValue::value_t::boolean: return "Boolean";
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float: return "number";
    case JsonValue::value_t::string: return "string";
    case JsonValue::value_t::array: return "array";
    case JsonValue::value_t::object: return "object";
    default: return "unsupported value";
    }
}

// Writes JSON with sorted keys (the map order) and either no whitespace or the indented form.
class JsonWriter {
public:
    explicit JsonWriter(bool pretty) : pretty_(pretty) {}

    void write(const JsonValue& v, const std::string& path) {
        switch (v.type()) {
        case JsonValue::value_t::null: out_ += "null"; break;
        case JsonValue::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
        case JsonValue::value_t::number_integer: out_ += std::to_string(v.get<std::int64_t>()); break;
        case JsonValue::value_t::number_unsigned: out_ += std::to_string(v.get<std::uint64_t>()); break;
        case JsonValue::value_t::number_float: writeDouble(v.get<double>(), path); break;
        case JsonValue::value_t::string: writeString(v.get_ref<const std::string&>(), path); break;
        case JsonValue::value_t::array: {
            // Empty containers are closed at once, so the indented form has no line break between
            // their brackets.
            if (v.empty()) {
                out_ += "[]";
                break;
            }
            out_ += '[';
            ++depth_;
            std::size_t i = 0;
            for (const auto& e : v) {
                if (i) out_ += ',';
                newline();
                write(e, path + "[" + std::to_string(i) + "]");
                ++i;
            }
            // The depth drops before the line break, so that the closing bracket lines up with the
            // line that opened it.
            --depth_;
            newline();
            out_ += ']';
            break;
        }
        case JsonValue::value_t::object: {
            if (v.empty()) {
                out_ += "{}";
                break;
            }
            out_ += '{';
            ++depth_;
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out_ += ',';
                first = false;
                newline();
                const std::string childPath = path.empty() ? it.key() : path + "." + it.key();
                // A key is written with the path of its member, so a key that is not valid UTF-8
                // is reported where it stands.
                writeString(it.key(), childPath);
                out_ += pretty_ ? " : " : ":";
                write(it.value(), childPath);
            }
            --depth_;
            newline();
            out_ += '}';
            break;
        }
        // Binary and discarded values have no JSON text.
        default: throw JsonError(path, "cannot encode binary value");
        }
    }

    std::string take() { return std::move(out_); }

private:
    // Does nothing in the compact form, which lets both forms share the container code; otherwise
    // it indents by two spaces per level.
    void newline() {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }

    void writeDouble(double d, const std::string& path) {
        // JSON has no notation for infinity or NaN, so they stop the whole encoding rather than
        // turn into null.
        if (!std::isfinite(d)) throw JsonError(path, "cannot encode a non-finite number");
        // Without this, negative zero would come out as "-0" and two equal numbers would have
        // different text.
        if (d == 0.0) {  // both zeros
            out_ += '0';
            return;
        }
        out_ += formatShortestDouble(d);
    }

    void writeString(const std::string& s, const std::string& path) {
        try {
            // The library's dump() does the quoting and escaping, and throws on invalid UTF-8.
            out_ += JsonValue(s).dump();
        } catch (const JsonValue::exception&) {
            throw JsonError(path, "text is not valid UTF-8");
        }
    }

    bool pretty_;
    int depth_ = 0;
    std::string out_;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes exactly n ASCII digits: signs and spaces are refused, as is a field that runs past the
// end. `out` is written only on success.
bool readDigits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

constexpr int kMaxJsonDepth = 512;

// Counts open brackets in one pass without recursion, so the check itself uses no stack per level.
// With a limit of 512, the 513th open bracket fails. Whether brackets match is left to the parser.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    // Brackets within strings are text and must not count: "[[[" in quotes adds no depth.
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

// The base class is initialized before the members, so the message is built from path and reason
// while both are still whole; only then are they moved.
JsonError::JsonError(std::string path, std::string reason)
    : std::runtime_error(joinPathReason(path, reason)), path_(std::move(path)), reason_(std::move(reason)) {}

// ---- text <-> value ---------------------------------------------------------------------------------

JsonValue parseJson(std::string_view text) {
    // nlohmann's parser and value destructor recurse per level, so hostile nesting would exhaust
    // the stack: refuse it before parsing.
    if (!nestingWithin(text, kMaxJsonDepth))
        throw JsonError({}, "malformed JSON: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    try {
        // The parser takes the whole range as one document, so text after the first value is an
        // error as well.
        return JsonValue::parse(text.begin(), text.end());
    } catch (const JsonValue::exception& e) {
        throw JsonError({}, std::string("malformed JSON: ") + e.what());
    }
}

// `error` may be null, and is left alone on success.
std::optional<JsonValue> tryParseJson(std::string_view text, std::string* error) noexcept {
    try {
        return parseJson(text);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// Values with the same content give the same bytes, since the order of keys, the spacing and the
// form of numbers are all fixed: 1 and 1.0 both come out as "1".
std::string encodeJsonCanonical(const JsonValue& value) {
    JsonWriter w(false);
    w.write(value, {});
    return w.take();
}

// Differs from the compact form only in line breaks, indentation and the spaces around the colon.
std::string encodeJsonPretty(const JsonValue& value) {
    JsonWriter w(true);
    w.write(value, {});
    return w.take();
}

std::optional<std::string> tryEncodeJsonCanonical(const JsonValue& value, std::string* error) noexcept {
    try {
        return encodeJsonCanonical(value);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<std::string> tryEncodeJsonPretty(const JsonValue& value, std::string* error) noexcept {
    try {
        return encodeJsonPretty(value);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// Gives the fewest digits that read back as the same double: 0.5 stays "0.5", 100.0 becomes "100"
// and 1e16 becomes "1e+16". Infinity and NaN are turned into words here, so JsonWriter refuses
// them beforehand.
std::string formatShortestDouble(double value) {
    // Plain digits for magnitudes a reader takes in at a glance, an exponent beyond them.
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16) || !std::isfinite(value);
    // Ample for both forms, as plain digits are used only below 1e16 and from 1e-4 up; that is why
    // the result's error code is not looked at.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value,
                                 plain ? std::chars_format::fixed : std::chars_format::scientific);
    return std::string(buf, r.ptr);
}

// ---- dates and UUIDs --------------------------------------------------------------------------------

std::string formatIso8601(SystemTime time) { return formatIso8601Seconds(std::chrono::floor<std::chrono::seconds>(time)); }

std::string formatIso8601Seconds(std::chrono::sys_seconds secs) {
    using namespace std::chrono;
    // Rounds towards the past, so the rest of the day is never negative: one second before 1970 is
    // day -1 plus 86399 seconds, which prints as 1969-12-31T23:59:59Z.
    const auto days = floor<std::chrono::days>(secs);
    const year_month_day ymd{days};
    const hh_mm_ss hms{secs - days};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

std::optional<std::chrono::sys_seconds> parseIso8601Seconds(std::string_view s) {
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SS then Z or +hh:mm / -hh:mm
    int y, mo, d, h, mi, se;
    // Nineteen characters of date and time plus at least a Z. This has to come first, because the
    // lines below index fixed positions.
    if (s.size() < 20) return std::nullopt;
    if (!readDigits(s, 0, 4, y) || s[4] != '-' || !readDigits(s, 5, 2, mo) || s[7] != '-' ||
        !readDigits(s, 8, 2, d) || s[10] != 'T' || !readDigits(s, 11, 2, h) || s[13] != ':' ||
        !readDigits(s, 14, 2, mi) || s[16] != ':' || !readDigits(s, 17, 2, se))
        return std::nullopt;
    int offsetMinutes = 0;
    // All that follows the seconds must be the zone, so fractions such as ".5Z" are refused here.
    const std::string_view zone = s.substr(19);
    if (zone == "Z") {
        offsetMinutes = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!readDigits(zone, 1, 2, oh) || !readDigits(zone, 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // The offset says how far local time is ahead of UTC and is therefore subtracted at the
        // end: 12:00:00+02:00 is 10:00:00Z.
        offsetMinutes = (oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // readDigits() checks only for digits; this turns away February 30, hour 24 and a leap second
    // written as 60.
    if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
    // Four-digit years and a day's offset stay far inside 64-bit seconds.
    return sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} - minutes{offsetMinutes};
}

std::optional<SystemTime> parseIso8601(std::string_view s) {
    using namespace std::chrono;
    const auto t = parseIso8601Seconds(s);
    if (!t) return std::nullopt;
    // The clock counts 64-bit nanoseconds (years 1677 to 2262): a time beyond that is refused
    // rather than overflowing in the conversion.
    constexpr auto lo = duration_cast<seconds>(SystemTime::duration::min()).count();
    constexpr auto hi = duration_cast<seconds>(SystemTime::duration::max()).count();
    const auto count = t->time_since_epoch().count();
    // Both limits were cut towards zero to whole seconds, so any count between them fits once
    // multiplied into the clock's finer unit.
    if (count < lo || count > hi) return std::nullopt;
    return time_point_cast<SystemTime::duration>(*t);
}

std::string formatUuidText(const UuidBytes& b) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0xF];
    }
    return out;
}

// Takes upper and lower case digits but only the hyphenated form, without braces.
std::optional<UuidBytes> parseUuidText(std::string_view s) {
    if (s.size() != 36) return std::nullopt;
    UuidBytes out{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        // The same hyphens counted in characters: 4 bytes are 8 digits, so the first is at 8, then
        // 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(s[i]);
        // Each group has an even number of digits, so a pair never straddles a hyphen and i + 1 is
        // at most 35. A hyphen out of place fails as a bad digit.
        const int lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// ---- decoder ----------------------------------------------------------------------------------------

JsonDecoder::JsonDecoder(const JsonValue& value, std::string path) : value_(&value), path_(std::move(path)) {}

void JsonDecoder::fail(std::string_view reason) const { throw JsonError(path_, std::string(reason)); }

// Accepts whole numbers too, which matters because the writer drops the fraction of 1.0. Integers
// beyond 2^53 may be rounded.
double JsonDecoder::asDouble() const {
    if (!value_->is_number()) fail(std::string("expected number, found ") + kindName(*value_));
    return value_->get<double>();
}

std::int64_t JsonDecoder::asInt() const {
    return asInt(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

// Both limits are inclusive. The three stored number kinds are first brought to a signed 64-bit
// value, with inRange noting what did not fit, so that one message covers both failures.
std::int64_t JsonDecoder::asInt(std::int64_t min, std::int64_t max) const {
    std::int64_t v = 0;
    bool inRange = true;
    // Must be asked before is_number_integer(), which is true for unsigned values as well; a
    // number above the signed maximum would then be read as negative.
    if (value_->is_number_unsigned()) {
        const auto u = value_->get<std::uint64_t>();
        inRange = u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        v = inRange ? static_cast<std::int64_t>(u) : 0;
    } else if (value_->is_number_integer()) {
        v = value_->get<std::int64_t>();
    } else if (value_->is_number_float()) {
        const double d = value_->get<double>();
        // 3.0 passes as 3 while 3.5 is refused.
        if (!std::isfinite(d) || std::trunc(d) != d) fail("expected whole number");
        // [-2^63, 2^63) is exactly representable at both ends.
        inRange = d >= -9223372036854775808.0 && d < 9223372036854775808.0;
        // Converting a double that is out of range is undefined, so the cast waits for the check.
        v = inRange ? static_cast<std::int64_t>(d) : 0;
    } else {
        fail(std::string("expected whole number, found ") + kindName(*value_));
    }
    if (!inRange || v < min || v > max)
        fail("expected whole number in " + std::to_string(min) + "..." + std::to_string(max));
    return v;
}

bool JsonDecoder::asBool() const {
    if (!value_->is_boolean()) fail(std::string("expected Boolean, found ") + kindName(*value_));
    return value_->get<bool>();
}

std::string JsonDecoder::asString() const {
    if (!value_->is_string()) fail(std::string("expected string, found ") + kindName(*value_));
    return value_->get<std::string>();
}

// A value that is no string fails in asString() with its own message; text that is a date but
// beyond the clock's range fails here.
SystemTime JsonDecoder::asDate() const {
    const auto t = parseIso8601(asString());
    if (!t) fail("expected ISO-8601 date");
    return *t;
}

UuidBytes JsonDecoder::asUuid() const {
    const auto u = parseUuidText(asString());
    if (!u) fail("expected UUID");
    return *u;
}

// Going through the bytes makes the text uniform: lower case input comes back in upper case, so
// the results can be compared as strings.
std::string JsonDecoder::asUuidString() const { return formatUuidText(asUuid()); }

void JsonDecoder::requireObject() const {
    if (!value_->is_object()) fail(std::string("expected object, found ") + kindName(*value_));
}

// A member that is null counts as absent, here as in at() and optional().
bool JsonDecoder::contains(std::string_view key) const {
    requireObject();
    const auto it = value_->find(key);
    return it != value_->end() && !it->is_null();
}

std::string JsonDecoder::memberPath(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

JsonDecoder JsonDecoder::at(std::string_view key) const {
    requireObject();
    const auto it = value_->find(key);
    // The error carries the path of the member sought, not of the object that lacks it, which is
    // why fail() is not used.
    if (it == value_->end() || it->is_null()) throw JsonError(memberPath(key), "missing");
    return JsonDecoder(*it, memberPath(key));
}

// Only absence gives an empty result; asking a value that is not an object still throws.
std::optional<JsonDecoder> JsonDecoder::optional(std::string_view key) const {
    requireObject();
    const auto it = value_->find(key);
    if (it == value_->end() || it->is_null()) return std::nullopt;
    return JsonDecoder(*it, memberPath(key));
}

void JsonDecoder::requireArray() const {
    if (!value_->is_array()) fail(std::string("expected array, found ") + kindName(*value_));
}

std::size_t JsonDecoder::size() const {
    requireArray();
    return value_->size();
}

// Unlike at(), a null element is handed out, and the reading call then reports "found null".
JsonDecoder JsonDecoder::element(std::size_t index) const {
    requireArray();
    const std::string p = path_ + "[" + std::to_string(index) + "]";
    if (index >= value_->size()) throw JsonError(p, "missing");
    return JsonDecoder((*value_)[index], p);
}

// This and the three below forgive a missing or null member but not one of the wrong type: that
// throws with the member's path.
std::optional<double> JsonDecoder::optionalDouble(std::string_view key) const {
    if (auto d = optional(key)) return d->asDouble();
    return std::nullopt;
}

std::optional<std::int64_t> JsonDecoder::optionalInt(std::string_view key) const {
    if (auto d = optional(key)) return d->asInt();
    return std::nullopt;
}

std::optional<bool> JsonDecoder::optionalBool(std::string_view key) const {
    if (auto d = optional(key)) return d->asBool();
    return std::nullopt;
}

std::optional<std::string> JsonDecoder::optionalString(std::string_view key) const {
    if (auto d = optional(key)) return d->asString();
    return std::nullopt;
}

}  // namespace nw::platform
