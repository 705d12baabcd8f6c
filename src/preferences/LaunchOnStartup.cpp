#include "preferences/LaunchOnStartup.h"

#include "app/ApplicationHost.h"
#include "platform/Workspace.h"

namespace nw {

// The reason stays the sentence it is: its first word may be a file's or a program's name.
std::string LaunchOnStartup::Refusal::note() const { return headline + ": " + reason; }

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
