/*
 * Ties each enumeration to an array of its cases and an array of its raw names, and converts
 * between the two forms. A case's integer value is its index in the name array, so the names must
 * stand in declaration order: ModulationMode::add is 1 and finds "add" at
 * modulationModeRawNames[1]. Text that matches no name converts to nullopt.
 */
#pragma once
// The enumerations of a modulation set-up: where the signal comes from, how it combines with
// the value, and which pen quantity it acts on. Raw values are the case names.
#include <array>
#include <optional>
#include <string_view>

#include "settings/RawNames.h"

namespace nw {

enum class ModulationSource { noise, grain };
enum class ModulationMode { scale, add, replace };
// A new target also needs an entry in both target arrays below and a case in
// ModulationConfiguration::slot(), which would otherwise hand out the rotation slot for it.
enum class ModulationTarget { positionX, positionY, positionXY, pressure, tilt, rotation };

inline constexpr std::array<ModulationSource, 2> allModulationSources{ModulationSource::noise,
                                                                      ModulationSource::grain};
inline constexpr std::array<ModulationMode, 3> allModulationModes{ModulationMode::scale, ModulationMode::add,
                                                                  ModulationMode::replace};
inline constexpr std::array<ModulationTarget, 6> allModulationTargets{
    ModulationTarget::positionX, ModulationTarget::positionY, ModulationTarget::positionXY,
    ModulationTarget::pressure,  ModulationTarget::tilt,      ModulationTarget::rotation};

inline constexpr std::array<std::string_view, 2> modulationSourceRawNames{"noise", "grain"};
inline constexpr std::array<std::string_view, 3> modulationModeRawNames{"scale", "add", "replace"};
// These names are the JSON keys of the slots. After a rename, a slot stored under the old key
// reads as absent, whereas a renamed source or mode makes the decoding fail.
inline constexpr std::array<std::string_view, 6> modulationTargetRawNames{"positionX", "positionY", "positionXY",
                                                                          "pressure",  "tilt",      "rotation"};

// The array is indexed without a range check, so the value must be a declared case.
constexpr std::string_view rawValue(ModulationSource v) { return rawNameOf(modulationSourceRawNames, v); }
constexpr std::string_view rawValue(ModulationMode v) { return rawNameOf(modulationModeRawNames, v); }
constexpr std::string_view rawValue(ModulationTarget v) { return rawNameOf(modulationTargetRawNames, v); }

constexpr std::optional<ModulationSource> modulationSourceFromRawValue(std::string_view raw) {
    return enumFromRawName<ModulationSource>(modulationSourceRawNames, raw);
}
constexpr std::optional<ModulationMode> modulationModeFromRawValue(std::string_view raw) {
    return enumFromRawName<ModulationMode>(modulationModeRawNames, raw);
}
constexpr std::optional<ModulationTarget> modulationTargetFromRawValue(std::string_view raw) {
    return enumFromRawName<ModulationTarget>(modulationTargetRawNames, raw);
}

}  // namespace nw
