#pragma once
// A private defaults folder for one benchmark, so that it never touches the user's settings:
// points XDG_CONFIG_HOME at a fresh temporary folder while alive, then restores it and removes
// the folder. The cached defaults domains start over at both ends.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/UserDefaults.h"

namespace nw::bench {

class PrivateDefaults {
public:
    PrivateDefaults() {
        char pattern[] = "/tmp/nwbench-defaults-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        if (const char* previous = std::getenv("XDG_CONFIG_HOME")) previous_ = previous;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        platform::UserDefaults::resetForTesting();
    }
    ~PrivateDefaults() {
        if (folder_.empty()) return;
        platform::UserDefaults::resetForTesting();
        if (previous_)
            ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        platform::UserDefaults::resetForTesting();
        std::filesystem::remove_all(folder_);
    }
    PrivateDefaults(const PrivateDefaults&) = delete;
    PrivateDefaults& operator=(const PrivateDefaults&) = delete;

    explicit operator bool() const { return !folder_.empty(); }

private:
    std::string folder_;
    std::optional<std::string> previous_;
};

}  // namespace nw::bench
