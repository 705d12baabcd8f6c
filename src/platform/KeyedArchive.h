#pragma once
// Keyed archives: object graphs stored as property lists in the desktop platform's keyed-archive
// format, so that archives written by the platform read here and archives written here read there.
//
// Format (what KeyedArchiver writes and KeyedUnarchiver expects):
//   { "$version": 100000, "$archiver": "NSKeyedArchiver", "$top": { "root": UID },
//     "$objects": [ "$null", ... ] }
// Every object lives once in "$objects" and is referred to by its index (a UID); UID 0 ("$null")
// is the reference to no object. Strings, numbers and data are stored as plain property-list values;
// every other object is a dictionary of its keyed values plus "$class", a UID of a class description
// { "$classname": name, "$classes": [name, superclass, ..., "NSObject"] }. Objects are numbered in
// the order they are first encoded; an object's class description comes after its contents.
//
// Built-in classes (ArchiveValue kinds) and their archived forms:
//   Null        UID 0 when encoded under a key or as the root; an "NSNull" object inside arrays and
//               dictionaries (those cannot hold a missing element). Decoding "NSNull" gives Null.
//   Boolean, Integer, Real   plain values ("NSNumber")
//   String      plain string ("NSString"; "NSMutableString" {"NS.string"} also read)
//   Data        plain data ("NSData"; "NSMutableData" {"NS.data"} also read)
//   Array       "NSArray" {"NS.objects": [UID...]}
//   Dictionary  "NSDictionary" {"NS.keys": [UID...], "NS.objects": [UID...]}
//   Uuid        "NSUUID" {"NS.uuidbytes": 16 bytes}
//   Point, Size, Rect   "NSValue" {"NS.pointval" | "NS.sizeval" | "NS.rectval": UID of the text
//               "{x, y}" | "{w, h}" | "{{x, y}, {w, h}}", "NS.special": 1 | 2 | 3}
//   EdgeInsets  "NSValue" {"NS.edgeval.top", ".left", ".bottom", ".right": reals, "NS.special": 12}
//   Color       "NSColor" {"NSColorSpace": 1 calibrated RGB | 2 device RGB | 3 calibrated white |
//               4 device white, "NSRGB" or "NSWhite": ASCII components "r g b[ a]" ending in NUL,
//               alpha left out when 1}
//   IndexSet    "NSIndexSet" {"NSRangeCount": n; n == 1: "NSLocation", "NSLength"; n > 1:
//               "NSRangeData": an "NSMutableData" of (location, length) pairs as LEB128 varints}
//   Object      a program class, coded by the coder registered for it (see below).
// Mutable variants (NSMutableArray, NSMutableDictionary, ...) are read as their immutable kind.
// Numbers inside "{x, y}" texts are written in the shortest form that reads back exactly.
//
// Program classes. A class is registered once, under the name written as "$classname", with a
// function that encodes an object through a KeyedArchiver and one that builds an object from a
// KeyedUnarchiver:
//
//     ArchiveClassRegistry::shared().add<RulerPoint>("RulerPoint",
//         [](const RulerPoint& p, KeyedArchiver& c) {
//             c.encodePoint(p.position, "coordinate");
//             c.encodeInt(static_cast<int>(p.state), "state");
//         },
//         [](KeyedUnarchiver& c) {
//             auto p = std::make_shared<RulerPoint>();
//             p->position = c.decodePoint("coordinate");
//             p->state = RulerPoint::storedState(c.decodeInt("state"));
//             return p;
//         });
//     ArchiveClassRegistry::shared().add<Handle, Breakpoint>("Handle", ...);  // Handle also reads
//                                                                            // as a Breakpoint
// Registration is thread-safe and idempotent (a second add under the same name replaces the first).
// Register from an explicit function that the code paths which archive call first: a static
// initialiser inside a static library is dropped by the linker when nothing else refers to its file.
// Objects are held by shared_ptr; an object that occurs twice in a graph is written once and read
// back as one shared object. A polymorphic class is archived under the class of the object's dynamic
// type, so a Handle held as shared_ptr<Breakpoint> is written as "Handle".
//
// Decoding is checked throughout and never throws out of KeyedUnarchiver::unarchive(): the result
// carries either the root value or an error that says why. Refused are: input over the size cap,
// anything that is not a property list or not a keyed archive, UIDs outside "$objects", a class
// that is not allowed at that point, an unknown class, malformed built-in objects, a reference cycle,
// nesting of objects deeper than the depth limit and references that expand to more objects than
// the object limit (see UnarchiveOptions::maxObjects). Scalar reads (decodeInt, decodePoint, ...) of
// a missing or mistyped key give zero values, as the platform's coder does.
//
// Allowed classes. Each unarchive() call names the classes the archive may contain; each
// decodeObject call inside a coder may name its own (an empty list inherits the enclosing one).
// Built-in kinds are named by their class: "NSNumber", "NSString", "NSData", "NSArray",
// "NSDictionary", "NSUUID", "NSValue", "NSColor", "NSIndexSet", "NSNull" (see archive_class below);
// program classes by their registered name. Null references (UID 0) are always allowed. A class
// name map renames archived classes before anything else (e.g. a class that was renamed since).
//
// Coders run inside unarchive()/archivedData(); the decode and encode calls they make may throw
// KeyedArchiveError, which the coders must let pass (it becomes the result's error).
//
// Typical use:
//     const ArchiveResult a = KeyedArchiver::archivedData(ArchiveValue::arrayOf(points));
//     if (!a) log(a.error); else store(*a.data);
//
//     UnarchiveOptions options;
//     options.allowedClasses = {archive_class::Array, "RulerPoint"};
//     const UnarchiveResult r = KeyedUnarchiver::unarchive(data, options);
//     if (!r) log(r.error);                                   // says why
//     else if (auto list = r.value->asArrayOf<RulerPoint>()) use(*list);
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Geometry.h"
#include "platform/PropertyList.h"
#include "platform/Uuid.h"

