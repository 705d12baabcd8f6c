/*
 * Turns a snapshot of the tool settings into JSON and back, captures one from the settings store,
 * and converts it to and from the older Preset record. The field table is expanded once each for
 * writing, reading and capturing, and templates pick the coding from the field's type. The older
 * record holds fewer fields, so fieldsBeyondLegacy works out what a trip through it would lose,
 * and the two-argument fromLegacyPreset lays that text over the converted record. Both sides of
 * that trip rely on the one-argument fromLegacyPreset giving the same result for the same record.
 */
#include "presets/PresetSnapshot.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "presets/Preset.h"
#include "settings/PointJson.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace {

using platform::JsonDecoder;
using platform::JsonValue;

// ---- the JSON form of each field type -----------------------------------------------------------

// Optional fields: a std::optional (coded as its held value) or a shared record (null: no value).
template <class T>
struct Optionality {
    // Such a field is required: putField writes it unconditionally and readField insists on its
    // key.
    static constexpr bool isOptional = false;
};
template <class T>
struct Optionality<std::optional<T>> {
    static constexpr bool isOptional = true;
    using Coded = T;
};
template <class T>
struct Optionality<std::shared_ptr<T>> {
    // Coded stays the pointer type, unlike for std::optional, because the point codec itself takes
    // and returns a shared_ptr; putField uses that difference to decide whether to dereference.
    static constexpr bool isOptional = true;
    using Coded = std::shared_ptr<T>;
};

// One value of a field type; an optional field codes its held value with the same codec.
template <class T>
struct FieldCodec {
    static JsonValue encode(const T& value) {
        if constexpr (std::is_enum_v<T>)
            return integerEnumToJson(value);
        else if constexpr (std::is_arithmetic_v<T>)
            return value;
        else
            return value.toJson();  // slot and modulation records
    }
    // Each arithmetic type needs its own branch here, although encode takes them all: a field of
    // type float, say, would fall through to T::fromJson and not compile. The uint32 branch passes
    // asInt the full 32-bit range, so the cast drops no bits.
    static T decode(const JsonDecoder& d) {
        if constexpr (std::is_enum_v<T>)
            return integerEnumFromJson<T>(d);
        else if constexpr (std::is_same_v<T, bool>)
            return d.asBool();
        else if constexpr (std::is_same_v<T, double>)
            return d.asDouble();
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return d.asInt();
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            return static_cast<std::uint32_t>(d.asInt(0, 4294967295LL));
        else
            return T::fromJson(d);
    }
};

// The point records (break points, handles, ruler points, angles), one by one and as lists.
template <class T>
struct FieldCodec<std::shared_ptr<T>> {
    // The pointer must not be null. putField leaves out a null single point, but the elements of a
    // list come here directly.
    static JsonValue encode(const std::shared_ptr<T>& value) { return value->toJson(); }
    static std::shared_ptr<T> decode(const JsonDecoder& d) { return T::fromJson(d); }
};

// Elements go through their own codec, so a list of doubles, of points or of shared point records
// needs no further code. Order is kept, and an empty list is written as an empty array, not left
// out.
template <class T>
struct FieldCodec<std::vector<T>> {
    static JsonValue encode(const std::vector<T>& values) {
        JsonValue a = JsonValue::array();
        for (const auto& v : values) a.push_back(FieldCodec<T>::encode(v));
        return a;
    }
    static std::vector<T> decode(const JsonDecoder& d) { return d.map(FieldCodec<T>::decode); }
};

// Point is coded by free functions, so it needs this specialization; the general codec would look
// for toJson and fromJson members.
template <>
struct FieldCodec<platform::Point> {
    static JsonValue encode(platform::Point p) { return pointToJson(p); }
    static platform::Point decode(const JsonDecoder& d) { return pointFromJson(d); }
};

// A size of 800 by 600 is written as [800, 600] and read through the point reader, x becoming the
// width and y the height. The order here must therefore match that of pointFromJson.
template <>
struct FieldCodec<platform::Size> {
    static JsonValue encode(platform::Size s) { return JsonValue::array({s.width, s.height}); }
    static platform::Size decode(const JsonDecoder& d) {
        const platform::Point p = pointFromJson(d);
        return {p.x, p.y};
    }
};

