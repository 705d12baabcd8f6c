// Loading and saving the store in the user defaults.
//
// Every persisted property is described once by an entry that knows its key(s), how a stored value
// is read (the read kind with its fallback) and in which form it is written. The entries stand in
// loading order; a save writes the same entries, with the tail in its own order.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "settings/DrawCurveValues.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"
#include "settings/ToolTypes.h"

namespace nw {

using platform::PlistKind;
using platform::PropertyList;
using platform::UserDefaults;

namespace {

// ---- read kinds ---------------------------------------------------------------------------------

// "number": any Boolean, integer or real.
std::optional<bool> numberAsBool(const UserDefaults& d, const char* key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool();
    case PlistKind::Integer: return v->asInt() != 0;
    case PlistKind::Real:
        // Not a number is not "not 0": no switch means it.
        if (!std::isfinite(v->asDouble())) return std::nullopt;
        return v->asDouble() != 0;
    default: return std::nullopt;
    }
}

// A real as an integer, truncated; nothing when it has no integer value.
std::optional<std::int64_t> truncatedInteger(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double t = std::trunc(value);
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> numberAsInt(const UserDefaults& d, const char* key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool() ? 1 : 0;
    case PlistKind::Integer:
        if (v->isUnsignedInteger() && v->asInt() < 0) return std::numeric_limits<std::int64_t>::max();
        return v->asInt();
    case PlistKind::Real: return truncatedInteger(v->asDouble());
    default: return std::nullopt;
    }
}

// A real that is not finite is refused: no setting means it, the filters would carry it into every
// pen sample, and no preset holding it could be written.
std::optional<double> numberAsDouble(const UserDefaults& d, const char* key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool() ? 1.0 : 0.0;
    case PlistKind::Integer:
        return v->isUnsignedInteger() ? static_cast<double>(v->asUInt()) : static_cast<double>(v->asInt());
    case PlistKind::Real:
        if (!std::isfinite(v->asDouble())) return std::nullopt;
        return v->asDouble();
    default: return std::nullopt;
    }
}

// "exact number": a number the property's type holds without loss.
std::optional<std::int64_t> exactInt(const UserDefaults& d, const char* key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool() ? 1 : 0;
    case PlistKind::Integer:
        if (v->isUnsignedInteger() && v->asInt() < 0) return std::nullopt;
        return v->asInt();
    case PlistKind::Real: {
        const double r = v->asDouble();
        if (std::trunc(r) != r) return std::nullopt;  // fractional, NaN or infinite
        return truncatedInteger(r);
    }
    default: return std::nullopt;
    }
}

std::optional<bool> exactBool(const UserDefaults& d, const char* key) {
    const auto n = exactInt(d, key);
    if (!n || (*n != 0 && *n != 1)) return std::nullopt;
    return *n == 1;
}

std::optional<double> exactDouble(const UserDefaults& d, const char* key) { return numberAsDouble(d, key); }

// Writes JSON text as data. A value that could not be encoded keeps what is stored under its key
// (removing the key would lose the whole record at the next launch) and is logged.
void writeJsonText(UserDefaults& d, const char* key, const std::optional<std::string>& text, const std::string& error) {
    if (text) {
        d.set(key, PropertyList(platform::PlistData(text->begin(), text->end())));
        return;
    }
    platform::Log::error(std::string("[Settings] \"") + key + "\" kann nicht als JSON gespeichert werden (" + error +
                         "); der gespeicherte Wert bleibt erhalten");
}

// ---- refused values ---------------------------------------------------------------------------

std::string describeUsed(bool v) { return v ? "true" : "false"; }
std::string describeUsed(std::int64_t v) { return std::to_string(v); }
std::string describeUsed(std::uint32_t v) { return std::to_string(v); }
std::string describeUsed(double v) { return PropertyList(v).describe(); }
template <class E>
    requires std::is_enum_v<E>
std::string describeUsed(E v) {
    return std::to_string(rawValue(v));
}

// One line for a stored value the store does not take as it stands: what was stored (its kind and
// start; long archives would flood the log), why, and what is used instead.
void logStored(const UserDefaults& d, const char* key, const char* why, const std::string& used) {
    const auto stored = d.objectForKey(key);
    if (!stored) return;
    constexpr std::size_t kMaxShown = 80;  // characters
    std::string found = stored->isString() ? "\"" + stored->asString() + "\"" : stored->describe();
    // One line: a dictionary or an array describes itself over several, indented.
    std::string line;
    for (char c : found) {
        const bool space = c == '\n' || c == '\t' || c == ' ';
        if (!space || line.empty() || line.back() != ' ') line += space ? ' ' : c;
    }
    found = line.size() > kMaxShown ? line.substr(0, kMaxShown) + "..." : line;
    platform::Log::error(std::string("[Settings] \"") + key + "\": gespeicherter Wert " + found + " (" +
                         stored->kindName() + ") " + why + "; verwendet wird " + used);
}

// A key that is present but whose value is not taken: the fallback stays in force. Absent keys are
// the normal case and stay quiet. The value (of another kind, a record that does not decode) is
// kept aside before the next save writes the fallback over it: a hand-edited or synced value of
// the user's is never lost.
void logRefused(const UserDefaults& d, const char* key, const std::string& used) {
    logStored(d, key, "nicht verwendbar", used);
    d.setAsideBeforeWritingOver(key);
}

