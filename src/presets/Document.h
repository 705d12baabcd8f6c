#pragma once
// A preset document: a file holding the preset container (a keyed archive whose root is an array
// of PresetData). Documents (".nwv3") and the preset browser's export files (".nwv4") read alike;
// the type identifier is accepted and ignored. The presets of a document that has been read are
// added after those of the legacy preset list in the user defaults: a document never takes away
// presets the user already has. Main thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PropertyList.h"
#include "presets/PresetData.h"
#include "presets/PresetManager.h"

namespace nw {

struct DocumentError {
    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;
};

class Document {
public:
    static constexpr const char* errorDomain = "Nibwise.Document";
    static constexpr std::int64_t invalidDocumentCode = -1;
    // The document was read, but its presets could not be added to the stored list.
    static constexpr std::int64_t notStoredCode = -2;
    static constexpr const char* posixErrorDomain = "NSPOSIXErrorDomain";
    static constexpr const char* coderErrorDomain = "NSCocoaErrorDomain";
    static constexpr std::int64_t coderReadCorruptCode = 4864;
    static constexpr const char* osStatusErrorDomain = "NSOSStatusErrorDomain";
    static constexpr std::int64_t unimplementedCode = -4;

    // `manager` receives the list read (the shared store when null).
    explicit Document(PresetManager* manager = nullptr);

    PresetDataList presets;
    // Set by a read when the stored list could not be read and was written aside before the
    // document's presets took its place (also on a failed read, when it could not be).
    std::optional<SetAsideReport> setAside;

    // Archives `presets` and writes the file atomically (a temporary file renamed over the
    // target). False with the file system's error when it could not be written.
    bool writeToURL(const std::filesystem::path& url, std::string_view typeName, DocumentError* error);
    // Reads the file; on success sets `presets` and appends them to the legacy preset list. On any
    // failure both keep their contents and `error` says why: the file system's error, the
    // unarchiver's, "Not a valid preset document: <file name>" ("Nibwise.Document", -1), or that
    // the longer list could not be stored ("Nibwise.Document", -2).
    bool readFromURL(const std::filesystem::path& url, std::string_view typeName, DocumentError* error);
    // Reads a preset file without storing anything: the list (each record with the fields the file
    // carries beside it), or nothing with the reason as above. Only a regular file is read, with
    // the system's calls: a read error (a failing disk or share), a folder or a pipe is refused
    // with the file system's error, never thrown. A file larger than kMaxPresetFileBytes is
    // refused before it is read into memory, one with more than kMaxPresetRecords presets with
    // "Not a valid preset document" and the reason.
    static std::optional<PresetDataList> readPresetList(const std::filesystem::path& url, DocumentError* error);

    // The data-based entry points are not supported; both fail with the unimplemented status.
    std::optional<platform::PlistData> dataOfType(std::string_view typeName, DocumentError* error) const;
    bool readFromData(const platform::PlistData& data, std::string_view typeName, DocumentError* error);

private:
    PresetManager& manager_;
};

}  // namespace nw
