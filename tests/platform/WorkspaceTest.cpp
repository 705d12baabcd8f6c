#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

struct FakeProc {
    fs::path root = fs::temp_directory_path() / ("nw-proc-" + std::to_string(::getpid()));
    FakeProc() { fs::remove_all(root); }
    ~FakeProc() { fs::remove_all(root); }
    void add(int pid, const std::string& exe, const std::string& comm, const std::string& environ = {}) {
        const fs::path dir = root / std::to_string(pid);
        fs::create_directories(dir);
        if (!exe.empty()) fs::create_symlink(exe, dir / "exe");
        std::ofstream(dir / "comm") << comm << "\n";
        std::ofstream(dir / "environ", std::ios::binary) << environ;
    }
};

}  // namespace

TEST(Workspace, RunningApplicationsCarryBundleIdentifiers) {
    FakeProc proc;
    proc.add(100, "/opt/nibwise/bin/nibwise", "nibwise");
    proc.add(101, "/opt/nibwise/bin/nwlauncher", "nwlauncher");
    proc.add(102, "/usr/bin/krita", "krita", "A=1\0GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.kde.krita.desktop\0"s);
    proc.add(103, "/usr/bin/gimp", "gimp");
    proc.add(104, "", "kworker/0:1");  // kernel thread: no executable, no identifier
    fs::create_directories(proc.root / "self");

    Workspace& ws = Workspace::shared();
    ws.setProcRootForTesting(proc.root.string());
    auto apps = ws.runningApplications();
    ws.setProcRootForTesting("/proc");
    std::map<int, std::optional<std::string>> ids;
    for (const auto& a : apps) ids[a.processIdentifier] = a.bundleIdentifier;
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[100], "com.quorvale.NibwiseV4");
    EXPECT_EQ(ids[101], "com.quorvale.NWLauncherV4");
    EXPECT_EQ(ids[102], "org.kde.krita");
    EXPECT_EQ(ids[103], "gimp");
    EXPECT_EQ(ids[104], std::nullopt);
}

TEST(Workspace, LoginItemIsAnAutostartEntryForOurProgramsOnly) {
    nw::test::TempDefaults defaults;  // XDG_CONFIG_HOME points at a temporary folder
    Bundle::setMain({"com.quorvale.NibwiseV4", "", "", "/opt/My Apps/nibwise"});
    Workspace& ws = Workspace::shared();
    EXPECT_TRUE(ws.setLoginItemEnabled("com.quorvale.NWLauncherV4", true));
    EXPECT_TRUE(ws.isLoginItemEnabled("com.quorvale.NWLauncherV4"));
    std::ifstream in(fs::path(Workspace::autostartDirectory()) / "com.quorvale.NWLauncherV4.desktop");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("Exec=\"/opt/My Apps/nwlauncher\"\n"), std::string::npos) << content;
    EXPECT_TRUE(ws.setLoginItemEnabled("com.quorvale.NWLauncherV4", false));
    EXPECT_FALSE(ws.isLoginItemEnabled("com.quorvale.NWLauncherV4"));
    EXPECT_FALSE(ws.setLoginItemEnabled("org.example.unknown", true));
    EXPECT_FALSE(ws.setLoginItemEnabled("../../evil", true));
    Bundle::setMain({});
}

TEST(Workspace, AppearanceFollowsTheSystemUnlessOverridden) {
    nw::test::TempDefaults defaults;
    Workspace& ws = Workspace::shared();
    int changes = 0;
    auto token = NotificationCenter::shared().addObserver(Workspace::kAppearanceDidChangeNotification, {}, nullptr,
                                                          [&](const Notification&) { ++changes; });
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
    EXPECT_EQ(changes, 4);
}

TEST(Workspace, ActivationNoticeCarriesTheApplication) {
    RunningApplication seen;
    auto token = NotificationCenter::shared().addObserver(
        Workspace::kDidActivateApplicationNotification, {}, nullptr, [&](const Notification& n) {
            if (auto obj = n.get<UserInfoObject>(Workspace::kApplicationKey))
                seen = std::any_cast<RunningApplication>(obj->value);
        });
    Workspace::shared().noteApplicationActivated({42, "org.kde.krita", "krita", "/usr/bin/krita"});
    EXPECT_EQ(seen.processIdentifier, 42);
    EXPECT_EQ(seen.bundleIdentifier, "org.kde.krita");
}

TEST(Workspace, OpensURLsThroughXdgOpenWithoutLettingThemBecomeOptions) {
    nw::test::FakeProcessRunner runner;
    ScopedProcessRunnerOverride use(runner);
    Workspace& ws = Workspace::shared();
    EXPECT_FALSE(ws.openURL("--help"));
    EXPECT_FALSE(ws.openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    ws.openURL("https://example.org/a b");
    ASSERT_EQ(runner.calls().size(), 1u);
    EXPECT_EQ(runner.calls()[0].path, "/usr/bin/xdg-open");
    EXPECT_EQ(runner.calls()[0].arguments, std::vector<std::string>{"https://example.org/a b"});
}
