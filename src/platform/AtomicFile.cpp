#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

AtomicFileResult writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                     const AtomicFileOptions& options) {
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
    (void)::fchmod(fd, static_cast<mode_t>(options.permissions));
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
    return {};
}

void writeFileAtomicallyOrThrow(const std::filesystem::path& target, std::string_view bytes,
                                const AtomicFileOptions& options) {
    const AtomicFileResult result = writeFileAtomically(target, bytes, options);
    if (!result) throw AtomicFileError(result);
}

}  // namespace nw::platform