// The same for a setting that reads numbers. A number it cannot mean (beyond its range, no case of
// its enumeration, a fraction where it counts) is only replaced, as one held to its range is;
// anything else, a real that is no number included, is kept aside.
void logRefusedNumber(const UserDefaults& d, const char* key, const std::string& used) {
    const auto stored = d.objectForKey(key);
    const bool number = stored && (stored->kind() == PlistKind::Boolean || stored->kind() == PlistKind::Integer ||
                                   (stored->kind() == PlistKind::Real && std::isfinite(stored->asDouble())));
    if (number)
        logStored(d, key, "nicht verwendbar", used);
    else
        logRefused(d, key, used);
}

// A value that was taken, but that the property holds to its range (a clamp of the store, a rule of
// its loading): the nearest value in range is used, and saved from then on.
template <class T>
void logHeldToRange(const UserDefaults& d, const char* key, const T& taken, const T& held) {
    if (taken == held) return;
    logStored(d, key, "liegt außerhalb des Bereichs", describeUsed(held));
}

constexpr const char* kKeptValue = "der bisherige Wert";
constexpr const char* kNoValue = "kein Wert";

// ---- entries ------------------------------------------------------------------------------------

// A store property as the entries reach it: its name (to check that every property is stored),
// its getter, and its observable, through which an assignment runs the change handlers exactly as
// the setter does.
template <class T>
struct Property {
    const char* name;
    const T& (SettingsStore::*get)() const;
    platform::Observable<T>& (SettingsStore::*observable)();

    const T& read(const SettingsStore& s) const { return (s.*get)(); }
    void assign(SettingsStore& s, T value) const { (s.*observable)().set(std::move(value)); }
};

template <class T>
Property<T> property(const char* name, const T& (SettingsStore::*get)() const,
                     platform::Observable<T>& (SettingsStore::*observable)()) {
    return {name, get, observable};
}

#define NW_PROPERTY(name) property(#name, &SettingsStore::name, &SettingsStore::name##Property)

struct Entry {
    const char* property = nullptr;
    std::vector<const char*> keys;
    std::function<void(SettingsStore&, const UserDefaults&)> load;
    std::function<void(const SettingsStore&, UserDefaults&)> save;
};

template <class T>
void writeValue(UserDefaults& d, const char* key, const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        d.setBool(key, value);
    else if constexpr (std::is_integral_v<T>)
        d.setInteger(key, static_cast<std::int64_t>(value));
    else
        d.setDouble(key, value);
}

// "number", converted to the property's type; the fallback when not taken.
template <class T>
Entry number(const char* key, Property<T> p, T fallback) {
    return {p.name,
            {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                std::optional<T> v;
                if constexpr (std::is_same_v<T, bool>)
                    v = numberAsBool(d, key);
                else if constexpr (std::is_integral_v<T>)
                    v = numberAsInt(d, key);
                else
                    v = numberAsDouble(d, key);
                if (!v) logRefusedNumber(d, key, describeUsed(fallback));
                p.assign(s, v.value_or(fallback));
                if (v) logHeldToRange(d, key, *v, p.read(s));
            },
            [=](const SettingsStore& s, UserDefaults& d) { writeValue(d, key, p.read(s)); }};
}

// A switch stored as the integer 1 or 0; read as an integer, true when not 0.
Entry toggle(const char* key, Property<bool> p) {
    return {p.name,
            {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto n = numberAsInt(d, key);
                if (!n) logRefusedNumber(d, key, describeUsed(false));
                p.assign(s, n.value_or(0) != 0);
            },
            [=](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, p.read(s) ? 1 : 0); }};
}

// An enumeration stored as its raw integer; out of range or absent gives the first case.
template <class E>
Entry enumeration(const char* key, Property<E> p) {
    return {p.name,
            {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto raw = numberAsInt(d, key);
                const auto value = raw ? enumFromRawValue<E>(*raw) : std::nullopt;
                if (!value) logRefusedNumber(d, key, describeUsed(static_cast<E>(0)));
                p.assign(s, value.value_or(static_cast<E>(0)));
            },
            [=](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, rawValue(p.read(s))); }};
}

// Whether a taken value that its property changes on assignment is reported. The paddings are
// clamped against each other one by one while they load, and fitted together only at the end.
enum class RangeReport { reported, settledLater };

// "exact number"; without a fallback the property is kept when the value is not taken.
template <class T>
Entry exact(const char* key, Property<T> p, std::optional<T> fallback,
            RangeReport report = RangeReport::reported) {
    return {p.name,
            {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                std::optional<T> v;
                if constexpr (std::is_same_v<T, bool>)
                    v = exactBool(d, key);
                else if constexpr (std::is_integral_v<T>)
                    v = exactInt(d, key);
                else
                    v = exactDouble(d, key);
                const bool taken = v.has_value();
                if (!v) {
                    logRefusedNumber(d, key, fallback ? describeUsed(*fallback) : kKeptValue);
                    v = fallback;
                }
                if (!v) return;
                p.assign(s, *v);
                if (taken && report == RangeReport::reported) logHeldToRange(d, key, *v, p.read(s));
            },
            [=](const SettingsStore& s, UserDefaults& d) { writeValue(d, key, p.read(s)); }};
}

