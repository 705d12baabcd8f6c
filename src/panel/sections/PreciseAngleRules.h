#pragma once
// The arithmetic of the precise-angle editor: which of six angle slots are on, the text a slot's
// field shows, the list after a typed commit, a scrub step or a checkbox click, and the seven
// preset sets. Every edit builds new Angle objects and a new list; an existing Angle is never
// changed. Angles are degrees clockwise from straight up, as the overlay's guides take them.
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "settings/Angle.h"

namespace nw::precise_angles {

inline constexpr int kSlotCount = 6;
inline constexpr int kPresetCount = 7;
// Typed and scrubbed angles stay within this many degrees either way.
inline constexpr double kLimit = 360;

using AngleSpec = std::pair<GridRulersAngleState, std::optional<double>>;
using AngleSpecs = std::array<AngleSpec, kSlotCount>;

// Enabled or Editing.
bool isOn(const Angle& angle);
// The stored list when it holds at least six entries, else six empty slots.
AngleList currentAngles(const std::optional<AngleList>& stored);
// Entry i of the list, or an empty slot when the list is shorter.
std::shared_ptr<Angle> slot(const AngleList& angles, int index);

// Empty for a slot without a value or in state None; else the value clamped to +-360: a whole
// number as an integer ("45", "-30"), otherwise with four significant digits ("33.33").
std::string angleFieldText(const Angle& angle);
// The list (padded to six) after `text` was committed in slot `index`: empty text empties the
// slot; a number (C locale, the whole text) enables it at the value clamped to +-360; anything
// else leaves the list as it was.
AngleList anglesAfterCommit(const std::string& text, int index, const AngleList& angles);
// The list (padded to six) after a scrub step to `theta`: the slot keeps Editing, else becomes
// Enabled.
AngleList anglesAfterScrub(double theta, int index, const AngleList& angles);
// The list after a checkbox click on slot `index`: on becomes Disabled with its value kept, off
// becomes Enabled at its value or 0; none for an index the list does not have.
std::optional<AngleList> anglesAfterToggle(int index, const AngleList& angles);

// Preset p (0...6): six (state, value) pairs.
const AngleSpecs& preset(int p);
// Six new Angle objects of the preset.
AngleList presetAngles(int p);

}  // namespace nw::precise_angles
