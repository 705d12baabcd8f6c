#include "launcher/AppDelegate.h"

#include <filesystem>
#include <ostream>

#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"

namespace nw::launcher {
namespace fs = std::filesystem;

std::string mainProgramPathForLauncherBundle(const std::string& launcherBundlePath) {
    std::vector<std::string> components;
    for (const auto& part : fs::path(launcherBundlePath)) {
        const std::string s = part.string();
        if (!s.empty()) components.push_back(s);
    }
    if (components.size() < 3) return {};
    components.resize(components.size() - 3);
    components.push_back("MacOS");
    components.push_back("Nibwise");
    fs::path joined;
    for (const auto& c : components) joined /= c;
    return joined.string();
}

std::string mainProgramPathForLauncherExecutable(const std::string& executablePath) {
    const fs::path exe(executablePath);
    const fs::path macos = exe.parent_path();
    const fs::path contents = macos.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents" &&
        contents.parent_path().extension() == ".app")
        return mainProgramPathForLauncherBundle(contents.parent_path().string());
    if (executablePath.empty()) return {};
    return (exe.parent_path() / "nibwise").string();
}

AppDelegate::AppDelegate(Services services) : services_(std::move(services)) {}

AppDelegate::~AppDelegate() {
    if (alive_) *alive_ = false;
}

AppDelegate::Running AppDelegate::mainProgramRuns() const {
    if (services_.mainProgramOnSessionBus)
        if (const auto owned = services_.mainProgramOnSessionBus()) return {*owned, true};
    for (const auto& app : services_.runningApplications())
        if (app.bundleIdentifier && *app.bundleIdentifier == kMainBundleIdentifier) return {true, false};
    return {false, false};
}

void AppDelegate::applicationDidFinishLaunching() { launchMainAppIfNeeded(); }

void AppDelegate::launchMainAppIfNeeded() {
    const Running running = mainProgramRuns();
    if (running.runs) {
        terminate();
        return;
    }
    *services_.out << "app is not yet running" << std::endl;
    const std::string path = mainProgramPathForLauncherExecutable(services_.executablePath);
    if (!running.busAnswered) {
        // Without a bus that answers, the program's "killLauncher" cannot reach us: start it and go.
        *services_.out << "launch app with path: " << path << std::endl;
        services_.launchApplication(path, nullptr);
        terminate();
        return;
    }
    killObserver_ = services_.notifications->addObserver(
        kKillLauncherNotification, kMainBundleIdentifier,
        [this](const platform::DistributedNotification&) { terminate(); });
    *services_.out << "launch app with path: " << path << std::endl;
    // A program that could not be started (the log says why), or that ends before it told the
    // launcher to go, never will: the launcher goes then rather than wait out the session.
    const bool started = services_.launchApplication(path, [this, alive = alive_](const std::string& how) {
        if (!*alive || terminating_) return;
        *services_.out << "app ended before it told the launcher to quit (" << how << ")" << std::endl;
        terminate();
    });
    if (!started) terminate();
}

void AppDelegate::terminate() {
    if (terminating_) return;
    terminating_ = true;
    services_.terminateApplication();
}

}  // namespace nw::launcher