namespace nw::platform {

class KeyedArchiver;
class KeyedUnarchiver;

// Names of the built-in classes, for allow-lists.
namespace archive_class {
inline constexpr const char* Number = "NSNumber";
inline constexpr const char* String = "NSString";
inline constexpr const char* Data = "NSData";
inline constexpr const char* Array = "NSArray";
inline constexpr const char* Dictionary = "NSDictionary";
inline constexpr const char* Uuid = "NSUUID";
inline constexpr const char* Value = "NSValue";  // points, sizes, rects, edge insets
inline constexpr const char* Color = "NSColor";
inline constexpr const char* IndexSet = "NSIndexSet";
inline constexpr const char* Null = "NSNull";
}  // namespace archive_class

class KeyedArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ArchivedColorSpace : std::uint8_t { CalibratedRGB = 1, DeviceRGB = 2, CalibratedWhite = 3, DeviceWhite = 4 };

// A colour as archives hold it. For the white spaces the grey level is in red (= green = blue).
struct ArchivedColor {
    ArchivedColorSpace space = ArchivedColorSpace::CalibratedRGB;
    double red = 0, green = 0, blue = 0, alpha = 1;

    static ArchivedColor calibratedRGB(double r, double g, double b, double a = 1) {
        return {ArchivedColorSpace::CalibratedRGB, r, g, b, a};
    }
    static ArchivedColor deviceRGB(double r, double g, double b, double a = 1) {
        return {ArchivedColorSpace::DeviceRGB, r, g, b, a};
    }
    static ArchivedColor calibratedWhite(double w, double a = 1) {
        return {ArchivedColorSpace::CalibratedWhite, w, w, w, a};
    }
    double white() const { return red; }
    friend bool operator==(const ArchivedColor&, const ArchivedColor&) = default;
};

// One run of an index set: location, location + 1, ..., location + length - 1.
struct IndexRange {
    std::uint64_t location = 0;
    std::uint64_t length = 0;
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};
using IndexRanges = std::vector<IndexRange>;

// ---- the object model -----------------------------------------------------------------------------

// One archived object (or none). A value type; containers and program objects are shared, so
// copies are cheap and a program object keeps its identity.
class ArchiveValue {
public:
    enum class Kind : std::uint8_t {
        Null, Boolean, Integer, Real, String, Data, Array, Dictionary, Uuid,
        Point, Size, Rect, EdgeInsets, Color, IndexSet, Object
    };
    using ArrayType = std::vector<ArchiveValue>;
    using DictionaryType = std::vector<std::pair<ArchiveValue, ArchiveValue>>;

