#include "platform/Bundle.h"

#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace nw::platform {
namespace {

std::mutex& bundleMutex() {
    static std::mutex m;
    return m;
}

BundleInfo& mainInfo() {
    static BundleInfo info;
    return info;
}

std::vector<std::string>& launchArgumentList() {
    static std::vector<std::string> arguments;
    return arguments;
}

std::string selfExecutable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace

BundleInfo Bundle::main() {
    std::lock_guard lock(bundleMutex());
    BundleInfo info = mainInfo();
    if (info.executablePath.empty()) info.executablePath = selfExecutable();
    return info;
}

void Bundle::setMain(BundleInfo info) {
    std::lock_guard lock(bundleMutex());
    mainInfo() = std::move(info);
}

std::vector<std::string> Bundle::launchArguments() {
    std::lock_guard lock(bundleMutex());
    return launchArgumentList();
}

void Bundle::setLaunchArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(bundleMutex());
    launchArgumentList() = std::move(arguments);
}

std::string operatingSystemVersionString() {
    std::string name;
    std::ifstream release("/etc/os-release");
    for (std::string line; std::getline(release, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            name = line.substr(12);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            break;
        }
    }
    struct utsname u {};
    if (uname(&u) == 0) {
        std::string kernel = std::string(u.sysname) + " " + u.release;
        name = name.empty() ? kernel : name + ", " + kernel;
    }
    return name.empty() ? std::string("unknown") : name;
}

}  // namespace nw::platform
