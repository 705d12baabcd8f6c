#include "preferences/LaunchOnStartup.h"

#include <cctype>

#include "app/ApplicationHost.h"
#include "platform/Workspace.h"

namespace nw {

std::string LaunchOnStartup::Refusal::note() const {
    std::string line = headline + ": " + reason;
    // "The login item ..." goes on after the colon in lower case; a program's name stays as it is.
    const std::size_t at = headline.size() + 2;
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1])))
        line[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[at])));
    return line;
}

std::optional<LaunchOnStartup::Refusal> LaunchOnStartup::set(bool on) {
    auto& workspace = platform::Workspace::shared();
    const char* launcher = ApplicationHost::kLauncherBundleIdentifier;
    if (workspace.setLoginItemEnabled(launcher, on)) return std::nullopt;
    // No entry that would fail at every login, and none left behind that would start the program
    // at the next one.
    const std::string folder = platform::Workspace::autostartDirectory();
    if (!on) return Refusal{"Nibwise still launches on startup", "The login item could not be removed from " + folder + "."};
    return Refusal{"Nibwise cannot launch on startup", workspace.loginItemUnavailable(launcher).value_or(
                                                           "The login item could not be written to " + folder + ".")};
}

}  // namespace nw