// Whether the plain reading of the user defaults takes the stored value for what it says: a
// number, or text that spells one (a switch also reads "YES", "true", "no" and the like). Anything
// else reads as false or 0 without a word from the defaults, so the store says it.
bool readsAsNumber(const UserDefaults& d, const char* key, bool truth) {
    const auto v = d.objectForKey(key);
    if (!v || v->kind() == PlistKind::Boolean || v->kind() == PlistKind::Integer) return true;
    // A real that is not finite reads as no number at all (the plain reading takes NaN for true).
    if (v->kind() == PlistKind::Real) return std::isfinite(v->asDouble());
    if (!v->isString()) return false;
    const std::string& text = v->asString();
    const auto at = text.find_first_not_of(" \t\n");
    if (at == std::string::npos) return false;
    const char c = text[at];
    if (truth && std::string_view("YyTtNnFf").find(c) != std::string_view::npos) return true;
    return (c >= '0' && c <= '9') || ((c == '+' || c == '-') && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9');
}

Entry storeBool(const char* key, Property<bool> p) {
    return {p.name, {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const bool number = readsAsNumber(d, key, true);
                const bool v = number && d.boolForKey(key);
                if (!number) logRefusedNumber(d, key, describeUsed(v));
                p.assign(s, v);
            },
            [=](const SettingsStore& s, UserDefaults& d) { d.setBool(key, p.read(s)); }};
}

Entry storeInt(const char* key, Property<std::int64_t> p) {
    return {p.name, {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const bool number = readsAsNumber(d, key, false);
                const std::int64_t v = number ? d.integerForKey(key) : 0;
                if (!number) logRefusedNumber(d, key, describeUsed(v));
                p.assign(s, v);
                if (number) logHeldToRange(d, key, v, p.read(s));
            },
            [=](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, p.read(s)); }};
}

Entry storeString(const char* key, Property<std::string> p, std::string fallback) {
    return {p.name,
            {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                // The plain reading spells a number as text; one that is not finite spells nothing.
                const auto stored = d.objectForKey(key);
                const bool spelled = !stored || stored->kind() != PlistKind::Real || std::isfinite(stored->asDouble());
                const auto v = spelled ? d.stringForKey(key) : std::nullopt;
                if (!v) logRefused(d, key, "\"" + fallback + "\"");
                p.assign(s, v.value_or(fallback));
            },
            [=](const SettingsStore& s, UserDefaults& d) { d.setString(key, p.read(s)); }};
}

using StringList = std::vector<std::string>;
Entry storeStringList(const char* key, Property<StringList> p, StringList fallback) {
    return {p.name,
            {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto v = d.stringArrayForKey(key);
                if (!v) {
                    std::string used = "(";
                    for (const auto& item : fallback) used += (used.size() > 1 ? ", \"" : "\"") + item + "\"";
                    logRefused(d, key, used + ")");
                }
                p.assign(s, v.value_or(fallback));
            },
            [=](const SettingsStore& s, UserDefaults& d) { d.setStringArray(key, p.read(s)); }};
}

// An archived value: none when the data is missing or does not unarchive to the expected type;
// none is written by removing the key.
template <class T>
Entry archived(const char* key, Property<std::optional<T>> p) {
    return {p.name,
            {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto data = d.dataForKey(key);
                auto value = data ? unarchiveSetting<T>(*data) : std::nullopt;
                if (!value) logRefused(d, key, kNoValue);
                p.assign(s, std::move(value));
            },
            [=](const SettingsStore& s, UserDefaults& d) {
                const auto& value = p.read(s);
                if (value)
                    d.set(key, archiveSetting(*value));
                else
                    d.removeObjectForKey(key);
            }};
}

// The first strength or amount of a record that lies outside 0 ... 1, where the engine takes the
// nearest end instead. The record is kept as stored; the line says what is used.
bool isFraction(double v) { return v >= 0 && v <= 1; }

std::optional<double> firstOutsideFraction(const SmoothingSlotConfiguration& c) {
    for (const SlotAssignment& slot : c.positionSlots)
        if (!isFraction(slot.sliderValue)) return slot.sliderValue;
    for (const auto* slot : {&c.pressureSlot, &c.tiltSlot, &c.rotationSlot})
        if (*slot && !isFraction((*slot)->sliderValue)) return (*slot)->sliderValue;
    return std::nullopt;
}

std::optional<double> firstOutsideFraction(const ModulationConfiguration& c) {
    for (ModulationTarget target : allModulationTargets)
        if (const auto& slot = c.slot(target); slot && !isFraction(slot->amount)) return slot->amount;
    return std::nullopt;
}

std::optional<double> firstOutsideFraction(const std::vector<GridGuide>&) { return std::nullopt; }

// A JSON record: absent key keeps the property, undecodable data gives none. A record that cannot
// be encoded leaves the stored value as it is (with a log line) rather than losing it.
template <class T>
Entry jsonRecord(const char* key, Property<std::optional<T>> p) {
    return {p.name,
            {key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto stored = d.objectForKey(key);
                if (!stored) return;
                auto value = stored->isData() ? decodeSettingRecord<T>(stored->asData()) : std::nullopt;
                if (!value) logRefused(d, key, kNoValue);
                if (const auto outside = value ? firstOutsideFraction(*value) : std::nullopt) {
                    const double used = *outside > 1 ? 1 : 0;  // a value that is not a number: the weakest
                    platform::Log::error(std::string("[Settings] \"") + key + "\": Stärke " + describeUsed(*outside) +
                                         " liegt außerhalb von 0...1; verwendet wird " + describeUsed(used));
                }
                p.assign(s, std::move(value));
            },
            [=](const SettingsStore& s, UserDefaults& d) {
                const auto& value = p.read(s);
                if (!value) {
                    d.removeObjectForKey(key);
                    return;
                }
                std::string error;
                const auto text = encodeSettingRecord(*value, &error);
                writeJsonText(d, key, text, error);
            }};
}

