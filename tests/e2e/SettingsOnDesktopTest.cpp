// The settings as a user meets them on a real desktop: the first start of this version takes over
// what the previous version stored, reads what it finds (values it cannot use fall back, each with
// a line in the log), installs its default shortcuts, keeps the login item in line with its
// setting, and the first edit (the power switched on by
// its default shortcut from another program) writes every setting in its stored kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "platform/KeyCodes.h"
#include "platform/PropertyList.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

using platform::PlistKind;
using platform::PropertyList;
using platform::UserDefaults;
class SettingsOnDesktop : public DesktopTest {
protected:
    // The power comes on by its default shortcut (Command-Option-Shift-H here: Super+Alt+Shift+H),
    // typed while another program is in front: the program's first save. Then the program quits.
    void switchPowerOnFromAnotherProgramAndQuit(NibwiseProcess& nw) {
        auto& other = startOtherProgram("Drawing", qRgb(0x33, 0x66, 0x99), QRect(300, 200, 500, 300));
        x().activate(other.window());
        x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s);
        x().pressKeys("super+alt+shift+h");
        x().sync();
        ASSERT_TRUE(x().waitUntil([&] { return nw.storedDefaults().boolForKey("powerEnabled"); }, 10s)) << nw.log();
        ASSERT_TRUE(nw.quit()) << nw.log();
    }
};

