#pragma once
// Snapshots and JSON documents shared by the preset tests.
#include <functional>
#include <memory>
#include <string>

#include "platform/Json.h"
#include "platform/Uuid.h"
#include "platform/PropertyList.h"
#include "presets/Preset.h"
#include "presets/PresetData.h"
#include "presets/PresetSnapshot.h"

namespace nw::test {

// Only the 29 required fields, with distinct values.
PresetSnapshot requiredOnlySnapshot();
// Every one of the 71 fields holds a value.
PresetSnapshot fullSnapshot();

// Parses text and decodes a snapshot; throws platform::JsonError.
PresetSnapshot decodeSnapshot(const std::string& json);
// The canonical bytes, or "" when there are none.
std::string canonical(const PresetSnapshot& s);

platform::Uuid uuid(const char* text);

std::shared_ptr<RulerPoint> rulerPoint(double x, double y, RulerPoint::State state);

// A Preset with a distinct value in each of its 37 fields; the circular ruler list has a missing
// middle element.
std::shared_ptr<Preset> samplePreset();
// A Preset of zeros and empty lists, with the given toggles (field order, pull ... rulers).
std::shared_ptr<Preset> presetWithToggles(std::vector<std::int64_t> toggles);

// The bytes of a file in tests/presets/fixtures. older-preset-list.plist is a keyed archive (XML)
// written in the older form: three PresetData ("Old Ink" with ruler tool 3, an untitled one with
// ruler tool 5, "No preset" without a preset) whose presets use the "gridRulers..." keys and
// "rulerPoints", mutable arrays, points as "{x, y}" texts and a circular ruler with a gap.
platform::PlistData readFixture(const char* name);

// Archives the list, lets `edit` change the dictionary of every archived Preset object, and
// returns the archive again (as a binary property list).
platform::PlistData editArchivedPresets(const PresetDataList& list,
                                        const std::function<void(platform::PlistDictionary&)>& edit);

}  // namespace nw::test
