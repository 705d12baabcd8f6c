#pragma once
// Property-list values: the value model shared by the user defaults and the keyed archives.
//
// A PropertyList holds exactly one of: Boolean, integer, real, string, data, date, array,
// dictionary or UID (the object references of keyed archives). Booleans, integers and reals are
// separate kinds and never turn into one another here; lenient conversions belong to the callers
// that want them (the user defaults' typed getters).
//
// Dictionaries keep their keys in insertion order (the order read from a file, or the order the
// keys were first set), so a writer controls the order keys appear in its output. Equality of two
// dictionaries ignores the order.
//
// Reading accepts binary ("bplist00") and XML property lists, detected from the first bytes, and
// never throws: a failure is an error value that says why. Writing produces either form.
// Binary files keep every value exactly: dates as stored doubles, unsigned integers above
// INT64_MAX, strings holding NUL characters. Both readers give unsigned integers above INT64_MAX
// as unsigned; the XML writer keeps dates to the whole second and writes strings up to their first
// NUL character (the program writes binary files only). Strings are UTF-8; text that is
// not valid UTF-8 reads with U+FFFD in place of the bad bytes and is written that way too, so a
// written file always reads back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nw::platform {

enum class PlistKind : std::uint8_t { Boolean, Integer, Real, String, Data, Date, Array, Dictionary, Uid };

// "boolean", "integer", "real", "string", "data", "date", "array", "dictionary", "uid".
const char* plistKindName(PlistKind kind);

enum class PlistFormat : std::uint8_t { Binary, Xml };

using PlistData = std::vector<std::uint8_t>;

// A point in time as property lists store it: seconds since 2001-01-01 00:00:00 UTC.
struct PlistDate {
    // Seconds between the Unix epoch and the reference date.
    static constexpr double kUnixOffset = 978307200.0;

    double secondsSinceReference = 0.0;

    static PlistDate fromUnixSeconds(double unixSeconds) { return {unixSeconds - kUnixOffset}; }
    static PlistDate fromSystemTime(std::chrono::system_clock::time_point time);
    static PlistDate now() { return fromSystemTime(std::chrono::system_clock::now()); }
    double unixSeconds() const { return secondsSinceReference + kUnixOffset; }
    std::chrono::system_clock::time_point toSystemTime() const;

    friend bool operator==(const PlistDate&, const PlistDate&) = default;
};

// An object reference inside a keyed archive (an index into its "$objects").
struct PlistUid {
    std::uint64_t value = 0;
    friend bool operator==(const PlistUid&, const PlistUid&) = default;
};

// An integer as stored. Property lists hold 64-bit integers; `isUnsigned` marks a value read or
// made as unsigned (values above INT64_MAX), whose bits are then read with asUInt().
struct PlistInteger {
    std::int64_t value = 0;
    bool isUnsigned = false;
    friend bool operator==(const PlistInteger& a, const PlistInteger& b) { return a.value == b.value; }
};

class PropertyList;
struct PlistReadResult;
using PlistArray = std::vector<PropertyList>;

// Insertion-ordered string-keyed dictionary. Lookups are linear, which suits the small
// dictionaries property lists hold; callers with large key sets keep their own index.
class PlistDictionary {
public:
    using Entry = std::pair<std::string, PropertyList>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    PlistDictionary();
    PlistDictionary(std::initializer_list<Entry> entries);
    // From entries in order, in time linear in their number; of repeated keys the last one counts
    // (kept at the place of the first).
    explicit PlistDictionary(std::vector<Entry> entries);
    PlistDictionary(const PlistDictionary&);
    PlistDictionary(PlistDictionary&&) noexcept;
    PlistDictionary& operator=(const PlistDictionary&);
    PlistDictionary& operator=(PlistDictionary&&) noexcept;
    ~PlistDictionary();

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const PropertyList* find(std::string_view key) const;
    PropertyList* find(std::string_view key);
    // Replaces the value of an existing key in place, or appends a new key.
    void set(std::string key, PropertyList value);
    // The value for the key, inserting an empty dictionary when absent.
    PropertyList& operator[](std::string_view key);
    bool erase(std::string_view key);
    void clear();
    std::vector<std::string> keys() const;

    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    // Same keys with equal values, in any order.
    friend bool operator==(const PlistDictionary& a, const PlistDictionary& b);

private:
    std::vector<Entry> entries_;
};

class PropertyList {
public:
    // Default: an empty dictionary (the usual root of a property list).
    PropertyList();
    PropertyList(const PropertyList&);
    PropertyList(PropertyList&&) noexcept;
    PropertyList& operator=(const PropertyList&);
    PropertyList& operator=(PropertyList&&) noexcept;
    ~PropertyList();
    PropertyList(bool b) : v_(b) {}
    PropertyList(int i) : v_(PlistInteger{i, false}) {}
    PropertyList(long i) : v_(PlistInteger{static_cast<std::int64_t>(i), false}) {}
    PropertyList(long long i) : v_(PlistInteger{static_cast<std::int64_t>(i), false}) {}
    PropertyList(unsigned i) : v_(PlistInteger{static_cast<std::int64_t>(i), false}) {}
    PropertyList(unsigned long i) : v_(unsignedInteger(i).v_) {}
    PropertyList(unsigned long long i) : v_(unsignedInteger(i).v_) {}
    PropertyList(PlistInteger i) : v_(i) {}
    PropertyList(double d) : v_(d) {}
    PropertyList(float f) : v_(static_cast<double>(f)) {}
    PropertyList(const char* s) : v_(std::string(s ? s : "")) {}
    PropertyList(std::string s) : v_(std::move(s)) {}
    PropertyList(std::string_view s) : v_(std::string(s)) {}
    PropertyList(PlistData d) : v_(std::move(d)) {}
    PropertyList(PlistDate d) : v_(d) {}
    PropertyList(PlistArray a);
    PropertyList(PlistDictionary d);
    PropertyList(PlistUid u) : v_(u) {}

