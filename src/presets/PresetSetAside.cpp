#include "presets/PresetSetAside.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/XdgFolders.h"

namespace nw {

namespace {

// Whether `path` is a file of its own (not a link) holding exactly `bytes`; a file of another size
// is not read.
bool holdsBytes(const std::filesystem::path& path, const platform::PlistData& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)) ||
        std::filesystem::file_size(path, ec) != bytes.size() || ec)
        return false;
    std::ifstream in(path, std::ios::binary);
    platform::PlistData held(bytes.size());
    in.read(reinterpret_cast<char*>(held.data()), static_cast<std::streamsize>(held.size()));
    return in.gcount() == static_cast<std::streamsize>(held.size()) && held == bytes;
}

// Where `bytes` go in the folder: "<stem>.<ext>", then "<stem> 2.<ext>", ...: the first name that
// already holds the same bytes (the same value set aside at an earlier start, whose stored copy
// could not be replaced then, is not kept once more at every start), else the first name not taken.
struct Place {
    std::filesystem::path path;
    bool alreadyThere = false;
};
Place placeFor(const std::filesystem::path& folder, std::string_view stem, std::string_view extension,
               const platform::PlistData& bytes, int& next) {
    for (;; ++next) {
        std::string name(stem);
        if (next > 1) name.append(" ").append(std::to_string(next));
        name.append(".").append(extension);
        std::error_code ec;
        const auto path = folder / name;
        const bool taken = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
        if (!taken || holdsBytes(path, bytes)) {
            ++next;
            return {path, taken};
        }
    }
}

// Chunks of the records, in order, each of at most kMaxPresetRecords presets whose archive the
// reader takes; a chunk too large in bytes is halved until it fits (a single record always is
// kept, even when it alone is too large: it is still the user's).
void appendChunks(const PresetDataList& records, std::size_t first, std::size_t count,
                  std::vector<platform::PlistData>& chunks) {
    if (count == 0) return;
    if (count > kMaxPresetRecords) {
        for (std::size_t at = 0; at < count; at += kMaxPresetRecords)
            appendChunks(records, first + at, std::min(kMaxPresetRecords, count - at), chunks);
        return;
    }
    const PresetDataList chunk(records.begin() + std::ptrdiff_t(first), records.begin() + std::ptrdiff_t(first + count));
    platform::PlistData bytes = archivePresetFile(chunk);
    if (bytes.size() > kMaxPresetListBytes && count > 1) {
        appendChunks(records, first, count / 2, chunks);
        appendChunks(records, first + count / 2, count - count / 2, chunks);
        return;
    }
    chunks.push_back(std::move(bytes));
}

}  // namespace

std::filesystem::path PresetSetAside::folder() { return platform::XdgFolders::dataHome() / "Nibwise" / kFolderName; }

SetAsideResult PresetSetAside::writeDocuments(const PresetDataList& records, std::string_view stem) {
    std::vector<platform::PlistData> chunks;
    appendChunks(records, 0, records.size(), chunks);
    SetAsideResult result;
    const auto dir = folder();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int next = 1;
    std::vector<std::filesystem::path> kept;  // files that held a chunk already
    for (const auto& bytes : chunks) {
        const auto [path, alreadyThere] = placeFor(dir, stem, "nwv4", bytes, next);
        if (alreadyThere) {
            result.files.push_back(path);
            kept.push_back(path);
            continue;
        }
        if (const auto written = platform::writeFileAtomically(path, bytes); !written) {
            result.error = written.message;
            // Only what this call wrote goes again: a file that was there before stays.
            for (const auto& f : result.files)
                if (std::find(kept.begin(), kept.end(), f) == kept.end()) std::filesystem::remove(f, ec);
            result.files.clear();
            return result;
        }
        result.files.push_back(path);
    }
    return result;
}

SetAsideResult PresetSetAside::writeBytes(const platform::PlistData& bytes, std::string_view stem,
                                          std::string_view extension) {
    SetAsideResult result;
    const auto dir = folder();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int next = 1;
    const auto [path, alreadyThere] = placeFor(dir, stem, extension, bytes, next);
    if (alreadyThere)
        result.files.push_back(path);
    else if (const auto written = platform::writeFileAtomically(path, bytes); !written)
        result.error = written.message;
    else
        result.files.push_back(path);
    return result;
}

std::string PresetSetAside::describe(const SetAsideResult& result) {
    if (result.files.size() == 1) return result.files.front().string();
    return std::to_string(result.files.size()) + " files in " + folder().string();
}

}  // namespace nw