// ---- the special cases --------------------------------------------------------------------------

Entry graphMapValues() {
    constexpr const char* key = "graphMapValues";
    return {"graphMapValues",
            {key},
            [](SettingsStore& s, const UserDefaults& d) {
                const auto data = d.dataForKey(key);
                auto values = data ? unarchiveSetting<std::vector<double>>(*data) : std::nullopt;
                if (values)
                    values = DrawCurve::resampledDrawValues(*values, SettingsStore::graphMapValueCount);
                else
                    logRefused(d, key, kNoValue);
                s.setGraphMapValues(std::move(values));
            },
            [](const SettingsStore& s, UserDefaults& d) {
                if (const auto& values = s.graphMapValues())
                    d.set(key, archiveSetting(*values));
                else
                    d.removeObjectForKey(key);
            }};
}

Entry bezierRulerHandlebars() {
    constexpr const char* key = "bezierRulerHandlebars";
    return {"bezierRulerHandlebars",
            {key},
            [](SettingsStore& s, const UserDefaults& d) {
                const auto data = d.dataForKey(key);
                bool whole = true;
                auto points = data ? decodePointPairs(*data, &whole) : std::nullopt;
                if (!points) {
                    logRefused(d, key, kKeptValue);
                    return;
                }
                if (!whole) {
                    // The pairs that read are used; the next save writes only those, so the
                    // record as stored is kept aside first.
                    logStored(d, key, "nur zum Teil lesbar",
                              "die " + std::to_string(points->size()) + " lesbaren Punktpaare");
                    d.setAsideBeforeWritingOver(key);
                }
                s.setBezierRulerHandlebars(std::move(*points));
            },
            [](const SettingsStore& s, UserDefaults& d) {
                const auto& points = s.bezierRulerHandlebars();
                if (!points) {
                    d.removeObjectForKey(key);
                    return;
                }
                std::string error;
                const auto text = encodePointPairs(*points, &error);
                writeJsonText(d, key, text, error);
            }};
}

// A pair of floating keys: assigned only when both are taken, otherwise kept.
template <class T>
Entry floatingPair(const char* first, const char* second, Property<T> p, T (*make)(double, double),
                   std::pair<double, double> (*parts)(const T&)) {
    return {p.name,
            {first, second},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto a = exactDouble(d, first);
                const auto b = exactDouble(d, second);
                if (!a) logRefusedNumber(d, first, kKeptValue);
                if (!b) logRefusedNumber(d, second, kKeptValue);
                if (!a || !b) return;
                p.assign(s, make(*a, *b));
                const auto [heldA, heldB] = parts(p.read(s));
                logHeldToRange(d, first, *a, heldA);
                logHeldToRange(d, second, *b, heldB);
            },
            [=](const SettingsStore& s, UserDefaults& d) {
                const auto [a, b] = parts(p.read(s));
                d.setDouble(first, a);
                d.setDouble(second, b);
            }};
}

Entry archivedRulerPoint() {
    constexpr const char* key = "oneLockRulerPoint";
    return {"oneLockRulerPoint",
            {key},
            [](SettingsStore& s, const UserDefaults& d) {
                const auto data = d.dataForKey(key);
                auto point = data ? unarchiveRulerPoint(*data) : nullptr;
                if (!point) logRefused(d, key, kNoValue);
                s.setOneLockRulerPoint(std::move(point));
            },
            [](const SettingsStore& s, UserDefaults& d) {
                if (const auto& point = s.oneLockRulerPoint())
                    d.set(key, archiveSetting(point));
                else
                    d.removeObjectForKey(key);
            }};
}

Entry frameActiveDisplayID() {
    constexpr const char* key = "frameActiveDisplayID";
    return {"frameActiveDisplayID",
            {key},
            [](SettingsStore& s, const UserDefaults& d) {
                const std::int64_t n = readsAsNumber(d, key, false) ? d.integerForKey(key) : -1;
                const bool fits = n >= 0 && n <= std::numeric_limits<std::uint32_t>::max();
                if (!fits) logRefusedNumber(d, key, describeUsed(std::uint32_t{0}));
                s.setFrameActiveDisplayID(fits ? static_cast<std::uint32_t>(n) : 0);
            },
            [](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, s.frameActiveDisplayID()); }};
}

// The number of rays of a vanishing point. The pickers offer only the counts of RayCount and show
// the nearest one to what is stored, so a count below one (absent, unreadable, or the 0 that a
// first save used to write) would show 16 and draw nothing: it loads as the initial 16.
Entry perspectiveRayAmount() {
    constexpr const char* key = "perspectiveRayAmount";
    return {"perspectiveRayAmount",
            {key},
            [](SettingsStore& s, const UserDefaults& d) {
                constexpr std::int64_t initial = rayCountId(RayCount::r16);
                const auto n = numberAsInt(d, key);
                if (!n || *n < 1) logRefusedNumber(d, key, describeUsed(initial));
                s.setPerspectiveRayAmount(n && *n >= 1 ? *n : initial);
            },
            [](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, s.perspectiveRayAmount()); }};
}

