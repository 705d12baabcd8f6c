#pragma once
// The names of the global shortcuts. The raw strings are stored data: the shortcut component keeps
// each name's key combination in the user defaults under a key derived from the string, so they
// never change. Listed in declaration order.
#include <array>
#include <string_view>

namespace nw::shortcut_name {

inline constexpr std::string_view togglePower = "togglePower";
inline constexpr std::string_view presetUp = "presetUp";
inline constexpr std::string_view presetDown = "presetDown";
inline constexpr std::string_view toggleHiding = "toggleHiding";
inline constexpr std::string_view toggleInstantRuler = "toggleInstantRuler";
inline constexpr std::string_view toggleVanishingPointRuler = "toggleVanishingPointRuler";
inline constexpr std::string_view toggleLinearRuler = "toggleLinearRuler";
inline constexpr std::string_view toggleBendyRuler = "toggleBendyRuler";
inline constexpr std::string_view toggleCircularRuler = "toggleCircularRuler";
inline constexpr std::string_view togglePreciseAngles = "togglePreciseAngles";
inline constexpr std::string_view toggleVanishingPoint1 = "toggleVanishingPoint1";
inline constexpr std::string_view toggleVanishingPoint2 = "toggleVanishingPoint2";
inline constexpr std::string_view toggleVanishingPoint3 = "toggleVanishingPoint3";
inline constexpr std::string_view toggleVanishingPoint4 = "toggleVanishingPoint4";
inline constexpr std::string_view toggleFrame = "toggleFrame";
inline constexpr std::string_view toggleGrid = "toggleGrid";
inline constexpr std::string_view toggleHelperLines = "toggleHelperLines";
inline constexpr std::string_view recordSession = "recordSession";
inline constexpr std::string_view replaySession = "replaySession";
inline constexpr std::string_view recordStrokes = "recordStrokes";
inline constexpr std::string_view replayStrokes = "replayStrokes";
inline constexpr std::string_view toggleGridSnap = "toggleGridSnap";
inline constexpr std::string_view disarmRecording = "disarmRecording";

// The ruler group: position i selects the ruler tool of raw value i (the Form ruler has none).
inline constexpr std::array<std::string_view, 5> rulers = {toggleInstantRuler, toggleVanishingPointRuler,
                                                            toggleLinearRuler, toggleBendyRuler, toggleCircularRuler};
// The perspective group: position i selects the perspective tool of raw value i.
inline constexpr std::array<std::string_view, 5> perspective = {togglePreciseAngles, toggleVanishingPoint1,
                                                                toggleVanishingPoint2, toggleVanishingPoint3,
                                                                toggleVanishingPoint4};

inline constexpr std::array<std::string_view, 23> all = {
    togglePower,           presetUp,           presetDown,          toggleHiding,          toggleInstantRuler,
    toggleVanishingPointRuler, toggleLinearRuler, toggleBendyRuler,  toggleCircularRuler,   togglePreciseAngles,
    toggleVanishingPoint1, toggleVanishingPoint2, toggleVanishingPoint3, toggleVanishingPoint4, toggleFrame,
    toggleGrid,            toggleHelperLines,  recordSession,       replaySession,         recordStrokes,
    replayStrokes,         toggleGridSnap,     disarmRecording,
};

}  // namespace nw::shortcut_name