// A required field is always written; an optional one only with a value.
template <class T>
void putField(JsonValue& j, const char* key, const T& value) {
    if constexpr (Optionality<T>::isOptional) {
        using Coded = typename Optionality<T>::Coded;
        // Tests for presence, not for the value: an optional bool holding false is written as
        // false, and an optional list that is empty is written as an array without elements.
        if (value) {
            if constexpr (std::is_same_v<Coded, T>)
                j[key] = FieldCodec<Coded>::encode(value);
            else
                j[key] = FieldCodec<Coded>::encode(*value);
        }
    } else {
        j[key] = FieldCodec<T>::encode(value);
    }
}

// A required field must be present and not null; an optional one absent or null has no value.
template <class T>
void readField(const JsonDecoder& d, const char* key, T& field) {
    if constexpr (Optionality<T>::isOptional) {
        // Without a value the field is reset, so the result doesn't depend on what it held before.
        // A value that is present but of the wrong type still throws.
        if (auto member = d.optional(key))
            field = T(FieldCodec<typename Optionality<T>::Coded>::decode(*member));
        else
            field = T();
    } else {
        field = FieldCodec<T>::decode(d.at(key));
    }
}

// A store value as the snapshot holds it: the store's optional curve lists become plain (possibly
// empty) lists, and the store's plain values become optionals that always hold one.
template <class SnapshotType, class StoreType>
SnapshotType captured(const StoreType& value) {
    // The same-type test has to come first: an optional the snapshot also holds as an optional
    // must stay without a value, and a shared_ptr counts as optional here but has no value_or.
    if constexpr (std::is_same_v<SnapshotType, StoreType>)
        return value;
    else if constexpr (Optionality<StoreType>::isOptional)
        return value.value_or(SnapshotType{});
    else
        return SnapshotType(value);
}

}  // namespace

JsonValue PresetSnapshot::toJson() const {
    JsonValue j = JsonValue::object();
// The key is the field's name turned into text, so renaming a field in the table changes the
// stored form: JSON written under the old name then fails if the field is required, or loses the
// value if it is optional.
#define NW_PRESET_FIELD_TO_JSON(type, name, restore) putField(j, #name, name);
    NW_PRESET_SNAPSHOT_FIELDS(NW_PRESET_FIELD_TO_JSON)
#undef NW_PRESET_FIELD_TO_JSON
    putField(j, "snapshotVersion", snapshotVersion);
    return j;
}

// Decoding stops at the first exception, so a caller gets a complete snapshot or none. A missing
// snapshotVersion is no error; it stays without a value, which is how an unversioned snapshot is
// recognized.
PresetSnapshot PresetSnapshot::fromJson(const JsonDecoder& d) {
    d.requireObject();
    PresetSnapshot s;
#define NW_PRESET_FIELD_FROM_JSON(type, name, restore) readField(d, #name, s.name);
    NW_PRESET_SNAPSHOT_FIELDS(NW_PRESET_FIELD_FROM_JSON)
#undef NW_PRESET_FIELD_FROM_JSON
    readField(d, "snapshotVersion", s.snapshotVersion);
    return s;
}

// Works on the output of toJson, so having no list and having an empty one give different text:
// the first has no key, the second an empty array.
std::optional<std::string> PresetSnapshot::canonicalSnapshotData() const {
    return platform::tryEncodeJsonCanonical(toJson());
}

// ---- capture ----------------------------------------------------------------------------------------

PresetSnapshot PresetSnapshot::capturePresetSnapshot(const SettingsStore& st) {
    // Every value through the store's getter, in field order, so that a caller tracking reads
    // depends on exactly these properties.
    PresetSnapshot s;
// The store needs a getter with the field's exact name, otherwise a new table row doesn't compile
// here.
#define NW_PRESET_FIELD_CAPTURE(type, name, restore) s.name = captured<type>(st.name());
    NW_PRESET_SNAPSHOT_FIELDS(NW_PRESET_FIELD_CAPTURE)
#undef NW_PRESET_FIELD_CAPTURE
    s.snapshotVersion = currentSnapshotVersion;
    return s;
}

// ---- the archived record ----------------------------------------------------------------------------