// Without a stored value of its own, the sub-grid takes the older guide setting's divisions.
Entry subGridDivisions() {
    constexpr const char* key = "subGridDivisions";
    return {"subGridDivisions",
            {key},
            [](SettingsStore& s, const UserDefaults& d) {
                const auto n = exactInt(d, key);
                if (!n) logRefusedNumber(d, key, describeUsed(s.gridsSubDivisions()));
                s.setSubGridDivisions(n.value_or(s.gridsSubDivisions()));
                if (n) logHeldToRange(d, key, *n, s.subGridDivisions());
            },
            [](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, s.subGridDivisions()); }};
}

using platform::Point;
using platform::Size;

// Loaded first, in this order, and saved in the same order. The order matters where a change
// handler or a fallback reads another property: the frame size is in place before the paddings
// are clamped against it, and the older guide divisions before the sub-grid falls back to them.
std::vector<Entry> makeHeadEntries() {
    std::vector<Entry> e;
    e.push_back(number<bool>("showHelperLines", NW_PROPERTY(showHelperLines), false));
    e.push_back(number<double>("indicatorAlpha", NW_PROPERTY(indicatorAlpha), 1.0));
    e.push_back(archived<IndicatorColor>("indicatorColor", NW_PROPERTY(indicatorColor)));
    e.push_back(number<bool>("deactivateOnEraser", NW_PROPERTY(deactivateOnEraser), false));
    e.push_back(number<bool>("automaticFocusSwitching", NW_PROPERTY(automaticFocusSwitching), false));
    e.push_back(number<bool>("allowSyntheticMouseEvents", NW_PROPERTY(allowSyntheticMouseEvents), false));
    e.push_back(number<bool>("autoColapseMenu", NW_PROPERTY(autoCollapseMenu), false));
    e.push_back(number<bool>("launchOnStartup", NW_PROPERTY(launchOnStartup), false));
    e.push_back(number<bool>("useHIDVirtualDevice", NW_PROPERTY(useHIDVirtualDevice), false));
    e.push_back(number<std::int64_t>("skinMode", NW_PROPERTY(skinMode), 0));
    e.push_back(archived<Point>("windowPosition", NW_PROPERTY(windowPosition)));
    e.push_back(archived<Point>("windowPositionRelative", NW_PROPERTY(windowPositionRelative)));
    e.push_back(number<double>("positionPullSlider", NW_PROPERTY(positionPullSlider), 0.5));
    e.push_back(number<double>("positionStringSlider", NW_PROPERTY(positionStringSlider), 0.5));
    e.push_back(number<double>("positionGravitySlider", NW_PROPERTY(positionGravitySlider), 0.5));
    e.push_back(number<double>("positionAverageSlider", NW_PROPERTY(positionAverageSlider), 0.5));
    e.push_back(number<double>("pressureBufferSlider", NW_PROPERTY(pressureBufferSlider), 0.5));
    e.push_back(number<double>("pressureAverageSlider", NW_PROPERTY(pressureAverageSlider), 0.5));
    e.push_back(number<double>("rotationSmoothSlider", NW_PROPERTY(rotationSmoothSlider), 0.5));
    e.push_back(number<double>("tiltSmoothSlider", NW_PROPERTY(tiltSmoothSlider), 0.5));
    e.push_back(toggle("positionPullToggle", NW_PROPERTY(positionPullEnabled)));
    e.push_back(toggle("positionStringToggle", NW_PROPERTY(positionStringEnabled)));
    e.push_back(toggle("positionGravityToggle", NW_PROPERTY(positionGravityEnabled)));
    e.push_back(toggle("positionAverageToggle", NW_PROPERTY(positionAverageEnabled)));
    e.push_back(toggle("pressureBufferToggle", NW_PROPERTY(pressureBufferEnabled)));
    e.push_back(toggle("pressureAverageToggle", NW_PROPERTY(pressureAverageEnabled)));
    e.push_back(toggle("rotationSmoothToggle", NW_PROPERTY(rotationSmoothEnabled)));
    e.push_back(toggle("tiltSmoothToggle", NW_PROPERTY(tiltSmoothEnabled)));
    e.push_back(toggle("pressureMapToggle", NW_PROPERTY(pressureMapEnabled)));
    e.push_back(enumeration<PressureMapTransferType>("pressureMapType", NW_PROPERTY(pressureMapType)));
    e.push_back(archived<BreakpointList>("linearMapBreakPoints", NW_PROPERTY(linearMapBreakPoints)));
    e.push_back(archived<BreakpointList>("bezierMapBreakPoints", NW_PROPERTY(bezierMapBreakPoints)));
    e.push_back(archived<HandleList>("bezierMapHandles", NW_PROPERTY(bezierMapHandles)));
    e.push_back(graphMapValues());
    e.push_back(exact<double>("pressureMapGamma", NW_PROPERTY(pressureMapGamma), 2.2));
    e.push_back(exact<double>("pressureMapNoise", NW_PROPERTY(pressureMapNoise), 0.15));
    e.push_back(exact<double>("pressureMapGrain", NW_PROPERTY(pressureMapGrain), 0.5));
    e.push_back(storeInt("pressureMapParametricFunction", NW_PROPERTY(pressureMapParametricFunction)));
    e.push_back(toggle("rulersToggle", NW_PROPERTY(rulersEnabled)));
    e.push_back(enumeration<RulersToolType>("rulersToolType", NW_PROPERTY(rulersToolType)));
    e.push_back(number<double>("rulersMagnetSlider", NW_PROPERTY(rulersMagnetSlider), 1.0));
    e.push_back(archivedRulerPoint());
    e.push_back(archived<RulerPointList>("twoLockRulerPoints", NW_PROPERTY(twoLockRulerPoints)));
    e.push_back(archived<RulerPointList>("bendyRulerPoints", NW_PROPERTY(bendyRulerPoints)));
    e.push_back(archived<RulerPointList>("circularRulerPoints", NW_PROPERTY(circularRulerPoints)));
    e.push_back(archived<RulerPointList>("bezierRulerPoints", NW_PROPERTY(bezierRulerPoints)));
    e.push_back(bezierRulerHandlebars());
    e.push_back(toggle("perspectiveToggle", NW_PROPERTY(perspectiveEnabled)));
    e.push_back(enumeration<PerspectiveToolType>("perspectiveToolType", NW_PROPERTY(perspectiveToolType)));
    e.push_back(number<double>("perspectiveMagnetSlider", NW_PROPERTY(perspectiveMagnetSlider), 1.0));
    e.push_back(archived<AngleList>("perspectivePreciseAnglesData", NW_PROPERTY(perspectivePreciseAnglesData)));
    e.push_back(archived<RulerPointList>("perspectiveOnePointData", NW_PROPERTY(perspectiveOnePointData)));
    e.push_back(archived<RulerPointList>("perspectiveTwoPointData", NW_PROPERTY(perspectiveTwoPointData)));
    e.push_back(archived<RulerPointList>("perspectiveThreePointData", NW_PROPERTY(perspectiveThreePointData)));
    e.push_back(archived<RulerPointList>("perspectiveFourPointData", NW_PROPERTY(perspectiveFourPointData)));
    e.push_back(storeBool("perspectiveFourPointBentRays", NW_PROPERTY(perspectiveFourPointBentRays)));
    e.push_back(perspectiveRayAmount());
    e.push_back(exact<std::int64_t>("gridsSubDivisions", NW_PROPERTY(gridsSubDivisions), 2));
    e.push_back(storeString("gridsLineColor", NW_PROPERTY(gridsLineColor), "#FFFFFF"));
    e.push_back(jsonRecord<std::vector<GridGuide>>("gridsGuides", NW_PROPERTY(gridsGuides)));
    e.push_back(storeBool("frameEnabled", NW_PROPERTY(frameEnabled)));
    e.push_back(storeBool("gridEnabled", NW_PROPERTY(gridEnabled)));
    e.push_back(storeInt("gridSizeMode", NW_PROPERTY(gridSizeMode)));
    e.push_back(exact<double>("gridSize", NW_PROPERTY(gridSize), 16.0));
    e.push_back(exact<std::int64_t>("gridDivisionsX", NW_PROPERTY(gridDivisionsX), 8));
    e.push_back(exact<std::int64_t>("gridDivisionsY", NW_PROPERTY(gridDivisionsY), 8));
    e.push_back(exact<double>("gridOpacity", NW_PROPERTY(gridOpacity), 0.5));
    e.push_back(subGridDivisions());
    e.push_back(storeInt("gridStyle", NW_PROPERTY(gridStyle)));
    e.push_back(storeBool("gridSnapEnabled", NW_PROPERTY(gridSnapEnabled)));
    e.push_back(floatingPair<Point>(
        "frameBoundsOriginX", "frameBoundsOriginY", NW_PROPERTY(frameBoundsOrigin),
        [](double x, double y) { return Point(x, y); }, [](const Point& p) { return std::pair(p.x, p.y); }));
    e.push_back(floatingPair<Size>(
        "frameBoundsWidth", "frameBoundsHeight", NW_PROPERTY(frameBoundsSize),
        [](double w, double h) { return Size(w < 50 ? 50 : w, h < 50 ? 50 : h); },
        [](const Size& z) { return std::pair(z.width, z.height); }));
    e.push_back(storeInt("framePaddingMode", NW_PROPERTY(framePaddingMode)));
    e.push_back(exact<double>("framePaddingTop", NW_PROPERTY(framePaddingTop), 0.0, RangeReport::settledLater));
    e.push_back(exact<double>("framePaddingRight", NW_PROPERTY(framePaddingRight), 0.0, RangeReport::settledLater));
    e.push_back(exact<double>("framePaddingBottom", NW_PROPERTY(framePaddingBottom), 0.0, RangeReport::settledLater));
    e.push_back(exact<double>("framePaddingLeft", NW_PROPERTY(framePaddingLeft), 0.0, RangeReport::settledLater));
    e.push_back(storeInt("frameGuideType", NW_PROPERTY(frameGuideType)));
    e.push_back(storeInt("frameGuideSubVariant", NW_PROPERTY(frameGuideSubVariant)));
    e.push_back(storeBool("frameGuideFlipH", NW_PROPERTY(frameGuideFlipH)));
    e.push_back(storeBool("frameGuideFlipV", NW_PROPERTY(frameGuideFlipV)));
    e.push_back(storeInt("frameGuideRotation", NW_PROPERTY(frameGuideRotation)));
    e.push_back(storeBool("frameShowRulers", NW_PROPERTY(frameShowRulers)));
    e.push_back(frameActiveDisplayID());
    e.push_back(exact<double>("frameColorR", NW_PROPERTY(frameColorR), std::nullopt));
    e.push_back(exact<double>("frameColorG", NW_PROPERTY(frameColorG), std::nullopt));
    e.push_back(exact<double>("frameColorB", NW_PROPERTY(frameColorB), std::nullopt));
    e.push_back(exact<double>("frameAlpha", NW_PROPERTY(frameAlpha), std::nullopt));
    e.push_back(exact<double>("gridColorR", NW_PROPERTY(gridColorR), std::nullopt));
    e.push_back(exact<double>("gridColorG", NW_PROPERTY(gridColorG), std::nullopt));
    e.push_back(exact<double>("gridColorB", NW_PROPERTY(gridColorB), std::nullopt));
    return e;
}

