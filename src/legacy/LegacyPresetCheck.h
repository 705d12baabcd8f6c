#pragma once
// Legacy presets come from stored lists, documents and other people's files: before the bar uses
// one, every field that the bar cannot use as it stands is replaced by its default, with a log
// line naming the field: a curve kind outside 0...2, a perspective tool outside 0...4 (or none),
// a curve of fewer than two points, fewer than two handles, an empty drawn curve, more than six
// precise angles, a missing ruler tool, perspective switch or magnet value. (A ruler tool outside
// 0...5 is kept: the bar maps it to the nearest tool itself.)
#include <memory>

namespace nw {

class Preset;

// A new preset: the checked values, the lists shared with `preset`.
std::shared_ptr<Preset> checkedLegacyPreset(const Preset& preset);

}  // namespace nw
