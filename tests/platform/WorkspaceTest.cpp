/*
 * Drives the shared Workspace against made-up surroundings: a process tree in a temporary folder,
 * environment variables, a temporary settings folder and a process runner that records its calls.
 * For the process tests FakeProc writes the tree, setProcRootForTesting points the workspace at
 * it, and the root goes back to /proc once the lists are gathered and before they are checked.
 * Workspace, notification center, main bundle and environment belong to the whole test process, so
 * what a test changes there outlasts it unless put back.
 */
#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/FakeProcessRunner.h"
#include "support/TempDefaults.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using namespace nw::platform;
using namespace std::string_literals;

namespace {

// An imitation of /proc, with this process's id in the folder name so that test programs running
// side by side do not share it. Constructor and destructor both delete the folder, so only one may
// be alive at a time in a process.
struct FakeProc {
    fs::path root = fs::temp_directory_path() / ("nw-proc-" + std::to_string(::getpid()));
    FakeProc() { fs::remove_all(root); }
    ~FakeProc() { fs::remove_all(root); }
    // Writes one process folder. The exe link may point at a program that is not installed, since
    // a symlink need not have a target. environ and cmdline hold NUL-separated strings, so callers
    // pass literals with the s suffix: a plain char pointer would end at the first NUL. Without
    // uid there is no status file, and only the folder's own owner, the user running the test,
    // tells whose process it is.
    void add(int pid, const std::string& exe, const std::string& comm, const std::string& environ = {},
             const std::string& cmdline = {}, std::optional<uid_t> uid = std::nullopt) {
        const fs::path dir = root / std::to_string(pid);
        fs::create_directories(dir);
        // The kernel lists the real, effective, saved and file system ids here. All four are the
        // same, so it does not matter which one is read.
        if (uid) std::ofstream(dir / "status") << "Name:\t" << comm << "\nUid:\t" << *uid << "\t" << *uid << "\t" << *uid << "\t" << *uid << "\n";
        if (!exe.empty()) fs::create_symlink(exe, dir / "exe");
        std::ofstream(dir / "comm") << comm << "\n";
        std::ofstream(dir / "environ", std::ios::binary) << environ;
        std::ofstream(dir / "cmdline", std::ios::binary) << cmdline;
    }
};

}  // namespace

TEST(Workspace, RunningApplicationsCarryBundleIdentifiers) {
    FakeProc proc;
    proc.add(100, "/opt/nibwise/bin/nibwise", "nibwise");
    proc.add(101, "/opt/nibwise/bin/nwlauncher", "nwlauncher");
    // The second variable names 102, this very process, so the desktop file counts; its name
    // without folder and suffix is the expected identifier.
    proc.add(102, "/usr/bin/krita", "krita",
             "A=1\0GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.kde.krita.desktop\0GIO_LAUNCHED_DESKTOP_FILE_PID=102\0"s);
    proc.add(103, "/usr/bin/gimp", "gimp");
    proc.add(104, "", "kworker/0:1");  // kernel thread: no executable, no identifier
    // A folder whose name is no number, as the real tree has; the count of five below shows that
    // it is not taken for a process.
    fs::create_directories(proc.root / "self");

    Workspace& ws = Workspace::shared();
    ws.setProcRootForTesting(proc.root.string());
    auto apps = ws.runningApplications();
    // Put back before the checks: a failing ASSERT leaves the test at once, and the shared
    // workspace would go on reading a folder that FakeProc has deleted.
    ws.setProcRootForTesting("/proc");
    std::map<int, std::optional<std::string>> ids;
    for (const auto& a : apps) ids[a.processIdentifier] = a.bundleIdentifier;
    // Must come before the lookups: operator[] adds a missing pid with an empty value, so the
    // check of 104 would pass even if that process were not listed.
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[100], "com.quorvale.NibwiseV4");
    EXPECT_EQ(ids[101], "com.quorvale.NWLauncherV4");
    EXPECT_EQ(ids[102], "org.kde.krita");
    EXPECT_EQ(ids[103], "gimp");
    EXPECT_EQ(ids[104], std::nullopt);
}