// The entries loaded after the head, in loading order: the engine's configurations, then power
// (its change handler re-judges the application filter while the filter's own settings still hold
// their previous values), the panel options, the section switches, the expanded sections and the
// application filter. A save writes them in kTailSaveOrder instead.
enum Tail {
    kSmoothingSlots,
    kModulationConfig,
    kPowerEnabled,
    kAutoCollapse,
    kHoverExpandDelay,
    kRememberPosition,
    kFirstSection,
    kLastSection = kFirstSection + 7,
    kExpandedSections,
    kAppChooserMode,
    kAppChooserBundleIDs,
    kTailCount
};

// Filled by index, so an entry cannot land in another's place; a slot left empty has no property
// and is reported by persistenceCoverageGaps().
std::array<Entry, kTailCount> makeTailEntries() {
    std::array<Entry, kTailCount> e;
    e[kSmoothingSlots] = jsonRecord<SmoothingSlotConfiguration>("v4SmoothingSlots", NW_PROPERTY(v4SmoothingSlots));
    e[kModulationConfig] = jsonRecord<ModulationConfiguration>("v4ModulationConfig", NW_PROPERTY(v4ModulationConfig));
    e[kPowerEnabled] = storeBool("powerEnabled", NW_PROPERTY(powerEnabled));
    e[kAutoCollapse] = exact<bool>("v4AutoCollapse", NW_PROPERTY(v4AutoCollapse), true);
    e[kHoverExpandDelay] = exact<double>("v4HoverExpandDelay", NW_PROPERTY(v4HoverExpandDelay), 0.6);
    e[kRememberPosition] = exact<bool>("v4RememberPosition", NW_PROPERTY(v4RememberPosition), true);
    e[kFirstSection] = exact<bool>("v4SectionVisiblePresets", NW_PROPERTY(v4SectionVisiblePresets), true);
    e[kFirstSection + 1] = exact<bool>("v4SectionVisibleRecordingPlayback", NW_PROPERTY(v4SectionVisibleRecordingPlayback), true);
    e[kFirstSection + 2] = exact<bool>("v4SectionVisibleSmoothing", NW_PROPERTY(v4SectionVisibleSmoothing), true);
    e[kFirstSection + 3] = exact<bool>("v4SectionVisiblePressureMapping", NW_PROPERTY(v4SectionVisiblePressureMapping), true);
    e[kFirstSection + 4] = exact<bool>("v4SectionVisibleRulers", NW_PROPERTY(v4SectionVisibleRulers), true);
    e[kFirstSection + 5] = exact<bool>("v4SectionVisiblePerspective", NW_PROPERTY(v4SectionVisiblePerspective), true);
    e[kFirstSection + 6] = exact<bool>("v4SectionVisibleGrids", NW_PROPERTY(v4SectionVisibleGrids), true);
    e[kLastSection] = exact<bool>("v4SectionVisibleModulation", NW_PROPERTY(v4SectionVisibleModulation), true);
    e[kExpandedSections] = storeStringList("v4ExpandedSections", NW_PROPERTY(v4ExpandedSectionsRaw), {});
    e[kAppChooserMode] = storeInt("appChooserMode", NW_PROPERTY(appChooserMode));
    e[kAppChooserBundleIDs] = storeStringList("appChooserBundleIDs", NW_PROPERTY(appChooserBundleIDs), {"com.apple.finder"});
    return e;
}

