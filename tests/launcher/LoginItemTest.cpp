// The login item as a user meets it: installed with cmake into a folder whose path holds a space
// and a "%", its autostart entry run by the desktop's own launcher (gio, from GLib), with another
// user's "nibwise" running on the machine. Also the launcher's question to the session bus, a
// mute one included.
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/AppDelegate.h"
#include "platform/Bundle.h"
#include "platform/DesktopEntries.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "platform/Workspace.h"
#include "support/PrivateSessionBus.h"
#include "support/TempDefaults.h"

namespace fs = std::filesystem;
using namespace nw;

namespace {

class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (previous_) ::setenv(name_, previous_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_launcher";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// The processes running the program at `path` (by /proc/<pid>/exe).
std::vector<pid_t> processesOf(const fs::path& path) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        if (fs::read_symlink(entry.path() / "exe", linkError) == path) pids.push_back(std::stoi(name));
    }
    return pids;
}

template <class Predicate>
bool within(double seconds, Predicate done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void stopAll(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) ::kill(pid, SIGTERM);
    for (pid_t pid : pids)
        if (!within(5, [pid] { return ::kill(pid, 0) != 0; })) ::kill(pid, SIGKILL);
}

// A process named "nibwise" of another user (nobody): a copy of sleep under that name.
class OtherUsersNibwise {
public:
    // `folder` must be one that user may reach (not below a private temporary folder).
    explicit OtherUsersNibwise(const fs::path& folder) : folder_(folder) {
        if (::getuid() != 0) return;  // only root may start a process as another user
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        const fs::path program = folder / "nibwise";
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        fs::permissions(program, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
        pid_ = ::fork();
        if (pid_ == 0) {
            const gid_t none[] = {65534};
            if (::setgroups(1, none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
            ::execl(program.c_str(), "nibwise", "600", nullptr);
            _exit(127);
        }
        within(5, [this] { return running(); });
    }
    ~OtherUsersNibwise() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (::getuid() == 0) fs::remove_all(folder_, ignored);
    }
    // Running as "nibwise" of nobody (a child that failed to start is a zombie, which kill(pid, 0)
    // would still find).
    bool running() const {
        if (pid_ <= 0) return false;
        const std::string proc = "/proc/" + std::to_string(pid_);
        std::ifstream status(proc + "/status");
        std::string line, name, state;
        uid_t uid = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("State:", 0) == 0) state = line.substr(line.find_first_not_of(" \t", 6), 1);
            if (line.rfind("Uid:", 0) == 0) uid = static_cast<uid_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
        }
        return name == "nibwise" && uid == 65534 && state != "Z";
    }

private:
    fs::path folder_;
    pid_t pid_ = -1;
};

}  // namespace

TEST(LauncherBus, AsksTheSessionBusWhetherTheProgramOwnsItsName) {
    application();
    test::PrivateSessionBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    EXPECT_EQ(platform::SingleInstance::nameHasOwner(launcher::kMainBundleIdentifier, bus.address()), false);
    {
        QDBusConnection program = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "nw-program");
        ASSERT_TRUE(program.registerService(launcher::kMainBundleIdentifier));
        EXPECT_EQ(platform::SingleInstance::nameHasOwner(launcher::kMainBundleIdentifier, bus.address()), true);
    }
    QDBusConnection::disconnectFromBus("nw-program");
    EXPECT_EQ(platform::SingleInstance::nameHasOwner(launcher::kMainBundleIdentifier, "unix:path=/nonexistent/bus"),
              std::nullopt)
        << "no bus: the launcher looks at this user's processes instead";
}

