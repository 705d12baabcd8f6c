#pragma once
// The stored forms of the store's archived values, JSON records and point pairs.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "settings/Angle.h"
#include "settings/Breakpoint.h"
#include "settings/GridGuide.h"
#include "settings/Handle.h"
#include "settings/ModulationConfiguration.h"
#include "settings/RulerPoint.h"
#include "settings/SmoothingSlotConfiguration.h"

namespace nw {

// Keyed archives. Unarchiving admits only the classes of the expected type (plus numbers,
// strings and arrays where the type holds them); anything else, an archive of another type, or a
// value holding a number that is not finite, gives nothing.
template <class T>
std::optional<T> unarchiveSetting(const platform::PlistData& data);
template <>
std::optional<platform::ArchivedColor> unarchiveSetting(const platform::PlistData& data);
template <>
std::optional<platform::Point> unarchiveSetting(const platform::PlistData& data);
template <>
std::optional<BreakpointList> unarchiveSetting(const platform::PlistData& data);
template <>
std::optional<HandleList> unarchiveSetting(const platform::PlistData& data);
template <>
std::optional<RulerPointList> unarchiveSetting(const platform::PlistData& data);
template <>
std::optional<AngleList> unarchiveSetting(const platform::PlistData& data);
template <>
std::optional<std::vector<double>> unarchiveSetting(const platform::PlistData& data);
std::shared_ptr<RulerPoint> unarchiveRulerPoint(const platform::PlistData& data);

// The archive of a value as data.
platform::PropertyList archiveSetting(const platform::ArchivedColor& color);
platform::PropertyList archiveSetting(platform::Point point);
platform::PropertyList archiveSetting(const BreakpointList& points);
platform::PropertyList archiveSetting(const HandleList& handles);
platform::PropertyList archiveSetting(const RulerPointList& points);
platform::PropertyList archiveSetting(const AngleList& angles);
platform::PropertyList archiveSetting(const std::vector<double>& values);
platform::PropertyList archiveSetting(const std::shared_ptr<RulerPoint>& point);

// JSON records as compact UTF-8 text; nothing when the data does not decode / the record
// cannot be encoded (a number that is not finite), with the reason in `error`.
template <class T>
std::optional<T> decodeSettingRecord(const platform::PlistData& data);
template <>
std::optional<std::vector<GridGuide>> decodeSettingRecord(const platform::PlistData& data);
template <>
std::optional<SmoothingSlotConfiguration> decodeSettingRecord(const platform::PlistData& data);
template <>
std::optional<ModulationConfiguration> decodeSettingRecord(const platform::PlistData& data);
std::optional<std::string> encodeSettingRecord(const std::vector<GridGuide>& guides, std::string* error);
std::optional<std::string> encodeSettingRecord(const SmoothingSlotConfiguration& slots, std::string* error);
std::optional<std::string> encodeSettingRecord(const ModulationConfiguration& modulation, std::string* error);

// Point pairs: a JSON array of [x, y] arrays. Reading needs an array of arrays of finite
// numbers; an inner array with fewer than two numbers is skipped, further numbers are ignored
// (`readWhole`, when given, tells whether every inner array held exactly two).
std::optional<std::vector<platform::Point>> decodePointPairs(const platform::PlistData& data,
                                                             bool* readWhole = nullptr);
std::optional<std::string> encodePointPairs(const std::vector<platform::Point>& points, std::string* error);

}  // namespace nw
