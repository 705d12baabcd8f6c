/*
 * Runs the settings store against a temporary defaults domain and checks what loading accepts,
 * what saving writes and what is logged along the way. Tests put raw values straight into the
 * defaults, let a store load them, and then look at its properties, the captured log and the
 * domain as saved. A second store that loads the same domain stands in for the next launch. The
 * store and the tests share the process-wide standard defaults, so a temporary domain has to be in
 * place before a store loads or saves. Later tests cover the order of hooks and observers, and the
 * holding back of writes while a load is under way.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"
#include "settings/support/SettingsTestSupport.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::PlistData;
using platform::PlistKind;
using platform::Point;
using platform::PropertyList;
using platform::Size;
using platform::UserDefaults;

// Wraps text as a data value, which is a different kind from a string value. Tests use it for JSON
// records as well as for bytes that no reader accepts.
PropertyList dataOf(std::string_view text) { return PropertyList(PlistData(text.begin(), text.end())); }

// The reverse of dataOf. The value must be of the data kind.
std::string textOf(const PropertyList& value) {
    const auto& data = value.asData();
    return {data.begin(), data.end()};
}

// The captured lines, one a line, for a failure's message.
std::string linesOf(const platform::LogCapture& log) {
    std::string text;
    for (const auto& record : log.records()) text += record.message + "\n";
    return text;
}

// The files beside the program's domain file that keep values it could not use.
std::vector<std::filesystem::path> unusedValueFiles() {
    const std::filesystem::path domain = UserDefaults::domainFilePath(UserDefaults::kStandardDomain);
    // Built from the domain file's own name, so the domain file itself and unrelated neighbours do
    // not match.
    const std::string prefix = domain.filename().string() + ".unused-";
    std::vector<std::filesystem::path> files;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(domain.parent_path(), ec))
        if (entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
    return files;
}

// Reads a file from disk, bypassing the defaults object and whatever it holds in memory. A file
// that cannot be opened yields no bytes, and bytes that do not parse give nullopt.
std::optional<PropertyList> readPropertyList(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto read = PropertyList::fromBytes(bytes);
    if (!read) return std::nullopt;
    return std::move(*read.value);
}

// A folder that takes no new file while this lives, whoever runs the test (the immutable
// attribute); isSet() is false where the file system does not have it.
class FolderTakingNoFiles {
public:
    // Clearing the folder's write permission would not stop a process running as root, whereas the
    // immutable attribute stops that too. Setting the attribute needs a Linux capability of its
    // own, so isSet() is also false when the process lacks it.
    explicit FolderTakingNoFiles(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
        // Added to the flags just read, so that other attributes of the folder are written back
        // unchanged.
        flags |= FS_IMMUTABLE_FL;
        set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Reads the flags again and clears just the one bit, and only if this object managed to set
    // it. While the bit is set, entries can be neither added to the folder nor removed from it, so
    // this must run before anyone tries to delete the folder's contents.
    ~FolderTakingNoFiles() {
        int flags = 0;
        if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time and lift the attribute while the other
    // object still relies on it.
    FolderTakingNoFiles(const FolderTakingNoFiles&) = delete;
    FolderTakingNoFiles& operator=(const FolderTakingNoFiles&) = delete;
    bool isSet() const { return set_; }

private:
    // Negative when the folder could not be opened; the destructor then has nothing to close.
    int fd_;
    // Becomes true only once the kernel has accepted the new flags, so the destructor never clears
    // an attribute this object did not set.
    bool set_ = false;
};

// Each test gets its own temporary domain and a store that has not loaded yet. The put and stored
// helpers go to the defaults directly, so a test can plant values the store would not write and
// inspect what it did write.
class SettingsPersistenceTest : public ::testing::Test {
protected:
    UserDefaults& defaults() { return UserDefaults::standard(); }
    void put(std::string_view key, PropertyList value) { defaults().set(key, std::move(value)); }
    std::optional<PropertyList> stored(std::string_view key) { return defaults().objectForKey(key); }
    // Keys that a store holds, from the domain itself.
    std::set<std::string> storedKeys() {
        std::set<std::string> keys;
        const PropertyList all = defaults().dictionaryRepresentation();
        for (const auto& [key, value] : all.asDictionary()) keys.insert(key);
        return keys;
    }

    // Declared before the store: members are built in order and destroyed in reverse, so the
    // temporary domain is in place for the store's whole life.
    test::TempDefaults temp_;
    SettingsStore store;
};

// Follows a first launch all the way through: load from nothing, save, then load again. The second
// load has to reproduce the first store exactly, which shows that the fallbacks themselves are
// values that can be stored.
TEST_F(SettingsPersistenceTest, AnEmptyDomainLoadsTheFallbacks) {
    store.loadPersistedSettings();
    // Never loaded, so it still has the initial values to compare with.
    SettingsStore fresh;
    // Only the properties whose loading fallback differs from their initial value change.
    EXPECT_EQ(test::differingPersistedProperties(store, fresh),
              (std::vector<std::string>{"gridDivisionsX", "gridDivisionsY", "gridOpacity", "subGridDivisions"}));
    EXPECT_EQ(store.gridDivisionsX(), 8);
    EXPECT_EQ(store.gridDivisionsY(), 8);
    EXPECT_EQ(store.gridOpacity(), 0.5);
    // The ray pickers show 16 for any count below one: a fresh profile draws what they show.
    EXPECT_EQ(store.perspectiveRayAmount(), 16);
    EXPECT_EQ(store.subGridDivisions(), 2);
    EXPECT_FALSE(store.powerEnabled());
    // Having a value at all shows that the load passed the power through its setter, even though
    // the power stayed off.
    EXPECT_EQ(store.lastReportedActiveState(), false);  // loading assigned the power once

    store.savePersistedSettings();
    const auto& keys = SettingsStore::persistedKeys();
    ASSERT_EQ(keys.size(), 110u);
    // A set drops duplicates, so an equal count proves that no key is listed twice.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 110u);
    // Every key is written; the optional ones that hold nothing are written as absent.
    const std::set<std::string> absent = {
        "indicatorColor",       "windowPosition",          "windowPositionRelative",    "linearMapBreakPoints",
        "bezierMapBreakPoints", "bezierMapHandles",        "graphMapValues",            "oneLockRulerPoint",
        "twoLockRulerPoints",   "bendyRulerPoints",        "circularRulerPoints",       "bezierRulerPoints",
        "bezierRulerHandlebars", "perspectivePreciseAnglesData", "perspectiveOnePointData", "perspectiveTwoPointData",
        "perspectiveThreePointData", "perspectiveFourPointData", "gridsGuides",          "v4SmoothingSlots",
        "v4ModulationConfig",
    };
    std::set<std::string> expected;
    for (const auto& key : keys)
        if (!absent.count(key)) expected.insert(key);
    // Compares whole sets, so an extra key fails as surely as a missing one. Of the 110 keys, 21
    // are absent here and 89 are written.
    EXPECT_EQ(storedKeys(), expected);
    EXPECT_EQ(stored("gridDivisionsX")->asInt(), 8);
    EXPECT_EQ(stored("perspectiveRayAmount")->asInt(), 16);

    SettingsStore again;
    again.loadPersistedSettings();
    EXPECT_TRUE(test::differingPersistedProperties(store, again).empty());
}

// Distinct values matter: if two keys were swapped in saving or loading, equal values would hide
// it. The first half checks the kind of each stored value, because a value of the wrong kind could
// be refused on the next load, and the second half checks that everything comes back.
TEST_F(SettingsPersistenceTest, SaveWritesEveryKeyInItsStoredKindAndLoadsBackEqual) {
    test::fillWithDistinctValues(store);
    store.savePersistedSettings();

    // Archive and Json are both data values in the domain; they differ in what the bytes contain.
    enum class Form { Boolean, Integer, Real, String, StringList, Archive, Json };
    std::map<std::string, Form> forms;
    for (const char* key : {"showHelperLines", "deactivateOnEraser", "automaticFocusSwitching",
                            "allowSyntheticMouseEvents", "autoColapseMenu", "launchOnStartup", "useHIDVirtualDevice",
                            "perspectiveFourPointBentRays", "frameEnabled", "gridEnabled", "gridSnapEnabled",
                            "frameGuideFlipH", "frameGuideFlipV", "frameShowRulers", "powerEnabled", "v4AutoCollapse",
                            "v4RememberPosition", "v4SectionVisiblePresets", "v4SectionVisibleRecordingPlayback",
                            "v4SectionVisibleSmoothing", "v4SectionVisiblePressureMapping", "v4SectionVisibleRulers",
                            "v4SectionVisiblePerspective", "v4SectionVisibleGrids", "v4SectionVisibleModulation"})
        forms[key] = Form::Boolean;
    // The smoothing, mapping, ruler and perspective toggles are stored as integers, unlike
    // switches such as gridEnabled, which are stored as booleans. Changing one to the other
    // changes the stored format.
    for (const char* key : {"positionPullToggle", "positionStringToggle", "positionGravityToggle",
                            "positionAverageToggle", "pressureBufferToggle", "pressureAverageToggle",
                            "rotationSmoothToggle", "tiltSmoothToggle", "pressureMapToggle", "rulersToggle",
                            "perspectiveToggle", "skinMode", "pressureMapType", "pressureMapParametricFunction",
                            "rulersToolType", "perspectiveToolType", "perspectiveRayAmount", "gridsSubDivisions",
                            "gridSizeMode", "gridDivisionsX", "gridDivisionsY", "subGridDivisions", "gridStyle",
                            "framePaddingMode", "frameGuideType", "frameGuideSubVariant", "frameGuideRotation",
                            "frameActiveDisplayID", "appChooserMode"})
        forms[key] = Form::Integer;
    for (const char* key : {"indicatorAlpha", "positionPullSlider", "positionStringSlider", "positionGravitySlider",
                            "positionAverageSlider", "pressureBufferSlider", "pressureAverageSlider",
                            "rotationSmoothSlider", "tiltSmoothSlider", "pressureMapGamma", "pressureMapNoise",
                            "pressureMapGrain", "rulersMagnetSlider", "perspectiveMagnetSlider", "gridSize",
                            "gridOpacity", "frameBoundsOriginX", "frameBoundsOriginY", "frameBoundsWidth",
                            "frameBoundsHeight", "framePaddingTop", "framePaddingRight", "framePaddingBottom",
                            "framePaddingLeft", "frameColorR", "frameColorG", "frameColorB", "frameAlpha",
                            "gridColorR", "gridColorG", "gridColorB", "v4HoverExpandDelay"})
        forms[key] = Form::Real;
    forms["gridsLineColor"] = Form::String;
    forms["v4ExpandedSections"] = Form::StringList;
    forms["appChooserBundleIDs"] = Form::StringList;
    for (const char* key : {"indicatorColor", "windowPosition", "windowPositionRelative", "linearMapBreakPoints",
                            "bezierMapBreakPoints", "bezierMapHandles", "graphMapValues", "oneLockRulerPoint",
                            "twoLockRulerPoints", "bendyRulerPoints", "circularRulerPoints", "bezierRulerPoints",
                            "perspectivePreciseAnglesData", "perspectiveOnePointData", "perspectiveTwoPointData",
                            "perspectiveThreePointData", "perspectiveFourPointData"})
        forms[key] = Form::Archive;
    for (const char* key : {"gridsGuides", "v4SmoothingSlots", "v4ModulationConfig", "bezierRulerHandlebars"})
        forms[key] = Form::Json;

    const auto& keys = SettingsStore::persistedKeys();
    // Equal sizes, together with the lookup of each key in the loop, make the table and the key
    // list match one to one. A new persisted setting therefore has to be entered in this table
    // too.
    ASSERT_EQ(forms.size(), keys.size());
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(forms.count(key));
        const auto value = stored(key);
        ASSERT_TRUE(value.has_value());
        switch (forms[key]) {
        case Form::Boolean: EXPECT_EQ(value->kind(), PlistKind::Boolean); break;
        case Form::Integer: EXPECT_EQ(value->kind(), PlistKind::Integer); break;
        case Form::Real: EXPECT_EQ(value->kind(), PlistKind::Real); break;
        case Form::String: EXPECT_EQ(value->kind(), PlistKind::String); break;
        // Checked through the typed read, which also shows that the elements are texts and not
        // just that the value is an array.
        case Form::StringList: EXPECT_TRUE(defaults().stringArrayForKey(key).has_value()); break;
        case Form::Archive: {
            ASSERT_EQ(value->kind(), PlistKind::Data);
            // The archive is a complete property list of its own, stored as bytes inside the
            // domain's property list.
            const auto archive = PropertyList::fromBytes(value->asData());
            ASSERT_TRUE(archive);
            EXPECT_EQ(archive->get("$archiver")->asString(), "NSKeyedArchiver");
            break;
        }
        case Form::Json: {
            ASSERT_EQ(value->kind(), PlistKind::Data);
            const std::string text = textOf(*value);
            EXPECT_TRUE(platform::tryParseJson(text).has_value()) << text;
            // The JSON is written compactly. The check works as long as none of the filled-in
            // texts contains a space or line break.
            EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;
            break;
        }
        }
    }
    EXPECT_EQ(stored("rulersToggle")->asInt(), 1);
    EXPECT_EQ(stored("pressureMapType")->asInt(), 2);
    EXPECT_EQ(stored("perspectiveToolType")->asInt(), 3);
    // The largest unsigned 32-bit number has to be stored as a positive integer. Passing through a
    // signed 32-bit type would turn it into -1, which loading refuses.
    EXPECT_EQ(stored("frameActiveDisplayID")->asInt(), 4294967295);

    SettingsStore loaded;
    loaded.loadPersistedSettings();
    EXPECT_EQ(test::differingPersistedProperties(store, loaded), std::vector<std::string>{});
}

// One stored value and what loading makes of it.
struct ReadCase {
    const char* key;
    PropertyList value;
    // Called on the store after it has loaded. It sees nothing but the store, so whatever it
    // expects must be written into the expression.
    std::function<bool(const SettingsStore&)> holds;
    // The source text of the condition, printed when the condition fails.
    const char* expectation;
};

// Fills two fields of a case at once, the condition and its text, with the store available as s. A
// comma inside braces would split the macro's argument, so an expression such as a list of two
// points needs parentheses around it.
#define NW_EXPECT_LOADED(expr) [](const SettingsStore& s) { return (expr); }, #expr

// Covers how strict the different reads are. Each case stores one value, loads a new store and
// checks one condition, so a failure points at a single key and value.
TEST_F(SettingsPersistenceTest, EveryReadKindTakesOnlyValuesOfItsKind) {
    PropertyList mixed = PropertyList::array();
    mixed.append("com.example.a");
    mixed.append(1);
    const PlistData pointArchive = archiveSetting(Point(1, 2)).asData();
    const PlistData colorArchive = archiveSetting(platform::ArchivedColor::deviceRGB(1, 0, 0)).asData();
    const PlistData numbersArchive = archiveSetting(std::vector<double>{0.25, 0.75}).asData();
    // Handles derive from break points, but this archive names the subclass, so it serves to show
    // that an allow-list goes by exact class name.
    const PlistData handlesArchive = archiveSetting(HandleList{std::make_shared<Handle>(Point(0.5, 0.5))}).asData();
    const PlistData breakpointsArchive =
        archiveSetting(BreakpointList{std::make_shared<Breakpoint>(Point(0.5, 0.5))}).asData();
    // Archives of the expected classes whose numbers are not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Only the direction is infinite, so the point is refused although its position could be used.
    auto farPoint = std::make_shared<RulerPoint>();
    farPoint->position = Point(10, 20);
    farPoint->direction = Point(inf, 0);
    std::vector<double> curveWithHole(40, 0.5);
    // One bad number among forty is enough to make the whole curve unusable.
    curveWithHole[7] = nan;
    // The same value can fare differently from key to key. The text "0.3" is refused for
    // indicatorAlpha, yet gridStyle reads "1" as 1. For skinMode 2.9 becomes 2, whereas
    // gridDivisionsX refuses 8.5 because an exact read takes no fraction, and falls back to 8. A
    // switch such as showHelperLines is on for 0.5, but positionPullToggle is off, being read as
    // an integer first.
    const ReadCase cases[] = {
        // number: any kind of number, converted; anything else the fallback
        {"showHelperLines", 2, NW_EXPECT_LOADED(s.showHelperLines())},
        {"showHelperLines", 0.5, NW_EXPECT_LOADED(s.showHelperLines())},
        {"showHelperLines", "YES", NW_EXPECT_LOADED(!s.showHelperLines())},
        {"indicatorAlpha", 1, NW_EXPECT_LOADED(s.indicatorAlpha() == 1.0)},
        {"indicatorAlpha", true, NW_EXPECT_LOADED(s.indicatorAlpha() == 1.0)},
        {"indicatorAlpha", "0.3", NW_EXPECT_LOADED(s.indicatorAlpha() == 1.0)},
        {"skinMode", 2.9, NW_EXPECT_LOADED(s.skinMode() == 2)},
        {"skinMode", dataOf("2"), NW_EXPECT_LOADED(s.skinMode() == 0)},
        {"positionPullSlider", "0.1", NW_EXPECT_LOADED(s.positionPullSlider() == 0.5)},
        {"positionPullToggle", 2, NW_EXPECT_LOADED(s.positionPullEnabled())},
        {"positionPullToggle", 0.5, NW_EXPECT_LOADED(!s.positionPullEnabled())},
        {"positionPullToggle", "1", NW_EXPECT_LOADED(!s.positionPullEnabled())},
        {"rulersToggle", true, NW_EXPECT_LOADED(s.rulersEnabled())},
        {"pressureMapType", 7, NW_EXPECT_LOADED(s.pressureMapType() == PressureMapTransferType::Linear)},
        {"pressureMapType", 1.5, NW_EXPECT_LOADED(s.pressureMapType() == PressureMapTransferType::Bezier)},
        {"rulersToolType", -1, NW_EXPECT_LOADED(s.rulersToolType() == RulersToolType::Instant)},
        {"rulersToolType", 5, NW_EXPECT_LOADED(s.rulersToolType() == RulersToolType::Form)},
        {"perspectiveToolType", 5, NW_EXPECT_LOADED(s.perspectiveToolType() == PerspectiveToolType::PreciseAngles)},
        {"perspectiveRayAmount", "48", NW_EXPECT_LOADED(s.perspectiveRayAmount() == 16)},
        {"perspectiveRayAmount", 1e300, NW_EXPECT_LOADED(s.perspectiveRayAmount() == 16)},
        {"perspectiveRayAmount", 92.0, NW_EXPECT_LOADED(s.perspectiveRayAmount() == 92)},
        {"perspectiveRayAmount", 0, NW_EXPECT_LOADED(s.perspectiveRayAmount() == 16)},
        {"perspectiveRayAmount", -48, NW_EXPECT_LOADED(s.perspectiveRayAmount() == 16)},
        // exact number: only what the type holds without loss
        {"gridDivisionsX", 8.5, NW_EXPECT_LOADED(s.gridDivisionsX() == 8)},
        {"gridDivisionsX", 12.0, NW_EXPECT_LOADED(s.gridDivisionsX() == 12)},
        {"gridDivisionsX", "12", NW_EXPECT_LOADED(s.gridDivisionsX() == 8)},
        {"gridSize", 20, NW_EXPECT_LOADED(s.gridSize() == 20.0)},
        {"gridSize", "20", NW_EXPECT_LOADED(s.gridSize() == 16.0)},
        // a number that is not finite is no usable setting: the fallback, or the value kept
        {"gridOpacity", std::numeric_limits<double>::quiet_NaN(), NW_EXPECT_LOADED(s.gridOpacity() == 0.5)},
        {"positionPullSlider", std::numeric_limits<double>::quiet_NaN(), NW_EXPECT_LOADED(s.positionPullSlider() == 0.5)},
        {"rulersMagnetSlider", std::numeric_limits<double>::infinity(), NW_EXPECT_LOADED(s.rulersMagnetSlider() == 1.0)},
        {"pressureMapGamma", -std::numeric_limits<double>::infinity(), NW_EXPECT_LOADED(s.pressureMapGamma() == 2.2)},
        {"v4HoverExpandDelay", std::numeric_limits<double>::quiet_NaN(), NW_EXPECT_LOADED(s.v4HoverExpandDelay() == 0.6)},
        {"frameColorR", std::numeric_limits<double>::quiet_NaN(), NW_EXPECT_LOADED(s.frameColorR() == 65.0 / 255.0)},
        {"v4AutoCollapse", 2, NW_EXPECT_LOADED(s.v4AutoCollapse())},
        {"v4AutoCollapse", 0.0, NW_EXPECT_LOADED(!s.v4AutoCollapse())},
        {"v4SectionVisibleGrids", 0.5, NW_EXPECT_LOADED(s.v4SectionVisibleGrids())},
        {"v4HoverExpandDelay", "1", NW_EXPECT_LOADED(s.v4HoverExpandDelay() == 0.6)},
        {"gridsSubDivisions", 2.5, NW_EXPECT_LOADED(s.gridsSubDivisions() == 2 && s.subGridDivisions() == 2)},
        {"gridsSubDivisions", 5, NW_EXPECT_LOADED(s.subGridDivisions() == 5)},
        {"frameColorR", "0.1", NW_EXPECT_LOADED(s.frameColorR() == 65.0 / 255.0)},
        // the store's own typed reads
        {"gridStyle", "1", NW_EXPECT_LOADED(s.gridStyle() == 1)},
        {"gridStyle", 1.9, NW_EXPECT_LOADED(s.gridStyle() == 1)},
        {"frameEnabled", "YES", NW_EXPECT_LOADED(s.frameEnabled())},
        {"frameEnabled", dataOf("1"), NW_EXPECT_LOADED(!s.frameEnabled())},
        {"gridsLineColor", 5, NW_EXPECT_LOADED(s.gridsLineColor() == "5")},
        {"gridsLineColor", dataOf("#000000"), NW_EXPECT_LOADED(s.gridsLineColor() == "#FFFFFF")},
        {"appChooserBundleIDs", mixed,
         NW_EXPECT_LOADED(s.appChooserBundleIDs() == std::vector<std::string>{"com.apple.finder"})},
        {"v4ExpandedSections", "presets", NW_EXPECT_LOADED(s.v4ExpandedSectionsRaw().empty())},
        {"frameActiveDisplayID", -1, NW_EXPECT_LOADED(s.frameActiveDisplayID() == 0)},
        {"frameActiveDisplayID", 4294967296LL, NW_EXPECT_LOADED(s.frameActiveDisplayID() == 0)},
        {"frameActiveDisplayID", 4294967295LL, NW_EXPECT_LOADED(s.frameActiveDisplayID() == 4294967295u)},
        // archived: data of the expected classes only
        {"indicatorColor", colorArchive,
         NW_EXPECT_LOADED(s.indicatorColor() == platform::ArchivedColor::deviceRGB(1, 0, 0))},
        {"indicatorColor", pointArchive, NW_EXPECT_LOADED(!s.indicatorColor())},
        {"indicatorColor", "red", NW_EXPECT_LOADED(!s.indicatorColor())},
        {"windowPosition", pointArchive, NW_EXPECT_LOADED(s.windowPosition() == Point(1, 2))},
        {"windowPosition", colorArchive, NW_EXPECT_LOADED(!s.windowPosition())},
        {"windowPosition", dataOf("not an archive"), NW_EXPECT_LOADED(!s.windowPosition())},
        {"graphMapValues", numbersArchive, NW_EXPECT_LOADED(s.graphMapValues() && s.graphMapValues()->size() == 40)},
        {"graphMapValues", pointArchive, NW_EXPECT_LOADED(!s.graphMapValues())},
        {"linearMapBreakPoints", numbersArchive, NW_EXPECT_LOADED(!s.linearMapBreakPoints())},
        {"linearMapBreakPoints", breakpointsArchive,
         NW_EXPECT_LOADED(s.linearMapBreakPoints() && s.linearMapBreakPoints()->at(0)->coordinate == Point(0.5, 0.5))},
        // a class outside the allow-list, even a subclass of the expected one
        {"linearMapBreakPoints", handlesArchive, NW_EXPECT_LOADED(!s.linearMapBreakPoints())},
        {"bezierMapHandles", breakpointsArchive, NW_EXPECT_LOADED(!s.bezierMapHandles())},
        {"bezierMapHandles", handlesArchive, NW_EXPECT_LOADED(s.bezierMapHandles() && s.bezierMapHandles()->size() == 1)},
        {"twoLockRulerPoints", numbersArchive, NW_EXPECT_LOADED(!s.twoLockRulerPoints())},
        {"oneLockRulerPoint", pointArchive, NW_EXPECT_LOADED(!s.oneLockRulerPoint())},
        // a number that is not finite inside an archive makes it unusable: no tool, curve or
        // window place means it, and a preset captured with it could not be written
        {"twoLockRulerPoints", archiveSetting(RulerPointList{std::make_shared<RulerPoint>(), farPoint}),
         NW_EXPECT_LOADED(!s.twoLockRulerPoints())},
        {"oneLockRulerPoint", archiveSetting(farPoint), NW_EXPECT_LOADED(!s.oneLockRulerPoint())},
        {"perspectivePreciseAnglesData",
         archiveSetting(AngleList{std::make_shared<Angle>(GridRulersAngleState::Enabled, nan)}),
         NW_EXPECT_LOADED(!s.perspectivePreciseAnglesData())},
        {"perspectivePreciseAnglesData",
         archiveSetting(AngleList{std::make_shared<Angle>(GridRulersAngleState::Enabled, std::nullopt)}),
         NW_EXPECT_LOADED(s.perspectivePreciseAnglesData() && s.perspectivePreciseAnglesData()->size() == 1)},
        {"bezierMapBreakPoints", archiveSetting(BreakpointList{std::make_shared<Breakpoint>(Point(0.5, -inf))}),
         NW_EXPECT_LOADED(!s.bezierMapBreakPoints())},
        {"graphMapValues", archiveSetting(curveWithHole), NW_EXPECT_LOADED(!s.graphMapValues())},
        {"windowPosition", archiveSetting(Point(nan, 300)), NW_EXPECT_LOADED(!s.windowPosition())},
        {"indicatorColor", archiveSetting(platform::ArchivedColor::deviceRGB(1, nan, 0)),
         NW_EXPECT_LOADED(!s.indicatorColor())},
        {"bezierRulerHandlebars", dataOf("[[1e400,2]]"), NW_EXPECT_LOADED(!s.bezierRulerHandlebars())},
        {"bezierRulerHandlebars", dataOf("[[1,2],[3],[4,5,6]]"),
         NW_EXPECT_LOADED(s.bezierRulerHandlebars() &&
                          *s.bezierRulerHandlebars() == (std::vector<Point>{Point(1, 2), Point(4, 5)}))},
        // JSON records: undecodable gives none
        {"v4SmoothingSlots", dataOf("{}"), NW_EXPECT_LOADED(!s.v4SmoothingSlots())},
        {"v4SmoothingSlots", dataOf("{\"positionSlots\":[]}"),
         NW_EXPECT_LOADED(s.v4SmoothingSlots() == SmoothingSlotConfiguration{})},
        {"v4SmoothingSlots", "{\"positionSlots\":[]}", NW_EXPECT_LOADED(!s.v4SmoothingSlots())},
        {"v4ModulationConfig", dataOf("{}"), NW_EXPECT_LOADED(s.v4ModulationConfig() == ModulationConfiguration{})},
        {"v4ModulationConfig", dataOf("[1]"), NW_EXPECT_LOADED(!s.v4ModulationConfig())},
        {"gridsGuides", dataOf("[{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"position\":3}]"),
         NW_EXPECT_LOADED(!s.gridsGuides())},
        {"gridsGuides", dataOf("[{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"position\":1e400,\"isHorizontal\":true}]"),
         NW_EXPECT_LOADED(!s.gridsGuides())},
        {"gridsGuides", dataOf("[{\"id\":\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\",\"position\":3,\"isHorizontal\":true}]"),
         NW_EXPECT_LOADED(s.gridsGuides() && s.gridsGuides()->at(0).id.string() ==
                                                 "E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
    };
    for (const auto& c : cases) {
        // A new domain for each case, as several cases use the same key and a value left over from
        // the previous one would decide the result.
        test::TempDefaults fresh;
        UserDefaults::standard().set(c.key, c.value);
        SettingsStore s;
        // The JSON records start from a value, to tell "none" from "kept".
        SmoothingSlotConfiguration oneSlot;
        // One slot makes the starting record differ from an empty configuration, which is what one
        // of the cases expects after loading.
        oneSlot.positionSlots.push_back(SlotAssignment{});
        s.setV4SmoothingSlots(oneSlot);
        s.setV4ModulationConfig(ModulationConfiguration{});
        s.setGridsGuides(std::vector<GridGuide>{});
        s.loadPersistedSettings();
        // The message shows the stored value next to the condition, since the key alone does not
        // identify a case.
        EXPECT_TRUE(c.holds(s)) << c.key << " = " << c.value.describe() << ": expected " << c.expectation;
    }
}

// A property that no entry stores and that is not named transient would be lost at every launch.
TEST_F(SettingsPersistenceTest, EveryPropertyIsStoredOrDeclaredTransient) {
    EXPECT_EQ(SettingsStore::persistenceCoverageGaps(), std::vector<std::string>{});
}

// Falling back silently would leave a user puzzled by a changed setting, so each refusal has to
// produce exactly one line with the key, the value found and what is used in its place. The log is
// in German: "verwendet wird" introduces the value used, "der bisherige Wert" is the previous
// value and "kein Wert" means no value.
TEST_F(SettingsPersistenceTest, APresentButRefusedValueIsLoggedWithWhatIsUsedInstead) {
    struct Case {
        const char* key;
        PropertyList stored;
        // How the stored value appears in the line: texts in quotes, numbers plain, and data or
        // arrays by their kind alone.
        const char* found;
        const char* used;
    };
    // The ending depends on the kind of setting. One with a fallback names it, a frame colour
    // keeps its previous value, and an optional record is left with none.
    const Case cases[] = {
        {"pressureMapType", 7, "7", "verwendet wird 0"},
        {"positionPullSlider", "0.1", "\"0.1\"", "verwendet wird 0.5"},
        {"positionPullToggle", "1", "\"1\"", "verwendet wird false"},
        {"gridOpacity", "x", "\"x\"", "verwendet wird 0.5"},
        {"frameColorR", dataOf("x"), "(data)", "der bisherige Wert"},
        {"indicatorColor", dataOf("not an archive"), "(data)", "kein Wert"},
        {"v4SmoothingSlots", dataOf("{"), "(data)", "kein Wert"},
        {"subGridDivisions", 2.5, "2.5", "verwendet wird 2"},
        // Plain switches and numbers read text that spells a number as the platform does; what
        // spells none reads as false or 0, and says so.
        {"powerEnabled", "garbage", "\"garbage\"", "verwendet wird false"},
        {"frameEnabled", dataOf("1"), "(data)", "verwendet wird false"},
        {"gridStyle", "wide", "\"wide\"", "verwendet wird 0"},
        {"gridsLineColor", dataOf("#000000"), "(data)", "verwendet wird \"#FFFFFF\""},
        {"appChooserBundleIDs", "com.example.paint", "\"com.example.paint\"", "verwendet wird (\"com.apple.finder\")"},
        {"v4ExpandedSections", PropertyList(platform::PlistArray{PropertyList(3)}), "(array)", "verwendet wird ()"},
    };
    for (const auto& c : cases) {
        test::TempDefaults fresh;
        UserDefaults::standard().set(c.key, c.stored);
        SettingsStore relaunched;
        // Starts after the store has been built, so the count covers the load alone.
        platform::LogCapture log;
        relaunched.loadPersistedSettings();
        // A count of one also shows that the keys missing from this domain add no lines of their
        // own.
        ASSERT_EQ(log.count("[Settings]"), 1u) << c.key;
        EXPECT_TRUE(log.contains(std::string("\"") + c.key + "\"")) << c.key;
        EXPECT_TRUE(log.contains(c.found)) << c.key;
        EXPECT_TRUE(log.contains(c.used)) << c.key;
    }

    // Text the plain reading takes stays quiet.
    for (const auto& [key, text] : {std::pair{"powerEnabled", "YES"}, {"frameEnabled", " no"}, {"gridEnabled", "1"},
                                    {"gridStyle", "-2"}, {"appChooserMode", "+1"}}) {
        // The texts include a leading space and a signed number, which the plain reading accepts
        // just like "YES" or "1".
        test::TempDefaults fresh;
        UserDefaults::standard().set(key, PropertyList(text));
        SettingsStore relaunched;
        platform::LogCapture log;
        relaunched.loadPersistedSettings();
        EXPECT_EQ(log.count("[Settings]"), 0u) << key << " = " << text;
    }

    // Absent keys and values that are taken stay quiet.
    platform::LogCapture log;
    // The first load meets an empty domain and the second one a full set of usable values.
    store.loadPersistedSettings();
    test::fillWithDistinctValues(store);
    store.savePersistedSettings();
    store.loadPersistedSettings();
    EXPECT_EQ(log.count("[Settings]"), 0u);
}

// A number of the right kind that lies beyond what its setting means (a hand-edited file) is held
// to the setting's range, with one line that names the key, what was stored and what is used; the
// next save stores the value used and every other key as it was.
TEST_F(SettingsPersistenceTest, AValueBeyondItsRangeIsHeldToItWithALine) {
    // The strength in the position slot is within range and the one in the pressure slot is not,
    // so the single expected line must come from the pressure slot.
    const std::string slots5 =
        R"({"positionSlots":[{"algorithmID":"emaHolt","sliderValue":0.5,"enabled":true}],)"
        R"("pressureSlot":{"algorithmID":"emaHolt","sliderValue":5,"enabled":true}})";
    // Being out of range is treated differently from being of the wrong kind. A gridDivisionsX of
    // 100 becomes the nearest limit, 64, and not the fallback of 8; a gridOpacity of 0 becomes 0.1
    // and not 0.5.
    const struct Case {
        const char* key;
        PropertyList stored;
        std::function<bool(const SettingsStore&)> holds;
        const char* expectation;
        const char* line;
    } cases[] = {
        {"positionAverageSlider", 5.0, NW_EXPECT_LOADED(s.positionAverageSlider() == 1), "verwendet wird 1"},
        {"positionPullSlider", -3, NW_EXPECT_LOADED(s.positionPullSlider() == 0), "verwendet wird 0"},
        {"tiltSmoothSlider", 1e300, NW_EXPECT_LOADED(s.tiltSmoothSlider() == 1), "verwendet wird 1"},
        {"rulersMagnetSlider", 1e300, NW_EXPECT_LOADED(s.rulersMagnetSlider() == 1), "verwendet wird 1"},
        {"perspectiveMagnetSlider", -7.0, NW_EXPECT_LOADED(s.perspectiveMagnetSlider() == 0), "verwendet wird 0"},
        {"indicatorAlpha", -5, NW_EXPECT_LOADED(s.indicatorAlpha() == 0), "verwendet wird 0"},
        {"gridSize", 5000, NW_EXPECT_LOADED(s.gridSize() == 1000), "verwendet wird 1000"},
        {"gridDivisionsX", 100, NW_EXPECT_LOADED(s.gridDivisionsX() == 64), "verwendet wird 64"},
        {"gridOpacity", 0.0, NW_EXPECT_LOADED(s.gridOpacity() == 0.1), "verwendet wird 0.1"},
        {"subGridDivisions", 0, NW_EXPECT_LOADED(s.subGridDivisions() == 1), "verwendet wird 1"},
        {"frameColorR", 1.5, NW_EXPECT_LOADED(s.frameColorR() == 1), "verwendet wird 1"},
        {"frameAlpha", 0, NW_EXPECT_LOADED(s.frameAlpha() == 0.1), "verwendet wird 0.1"},
        {"v4HoverExpandDelay", 9.0, NW_EXPECT_LOADED(s.v4HoverExpandDelay() == 1.5), "verwendet wird 1.5"},
        {"appChooserMode", 7, NW_EXPECT_LOADED(s.appChooserMode() == 1), "verwendet wird 1"},
        {"frameBoundsHeight", 1e9, NW_EXPECT_LOADED(s.frameBoundsSize().height == SettingsStore::maximumFrameSide),
         "verwendet wird 32767"},
        // The engine takes a strength beyond 0...1 as the nearest end; the record stays as stored.
        {"v4SmoothingSlots", dataOf(slots5),
         NW_EXPECT_LOADED(s.v4SmoothingSlots() && s.v4SmoothingSlots()->pressureSlot->sliderValue == 5),
         "Stärke 5 liegt außerhalb von 0...1; verwendet wird 1"},
        {"v4ModulationConfig", dataOf(R"({"tilt":{"source":"grain","mode":"add","amount":-2,"enabled":true}})"),
         NW_EXPECT_LOADED(s.v4ModulationConfig() && s.v4ModulationConfig()->tilt->amount == -2),
         "Stärke -2 liegt außerhalb von 0...1; verwendet wird 0"},
    };
    for (const auto& c : cases) {
        test::TempDefaults fresh;
        auto& d = UserDefaults::standard();
        d.set(c.key, c.stored);
        d.setDouble("frameBoundsWidth", 400);  // the other half of the frame's size
        // The height case has already stored its own value under this key, and 300 would overwrite
        // it.
        if (std::string_view(c.key) != "frameBoundsHeight") d.setDouble("frameBoundsHeight", 300);
        // A marker with no connection to the case: it has to survive both the load and the save
        // untouched.
        d.setString("gridsLineColor", "#123456");
        SettingsStore relaunched;
        platform::LogCapture log;
        relaunched.loadPersistedSettings();
        EXPECT_TRUE(c.holds(relaunched)) << c.key << " = " << c.stored.describe() << ": expected " << c.expectation;
        // Exactly one line, so neither the marker nor the frame's size may be reported along with
        // the key under test.
        EXPECT_EQ(log.count("[Settings]"), 1u) << c.key << "\n" << linesOf(log);
        EXPECT_TRUE(log.contains(std::string("[Settings] \"") + c.key + "\"")) << c.key << "\n" << linesOf(log);
        EXPECT_TRUE(log.contains(c.line)) << c.key << "\n" << linesOf(log);

        relaunched.savePersistedSettings();
        EXPECT_EQ(d.stringForKey("gridsLineColor"), std::optional<std::string>("#123456")) << c.key;
        EXPECT_EQ(d.doubleForKey("frameBoundsWidth"), 400) << c.key;
        // Plays the next launch, reading what the save has just written.
        SettingsStore again;
        platform::LogCapture quiet;
        again.loadPersistedSettings();
        EXPECT_TRUE(c.holds(again)) << c.key << " after a save";
        // Other settings were saved with the value held to its range, so loading them again is
        // silent. The two v4 records keep their stored strength of 5 or -2, so they are reported
        // at each load and are left out here.
        if (!std::string_view(c.key).starts_with("v4")) {
            EXPECT_EQ(quiet.count("[Settings]"), 0u) << c.key << "\n" << linesOf(quiet);
        }
    }
}

// A domain whose every key holds a value of a kind no setting takes (a dictionary; NaN for the
// numbers): the program starts from the fallbacks, each key named once in the log.
TEST_F(SettingsPersistenceTest, EveryKeyOfAWrongKindIsNamedOnceAndFallsBack) {
    // NaN is the harder of the two values, since its kind is a real number: a check of the kind
    // alone would let it through.
    for (const PropertyList& wrong : {PropertyList(platform::PlistDictionary{{"x", PropertyList(1)}}),
                                      PropertyList(std::numeric_limits<double>::quiet_NaN())}) {
        test::TempDefaults fresh;
        for (const auto& key : SettingsStore::persistedKeys()) UserDefaults::standard().set(key, wrong);
        SettingsStore relaunched;
        platform::LogCapture log;
        relaunched.loadPersistedSettings();
        for (const auto& key : SettingsStore::persistedKeys()) {
            // The closing quote belongs to the search text. Without it, "gridSize" would also
            // count the line about "gridSizeMode".
            EXPECT_EQ(log.count("[Settings] \"" + key + "\""), 1u) << key << " = " << wrong.describe() << "\n"
                                                                   << linesOf(log);
        }
        // Not a number switches nothing on.
        EXPECT_FALSE(relaunched.powerEnabled()) << wrong.describe();
        EXPECT_FALSE(relaunched.showHelperLines()) << wrong.describe();
        // A plain number is accepted here as text, 5 becoming "5", so this shows that NaN is not
        // turned into a text as well.
        EXPECT_EQ(relaunched.gridsLineColor(), "#FFFFFF") << wrong.describe();
    }
}

// A value the program cannot use as it stands (hand-edited, or synced from another build) is kept
// beside the domain file, those keys alone, before the first save writes the fallback over it, and
// kept once. A number it cannot mean is only replaced, as one held to its range is. A folder that
// takes no file holds no save back: the value is kept by the first save the folder takes it at.
TEST_F(SettingsPersistenceTest, AValueItCannotUseIsKeptAsideBeforeTheFirstSaveWritesOverIt) {
    using Stored = std::vector<std::pair<std::string, PropertyList>>;
    // The texts on their own would be usable, but the number among them makes the list unusable as
    // a whole, so all three elements have to be kept.
    const PropertyList mixedList(platform::PlistArray{PropertyList("org.example.paint"), PropertyList(42),
                                                      PropertyList("org.example.ink")});
    const struct Case {
        const char* name;
        Stored stored;
        // The keys expected in the file beside the domain. An empty set means that no such file
        // may appear, because the values were numbers that are merely replaced.
        std::set<std::string> keptAside;
        // False in the last case, where the first save can keep nothing and a later one has to
        // make up for it.
        bool folderTakesFiles = true;
    } cases[] = {
        {"a switch stored as text", {{"showHelperLines", PropertyList("on")}, {"powerEnabled", PropertyList("sure")}},
         {"showHelperLines", "powerEnabled"}},
        {"a list with a number among its texts", {{"appChooserBundleIDs", mixedList}}, {"appChooserBundleIDs"}},
        {"records that do not decode",
         {{"v4SmoothingSlots", dataOf("{")},
          {"oneLockRulerPoint", dataOf("not an archive")},
          {"perspectiveTwoPointData", PropertyList("12,40")},
          {"bezierRulerHandlebars", dataOf("{\"x\":1}")}},
         {"v4SmoothingSlots", "oneLockRulerPoint", "perspectiveTwoPointData", "bezierRulerHandlebars"}},
        {"a real that is no number", {{"positionPullSlider", PropertyList(std::nan(""))}}, {"positionPullSlider"}},
        // Read in part (the pairs of two numbers are used), the record as stored is kept.
        {"handles with a pair short of a number", {{"bezierRulerHandlebars", dataOf("[[1,2],[3]]")}},
         {"bezierRulerHandlebars"}},
        {"handles with a pair of three numbers", {{"bezierRulerHandlebars", dataOf("[[1,2],[4,5,6]]")}},
         {"bezierRulerHandlebars"}},
        {"numbers it cannot mean",
         {{"gridDivisionsX", PropertyList(100)}, {"pressureMapType", PropertyList(7)},
          {"perspectiveRayAmount", PropertyList(0)}, {"subGridDivisions", PropertyList(2.5)}},
         {}},
        {"a folder that takes no file", {{"showHelperLines", PropertyList("on")}}, {"showHelperLines"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDefaults fresh;
        auto& d = UserDefaults::standard();
        const std::filesystem::path file = fresh.domainFile(UserDefaults::kStandardDomain);
        if (!c.folderTakesFiles) {
            // The domain file linked in from a folder of its own, as dotfile managers keep it: the
            // preferences folder may take no file while the domain is still saved.
            const std::filesystem::path kept = std::filesystem::path(fresh.configHome()) / "dotfiles" / file.filename();
            std::filesystem::create_directories(kept.parent_path());
            std::filesystem::create_directories(file.parent_path());
            // The link needs a valid target from the start, and an empty dictionary is a domain
            // without any keys.
            const auto empty = PropertyList(platform::PlistDictionary{}).toBinary();
            std::ofstream(kept, std::ios::binary).write(reinterpret_cast<const char*>(empty.data()),
                                                         static_cast<std::streamsize>(empty.size()));
            std::filesystem::create_symlink(kept, file);
        }
        // Written before the store exists, as a hand edit or another program would have left them.
        for (const auto& [key, value] : c.stored) d.set(key, value);
        d.setString("gridsLineColor", "#123456");
        // Puts the values on disk while the folder can still be written to.
        ASSERT_TRUE(d.synchronize());
        // An optional, so the attribute can be lifted halfway through the case. Being declared
        // after the temporary domain, it is also released before it when the case ends, by
        // whichever way out.
        std::optional<FolderTakingNoFiles> closed;
        if (!c.folderTakesFiles) {
            closed.emplace(file.parent_path());
            // Without the attribute the case would prove nothing, so it is passed over with a note
            // instead of failing.
            if (!closed->isSet()) {
                std::cerr << "skipped \"" << c.name << "\": the file system has no immutable folders\n";
                continue;
            }
        }

        SettingsStore relaunched;
        platform::LogCapture log;
        relaunched.loadPersistedSettings();
        relaunched.savePersistedSettings();
        // Succeeds even with the closed folder, because the link leads the write to a file in
        // another folder.
        EXPECT_TRUE(d.synchronize()) << linesOf(log);
        for (const auto& [key, value] : c.stored) {
            // Read from the file itself, to see what the save put on disk.
            const auto read = readPropertyList(file);
            ASSERT_TRUE(read && read->isDictionary());
            const PropertyList* saved = read->asDictionary().find(key);
            EXPECT_FALSE(saved && *saved == value) << key << ": the save wrote its fallback over it";
        }
        if (!c.folderTakesFiles) {
            // Nothing could be kept, and that has to be said in one line: the German phrase means
            // that the values could not be kept beside the domain file.
            EXPECT_TRUE(unusedValueFiles().empty());
            EXPECT_EQ(log.count("konnten nicht neben " + file.string() + " aufbewahrt werden"), 1u) << linesOf(log);
            // Destroys the guard, which makes the folder writable again.
            closed.reset();
            relaunched.setGridSize(30);  // the next change's save, the folder open again
            // By now the domain holds the fallback, so the refused value can no longer be read
            // from there. The store must have carried it over from the load, and this save writes
            // it out.
            relaunched.savePersistedSettings();
            EXPECT_TRUE(d.synchronize()) << linesOf(log);
        }

        auto files = unusedValueFiles();
        if (c.keptAside.empty()) {
            // The message is evaluated only when the check fails, so front() is not reached on an
            // empty list.
            EXPECT_TRUE(files.empty()) << files.front();
            continue;
        }
        // An assertion, as the lines below read the first file.
        ASSERT_EQ(files.size(), 1u) << linesOf(log);
        const auto kept = readPropertyList(files[0]);
        ASSERT_TRUE(kept && kept->isDictionary()) << files[0];
        const auto keys = kept->asDictionary().keys();
        // Just the unusable keys belong in the file; the colour marker and the store's other
        // settings must not be copied along.
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), c.keptAside);
        for (const auto& [key, value] : c.stored) {
            const PropertyList* held = kept->asDictionary().find(key);
            if (held) {
                // Compares the printed forms, since a NaN is not equal to itself and the case with
                // one would otherwise fail.
                EXPECT_EQ(held->describe(), value.describe()) << key;
            }
        }
        // Gathers the log messages that name the kept file. A user has to be able to tell from
        // them where the values went and which keys they belong to.
        std::string line;
        for (const auto& record : log.records())
            if (record.message.find(files[0].string()) != std::string::npos) line += record.message;
        EXPECT_NE(line, "") << linesOf(log);
        for (const auto& key : c.keptAside) EXPECT_NE(line.find(key), std::string::npos) << key << ": " << line;

        // Once: a later save keeps nothing more, nor one after the same values came back (a sync).
        relaunched.setGridSize(40);
        // A save after a change, by a store that has already kept its values.
        relaunched.savePersistedSettings();
        // Puts the refused values back in the domain, so that the next store meets them as if for
        // the first time. It is a different store, so the values already kept have to be
        // recognised without the help of the first one.
        for (const auto& [key, value] : c.stored) d.set(key, value);
        SettingsStore again;
        again.loadPersistedSettings();
        again.savePersistedSettings();
        EXPECT_TRUE(d.synchronize());
        EXPECT_EQ(unusedValueFiles().size(), 1u);
    }
}

// Some properties hold on to their current value when the domain offers nothing usable, instead of
// taking a fallback. The store is given values of its own first, so that keeping them can be told
// from resetting them.
TEST_F(SettingsPersistenceTest, KeptPropertiesStayWhenTheirKeysAreAbsentOrUnusable) {
    const std::vector<Point> handlebars{{9, 9}};
    store.setBezierRulerHandlebars(handlebars);
    store.setFrameBoundsOrigin({1, 2});
    store.setFrameColorG(0.25);
    SmoothingSlotConfiguration slots;
    slots.tiltSlot = SlotAssignment{FilterAlgorithmID::tiltAverage, 0.5, true};
    store.setV4SmoothingSlots(slots);
    // Unreadable rather than absent: the handlebars survive both. The smoothing record below is
    // merely absent, and would be cleared if it were present and did not decode.
    put("bezierRulerHandlebars", dataOf("not json"));
    put("frameBoundsOriginX", 50.0);  // Y absent: the origin is kept
    put("frameBoundsWidth", 10);
    put("frameBoundsHeight", 20);
    store.loadPersistedSettings();
    EXPECT_EQ(store.bezierRulerHandlebars(), handlebars);
    EXPECT_EQ(store.frameBoundsOrigin(), Point(1, 2));
    // The stored 10 by 20 is below the smallest frame, so both sides are raised to 50.
    EXPECT_EQ(store.frameBoundsSize(), Size(50, 50));
    EXPECT_EQ(store.frameColorG(), 0.25);
    EXPECT_EQ(store.v4SmoothingSlots(), slots);

    // A pair with one number is dropped and a third number is ignored, so [[1,2],[3],[4,5,6]]
    // gives (1,2) and (4,5). An empty array is a valid, empty list. A text inside a pair, a bare
    // number between pairs or an object refuses the whole record, and the previous handlebars
    // stay.
    const std::pair<const char*, std::optional<std::vector<Point>>> pairs[] = {
        {"[[1,2],[3],[4,5,6]]", std::vector<Point>{{1, 2}, {4, 5}}},
        {"[]", std::vector<Point>{}},
        {"[[1,\"2\"]]", handlebars},
        {"[[1,2],5]", handlebars},
        {"{\"x\":1}", handlebars},
    };
    for (const auto& [text, expected] : pairs) {
        // Set again each time, so that a kept value cannot be the result of the previous pair.
        store.setBezierRulerHandlebars(handlebars);
        put("bezierRulerHandlebars", dataOf(text));
        store.loadPersistedSettings();
        EXPECT_EQ(store.bezierRulerHandlebars(), expected) << text;
    }
}

// Curves are brought to forty values on loading, with the first and the last value preserved: ten
// values from 0 to 0.9 come back as forty with the same ends.
TEST_F(SettingsPersistenceTest, HandDrawnCurvesComeBackWithFortyValues) {
    store.setGraphMapValues(std::vector<double>{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9});
    store.savePersistedSettings();
    store.loadPersistedSettings();
    ASSERT_TRUE(store.graphMapValues());
    EXPECT_EQ(store.graphMapValues()->size(), 40u);
    EXPECT_EQ(store.graphMapValues()->front(), 0);
    EXPECT_DOUBLE_EQ(store.graphMapValues()->back(), 0.9);

    // A curve that already has forty values comes back unchanged, and values below zero are not
    // held to a range.
    std::vector<double> forty(40, -1.0);
    store.setGraphMapValues(forty);
    store.savePersistedSettings();
    store.loadPersistedSettings();
    EXPECT_EQ(store.graphMapValues(), forty);

    // An empty curve is stored as such and is not filled up to forty; it stays distinct from
    // having no curve.
    store.setGraphMapValues(std::vector<double>{});
    store.savePersistedSettings();
    store.loadPersistedSettings();
    EXPECT_EQ(store.graphMapValues(), std::vector<double>{});

    // Having no curve removes the key, so the domain keeps no trace of the empty curve saved just
    // before.
    store.setGraphMapValues(std::nullopt);
    store.savePersistedSettings();
    EXPECT_FALSE(stored("graphMapValues"));
    store.loadPersistedSettings();
    EXPECT_FALSE(store.graphMapValues());
}

// An unusable record is cleared, not kept, and the following save then deletes its key. An empty
// list is a value of its own and is stored as "[]", whereas an optional without a value has no
// key.
TEST_F(SettingsPersistenceTest, UndecodableRecordsBecomeNoneAndTheNextSaveRemovesThem) {
    // The rest of the slot is well formed; one unknown algorithm name is enough to make the whole
    // record undecodable.
    put("v4SmoothingSlots", dataOf("{\"positionSlots\":[{\"algorithmID\":\"nope\",\"sliderValue\":1,\"enabled\":true}]}"));
    // The store holds a record before the load, so finding none afterwards means it was cleared.
    store.setV4SmoothingSlots(SmoothingSlotConfiguration{});
    store.loadPersistedSettings();
    EXPECT_FALSE(store.v4SmoothingSlots());
    store.savePersistedSettings();
    EXPECT_FALSE(stored("v4SmoothingSlots"));

    store.setGridsGuides(std::vector<GridGuide>{});
    store.setIndicatorColor(std::nullopt);
    store.savePersistedSettings();
    EXPECT_EQ(textOf(*stored("gridsGuides")), "[]");
    EXPECT_FALSE(stored("indicatorColor"));
}

// The id is given in lower case and stored in upper case.
TEST_F(SettingsPersistenceTest, GuidesAreStoredAsAJsonArrayOfObjects) {
    const auto id = *platform::Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    store.setGridsGuides(std::vector<GridGuide>{{id, 12.5, true}});
    store.savePersistedSettings();
    // Compares parsed values, so spacing in the texts plays no part.
    EXPECT_EQ(platform::parseJson(textOf(*stored("gridsGuides"))),
              platform::parseJson(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","position":12.5,"isHorizontal":true}])"));
}

// JSON has no way to write NaN or infinity. A record with such a number is therefore not written
// at all, and the last good text stays in the domain instead of being removed or replaced by a
// broken one.
TEST_F(SettingsPersistenceTest, ARecordThatCannotBeEncodedKeepsTheStoredValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SmoothingSlotConfiguration slots;
    slots.positionSlots = {SlotAssignment{FilterAlgorithmID::kalman, 0.3, true}};
    ModulationConfiguration modulation;
    modulation.tilt = ModulationSlot{ModulationSource::noise, ModulationMode::add, 0.2, true};
    store.setV4SmoothingSlots(slots);
    store.setV4ModulationConfig(modulation);
    store.setGridsGuides(std::vector<GridGuide>{GridGuide::make(4, true)});
    store.setBezierRulerHandlebars(std::vector<Point>{{1, 2}});
    store.savePersistedSettings();
    const std::string keys[] = {"v4SmoothingSlots", "v4ModulationConfig", "gridsGuides", "bezierRulerHandlebars"};
    std::map<std::string, std::string> before;
    // The texts of the good records, for comparison after the failed save.
    for (const auto& key : keys) before[key] = textOf(*stored(key));

    // Each of the four records gets one number that is not finite, while the rest of it stays
    // encodable.
    slots.positionSlots[0].sliderValue = nan;
    modulation.tilt->amount = std::numeric_limits<double>::infinity();
    store.setV4SmoothingSlots(slots);
    store.setV4ModulationConfig(modulation);
    store.setGridsGuides(std::vector<GridGuide>{GridGuide::make(nan, false)});
    store.setBezierRulerHandlebars(std::vector<Point>{{nan, 2}});
    // Started after the good save, so the counts below belong to the failed one.
    platform::LogCapture log;
    store.savePersistedSettings();
    for (const auto& key : keys) {
        ASSERT_TRUE(stored(key)) << key;
        EXPECT_EQ(textOf(*stored(key)), before[key]) << key;
        // The quotes are part of the search text, so a longer key containing this one is not
        // counted.
        EXPECT_EQ(log.count("\"" + key + "\""), 1u) << key;
    }
    EXPECT_TRUE(log.contains("[Settings]"));

    // The next launch sees the last values that could be written, 0.3 and 0.2, and not the ones
    // held in memory when the save failed.
    SettingsStore relaunched;
    relaunched.loadPersistedSettings();
    ASSERT_TRUE(relaunched.v4SmoothingSlots());
    EXPECT_EQ(relaunched.v4SmoothingSlots()->positionSlots[0].sliderValue, 0.3);
    ASSERT_TRUE(relaunched.v4ModulationConfig());
    EXPECT_EQ(relaunched.v4ModulationConfig()->tilt->amount, 0.2);
}

// The engine sync runs before anything is written, so that whatever it changes in the store is
// part of the same save. The settings are applied only after the write. Each hook notes what the
// domain holds at the time of its call, which turns a wrong order into a readable failure.
TEST_F(SettingsPersistenceTest, SavingSyncsTheEngineThenWritesThenPushes) {
    std::vector<std::string> order;
    store.hooks().syncEngine = [&](SettingsStore& s) {
        EXPECT_EQ(&s, &store);
        order.push_back(stored("showHelperLines") ? "sync after write" : "sync");
    };
    store.hooks().applySettings = [&] {
        order.push_back(stored("v4ModulationConfig") && stored("powerEnabled") ? "apply" : "apply before write");
    };
    // Needed for the check in the second hook: without a value this record has no key, and the
    // hook would report that it ran before the write.
    store.setV4ModulationConfig(ModulationConfiguration{});
    store.savePersistedSettings();
    // The exact list also shows that each hook ran once.
    EXPECT_EQ(order, (std::vector<std::string>{"sync", "apply"}));
}

// A narrow save for showing or hiding sections: it neither syncs the engine nor applies the
// settings, and leaves the rest of the domain unwritten.
TEST_F(SettingsPersistenceTest, SectionVisibilityWritesOnlyItsEightKeys) {
    int hookCalls = 0;
    store.hooks().syncEngine = [&](SettingsStore&) { ++hookCalls; };
    store.hooks().applySettings = [&] { ++hookCalls; };
    store.setV4SectionVisibleGrids(false);
    store.saveSectionVisibility();
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(storedKeys(), (std::set<std::string>{
                                "v4SectionVisiblePresets", "v4SectionVisibleRecordingPlayback",
                                "v4SectionVisibleSmoothing", "v4SectionVisiblePressureMapping",
                                "v4SectionVisibleRulers", "v4SectionVisiblePerspective", "v4SectionVisibleGrids",
                                "v4SectionVisibleModulation"}));
    EXPECT_EQ(stored("v4SectionVisibleGrids"), PropertyList(false));
}

// The two paddings sum to 120 in a frame 110 wide. The right one keeps its 40, and the left one is
// cut from 80 to 110 - 40 - 10 = 60, which leaves 10 free between them. Reading left before right
// would shift the loss to the other side.
TEST_F(SettingsPersistenceTest, LoadingOrderFitsPaddingsAfterAllAreRead) {
    put("frameBoundsWidth", 110.0);
    put("frameBoundsHeight", 300.0);
    put("framePaddingLeft", 80.0);
    put("framePaddingRight", 40.0);
    store.loadPersistedSettings();
    // Right is read before left, so left is clamped against it; the pair then fits the room.
    EXPECT_EQ(store.framePaddingRight(), 40);
    EXPECT_EQ(store.framePaddingLeft(), 60);
}

// The load assigns the power first, so the suspension hook runs while the filter mode still has
// its initial 0. A hook must not take the filter settings it sees at that moment for the stored
// ones.
TEST_F(SettingsPersistenceTest, PowerIsAssignedBeforeTheApplicationFilterSettings) {
    put("powerEnabled", true);
    put("appChooserMode", 1);
    // Neither of the real modes, so it would show if the hook never ran. Later calls overwrite it:
    // ending at 0 means that no call came after the mode had been loaded.
    std::int64_t modeSeen = -1;
    store.hooks().updateAppSuspension = [&] { modeSeen = store.appChooserMode(); };
    store.loadPersistedSettings();
    EXPECT_EQ(modeSeen, 0);
    EXPECT_EQ(store.appChooserMode(), 1);
    EXPECT_EQ(store.lastReportedActiveState(), true);
}

// Observers run inside the load's setters, while part of the store still holds its old values. A
// save they ask for, and a key they write straight into the defaults, must not put those old
// values over the stored ones: both wait, and one save runs once every key is loaded.
TEST_F(SettingsPersistenceTest, NothingIsWrittenWhileTheStoreLoadsAndOneSaveFollows) {
    put("powerEnabled", true);
    put("appChooserMode", 1);
    put("appChooserBundleIDs", PropertyList(platform::PlistArray{PropertyList("org.example.Paint")}));
    put("v4HoverExpandDelay", 1.2);
    put("indicatorAlpha", 0.4);
    put("indicatorColor", archiveSetting(IndicatorColor::calibratedRGB(1, 0, 0, 1)));
    put("v4ExpandedSections", PropertyList(platform::PlistArray{PropertyList("grids")}));
    // A snapshot of all stored values, to compare with the domain once the load and the delayed
    // save are done.
    const PropertyList before = defaults().dictionaryRepresentation();

    int saves = 0;
    // Called once for each save that is carried out, so it counts real saves and not requests. It
    // also checks that the load is over by then.
    store.hooks().applySettings = [&] {
        ++saves;
        EXPECT_FALSE(store.isLoading());
    };
    // As the panel's power observer does: save the whole store when the power changes.
    auto power = store.powerEnabledProperty().observe([&](const bool&, const bool&) {
        // Without the delay this would write the mode's old 0 over the stored 1, as the power is
        // loaded before the mode.
        store.savePersistedSettings();
        store.saveSectionVisibility();
    });
    // As the Options tab's indicator observers do: write the current colour and opacity directly,
    // and a key of someone else that has nothing to wait for.
    auto alpha = store.indicatorAlphaProperty().observe([&](const double&, const double& now) {
        // Blue, while the stored colour is red. If this write reached the domain now, the colour
        // might be loaded as blue.
        defaults().set("indicatorColor", archiveSetting(IndicatorColor::calibratedRGB(0, 0, 1, 1)));
        defaults().setDouble("indicatorAlpha", now);
        // Deleting is held back like writing; otherwise the stored delay of 1.2 would be lost
        // before or after it is read.
        defaults().removeObjectForKey("v4HoverExpandDelay");
        // This key does not belong to the store, so it is written despite the load.
        defaults().setBool("someoneElsesKey", true);
    });
    store.loadPersistedSettings();

    EXPECT_EQ(saves, 1) << "the saves asked for during the load run as one, after it";
    EXPECT_FALSE(store.isLoading());
    EXPECT_TRUE(store.powerEnabled());
    EXPECT_EQ(store.appChooserMode(), 1);
    EXPECT_EQ(store.appChooserBundleIDs(), std::vector<std::string>{"org.example.Paint"});
    EXPECT_DOUBLE_EQ(store.v4HoverExpandDelay(), 1.2);
    ASSERT_TRUE(store.indicatorColor());
    // Red is the stored colour, so the observer's blue was not picked up.
    EXPECT_EQ(store.indicatorColor()->red, 1);
    EXPECT_EQ(store.v4ExpandedSectionsRaw(), std::vector<std::string>{"grids"});
    // Every key that was stored reads back as stored; the later save wrote the loaded values.
    for (const auto& [key, value] : before.asDictionary()) EXPECT_EQ(stored(key), value) << key;
    EXPECT_EQ(stored("someoneElsesKey"), PropertyList(true)) << "keys the store does not own are not held";

    // After the load, writes go through at once again.
    defaults().setDouble("v4HoverExpandDelay", 0.9);
    // Read back without a save in between, which shows that the write was not queued.
    EXPECT_EQ(stored("v4HoverExpandDelay"), PropertyList(0.9));
    store.savePersistedSettings();
    // A save outside a load runs immediately and adds one to the count.
    EXPECT_EQ(saves, 2);
    store.powerEnabledProperty().removeObserver(power);
    store.indicatorAlphaProperty().removeObserver(alpha);
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// A view that saves when the power changes is told of the power while the store loads: its save
// must not write the keys loaded after the power with their old values over the stored ones.
TEST_F(SettingsPersistenceTest, ASaveAskedForWhileLoadingWaitsForTheLoadsEnd) {
    // The power changes from off to on during the load, which triggers the observer below. The two
    // filter settings are loaded after it and are the ones at risk.
    auto& d = defaults();
    d.setBool("powerEnabled", true);
    d.setInteger("appChooserMode", 1);
    d.setStringArray("appChooserBundleIDs", {"org.kde.krita"});
    int saves = 0;
    store.powerEnabledProperty().observe([&](const bool&, const bool&) {
        // Asked for in the middle of the load, when the store still has the initial mode and list.
        store.savePersistedSettings();
        // Counts calls of the observer, not saves carried out. A count of one confirms that the
        // load changed the power once and that the scenario really took place.
        ++saves;
    });
    store.loadPersistedSettings();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(store.powerEnabled());
    EXPECT_EQ(store.appChooserMode(), 1);
    // Read from the defaults and not from the store, since it is the stored value that an early
    // save would have overwritten.
    EXPECT_EQ(d.integerForKey("appChooserMode"), 1) << "the stored mode survives the save";
    EXPECT_EQ(d.stringArrayForKey("appChooserBundleIDs"), std::vector<std::string>{"org.kde.krita"});
}

}  // namespace
}  // namespace nw
