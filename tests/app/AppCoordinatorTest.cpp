/*
 * Runs the application's coordinator against faked screens, a faked frontmost application and
 * temporary defaults, and checks what it leaves in the settings, the overlay and the stored keys.
 * The coordinator and its settings are one set for the whole process, so cases state the values
 * they depend on while the fixture supplies a new overlay. Restoring cases put archived points
 * straight into the defaults, call a restore method and read the guide tools through the overlay.
 * Edits run the other way: a call moves a tool's points and the result is read back from the
 * defaults. The overlay needs an active screen first, because stored points are taken in that
 * screen's coordinates.
 */
#include "app/AppCoordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "app/ScreenManager.h"
#include "engine/ProxyGateState.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "panel/main/PanelHost.h"
#include "panel/main/V4PanelWindowController.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsArchiving.h"
#include "startup/AppDelegate.h"
#include "support/TempDefaults.h"

using namespace nw;
using platform::Point;
using platform::UserDefaults;

namespace {

// Points start out Locked, so a Calculating, RepositionDrag or RepositionHover seen later was set
// by the code under test.
std::shared_ptr<RulerPoint> at(double x, double y) {
    auto p = std::make_shared<RulerPoint>();
    p->position = Point(x, y);
    p->state = RulerPoint::State::Locked;
    return p;
}

// Writes past the settings store, directly into the defaults, so a restore call meets the points
// as a later start of the program would.
void store(const char* key, const RulerPointList& points) { UserDefaults::standard().set(key, archiveSetting(points)); }

// Gives nullopt both for a missing key and for data that does not unarchive; callers that
// dereference at once rely on the key having been written.
std::optional<RulerPointList> stored(const char* key) {
    const auto data = UserDefaults::standard().dataForKey(key);
    return data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
}

// The overlay is new for each case, but the coordinator is not: whatever a case leaves in its
// settings is still there for the next one.
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::FakeScreens::install(platform::FakeScreens::standardPair());
        // Power may still be on from an earlier case, so it goes off before the overlay is made
        // and connected.
        coordinator.settings.setPowerEnabled(false);
        overlay = std::make_shared<OverlayViewController>(&coordinator, &events);
        (void)overlay->view();
        // The fixture keeps its own shared pointer as well, so a case can take the overlay away
        // from the coordinator without destroying the view.
        coordinator.overlayViewController = overlay;
        overlay_bridge::setActiveScreen(*overlay, platform::Screen::screens()[0]);
    }
    void TearDown() override {
        platform::Workspace::shared().setFrontmostProvider({});
        platform::UIEvent::simulateMouseLocation(std::nullopt);
        // The coordinator outlives the case and must not go on holding an overlay whose event
        // system is about to be destroyed.
        coordinator.overlayViewController.reset();
        platform::FakeScreens::uninstall();
    }
    // A bundleID of nullopt stands for an application without an identifier, not for no
    // application at all. Both arguments are captured by value because the provider is called
    // after this method has returned.
    void frontmost(std::optional<std::string> bundleID, std::string name = "App") {
        platform::Workspace::shared().setFrontmostProvider([bundleID, name] {
            platform::RunningApplication app;
            app.bundleIdentifier = bundleID;
            app.localizedName = name;
            return std::optional(app);
        });
    }

    GuideTools& tools() { return *GuideTools::of(overlay->overlayView()); }

    // Members are destroyed from last to first: the overlay goes before the event system whose
    // address it was given, and the temporary defaults go last.
    nw::test::TempDefaults defaults;
    AppCoordinator& coordinator = AppCoordinator::shared();
    SettingsStore& settings = coordinator.settings;
    platform::EventSystem events;
    std::shared_ptr<OverlayViewController> overlay;
};

}  // namespace

// ---- application filter -----------------------------------------------------------------------

