/*
 * Gives property-list values their behaviour and moves them between memory, binary, XML and
 * readable text. Each value lives in one variant whose index is its kind, so a strict accessor
 * probes for one alternative and returns a fallback on a mismatch. Input passes a size check and
 * format detection before it reaches the binary or XML reader, and problems come back as an error
 * string in the result. Binary output goes straight to the binary writer, while XML output first
 * builds a libplist tree that is freed once its text is copied. Descriptions come from a separate
 * recursive walk that does not use libplist.
 */
#include "platform/PropertyList.h"

#include "platform/PropertyListBinary.h"
#include "platform/PropertyListXml.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <ostream>
#include <unordered_map>

namespace nw::platform {

const char* plistKindName(PlistKind kind) {
    switch (kind) {
    case PlistKind::Boolean: return "boolean";
    case PlistKind::Integer: return "integer";
    case PlistKind::Real: return "real";
    case PlistKind::String: return "string";
    case PlistKind::Data: return "data";
    case PlistKind::Date: return "date";
    case PlistKind::Array: return "array";
    case PlistKind::Dictionary: return "dictionary";
    case PlistKind::Uid: return "uid";
    }
    // Reached only when kind holds a number outside the enum. With no default label in the switch,
    // compilers can warn when a new kind lacks a case.
    return "unknown";
}

// ---- PlistDate ----

PlistDate PlistDate::fromSystemTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Whole microseconds are kept and anything finer is cut off, so 1.5 s becomes 1500000 and then
    // 1.5 again.
    const auto us = duration_cast<microseconds>(time.time_since_epoch()).count();
    return fromUnixSeconds(static_cast<double>(us) / 1e6);
}

std::chrono::system_clock::time_point PlistDate::toSystemTime() const {
    using namespace std::chrono;
    using Clock = system_clock;
    // Dates the clock cannot hold (it counts 64-bit nanoseconds, years 1677 to 2262) become its
    // earliest or latest time; a NaN date reads as the reference date.
    const double limit = static_cast<double>(duration_cast<microseconds>(Clock::duration::max()).count());
    double us = unixSeconds() * 1e6;
    // NaN compares false with everything, so it would slip past both limit tests and reach
    // llround, whose result is then unspecified.
    if (std::isnan(us)) us = kUnixOffset * 1e6;
    // The limit tests must come before the conversion below: multiplying microseconds up to the
    // clock's finer unit would overflow for dates outside them.
    if (us >= limit) return Clock::time_point::max();
    if (us <= -limit) return Clock::time_point::min();
    return Clock::time_point(duration_cast<Clock::duration>(microseconds(std::llround(us))));
}

// ---- PlistDictionary ----

PlistDictionary::PlistDictionary() = default;
// Going through set gives a repeated key its last value at its first position. Each set scans the
// earlier entries, so this suits short lists.
PlistDictionary::PlistDictionary(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
}
// Repeated keys are resolved through a hash index instead of scans. For a=1, b=2, a=3 the third
// entry overwrites slot 0, which leaves a=3, b=2.
PlistDictionary::PlistDictionary(std::vector<Entry> entries) {
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(entries.size());
    entries_.reserve(entries.size());
    // The index holds views of the kept keys, which stay in place: entries_ never grows past
    // its reserve here.
    for (auto& e : entries) {
        if (const auto it = seen.find(e.first); it != seen.end()) {
            entries_[it->second].second = std::move(e.second);
            continue;
        }
        entries_.push_back(std::move(e));
        // The view must come from the stored key, since the string in e has just been moved out.
        // Short strings keep their characters inside the string object, so moving a stored entry
        // would leave its view dangling.
        seen.emplace(entries_.back().first, entries_.size() - 1);
    }
}
// These members are defaulted here, not in the class, because PropertyList is still incomplete
// there and a vector of entries holding it could not be copied or destroyed.
PlistDictionary::PlistDictionary(const PlistDictionary&) = default;
PlistDictionary::PlistDictionary(PlistDictionary&&) noexcept = default;
PlistDictionary& PlistDictionary::operator=(const PlistDictionary&) = default;
PlistDictionary& PlistDictionary::operator=(PlistDictionary&&) noexcept = default;
PlistDictionary::~PlistDictionary() = default;