    ArchiveValue() = default;  // Null
    ArchiveValue(std::nullptr_t) {}
    ArchiveValue(bool b);
    ArchiveValue(int i) : ArchiveValue(static_cast<std::int64_t>(i)) {}
    ArchiveValue(std::int64_t i);
    ArchiveValue(double d);
    ArchiveValue(const char* s) : ArchiveValue(std::string(s)) {}
    ArchiveValue(std::string s);
    ArchiveValue(PlistData d);
    ArchiveValue(ArrayType a);
    ArchiveValue(DictionaryType d);
    ArchiveValue(const UuidBytes& u);
    ArchiveValue(const Uuid& u) : ArchiveValue(u.bytes()) {}
    ArchiveValue(Point p);
    ArchiveValue(Size s);
    ArchiveValue(Rect r);
    ArchiveValue(EdgeInsets e);
    ArchiveValue(ArchivedColor c);
    ArchiveValue(IndexRanges ranges);
    // A program object (its class must be registered by the time it is archived). Null for nullptr.
    template <class T>
    ArchiveValue(std::shared_ptr<T> object);
    // An array of program objects; nullptr elements become null objects.
    template <class T>
    static ArchiveValue arrayOf(const std::vector<std::shared_ptr<T>>& objects);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    // The built-in class name of the kind ("NSArray"), or the registered name of a program object.
    std::string className() const;

    // Typed access: std::nullopt / nullptr when the kind differs. asDouble() also takes integers.
    std::optional<bool> asBool() const;
    std::optional<std::int64_t> asInt() const;
    std::optional<double> asDouble() const;
    const std::string* asString() const;
    const PlistData* asData() const;
    const ArrayType* asArray() const;
    const DictionaryType* asDictionary() const;
    std::optional<UuidBytes> asUuid() const;
    std::optional<Point> asPoint() const;
    std::optional<Size> asSize() const;
    std::optional<Rect> asRect() const;
    std::optional<EdgeInsets> asEdgeInsets() const;
    std::optional<ArchivedColor> asColor() const;
    const IndexRanges* asIndexSet() const;
    // The program object as T: its own class or a base declared when it was registered.
    template <class T>
    std::shared_ptr<T> asObject() const;
    // An array whose elements are all T objects or null (null elements give nullptr).
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> asArrayOf() const;
    // The value under a string key of a dictionary; nullptr when absent or not a dictionary.
    const ArchiveValue* find(std::string_view key) const;

    // Same kind and equal contents; program objects compare by identity.
    friend bool operator==(const ArchiveValue& a, const ArchiveValue& b);

    // Program objects: the object (pointing at its most-derived type) and that type.
    const std::shared_ptr<void>& objectPointer() const { return object_; }
    std::type_index objectType() const { return objectType_; }

private:
    struct Scalars {
        double a = 0, b = 0, c = 0, d = 0;
        friend bool operator==(const Scalars&, const Scalars&) = default;
    };
    static ArchiveValue fromObject(std::shared_ptr<void> mostDerived, std::type_index type);
    std::shared_ptr<void> objectAs(std::type_index wanted) const;

    Kind kind_ = Kind::Null;
    std::int64_t int_ = 0;   // Boolean, Integer, Color space
    Scalars scalars_;        // Real (a), geometry, colour components
    std::shared_ptr<const void> payload_;  // string, data, array, dictionary, UUID, index set
    std::shared_ptr<void> object_;         // program object
    std::type_index objectType_ = typeid(void);