PresetSnapshot PresetSnapshot::fromLegacyPreset(const Preset& p) {
    // Fields the record doesn't have, such as the grid and frame settings, pressureMapGamma and
    // snapshotVersion, are left without a value. For a whenPresent field this means that applying
    // the result leaves the store's setting alone.
    PresetSnapshot s;
    s.positionPullSlider = p.positionPullSlider;
    s.positionStringSlider = p.positionStringSlider;
    s.positionGravitySlider = p.positionGravitySlider;
    s.positionAverageSlider = p.positionAverageSlider;
    s.pressureBufferSlider = p.pressureBufferSlider;
    s.pressureAverageSlider = p.pressureAverageSlider;
    s.rotationSmoothSlider = p.rotationSmoothSlider;
    s.tiltSmoothSlider = p.tiltSmoothSlider;
    s.rulersMagnetSlider = p.rulersMagnetSlider;
    // A record without a perspective magnet value counts as full strength 1.0 here, not as zero.
    s.perspectiveMagnetSlider = p.perspectiveMagnetValue.value_or(1.0);
    // The record keeps switches as integers, and any nonzero number is on. A stored 2 becomes
    // true, and makeLegacyPreset would write it back as 1.
    s.positionPullEnabled = p.positionPullToggle != 0;
    s.positionStringEnabled = p.positionStringToggle != 0;
    s.positionGravityEnabled = p.positionGravityToggle != 0;
    s.positionAverageEnabled = p.positionAverageToggle != 0;
    s.pressureBufferEnabled = p.pressureBufferToggle != 0;
    s.pressureAverageEnabled = p.pressureAverageToggle != 0;
    s.rotationSmoothEnabled = p.rotationSmoothToggle != 0;
    s.tiltSmoothEnabled = p.tiltSmoothToggle != 0;
    s.pressureMapEnabled = p.pressureMapToggle != 0;
    s.rulersEnabled = p.rulersToggle != 0;
    s.perspectiveEnabled = p.perspectiveToggle.value_or(0) != 0;
    // Numbers other than 1 and 2 fall back to Linear, so a stored 7 doesn't fail the conversion.
    s.pressureMapType = p.pressureMapType == 1   ? PressureMapTransferType::Bezier
                        : p.pressureMapType == 2 ? PressureMapTransferType::Graph
                                                 : PressureMapTransferType::Linear;
    // Two fallbacks in a row: a missing number is read as 0, and a number the enum doesn't know
    // becomes Instant. The perspective tool is treated likewise, ending in PreciseAngles.
    s.rulersToolType = enumFromRawValue<RulersToolType>(p.rulersToolType.value_or(0)).value_or(RulersToolType::Instant);
    s.perspectiveToolType = enumFromRawValue<PerspectiveToolType>(p.perspectiveToolType.value_or(0))
                                .value_or(PerspectiveToolType::PreciseAngles);
    // The lists are copied but their point objects are not: the snapshot shares them with the
    // record, so changing a point through one shows in the other.
    s.linearMapBreakPoints = p.linearMapBreakPoints;
    s.bezierMapBreakPoints = p.bezierMapBreakPoints;
    s.bezierMapHandles = p.bezierMapHandles;
    s.graphMapValues = p.graphMapValues;
    s.oneLockRulerPoint = p.oneLockRulerPoint;
    s.twoLockRulerPoints = p.twoLockRulerPoints;
    s.bendyRulerPoints = p.bendyRulerPoints;
    // Null entries are dropped, because encoding a list dereferences each element: [a, null, b]
    // becomes [a, b]. If all entries are null the field still holds a list, an empty one, which is
    // not the same as no list.
    if (p.circularRulerPoints) {
        RulerPointList present;
        for (const auto& point : *p.circularRulerPoints)
            if (point) present.push_back(point);
        s.circularRulerPoints = std::move(present);
    }
    s.perspectivePreciseAnglesData = p.perspectivePreciseAnglesData;
    s.perspectiveOnePointData = p.perspectiveOnePointData;
    s.perspectiveTwoPointData = p.perspectiveTwoPointData;
    s.perspectiveThreePointData = p.perspectiveThreePointData;
    s.perspectiveRayAmount = p.perspectiveRayAmount;

    // The older switches become slots: string and gravity share the spring-damper slot (string
    // wins), the pressure buffer wins over pressure averaging.
    SmoothingSlotConfiguration slots;
    const auto slot = [](FilterAlgorithmID id, double value) { return SlotAssignment{id, value, true}; };
    // Position slots are added in the fixed order pull, spring-damper, running average. With
    // string on at 0.4 and gravity on at 0.7, one spring-damper slot with 0.4 results; the 0.7
    // survives only in positionGravitySlider.
    if (p.positionPullToggle) slots.positionSlots.push_back(slot(FilterAlgorithmID::pull, p.positionPullSlider));
    if (p.positionStringToggle)
        slots.positionSlots.push_back(slot(FilterAlgorithmID::springDamper, p.positionStringSlider));
    else if (p.positionGravityToggle)
        slots.positionSlots.push_back(slot(FilterAlgorithmID::springDamper, p.positionGravitySlider));
    if (p.positionAverageToggle)
        slots.positionSlots.push_back(slot(FilterAlgorithmID::runningAverage, p.positionAverageSlider));
    // There is a single pressure slot, so this is an either-or, not a list. With neither switch
    // on, the slot keeps its default.
    if (p.pressureBufferToggle)
        slots.pressureSlot = slot(FilterAlgorithmID::pressureBuffer, p.pressureBufferSlider);
    else if (p.pressureAverageToggle)
        slots.pressureSlot = slot(FilterAlgorithmID::runningAverage, p.pressureAverageSlider);
    if (p.tiltSmoothToggle) slots.tiltSlot = slot(FilterAlgorithmID::tiltAverage, p.tiltSmoothSlider);
    if (p.rotationSmoothToggle) slots.rotationSlot = slot(FilterAlgorithmID::rotationAverage, p.rotationSmoothSlider);
    // Set even when no switch is on, so a converted snapshot has this field in every case.
    // fieldsBeyondLegacy has to allow for that when the original had none.
    s.v4SmoothingSlots = std::move(slots);
    return s;
}