// The pointer refers into entries_, so adding a key or erasing one can invalidate it.
const PropertyList* PlistDictionary::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

PropertyList* PlistDictionary::find(std::string_view key) {
    for (auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

// Both arguments are taken by value, so a value copied from an entry of this same dictionary
// survives the reallocation that emplace_back may cause.
void PlistDictionary::set(std::string key, PropertyList value) {
    if (auto* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

// The returned reference is good only until the next insertion or erase. Merely reading a missing
// key through this operator adds it; find does not.
PropertyList& PlistDictionary::operator[](std::string_view key) {
    if (auto* existing = find(key)) return *existing;
    entries_.emplace_back(std::string(key), PropertyList());
    return entries_.back().second;
}

// Later entries shift down by one, which keeps the order of the remaining keys.
bool PlistDictionary::erase(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

std::vector<std::string> PlistDictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

// Equal sizes plus every key of a found in b is enough, because keys are unique within a
// dictionary. Code that edits keys through the iterators must keep them unique.
bool operator==(const PlistDictionary& a, const PlistDictionary& b) {
    if (a.size() != b.size()) return false;
    for (const auto& e : a) {
        const PropertyList* other = b.find(e.first);
        if (!other || !(*other == e.second)) return false;
    }
    return true;
}

// ---- PropertyList ----

PropertyList::PropertyList() : v_(PlistDictionary{}) {}
// A moved-from value keeps its kind, because moving a variant leaves its alternative in place;
// only the content is given up.
PropertyList::PropertyList(const PropertyList&) = default;
PropertyList::PropertyList(PropertyList&&) noexcept = default;
PropertyList& PropertyList::operator=(const PropertyList&) = default;
PropertyList& PropertyList::operator=(PropertyList&&) noexcept = default;
PropertyList::~PropertyList() = default;
PropertyList::PropertyList(PlistArray a) : v_(std::move(a)) {}
PropertyList::PropertyList(PlistDictionary d) : v_(std::move(d)) {}

// The bits are stored in a signed field and the flag records how to read them. 2^63 is stored as
// INT64_MIN with the flag set, while 5 is stored just like a signed 5.
PropertyList PropertyList::unsignedInteger(std::uint64_t u) {
    const bool big = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return PropertyList(PlistInteger{static_cast<std::int64_t>(u), big});
}

bool PropertyList::asBool(bool fallback) const {
    const bool* b = std::get_if<bool>(&v_);
    return b ? *b : fallback;
}

// The unsigned flag is not consulted, so a stored 2^64-1 reads as -1 here. Test
// isUnsignedInteger() first where such values can occur.
std::int64_t PropertyList::asInt(std::int64_t fallback) const {
    const auto* i = std::get_if<PlistInteger>(&v_);
    return i ? i->value : fallback;
}

// This reinterprets the same bits, so a stored -1 reads as 2^64-1.
std::uint64_t PropertyList::asUInt(std::uint64_t fallback) const {
    const auto* i = std::get_if<PlistInteger>(&v_);
    return i ? static_cast<std::uint64_t>(i->value) : fallback;
}

double PropertyList::asDouble(double fallback) const {
    const double* d = std::get_if<double>(&v_);
    return d ? *d : fallback;
}

// The reference points into this value, or to one shared empty string on a mismatch. Copy it
// before assigning to this value.
const std::string& PropertyList::asString() const {
    static const std::string& empty = *new std::string();  // never destroyed: usable during exit
    const auto* s = std::get_if<std::string>(&v_);
    return s ? *s : empty;
}

const PlistData& PropertyList::asData() const {
    static const PlistData& empty = *new PlistData();  // never destroyed: usable during exit
    const auto* d = std::get_if<PlistData>(&v_);
    return d ? *d : empty;
}

PlistDate PropertyList::asDate(PlistDate fallback) const {
    const auto* d = std::get_if<PlistDate>(&v_);
    return d ? *d : fallback;
}

const PlistArray& PropertyList::asArray() const {
    static const PlistArray& empty = *new PlistArray();  // never destroyed: usable during exit
    const auto* a = std::get_if<PlistArray>(&v_);
    return a ? *a : empty;
}

const PlistDictionary& PropertyList::asDictionary() const {
    static const PlistDictionary& empty = *new PlistDictionary();  // never destroyed: usable during exit
    const auto* d = std::get_if<PlistDictionary>(&v_);
    return d ? *d : empty;
}

std::uint64_t PropertyList::asUid(std::uint64_t fallback) const {
    const auto* u = std::get_if<PlistUid>(&v_);
    return u ? u->value : fallback;
}

// The flag decides how the top bit counts. Integers beyond 2^53 may be rounded, since a double has
// 53 bits of precision. Booleans do not count as numbers.
std::optional<double> PropertyList::numberValue() const {
    if (const auto* i = std::get_if<PlistInteger>(&v_))
        return i->isUnsigned ? static_cast<double>(static_cast<std::uint64_t>(i->value)) : static_cast<double>(i->value);
    if (const auto* d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

// After the first line the variant surely holds an array, so std::get cannot throw. Whatever else
// was stored is discarded.
PlistArray& PropertyList::mutableArray() {
    if (!isArray()) v_ = PlistArray{};
    return std::get<PlistArray>(v_);
}

PlistDictionary& PropertyList::mutableDictionary() {
    if (!isDictionary()) v_ = PlistDictionary{};
    return std::get<PlistDictionary>(v_);
}

const PropertyList* PropertyList::get(std::string_view key) const {
    const auto* d = std::get_if<PlistDictionary>(&v_);
    return d ? d->find(key) : nullptr;
}

PropertyList* PropertyList::get(std::string_view key) {
    auto* d = std::get_if<PlistDictionary>(&v_);
    return d ? d->find(key) : nullptr;
}

const PropertyList* PropertyList::at(std::size_t index) const {
    const auto* a = std::get_if<PlistArray>(&v_);
    return (a && index < a->size()) ? &(*a)[index] : nullptr;
}

// A default-constructed value is an empty dictionary, so its first append turns it into an array.
void PropertyList::append(PropertyList value) { mutableArray().push_back(std::move(value)); }

std::size_t PropertyList::size() const {
    if (const auto* a = std::get_if<PlistArray>(&v_)) return a->size();
    if (const auto* d = std::get_if<PlistDictionary>(&v_)) return d->size();
    return 0;
}

// Kinds must match first, so integer 1, real 1.0 and true all differ. Containers compare
// recursively, and a real NaN is unequal even to itself.
bool operator==(const PropertyList& a, const PropertyList& b) {
    if (a.kind() != b.kind()) return false;
    return a.v_ == b.v_;
}

// ---- Conversion to and from libplist ----

namespace {

// plist_free releases a node with all its children, so only the root of a tree needs this owner.
struct PlistDeleter {
    void operator()(void* p) const {
        if (p) plist_free(static_cast<plist_t>(p));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist keeps dates as whole seconds plus microseconds since the reference date, and splits
// the stored double by truncation with a non-negative microsecond part.

void dateToParts(PlistDate date, std::int32_t& sec, std::int32_t& usec) {
    double s = date.secondsSinceReference;
    // Infinities and NaN become the reference date, because converting them to an integer below
    // would be undefined.
    if (!std::isfinite(s)) s = 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    s = std::clamp(s, lo, hi);
    // Rounding down rather than toward zero keeps the microseconds non-negative: -1.25 becomes -2
    // seconds plus 750000 microseconds.
    double whole = std::floor(s);
    long long micro = std::llround((s - whole) * 1e6);
    // Rounding can fill a whole second: 0.9999996 gives 1000000 microseconds, which is carried
    // over as 1 second and 0.
    if (micro >= 1000000) {
        whole += 1;
        micro -= 1000000;
    }
    sec = static_cast<std::int32_t>(std::clamp(whole, lo, hi));
    usec = static_cast<std::int32_t>(micro);
}

// The caller owns the returned node. A child belongs to its parent once it is appended or set, so
// it must not be freed separately.
plist_t toNode(const PropertyList& value) {
    switch (value.kind()) {
    case PlistKind::Boolean: return plist_new_bool(value.asBool() ? 1 : 0);
    case PlistKind::Integer: return plist_new_uint(value.asUInt());
    case PlistKind::Real: return plist_new_real(value.asDouble());
    case PlistKind::String: return plist_new_string(value.asString().c_str());
    case PlistKind::Data: {
        const auto& d = value.asData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case PlistKind::Date: {
        std::int32_t sec = 0, usec = 0;
        dateToParts(value.asDate(), sec, usec);
        return plist_new_date(sec, usec);
    }
    case PlistKind::Array: {
        plist_t a = plist_new_array();
        for (const auto& item : value.asArray()) plist_array_append_item(a, toNode(item));
        return a;
    }
    case PlistKind::Dictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [key, item] : value.asDictionary()) plist_dict_set_item(d, key.c_str(), toNode(item));
        return d;
    }
    case PlistKind::Uid: return plist_new_uid(value.asUid());
    }
    // A variant left without a value by an exception has an index that matches no kind; it ends up
    // here as an empty dictionary.
    return plist_new_dict();
}

// The shortest text that reads back as the same number, written plainly where that is no longer
// (40, 300, 0.1) and with an exponent only where it is shorter (1e+20, 1e-07).
std::string formatDouble(double d) {
    // Handled before to_chars, whose text for NaN can carry a sign or differ between
    // implementations.
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    // The shortest form of a double takes at most 24 characters, so the buffer is ample and this
    // is only a fallback.
    if (ec != std::errc()) return std::to_string(d);
    return std::string(buf, end);
}

std::string isoDate(PlistDate date) {
    // Rounding down puts a time before 1970 in the right second: -0.5 becomes -1, printed as
    // 1969-12-31T23:59:59Z. Fractions of a second are not shown.
    const double unix = std::floor(date.unixSeconds());
    // Beyond the years gmtime can name (and for NaN), the stored seconds themselves.
    if (!(std::fabs(unix) < 1e15)) return formatDouble(date.secondsSinceReference) + " s since 2001-01-01";
    // Below 1e15 seconds, about 32 million years, the year still fits the int in tm.
    const std::time_t t = static_cast<std::time_t>(unix);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// An empty string needs quotes to be visible at all. The unsigned loop variable matters: isalnum
// is undefined for negative char values.
bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '/' || c == '$' || c == ':')) return true;
    return false;
}

// Quoted, with every control character escaped (C0, DEL and the C1 controls U+0080 to U+009F),
// so that a stored string cannot move the cursor or change a terminal, and a NUL shows as one.
std::string quoted(const std::string& s) {
    static const char* hex = "0123456789abcdef";
    // Writes four hex digits of which the first two are zero, so code must be below 0x100. ESC
    // (0x1B) becomes \U001b.
    auto escape = [](std::string& out, unsigned code) {
        out += "\\U00";
        out += hex[(code >> 4) & 0xF];
        out += hex[code & 0xF];
    };
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                escape(out, c);
            } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                       static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
                // In UTF-8 these controls are the byte C2 followed by a byte equal to the code
                // point, so C2 9B becomes \U009b. The increment consumes the second byte, which
                // would otherwise be output again.
                escape(out, static_cast<unsigned char>(s[++i]));
            } else {
                // Other multi-byte characters pass through byte by byte and so stay intact.
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// The caller has already written the indentation of the first line; pad is for the closing bracket
// and inner for the children. For a dictionary with a = [1, 2], the key gets 4 spaces, the numbers
// 8 and the closing parenthesis 4.
void describeInto(const PropertyList& v, std::string& out, int indent) {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    const std::string inner(static_cast<std::size_t>(indent + 1) * 4, ' ');
    switch (v.kind()) {
    case PlistKind::Boolean: out += v.asBool() ? "1" : "0"; break;
    case PlistKind::Integer:
        // The same bits print as 18446744073709551615 with the flag and as -1 without it.
        out += v.isUnsignedInteger() ? std::to_string(v.asUInt()) : std::to_string(v.asInt());
        break;
    case PlistKind::Real: out += formatDouble(v.asDouble()); break;
    case PlistKind::String: out += needsQuotes(v.asString()) ? quoted(v.asString()) : v.asString(); break;
    case PlistKind::Data: {
        static const char* hex = "0123456789abcdef";
        out += "{length = " + std::to_string(v.asData().size()) + ", bytes = 0x";
        for (std::uint8_t byte : v.asData()) {
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
        out += "}";
        break;
    }
    case PlistKind::Date: out += quoted(isoDate(v.asDate())); break;
    case PlistKind::Uid: out += "<CFKeyedArchiverUID>{value = " + std::to_string(v.asUid()) + "}"; break;
    case PlistKind::Array: {
        if (v.asArray().empty()) {
            // The general path below would leave a blank line between the parentheses of an empty
            // array.
            out += "(\n" + pad + ")";
            break;
        }
        out += "(\n";
        bool first = true;
        for (const auto& item : v.asArray()) {
            // Commas go before each item but the first, so none trails; dictionary entries instead
            // each end with their own semicolon.
            if (!first) out += ",\n";
            first = false;
            out += inner;
            describeInto(item, out, indent + 1);
        }
        out += "\n" + pad + ")";
        break;
    }
    case PlistKind::Dictionary: {
        out += "{\n";
        for (const auto& [key, item] : v.asDictionary()) {
            out += inner + (needsQuotes(key) ? quoted(key) : key) + " = ";
            describeInto(item, out, indent + 1);
            out += ";\n";
        }
        out += pad + "}";
        break;
    }
    }
}

}  // namespace

// The binary signature must stand at the very first byte, while XML may follow a UTF-8 byte order
// mark and white space. The length is tested first so that memcmp stays within the input.
std::optional<PlistFormat> PropertyList::detectFormat(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view magic = "bplist00";
    if (bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0) return PlistFormat::Binary;
    std::size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    // One angle bracket is enough here, so HTML is also reported as XML; this result does not mean
    // that the input will parse.
    if (i < bytes.size() && bytes[i] == '<') return PlistFormat::Xml;
    return std::nullopt;
}

PropertyList::ReadResult PropertyList::fromBytes(std::string_view bytes, std::size_t maxBytes) {
    // The explicit span selects the other overload; passing the string view on would call this
    // function again. The bytes are viewed, not copied.
    return fromBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), maxBytes);
}

PropertyList::ReadResult PropertyList::fromBytes(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
    // On the early returns format keeps its default of Binary, so callers should check for a value
    // before relying on it.
    ReadResult result;
    if (bytes.empty()) {
        result.error = "empty input";
        return result;
    }
    // Even a larger maxBytes is held to 4294967295. Input of exactly cap bytes is still accepted.
    const std::size_t cap = std::min<std::size_t>(maxBytes, std::numeric_limits<std::uint32_t>::max());
    if (bytes.size() > cap) {
        result.error = "input of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " + std::to_string(cap) + " bytes";
        return result;
    }
    const auto format = detectFormat(bytes);
    if (!format) {
        result.error = "not a property list (neither binary nor XML)";
        return result;
    }
    if (*format == PlistFormat::Binary) return binary_plist::read(bytes, kMaxDepth, cap);
    return xml_plist::read(bytes, kMaxDepth);
}

std::vector<std::uint8_t> PropertyList::toBinary() const { return binary_plist::write(*this); }

// An empty string means that libplist produced no text; there is no other error signal.
std::string PropertyList::toXml() const {
    // The tree has an owner before the conversion starts, so it is freed even if copying the text
    // throws.
    PlistPtr root(toNode(*this));
    char* out = nullptr;
    std::uint32_t len = 0;
    plist_to_xml(root.get(), &out, &len);
    std::string text;
    if (out) {
        // The buffer belongs to libplist, so its text is copied before the library's own function
        // releases it. The length is passed explicitly, so no terminator is relied on.
        text.assign(out, len);
        plist_to_xml_free(out);
    }
    return text;
}

// A failed XML conversion shows up here as an empty vector.
std::vector<std::uint8_t> PropertyList::serialize(PlistFormat format) const {
    if (format == PlistFormat::Binary) return toBinary();
    const std::string xml = toXml();
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

std::string PropertyList::describe() const {
    std::string out;
    describeInto(*this, out, 0);
    return out;
}

// GoogleTest finds this printer through the namespace of its argument, so it must stay in the same
// namespace as PropertyList.
void PrintTo(const PropertyList& value, std::ostream* os) { *os << value.describe(); }

}  // namespace nw::platform