const std::vector<Entry>& headEntries() {
    static const std::vector<Entry> entries = makeHeadEntries();
    return entries;
}

const std::array<Entry, kTailCount>& tailEntries() {
    static const std::array<Entry, kTailCount> entries = makeTailEntries();
    return entries;
}

// The tail in saving order.
constexpr Tail kTailSaveOrder[] = {
    kPowerEnabled,       kAutoCollapse,           kHoverExpandDelay,       kRememberPosition,
    kAppChooserMode,     kAppChooserBundleIDs,    kFirstSection,           Tail(kFirstSection + 1),
    Tail(kFirstSection + 2), Tail(kFirstSection + 3), Tail(kFirstSection + 4), Tail(kFirstSection + 5),
    Tail(kFirstSection + 6), kLastSection,        kExpandedSections,       kSmoothingSlots,
    kModulationConfig,
};

constexpr bool savesEveryTailEntryOnce() {
    if (std::size(kTailSaveOrder) != kTailCount) return false;
    for (int index = 0; index < kTailCount; ++index) {
        int seen = 0;
        for (Tail saved : kTailSaveOrder) seen += saved == index ? 1 : 0;
        if (seen != 1) return false;
    }
    return true;
}
static_assert(savesEveryTailEntryOnce(), "kTailSaveOrder must name every tail entry exactly once");

