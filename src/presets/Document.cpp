/*
 * Reads and writes preset files and turns a failure into a domain, a code and a text. Reading runs
 * in three steps: the bytes come in through system calls, they are unarchived into a list, and
 * only then does readFromURL hand that list to the manager. The document's own presets are
 * replaced last, so a failure at an earlier step leaves them as they were. readPresetList ends
 * after the second step and so touches no store. The error pointer may be null throughout.
 */
#include "presets/Document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// The whole file, read with the system's calls: a device or share that fails mid-read (EIO) is an
// error value, never an exception. Only regular files are read, at most `maxBytes` of them (a
// file that grows while it is read is refused too). Nothing with `err` set on failure.
std::optional<platform::PlistData> readWholeFile(const std::filesystem::path& url, std::size_t maxBytes, int& err,
                                                 bool& tooLarge) {
    err = 0;
    tooLarge = false;
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before the check of
    // the file's kind could refuse it. O_NOCTTY keeps a terminal device from becoming the
    // controlling one.
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
        return std::nullopt;
    }
    // The kind and size are asked of the open descriptor, not of the path, so they belong to the
    // very file that is read even if the path is renamed meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close(), which may overwrite errno.
        err = errno;
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        tooLarge = true;
        ::close(fd);
        return std::nullopt;
    }
    platform::PlistData data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the call before any byte arrived, so nothing is lost by reading
            // again.
            if (errno == EINTR) continue;
            err = errno == EAGAIN ? EIO : errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // Checked before the append, so data never grows past the limit: with 100 bytes allowed
        // and 90 held, a read of 10 is kept and one of 11 is refused.
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
            tooLarge = true;
            ::close(fd);
            return std::nullopt;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return data;
}

void setUnimplemented(DocumentError* error) {
    setError(error, Document::osStatusErrorDomain, Document::unimplementedCode,
             "The operation couldn't be completed. (OSStatus error -4.)");
}

}  // namespace

// The manager is held by reference, so one passed in must outlive the document.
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
    // Moved only after the manager has had the list; moved earlier, it would reach the manager
    // emptied.
    presets = std::move(*list);
    return true;
}

std::optional<PresetDataList> Document::readPresetList(const std::filesystem::path& url, DocumentError* error) {
    int err = 0;
    bool tooLarge = false;
    const std::optional<platform::PlistData> data = readWholeFile(url, kMaxPresetFileBytes, err, tooLarge);
    // Tested before the missing data: an oversized file leaves err at 0 and would otherwise be
    // reported as EIO.
    if (tooLarge) {
        setError(error, coderErrorDomain, coderReadCorruptCode,
                 "The archive is larger than " + std::to_string(kMaxPresetFileBytes) + " bytes.");
        return std::nullopt;
    }
    if (!data) {
        setPosixError(error, err ? err : EIO);
        return std::nullopt;
    }

    std::string why;
    PresetArchiveFailure failure = PresetArchiveFailure::None;
    std::optional<PresetDataList> list = unarchivePresetFile(*data, &why, &failure);
    if (!list) {
        // Only an unreadable archive gets the coder's error. The other failures share
        // invalidDocumentCode, and of these just the surplus of records adds its reason in
        // brackets.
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

// Fails without looking at the bytes or changing presets.
bool Document::readFromData(const platform::PlistData&, std::string_view, DocumentError* error) {
    setUnimplemented(error);
    return false;
}

}  // namespace nw
