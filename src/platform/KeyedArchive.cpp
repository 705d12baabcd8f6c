/*
 * Turns ArchiveValue trees into a property list in the NSKeyedArchiver layout and back. Objects
 * lie in one flat "$objects" table and refer to each other by index, with index 0 standing for
 * nil. Writing recurses through encode, which hands registered program classes a dictionary to
 * fill through the encode... calls. Reading runs decodeUid, decodeFresh and decodeClassed, and a
 * registered class's decoder re-enters decodeUid through decodeObject. Both directions need the
 * program's classes to be in ArchiveClassRegistry first. While reading, stacks hold the allow-list
 * and the object count in force, and each index is decoded once and then reused.
 */
#include "platform/KeyedArchive.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace nw::platform {

namespace {

// The reader compares this name exactly and refuses an archive with another one.
constexpr const char* kArchiverName = "NSKeyedArchiver";
// Written to each archive; the reader requires "$version" to be an integer but does not compare
// its value.
constexpr std::int64_t kArchiveVersion = 100000;
// Text of entry 0. The reader insists on it, because a reference to index 0 is taken as nil
// without looking at the entry.
constexpr const char* kNullMarker = "$null";

// Keys the coder uses itself start with "$"; a program key that does is stored with one more "$".
std::string escapeKey(std::string_view key) {
    // "$class" becomes "$$class", so a program key cannot overwrite the "$class" reference stored
    // in the same dictionary. KeyedUnarchiver::valueFor applies the same escape, so both sides
    // must change together.
    if (!key.empty() && key.front() == '$') return "$" + std::string(key);
    return std::string(key);
}

// ---- geometry text ----------------------------------------------------------------------------------

std::string pointText(double x, double y) {
    // 1.0 and 2.5 give "{1, 2.5}". Sizes use the same form, with width first.
    return "{" + formatShortestDouble(x) + ", " + formatShortestDouble(y) + "}";
}

// Origin first, then size: origin (0, 0) with size 10 by 20 gives "{{0, 0}, {10, 20}}".
std::string rectText(const Rect& r) {
    return "{" + pointText(r.origin.x, r.origin.y) + ", " + pointText(r.size.width, r.size.height) + "}";
}

// Reads exactly `count` numbers separated by braces, commas and blanks. "nan", "inf" and "-inf"
// read as such: the writer writes them for values that are not finite.
bool parseNumbers(std::string_view text, std::size_t count, double* out) {
    // The nesting itself is not checked: "{{1, 2}, {3, 4}}" and "1 2 3 4" both read as four
    // numbers. out needs room for count values and may be partly filled when the result is false.
    std::size_t n = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char c = *p;
        if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++p;
            continue;
        }
        // Tested before the number is read, so a surplus number fails the text and nothing is
        // written past the end of out.
        if (n == count) return false;
        if (c == '+') ++p;  // from_chars takes no plus sign
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        // Covers text that is no number as well as one too large for a double, such as "1e999".
        if (r.ec != std::errc()) return false;
        out[n++] = v;
        p = r.ptr;
    }
    // Too few numbers fail as well; empty text with a count of 2 ends here with n at 0.
    return n == count;
}

// ---- colour text --------------------------------------------------------------------------------------

PlistData componentText(std::initializer_list<double> components) {
    // Joins the numbers with single blanks, so 0.5 and 1 give the bytes of "0.5 1" followed by a
    // NUL.
    std::string s;
    for (double c : components) {
        if (!s.empty()) s += ' ';
        s += formatShortestDouble(c);
    }
    PlistData d(s.begin(), s.end());
    // The closing NUL is part of the stored data; parseComponents stops at it.
    d.push_back(0);
    return d;
}

// Up to `max` numbers separated by blanks, ending at the data's end or a NUL; non-finite ones as
// parseNumbers reads them.
std::vector<double> parseComponents(const PlistData& data, std::size_t max) {
    // Unlike parseNumbers, this ignores numbers beyond max and leaves it to the caller to judge
    // how many it got.
    std::vector<double> out;
    const char* p = reinterpret_cast<const char*>(data.data());
    const char* end = p + data.size();
    // Without a NUL the end of the data bounds the scan, so unterminated text reads too.
    if (const void* nul = std::memchr(p, 0, data.size())) end = static_cast<const char*>(nul);
    while (p < end && out.size() < max) {
        if (*p == ' ' || *p == '\t' || *p == '\n') {
            ++p;
            continue;
        }
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        // One bad number discards those already read; the empty result then fails the caller's
        // minimum count.
        if (r.ec != std::errc()) return {};
        out.push_back(v);
        p = r.ptr;
    }
    return out;
}

// ---- index-set varints ------------------------------------------------------------------------------

void appendVarint(PlistData& out, std::uint64_t v) {
    // Writes seven bits per byte, lowest group first, with the top bit set on all but the last
    // byte. 300 is 0b10'0101100: the low group 0x2C goes out as 0xAC, then the remaining 2 as
    // 0x02. Testing v at the end of the loop makes zero still produce one byte.
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(b);
    } while (v);
}

// Inverse of appendVarint. pos moves past each byte consumed, so successive calls walk through a
// run of numbers. On false, pos and v are left partway and should not be used.
bool readVarint(const PlistData& data, std::size_t& pos, std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= data.size()) return false;
        const std::uint8_t b = data[pos++];
        const std::uint64_t bits = b & 0x7F;
        // Nine bytes supply 63 bits, so the tenth may add just one; a larger value there would be
        // shifted out and lost without notice.
        if (shift == 63 && bits > 1) return false;  // beyond 64 bits
        v |= bits << shift;
        if (!(b & 0x80)) return true;
    }
    // Reached when the tenth byte still announces another one.
    return false;
}

// ---- built-in classes ---------------------------------------------------------------------------------

struct BuiltinClass {
    // Class name as it stands in an archive, compared after any renaming by classNameMap.
    const char* name;
    // Shared by the mutable and immutable variants, so decodeClassed needs one branch for both and
    // an allow-list one entry.
    const char* family;  // the allow-list name
};

// A name found here is decoded by decodeClassed itself; other names go to ArchiveClassRegistry. An
// entry with a new family also needs a branch in decodeClassed, or its objects are refused as
// malformed.
constexpr BuiltinClass kBuiltins[] = {
    {"NSArray", archive_class::Array},           {"NSMutableArray", archive_class::Array},
    {"NSDictionary", archive_class::Dictionary}, {"NSMutableDictionary", archive_class::Dictionary},
    {"NSString", archive_class::String},         {"NSMutableString", archive_class::String},
    {"NSData", archive_class::Data},             {"NSMutableData", archive_class::Data},
    {"NSUUID", archive_class::Uuid},             {"NSValue", archive_class::Value},
    {"NSColor", archive_class::Color},           {"NSIndexSet", archive_class::IndexSet},
    {"NSMutableIndexSet", archive_class::IndexSet}, {"NSNull", archive_class::Null},
};