    // Unsigned integers above INT64_MAX keep their bits and are marked unsigned.
    static PropertyList unsignedInteger(std::uint64_t u);
    static PropertyList data(std::span<const std::uint8_t> bytes) { return PlistData(bytes.begin(), bytes.end()); }
    static PropertyList array() { return PlistArray{}; }
    static PropertyList dictionary() { return PlistDictionary{}; }

    PlistKind kind() const { return static_cast<PlistKind>(v_.index()); }
    const char* kindName() const { return plistKindName(kind()); }
    bool isBool() const { return kind() == PlistKind::Boolean; }
    bool isInteger() const { return kind() == PlistKind::Integer; }
    bool isReal() const { return kind() == PlistKind::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return kind() == PlistKind::String; }
    bool isData() const { return kind() == PlistKind::Data; }
    bool isDate() const { return kind() == PlistKind::Date; }
    bool isArray() const { return kind() == PlistKind::Array; }
    bool isDictionary() const { return kind() == PlistKind::Dictionary; }
    bool isUid() const { return kind() == PlistKind::Uid; }
    bool isUnsignedInteger() const { return isInteger() && std::get<PlistInteger>(v_).isUnsigned; }

    // Strict accessors: the value when the kind matches, otherwise the fallback (or an empty value
    // for the reference-returning ones). No conversion between kinds.
    bool asBool(bool fallback = false) const;
    std::int64_t asInt(std::int64_t fallback = 0) const;
    std::uint64_t asUInt(std::uint64_t fallback = 0) const;
    double asDouble(double fallback = 0.0) const;
    const std::string& asString() const;
    const PlistData& asData() const;
    PlistDate asDate(PlistDate fallback = {}) const;
    const PlistArray& asArray() const;
    const PlistDictionary& asDictionary() const;
    std::uint64_t asUid(std::uint64_t fallback = 0) const;
    // An integer or real as a double; nothing for other kinds.
    std::optional<double> numberValue() const;

    // Mutable containers: turns the value into an empty container of that kind first when it
    // holds anything else.
    PlistArray& mutableArray();
    PlistDictionary& mutableDictionary();

    // Dictionary lookup: nullptr when this is not a dictionary or the key is absent.
    const PropertyList* get(std::string_view key) const;
    PropertyList* get(std::string_view key);
    bool contains(std::string_view key) const { return get(key) != nullptr; }
    // Array element: nullptr when this is not an array or the index is out of range.
    const PropertyList* at(std::size_t index) const;
    // Dictionary member for writing (makes this a dictionary when it is not one).
    PropertyList& operator[](std::string_view key) { return mutableDictionary()[key]; }
    void set(std::string key, PropertyList value) { mutableDictionary().set(std::move(key), std::move(value)); }
    void append(PropertyList value);
    // Number of elements of an array or entries of a dictionary; 0 for scalars.
    std::size_t size() const;

    friend bool operator==(const PropertyList& a, const PropertyList& b);

    // ---- Reading and writing ----
    static constexpr std::size_t kDefaultMaxBytes = 64u * 1024u * 1024u;
    // Nesting deeper than this is refused when reading.
    static constexpr int kMaxDepth = 512;

    using ReadResult = PlistReadResult;

    // Binary when the bytes start with "bplist00", XML when they look like XML, otherwise an
    // error. Input longer than maxBytes is refused. In XML input a dictionary holding only
    // "CF$UID" with an integer reads as a UID, the way keyed archives write references in XML.
    static ReadResult fromBytes(std::span<const std::uint8_t> bytes, std::size_t maxBytes = kDefaultMaxBytes);
    static ReadResult fromBytes(std::string_view bytes, std::size_t maxBytes = kDefaultMaxBytes);
    static std::optional<PlistFormat> detectFormat(std::span<const std::uint8_t> bytes);

    std::vector<std::uint8_t> toBinary() const;
    std::string toXml() const;
    std::vector<std::uint8_t> serialize(PlistFormat format) const;

    // Short human-readable description, used by the defaults tool and in log lines
    // (strings quoted, data in hex, dates in ISO-8601).
    std::string describe() const;

private:
    using Storage = std::variant<bool, PlistInteger, double, std::string, PlistData, PlistDate, PlistArray,
                                 PlistDictionary, PlistUid>;
    Storage v_;
};

// PlistDictionary's element access needs PropertyList complete.
inline std::size_t PlistDictionary::size() const { return entries_.size(); }
inline bool PlistDictionary::empty() const { return entries_.empty(); }
inline void PlistDictionary::clear() { entries_.clear(); }
inline PlistDictionary::iterator PlistDictionary::begin() { return entries_.begin(); }
inline PlistDictionary::iterator PlistDictionary::end() { return entries_.end(); }
inline PlistDictionary::const_iterator PlistDictionary::begin() const { return entries_.begin(); }
inline PlistDictionary::const_iterator PlistDictionary::end() const { return entries_.end(); }

// For test failure messages.
void PrintTo(const PropertyList& value, std::ostream* os);

// The outcome of reading a property list: the value, or why there is none.
struct PlistReadResult {
    std::optional<PropertyList> value;
    PlistFormat format = PlistFormat::Binary;
    std::string error;  // why reading failed; empty on success
    std::size_t repairedStrings = 0;  // strings and keys whose invalid UTF-8 was replaced by U+FFFD

    explicit operator bool() const { return value.has_value(); }
    const PropertyList& operator*() const { return *value; }
    const PropertyList* operator->() const { return &*value; }
};

}  // namespace nw::platform