TEST_F(CoordinatorTest, ApplicationFilterSuspendsByListAndMode) {
    // Mode 0 suspends in the listed applications, mode 1 in the ones that are not listed. The
    // application is named "Finder" in every row, so the fourth row expects that name even for
    // com.example.paint: the name is taken from the running application, not looked up by
    // identifier.
    const struct {
        std::int64_t mode;
        std::optional<std::string> frontmost;
        bool power;
        bool suspended;
        const char* name;
    } cases[] = {
        {0, "com.apple.finder", true, true, "Finder"},
        {0, "com.example.paint", true, false, ""},
        {1, "com.apple.finder", true, false, ""},
        {1, "com.example.paint", true, true, "Finder"},
        {0, "com.apple.finder", false, false, ""},   // power off: never suspended
        {1, std::nullopt, true, false, ""},          // no bundle identifier: never suspended
    };
    // The rows share one store, so each has to overwrite the result of the one before. The
    // power-off row follows a suspended one and therefore also shows that the flag and the name
    // are both cleared.
    for (const auto& c : cases) {
        settings.setAppChooserBundleIDs({"com.apple.finder"});
        settings.setAppChooserMode(c.mode);
        frontmost(c.frontmost, "Finder");
        settings.setPowerEnabled(c.power);  // a power change judges the frontmost application
        const auto label = std::to_string(c.mode) + " " + c.frontmost.value_or("-");
        EXPECT_EQ(settings.v4AppSuspended(), c.suspended) << label;
        EXPECT_EQ(settings.v4SuspendedAppName(), c.name) << label;
        // The decision is held in three places, the settings, the overlay's gate flags and the
        // process-wide proxy state, and they have to agree.
        EXPECT_EQ(overlay->gateFlags().appSuspended(), c.suspended) << label;
        EXPECT_EQ(ProxyGateState::shared().flag(&ProxyGateState::appSuspended), c.suspended) << label;
    }
}

TEST_F(CoordinatorTest, ActivationNotificationIsJudgedAndTheProgramsOwnActivationChangesNothing) {
    settings.setAppChooserBundleIDs({"com.apple.finder"});
    settings.setAppChooserMode(0);
    settings.setPowerEnabled(true);
    platform::RunningApplication finder{1, "com.apple.finder", "Finder", ""};
    platform::Notification activation{platform::Workspace::kDidActivateApplicationNotification, {},
                                      {{platform::Workspace::kApplicationKey, platform::UserInfoObject{finder}}}};
    updateAppSuspension(&activation);
    EXPECT_TRUE(settings.v4AppSuspended());

    // The program recognises its own activation by the main bundle's identifier, which is
    // process-wide, so it is replaced for this step and put back afterwards.
    const auto previous = platform::Bundle::main();
    platform::Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", ""});
    platform::RunningApplication own{2, "com.quorvale.NibwiseV4", "nibwise", ""};
    platform::Notification ownActivation{activation.name, {},
                                         {{platform::Workspace::kApplicationKey, platform::UserInfoObject{own}}}};
    updateAppSuspension(&ownActivation);
    // Judged like any other application this one would end the suspension, since mode 0 suspends
    // for listed identifiers and only Finder is listed. Staying suspended, with Finder's name,
    // shows that the activation was passed over.
    EXPECT_TRUE(settings.v4AppSuspended());
    EXPECT_EQ(settings.v4SuspendedAppName(), "Finder");
    platform::Bundle::setMain(previous);

    // With no application in the notification there is nothing to match against the list, and the
    // suspension ends.
    platform::Notification empty{activation.name, {}, {}};
    updateAppSuspension(&empty);
    EXPECT_FALSE(settings.v4AppSuspended());
}