const char* builtinFamily(std::string_view name) {
    for (const auto& b : kBuiltins)
        if (name == b.name) return b.family;
    // Null means "not built in" and is what sends decodeClassed to the registry.
    return nullptr;
}

// Erases the payload's type but keeps its proper deleter. From here on kind_ alone tells what the
// payload is, so a constructor must set a kind that matches the cast in the corresponding as...
// method.
template <class T>
std::shared_ptr<const void> share(T value) {
    return std::make_shared<const T>(std::move(value));
}

}  // namespace

// ---- ArchiveValue ---------------------------------------------------------------------------------------

ArchiveValue::ArchiveValue(bool b) : kind_(Kind::Boolean), int_(b ? 1 : 0) {}
ArchiveValue::ArchiveValue(std::int64_t i) : kind_(Kind::Integer), int_(i) {}
// Slots a kind does not use are set to zero, which lets operator== compare all four for each
// scalar kind.
ArchiveValue::ArchiveValue(double d) : kind_(Kind::Real), scalars_{d, 0, 0, 0} {}
ArchiveValue::ArchiveValue(std::string s) : kind_(Kind::String), payload_(share(std::move(s))) {}
ArchiveValue::ArchiveValue(PlistData d) : kind_(Kind::Data), payload_(share(std::move(d))) {}
ArchiveValue::ArchiveValue(ArrayType a) : kind_(Kind::Array), payload_(share(std::move(a))) {}
ArchiveValue::ArchiveValue(DictionaryType d) : kind_(Kind::Dictionary), payload_(share(std::move(d))) {}
ArchiveValue::ArchiveValue(const UuidBytes& u) : kind_(Kind::Uuid), payload_(share(u)) {}
ArchiveValue::ArchiveValue(Point p) : kind_(Kind::Point), scalars_{p.x, p.y, 0, 0} {}
ArchiveValue::ArchiveValue(Size s) : kind_(Kind::Size), scalars_{s.width, s.height, 0, 0} {}
ArchiveValue::ArchiveValue(Rect r)
    : kind_(Kind::Rect), scalars_{r.origin.x, r.origin.y, r.size.width, r.size.height} {}
// The order top, left, bottom, right must match asEdgeInsets, which reads the slots back by
// position.
ArchiveValue::ArchiveValue(EdgeInsets e) : kind_(Kind::EdgeInsets), scalars_{e.top, e.left, e.bottom, e.right} {}
// The colour space travels in int_, since the four scalars are taken by the components; equality
// therefore compares both.
ArchiveValue::ArchiveValue(ArchivedColor c)
    : kind_(Kind::Color), int_(static_cast<std::int64_t>(c.space)), scalars_{c.red, c.green, c.blue, c.alpha} {}
ArchiveValue::ArchiveValue(IndexRanges ranges) : kind_(Kind::IndexSet), payload_(share(std::move(ranges))) {}

// type must be the one the class is registered under, because encode, className and objectAs look
// the class up by it. The pointer should address the whole object: encode uses that address to
// recognise an object it has already written. A null pointer gives a default value instead of an
// empty object.
ArchiveValue ArchiveValue::fromObject(std::shared_ptr<void> mostDerived, std::type_index type) {
    ArchiveValue v;
    if (!mostDerived) return v;
    v.kind_ = Kind::Object;
    v.object_ = std::move(mostDerived);
    v.objectType_ = type;
    return v;
}

// A void pointer cannot be cast to a base directly, since a base part may lie at another address
// than the whole object. The registered convert function for that base makes the adjustment; an
// unregistered class or an unlisted base gives null.
std::shared_ptr<void> ArchiveValue::objectAs(std::type_index wanted) const {
    if (wanted == objectType_) return object_;
    const auto cls = ArchiveClassRegistry::shared().byType(objectType_);
    if (!cls) return nullptr;
    for (const auto& [type, convert] : cls->bases)
        if (type == wanted) return convert(object_);
    return nullptr;
}

// Names a built-in value by its family, and a program object by its registered name.
std::string ArchiveValue::className() const {
    switch (kind_) {
    case Kind::Null: return archive_class::Null;
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Real: return archive_class::Number;
    case Kind::String: return archive_class::String;
    case Kind::Data: return archive_class::Data;
    case Kind::Array: return archive_class::Array;
    case Kind::Dictionary: return archive_class::Dictionary;
    case Kind::Uuid: return archive_class::Uuid;
    case Kind::Point:
    case Kind::Size:
    case Kind::Rect:
    case Kind::EdgeInsets: return archive_class::Value;
    case Kind::Color: return archive_class::Color;
    case Kind::IndexSet: return archive_class::IndexSet;
    case Kind::Object: {
        const auto cls = ArchiveClassRegistry::shared().byType(objectType_);
        // An unregistered class falls back to the type's implementation-defined name, which suits
        // messages but is not a stable identifier.
        return cls ? cls->name : std::string(objectType_.name());
    }
    }
    return {};
}

// No conversion takes place: an Integer holding 1 gives no value here.
std::optional<bool> ArchiveValue::asBool() const {
    if (kind_ != Kind::Boolean) return std::nullopt;
    return int_ != 0;
}
std::optional<std::int64_t> ArchiveValue::asInt() const {
    if (kind_ != Kind::Integer) return std::nullopt;
    return int_;
}
// The one numeric accessor that converts: Integer 3 reads as 3.0, while asInt refuses a Real.
// Integers beyond 2^53 may be rounded.
std::optional<double> ArchiveValue::asDouble() const {
    if (kind_ == Kind::Real) return scalars_.a;
    if (kind_ == Kind::Integer) return static_cast<double>(int_);
    return std::nullopt;
}
// The result points into the payload, so it must not outlive the values that share it. The other
// pointer-returning accessors behave alike.
const std::string* ArchiveValue::asString() const {
    return kind_ == Kind::String ? static_cast<const std::string*>(payload_.get()) : nullptr;
}
const PlistData* ArchiveValue::asData() const {
    return kind_ == Kind::Data ? static_cast<const PlistData*>(payload_.get()) : nullptr;
}
const ArchiveValue::ArrayType* ArchiveValue::asArray() const {
    return kind_ == Kind::Array ? static_cast<const ArrayType*>(payload_.get()) : nullptr;
}
const ArchiveValue::DictionaryType* ArchiveValue::asDictionary() const {
    return kind_ == Kind::Dictionary ? static_cast<const DictionaryType*>(payload_.get()) : nullptr;
}
std::optional<UuidBytes> ArchiveValue::asUuid() const {
    if (kind_ != Kind::Uuid) return std::nullopt;
    return *static_cast<const UuidBytes*>(payload_.get());
}
std::optional<Point> ArchiveValue::asPoint() const {
    if (kind_ != Kind::Point) return std::nullopt;
    return Point{scalars_.a, scalars_.b};
}
std::optional<Size> ArchiveValue::asSize() const {
    if (kind_ != Kind::Size) return std::nullopt;
    return Size{scalars_.a, scalars_.b};
}
std::optional<Rect> ArchiveValue::asRect() const {
    if (kind_ != Kind::Rect) return std::nullopt;
    return Rect{Point{scalars_.a, scalars_.b}, Size{scalars_.c, scalars_.d}};
}
std::optional<EdgeInsets> ArchiveValue::asEdgeInsets() const {
    if (kind_ != Kind::EdgeInsets) return std::nullopt;
    return EdgeInsets{scalars_.a, scalars_.b, scalars_.c, scalars_.d};
}
std::optional<ArchivedColor> ArchiveValue::asColor() const {
    if (kind_ != Kind::Color) return std::nullopt;
    return ArchivedColor{static_cast<ArchivedColorSpace>(int_), scalars_.a, scalars_.b, scalars_.c, scalars_.d};
}
const IndexRanges* ArchiveValue::asIndexSet() const {
    return kind_ == Kind::IndexSet ? static_cast<const IndexRanges*>(payload_.get()) : nullptr;
}

