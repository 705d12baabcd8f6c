#pragma once
// Presets the program cannot keep in a stored list (beyond the bound of kMaxPresetRecords, or a
// stored list its reader refuses) are never dropped: they are written as preset documents into a
// folder of their own, "$XDG_DATA_HOME/Nibwise/Set-Aside Presets" (or "~/.local/share/..."),
// from where the user imports them again. Each document holds at most kMaxPresetRecords presets
// and no more bytes than the reader takes, so each one imports again; bytes that no reader of the
// program takes are kept unchanged in a file of their own.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"
#include "presets/PresetData.h"

namespace nw {

struct SetAsideResult {
    std::vector<std::filesystem::path> files;  // written, in order
    std::string error;                         // why not everything could be written; empty on success
    explicit operator bool() const { return error.empty(); }
};

class PresetSetAside {
public:
    static constexpr const char* kFolderName = "Set-Aside Presets";

    static std::filesystem::path folder();
    // Writes the records in order as documents "<stem>.nwv4", "<stem> 2.nwv4", ... (names already
    // taken are skipped; a file there that already holds a document's bytes is that document's, and
    // nothing is written for it). On failure the files this call wrote are removed again.
    static SetAsideResult writeDocuments(const PresetDataList& records, std::string_view stem);
    // Writes the bytes unchanged as "<stem>.<extension>" (or "<stem> 2.<extension>", ...), unless a
    // file of those names already holds the same bytes: then that file is the result.
    static SetAsideResult writeBytes(const platform::PlistData& bytes, std::string_view stem,
                                     std::string_view extension);
    // "<folder>" for one file, else "<n> files in <folder>": what an alert or a log line says.
    static std::string describe(const SetAsideResult& result);
};

}  // namespace nw