// An application's name comes from its desktop entry's Name=, anybody's text: the log shows it as
// the defaults tool shows a string, its control characters escaped, never a terminal's commands
// or a forged second line.
TEST_F(CoordinatorTest, TheLogEscapesAnApplicationsNameAndIdentifier) {
    // The listed identifier holds a real line break and still matches, so escaping belongs to the
    // log's output and not to the comparison.
    settings.setAppChooserBundleIDs({"evil\napp"});
    settings.setAppChooserMode(0);
    settings.setPowerEnabled(true);
    // The name carries a terminal's clear-screen sequence and then a line break followed by text
    // shaped like one of the filter's own records.
    const platform::RunningApplication evil{1, "evil\napp", "Paint\x1b[2J\n[AppFilter] Fortgesetzt", ""};
    platform::Notification activation{platform::Workspace::kDidActivateApplicationNotification, {},
                                      {{platform::Workspace::kApplicationKey, platform::UserInfoObject{evil}}}};
    platform::LogCapture log;
    updateAppSuspension(&activation);
    ASSERT_TRUE(settings.v4AppSuspended());
    // In a raw string the backslashes are literal: the line break must appear as a backslash and
    // an n, and the escape character as \U001b.
    EXPECT_TRUE(log.contains(R"([AppFilter] Angehalten in "evil\napp" ("Paint\U001b[2J\n[AppFilter] Fortgesetzt"))"));
    for (const auto& record : log.records()) EXPECT_EQ(record.message.find_first_of("\n\x1b"), std::string::npos);
    // Switching the power off while suspended logs a second record that names the application
    // again, so the identifier has to be escaped there too.
    settings.setPowerEnabled(false);
    EXPECT_TRUE(log.contains(R"(zuvor angehalten in "evil\napp")"));
}

TEST_F(CoordinatorTest, ThePanelPassesActivationsToTheFilterWhileItExists) {
    settings.setAppChooserBundleIDs({"com.apple.finder"});
    settings.setAppChooserMode(0);
    settings.setPowerEnabled(true);
    const platform::RunningApplication finder{1, "com.apple.finder", "Finder", ""};
    const platform::RunningApplication paint{2, "com.example.paint", "Paint", ""};
    {
        // The delegate is a temporary and is gone by the next line, so what it installs in the
        // panel host has to work without it.
        AppDelegate().installPanelHost();
        V4PanelWindowController panel(&settings);
        platform::Workspace::shared().noteApplicationActivated(finder);
        // Draining the main queue lets work queued by the activation finish before the result is
        // judged.
        platform::MainQueue::drain();
        EXPECT_TRUE(settings.v4AppSuspended());
    }
    // Paint is not listed, so in mode 0 its activation would end the suspension if it reached the
    // filter. The suspension remaining shows that the panel's destruction ended the listening.
    platform::Workspace::shared().noteApplicationActivated(paint);  // no panel: nobody listens
    platform::MainQueue::drain();
    EXPECT_TRUE(settings.v4AppSuspended());
}

// ---- active display ---------------------------------------------------------------------------

TEST_F(CoordinatorTest, ActiveDisplayFollowsTheDisplaysThatExist) {
    settings.setFrameBoundsSize({400, 300});
    settings.setFrameBoundsOrigin({1600, 100});  // on the second display
    // No display has the number 7. The choice falls to display 1 although the frame lies on the
    // second one, and the frame stays where it is because a display still shows it.
    settings.setFrameActiveDisplayID(7);
    coordinator.updateActiveDisplay();
    EXPECT_EQ(settings.frameActiveDisplayID(), 1u);
    EXPECT_EQ(settings.frameBoundsOrigin(), Point(1600, 100));
    EXPECT_EQ(UserDefaults::standard().integerForKey("frameActiveDisplayID"), 1);

    // Now the frame is on no display, so it is moved: half of its 400 by 300 size is taken from
    // the main display's centre (720, 450), which gives the origin (520, 300).
    settings.setFrameBoundsOrigin({5000, 5000});
    coordinator.updateActiveDisplay();
    EXPECT_EQ(settings.frameBoundsOrigin(), Point(720 - 200, 450 - 150));  // centred on the main display

    settings.setFrameActiveDisplayID(0);
    platform::FakeScreens::install({{platform::Rect(0, 0, 800, 600), platform::Rect(0, 0, 800, 600), 3, "only"}});
    coordinator.updateActiveDisplay();
    EXPECT_EQ(settings.frameActiveDisplayID(), 0u);  // no choice is never replaced
}

// ---- settings push ------------------------------------------------------------------------------

TEST_F(CoordinatorTest, DisplayStateFollowsPowerAndTheToolsWithPerspectiveWinning) {
    using S = OverlayViewDisplayState;
    // With both tools on, the perspective tool decides alone: PreciseAngles has no display state
    // of its own and gives None instead of falling back to the rulers. The last row shows that
    // choosing a perspective tool without enabling it has no effect.
    const struct {
        bool power, rulers, perspective;
        PerspectiveToolType perspectiveTool;
        S expected;
    } cases[] = {
        {false, true, true, PerspectiveToolType::TwoPoint, S::None},
        {true, true, false, PerspectiveToolType::TwoPoint, S::CircularRulers},
        {true, true, true, PerspectiveToolType::TwoPoint, S::TwoLockedPerspective},
        {true, true, true, PerspectiveToolType::PreciseAngles, S::None},
        {true, false, false, PerspectiveToolType::FourPoint, S::None},
    };
    for (const auto& c : cases) {
        settings.setPowerEnabled(c.power);
        settings.setRulersEnabled(c.rulers);
        settings.setRulersToolType(RulersToolType::Circular);
        settings.setPerspectiveEnabled(c.perspective);
        settings.setPerspectiveToolType(c.perspectiveTool);
        settings.setRulersMagnetSlider(0.25);
        coordinator.applySettings();
        EXPECT_EQ(overlay->overlayView().displayState, c.expected);
        // The first row has the power off and the rulers on: the display state is None, yet the
        // guide tools still learn that the rulers are enabled.
        EXPECT_EQ(tools().currentRulersEnabled, c.rulers);  // pushed whatever the power
        EXPECT_EQ(overlay->overlayView().rulerMagnetValue, 0.25);
    }
}

TEST_F(CoordinatorTest, ApplySettingsDoesNothingWithoutTheOverlay) {
    // Taken before the coordinator loses its overlay. The reference stays valid because the
    // fixture's own pointer keeps the view alive.
    auto& guides = tools();
    coordinator.overlayViewController.reset();
    // The tools and the setting are given opposite values, so a push that still reached the
    // overlay would show.
    guides.currentRulersEnabled = false;
    settings.setRulersEnabled(true);
    coordinator.applySettings();
    EXPECT_FALSE(guides.currentRulersEnabled);
}

// ---- presets ------------------------------------------------------------------------------------

TEST_F(CoordinatorTest, PresetsApplyByIdAndStepAroundTheList) {
    // Each preset is captured from a scratch store, so making them leaves the coordinator's
    // settings alone. They differ in the pull value, which later tells which one was applied.
    auto preset = [](const char* title, double pull) {
        SettingsStore scratch;
        scratch.setPositionPullSlider(pull);
        return PresetDataSnapshot{platform::Uuid::random(), title, PresetSnapshot::capturePresetSnapshot(scratch)};
    };
    const auto a = preset("A", 0.1), b = preset("B", 0.2), c = preset("C", 0.3);
    PresetGroup folder{platform::Uuid::random(), "Folder", true, {b}};
    auto& manager = PresetManager::shared();
    // The stored order is A, the folder holding B, then C. Stepping wraps around the ends of this
    // list, and B is later reached by its id.
    ASSERT_TRUE(manager.saveEntries({PresetListEntry::preset(a), PresetListEntry::group(folder), PresetListEntry::preset(c)}));

    std::vector<std::string> announced;
    auto observer = platform::NotificationCenter::shared().addObserver(
        AppCoordinator::kPresetDidApplyNotification, {}, nullptr, [&](const platform::Notification& n) {
            announced.push_back(std::get<std::string>(n.object));
        });

    coordinator.stepPreset(false);  // no active preset: the last
    EXPECT_EQ(manager.lastActivePresetSnapshot()->id, c.id);
    coordinator.stepPreset(true);  // from the last to the first
    EXPECT_EQ(manager.lastActivePresetSnapshot()->id, a.id);
    coordinator.stepPreset(false);  // from the first back to the last
    EXPECT_EQ(manager.lastActivePresetSnapshot()->id, c.id);

    coordinator.applyPreset(b.id);  // inside a collapsed folder
    EXPECT_DOUBLE_EQ(settings.positionPullSlider(), 0.2);
    EXPECT_EQ(manager.lastActivePresetSnapshot()->id, b.id);
    // Applying a preset inside a folder opens the folder and stores that; entry 1 is the folder.
    EXPECT_FALSE(manager.loadEntries()[1].groupValue().collapsed);
    // The baseline is the snapshot later edits are compared with. Right after applying, it is the
    // preset itself, so nothing counts as modified.
    const auto baseline = manager.activePresetBaseline();
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->id, b.id);
    EXPECT_FALSE(manager.isPresetModified(b.id, settings));
    // Exactly one announcement per applied preset, in order, whether it was reached by a step or
    // by its id.
    EXPECT_EQ(announced, (std::vector<std::string>{c.id.string(), a.id.string(), c.id.string(), b.id.string()}));

    coordinator.applyPreset(platform::Uuid::random());  // unknown: nothing happens
    EXPECT_EQ(announced.size(), 4u);
    EXPECT_EQ(manager.lastActivePresetSnapshot()->id, b.id);
}

