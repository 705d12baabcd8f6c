#pragma once
// Keyed-archive coders of the archived point classes: "BreakPoint", "Handle", "Angle" and
// "RulerPoint". Call registerPointArchiveClasses() before archiving or unarchiving any of them
// (it is cheap and may be called any number of times).
#include <array>

namespace nw {

void registerPointArchiveClasses();

// Class names for the allow-list of an unarchive call that reads points.
inline constexpr std::array<const char*, 4> pointArchiveClassNames{"BreakPoint", "Handle", "Angle", "RulerPoint"};

}  // namespace nw