    friend class KeyedUnarchiver;
};

// ---- program classes -------------------------------------------------------------------------------

struct ArchiveClass {
    std::string name;                       // "$classname"
    std::vector<std::string> classes;       // "$classes": name, then its superclasses
    std::type_index type = typeid(void);    // the C++ class
    std::function<void(const void*, KeyedArchiver&)> encode;
    std::function<std::shared_ptr<void>(KeyedUnarchiver&)> decode;
    // Conversions of an object of `type` to the declared base classes.
    std::vector<std::pair<std::type_index, std::function<std::shared_ptr<void>(const std::shared_ptr<void>&)>>> bases;
};

class ArchiveClassRegistry {
public:
    static ArchiveClassRegistry& shared();

    // Registers T under className. Bases are C++ base classes of T that decoded objects may be
    // asked for (asObject<Base>()). superclassNames follow the name in "$classes".
    template <class T, class... Bases>
    void add(std::string className, std::function<void(const T&, KeyedArchiver&)> encode,
             std::function<std::shared_ptr<T>(KeyedUnarchiver&)> decode,
             std::vector<std::string> superclassNames = {"NSObject"});

    std::shared_ptr<const ArchiveClass> byName(std::string_view name) const;
    std::shared_ptr<const ArchiveClass> byType(std::type_index type) const;

private:
    void insert(std::shared_ptr<const ArchiveClass> cls);

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const ArchiveClass>> byName_;
    std::unordered_map<std::type_index, std::shared_ptr<const ArchiveClass>> byType_;
};

// ---- archiving -------------------------------------------------------------------------------------

struct ArchiveResult {
    std::optional<PlistData> data;
    std::string error;  // empty on success
    explicit operator bool() const { return data.has_value(); }
};

// Writes an archive. Program coders receive it and call the encode... functions, which store a
// value under a key of the object being encoded.
class KeyedArchiver {
public:
    // The archive of root as a property list of the given format. Fails (with the reason) only for
    // a program object whose class is not registered.
    static ArchiveResult archivedData(const ArchiveValue& root, PlistFormat format = PlistFormat::Binary);
    // The archive as a property-list value; throws KeyedArchiveError.
    static PropertyList archivedPropertyList(const ArchiveValue& root);

    void encodeInt(std::int64_t value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    // Inline bytes (not an object).
    void encodeBytes(std::span<const std::uint8_t> bytes, std::string_view key);
    // A string object (by reference).
    void encodeString(std::string_view value, std::string_view key);
    // Geometry the way the platform's coder stores it: a string object "{x, y}", "{w, h}",
    // "{{x, y}, {w, h}}".
    void encodePoint(Point value, std::string_view key);
    void encodeSize(Size value, std::string_view key);
    void encodeRect(Rect value, std::string_view key);
    // Any object by reference; Null writes the reference to no object (the key is still there).
    void encodeObject(const ArchiveValue& value, std::string_view key);

private:
    KeyedArchiver() = default;
    PlistUid encode(const ArchiveValue& value, bool inContainer);
    PlistUid uidForString(const std::string& s);
    PlistUid uidForClass(const std::string& name, const std::vector<std::string>& classes);
    PlistUid reserve();
    PlistDictionary& frame();

    PlistArray objects_;
    std::unordered_map<std::string, std::uint64_t> strings_;
    std::unordered_map<std::string, std::uint64_t> classes_;
    std::unordered_map<const void*, std::uint64_t> programObjects_;
    std::vector<PlistDictionary*> frames_;
};

// ---- unarchiving -----------------------------------------------------------------------------------

struct UnarchiveOptions {
    static constexpr std::size_t kDefaultMaxBytes = 8u * 1024u * 1024u;
    static constexpr int kDefaultMaxDepth = 64;
    static constexpr std::size_t kDefaultMaxObjects = std::size_t{1} << 21;