PropertyList dataOf(const std::string& text) {
    return PropertyList::data(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST_F(SettingsOnDesktop, AFirstStartTakesOverReadsWhatItCanAndTheFirstEditStoresEverySettingInItsKind) {
    startDesktop({.compositor = false});
    NibwiseOptions o;
    o.defaults = [](UserDefaults& d) {
        // The previous version's domain: a key this domain holds already, and one it does not.
        auto& previous = UserDefaults::domain("com.quorvale.Nibwise3");
        previous.setInteger("gridStyle", 0);
        previous.setBool("frameShowRulers", true);
        previous.synchronize();
        d.setInteger("gridStyle", 1);
        // Values the store cannot use as they stand.
        d.setDouble("gridDivisionsX", 8.5);         // not a whole number: the fallback 8
        d.setInteger("rulersToolType", 9);          // no such ruler: Instant
        d.setInteger("pressureMapType", 7);         // no such curve: Linear
        d.setInteger("perspectiveToolType", 5);     // no such tool: PreciseAngles
        d.setInteger("positionPullToggle", 2);      // a switch stored as a number: on
        d.setDouble("frameBoundsWidth", 10);        // a frame side below 50: 50
        d.setDouble("frameBoundsHeight", 20);
        d.setInteger("frameActiveDisplayID", -1);   // no display number: 0
        d.setInteger("gridSize", 20);               // an integer for a floating value: taken
        d.set("v4SmoothingSlots", dataOf("{\"positionSlots\": [{\"algorithmID\": \"bogus\"}]}"));  // none
        d.setString("gridOpacity", "lots");         // not a number: the fallback 0.5
    };
    // A login item left from when "Launch on Startup" was on: the setting is off (absent) now.
    const auto loginItem = session().configHome() / "autostart" / "com.quorvale.NWLauncherV4.desktop";
    std::filesystem::create_directories(loginItem.parent_path());
    std::ofstream(loginItem) << "[Desktop Entry]\nType=Application\nName=nwlauncher\nExec=nwlauncher\n";
    auto& nw = startNibwise(o);
    EXPECT_FALSE(std::filesystem::exists(loginItem)) << "the login item stays while the setting is off";
    // The launch says how the filters take their time step.
    EXPECT_TRUE(nw.logContains("[Smoothing] dt-Modus der Filter: real (Geräterate-Uhr, Seed 5.5 ms; 1€ dCutoff "
                               "0.18 Hz, CatchUp-1D-Horizont log 0.15–30 s)"))
        << nw.log();
    // Each value that was present but could not be used is named in the log.
    for (const char* key : {"gridDivisionsX", "rulersToolType", "pressureMapType", "perspectiveToolType",
                            "frameActiveDisplayID", "v4SmoothingSlots", "gridOpacity"})
        EXPECT_TRUE(nw.logContains(std::string("[Settings] \"") + key + "\": gespeicherter Wert")) << key << "\n"
                                                                                                   << nw.log();

    // The power comes on by its default shortcut, typed while another program is in front.
    ASSERT_NO_FATAL_FAILURE(switchPowerOnFromAnotherProgramAndQuit(nw));
    auto& stored = nw.storedDefaults();

    // Taken over once; the key this domain held kept its value.
    EXPECT_TRUE(stored.boolForKey("prefsMigratedFromNibwise3_v1"));
    EXPECT_EQ(stored.integerForKey("gridStyle"), 1);
    EXPECT_TRUE(stored.boolForKey("frameShowRulers"));
    // Both default shortcuts were installed.
    EXPECT_EQ(stored.integerForKey("shortcutDefaultsVersion"), 2);

    // Every key of the store was written, each in its stored kind.
    struct Expected {
        const char* key;
        PlistKind kind;
        double value;  // numbers and switches
    };
    const Expected cases[] = {
        {"powerEnabled", PlistKind::Boolean, 1},
        {"showHelperLines", PlistKind::Boolean, 0},
        {"autoColapseMenu", PlistKind::Boolean, 0},
        {"perspectiveFourPointBentRays", PlistKind::Boolean, 0},
        {"frameEnabled", PlistKind::Boolean, 0},
        {"gridSnapEnabled", PlistKind::Boolean, 0},
        {"frameShowRulers", PlistKind::Boolean, 1},
        {"v4AutoCollapse", PlistKind::Boolean, 1},
        {"v4SectionVisibleModulation", PlistKind::Boolean, 1},
        {"positionPullToggle", PlistKind::Integer, 1},
        {"tiltSmoothToggle", PlistKind::Integer, 0},
        {"pressureMapToggle", PlistKind::Integer, 0},
        {"rulersToggle", PlistKind::Integer, 0},
        {"perspectiveToggle", PlistKind::Integer, 0},
        {"pressureMapType", PlistKind::Integer, 0},
        {"rulersToolType", PlistKind::Integer, 0},
        {"perspectiveToolType", PlistKind::Integer, 0},
        {"gridDivisionsX", PlistKind::Integer, 8},
        {"gridDivisionsY", PlistKind::Integer, 8},
        {"subGridDivisions", PlistKind::Integer, 2},
        {"gridsSubDivisions", PlistKind::Integer, 2},
        {"frameActiveDisplayID", PlistKind::Integer, 0},
        {"appChooserMode", PlistKind::Integer, 0},
        {"skinMode", PlistKind::Integer, 0},
        {"gridSize", PlistKind::Real, 20},
        {"gridOpacity", PlistKind::Real, 0.5},
        {"frameBoundsWidth", PlistKind::Real, 50},
        {"frameBoundsHeight", PlistKind::Real, 50},
        {"frameBoundsOriginX", PlistKind::Real, 200},
        {"positionPullSlider", PlistKind::Real, 0.5},
        {"rulersMagnetSlider", PlistKind::Real, 1},
        {"pressureMapGamma", PlistKind::Real, 2.2},
        {"v4HoverExpandDelay", PlistKind::Real, 0.6},
        {"frameColorB", PlistKind::Real, 250.0 / 255.0},
        {"gridColorB", PlistKind::Real, 120.0 / 255.0},
    };
    for (const auto& c : cases) {
        const auto value = stored.objectForKey(c.key);
        ASSERT_TRUE(value) << c.key;
        EXPECT_EQ(value->kind(), c.kind) << c.key << " holds " << value->describe();
        const double number = value->kind() == PlistKind::Boolean   ? (value->asBool() ? 1.0 : 0.0)
                              : value->kind() == PlistKind::Integer ? static_cast<double>(value->asInt())
                                                                    : value->asDouble();
        EXPECT_EQ(number, c.value) << c.key;
    }
    EXPECT_EQ(stored.stringForKey("gridsLineColor"), std::optional<std::string>("#FFFFFF"));
    EXPECT_EQ(stored.stringArrayForKey("appChooserBundleIDs"), std::optional(std::vector<std::string>{"com.apple.finder"}));
    // A record that could not be read is gone at the first save.
    EXPECT_FALSE(stored.contains("v4SmoothingSlots"));
    // Nothing of the store is missing: only the values that hold none are absent.
    for (const auto& key : SettingsStore::persistedKeys()) {
        static const std::set<std::string> none = {
            "indicatorColor", "windowPosition", "windowPositionRelative", "linearMapBreakPoints",
            "bezierMapBreakPoints", "bezierMapHandles", "graphMapValues", "oneLockRulerPoint",
            "twoLockRulerPoints", "bendyRulerPoints", "circularRulerPoints", "bezierRulerPoints",
            "bezierRulerHandlebars", "perspectivePreciseAnglesData", "perspectiveOnePointData",
            "perspectiveTwoPointData", "perspectiveThreePointData", "perspectiveFourPointData", "gridsGuides",
            "v4SmoothingSlots", "v4ModulationConfig"};
        if (!none.count(key)) {
            EXPECT_TRUE(stored.contains(key)) << key;
        }
    }
}

// The preset shortcuts step through the stored list as a user meets them: from no active preset
// "Next Preset" takes the first, then the one inside a closed folder (which opens), then wraps to
// the first again; "Previous Preset" from the first takes the last. Each application takes the
// preset's settings through the store's rules, closes every panel section but the presets, keeps
// what presets do not hold, and stores the active preset with its baseline.
TEST_F(SettingsOnDesktop, ThePresetShortcutsStepThroughTheListAndApplyEachPresetWhole) {
    startDesktop({.compositor = false});
    const platform::Uuid first = platform::Uuid::random(), second = platform::Uuid::random();
    const platform::Uuid folder = platform::Uuid::random();
    NibwiseOptions o;
    o.defaults = [&](UserDefaults& d) {
        d.setInteger("shortcutDefaultsVersion", 2);
        const auto shortcut = [](std::uint16_t key) {
            const auto modifiers = static_cast<std::int64_t>(platform::EventFlag::Control | platform::EventFlag::Option);
            return PropertyList(platform::PlistDictionary{{"keyCode", PropertyList(std::int64_t{key})},
                                                          {"modifierFlags", PropertyList(modifiers)}});
        };
        d.set("GlobalShortcut_presetDown", shortcut(platform::KeyCode::N));
        d.set("GlobalShortcut_presetUp", shortcut(platform::KeyCode::B));
        d.setStringArray("v4ExpandedSections", {"smoothing", "presets", "grids"});
        d.setBool("gridSnapEnabled", true);  // no preset holds it
        d.setDouble("gridColorB", 0.25);     // nor the colours

        SettingsStore settings(&d);
        settings.setGridEnabled(true);
        settings.setGridDivisionsX(12);
        auto fineGrid = PresetSnapshot::capturePresetSnapshot(settings);
        settings.setGridEnabled(false);
        settings.setRulersEnabled(true);
        settings.setRulersToolType(RulersToolType::Circular);
        auto ruler = PresetSnapshot::capturePresetSnapshot(settings);
        ruler.gridDivisionsX = 100;                        // more than the grid takes: 64
        ruler.frameBoundsSize = platform::Size(10, 600);  // a side below 50: 50
        PresetManager presets(&d);
        presets.saveEntries({PresetListEntry::preset(PresetDataSnapshot{first, "Fine grid", fineGrid}),
                             PresetListEntry::group(PresetGroup{folder, "Guides", true,
                                                                {PresetDataSnapshot{second, "Circle", ruler}}})});
    };
    auto& nw = startNibwise(o);
    auto& other = startOtherProgram("Drawing", qRgb(0x33, 0x66, 0x99), QRect(300, 200, 500, 300));
    x().activate(other.window());
    x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s);

    const auto active = [&] {
        const auto preset = PresetManager(&nw.storedDefaults()).lastActivePresetSnapshot();
        return preset ? preset->id.string() : std::string();
    };
    const auto step = [&](const char* keys, const platform::Uuid& expected) {
        x().pressKeys(keys);
        x().sync();
        return x().waitUntil([&] { return active() == expected.string(); }, 10s);
    };

    ASSERT_TRUE(step("ctrl+alt+n", first)) << "Next Preset without an active one takes the first\n" << nw.log();
    {
        auto& stored = nw.storedDefaults();
        EXPECT_TRUE(stored.boolForKey("gridEnabled"));
        EXPECT_EQ(stored.integerForKey("gridDivisionsX"), 12);
        EXPECT_EQ(stored.integerForKey("rulersToggle"), 0);
        EXPECT_EQ(stored.stringArrayForKey("v4ExpandedSections"), std::optional(std::vector<std::string>{"presets"}));
        EXPECT_EQ(stored.stringForKey("v4ActivePresetBaselineID"), std::optional(first.string()));
        const auto entries = PresetManager(&stored).loadEntries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_TRUE(entries[1].groupValue().collapsed) << "a folder the preset is not in stays closed";
    }

    ASSERT_TRUE(step("ctrl+alt+n", second)) << "Next Preset takes the one in the closed folder\n" << nw.log();
    {
        auto& stored = nw.storedDefaults();
        EXPECT_FALSE(stored.boolForKey("gridEnabled"));
        EXPECT_EQ(stored.integerForKey("rulersToggle"), 1);
        EXPECT_EQ(stored.integerForKey("rulersToolType"), 4);
        EXPECT_EQ(stored.integerForKey("gridDivisionsX"), 64);
        EXPECT_EQ(stored.doubleForKey("frameBoundsWidth"), 50);
        EXPECT_EQ(stored.doubleForKey("frameBoundsHeight"), 600);
        EXPECT_TRUE(stored.boolForKey("gridSnapEnabled"));
        EXPECT_EQ(stored.doubleForKey("gridColorB"), 0.25);
        EXPECT_EQ(stored.stringForKey("v4ActivePresetBaselineID"), std::optional(second.string()));
        const auto entries = PresetManager(&stored).loadEntries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_FALSE(entries[1].groupValue().collapsed) << "the folder holding the applied preset opens";
    }

    ASSERT_TRUE(step("ctrl+alt+n", first)) << "Next Preset after the last wraps to the first\n" << nw.log();
    ASSERT_TRUE(step("ctrl+alt+b", second)) << "Previous Preset before the first wraps to the last\n" << nw.log();
    ASSERT_TRUE(nw.quit()) << nw.log();
}

// A hand-edited domain as a user may leave it: values of the wrong kind, numbers beyond what their
// setting means, numbers that are not numbers, and a long list. The program starts, names each bad
// key once in the log, and its first save (the power switched on by its shortcut) stores the values
// it uses in their place and every good value as it was.
TEST_F(SettingsOnDesktop, AHandEditedDomainStartsNamesEachBadKeyOnceAndKeepsEveryGoodValue) {
    startDesktop({.compositor = false});
    std::vector<std::string> bundles;
    for (int i = 0; i < 5000; ++i) bundles.push_back("org.example.painter" + std::to_string(i));
    const double nan = std::nan("");
    NibwiseOptions o;
    o.defaults = [&](UserDefaults& d) {
        // Good values, none of them the fallback.
        d.setString("gridsLineColor", "#123456");
        d.setDouble("gridSize", 24);
        d.setInteger("rulersToolType", 2);
        d.setDouble("perspectiveMagnetSlider", 0.25);
        d.setStringArray("appChooserBundleIDs", bundles);
        d.set("v4ModulationConfig", dataOf(R"({"tilt":{"source":"grain","mode":"add","amount":0.5,"enabled":false}})"));
        // Bad ones.
        d.setDouble("positionAverageSlider", 5);  // a strength: 1
        d.setDouble("rulersMagnetSlider", 1e300);  // a magnet: 1
        d.setDouble("showHelperLines", nan);       // no switch: off
        d.setDouble("frameEnabled", nan);
        d.set("gridStyle", PropertyList::dictionary());  // no number: 0
        d.setString("frameActiveDisplayID", "main");
        d.setInteger("gridDivisionsX", 100);  // 64
        d.set("v4SmoothingSlots",
              dataOf(R"({"positionSlots":[{"algorithmID":"emaHolt","sliderValue":5,"enabled":true}]})"));
    };
    auto& nw = startNibwise(o);
    const std::string log = nw.log();
    for (const char* key : {"positionAverageSlider", "rulersMagnetSlider", "showHelperLines", "frameEnabled",
                            "gridStyle", "frameActiveDisplayID", "gridDivisionsX", "v4SmoothingSlots"}) {
        const std::string line = std::string("[Settings] \"") + key + "\"";
        const auto first = log.find(line);
        EXPECT_NE(first, std::string::npos) << key << "\n" << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << key << " named twice\n" << log;
    }

    ASSERT_NO_FATAL_FAILURE(switchPowerOnFromAnotherProgramAndQuit(nw));
    auto& stored = nw.storedDefaults();

    EXPECT_EQ(stored.stringForKey("gridsLineColor"), std::optional<std::string>("#123456"));
    EXPECT_EQ(stored.doubleForKey("gridSize"), 24);
    EXPECT_EQ(stored.integerForKey("rulersToolType"), 2);
    EXPECT_EQ(stored.doubleForKey("perspectiveMagnetSlider"), 0.25);
    EXPECT_EQ(stored.stringArrayForKey("appChooserBundleIDs"), std::optional(bundles));
    const auto modulation = stored.dataForKey("v4ModulationConfig");
    ASSERT_TRUE(modulation) << "the modulation record kept";
    EXPECT_NE(std::string(modulation->begin(), modulation->end()).find("\"amount\":0.5"), std::string::npos);

    EXPECT_EQ(stored.doubleForKey("positionAverageSlider"), 1);
    EXPECT_EQ(stored.doubleForKey("rulersMagnetSlider"), 1);
    const auto helperLines = stored.objectForKey("showHelperLines");
    ASSERT_TRUE(helperLines);
    EXPECT_EQ(helperLines->kind(), PlistKind::Boolean);
    EXPECT_FALSE(helperLines->asBool());
    EXPECT_FALSE(stored.boolForKey("frameEnabled"));
    EXPECT_EQ(stored.integerForKey("gridStyle"), 0);
    EXPECT_EQ(stored.integerForKey("gridDivisionsX"), 64);
    const auto display = stored.objectForKey("frameActiveDisplayID");
    ASSERT_TRUE(display);
    EXPECT_EQ(display->kind(), PlistKind::Integer);
    // The slot record stays as stored; the engine builds its filter of strength 1.
    const auto slots = stored.dataForKey("v4SmoothingSlots");
    ASSERT_TRUE(slots);
    EXPECT_NE(std::string(slots->begin(), slots->end()).find("\"sliderValue\":5"), std::string::npos);
}

// Values a user hand-edited or synced that the program cannot use (a switch stored as text, a number
// among the application filter's identifiers, a slot record that does not read) are kept beside the
// domain file, before the first change made in the panel saves their fallbacks over them; a number
// beyond its range is only held to it. The program runs on, and a later save keeps nothing more.
TEST_F(SettingsOnDesktop, ValuesItCannotUseAreKeptAsideWhenTheFirstChangeInThePanelWritesOverThem) {
    startDesktop({.compositor = false});
    const PropertyList identifiers(platform::PlistArray{PropertyList("org.example.paint"), PropertyList(42),
                                                        PropertyList("org.example.ink")});
    const PropertyList slots = dataOf(R"({"positionSlots": [{"algorithmID": "bogus"}]})");
    NibwiseOptions o;
    o.defaults = [&](UserDefaults& d) {
        d.setString("showHelperLines", "on");
        d.set("appChooserBundleIDs", identifiers);
        d.set("v4SmoothingSlots", slots);
        d.setInteger("gridDivisionsX", 100);
    };
    const QRect panel = startWithPanelDrawn(o);
    ASSERT_FALSE(panel.isEmpty());
    auto& nw = nibwise();
    const std::filesystem::path file = session().configHome() / "nibwise" / "Preferences" /
                                       (std::string(UserDefaults::kStandardDomain) + ".plist");
    const auto keptFiles = [&] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(file.filename().string() + ".unused-"))
                files.push_back(entry.path());
        return files;
    };

    const QPoint powerSwitch = panel.topLeft() + QPoint(30, 22);  // the header's toggle
    x().click(powerSwitch);
    ASSERT_TRUE(x().waitUntil([&] { return nw.storedDefaults().boolForKey("powerEnabled"); }, 10s)) << nw.log();
    auto& stored = nw.storedDefaults();
    EXPECT_FALSE(stored.contains("v4SmoothingSlots"));
    EXPECT_EQ(stored.stringArrayForKey("appChooserBundleIDs"), std::optional(std::vector<std::string>{"com.apple.finder"}));
    EXPECT_EQ(stored.integerForKey("gridDivisionsX"), 64);

    const auto files = keptFiles();
    ASSERT_EQ(files.size(), 1u) << nw.log();
    std::ifstream in(files[0], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto kept = PropertyList::fromBytes(bytes);
    ASSERT_TRUE(kept && kept->isDictionary()) << files[0];
    const auto& values = kept->asDictionary();
    EXPECT_EQ(values.size(), 3u);
    ASSERT_TRUE(values.find("showHelperLines"));
    EXPECT_EQ(*values.find("showHelperLines"), PropertyList("on"));
    ASSERT_TRUE(values.find("appChooserBundleIDs"));
    EXPECT_EQ(*values.find("appChooserBundleIDs"), identifiers);
    ASSERT_TRUE(values.find("v4SmoothingSlots"));
    EXPECT_EQ(*values.find("v4SmoothingSlots"), slots);
    EXPECT_TRUE(nw.logContains("aufbewahrt in " + files[0].string() + ": appChooserBundleIDs, showHelperLines, v4SmoothingSlots"))
        << nw.log();

    // The program runs on: the switch turns the power off again, saved without a second file.
    EXPECT_TRUE(nw.running());
    x().click(powerSwitch);
    ASSERT_TRUE(x().waitUntil([&] { return !nw.storedDefaults().boolForKey("powerEnabled"); }, 10s)) << nw.log();
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(keptFiles().size(), 1u);
}

