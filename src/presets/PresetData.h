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
    // Not part of the archived record: the settings of a panel preset that the record cannot hold,
    // as a JSON object of snapshot fields (PresetSnapshot::fieldsBeyondLegacy). A preset file
    // carries them beside its records; empty when there are none.
    std::string fieldsBeyondRecord;
};

using PresetDataList = std::vector<std::shared_ptr<PresetData>>;

// The most presets one container holds: a file read, and the legacy list stored. The program never
// stores a longer list, so it never stores one that it would refuse to read back.
inline constexpr std::size_t kMaxPresetRecords = 5000;

// What one preset takes in the container at most as the program captures it: every setting it
// carries set, guide points placed for every guide, a drawn curve (about 4.5 KB), with room to spare.
inline constexpr std::size_t kMaxCapturedPresetArchiveBytes = 8u * 1024u;
// The legacy list is read and stored up to this size: room for kMaxPresetRecords presets as the
// program captures them, and a bound on what a damaged or hostile stored value makes the reader
// take.
inline constexpr std::size_t kMaxPresetListBytes = kMaxPresetRecords * kMaxCapturedPresetArchiveBytes;

// Why a container could not be read.
enum class PresetArchiveFailure {
    None,
    Unreadable,      // no keyed archive, a class outside the preset classes, or beyond the unarchiver's limits
    WrongRoot,       // a readable archive whose root is something else
    TooManyRecords,  // more than kMaxPresetRecords distinct presets
};

// A preset file (document, the preset browser's export) is read up to this size: room for the
// longest list the store holds (kMaxPresetRecords presets, each as the program captures it, with
// its fields beyond the record) many times over.
inline constexpr std::size_t kMaxPresetFileBytes = 128u * 1024u * 1024u;

// The container with an array root. Archiving cannot fail for these classes.
platform::PlistData archivePresetList(const PresetDataList& presets);
// A preset file: the container, and when a record has fields beyond it, those beside the archive
// under kPresetFieldsKey at its top level (an array in record order of dictionaries with
// "identifier" and "fields", the JSON text), where readers of the container alone never look.
inline constexpr const char* kPresetFieldsKey = "NibwisePresetFields";
platform::PlistData archivePresetFile(const PresetDataList& presets);
// Reads a preset file: as unarchivePresetList within the file's bound of bytes, each record given
// the fields carried for it (the same identifier at the same place).
std::optional<PresetDataList> unarchivePresetFile(const platform::PlistData& data, std::string* error = nullptr,
                                                  PresetArchiveFailure* failure = nullptr);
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
