// Another program as the workspace learns who it is: its process's files under /proc (comm,
// the executable's link, the command line and the environment, which that program sets itself),
// its window's WM_CLASS property (any client may set any bytes) and the installed desktop
// entries. The input is split at 0x01 bytes into the comm, the link's target, the command line,
// the environment, the WM_CLASS value and the audit session; a fake /proc of the process is
// written from them. Whatever is answered names the process and no empty identifier.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/DesktopEntries.h"
#include "platform/Workspace.h"

using namespace nw;
using platform::RunningApplication;
using platform::Workspace;

namespace {

constexpr pid_t kPid = 4242;

std::filesystem::path procRoot() { return fuzz::privateHome() / "proc"; }

std::vector<std::string_view> parts(std::string_view text, std::size_t count) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const auto at = text.find('\x01');
        if (at == std::string_view::npos) break;
        out.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    out.push_back(text);
    out.resize(count);
    return out;
}

void write(const std::filesystem::path& file, std::string_view text) {
    fuzz::writeFile(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> seed(std::initializer_list<std::string_view> fields) {
    std::string s;
    for (const auto f : fields) s += std::string(f) + '\x01';
    s.pop_back();
    return fuzz::bytesOf(s);
}

bool names(const std::optional<RunningApplication>& app) {
    return !app || !app->bundleIdentifier || !app->bundleIdentifier->empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    ::setenv("XDG_DATA_DIRS", NW_FIXTURES_DIR "/applications", 1);
    Workspace::shared().setProcRootForTesting(procRoot().string());
    std::filesystem::create_directories(procRoot() / "self");
    using namespace std::string_view_literals;
    fuzz::writeSeeds({seed({"krita\n", "/usr/bin/krita", "krita\0--new\0"sv, "DISPLAY=:0\0LANG=C\0"sv, "krita\0krita\0"sv, "3"}),
                      seed({"python3\n", "/usr/bin/python3.11", "/usr/bin/mypaint\0"sv,
                            "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/mypaint.desktop\0"
                            "GIO_LAUNCHED_DESKTOP_FILE_PID=4242\0"sv,
                            "mypaint\0MyPaint\0"sv, "4294967295"}),
                      seed({"nibwise\n", "/opt/nibwise/bin/nibwise", "", "", "", ""})});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    const auto field = parts(std::string_view(reinterpret_cast<const char*>(data), size), 6);
    const auto dir = procRoot() / std::to_string(kPid);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    write(dir / "comm", field[0]);
    // A link's target is any bytes but NUL (the kernel's names are paths, and any file may be run).
    const std::string target(field[1].substr(0, field[1].find('\0')));
    if (!target.empty()) std::filesystem::create_symlink(target, dir / "exe", ignored);
    write(dir / "cmdline", field[2]);
    write(dir / "environ", field[3]);
    write(dir / "status", "Name:\tx\nUid:\t" + std::to_string(::getuid()) + "\t0\t0\t0\n");
    write(dir / "sessionid", field[5]);

    const auto window = platform::windowClassFromProperty(field[4]);
    fuzz::require(!window || !window->empty(), "a window class names something");
    const Workspace& workspace = Workspace::shared();
    const auto app = workspace.runningApplication(kPid, window);
    fuzz::require(!app || app->processIdentifier == kPid, "the process is the one asked about");
    fuzz::require(names(app), "an identifier is never empty");
    if (window) fuzz::require(names(workspace.applicationOfWindow(*window)), "a window's identifier is never empty");
    for (const auto& listed : workspace.sessionApplications()) fuzz::require(names(listed), "a listed identifier is never empty");
    for (const auto& listed : workspace.userApplications()) fuzz::require(names(listed), "a user's identifier is never empty");
    return 0;
}