// ---- restoring the guide tools --------------------------------------------------------------------

TEST_F(CoordinatorTest, RulersComeBackOnlyWhenTheirFirstPointIsOnAScreen) {
    auto& g = tools().twoLockRuler;
    // The first point lies left of the active screen, so the ruler stays empty although the second
    // point would be visible.
    store("twoLockRulerPoints", {at(-50, 100), at(300, 300)});
    coordinator.restoreRulers();
    EXPECT_EQ(g.ends[0], nullptr);
    EXPECT_EQ(stored("twoLockRulerPoints")->size(), 2u);  // the stored key is left alone

    store("twoLockRulerPoints", {at(100, 100), at(-5000, 300)});  // only the first point is tested
    coordinator.restoreRulers();
    ASSERT_NE(g.ends[0], nullptr);
    // The far point is restored exactly where it was stored, not pulled back onto the screen.
    EXPECT_EQ(g.ends[1]->position, Point(-5000, 300));

    store("twoLockRulerPoints", {at(1440, 100), at(300, 300)});  // the right edge is outside
    // The active screen is let go before the screen list is replaced and is then taken from the
    // new list. A single screen is needed here: with the standard pair, x 1440 is where the second
    // screen begins and the point would be accepted.
    overlay_bridge::setActiveScreen(*overlay, nullptr);
    platform::FakeScreens::install({{platform::Rect(0, 0, 1440, 900), platform::Rect(0, 0, 1440, 875), 1, "one"}});
    overlay_bridge::setActiveScreen(*overlay, platform::Screen::screens()[0]);
    coordinator.restoreRulers();
    // The ruler was filled by the restore before, so an empty one means that refused points also
    // clear what is already there.
    EXPECT_EQ(g.ends[0], nullptr);
}

