#pragma once
// Whole-file writes that readers see either as the old file or as the complete new one: the bytes
// go to a hidden temporary file in the same folder ("." + name + random suffix), are flushed to
// disk, renamed over the target, and the folder is flushed so that the rename itself survives a
// crash. On failure no temporary file is left behind and the target is untouched. A target that is
// a symbolic link to a file is written where it leads; the link stays. A process killed
// mid-save leaves its temporary file; a later write into the same folder removes such files once
// they are stale.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nw::platform {

struct AtomicFileOptions {
    // Access rights of the new file (the process umask does not apply); a file replaced keeps
    // those of its rights that it lacked.
    unsigned permissions = 0644;
};

struct AtomicFileResult {
    int errorNumber = 0;  // errno of the failed step; 0 when the file was written
    std::string message;  // the failed step, the file it concerned and the system's reason
    explicit operator bool() const noexcept { return errorNumber == 0; }
};

class AtomicFileError : public std::runtime_error {
public:
    explicit AtomicFileError(const AtomicFileResult& failure)
        : std::runtime_error(failure.message), code_(failure.errorNumber) {}
    // The errno value of the failed step.
    int code() const noexcept { return code_; }

private:
    int code_;
};

// The folder must exist. Never throws.
AtomicFileResult writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                     const AtomicFileOptions& options = {});
inline AtomicFileResult writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                            const AtomicFileOptions& options = {}) {
    return writeFileAtomically(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               options);
}

// The same, throwing AtomicFileError on failure.
void writeFileAtomicallyOrThrow(const std::filesystem::path& target, std::string_view bytes,
                                const AtomicFileOptions& options = {});

}  // namespace nw::platform