// A frame stored where no display is any more comes back centred on the main display with its
// size, and a display number that names no display now gives way to the first display's; both
// are stored at once, before the user changes anything.
TEST_F(SettingsOnDesktop, AFrameOnNoDisplayIsCentredOnTheMainOneAndItsDisplayNumberRepaired) {
    startDesktop({.compositor = false});
    NibwiseOptions o;
    o.defaults = [](UserDefaults& d) {
        d.setDouble("frameBoundsOriginX", 5000);
        d.setDouble("frameBoundsOriginY", -4000);
        d.setDouble("frameBoundsWidth", 400);
        d.setDouble("frameBoundsHeight", 300);
        d.setInteger("frameActiveDisplayID", 4242);
    };
    auto& nw = startNibwise(o);
    const QSize screen = x().screenSize();
    ASSERT_TRUE(x().waitUntil([&] { return nw.storedDefaults().doubleForKey("frameBoundsOriginX") != 5000; }, 10s))
        << nw.log();
    ASSERT_TRUE(nw.quit()) << nw.log();
    auto& stored = nw.storedDefaults();
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginX"), screen.width() / 2.0 - 200);
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginY"), screen.height() / 2.0 - 150);
    EXPECT_EQ(stored.doubleForKey("frameBoundsWidth"), 400);
    EXPECT_EQ(stored.doubleForKey("frameBoundsHeight"), 300);
    const auto display = stored.integerForKey("frameActiveDisplayID");
    EXPECT_NE(display, 4242);
    EXPECT_NE(display, 0) << "the screen has a display number";
}

}  // namespace
}  // namespace nw::e2e