TEST_F(CoordinatorTest, StoredPointsAreTestedInScreenCoordinatesOfTheActiveScreen) {
    auto& g = tools().twoLockRuler;
    overlay_bridge::setActiveScreen(*overlay, platform::Screen::screens()[1]);  // x from 1440 to 3360
    // (2000, 100) lies on the second screen as it stands, but in the overlay's coordinates it is
    // 2000 points into that screen, which is only 1920 wide.
    store("twoLockRulerPoints", {at(2000, 100), at(10, 10)});
    coordinator.restoreRulers();
    // On the active screen the first point comes to x 1440 + 2000 = 3440, past the right edge at
    // 3360.
    EXPECT_EQ(g.ends[0], nullptr);

    // x becomes 1440 + 100 = 1540, inside the second screen, while y 1000 is higher than the
    // primary screen's 900.
    store("twoLockRulerPoints", {at(100, 1000), at(10, 10)});  // above the primary screen, on the second
    coordinator.restoreRulers();
    EXPECT_NE(g.ends[0], nullptr);
}

TEST_F(CoordinatorTest, OlderBendyRulerIsConvertedToEndsWithHandlebars) {
    // The older form holds the two ends and then the point the curve bends towards.
    store("bendyRulerPoints", {at(100, 100), at(300, 100), at(200, 250)});
    coordinator.restoreRulers();
    auto& g = tools().bendyRuler;
    ASSERT_NE(g.ends[0], nullptr);
    EXPECT_EQ(g.ends[0]->position, Point(100, 100));
    EXPECT_EQ(g.ends[1]->position, Point(300, 100));
    // Handlebars are offsets from their own end, and both lead to the old bend point: (200, 250)
    // minus (100, 100) is (100, 150), and minus (300, 100) it is (-100, 150).
    EXPECT_EQ(g.handlebars[0], Point(100, 150));
    EXPECT_EQ(g.handlebars[1], Point(-100, 150));
    // The converted ruler is written under the newer keys, so the next restore can read it without
    // converting.
    EXPECT_EQ(stored("bezierRulerPoints")->size(), 2u);
    EXPECT_EQ(decodePointPairs(*UserDefaults::standard().dataForKey("bezierRulerHandlebars")),
              (std::vector<Point>{{100, 150}, {-100, 150}}));

    // Two old points: no conversion, the ruler stays empty.
    nw::test::TempDefaults fresh;
    // The second set of temporary defaults hides the keys written by the conversion above;
    // otherwise the restore would find the finished ruler and not these two points.
    store("bendyRulerPoints", {at(100, 100), at(300, 100)});
    coordinator.restoreRulers();
    EXPECT_EQ(g.ends[0], nullptr);
    EXPECT_FALSE(UserDefaults::standard().contains("bezierRulerPoints"));
}

