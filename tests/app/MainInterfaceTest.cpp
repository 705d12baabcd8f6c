// The program's start as the application loop runs it: the main interface first (its overlay view
// restores the guide tools and checks the frame's display while it loads), then the launch. A
// stored domain must come through whole, in memory and on disk.
#include "startup/MainInterface.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/AppCoordinator.h"
#include "app/OverlayViewController.h"
#include "app/SettingsMigration.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Screen.h"
#include "presets/PersistencyManager.h"
#include "settings/SettingsArchiving.h"
#include "startup/AppDelegate.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Point;
using platform::Size;
using platform::UserDefaults;

std::shared_ptr<RulerPoint> at(double x, double y) {
    auto p = std::make_shared<RulerPoint>();
    p->position = Point(x, y);
    p->state = RulerPoint::State::Locked;
    return p;
}

std::optional<RulerPointList> stored(UserDefaults& d, const char* key) {
    const auto data = d.dataForKey(key);
    return data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
}

std::vector<Point> positions(const std::optional<RulerPointList>& points) {
    std::vector<Point> out;
    if (points)
        for (const auto& p : *points) out.push_back(p ? p->position : Point(-1, -1));
    return out;
}

class MainInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMain({AppDelegate::kBundleIdentifier, "4.0", "400", ""});
        platform::FakeScreens::install(platform::FakeScreens::standardPair());
    }
    void TearDown() override {
        platform::Workspace::shared().setFrontmostProvider({});
        // The overlay's controller holds the delegate that holds it, as the running program does
        // for its whole life; the case ends both, so that its panel does not lie over the screen
        // that later cases stroke on.
        if (ui.overlayController) ui.overlayController->appDelegate.reset();
        // The first delegate installed stays with the shortcut manager for the process's life
        // (as the program's one delegate does): its panel and overlay go with the case.
        if (ui.delegate) {
            ui.delegate->v4WindowController.reset();
            ui.delegate->overlayViewController.reset();
        }
        ui = {};
        AppCoordinator::shared().overlayViewController.reset();
        AppDelegate::setApplicationDelegate(nullptr);
        platform::MainQueue::drain();
        platform::FakeScreens::uninstall();
        platform::Bundle::setMain(previousBundle);
    }
    // Saves what the test stored and starts over from the files, as a new process would.
    static void fromDisk() {
        ASSERT_TRUE(UserDefaults::synchronizeAll());
        UserDefaults::resetForTesting();
    }

    test::TempDefaults defaults;
    platform::BundleInfo previousBundle = platform::Bundle::main();
    MainInterface ui;
};

TEST_F(MainInterfaceTest, StartingKeepsTheStoredDomainAndMigratesBeforeTheOverlayRestores) {
    auto& d = UserDefaults::standard();
    d.setDouble("rotationSmoothSlider", 0.7);
    d.setBool("frameEnabled", true);
    d.setBool("gridEnabled", true);
    // An older Bendy ruler of three points and no newer one: the restore converts and saves it.
    d.set("bendyRulerPoints", archiveSetting(RulerPointList{at(100, 100), at(300, 100), at(200, 250)}));
    // The frame on a display that is gone, far off every screen, in a size of its own.
    d.setInteger("frameActiveDisplayID", 77);
    d.setDouble("frameBoundsOriginX", 5000);
    d.setDouble("frameBoundsOriginY", 5000);
    d.setDouble("frameBoundsWidth", 600);
    d.setDouble("frameBoundsHeight", 400);
    // The previous version's two-point layout, not yet migrated.
    UserDefaults::domain(kPreviousVersionDomain)
        .set("perspectiveTwoPointData", archiveSetting(RulerPointList{at(200, 300), at(900, 300)}));
    fromDisk();

    ui = loadMainInterface();
    ASSERT_NE(ui.overlayController, nullptr);
    ASSERT_TRUE(ui.overlayController->isViewLoaded());
    ui.delegate->applicationDidFinishLaunching();

    auto check = [](const char* where, UserDefaults& d, const SettingsStore* s) {
        SCOPED_TRACE(where);
        EXPECT_EQ(d.doubleForKey("rotationSmoothSlider"), 0.7);
        EXPECT_TRUE(d.boolForKey("frameEnabled"));
        EXPECT_TRUE(d.boolForKey("gridEnabled"));
        EXPECT_EQ(positions(stored(d, "bezierRulerPoints")), (std::vector<Point>{{100, 100}, {300, 100}}));
        EXPECT_EQ(positions(stored(d, "perspectiveTwoPointData")), (std::vector<Point>{{200, 300}, {900, 300}}));
        // Repaired against the stored size: centred on the main display (1440 x 900).
        EXPECT_EQ(d.integerForKey("frameActiveDisplayID"), 1);
        EXPECT_EQ(d.doubleForKey("frameBoundsOriginX"), 720 - 300);
        EXPECT_EQ(d.doubleForKey("frameBoundsOriginY"), 450 - 200);
        EXPECT_EQ(d.doubleForKey("frameBoundsWidth"), 600);
        if (!s) return;
        EXPECT_EQ(s->rotationSmoothSlider(), 0.7);
        EXPECT_TRUE(s->frameEnabled());
        EXPECT_TRUE(s->gridEnabled());
        EXPECT_EQ(s->frameBoundsSize(), Size(600, 400));
    };
    check("in memory", UserDefaults::standard(), &AppCoordinator::shared().settings);
    auto& tools = *GuideTools::of(ui.overlayController->overlayView());
    ASSERT_NE(tools.vanishingPoints.twoPointVanishingPoints[0], nullptr);
    EXPECT_EQ(tools.vanishingPoints.twoPointVanishingPoints[0]->position, Point(200, 300));
    ASSERT_NE(tools.bendyRuler.ends[1], nullptr);
    EXPECT_EQ(tools.bendyRuler.ends[1]->position, Point(300, 100));
    EXPECT_EQ(AppCoordinator::shared().algorithmState.rotationAverageAlpha, 0.7f);

    fromDisk();
    check("on disk", UserDefaults::standard(), nullptr);
}

