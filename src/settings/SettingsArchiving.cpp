/*
 * Converts settings between their values and stored bytes in two forms: keyed archives for
 * colours, points, number lists and the curve, ruler and angle objects, and JSON for grid guides,
 * smoothing slots, modulation and point pairs. Archive reads go through unarchiveRoot() with the
 * classes the setting may contain, then check the type and that the numbers are finite. They give
 * the whole value or nothing, so the caller has to handle an empty result. Writing an archive goes
 * through archived(), writing JSON through encodeValue().
 */
#include "settings/SettingsArchiving.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "settings/PointArchiving.h"
#include "settings/PointJson.h"

namespace nw {

using platform::ArchiveValue;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::PlistData;
using platform::PropertyList;
namespace cls = platform::archive_class;

namespace {

// The allowed list has to name the container as well as its contents: a list of handles needs the
// array class besides "Handle". The point classes are registered first because the data may hold
// them.
std::optional<ArchiveValue> unarchiveRoot(const PlistData& data, std::vector<std::string> allowed) {
    registerPointArchiveClasses();
    platform::UnarchiveOptions options;
    options.allowedClasses = std::move(allowed);
    auto result = KeyedUnarchiver::unarchive(data, options);
    if (!result) return std::nullopt;
    return std::move(result.value);
}

PropertyList archived(const ArchiveValue& root) {
    registerPointArchiveClasses();
    auto result = KeyedArchiver::archivedData(root);
    // A failed archiving gives empty data and no error, whereas the JSON encoders below return
    // nullopt and take an error string.
    return PropertyList(result.data.value_or(PlistData{}));
}

// A list of program objects; a missing element, or one holding a number that is not finite (no
// tool or curve means it, and no preset holding it could be written), makes the whole list
// unusable.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> objectList(const PlistData& data, const char* className,
                                                          std::vector<std::string> extra = {}) {
    // The array and element classes are added here, so callers pass just what else may occur
    // inside the elements.
    extra.insert(extra.end(), {cls::Array, className});
    const auto root = unarchiveRoot(data, std::move(extra));
    if (!root) return std::nullopt;
    auto list = root->asArrayOf<T>();
    if (!list) return std::nullopt;
    for (const auto& p : *list)
        if (!p || !p->isFinite()) return std::nullopt;
    return list;
}

std::optional<std::string> encodeValue(const platform::JsonValue& value, std::string* error) {
    return platform::tryEncodeJsonCanonical(value, error);
}

bool allFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A view into the data without a copy, valid only while the data lives unchanged. The size is
// passed along because the bytes need not end in a zero.
std::string_view textOf(const PlistData& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

// The argument type is the same for all these specialisations, so the caller picks one by the
// result type, as in unarchiveSetting<platform::Point>(data).
template <>
std::optional<platform::ArchivedColor> unarchiveSetting(const PlistData& data) {
    const auto root = unarchiveRoot(data, {cls::Color});
    const auto color = root ? root->asColor() : std::nullopt;
    // A failed unarchiving and a root that is no colour both arrive here as an empty optional. A
    // single component that is not finite discards the colour too.
    if (!color || !allFinite({color->red, color->green, color->blue, color->alpha})) return std::nullopt;
    return color;
}

template <>
std::optional<platform::Point> unarchiveSetting(const PlistData& data) {
    const auto root = unarchiveRoot(data, {cls::Value});
    const auto point = root ? root->asPoint() : std::nullopt;
    if (!point || !allFinite({point->x, point->y})) return std::nullopt;
    return point;
}

template <>
std::optional<BreakpointList> unarchiveSetting(const PlistData& data) {
    return objectList<Breakpoint>(data, Breakpoint::archiveClassName, {cls::String});
}

template <>
std::optional<HandleList> unarchiveSetting(const PlistData& data) {
    return objectList<Handle>(data, Handle::archiveClassName, {cls::String});
}

template <>
std::optional<RulerPointList> unarchiveSetting(const PlistData& data) {
    return objectList<RulerPoint>(data, RulerPoint::archiveClassName, {cls::String, cls::Number});
}

template <>
std::optional<AngleList> unarchiveSetting(const PlistData& data) {
    // The number class is needed because theta is archived as an object of its own.
    return objectList<Angle>(data, Angle::archiveClassName, {cls::Number});
}

template <>
std::optional<std::vector<double>> unarchiveSetting(const PlistData& data) {
    const auto root = unarchiveRoot(data, {cls::Array, cls::Number});
    // The pointer refers to the unarchived root, which has to stay alive until the loop is done.
    const auto* array = root ? root->asArray() : nullptr;
    if (!array) return std::nullopt;
    std::vector<double> values;
    values.reserve(array->size());
    for (const auto& element : *array) {
        const auto v = element.asDouble();
        // One bad element rejects the list: 0.1, NaN, 0.4 gives nullopt and not the two good
        // values, which would move 0.4 to another index.
        if (!v || !std::isfinite(*v)) return std::nullopt;
        values.push_back(*v);
    }
    return values;
}

std::shared_ptr<RulerPoint> unarchiveRulerPoint(const PlistData& data) {
    const auto root = unarchiveRoot(data, {RulerPoint::archiveClassName, cls::String, cls::Number});
    auto point = root ? root->asObject<RulerPoint>() : nullptr;
    // Null stands for unreadable data, a root of another type and coordinates that are not finite
    // alike.
    return point && point->isFinite() ? point : nullptr;
}

PropertyList archiveSetting(const platform::ArchivedColor& color) { return archived(ArchiveValue(color)); }
PropertyList archiveSetting(platform::Point point) { return archived(ArchiveValue(point)); }
PropertyList archiveSetting(const BreakpointList& points) { return archived(ArchiveValue::arrayOf(points)); }
PropertyList archiveSetting(const HandleList& handles) { return archived(ArchiveValue::arrayOf(handles)); }
PropertyList archiveSetting(const RulerPointList& points) { return archived(ArchiveValue::arrayOf(points)); }
PropertyList archiveSetting(const AngleList& angles) { return archived(ArchiveValue::arrayOf(angles)); }
PropertyList archiveSetting(const std::shared_ptr<RulerPoint>& point) { return archived(ArchiveValue(point)); }

PropertyList archiveSetting(const std::vector<double>& values) {
    // The range constructor turns each double into an ArchiveValue of its own.
    ArchiveValue::ArrayType array(values.begin(), values.end());
    return archived(ArchiveValue(std::move(array)));
}

template <>
std::optional<std::vector<GridGuide>> decodeSettingRecord(const PlistData& data) {
    // GridGuide::fromJson requires all its fields, so one incomplete guide fails the whole list.
    return platform::decodeJson(textOf(data), [](const platform::JsonDecoder& d) { return d.map(GridGuide::fromJson); });
}

template <>
std::optional<SmoothingSlotConfiguration> decodeSettingRecord(const PlistData& data) {
    return platform::decodeJson(textOf(data), SmoothingSlotConfiguration::fromJson);
}

template <>
std::optional<ModulationConfiguration> decodeSettingRecord(const PlistData& data) {
    // A missing target is fine, but a slot with an unknown source or mode fails the whole
    // configuration.
    return platform::decodeJson(textOf(data), ModulationConfiguration::fromJson);
}

std::optional<std::string> encodeSettingRecord(const std::vector<GridGuide>& guides, std::string* error) {
    platform::JsonValue array = platform::JsonValue::array();
    for (const auto& guide : guides) array.push_back(guide.toJson());
    return encodeValue(array, error);
}

std::optional<std::string> encodeSettingRecord(const SmoothingSlotConfiguration& slots, std::string* error) {
    return encodeValue(slots.toJson(), error);
}

std::optional<std::string> encodeSettingRecord(const ModulationConfiguration& modulation, std::string* error) {
    return encodeValue(modulation.toJson(), error);
}

// Reads an array of [x, y] arrays. An inner array with fewer than two numbers is skipped and a
// longer one gives its first two; either makes *readWhole false, which tells the caller that the
// points do not carry all of the data. So [[1,2],[3],[4,5,6]] gives (1,2) and (4,5) with false.
// When the result is nullopt, *readWhole is left untouched.
std::optional<std::vector<platform::Point>> decodePointPairs(const PlistData& data, bool* readWhole) {
    const auto parsed = platform::tryParseJson(textOf(data));
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<platform::Point> points;
    bool whole = true;
    for (const auto& inner : *parsed) {
        if (!inner.is_array()) return std::nullopt;
        // Elements past the second are checked as well, so [1, 2, "a"] rejects the whole record
        // although its point could be read.
        for (const auto& n : inner)
            if (!n.is_number() || !std::isfinite(n.get<double>())) return std::nullopt;
        // Once false, it stays false for the rest of the loop.
        whole = whole && inner.size() == 2;
        if (inner.size() >= 2) points.emplace_back(inner[0].get<double>(), inner[1].get<double>());
    }
    if (readWhole) *readWhole = whole;
    return points;
}

std::optional<std::string> encodePointPairs(const std::vector<platform::Point>& points, std::string* error) {
    platform::JsonValue array = platform::JsonValue::array();
    // Writes two numbers per point, the form that decodePointPairs() reports as read whole.
    for (const auto& p : points) array.push_back(pointToJson(p));
    return encodeValue(array, error);
}

}  // namespace nw
