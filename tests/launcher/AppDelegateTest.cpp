#include "launcher/AppDelegate.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/DispatchQueue.h"
#include "platform/DistributedNotificationCenter.h"

using namespace nw::launcher;
using nw::platform::DistributedNotificationCenter;
using nw::platform::RunningApplication;

namespace {

struct LauncherTest : ::testing::Test {
    DistributedNotificationCenter center{DistributedNotificationCenter::Transport::InProcess};
    std::optional<bool> onSessionBus;  // none: no session bus
    std::vector<RunningApplication> running;
    std::vector<std::string> launched;
    bool launches = true;  // the program could be started
    AppDelegate::ProgramEnded ended;  // what the launcher is told when the program it started ends
    int terminations = 0;
    std::ostringstream out;

    AppDelegate make(std::string exe = "/Applications/Nibwise.app/Contents/Library/LoginItems/NWLauncher.app/Contents/MacOS/NWLauncher") {
        return AppDelegate({[this] { return onSessionBus; }, [this] { return running; },
                            [this](const std::string& p, AppDelegate::ProgramEnded whenEnded) {
                                launched.push_back(p);
                                ended = std::move(whenEnded);
                                return launches;
                            },
                            [this] { ++terminations; }, &center, std::move(exe), &out});
    }
};

}  // namespace

TEST(LauncherPaths, DerivesTheMainProgramFromTheBundle) {
    EXPECT_EQ(mainProgramPathForLauncherBundle("/Applications/Nibwise.app/Contents/Library/LoginItems/NWLauncher.app"),
              "/Applications/Nibwise.app/Contents/MacOS/Nibwise");
    EXPECT_EQ(mainProgramPathForLauncherBundle("/a/b"), "MacOS/Nibwise");  // the root counts as a component
    EXPECT_EQ(mainProgramPathForLauncherBundle("/a"), "");
    EXPECT_EQ(mainProgramPathForLauncherBundle(""), "");
    EXPECT_EQ(mainProgramPathForLauncherExecutable("/opt/nibwise/bin/nwlauncher"), "/opt/nibwise/bin/nibwise");
}

TEST_F(LauncherTest, StartsTheMainProgramAndQuitsOnlyWhenItSaysSo) {
    onSessionBus = false;
    running = {{7, "com.quorvale.nibwisev4", "other", "/x"}, {8, std::nullopt, "kworker", ""}};
    AppDelegate delegate = make();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(out.str(),
              "app is not yet running\nlaunch app with path: /Applications/Nibwise.app/Contents/MacOS/Nibwise\n");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(terminations, 0);

    center.post(kKillLauncherNotification, "org.example.Other");
    nw::platform::MainQueue::drain();
    EXPECT_EQ(terminations, 0);
    center.post(kKillLauncherNotification, kMainBundleIdentifier);
    nw::platform::MainQueue::drain();
    EXPECT_EQ(terminations, 1);
}

// The program it started ends without telling it to quit (it failed at its start, or handed its
// start to a program already running): the launcher quits then rather than wait out the session.
// Once told to quit, the program's end changes nothing.
TEST_F(LauncherTest, QuitsWhenTheProgramItStartedEndsWithoutTellingIt) {
    for (const bool toldFirst : {false, true}) {
        SCOPED_TRACE(toldFirst ? "told, then ended" : "ended untold");
        onSessionBus = false;
        terminations = 0;
        ended = nullptr;
        out.str("");
        AppDelegate delegate = make("/opt/nibwise/bin/nwlauncher");
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(ended) << "the launcher does not watch the program it started";
        EXPECT_EQ(terminations, 0);
        if (toldFirst) {
            center.post(kKillLauncherNotification, kMainBundleIdentifier);
            nw::platform::MainQueue::drain();
            EXPECT_EQ(terminations, 1);
        }
        ended("exit status 1");
        EXPECT_EQ(terminations, 1);
        EXPECT_EQ(out.str().find("app ended") != std::string::npos, !toldFirst) << out.str();
    }
}

// A program that cannot be started (not installed beside the launcher, not executable) would never
// tell the launcher to quit: it quits at once.
TEST_F(LauncherTest, QuitsAtOnceWhenTheMainProgramCannotBeStarted) {
    onSessionBus = false;
    launches = false;
    AppDelegate delegate = make("/opt/nibwise/bin/nwlauncher");
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(launched, std::vector<std::string>{"/opt/nibwise/bin/nibwise"});
    EXPECT_EQ(terminations, 1);
}

TEST_F(LauncherTest, QuitsAtOnceWhenTheMainProgramRuns) {
    running = {{7, "com.quorvale.NibwiseV4", "nibwise", "/opt/nibwise/bin/nibwise"}};
    AppDelegate delegate = make();
    delegate.launchMainAppIfNeeded();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(out.str(), "");
}

TEST_F(LauncherTest, TooShortABundlePathLaunchesNothingUsefulAndDoesNotCrash) {
    AppDelegate delegate = make("/NWLauncher.app/Contents/MacOS/NWLauncher");
    delegate.launchMainAppIfNeeded();
    EXPECT_EQ(out.str(), "app is not yet running\nlaunch app with path: \n");
}

// With a session bus, only its answer counts: a "nibwise" process of this user in another session
// (or any user's, by name) does not stop the launcher, and the program's bus name does. Without a
// bus that answers, this session's process decides, and the launcher that starts the program quits
// at once: the program's "killLauncher" could not reach it.
TEST_F(LauncherTest, TheSessionBusDecidesWhetherTheProgramRunsInThisSession) {
    const struct {
        const char* name;
        std::optional<bool> onSessionBus;
        bool processListed;
        bool launches;
        int terminations;
    } cases[] = {
        {"the bus knows no owner, a process elsewhere", false, true, true, 0},
        {"the bus knows the owner", true, false, false, 1},
        {"no bus: this session's process counts", std::nullopt, true, false, 1},
        {"no bus, no process: started, and the launcher goes", std::nullopt, false, true, 1},
    };
    for (const auto& c : cases) {
        onSessionBus = c.onSessionBus;
        running.clear();
        if (c.processListed) running.push_back({7, "com.quorvale.NibwiseV4", "nibwise", "/opt/nibwise/bin/nibwise"});
        launched.clear();
        terminations = 0;
        AppDelegate delegate = make("/opt/nibwise/bin/nwlauncher");
        delegate.launchMainAppIfNeeded();
        EXPECT_EQ(launched, c.launches ? std::vector<std::string>{"/opt/nibwise/bin/nibwise"} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(terminations, c.terminations) << c.name;
    }
}