std::shared_ptr<Preset> PresetSnapshot::makeLegacyPreset() const {
    const auto toggle = [](bool on) -> std::int64_t { return on ? 1 : 0; };
    // The arguments are positional, and long runs of them share a type (eight doubles, then ten
    // integer switches), so two swapped ones would still compile and merely store wrong values.
    // Fields not passed here, the smoothing slots among them, are what fieldsBeyondLegacy picks
    // up.
    return std::make_shared<Preset>(
        positionPullSlider, positionStringSlider, positionGravitySlider, positionAverageSlider, pressureBufferSlider,
        pressureAverageSlider, rotationSmoothSlider, tiltSmoothSlider, toggle(positionPullEnabled),
        toggle(positionStringEnabled), toggle(positionGravityEnabled), toggle(positionAverageEnabled),
        toggle(pressureBufferEnabled), toggle(pressureAverageEnabled), toggle(rotationSmoothEnabled),
        toggle(tiltSmoothEnabled), toggle(pressureMapEnabled), toggle(rulersEnabled), rulersMagnetSlider,
        rawValue(pressureMapType), linearMapBreakPoints, bezierMapBreakPoints, bezierMapHandles, graphMapValues,
        oneLockRulerPoint, bendyRulerPoints, circularRulerPoints, perspectiveOnePointData, perspectiveTwoPointData,
        perspectiveThreePointData, perspectiveRayAmount, toggle(perspectiveEnabled), rawValue(perspectiveToolType),
        perspectiveMagnetSlider, perspectivePreciseAnglesData, twoLockRulerPoints, rawValue(rulersToolType));
}

}  // namespace nw

