#include "preferences/LaunchOnStartup.h"

#include "app/ApplicationHost.h"
#include "platform/Workspace.h"
#include "platform/ui/PlainText.h"

namespace nw {

// The reason stays the sentence it is: its first word may be a file's or a program's name.
std::string LaunchOnStartup::Refusal::note() const { return headline + ": " + reason; }

namespace {

// Why the login item is not as `on` asks.
LaunchOnStartup::Refusal refusal(bool on) {
    // The folder quoted as a name, set apart from the sentence.
    const std::string folder = platform::isolatedName(platform::Workspace::autostartDirectory());
    if (!on) return {"Nibwise still launches on startup", "The login item could not be removed from " + folder + "."};
    return {"Nibwise cannot launch on startup",
            platform::Workspace::shared()
                .loginItemUnavailable(ApplicationHost::kLauncherBundleIdentifier)
                .value_or("The login item could not be written to " + folder + ".")};
}

}  // namespace

std::optional<LaunchOnStartup::Refusal> LaunchOnStartup::set(bool on) {
    // No entry that would fail at every login, and none left behind that would start the program
    // at the next one.
    if (platform::Workspace::shared().setLoginItemEnabled(ApplicationHost::kLauncherBundleIdentifier, on))
        return std::nullopt;
    return refusal(on);
}

std::optional<LaunchOnStartup::Refusal> LaunchOnStartup::check(bool on) {
    if (platform::Workspace::shared().isLoginItemEnabled(ApplicationHost::kLauncherBundleIdentifier) == on)
        return std::nullopt;
    return refusal(on);
}

}  // namespace nw
