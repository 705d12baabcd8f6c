#pragma once
// Writes a whole file so that readers see either the old file or the complete new one: the bytes
// go to a hidden temporary file in the same folder, are flushed to disk and then renamed over the
// target. Header-only so that every subsystem that stores user files can use it.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nw {

class AtomicFileWriteError : public std::runtime_error {
public:
    AtomicFileWriteError(const std::string& what, int errorNumber) : std::runtime_error(what), code_(errorNumber) {}
    // The errno value of the failed step.
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Throws AtomicFileWriteError naming the step that failed; no temporary file is left behind.
inline void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        const int err = errno;
        throw AtomicFileWriteError("cannot create a temporary file in " + folder.string() + ": " + std::strerror(err),
                                   err);
    }
    const auto failWith = [&](const std::string& what) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        throw AtomicFileWriteError(what + ": " + std::strerror(err), err);
    };
    ::fchmod(fd, 0644);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith("cannot write " + tmpl);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) failWith("cannot flush " + tmpl);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        throw AtomicFileWriteError("cannot close " + tmpl + ": " + std::strerror(err), err);
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        throw AtomicFileWriteError("cannot replace " + target.string() + ": " + std::strerror(err), err);
    }
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace nw