    // Classes the archive may contain, by class name (see archive_class) or registered name.
    std::vector<std::string> allowedClasses;
    // Archived class name -> class name to decode it as.
    std::vector<std::pair<std::string, std::string>> classNameMap;
    std::size_t maxBytes = kDefaultMaxBytes;
    int maxDepth = kDefaultMaxDepth;  // objects nested inside objects
    // Objects the archive may expand to, an object reached through several references counted
    // at each of them: what a reader that copies the objects out, or a writer that does not share
    // them, would make of it. A small archive whose references all lead to the same large object
    // would otherwise expand without bound.
    std::size_t maxObjects = kDefaultMaxObjects;
};

struct UnarchiveResult {
    std::optional<ArchiveValue> value;  // the root object (Null when the root reference is $null)
    std::string error;                  // why decoding failed; empty on success
    explicit operator bool() const { return value.has_value(); }
};

// Reads an archive. Program coders receive it and read the values of the object being decoded.
class KeyedUnarchiver {
public:
    static UnarchiveResult unarchive(std::span<const std::uint8_t> bytes, const UnarchiveOptions& options);
    static UnarchiveResult unarchive(const PlistData& bytes, const UnarchiveOptions& options) {
        return unarchive(std::span<const std::uint8_t>(bytes), options);
    }
    static UnarchiveResult unarchive(const PropertyList& archive, const UnarchiveOptions& options);

    bool containsValue(std::string_view key) const;
    // True when the key holds a number that decodeInt reads as itself (not a string, an object or
    // an integer beyond 64 signed bits), so a reader can refuse a wrong kind rather than take 0.
    bool containsNumber(std::string_view key) const;
    // Numbers convert between kinds (a real truncates toward zero; out of range gives 0); a
    // missing or non-numeric value gives 0 / 0.0 / false.
    std::int64_t decodeInt(std::string_view key) const;
    double decodeDouble(std::string_view key) const;
    bool decodeBool(std::string_view key) const;
    // Inline bytes; nothing when missing or not data.
    std::optional<PlistData> decodeBytes(std::string_view key) const;
    // A string object; nothing when missing, null or not a string.
    std::optional<std::string> decodeString(std::string_view key);
    // Geometry stored as "{x, y}" text (as an object or inline); zero when missing or malformed.
    Point decodePoint(std::string_view key);
    Size decodeSize(std::string_view key);
    Rect decodeRect(std::string_view key);
    // The number object (Boolean, Integer or Real) under the key; Null when the key is missing, null
    // or refers to anything else. Never refuses, so a key whose type may vary reads leniently.
    ArchiveValue decodeNumberObject(std::string_view key) const;
    // The object under the key; Null when missing or the null reference. allowed names the classes
    // acceptable here (empty: those of the enclosing call). Throws KeyedArchiveError on refusal, so
    // to read a key that may hold an unexpected kind without failing the archive, decode it with
    // the enclosing list (or a wide one) and check the kind of the result.
    ArchiveValue decodeObject(std::string_view key, std::initializer_list<std::string_view> allowed = {});
    ArchiveValue decodeObject(std::string_view key, const std::vector<std::string>& allowed);

private:
    KeyedUnarchiver(const PlistArray& objects, const UnarchiveOptions& options);
    ArchiveValue decodeUid(std::uint64_t uid);
    // Adds what a reference expands to to the object being decoded; fails beyond maxObjects.
    void countExpanded(std::uint64_t objects);
    void requireRoomFor(std::size_t elements, const std::string& at) const;
    ArchiveValue decodeFresh(std::uint64_t uid, const PropertyList& entry);
    ArchiveValue decodeClassed(std::uint64_t uid, const PlistDictionary& dict);
    ArchiveValue decodeReference(const PropertyList* ref);
    ArchiveValue decodeWithAllowed(std::string_view key, std::vector<std::string> allowed);
    const PropertyList* valueFor(std::string_view key) const;
    const PropertyList& internalObject(const PropertyList* ref, std::string_view what);
    // The plain (non-dictionary) value stored under the key, inline or as a referenced object.
    const PropertyList* plainValue(std::string_view key) const;
    void requireAllowed(const std::string& className, const char* family) const;
    [[noreturn]] void fail(const std::string& why) const;