// The stored handlebars are JSON written by hand as often as by the program: inner pairs that are
// too short are skipped, extra numbers ignored, and anything but arrays of numbers reads as none,
// so the ruler places its own control points instead of taking part of a broken list.
TEST_F(CoordinatorTest, StoredHandlebarsTakeEveryFullPairAndNothingOfABrokenList) {
    struct Case {
        const char* json;
        std::vector<Point> expected;
    };
    // The ruler's own control points lie at 0.33 of the way to the other end: the ends are 200
    // apart, so the offsets are about 66 and -66. The expected values use the same multiplication,
    // which keeps the exact comparison valid.
    const Point ownHandlebars[2] = {Point(200, 0) * 0.33, Point(-200, 0) * 0.33};
    // A short inner array such as [5] costs only itself, whereas a string among the pairs or a
    // boolean inside one voids the whole list, even when two good pairs remain.
    const Case cases[] = {
        {"[[10, 20], [5], [30, 40, 50]]", {{10, 20}, {30, 40}}},
        {"[[10, 20], [5]]", {ownHandlebars[0], ownHandlebars[1]}},  // one pair is not enough
        {"[[10, 20], \"x\", [30, 40]]", {ownHandlebars[0], ownHandlebars[1]}},
        {"[[10, true], [30, 40]]", {ownHandlebars[0], ownHandlebars[1]}},
        {"{\"a\": [1, 2]}", {ownHandlebars[0], ownHandlebars[1]}},
        {"[[10, 20], [30", {ownHandlebars[0], ownHandlebars[1]}},
    };
    auto& g = tools().bendyRuler;
    for (const auto& c : cases) {
        store("bezierRulerPoints", {at(100, 100), at(300, 100)});
        const std::string json = c.json;
        // The value is stored as raw JSON bytes, not as an archived setting, and without a
        // terminating zero.
        UserDefaults::standard().set("bezierRulerHandlebars", platform::PlistData(json.begin(), json.end()));
        coordinator.restoreRulers();
        ASSERT_NE(g.ends[0], nullptr) << c.json;
        EXPECT_EQ(g.handlebars[0], c.expected[0]) << c.json;
        EXPECT_EQ(g.handlebars[1], c.expected[1]) << c.json;
    }
}

