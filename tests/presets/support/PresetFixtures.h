#pragma once
// Snapshots and JSON documents shared by the preset tests.
#include <string>

#include "platform/Json.h"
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

platform::UuidBytes uuid(const char* text);

}  // namespace nw::test