namespace nw {

// Compares this snapshot's JSON with that of its copy after the trip through the record. A
// captured snapshot has at least snapshotVersion in the result, since the record has no place for
// it.
std::string PresetSnapshot::fieldsBeyondLegacy() const {
    try {
        const platform::JsonValue mine = toJson();
        const platform::JsonValue back = fromLegacyPreset(*makeLegacyPreset()).toJson();
        platform::JsonValue beyond = platform::JsonValue::object();
        // Keeps this snapshot's value where the trip loses or alters it: a pressureMapGamma of 1.8
        // is missing from the copy and is listed, while an unchanged slider is not.
        for (auto it = mine.begin(); it != mine.end(); ++it) {
            const auto other = back.find(it.key());
            if (other == back.end() || *other != it.value()) beyond[it.key()] = it.value();
        }
        // The opposite direction: a snapshot without v4SmoothingSlots comes back with slots built
        // from the switches, and the null records that they have to be removed again.
        for (auto it = back.begin(); it != back.end(); ++it)
            if (!mine.contains(it.key())) beyond[it.key()] = nullptr;
        if (beyond.empty()) return {};
        // If the fields cannot be encoded the text is empty, as it is when nothing is beyond the
        // record.
        return platform::tryEncodeJsonCanonical(beyond).value_or(std::string());
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// The longest array anywhere in the value.
std::size_t longestList(const platform::JsonValue& value) {
    // Looks through nested arrays and objects and takes the largest size, not the sum: for [1, [2,
    // 3, 4]] the outer array has 2 elements, the inner one 3, and the result is 3. Numbers,
    // strings and null count as 0.
    std::size_t longest = value.is_array() ? value.size() : 0;
    if (value.is_array() || value.is_object())
        for (const auto& element : value) longest = std::max(longest, longestList(element));
    return longest;
}

}  // namespace

// Works in JSON: the converted record is encoded, the extra fields replace or remove keys, and the
// whole is decoded again. The base itself is never changed, so it can be returned at any failure.
// It shares its points with the record, whereas a result decoded from JSON does not.
PresetSnapshot PresetSnapshot::fromLegacyPreset(const Preset& legacy, std::string_view fieldsBeyondLegacy) {
    PresetSnapshot base = fromLegacyPreset(legacy);
    if (fieldsBeyondLegacy.empty()) return base;
    std::string error;
    auto fields = platform::tryParseJson(fieldsBeyondLegacy, &error);
    // Valid JSON of another kind, such as an array, leaves the parser's error text unset, so the
    // reason for the log is supplied here.
    if (fields && !fields->is_object()) error = "not a JSON object";
    if (!fields || !fields->is_object()) {
        platform::Log::error(
            "[PresetManager] Felder jenseits des Preset-Datensatzes nicht lesbar, das Preset bleibt ohne sie: " + error);
        return base;
    }
    // The fields that may be put in: no list longer than an archived preset may hold, as the
    // archive reader refuses them (the field stays the record's).
    std::vector<std::pair<std::string, const platform::JsonValue*>> usable;
    for (auto it = fields->begin(); it != fields->end(); ++it) {
        // A list of exactly maxListCount elements is still taken. The check covers lists nested
        // inside the value as well.
        if (longestList(it.value()) > Preset::maxListCount) {
            platform::Log::error("[PresetManager] Feld \"" + it.key() + "\" jenseits des Preset-Datensatzes " +
                                 "verworfen (zu viele Elemente)");
            continue;
        }
        // Holds pointers into the parsed object, which must stay alive and unmodified until the
        // last put below.
        usable.emplace_back(it.key(), &it.value());
    }
    // Null removes the key, undoing a field that the conversion added. For a required field the
    // removal makes the decoding throw, so a null there is refused like any other bad value.
    const auto put = [](platform::JsonValue& json, const std::string& key, const platform::JsonValue& value) {
        if (value.is_null())
            json.erase(key);
        else
            json[key] = value;
    };
    try {
        // The usual case: all fields at once, with a single decoding. If that throws, the result
        // is discarded and the slower loop below starts over from the base.
        platform::JsonValue json = base.toJson();
        for (const auto& [key, value] : usable) put(json, key, *value);
        return fromJson(platform::JsonDecoder(json));
    } catch (const std::exception& e) {
        error = e.what();
    }
    // A field that does not read (a damaged file) leaves only itself out: each is tried on its
    // own, the others are put in.
    std::string refused;
    try {
        platform::JsonValue json = base.toJson();
        for (const auto& [key, value] : usable) {
            // Each trial builds on the fields accepted so far, and json is replaced only after the
            // whole trial has decoded. With fields a, b and c of which b is bad, the result holds
            // a and c, at the cost of one full decoding per field.
            platform::JsonValue trial = json;
            put(trial, key, *value);
            try {
                fromJson(platform::JsonDecoder(trial));
                json = std::move(trial);
            } catch (const std::exception&) {
                refused += (refused.empty() ? "\"" : ", \"") + key + "\"";
            }
        }
        // Names every refused field, but the reason at the end comes from the first attempt and so
        // describes just the first bad field met there.
        platform::Log::error("[PresetManager] Felder jenseits des Preset-Datensatzes nicht lesbar (" + refused +
                             "), das Preset bleibt ohne sie: " + error);
        return fromJson(platform::JsonDecoder(json));
    } catch (const std::exception& e) {
        // Reached when the base's own JSON cannot be built or decoded, so that even a snapshot
        // without extra fields fails; the converted record is then returned as it was.
        platform::Log::error(
            "[PresetManager] Felder jenseits des Preset-Datensatzes nicht lesbar, das Preset bleibt ohne sie: " +
            std::string(e.what()));
    }
    return base;
}

}  // namespace nw
