#pragma once
// A titled, identified Preset as stored in keyed archives, and the preset container: a keyed
// archive whose root is an array of PresetData (the legacy list in the user defaults, preset
// documents, export files), or a single PresetData (the legacy active preset).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/Uuid.h"
#include "presets/Preset.h"

namespace nw {

class PresetData {
public:
    static constexpr const char* archiveClassName = "PresetData";

    PresetData(std::optional<std::string> title, platform::Uuid identifier, std::shared_ptr<Preset> preset)
        : title(std::move(title)), identifier(identifier), preset(std::move(preset)) {}
    PresetData(const PresetData&) = delete;
    PresetData& operator=(const PresetData&) = delete;

    std::optional<std::string> title;
    platform::Uuid identifier;
    std::shared_ptr<Preset> preset;  // may be null
};

using PresetDataList = std::vector<std::shared_ptr<PresetData>>;

// The most presets one container holds: a file read, and the legacy list stored. The program never
// stores a longer list, so it never stores one that it would refuse to read back.
inline constexpr std::size_t kMaxPresetRecords = 5000;

// Why a container could not be read.
enum class PresetArchiveFailure {
    None,
    Unreadable,      // no keyed archive, a class outside the preset classes, or beyond the unarchiver's limits
    WrongRoot,       // a readable archive whose root is something else
    TooManyRecords,  // more than kMaxPresetRecords distinct presets
};

// The container with an array root. Archiving cannot fail for these classes.
platform::PlistData archivePresetList(const PresetDataList& presets);
// Nothing (with the reason) when the data is unreadable, its root is not an array of PresetData or
// it holds more than kMaxPresetRecords presets. The program's archiver writes each record once;
// a record the array refers to again is read once, at its first place.
std::optional<PresetDataList> unarchivePresetList(const platform::PlistData& data, std::string* error = nullptr,
                                                  PresetArchiveFailure* failure = nullptr);

// Reads the presets of a container refused above for its length or its size in bytes (a stored
// list that an earlier build wrote), so that they can be set aside instead of lost: no bound on
// the number of presets or bytes, the other bounds of the reader kept (object count scaled).
std::optional<PresetDataList> unarchiveOverlongPresetList(const platform::PlistData& data, std::string* error = nullptr);

// The container with a single PresetData root.
platform::PlistData archivePresetData(const std::shared_ptr<PresetData>& preset);
std::shared_ptr<PresetData> unarchivePresetData(const platform::PlistData& data, std::string* error = nullptr);

}  // namespace nw