TEST_F(CoordinatorTest, PerspectiveOffEveryScreenGetsItsDefaultLayoutStored) {
    // The first point is on no screen, so the whole figure is replaced, including the two points
    // that could be seen.
    store("perspectiveFourPointData", {at(-900, -900), at(10, 10), at(20, 20)});
    store("perspectiveOnePointData", {});
    store("perspectiveTwoPointData", {at(500, 400), at(700, 400)});
    UserDefaults::standard().setBool("perspectiveFourPointBentRays", true);
    coordinator.restorePerspective();
    auto& g = tools().vanishingPoints;
    ASSERT_NE(g.fourPointPerspectivePoints[0], nullptr);
    EXPECT_EQ(g.fourPointPerspectivePoints[0]->position, Point(720, 450));  // centre of the active screen
    // The replacement is also written back to the defaults and the settings, so the next start
    // finds a valid figure.
    const auto four = stored("perspectiveFourPointData");
    ASSERT_TRUE(four);
    ASSERT_EQ(four->size(), 3u);
    EXPECT_EQ((*four)[0]->position, Point(720, 450));
    EXPECT_EQ(settings.perspectiveFourPointData()->size(), 3u);
    EXPECT_EQ(g.onePointVanishingPoint->position, Point(720, 450));  // an empty list counts as invalid
    EXPECT_EQ(g.twoPointVanishingPoints[1]->position, Point(700, 400));  // valid: restored as stored
    // The bent rays setting is read on its own and survives the replacement of the figure's
    // points.
    EXPECT_TRUE(g.fourPointBentRaysEnabled);
}

// ---- panel edits ------------------------------------------------------------------------------------

TEST_F(CoordinatorTest, PanelEditsMoveFourPointFiguresAndSetPointStates) {
    store("perspectiveFourPointData", {at(500, 400), at(700, 400), at(500, 600)});
    coordinator.restorePerspective();
    auto& p = tools().vanishingPoints.fourPointPerspectivePoints;

    // Point 0 is the corner and takes the figure along: it moves by (+10, -5), so (700, 400)
    // becomes (710, 395) and (500, 600) becomes (510, 595).
    coordinator.setPerspectivePointPosition(PerspectiveToolType::FourPoint, 0, {510, 395}, false);
    EXPECT_EQ(p[1]->position, Point(710, 395));
    EXPECT_EQ(p[2]->position, Point(510, 595));
    EXPECT_EQ((*stored("perspectiveFourPointData"))[0]->position, Point(510, 395));

    // Moving an arm turns the figure about the corner (510, 395). The arm changes from 200 to the
    // right to 200 upwards, a quarter turn, so the other arm goes from 200 upwards to 200 to the
    // left, (310, 395). The final argument leaves the moved point in Calculating.
    coordinator.setPerspectivePointPosition(PerspectiveToolType::FourPoint, 1, {510, 595}, true);
    EXPECT_EQ(p[1]->state, RulerPoint::State::Calculating);
    EXPECT_EQ(p[1]->position, Point(510, 595));
    EXPECT_NEAR(p[2]->position.x, 310, 1e-9);  // re-placed perpendicular, at its own distance
    EXPECT_NEAR(p[2]->position.y, 395, 1e-9);

    coordinator.setPerspectivePointState(PerspectiveToolType::FourPoint, 5, true, true);
    EXPECT_EQ(p[2]->state, RulerPoint::State::RepositionHover);  // released wins; index 5 is the last
    coordinator.setPerspectivePointState(PerspectiveToolType::FourPoint, 1, false, false);
    EXPECT_EQ(p[1]->state, RulerPoint::State::Locked);

    coordinator.setFourPointHighlight(PerspectiveToolType::FourPoint, 2, true);
    EXPECT_EQ(tools().vanishingPoints.fourPointHighlightIndex, 2);
    // Index 1 is offered for another tool, so the highlight remaining at 2 shows that the call was
    // ignored and not merely repeated.
    coordinator.setFourPointHighlight(PerspectiveToolType::TwoPoint, 1, true);  // other tools: nothing
    EXPECT_EQ(tools().vanishingPoints.fourPointHighlightIndex, 2);
    coordinator.setFourPointHighlight(PerspectiveToolType::FourPoint, 2, false);
    EXPECT_EQ(tools().vanishingPoints.fourPointHighlightIndex, std::nullopt);
}

