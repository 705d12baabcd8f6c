#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/Log.h"

namespace nw::platform {

namespace {

AtomicFileResult failure(const std::string& what, int err) {
    if (err == 0) err = EIO;  // a failed step always reports an error number
    return AtomicFileResult{err, what + ": " + std::strerror(err)};
}

bool writeAll(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// "." + name + "." + six characters of mkstemp's alphabet: the name of our temporary files.
bool isTemporaryName(std::string_view name) {
    constexpr std::size_t kSuffix = 6;
    if (name.size() < 1 + 1 + 1 + kSuffix || name.front() != '.' || name[name.size() - kSuffix - 1] != '.') return false;
    for (char c : name.substr(name.size() - kSuffix))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// A save killed between creating its temporary file and renaming it leaves the file behind.
// Such files are removed the next time the folder is written, but only when nobody can still be
// writing them: a writer touches its file with every write and renames it right after the flush,
// so one untouched for ten minutes is abandoned (the name carries no process id to ask about).
// Only regular files of this user with exactly our naming are considered; symbolic links are not
// followed.
void removeStaleTemporaryFiles(const std::filesystem::path& folder) {
    constexpr std::time_t kStaleSeconds = 10 * 60;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!isTemporaryName(name)) continue;
        struct stat st {};
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || now - st.st_mtime < kStaleSeconds) continue;
        if (::unlinkat(dfd, entry->d_name, 0) == 0)
            Log::info("[AtomicFile] verwaiste temporäre Datei entfernt: " + (folder / entry->d_name).string());
    }
    ::closedir(dir);
}

// A target that is a symbolic link (a settings file the user keeps elsewhere and links into place,
// as dotfile managers do) is written where the link leads, so that the link stays a link. A link
// that leads nowhere (dangling, a loop) is replaced as a plain file would be.
std::filesystem::path fileBehind(const std::filesystem::path& target) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return target;
    const std::filesystem::path resolved = std::filesystem::canonical(target, ec);
    if (ec || !std::filesystem::is_regular_file(resolved, ec)) return target;
    return resolved;
}

}  // namespace

AtomicFileResult writeFileAtomically(const std::filesystem::path& linkOrFile, std::string_view bytes,
                                     const AtomicFileOptions& options) {
    const std::filesystem::path target = fileBehind(linkOrFile);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string tmp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return failure("cannot create a temporary file in " + folder.string(), errno);

    const auto abandon = [&](const std::string& what) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return failure(what, err);
    };
    // A file replaced keeps what its owner took away: an export over a file made private stays
    // private. The new file never has rights the old one or the caller did not give.
    mode_t mode = static_cast<mode_t>(options.permissions) & 07777;
    if (struct stat old {}; ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode &= old.st_mode & 07777;
    (void)::fchmod(fd, mode);
    if (!writeAll(fd, bytes.data(), bytes.size())) return abandon("cannot write " + tmp);
    if (::fsync(fd) != 0) return abandon("cannot flush " + tmp);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return failure("cannot close " + tmp, err);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return failure("cannot replace " + target.string(), err);
    }
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    removeStaleTemporaryFiles(folder);
    return {};
}

void writeFileAtomicallyOrThrow(const std::filesystem::path& target, std::string_view bytes,
                                const AtomicFileOptions& options) {
    const AtomicFileResult result = writeFileAtomically(target, bytes, options);
    if (!result) throw AtomicFileError(result);
}

}  // namespace nw::platform