// Properties that describe the running program or the panel's momentary state; never stored.
const std::vector<std::string>& transientPropertyNames() {
    static const std::vector<std::string> names = {
        "v4DockedSideRaw",         "hidVirtualDeviceStatus", "hidVirtualDevicePhase",
        "hidVirtualDeviceHint",    "hidVirtualDeviceHeaderHint", "hidVirtualDeviceHintIsWarning",
        "v4AppSuspended",          "v4SuspendedAppName",     "v4PanelMinimized",
        "v4PanelHeightCapped",
    };
    return names;
}

}  // namespace

namespace {

bool isPersistedKey(std::string_view key) {
    static const std::set<std::string, std::less<>> keys(SettingsStore::persistedKeys().begin(),
                                                         SettingsStore::persistedKeys().end());
    return keys.count(key) > 0;
}

}  // namespace

void SettingsStore::loadPersistedSettings() {
    // Observers run inside the setters; one that loads again would read the same values.
    if (isLoading_) return;
    // Whatever an observer writes of the store's keys meanwhile is the half-loaded store's value:
    // it is held back, and the store's own keys are written by one save after the load.
    struct Loading {
        SettingsStore& store;
        UserDefaults::HoldToken hold;
        explicit Loading(SettingsStore& s)
            : store(s), hold(s.defaults_->holdWrites(isPersistedKey, [&s](std::string_view) { s.saveHeldBack_ = true; })) {
            store.isLoading_ = true;
        }
        ~Loading() {
            store.defaults_->endHold(hold);
            store.isLoading_ = false;
        }
    };
    {
        const Loading loading(*this);
        const UserDefaults& d = *defaults_;
        for (const auto& entry : headEntries()) entry.load(*this, d);
        for (const auto& entry : tailEntries()) entry.load(*this, d);
        clampPadding();
    }
    if (std::exchange(saveHeldBack_, false)) savePersistedSettings();
}

void SettingsStore::writeAllKeys() {
    UserDefaults& d = *defaults_;
    for (const auto& entry : headEntries()) entry.save(*this, d);
    const auto& tail = tailEntries();
    for (Tail index : kTailSaveOrder) tail[index].save(*this, d);
}

void SettingsStore::savePersistedSettings() {
    if (isLoading_) {
        saveHeldBack_ = true;
        return;
    }
    if (hooks_.syncEngine) hooks_.syncEngine(*this);
    writeAllKeys();
    if (hooks_.applySettings) hooks_.applySettings();
}

void SettingsStore::saveSectionVisibility() {
    if (isLoading_) {
        saveHeldBack_ = true;
        return;
    }
    const auto& tail = tailEntries();
    for (int index = kFirstSection; index <= kLastSection; ++index)
        tail[static_cast<std::size_t>(index)].save(*this, *defaults_);
}

const std::vector<std::string>& SettingsStore::persistedKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        const auto add = [&](const Entry& entry) {
            for (const char* key : entry.keys) all.emplace_back(key);
        };
        for (const auto& entry : headEntries()) add(entry);
        for (Tail index : kTailSaveOrder) add(tailEntries()[index]);
        return all;
    }();
    return keys;
}

const std::vector<std::string>& SettingsStore::transientProperties() { return transientPropertyNames(); }

std::vector<std::string> SettingsStore::persistenceCoverageGaps() {
    std::map<std::string, int> stored;
    std::vector<std::string> gaps;
    const auto count = [&](const Entry& entry) {
        if (entry.property)
            ++stored[entry.property];
        else
            gaps.push_back("an entry without a property (keys: " + std::to_string(entry.keys.size()) + ")");
    };
    for (const auto& entry : headEntries()) count(entry);
    for (const auto& entry : tailEntries()) count(entry);
    const auto& transient = transientPropertyNames();
    const auto isTransient = [&](const std::string& name) {
        return std::find(transient.begin(), transient.end(), name) != transient.end();
    };
    std::set<std::string> declared;
#define NW_CHECK_PERSISTENCE(type, name, Name, initial) declared.insert(#name);
    NW_SETTINGS_PROPERTIES(NW_CHECK_PERSISTENCE)
#undef NW_CHECK_PERSISTENCE
    for (const auto& name : declared) {
        const int entries = stored.count(name) ? stored[name] : 0;
        if (isTransient(name) && entries > 0) gaps.push_back(name + ": transient, but stored");
        if (!isTransient(name) && entries == 0) gaps.push_back(name + ": neither stored nor transient");
        if (entries > 1) gaps.push_back(name + ": stored by " + std::to_string(entries) + " entries");
    }
    for (const auto& [name, entries] : stored)
        if (!declared.count(name)) gaps.push_back(name + ": stored, but no such property");
    for (const auto& name : transient)
        if (!declared.count(name)) gaps.push_back(name + ": transient, but no such property");
    return gaps;
}

}  // namespace nw
