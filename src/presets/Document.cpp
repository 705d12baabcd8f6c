#include "presets/Document.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/KeyedArchive.h"
#include "presets/PresetManager.h"

namespace nw {

namespace {

void setError(DocumentError* error, std::string domain, std::int64_t code, std::string description) {
    if (error) *error = DocumentError{std::move(domain), code, std::move(description)};
}

void setPosixError(DocumentError* error, int code) {
    setError(error, Document::posixErrorDomain, code, std::strerror(code));
}

void setUnimplemented(DocumentError* error) {
    setError(error, Document::osStatusErrorDomain, Document::unimplementedCode,
             "The operation couldn't be completed. (OSStatus error -4.)");
}

}  // namespace

Document::Document(PresetManager* manager) : manager_(manager ? *manager : PresetManager::shared()) {}

bool Document::writeToURL(const std::filesystem::path& url, std::string_view, DocumentError* error) {
    const platform::PlistData bytes = archivePresetList(presets);
    const platform::AtomicFileResult written = platform::writeFileAtomically(url, bytes);
    if (!written) setError(error, posixErrorDomain, written.errorNumber, written.message);
    return static_cast<bool>(written);
}

bool Document::readFromURL(const std::filesystem::path& url, std::string_view, DocumentError* error) {
    std::optional<PresetDataList> list = readPresetList(url, error);
    if (!list) return false;
    std::string why;
    if (!manager_.appendLegacyPresets(*list, &why, &setAside)) {
        setError(error, errorDomain, notStoredCode,
                 "The presets of " + url.filename().string() + " could not be added: " + why);
        return false;
    }
    presets = std::move(*list);
    return true;
}

std::optional<PresetDataList> Document::readPresetList(const std::filesystem::path& url, DocumentError* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(url, ec);
    if (ec) {
        setPosixError(error, ec.value());
        return std::nullopt;
    }
    if (size > platform::UnarchiveOptions::kDefaultMaxBytes) {
        setError(error, coderErrorDomain, coderReadCorruptCode,
                 "The archive is larger than " + std::to_string(platform::UnarchiveOptions::kDefaultMaxBytes) +
                     " bytes.");
        return std::nullopt;
    }
    std::ifstream in(url, std::ios::binary);
    if (!in) {
        setPosixError(error, errno ? errno : EIO);
        return std::nullopt;
    }
    const platform::PlistData data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        setPosixError(error, EIO);
        return std::nullopt;
    }

    std::string why;
    PresetArchiveFailure failure = PresetArchiveFailure::None;
    std::optional<PresetDataList> list = unarchivePresetList(data, &why, &failure);
    if (!list) {
        if (failure == PresetArchiveFailure::Unreadable)
            setError(error, coderErrorDomain, coderReadCorruptCode, why);
        else if (failure == PresetArchiveFailure::TooManyRecords)
            setError(error, errorDomain, invalidDocumentCode,
                     "Not a valid preset document: " + url.filename().string() + " (" + why + ")");
        else
            setError(error, errorDomain, invalidDocumentCode,
                     "Not a valid preset document: " + url.filename().string());
        return std::nullopt;
    }
    return list;
}

std::optional<platform::PlistData> Document::dataOfType(std::string_view, DocumentError* error) const {
    setUnimplemented(error);
    return std::nullopt;
}

bool Document::readFromData(const platform::PlistData&, std::string_view, DocumentError* error) {
    setUnimplemented(error);
    return false;
}

}  // namespace nw