// A linear search in stored order: of duplicate keys the first wins, and keys that are not strings
// are passed over. A value that is no dictionary gives null, just like a missing key.
const ArchiveValue* ArchiveValue::find(std::string_view key) const {
    const DictionaryType* d = asDictionary();
    if (!d) return nullptr;
    for (const auto& [k, v] : *d)
        if (const std::string* s = k.asString(); s && *s == key) return &v;
    return nullptr;
}

// Kinds must match first, so Integer 1 and Real 1.0 differ although asDouble gives the same number
// for both.
bool operator==(const ArchiveValue& a, const ArchiveValue& b) {
    using Kind = ArchiveValue::Kind;
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case Kind::Null: return true;
    case Kind::Boolean:
    case Kind::Integer: return a.int_ == b.int_;
    case Kind::Real:
    case Kind::Point:
    case Kind::Size:
    case Kind::Rect:
    case Kind::EdgeInsets: return a.scalars_ == b.scalars_;
    case Kind::Color: return a.int_ == b.int_ && a.scalars_ == b.scalars_;
    case Kind::String: return *a.asString() == *b.asString();
    case Kind::Data: return *a.asData() == *b.asData();
    case Kind::Array: return *a.asArray() == *b.asArray();
    // Pairs are compared in stored order, so two dictionaries with the same pairs in a different
    // order are unequal.
    case Kind::Dictionary: return *a.asDictionary() == *b.asDictionary();
    case Kind::Uuid: return a.asUuid() == b.asUuid();
    case Kind::IndexSet: return *a.asIndexSet() == *b.asIndexSet();
    // Program objects are equal when they are the same instance; their contents are not compared.
    case Kind::Object: return a.object_ == b.object_;
    }
    return false;
}

// ---- registry -------------------------------------------------------------------------------------------

ArchiveClassRegistry& ArchiveClassRegistry::shared() {
    // Built on the first call, and the language guarantees that concurrent first calls construct
    // it once.
    static ArchiveClassRegistry registry;
    return registry;
}

// Registering a name again replaces the earlier class in both maps.
void ArchiveClassRegistry::insert(std::shared_ptr<const ArchiveClass> cls) {
    std::lock_guard lock(mutex_);
    // The old type must go first: with the same type registered again, erasing after the insertion
    // would remove the new entry.
    if (auto old = byName_.find(cls->name); old != byName_.end()) byType_.erase(old->second->type);
    // Takes a copy of the pointer, because the next line moves cls away.
    byType_[cls->type] = cls;
    byName_[cls->name] = std::move(cls);
}

// The returned pointer shares ownership, so the class description stays valid after the lock is
// released, even if another registration replaces it.
std::shared_ptr<const ArchiveClass> ArchiveClassRegistry::byName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

