/*
 * Points XDG_CONFIG_HOME at a new folder and resets the UserDefaults cache with it, so that no
 * domain carries values from one folder to the other. The constructor resets after the switch, the
 * destructor before switching back.
 */
#include "support/TempDefaults.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/UserDefaults.h"

namespace nw::test {

using platform::UserDefaults;

TempDefaults::TempDefaults() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset and falls back to /tmp.
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/nw-defaults-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary defaults folder");
    configHome_ = pattern;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous_ = old;
    ::setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    UserDefaults::resetForTesting();
}

TempDefaults::~TempDefaults() {
    // Forget while still pointed at the temporary folder, so nothing reaches the real one.
    UserDefaults::resetForTesting();
    std::error_code ec;
    std::filesystem::remove_all(configHome_, ec);
    if (previous_)
        ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

std::string TempDefaults::domainFile(std::string_view domain) const {
    return UserDefaults::domainFilePath(domain);
}

void TempDefaults::writeDomainFile(std::string_view domain, std::string_view bytes) const {
    const std::string path = domainFile(domain);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the reset. The explicit size lets zero bytes through.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    UserDefaults::resetForTesting();
}

}  // namespace nw::test
