#pragma once
// Keyed-archive coders of the point classes inside archived presets ("BreakPoint", "Handle",
// "Angle", "RulerPoint"), registered with the archive registry unless a coder for the class is
// registered already.
namespace nw {

void registerArchivedPointClasses();

}  // namespace nw