    const PlistArray& objects_;
    const UnarchiveOptions& options_;
    std::vector<std::optional<ArchiveValue>> decoded_;
    std::vector<std::uint8_t> inProgress_;
    std::vector<std::pair<std::string, const char*>> classOf_;  // class name and built-in family per object
    std::vector<std::vector<std::string>> allowed_;
    std::vector<std::uint64_t> expanded_;  // per decoded object: what it expands to
    std::vector<std::uint64_t> counting_;  // the objects being decoded: what they expand to so far
    const PlistDictionary* frame_ = nullptr;
    int depth_ = 0;
};

// ---- template definitions ---------------------------------------------------------------------------

namespace detail {
template <class T>
std::shared_ptr<void> mostDerived(const std::shared_ptr<T>& p) {
    if constexpr (std::is_polymorphic_v<T>)
        return std::shared_ptr<void>(p, const_cast<void*>(dynamic_cast<const void*>(p.get())));
    else
        return std::shared_ptr<void>(p, const_cast<void*>(static_cast<const void*>(p.get())));
}
template <class T>
std::type_index dynamicType(const std::shared_ptr<T>& p) {
    if constexpr (std::is_polymorphic_v<T>)
        return typeid(*p);
    else
        return typeid(T);
}
}  // namespace detail

template <class T>
ArchiveValue::ArchiveValue(std::shared_ptr<T> object) {
    if (!object) return;
    *this = fromObject(detail::mostDerived(object), detail::dynamicType(object));
}

template <class T>
ArchiveValue ArchiveValue::arrayOf(const std::vector<std::shared_ptr<T>>& objects) {
    ArrayType a;
    a.reserve(objects.size());
    for (const auto& o : objects) a.emplace_back(o);
    return ArchiveValue(std::move(a));
}

template <class T>
std::shared_ptr<T> ArchiveValue::asObject() const {
    if (kind_ != Kind::Object) return nullptr;
    return std::static_pointer_cast<T>(objectAs(typeid(T)));
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ArchiveValue::asArrayOf() const {
    const ArrayType* a = asArray();
    if (!a) return std::nullopt;
    std::vector<std::shared_ptr<T>> out;
    out.reserve(a->size());
    for (const auto& e : *a) {
        if (e.isNull()) {
            out.push_back(nullptr);
            continue;
        }
        auto o = e.asObject<T>();
        if (!o) return std::nullopt;
        out.push_back(std::move(o));
    }
    return out;
}

template <class T, class... Bases>
void ArchiveClassRegistry::add(std::string className, std::function<void(const T&, KeyedArchiver&)> encode,
                               std::function<std::shared_ptr<T>(KeyedUnarchiver&)> decode,
                               std::vector<std::string> superclassNames) {
    auto cls = std::make_shared<ArchiveClass>();
    cls->name = className;
    cls->classes.push_back(className);
    for (auto& s : superclassNames) cls->classes.push_back(std::move(s));
    cls->type = typeid(T);
    cls->encode = [encode = std::move(encode)](const void* p, KeyedArchiver& c) { encode(*static_cast<const T*>(p), c); };
    cls->decode = [decode = std::move(decode)](KeyedUnarchiver& c) -> std::shared_ptr<void> {
        std::shared_ptr<T> p = decode(c);
        if (!p) return nullptr;
        return detail::mostDerived(p);
    };
    (cls->bases.emplace_back(std::type_index(typeid(Bases)),
                             [](const std::shared_ptr<void>& p) -> std::shared_ptr<void> {
                                 Bases* b = static_cast<T*>(p.get());
                                 return std::shared_ptr<void>(p, b);
                             }),
     ...);
    insert(std::move(cls));
}

}  // namespace nw::platform