// A session bus that takes the connection and never answers (a listening socket nobody reads):
// the launcher's whole question, connecting and authenticating included, ends within its limit,
// and the launcher starts the program beside it and quits, as it does without a bus.
TEST(LauncherBus, AgainstAMuteBusTheLauncherStartsTheProgramAndEndsWithinItsLimit) {
    const fs::path built = fs::path(NW_BINARY_DIR) / "src/nwlauncher";
    if (!fs::exists(built)) GTEST_SKIP() << "nwlauncher is not built";
    test::TempDefaults defaults;
    const fs::path bin = fs::path(defaults.configHome()) / "bin";
    fs::create_directories(bin);
    fs::copy_file(built, bin / "nwlauncher");
    const fs::path started = fs::path(defaults.configHome()) / "started";
    std::ofstream(bin / "nibwise") << "#!/bin/sh\ntouch '" << started.string() << "'\n";
    fs::permissions(bin / "nibwise", fs::perms::owner_all);

    const std::string socketPath = defaults.configHome() + "/mute-bus";
    const int mute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, socketPath.c_str(), sizeof sa.sun_path - 1);
    ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(mute, 8), 0);
    // When the launcher reaches the bus (its connection waits, never taken, in the backlog): its
    // own start before that is the loaded machine's, not the bus question's.
    std::optional<std::chrono::steady_clock::time_point> connected;
    std::atomic<bool> stopWatching{false};
    std::thread watcher([mute, &connected, &stopWatching] {
        pollfd pending{mute, POLLIN, 0};
        while (!stopWatching && !connected)
            if (::poll(&pending, 1, 100) == 1) connected = std::chrono::steady_clock::now();
    });

    ScopedVariable sessionBus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str());
    ScopedVariable platformName("QT_QPA_PLATFORM", "offscreen");
    // A display of this case's own: a nibwise of another test (or the developer's) on the machine
    // is then of another session, as it should be, and does not stop the launcher.
    const std::string display = ":" + std::to_string(50000 + ::getpid() % 10000);
    ScopedVariable ownDisplay("DISPLAY", display.c_str());
    ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl((bin / "nwlauncher").c_str(), "nwlauncher", nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    const bool ended = within(60, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    const auto end = std::chrono::steady_clock::now();
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    stopWatching = true;
    watcher.join();
    ::close(mute);
    ASSERT_TRUE(ended) << "the launcher still waits on the mute bus";
    ASSERT_TRUE(connected) << "the launcher never asked the bus";
    const double seconds = std::chrono::duration<double>(end - *connected).count();
    const double fromStart = std::chrono::duration<double>(end - start).count();
    RecordProperty("secondsToEnd", std::to_string(fromStart));
    RecordProperty("secondsFromTheBus", std::to_string(seconds));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The launcher waits out its whole 2 s limit, which runs from its question (after the fork, a
    // little before its connection): so long after the fork at least, however late the watcher
    // thread got to see the connection (a loaded machine wakes it late, and the launcher may be
    // held between starting its limit and connecting).
    EXPECT_GE(fromStart, 2.0 - 0.005) << seconds << " s from the bus";
    // From its connection to its end: the limit, then starting the program beside it and quitting,
    // which a loaded machine may slow down. (The watcher seeing the connection late only shortens it.)
    EXPECT_LT(seconds, 2.0 + 3.0);
    EXPECT_TRUE(within(30, [&] { return fs::exists(started); })) << "the program beside it was started";
}

// The must-show of the login item: installed beside the program, started through its autostart
// entry as the desktop starts it, from a folder named "Nib wise 100%=" (a "%" and a "=" in its
// path), and not fooled by another user's program of the same name.
TEST(LoginItem, TheInstalledEntryStartsTheProgramThoughAnotherUsersRuns) {
#ifndef NW_CMAKE_COMMAND
    GTEST_SKIP() << "no cmake";
#else
    const fs::path build = NW_BINARY_DIR;
    if (!fs::exists(build / "src/nibwise") || !fs::exists(build / "src/nwlauncher"))
        GTEST_SKIP() << "nibwise and nwlauncher are not built";
    if (::access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "no gio (Debian package libglib2.0-bin)";
    application();
    test::PrivateSessionBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    test::TempDefaults defaults;
    const fs::path root = defaults.configHome();
    const fs::path prefix = root / "Nib wise 100%=";

    auto& runner = platform::ProcessRunner::system();
    const auto installed = runner.run(NW_CMAKE_COMMAND, {"--install", build.string(), "--prefix", prefix.string()});
    ASSERT_TRUE(installed.succeeded()) << installed.standardOutput;
    const fs::path program = prefix / "bin/nibwise", launcherProgram = prefix / "bin/nwlauncher";
    ASSERT_TRUE(fs::exists(program));
    ASSERT_TRUE(fs::exists(launcherProgram)) << "the login item's launcher is installed beside the program";

    // The program writes the entry as it does when "Launch on Startup" is turned on.
    const platform::BundleInfo before = platform::Bundle::main();
    platform::Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", program.string()});
    const bool enabled = platform::Workspace::shared().setLoginItemEnabled("com.quorvale.NWLauncherV4", true);
    platform::Bundle::setMain(before);
    ASSERT_TRUE(enabled);
    const fs::path entry = fs::path(platform::Workspace::autostartDirectory()) / "com.quorvale.NWLauncherV4.desktop";
    std::ifstream in(entry);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Exec=sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"" + root.string() +
                              "/Nib wise 100%%=/bin/nwlauncher\"\n"),
              std::string::npos)
        << text.str();

    OtherUsersNibwise other(fs::temp_directory_path() / ("nw-other-user-" + std::to_string(::getpid())));
    if (::getuid() == 0) {
        ASSERT_TRUE(other.running());
    }

    ScopedVariable sessionBus("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    ScopedVariable display("DISPLAY", nullptr);
    ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    ScopedVariable platformName("QT_QPA_PLATFORM", "offscreen");
    ScopedVariable input("NW_INPUT", "simulated");
    ScopedVariable state("XDG_STATE_HOME", (root / "state").c_str());
    ScopedVariable hidlog("HIDLOG_DISABLE", "1");
    // Not captured: the programs gio starts keep its standard output open.
    const auto launched = runner.run("/usr/bin/gio", {"launch", entry.string()}, false);
    EXPECT_TRUE(launched.succeeded()) << launched.error;
    const bool started = within(30, [&] { return !processesOf(program).empty(); });
    stopAll(processesOf(program));
    stopAll(processesOf(launcherProgram));
    EXPECT_TRUE(started) << "the launcher started our program";
    EXPECT_TRUE(other.running() || ::getuid() != 0);

    // The installed desktop entry, as a file manager uses it to open a document, with the
    // prefix's bin not on PATH: it names the program by its path, and the program gets the
    // document (its diagnostics log names it).
    const fs::path desktopEntry = prefix / "share/applications/com.quorvale.NibwiseV4.desktop";
    ASSERT_TRUE(fs::exists(desktopEntry));
    ASSERT_TRUE(fs::exists(prefix / "bin/nwdefaults")) << "the defaults tool is installed too";
    std::ifstream entryText(desktopEntry);
    std::stringstream entryContent;
    entryContent << entryText.rdbuf();
    EXPECT_NE(entryContent.str().find("\nIcon=" + (prefix / "share/icons/hicolor/scalable/apps/com.quorvale.NibwiseV4.svg").string() + "\n"),
              std::string::npos)
        << entryContent.str();
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps/com.quorvale.NibwiseV4.svg"));
    const fs::path document = root / "opened by the desktop.nwv3";
    std::ofstream(document) << "not a preset document, but the program's to say so";
    ScopedVariable path("PATH", "/usr/bin:/bin");
    ScopedVariable hidlogOn("HIDLOG_DISABLE", nullptr);
    const auto opened = runner.run("/usr/bin/gio", {"launch", desktopEntry.string(), document.string()}, false);
    EXPECT_TRUE(opened.succeeded()) << opened.error;
    const fs::path logs = root / "state/Nibwise/Logs";
    const bool handed = within(30, [&] {
        std::error_code ec;
        for (const auto& file : fs::directory_iterator(logs, ec)) {
            std::ifstream in(file.path());
            std::stringstream log;
            log << in.rdbuf();
            if (log.str().find("Preset-Dokument nicht geöffnet (" + document.string() + ")") != std::string::npos)
                return true;
        }
        return false;
    });
    stopAll(processesOf(program));
    EXPECT_TRUE(handed) << "the program started by the installed entry did not get the document";
#endif
}