std::shared_ptr<const ArchiveClass> ArchiveClassRegistry::byType(std::type_index type) const {
    std::lock_guard lock(mutex_);
    const auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// ---- archiving ------------------------------------------------------------------------------------------

ArchiveResult KeyedArchiver::archivedData(const ArchiveValue& root, PlistFormat format) {
    // The non-throwing front of archivedPropertyList: a failure in encoding or serializing leaves
    // data untouched and puts the message in error.
    ArchiveResult result;
    try {
        result.data = archivedPropertyList(root).serialize(format);
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

PropertyList KeyedArchiver::archivedPropertyList(const ArchiveValue& root) {
    // A fresh archiver per archive, since the index tables for strings, classes and objects mean
    // something for one "$objects" array alone.
    KeyedArchiver a;
    // Must be the first entry, so that index 0 is taken before any real object is added.
    a.objects_.emplace_back(kNullMarker);
    // Has to finish before objects_ is moved into the archive below. A null root yields index 0.
    const PlistUid rootUid = a.encode(root, false);
    PlistDictionary top;
    top.set("root", rootUid);
    PlistDictionary archive;
    archive.set("$version", PropertyList(kArchiveVersion));
    archive.set("$objects", std::move(a.objects_));
    archive.set("$archiver", kArchiverName);
    archive.set("$top", std::move(top));
    return archive;
}

// The empty dictionary holds the place until the caller assigns the finished one. Callers keep the
// index and not a reference, because encoding the contents appends to objects_.
PlistUid KeyedArchiver::reserve() {
    objects_.emplace_back(PlistDictionary{});
    return PlistUid{objects_.size() - 1};
}

// Equal strings share one entry, including the text of points, sizes and rectangles: two points at
// the origin refer to the same "{0, 0}". The marker in entry 0 was not added through here, so a
// program string "$null" gets its own entry and is not mistaken for nil.
PlistUid KeyedArchiver::uidForString(const std::string& s) {
    if (const auto it = strings_.find(s); it != strings_.end()) return PlistUid{it->second};
    objects_.emplace_back(s);
    strings_.emplace(s, objects_.size() - 1);
    return PlistUid{objects_.size() - 1};
}

// Each class name is described once. When the name is already known, classes is ignored and the
// chain from the first call stands.
PlistUid KeyedArchiver::uidForClass(const std::string& name, const std::vector<std::string>& classes) {
    if (const auto it = classes_.find(name); it != classes_.end()) return PlistUid{it->second};
    PlistArray chain;
    for (const auto& c : classes) chain.emplace_back(c);
    PlistDictionary d;
    d.set("$classes", std::move(chain));
    d.set("$classname", name);
    objects_.emplace_back(std::move(d));
    classes_.emplace(name, objects_.size() - 1);
    return PlistUid{objects_.size() - 1};
}

// The dictionary of the object being encoded right now. It is there only while a registered
// class's encode function runs, so the encode... calls work nowhere else.
PlistDictionary& KeyedArchiver::frame() {
    if (frames_.empty()) throw KeyedArchiveError("encode called outside an object's coder");
    return *frames_.back();
}

// Appends value and whatever it refers to, and returns its index. inContainer matters for null
// alone and is passed as true for array elements and dictionary keys and values.
PlistUid KeyedArchiver::encode(const ArchiveValue& value, bool inContainer) {
    using Kind = ArchiveValue::Kind;
    // Objects that are dictionaries: reserve the index first (the object precedes its contents),
    // fill the dictionary, then add the class after the contents.
    auto classed = [this](const std::vector<std::string>& classes, auto&& fill) {
        const PlistUid uid = reserve();
        PlistDictionary d;
        fill(d);
        d.set("$class", uidForClass(classes.front(), classes));
        // Assigned by index after fill has run, as nested encode calls may have grown objects_ in
        // the meantime.
        objects_[uid.value] = std::move(d);
        return uid;
    };
    // Numbers and data are not shared: the same integer encoded twice takes two entries.
    auto plain = [this](PropertyList v) {
        objects_.push_back(std::move(v));
        return PlistUid{objects_.size() - 1};
    };
    static const std::vector<std::string> kValue{"NSValue", "NSObject"};

    switch (value.kind()) {
    case Kind::Null:
        // Under a key nil is index 0, but inside an array or dictionary it becomes an NSNull
        // object. The reader turns both into the same null value.
        if (!inContainer) return PlistUid{0};
        return classed({"NSNull", "NSObject"}, [](PlistDictionary&) {});
    case Kind::Boolean: return plain(*value.asBool());
    case Kind::Integer: return plain(PropertyList(*value.asInt()));
    case Kind::Real: return plain(*value.asDouble());
    case Kind::String: return uidForString(*value.asString());
    case Kind::Data: return plain(*value.asData());
    case Kind::Array:
        return classed({"NSArray", "NSObject"}, [&](PlistDictionary& d) {
            PlistArray refs;
            for (const auto& e : *value.asArray()) refs.emplace_back(encode(e, true));
            d.set("NS.objects", std::move(refs));
        });
    case Kind::Dictionary:
        return classed({"NSDictionary", "NSObject"}, [&](PlistDictionary& d) {
            PlistArray keys, objects;
            // Two passes, so the entries for all keys come before those for the values; the two
            // lists pair up by position.
            for (const auto& kv : *value.asDictionary()) keys.emplace_back(encode(kv.first, true));
            for (const auto& kv : *value.asDictionary()) objects.emplace_back(encode(kv.second, true));
            d.set("NS.keys", std::move(keys));
            d.set("NS.objects", std::move(objects));
        });
    case Kind::Uuid:
        return classed({"NSUUID", "NSObject"}, [&](PlistDictionary& d) {
            const UuidBytes u = *value.asUuid();
            d.set("NS.uuidbytes", PlistData(u.begin(), u.end()));
        });
    case Kind::Point:
        return classed(kValue, [&](PlistDictionary& d) {
            const Point p = *value.asPoint();
            d.set("NS.pointval", uidForString(pointText(p.x, p.y)));
            // "NS.special" tells the reader which geometry the value holds: 1 point, 2 size, 3
            // rectangle, 12 edge insets. The numbers must agree with the switch in decodeClassed.
            d.set("NS.special", 1);
        });
    case Kind::Size:
        return classed(kValue, [&](PlistDictionary& d) {
            const Size s = *value.asSize();
            d.set("NS.sizeval", uidForString(pointText(s.width, s.height)));
            d.set("NS.special", 2);
        });
    case Kind::Rect:
        return classed(kValue, [&](PlistDictionary& d) {
            d.set("NS.rectval", uidForString(rectText(*value.asRect())));
            d.set("NS.special", 3);
        });
    case Kind::EdgeInsets:
        return classed(kValue, [&](PlistDictionary& d) {
            // Edge insets are stored as four separate numbers and not as text like the other
            // geometry.
            const EdgeInsets e = *value.asEdgeInsets();
            d.set("NS.edgeval.top", e.top);
            d.set("NS.edgeval.left", e.left);
            d.set("NS.edgeval.bottom", e.bottom);
            d.set("NS.edgeval.right", e.right);
            d.set("NS.special", 12);
        });
    case Kind::Color:
        return classed({"NSColor", "NSObject"}, [&](PlistDictionary& d) {
            const ArchivedColor c = *value.asColor();
            d.set("NSColorSpace", static_cast<int>(c.space));
            // A white space has a single level, taken from red; green and blue are not written. An
            // alpha of exactly 1 is left out, since the reader fills in 1.0: level 0.5 with alpha
            // 1 gives "0.5", with alpha 0.25 "0.5 0.25".
            const bool white = c.space == ArchivedColorSpace::CalibratedWhite || c.space == ArchivedColorSpace::DeviceWhite;
            if (white)
                d.set("NSWhite", c.alpha == 1 ? componentText({c.red}) : componentText({c.red, c.alpha}));
            else
                d.set("NSRGB", c.alpha == 1 ? componentText({c.red, c.green, c.blue})
                                            : componentText({c.red, c.green, c.blue, c.alpha}));
        });
    case Kind::IndexSet:
        return classed({"NSIndexSet", "NSObject"}, [&](PlistDictionary& d) {
            // The layout depends on the number of ranges. None writes the count alone, one writes
            // location and length as plain numbers, and more pack location and length pairs as
            // varints: ranges (2, 3) and (300, 1) become the bytes 02 03 AC 02 01.
            const IndexRanges& ranges = *value.asIndexSet();
            d.set("NSRangeCount", PropertyList(static_cast<std::int64_t>(ranges.size())));
            if (ranges.size() == 1) {
                // Kept unsigned, because a location may lie above the int64 range.
                d.set("NSLocation", PropertyList::unsignedInteger(ranges[0].location));
                d.set("NSLength", PropertyList::unsignedInteger(ranges[0].length));
            } else if (ranges.size() > 1) {
                PlistData bytes;
                for (const auto& r : ranges) {
                    appendVarint(bytes, r.location);
                    appendVarint(bytes, r.length);
                }
                d.set("NSRangeData", classed({"NSMutableData", "NSData", "NSObject"},
                                             [&](PlistDictionary& data) { data.set("NS.data", std::move(bytes)); }));
            }
        });
    case Kind::Object: {
        // The address is the object's identity, so an object reached twice is written once and
        // stays one object when read. Objects must therefore stay alive until the archive is
        // complete; a reused address would be taken for the earlier object.
        const void* identity = value.objectPointer().get();
        if (const auto it = programObjects_.find(identity); it != programObjects_.end()) return PlistUid{it->second};
        const auto cls = ArchiveClassRegistry::shared().byType(value.objectType());
        if (!cls)
            throw KeyedArchiveError(std::string("no archive class is registered for ") + value.objectType().name());
        const PlistUid uid = reserve();
        // Recorded before the contents are encoded: an object that leads back to itself then finds
        // its index instead of recursing without end. KeyedUnarchiver refuses to read such a
        // cycle.
        programObjects_.emplace(identity, uid.value);
        PlistDictionary d;
        // Directs the encode... calls made by the class to this dictionary. Nested objects push
        // their own, so the stack has to be popped before the class reference is added.
        frames_.push_back(&d);
        cls->encode(identity, *this);
        frames_.pop_back();
        d.set("$class", uidForClass(cls->name, cls->classes));
        objects_[uid.value] = std::move(d);
        return uid;
    }
    }
    return PlistUid{0};
}

// Integers, doubles, Booleans and bytes sit directly in the object's dictionary, while strings and
// geometry are stored as references to entries. The decode... methods depend on this difference.
void KeyedArchiver::encodeInt(std::int64_t value, std::string_view key) { frame().set(escapeKey(key), PropertyList(value)); }
void KeyedArchiver::encodeDouble(double value, std::string_view key) { frame().set(escapeKey(key), value); }
void KeyedArchiver::encodeBool(bool value, std::string_view key) { frame().set(escapeKey(key), value); }
void KeyedArchiver::encodeBytes(std::span<const std::uint8_t> bytes, std::string_view key) {
    frame().set(escapeKey(key), PropertyList::data(bytes));
}
void KeyedArchiver::encodeString(std::string_view value, std::string_view key) {
    // Fetching the frame first makes a call outside a coder throw before a string entry is added.
    PlistDictionary& f = frame();
    f.set(escapeKey(key), uidForString(std::string(value)));
}
void KeyedArchiver::encodePoint(Point value, std::string_view key) {
    PlistDictionary& f = frame();
    f.set(escapeKey(key), uidForString(pointText(value.x, value.y)));
}
void KeyedArchiver::encodeSize(Size value, std::string_view key) {
    PlistDictionary& f = frame();
    f.set(escapeKey(key), uidForString(pointText(value.width, value.height)));
}
void KeyedArchiver::encodeRect(Rect value, std::string_view key) {
    PlistDictionary& f = frame();
    f.set(escapeKey(key), uidForString(rectText(value)));
}
void KeyedArchiver::encodeObject(const ArchiveValue& value, std::string_view key) {
    // Remains this object's dictionary although encode pushes and pops further frames, since the
    // stack holds pointers to the dictionaries.
    PlistDictionary& f = frame();
    const PlistUid uid = encode(value, false);
    f.set(escapeKey(key), uid);
}

// ---- unarchiving ----------------------------------------------------------------------------------------

KeyedUnarchiver::KeyedUnarchiver(const PlistArray& objects, const UnarchiveOptions& options)
    : objects_(objects), options_(options), decoded_(objects.size()), inProgress_(objects.size(), 0),
      classOf_(objects.size()), expanded_(objects.size(), 0) {}

UnarchiveResult KeyedUnarchiver::unarchive(std::span<const std::uint8_t> bytes, const UnarchiveOptions& options) {
    UnarchiveResult result;
    // Checked before parsing, so the size limit costs no work; the parser gets the same limit.
    if (bytes.size() > options.maxBytes) {
        result.error = "archive of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " +
                       std::to_string(options.maxBytes) + " bytes";
        return result;
    }
    const auto plist = PropertyList::fromBytes(bytes, options.maxBytes);
    if (!plist) {
        result.error = "not a property list: " + plist.error;
        return result;
    }
    return unarchive(*plist, options);
}

// Checks the envelope, then decodes from the root. A failure anywhere in the graph fails the whole
// archive, and the message ends up in error.
UnarchiveResult KeyedUnarchiver::unarchive(const PropertyList& archive, const UnarchiveOptions& options) {
    UnarchiveResult result;
    try {
        if (!archive.isDictionary()) throw KeyedArchiveError("not a keyed archive: the root is not a dictionary");
        const PropertyList* archiver = archive.get("$archiver");
        if (!archiver || !archiver->isString() || archiver->asString() != kArchiverName)
            throw KeyedArchiveError("not a keyed archive: \"$archiver\" is missing or not NSKeyedArchiver");
        const PropertyList* version = archive.get("$version");
        if (!version || !version->isInteger())
            throw KeyedArchiveError("not a keyed archive: \"$version\" is missing");
        const PropertyList* objects = archive.get("$objects");
        if (!objects || !objects->isArray() || objects->size() == 0 || !objects->asArray()[0].isString() ||
            objects->asArray()[0].asString() != kNullMarker)
            throw KeyedArchiveError("not a keyed archive: \"$objects\" is missing or does not start with \"$null\"");
        const PropertyList* top = archive.get("$top");
        const PropertyList* root = top ? top->get("root") : nullptr;
        if (!root || !root->isUid()) throw KeyedArchiveError("the archive has no root object");
        KeyedUnarchiver u(objects->asArray(), options);
        // The outermost allow-list. It has to be in place before decodeUid, because requireAllowed
        // looks at the top of this stack.
        u.allowed_.push_back(options.allowedClasses);
        result.value = u.decodeUid(root->asUid());
    } catch (const std::exception& e) {
        result.value.reset();
        result.error = e.what();
    }
    return result;
}

void KeyedUnarchiver::fail(const std::string& why) const { throw KeyedArchiveError(why); }

// Consults just the innermost list. A match on the class name or on its family is enough, so a
// list with archive_class::Array admits both NSArray and NSMutableArray.
void KeyedUnarchiver::requireAllowed(const std::string& className, const char* family) const {
    for (const auto& a : allowed_.back())
        if (a == className || (family && a == family)) return;
    fail("class \"" + className + "\" is not among the allowed classes");
}

// Adds to the total of the object now being decoded and fails once it passes maxObjects. Totals
// count each reference in full, not distinct entries: a leaf counts 1, an array holding it twice
// 3, an array holding that array twice 7. A small archive that doubles at each level is thus
// stopped early.
void KeyedUnarchiver::countExpanded(std::uint64_t objects) {
    // Empty when the root has finished, as there is no enclosing object to add to.
    if (counting_.empty()) return;
    std::uint64_t& total = counting_.back();
    total += objects;
    if (total > options_.maxObjects)
        fail("the archive's references expand to more than " + std::to_string(options_.maxObjects) + " objects");
}

// Called before memory is reserved for elements, so an oversized container fails on its declared
// length and not after decoding up to the limit.
void KeyedUnarchiver::requireRoomFor(std::size_t elements, const std::string& at) const {
    if (elements > options_.maxObjects)
        fail(at + " holds " + std::to_string(elements) + " elements, more than the archive may expand to");
}

// Decodes an entry once and hands out the stored value on later references, so shared program
// objects stay shared. Bounds, cycles and depth are checked before anything is built.
ArchiveValue KeyedUnarchiver::decodeUid(std::uint64_t uid) {
    // Nil counts as one object but needs no permission from the allow-list.
    if (uid == 0) {
        countExpanded(1);
        return {};
    }
    if (uid >= objects_.size())
        fail("object reference " + std::to_string(uid) + " is outside the archive's " +
             std::to_string(objects_.size()) + " objects");
    if (decoded_[uid]) {
        // Already built; the class must still be acceptable where it is referenced now.
        requireAllowed(classOf_[uid].first, classOf_[uid].second);
        // Charges the full expanded size again, although nothing is decoded a second time.
        countExpanded(expanded_[uid]);
        return *decoded_[uid];
    }
    // An entry still being built has no value to return yet; going on would recurse without end.
    if (inProgress_[uid]) fail("reference cycle through object " + std::to_string(uid));
    if (depth_ >= options_.maxDepth) fail("objects nested deeper than " + std::to_string(options_.maxDepth) + " levels");
    inProgress_[uid] = 1;
    ++depth_;
    // A new total for this entry, starting at 1 for the object itself.
    counting_.push_back(1);
    ArchiveValue v = decodeFresh(uid, objects_[uid]);
    const std::uint64_t objects = counting_.back();
    counting_.pop_back();
    --depth_;
    inProgress_[uid] = 0;
    decoded_[uid] = v;
    expanded_[uid] = objects;
    // Runs after the pop, so the size goes to the enclosing object's total.
    countExpanded(objects);
    return v;
}

ArchiveValue KeyedUnarchiver::decodeReference(const PropertyList* ref) {
    // Strict on purpose of containers: a missing or inline element fails the archive, whereas
    // decodeObject gives null for a key without a reference.
    if (!ref || !ref->isUid()) fail("an object reference is malformed");
    return decodeUid(ref->asUid());
}

// Entries that are no dictionaries carry no class name, so a family stands in for it in the
// allow-list check.
ArchiveValue KeyedUnarchiver::decodeFresh(std::uint64_t uid, const PropertyList& entry) {
    auto plainClass = [&](const char* family) {
        // Stored for decodeUid, which repeats the check when the entry is referenced again.
        classOf_[uid] = {family, family};
        requireAllowed(family, family);
    };
    switch (entry.kind()) {
    case PlistKind::String:
        plainClass(archive_class::String);
        return ArchiveValue(entry.asString());
    case PlistKind::Boolean:
        plainClass(archive_class::Number);
        return ArchiveValue(entry.asBool());
    case PlistKind::Integer:
        plainClass(archive_class::Number);
        // An integer above the int64 range becomes a Real: 2^63 reads as 9223372036854775808.0,
        // possibly rounded for other values.
        if (entry.isUnsignedInteger() && entry.asUInt() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return ArchiveValue(static_cast<double>(entry.asUInt()));
        return ArchiveValue(entry.asInt());
    case PlistKind::Real:
        plainClass(archive_class::Number);
        return ArchiveValue(entry.asDouble());
    case PlistKind::Data:
        plainClass(archive_class::Data);
        return ArchiveValue(entry.asData());
    case PlistKind::Dictionary: return decodeClassed(uid, entry.asDictionary());
    default: fail("object " + std::to_string(uid) + " is a " + entry.kindName() + ", which is no archived object");
    }
}

// Accepts either a reference to an entry or the value written in place. The entry is the
// container's own detail, so it is neither checked against the allow-list nor counted.
const PropertyList& KeyedUnarchiver::internalObject(const PropertyList* ref, std::string_view what) {
    if (ref && ref->isUid()) {
        const std::uint64_t uid = ref->asUid();
        if (uid == 0 || uid >= objects_.size()) fail(std::string(what) + " refers outside the archive");
        return objects_[uid];
    }
    if (!ref) fail(std::string(what) + " is missing");
    return *ref;
}

ArchiveValue KeyedUnarchiver::decodeClassed(std::uint64_t uid, const PlistDictionary& dict) {
    const std::string at = "object " + std::to_string(uid);
    const PropertyList* classRef = dict.find("$class");
    if (!classRef || !classRef->isUid()) fail(at + " has no class");
    const std::uint64_t classUid = classRef->asUid();
    if (classUid == 0 || classUid >= objects_.size()) fail(at + " refers to a class outside the archive");
    const PropertyList* nameValue = objects_[classUid].get("$classname");
    if (!nameValue || !nameValue->isString()) fail(at + " has a malformed class description");
    std::string name = nameValue->asString();
    // The first matching rule applies and the search stops, so with A to B and B to C an A becomes
    // B. Renaming comes before the built-in lookup and the allow-list check, which both see the
    // new name.
    for (const auto& [from, to] : options_.classNameMap)
        if (from == name) {
            name = to;
            break;
        }
    const char* family = builtinFamily(name);
    classOf_[uid] = {name, family};
    // Comes before the registry lookup and the decoder call, so code of a class that is not
    // allowed does not run.
    requireAllowed(name, family);

    // Makes the comparisons below compare text and not pointers.
    const std::string family_ = family ? family : "";
    // Does not return, since fail throws; the declared result type just lets callers write return
    // malformed().
    auto malformed = [&]() -> ArchiveValue { fail(at + " is a malformed " + name); };

    if (!family) {
        const auto cls = ArchiveClassRegistry::shared().byName(name);
        if (!cls) fail("unknown class \"" + name + "\"");
        // Nested objects set their own frame while this decoder runs, so the previous one is put
        // back for the enclosing decoder to go on reading its keys.
        const PlistDictionary* savedFrame = frame_;
        frame_ = &dict;
        std::shared_ptr<void> object = cls->decode(*this);
        frame_ = savedFrame;
        // A decoder may answer null, which then counts as a null value and not as an error.
        if (!object) return {};
        return ArchiveValue::fromObject(std::move(object), cls->type);
    }
    if (family_ == archive_class::Null) return {};
    if (family_ == archive_class::Array) {
        const PropertyList* refs = dict.find("NS.objects");
        if (!refs || !refs->isArray()) return malformed();
        requireRoomFor(refs->size(), at);
        ArchiveValue::ArrayType out;
        out.reserve(refs->size());
        for (const auto& r : refs->asArray()) out.push_back(decodeReference(&r));
        return ArchiveValue(std::move(out));
    }
    if (family_ == archive_class::Dictionary) {
        const PropertyList* keys = dict.find("NS.keys");
        const PropertyList* values = dict.find("NS.objects");
        if (!keys || !values || !keys->isArray() || !values->isArray() || keys->size() != values->size())
            return malformed();
        // Keys and values both count as elements: 10 pairs need room for 20.
        requireRoomFor(2 * keys->size(), at);
        ArchiveValue::DictionaryType out;
        out.reserve(keys->size());
        for (std::size_t i = 0; i < keys->size(); ++i) {
            // A statement of its own fixes the order, key before value; as two arguments of one
            // call they could be decoded either way round. Duplicate keys are kept.
            ArchiveValue k = decodeReference(keys->at(i));
            out.emplace_back(std::move(k), decodeReference(values->at(i)));
        }
        return ArchiveValue(std::move(out));
    }
    if (family_ == archive_class::String) {
        // The writer stores strings as plain entries, so this branch serves archives that hold
        // them as objects. "NS.string" has precedence, and "NS.bytes" is copied as it stands,
        // without checking the encoding.
        if (const PropertyList* s = dict.find("NS.string"); s && s->isString()) return ArchiveValue(s->asString());
        if (const PropertyList* b = dict.find("NS.bytes"); b && b->isData())
            return ArchiveValue(std::string(b->asData().begin(), b->asData().end()));
        return malformed();
    }
    if (family_ == archive_class::Data) {
        for (const char* key : {"NS.data", "NS.bytes"})
            if (const PropertyList* b = dict.find(key); b && b->isData()) return ArchiveValue(b->asData());
        return malformed();
    }
    if (family_ == archive_class::Uuid) {
        const PropertyList* b = dict.find("NS.uuidbytes");
        // The exact length matters, because the copy below fills a fixed array of 16 bytes.
        if (!b || !b->isData() || b->asData().size() != 16) return malformed();
        UuidBytes u{};
        std::copy(b->asData().begin(), b->asData().end(), u.begin());
        return ArchiveValue(u);
    }
    if (family_ == archive_class::Value) {
        const PropertyList* special = dict.find("NS.special");
        // A missing or non-integer kind becomes -1 and ends in the default case.
        const std::int64_t kind = special && special->isInteger() ? special->asInt() : -1;
        double n[4];
        auto text = [&](const char* key) -> std::string {
            const PropertyList& t = internalObject(dict.find(key), at + " \"" + key + "\"");
            if (!t.isString()) malformed();
            return t.asString();
        };
        switch (kind) {
        case 1:
            if (!parseNumbers(text("NS.pointval"), 2, n)) return malformed();
            return ArchiveValue(Point{n[0], n[1]});
        case 2:
            if (!parseNumbers(text("NS.sizeval"), 2, n)) return malformed();
            return ArchiveValue(Size{n[0], n[1]});
        case 3:
            if (!parseNumbers(text("NS.rectval"), 4, n)) return malformed();
            return ArchiveValue(Rect{Point{n[0], n[1]}, Size{n[2], n[3]}});
        case 12: {
            // Listed in the order of the EdgeInsets fields, as n is passed on by position.
            const char* keys[] = {"NS.edgeval.top", "NS.edgeval.left", "NS.edgeval.bottom", "NS.edgeval.right"};
            for (int i = 0; i < 4; ++i) {
                const PropertyList* v = dict.find(keys[i]);
                const auto d = v ? v->numberValue() : std::nullopt;
                if (!d) return malformed();
                n[i] = *d;
            }
            return ArchiveValue(EdgeInsets{n[0], n[1], n[2], n[3]});
        }
        default: fail(at + " is a boxed value of a kind that is not supported");
        }
    }
    if (family_ == archive_class::Color) {
        const PropertyList* spaceValue = dict.find("NSColorSpace");
        // A missing colour space reads as 0, which belongs to neither group and is refused. Only 1
        // to 4 get as far as the cast to ArchivedColorSpace.
        const std::int64_t space = spaceValue && spaceValue->isInteger() ? spaceValue->asInt() : 0;
        const bool rgb = space == 1 || space == 2;
        const bool white = space == 3 || space == 4;
        if (!rgb && !white) fail(at + " is a colour in a colour space that is not supported");
        const PropertyList* text = dict.find(rgb ? "NSRGB" : "NSWhite");
        // Used when the key belonging to the colour space is missing or holds no data.
        if (!text || !text->isData()) text = dict.find("NSComponents");
        if (!text || !text->isData()) return malformed();
        const auto c = parseComponents(text->asData(), rgb ? 4 : 2);
        ArchivedColor color;
        color.space = static_cast<ArchivedColorSpace>(space);
        if (rgb) {
            // Three numbers are needed and a fourth is alpha: "1 0 0" reads as opaque red.
            if (c.size() < 3) return malformed();
            color.red = c[0];
            color.green = c[1];
            color.blue = c[2];
            color.alpha = c.size() > 3 ? c[3] : 1.0;
        } else {
            if (c.empty()) return malformed();
            // The single level fills all three channels; the writer takes it back from red.
            color.red = color.green = color.blue = c[0];
            color.alpha = c.size() > 1 ? c[1] : 1.0;
        }
        return ArchiveValue(color);
    }
    if (family_ == archive_class::IndexSet) {
        const PropertyList* countValue = dict.find("NSRangeCount");
        // A missing count means an empty set.
        const std::int64_t count = countValue && countValue->isInteger() ? countValue->asInt() : 0;
        IndexRanges ranges;
        if (count < 0) return malformed();
        if (count == 1) {
            const PropertyList* loc = dict.find("NSLocation");
            const PropertyList* len = dict.find("NSLength");
            if (!loc || !len || !loc->isInteger() || !len->isInteger()) return malformed();
            ranges.push_back({loc->asUInt(), len->asUInt()});
        } else if (count > 1) {
            const PropertyList& data = internalObject(dict.find("NSRangeData"), at + " \"NSRangeData\"");
            // The bytes may stand directly in the entry or, as the writer does it, in a data
            // object under "NS.data".
            const PropertyList* bytes = &data;
            if (data.isDictionary()) bytes = data.get("NS.data");
            if (!bytes || !bytes->isData()) return malformed();
            const PlistData& d = bytes->asData();
            std::size_t pos = 0;
            while (pos < d.size()) {
                IndexRange r;
                if (!readVarint(d, pos, r.location) || !readVarint(d, pos, r.length)) return malformed();
                ranges.push_back(r);
            }
            // The data is read to its end, so both missing and surplus pairs show up as a mismatch
            // with the declared count.
            if (ranges.size() != static_cast<std::uint64_t>(count)) return malformed();
        }
        // Location plus length must fit in 64 bits, so that a range's end can be computed without
        // wrapping. At location 2^64-1 a length of 0 passes and a length of 1 fails.
        for (const auto& r : ranges)
            if (r.length > std::numeric_limits<std::uint64_t>::max() - r.location) return malformed();
        return ArchiveValue(std::move(ranges));
    }
    return malformed();
}

// ---- coder interface ------------------------------------------------------------------------------------

const PropertyList* KeyedUnarchiver::valueFor(std::string_view key) const {
    // Outside a registered class's decoder there is no frame, and each key reads as missing.
    return frame_ ? frame_->find(escapeKey(key)) : nullptr;
}

bool KeyedUnarchiver::containsValue(std::string_view key) const { return valueFor(key) != nullptr; }

bool KeyedUnarchiver::containsNumber(std::string_view key) const {
    const PropertyList* v = valueFor(key);
    if (!v) return false;
    // An unsigned integer above the int64 range does not count as a number here; decodeInt would
    // read it as 0.
    if (v->isInteger())
        return !(v->isUnsignedInteger() && v->asUInt() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    return v->isReal() || v->isBool();
}

// Lenient, unlike the object methods: a missing key, another type or a value out of range gives 0.
// Callers that must tell 0 from missing ask containsNumber first.
std::int64_t KeyedUnarchiver::decodeInt(std::string_view key) const {
    const PropertyList* v = valueFor(key);
    if (!v) return 0;
    if (v->isInteger()) {
        if (v->isUnsignedInteger() && v->asUInt() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return 0;
        return v->asInt();
    }
    if (v->isBool()) return v->asBool() ? 1 : 0;
    if (v->isReal()) {
        // Cuts toward zero, so -2.7 gives -2.
        const double d = std::trunc(v->asDouble());
        // The upper bound is strict because 2^63 itself does not fit, and int64's maximum has no
        // exact double. Written as a negated condition it also rejects NaN, whose conversion to an
        // integer would be undefined.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
        return static_cast<std::int64_t>(d);
    }
    return 0;
}

double KeyedUnarchiver::decodeDouble(std::string_view key) const {
    const PropertyList* v = valueFor(key);
    if (!v) return 0.0;
    if (v->isBool()) return v->asBool() ? 1.0 : 0.0;
    return v->numberValue().value_or(0.0);
}

bool KeyedUnarchiver::decodeBool(std::string_view key) const {
    const PropertyList* v = valueFor(key);
    if (!v) return false;
    if (v->isBool()) return v->asBool();
    // Other numbers are true when they are not zero, so 0.5 reads as true.
    if (const auto d = v->numberValue()) return *d != 0;
    return false;
}

std::optional<PlistData> KeyedUnarchiver::decodeBytes(std::string_view key) const {
    const PropertyList* v = valueFor(key);
    // Reads bytes stored in place, as encodeBytes writes them; a reference to a data entry gives
    // no value.
    if (!v || !v->isData()) return std::nullopt;
    return v->asData();
}

// The value in place, or the entry behind one reference. Null covers a missing key, nil, an index
// outside the table and an entry that is a dictionary. It skips the allow-list and the object
// count, since no class is decoded.
const PropertyList* KeyedUnarchiver::plainValue(std::string_view key) const {
    const PropertyList* v = valueFor(key);
    if (!v || !v->isUid()) return v;
    if (v->asUid() == 0 || v->asUid() >= objects_.size()) return nullptr;
    const PropertyList* o = &objects_[v->asUid()];
    return o->isDictionary() ? nullptr : o;
}

ArchiveValue KeyedUnarchiver::decodeNumberObject(std::string_view key) const {
    const PropertyList* v = valueFor(key);
    if (!v || !v->isUid()) return {};  // plain numbers under a key are scalars, not objects
    const PropertyList* o = plainValue(key);
    if (!o) return {};
    if (o->isBool()) return ArchiveValue(o->asBool());
    if (o->isReal()) return ArchiveValue(o->asDouble());
    // An integer above the int64 range falls through to null here, while decodeFresh would turn it
    // into a Real.
    if (o->isInteger() && !(o->isUnsignedInteger() && o->asUInt() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
        return ArchiveValue(o->asInt());
    return {};
}

// Plain strings are read straight from their entry; a string object takes the longer way through
// decodeObject.
std::optional<std::string> KeyedUnarchiver::decodeString(std::string_view key) {
    if (const PropertyList* s = plainValue(key)) {
        if (s->isString()) return s->asString();
        return std::nullopt;
    }
    const PropertyList* v = valueFor(key);
    // plainValue gave null for several reasons; what passes this line is a reference to a
    // dictionary entry.
    if (!v || !v->isUid() || v->asUid() == 0 || v->asUid() >= objects_.size()) return std::nullopt;
    // A mutable string object.
    const PropertyList* cls = objects_[v->asUid()].get("$class");
    if (!cls || !cls->isUid() || cls->asUid() >= objects_.size()) return std::nullopt;
    const PropertyList* name = objects_[cls->asUid()].get("$classname");
    const char* family = name && name->isString() ? builtinFamily(name->asString()) : nullptr;
    // Looking at the class first makes an object of another class give no value, where
    // decodeObject would throw. A string object that turns out malformed still throws.
    if (!family || std::string_view(family) != archive_class::String) return std::nullopt;
    const ArchiveValue value = decodeObject(key, {archive_class::String});
    if (const std::string* str = value.asString()) return *str;
    return std::nullopt;
}

// Missing or unreadable text gives a default Point and no error; n is read only after parseNumbers
// has filled both values.
Point KeyedUnarchiver::decodePoint(std::string_view key) {
    double n[2];
    const PropertyList* t = plainValue(key);
    if (!t || !t->isString() || !parseNumbers(t->asString(), 2, n)) return {};
    return {n[0], n[1]};
}

Size KeyedUnarchiver::decodeSize(std::string_view key) {
    double n[2];
    const PropertyList* t = plainValue(key);
    if (!t || !t->isString() || !parseNumbers(t->asString(), 2, n)) return {};
    return {n[0], n[1]};
}

// Needs all four numbers, in the order x, y, width, height that rectText writes.
Rect KeyedUnarchiver::decodeRect(std::string_view key) {
    double n[4];
    const PropertyList* t = plainValue(key);
    if (!t || !t->isString() || !parseNumbers(t->asString(), 4, n)) return {};
    return {Point{n[0], n[1]}, Size{n[2], n[3]}};
}

// A missing key or a value that is no reference gives null; problems in the referenced object
// throw.
ArchiveValue KeyedUnarchiver::decodeWithAllowed(std::string_view key, std::vector<std::string> allowed) {
    const PropertyList* v = valueFor(key);
    if (!v || !v->isUid()) return {};
    if (allowed.empty()) return decodeUid(v->asUid());  // the enclosing list applies
    // Replaces the enclosing list for the object and all it contains; the two are not combined. To
    // read an array of strings the list must therefore name both the array and the string family.
    allowed_.push_back(std::move(allowed));
    ArchiveValue out = decodeUid(v->asUid());
    // Puts the enclosing list back in force for the keys read next.
    allowed_.pop_back();
    return out;
}

ArchiveValue KeyedUnarchiver::decodeObject(std::string_view key, std::initializer_list<std::string_view> allowed) {
    return decodeWithAllowed(key, std::vector<std::string>(allowed.begin(), allowed.end()));
}

ArchiveValue KeyedUnarchiver::decodeObject(std::string_view key, const std::vector<std::string>& allowed) {
    return decodeWithAllowed(key, allowed);
}

}  // namespace nw::platform