// Without a session bus the launcher counts only this session's program: the same login session
// (the kernel's audit id, else the session manager's XDG_SESSION_ID) and the same displays.
TEST(Workspace, SessionApplicationsAreThoseOfThisLoginSessionAndDisplays) {
    const char* saved[] = {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_ID")};
    // The values are copied before the first setenv, which may invalidate the pointers from
    // getenv. Afterwards the pointers only tell whether a variable was set at all.
    const std::string savedValues[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    ::setenv("DISPLAY", ":1", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_SESSION_ID", "3", 1);
    FakeProc proc;
    const uid_t me = ::getuid();
    const std::string nibwise = "/opt/nibwise/bin/nibwise";
    // ":1.0" is screen 0 of display ":1", so it counts as the same display.
    proc.add(10, nibwise, "nibwise", "DISPLAY=:1.0\0XDG_SESSION_ID=3\0"s, {}, me);
    proc.add(11, nibwise, "nibwise", "DISPLAY=:2\0XDG_SESSION_ID=3\0"s, {}, me);  // another display
    proc.add(12, nibwise, "nibwise", "DISPLAY=:1\0XDG_SESSION_ID=7\0"s, {}, me);  // another login
    proc.add(13, nibwise, "nibwise", "XDG_SESSION_ID=3\0"s, {}, me);              // no display at all
    proc.add(14, nibwise, "nibwise", "DISPLAY=:1\0"s, {}, me);                    // audit id elsewhere
    proc.add(15, nibwise, "nibwise", "DISPLAY=:1\0"s, {}, me);                    // no audit id kept
    fs::create_directories(proc.root / "self");
    // This session's audit id is 42. Process 10 has the same and stays, 14 has 43 and drops out
    // although its display fits. 11, 12 and 13 have no such file: 12 is told apart by
    // XDG_SESSION_ID, 7 against 3, the other two by their display.
    std::ofstream(proc.root / "self" / "sessionid") << "42";
    std::ofstream(proc.root / "10" / "sessionid") << "42";
    std::ofstream(proc.root / "14" / "sessionid") << "43";
    // 4294967295 is 2^32 - 1, the kernel's mark for an unset audit session. It must not be
    // compared with 42 as if it were an id; with no XDG_SESSION_ID either, the matching display
    // decides and 15 counts.
    std::ofstream(proc.root / "15" / "sessionid") << "4294967295";

    Workspace& ws = Workspace::shared();
    ws.setProcRootForTesting(proc.root.string());
    std::vector<int> pids;
    for (const auto& app : ws.sessionApplications()) pids.push_back(app.processIdentifier);
    ws.setProcRootForTesting("/proc");
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<int>{10, 15}));
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) ::setenv(names[i], savedValues[i].c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

// /proc as the workspace reads it: the launcher's variable trusted only in the process it names,
// the executable or the first argument matched to the installed entries, and the list a user
// picks from holding each application once.
TEST(Workspace, ProcessesAreMatchedToTheInstalledEntries) {
    // Installed entries are to come from the fixtures alone: XDG_DATA_HOME names a folder that is
    // not made here, which keeps the user's own entries out of the result.
    const std::string fixtures = std::string(NW_FIXTURES_DIR) + "/applications";
    ::setenv("XDG_DATA_HOME", (fs::temp_directory_path() / "nw-no-data-home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", fixtures.c_str(), 1);
    FakeProc proc;
    const std::string terminalVars =
        "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.gnome.Terminal.desktop\0GIO_LAUNCHED_DESKTOP_FILE_PID=300\0"s;
    proc.add(300, "/usr/libexec/gnome-terminal-server", "gnome-terminal-", terminalVars);
    // A child inherits its parent's environment, so 301 and 302 carry variables that still name
    // 300. Each must be identified by its own program instead.
    proc.add(301, "/usr/bin/bash", "bash", terminalVars);
    proc.add(302, "/usr/bin/krita", "krita", terminalVars, "krita\0drawing.kra\0"s);  // started from the terminal
    proc.add(303, "/usr/bin/krita", "krita");  // a second process of the same program
    proc.add(304, "/usr/bin/python3.11", "python3", "", "/usr/bin/gimp-2.10\0"s);
    // The executable is only the interpreter; the script's path is in the command line, and
    // "gimp-2.10" has to lead to the entry "gimp" despite the version.
    proc.add(305, "/usr/bin/okular", "okular");  // a hidden entry: matched, not offered

    Workspace& ws = Workspace::shared();
    ws.setProcRootForTesting(proc.root.string());
    std::map<int, std::string> ids;
    for (const auto& a : ws.runningApplications()) ids[a.processIdentifier] = a.bundleIdentifier.value_or("-");
    std::vector<std::string> offered;
    // The dereference relies on each offered application having an identifier, unlike the running
    // ones above, where "-" takes the place of a missing one.
    for (const auto& a : ws.userApplications()) offered.push_back(*a.bundleIdentifier + "=" + a.localizedName);
    ws.setProcRootForTesting("/proc");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");

    EXPECT_EQ(ids[300], "org.gnome.Terminal");
    EXPECT_EQ(ids[301], "bash") << "a terminal's child is not the terminal";
    EXPECT_EQ(ids[302], "org.kde.krita");
    EXPECT_EQ(ids[303], "org.kde.krita");
    EXPECT_EQ(ids[304], "gimp") << "by the script's name";
    EXPECT_EQ(ids[305], "kde-okular");
    std::sort(offered.begin(), offered.end());
    // Six processes give three offers: 302 and 303 merge into one Krita, while bash and the hidden
    // Okular entry are left out.
    EXPECT_EQ(offered, (std::vector<std::string>{"gimp=GNU Image Manipulation Program", "org.gnome.Terminal=Terminal",
                                                 "org.kde.krita=Krita"}));
}

// The entry names the launcher beside the running program in a form the desktop starts whatever
// the path holds; with no launcher there, no entry is written and the reason is given.
TEST(Workspace, LoginItemIsAnAutostartEntryForOurProgramsOnly) {
    nw::test::TempDefaults defaults;  // XDG_CONFIG_HOME points at a temporary folder
    Workspace& ws = Workspace::shared();
    // Asked for only after TempDefaults exists; earlier, the path would lie in the user's real
    // autostart folder.
    const fs::path entryFile = fs::path(Workspace::autostartDirectory()) / "com.quorvale.NWLauncherV4.desktop";
    const fs::path root = defaults.configHome();
    const struct {
        const char* folder;
        std::string exec;
    } cases[] = {
        {"My Apps", "Exec=\"" + root.string() + "/My Apps/nwlauncher\"\n"},
        // GLib finds no program whose path holds "%": the shell starts it ("env" would take a path
        // holding "=" for an assignment).
        {"a=b 100%", "Exec=sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"" + root.string() + "/a=b 100%%/nwlauncher\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = root / c.folder;
        fs::create_directories(folder);
        // Only the path matters: no nibwise file is made, and the launcher is looked for in the
        // folder that this path names.
        Bundle::setMain({"com.quorvale.NibwiseV4", "", "", (folder / "nibwise").string()});
        const auto missing = ws.loginItemUnavailable("com.quorvale.NWLauncherV4");
        ASSERT_TRUE(missing);
        EXPECT_NE(missing->find("nwlauncher is not installed beside nibwise (" + folder.string() + ")"), std::string::npos)
            << *missing;
        EXPECT_FALSE(ws.setLoginItemEnabled("com.quorvale.NWLauncherV4", true));
        EXPECT_FALSE(fs::exists(entryFile)) << "no entry for a launcher that is not there";

        std::ofstream(folder / "nwlauncher") << "#!/bin/sh\n";
        // A file made by ofstream has no execute permission, so it is granted before the launcher
        // is asked for again.
        fs::permissions(folder / "nwlauncher", fs::perms::owner_all);
        EXPECT_EQ(ws.loginItemUnavailable("com.quorvale.NWLauncherV4"), std::nullopt);
        EXPECT_TRUE(ws.setLoginItemEnabled("com.quorvale.NWLauncherV4", true));
        EXPECT_TRUE(ws.isLoginItemEnabled("com.quorvale.NWLauncherV4"));
        std::ifstream in(entryFile);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(content.find(c.exec), std::string::npos) << content;
        // Switching off has to remove the file: the next round uses the same entry path and
        // expects nothing there while its launcher is missing.
        EXPECT_TRUE(ws.setLoginItemEnabled("com.quorvale.NWLauncherV4", false));
        EXPECT_FALSE(ws.isLoginItemEnabled("com.quorvale.NWLauncherV4"));
    }
    EXPECT_FALSE(ws.setLoginItemEnabled("org.example.unknown", true));
    // The identifier becomes part of a file name, so "../" would lead out of the autostart folder.
    // The launcher is in place by now, so the refusal is due to the identifier alone.
    EXPECT_FALSE(ws.setLoginItemEnabled("../../evil", true));
    Bundle::setMain({});
    // A relative XDG_CONFIG_HOME is none to the desktop, which looks below the home folder: the
    // entry goes there, not below the working folder.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(Workspace::autostartDirectory(), (root / ".config/autostart").string());
    home ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

TEST(Workspace, AppearanceFollowsTheSystemUnlessOverridden) {
    nw::test::TempDefaults defaults;
    Workspace& ws = Workspace::shared();
    // Declared before the token, so it is still alive when the token is destroyed; the observer
    // writes to it by reference.
    int changes = 0;
    auto token = NotificationCenter::shared().addObserver(Workspace::kAppearanceDidChangeNotification, {}, nullptr,
                                                          [&](const Notification&) { ++changes; });
    // Holds only if no earlier test left a dark system or an override in the shared workspace.
    // This test ends on Light with no override, as it began.
    EXPECT_EQ(ws.effectiveAppearance(), Appearance::Light);
    // The other platform's key is no desktop's preference.
    UserDefaults::global().setString("AppleInterfaceStyle", "Dark");
    EXPECT_EQ(ws.effectiveAppearance(), Appearance::Light);
    ws.noteSystemAppearance(Appearance::Dark);
    EXPECT_EQ(ws.effectiveAppearance(), Appearance::Dark);
    ws.setAppearanceOverride(Appearance::Light);
    EXPECT_EQ(ws.effectiveAppearance(), Appearance::Light);
    ws.setAppearanceOverride(Appearance::Light);
    ws.setAppearanceOverride(std::nullopt);
    EXPECT_EQ(ws.effectiveAppearance(), Appearance::Dark);
    ws.noteSystemAppearance(Appearance::Light);
    // The four are system Dark, override Light, override removed (back to Dark) and system Light.
    // The repeated Light override and the foreign key change nothing and must not notify.
    EXPECT_EQ(changes, 4);
}

TEST(Workspace, ActivationNoticeCarriesTheApplication) {
    RunningApplication seen;
    auto token = NotificationCenter::shared().addObserver(
        Workspace::kDidActivateApplicationNotification, {}, nullptr, [&](const Notification& n) {
            // Without the key, seen keeps its default and the checks below fail; a value of
            // another type makes any_cast throw.
            if (auto obj = n.get<UserInfoObject>(Workspace::kApplicationKey))
                seen = std::any_cast<RunningApplication>(obj->value);
        });
    // Nothing waits between this call and the checks, so the observer has to run before the call
    // returns.
    Workspace::shared().noteApplicationActivated({42, "org.kde.krita", "krita", "/usr/bin/krita"});
    EXPECT_EQ(seen.processIdentifier, 42);
    EXPECT_EQ(seen.bundleIdentifier, "org.kde.krita");
}

TEST(Workspace, OpensURLsThroughXdgOpenWithoutLettingThemBecomeOptions) {
    nw::test::FakeProcessRunner runner;
    // Declared after the runner, so the override ends before the runner it refers to is destroyed.
    ScopedProcessRunnerOverride use(runner);
    Workspace& ws = Workspace::shared();
    EXPECT_FALSE(ws.openURL("--help"));
    EXPECT_FALSE(ws.openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    ws.openURL("https://example.org/a b");
    // One call in all: the option-like text and the other platform's settings address were turned
    // down before any program was started.
    ASSERT_EQ(runner.calls().size(), 1u);
    EXPECT_EQ(runner.calls()[0].path, "/usr/bin/xdg-open");
    // The space stays inside a single argument; the address is neither split nor quoted.
    EXPECT_EQ(runner.calls()[0].arguments, std::vector<std::string>{"https://example.org/a b"});
}

// Only this user's processes are running applications (another user's "nibwise" is not ours),
// and the applications offered to pick from are those of this display.
TEST(Workspace, OnlyThisUsersProcessesAndThisDisplaysApplicationsCount) {
    const std::string fixtures = std::string(NW_FIXTURES_DIR) + "/applications";
    ::setenv("XDG_DATA_HOME", (fs::temp_directory_path() / "nw-no-data-home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", fixtures.c_str(), 1);
    const char* previousDisplay = std::getenv("DISPLAY");
    const std::optional<std::string> display = previousDisplay ? std::optional<std::string>(previousDisplay) : std::nullopt;
    ::setenv("DISPLAY", ":7", 1);
    FakeProc proc;
    // Just a number that differs from ours. It is only written into status files, so no such user
    // has to exist.
    const uid_t self = ::getuid(), other = self + 1;
    proc.add(400, "/opt/nibwise/bin/nibwise", "nibwise", "DISPLAY=:7\0"s, {}, other);
    proc.add(401, "/usr/bin/krita", "krita", "DISPLAY=:7.0\0"s, {}, self);  // this display, another screen
    proc.add(402, "/usr/bin/gimp", "gimp", "DISPLAY=:5\0"s, {}, self);      // another display
    proc.add(403, "/usr/bin/gimp", "gimp", "DISPLAY=:3\0"s, {}, other);
    proc.add(404, "/usr/lib/gnome-terminal-server", "gnome-terminal-", {}, {}, self);  // no display at all

    Workspace& ws = Workspace::shared();
    ws.setProcRootForTesting(proc.root.string());
    std::vector<int> pids;
    for (const auto& a : ws.runningApplications()) pids.push_back(a.processIdentifier);
    std::vector<std::string> offered;
    for (const auto& a : ws.userApplications()) offered.push_back(*a.bundleIdentifier);
    ws.setProcRootForTesting("/proc");
    if (display) ::setenv("DISPLAY", display->c_str(), 1);
    else ::unsetenv("DISPLAY");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");

    std::sort(pids.begin(), pids.end());
    // 400 and 403 drop out by their user, even though 400 is on this display. Of the three left,
    // 402 is on ":5" and 404 names no display, so they run but are not offered.
    EXPECT_EQ(pids, (std::vector<int>{401, 402, 404}));
    EXPECT_EQ(offered, std::vector<std::string>{"org.kde.krita"});
}