TEST_F(CoordinatorTest, ThePanelHostCarriesThePerspectiveEditsToTheCoordinator) {
    store("perspectiveFourPointData", {at(500, 400), at(700, 400), at(500, 600)});
    coordinator.restorePerspective();
    AppDelegate().installPanelHost();
    auto& host = PanelHost::shared();
    auto& p = tools().vanishingPoints.fourPointPerspectivePoints;
    // The same move as in the direct case above, so the same numbers prove that the host's
    // handlers reach the coordinator with their arguments in the right order.
    host.setPerspectivePointPosition(PerspectiveToolType::FourPoint, 0, {510, 395}, true);
    EXPECT_EQ(p[0]->state, RulerPoint::State::Calculating);
    EXPECT_EQ(p[1]->position, Point(710, 395));
    EXPECT_EQ((*stored("perspectiveFourPointData"))[0]->position, Point(510, 395));
    host.setPerspectivePointState(PerspectiveToolType::FourPoint, 1, true, false);
    EXPECT_EQ(p[1]->state, RulerPoint::State::RepositionDrag);
    host.setFourPointHighlight(PerspectiveToolType::FourPoint, 2, true);
    EXPECT_EQ(tools().vanishingPoints.fourPointHighlightIndex, 2);
    // The host is shared by the process; an empty one takes the handlers out again for later
    // cases.
    PanelHost::shared() = PanelHost{};
}

// ---- screen manager -----------------------------------------------------------------------------------

TEST_F(CoordinatorTest, ScreenChangesMoveTheOverlayToTheScreenUnderTheMouse) {
    auto delegate = std::make_shared<AppDelegate>();
    AppDelegate::setApplicationDelegate(delegate);
    auto& view = overlay->overlayView();
    const auto screens = platform::Screen::screens();

    // The screen manager finds the overlay through the application's delegate, so until the
    // delegate has one the view keeps its screen.
    ScreenManager::shared().screenParametersDidChange();  // no overlay registered with the delegate yet
    EXPECT_EQ(view.activeScreen(), screens[0]);

    delegate->overlayViewController = overlay;
    platform::UIEvent::simulateMouseLocation(Point(2000, 300));
    ScreenManager::shared().screenParametersDidChange();
    EXPECT_EQ(view.activeScreen(), screens[1]);
    // The primary screen remains the first in the list; only the active one follows the mouse.
    EXPECT_EQ(view.primaryScreen(), screens[0]);

    platform::UIEvent::simulateMouseLocation(Point(-500, -500));  // on no screen: stays
    ScreenManager::shared().screenParametersDidChange();
    EXPECT_EQ(view.activeScreen(), screens[1]);

    // A pointer on a screen's top row (its top edge) is on it; one on its bottom edge is not.
    platform::UIEvent::simulateMouseLocation(Point(100, 900));
    ScreenManager::shared().screenParametersDidChange();
    EXPECT_EQ(view.activeScreen(), screens[0]);
    // The overlay is on the first screen by now. If y 0 counted as part of the second screen, this
    // would move it back to screens[1].
    platform::UIEvent::simulateMouseLocation(Point(2000, 0));
    ScreenManager::shared().screenParametersDidChange();
    EXPECT_EQ(view.activeScreen(), screens[0]);
    platform::UIEvent::simulateMouseLocation(std::nullopt);
    AppDelegate::setApplicationDelegate(nullptr);
}