// The filter's mode and list are stored settings: the overlay judges the frontmost application
// with them when its view loads, with no second judging after the launch.
TEST_F(MainInterfaceTest, TheApplicationFilterIsJudgedWithTheStoredList) {
    auto& d = UserDefaults::standard();
    d.setBool("powerEnabled", true);
    d.setInteger("appChooserMode", 1);
    d.setStringArray("appChooserBundleIDs", {"com.example.paint"});
    fromDisk();
    platform::Workspace::shared().setFrontmostProvider([] {
        platform::RunningApplication app;
        app.bundleIdentifier = "com.example.browser";
        app.localizedName = "Browser";
        return std::optional(app);
    });

    ui = loadMainInterface();
    ASSERT_NE(ui.overlayController, nullptr);
    EXPECT_TRUE(ui.overlayController->gateFlags().appSuspended());
    ui.delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(ui.overlayController->gateFlags().appSuspended());
    EXPECT_TRUE(AppCoordinator::shared().settings.v4AppSuspended());
    EXPECT_EQ(AppCoordinator::shared().settings.v4SuspendedAppName(), "Browser");
}

// "Reset Tools to Defaults" as the preferences call it, on the overlay the program started with.
TEST_F(MainInterfaceTest, ResettingTheToolsClearsTheOverlaysGuideState) {
    UserDefaults::standard().set("bezierRulerPoints", archiveSetting(RulerPointList{at(100, 100), at(300, 100)}));
    fromDisk();
    ui = loadMainInterface();
    ASSERT_NE(ui.overlayController, nullptr);
    auto& view = ui.overlayController->overlayView();
    auto& tools = *GuideTools::of(view);
    ASSERT_NE(tools.bendyRuler.ends[0], nullptr);  // restored at start
    tools.twoLockRuler.direction = Point(1, 0);
    view.perspectiveVector = Point(0, 1);
    view.refreshArea.reset();

    PersistencyManager::shared().resetToolSettings();
    EXPECT_FALSE(tools.twoLockRuler.direction.has_value());
    EXPECT_FALSE(view.perspectiveVector.has_value());
    EXPECT_EQ(tools.bendyRuler.ends[0], nullptr);
    EXPECT_EQ(view.refreshArea, view.bounds());
    EXPECT_FALSE(UserDefaults::standard().contains("bezierRulerPoints"));
}

TEST_F(MainInterfaceTest, TheSeizeTestStartsWithoutOverlayAndLeavesTheStoredDomainAlone) {
    auto& d = UserDefaults::standard();
    d.setBool(kCoreHIDSeizeTestKey, true);
    d.set("bendyRulerPoints", archiveSetting(RulerPointList{at(100, 100), at(300, 100), at(200, 250)}));
    d.setDouble("rotationSmoothSlider", 0.7);
    fromDisk();

    ui = loadMainInterface();
    EXPECT_EQ(ui.overlayController, nullptr);
    EXPECT_EQ(AppDelegate::applicationDelegate(), ui.delegate);

    fromDisk();
    EXPECT_FALSE(UserDefaults::standard().contains("bezierRulerPoints"));
    EXPECT_EQ(UserDefaults::standard().doubleForKey("rotationSmoothSlider"), 0.7);
}

}  // namespace
}  // namespace nw
