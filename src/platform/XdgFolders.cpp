/*
 * Turns an environment variable or the home folder into a base folder path. The three base folders
 * share one fallback and go through home(), which works even with no environment. Nothing here
 * creates or checks a folder.
 */
#include "platform/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace nw::platform {

namespace fs = std::filesystem;

namespace {

fs::path baseFolder(const char* variable, const char* belowHome) {
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return XdgFolders::home() / belowHome;
}

}  // namespace

fs::path XdgFolders::home() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // A program started without an environment (a service, a cron job) still finds the user's files.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no size, hence the fixed 16384 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are tested. pw_dir points into
    // `buffer`; the returned path copies it.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    std::error_code ec;
    // With the error code, a missing temporary folder does not throw.
    const fs::path temporary = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : temporary;
}

fs::path XdgFolders::configHome() { return baseFolder("XDG_CONFIG_HOME", ".config"); }

fs::path XdgFolders::dataHome() { return baseFolder("XDG_DATA_HOME", ".local/share"); }

fs::path XdgFolders::stateHome() { return baseFolder("XDG_STATE_HOME", ".local/state"); }

}  // namespace nw::platform
