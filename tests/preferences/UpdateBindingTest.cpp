// The software-update binding: the beta channel follows "receiveBetaUpdates" at every check, and
// the program's raised windows drop to the normal level while the update component shows its
// windows and alerts, and get their own levels back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AppCoordinator.h"
#include "app/V4BetaChannelDelegate.h"
#include "app/V4UpdateWindowArbiter.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Updater.h"
#include "platform/ui/Window.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Window;
using platform::WindowLevel::normal;
using platform::WindowLevel::overlay;

// A window class of the program (the platform's own Window and Panel are not).
class ProgramWindow final : public platform::Panel {
public:
    explicit ProgramWindow(int level) : platform::Panel({0, 0, 100, 100}, platform::WindowStyle::borderless) {
        setLevel(level);
    }
};

class UpdateBindingTest : public ::testing::Test {
protected:
    UpdateBindingTest() { test::ensureQtApplication(); }
    ~UpdateBindingTest() override { platform::Alert::setTestResponder({}); }

    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    test::TempDefaults temp;
};

TEST_F(UpdateBindingTest, TheBetaChannelFollowsTheStoredChoiceAtEveryQuestion) {
    V4BetaChannelDelegate delegate(defaults());
    const struct {
        const char* name;
        std::optional<platform::PropertyList> stored;
        std::set<std::string> channels;
    } cases[] = {
        {"absent", std::nullopt, {}},
        {"false", platform::PropertyList(false), {}},
        {"true", platform::PropertyList(true), {"beta"}},
        {"false again", platform::PropertyList(false), {}},
    };
    for (const auto& c : cases) {
        if (c.stored)
            defaults().set("receiveBetaUpdates", *c.stored);
        else
            defaults().removeObjectForKey("receiveBetaUpdates");
        EXPECT_EQ(delegate.allowedChannels(), c.channels) << c.name;
    }
}

TEST_F(UpdateBindingTest, RaisedProgramWindowsAreLoweredWhileUpdateWindowsShowAndRestoredAfter) {
    auto panel = std::make_shared<ProgramWindow>(overlay);
    auto prefs = std::make_shared<ProgramWindow>(overlay - 1);
    auto normalOwn = std::make_shared<ProgramWindow>(normal);
    auto component = std::make_shared<platform::Panel>(platform::Rect{0, 0, 50, 50}, platform::WindowStyle::titled);
    component->setLevel(platform::WindowLevel::modalPanel);

    V4UpdateWindowArbiter arbiter;
    const auto own = V4UpdateWindowArbiter::ownApplicationWindows();
    EXPECT_EQ(std::count(own.begin(), own.end(), component), 0) << "the component's windows are never the program's";
    EXPECT_EQ(std::count(own.begin(), own.end(), panel), 1);

    arbiter.willShowUpdate();
    EXPECT_EQ(panel->level(), normal);
    EXPECT_EQ(prefs->level(), normal);
    EXPECT_EQ(component->level(), platform::WindowLevel::modalPanel);
    ASSERT_EQ(arbiter.abgesenkt.size(), 2u) << "a window already at the normal level is not remembered";

    auto lateWindow = std::make_shared<ProgramWindow>(overlay);  // opens while the others are lowered
    arbiter.willShowModalAlert();  // an alert over the update window: the second lowering is ignored
    EXPECT_EQ(arbiter.abgesenkt.size(), 2u);
    EXPECT_EQ(arbiter.abgesenkt[0].level, overlay);
    EXPECT_EQ(lateWindow->level(), overlay);

    arbiter.didShowModalAlert();  // the alert's end gives every window its level back
    EXPECT_EQ(panel->level(), overlay);
    EXPECT_EQ(prefs->level(), overlay - 1);
    EXPECT_EQ(normalOwn->level(), normal);
    EXPECT_TRUE(arbiter.abgesenkt.empty());

    lateWindow->setLevel(5);
    arbiter.willFinishUpdateSession();  // nothing lowered: nothing changes
    EXPECT_EQ(panel->level(), overlay);
    EXPECT_EQ(lateWindow->level(), 5);
}

// "Check for Updates" through the coordinator's controller: this build has no update service, so
// the alert says where its updates come from (never that the program is up to date), with the
// program's windows lowered under it, and the beta choice is asked anew at every check.
TEST_F(UpdateBindingTest, ACheckReportsNoUpdateUnderLoweredWindowsAndReadsTheChannelEachTime) {
    SettingsStore settings(&defaults());
    AppCoordinator coordinator(settings);
    auto panel = std::make_shared<ProgramWindow>(overlay);

    std::vector<int> levelsDuringAlert;
    std::vector<std::string> alertTexts;
    platform::Alert::setTestResponder([&](const platform::Alert& alert) {
        levelsDuringAlert.push_back(panel->level());
        alertTexts.push_back(alert.messageText());
        EXPECT_TRUE(alert.activatesApplication()) << "shown behind the program in use";
        EXPECT_NE(alert.informativeText().find("package manager"), std::string::npos) << alert.informativeText();
        for (const auto* claim : {"up to date", "newest version", "no update"}) {
            EXPECT_EQ(alert.messageText().find(claim), std::string::npos) << claim;
            EXPECT_EQ(alert.informativeText().find(claim), std::string::npos) << claim;
        }
        return platform::kAlertFirstButton;
    });
    platform::LogCapture log;

    auto& controller = coordinator.updaterController();
    EXPECT_EQ(&controller, &coordinator.updaterController()) << "one controller for the process";
    EXPECT_TRUE(controller.updater().isStarted());
    EXPECT_TRUE(controller.updater().automaticallyChecksForUpdates()) << "on while the key is absent";
    EXPECT_TRUE(alertTexts.empty()) << "the start-up check in the background shows nothing";
    EXPECT_TRUE(log.contains("[Update] Kein Update-Dienst in diesem Build")) << "the automatic check says so too";
    EXPECT_FALSE(log.contains("Keine neue Version"));

    controller.checkForUpdates();
    EXPECT_EQ(alertTexts, std::vector<std::string>{"Updates come from your package manager"});
    EXPECT_EQ(levelsDuringAlert, std::vector<int>{normal});
    EXPECT_EQ(panel->level(), overlay);
    EXPECT_TRUE(controller.updater().lastAllowedChannels().empty());

    defaults().setBool("receiveBetaUpdates", true);
    controller.checkForUpdates();
    EXPECT_EQ(controller.updater().lastAllowedChannels(), std::set<std::string>{"beta"});

    controller.updater().setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(defaults().boolForKey(platform::Updater::kAutomaticChecksKey));
    controller.checkForUpdates();  // a check the user asks for works with automatic checks off
    EXPECT_EQ(alertTexts.size(), 3u);
}

}  // namespace
}  // namespace nw
