/*
 * Exercises the settings store through its setters, getters and property observers: initial
 * values, clamping, change reports, active state posts, padding fits and derived values. The
 * fixture gives each of its tests a new store and a counter of active state posts, so neither
 * carries over from one test to the next. Several table-driven tests also build a store for each
 * row, because a stored value can affect how the next assignment is clamped and whether observers
 * hear of it. The padding tests depend on call order: a padding is limited by the frame size and
 * the opposite padding already stored.
 */
#include "settings/SettingsStore.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Point;
using platform::Size;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Members are constructed in declaration order and destroyed in reverse, so the temporary defaults
// exist before the store and outlive it. The observer is registered after the store is built,
// which means a post made during the store's construction is not counted.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Counts "NWV4ActiveStateDidChange" posts while the test runs.
    int activeStatePosts() const { return posts_; }

    test::TempDefaults defaults_;
    SettingsStore store;

private:
    int posts_ = 0;
    // The callback captures this and increments posts_, so posts_ has to be declared first: it
    // must be initialised before a post can arrive.
    platform::ObserverToken token_ = platform::NotificationCenter::shared().addObserver(
        SettingsStore::activeStateDidChangeNotification, {}, nullptr, [this](const auto&) { ++posts_; });
};

TEST_F(SettingsStoreTest, FreshStoreHoldsTheBuiltInValues) {
    EXPECT_FALSE(store.powerEnabled());
    EXPECT_EQ(store.frameBoundsOrigin(), Point(200, 200));
    EXPECT_EQ(store.frameBoundsSize(), Size(400, 300));
    EXPECT_EQ(store.gridDivisionsX(), 4);
    EXPECT_EQ(store.gridDivisionsY(), 4);
    EXPECT_EQ(store.gridOpacity(), 0.3);
    EXPECT_EQ(store.v4HoverExpandDelay(), 0.6);
    EXPECT_EQ(store.perspectiveRayAmount(), 16);
    EXPECT_EQ(store.appChooserBundleIDs(), std::vector<std::string>{"com.apple.finder"});
    EXPECT_FALSE(store.v4SmoothingSlots().has_value());
    EXPECT_FALSE(store.v4ModulationConfig().has_value());
    EXPECT_FALSE(store.lastReportedActiveState().has_value());
    EXPECT_EQ(store.frameColorR(), 65.0 / 255.0);
    EXPECT_EQ(store.gridColorG(), 55.0 / 255.0);
    EXPECT_EQ(store.hidVirtualDevicePhase(), HIDVirtualDevicePhase::off);
    EXPECT_TRUE(store.hidVirtualDeviceHintIsWarning());
    EXPECT_EQ(store.gridsLineColor(), "#FFFFFF");
    EXPECT_EQ(activeStatePosts(), 0);
    EXPECT_EQ(&SettingsStore::shared(), &SettingsStore::shared());
}

// One clamped property: how to assign it and read it back.
struct Clamped {
    // Streamed into the failure message, as all rows share one EXPECT_EQ and the line number alone
    // would not tell which property failed.
    const char* name;
    // Takes a double for integer properties as well, so that a single table can hold rows of both
    // kinds.
    std::function<void(SettingsStore&, double)> assign;
    std::function<double(const SettingsStore&)> read;
};

// The property is passed in two spellings because the preprocessor cannot capitalise: name yields
// the getter and the label, Name is pasted after "set". For example (gridSize, GridSize) calls
// setGridSize and gridSize().
#define NW_CLAMPED_DOUBLE(name, Name) \
    Clamped { #name, [](SettingsStore& s, double v) { s.set##Name(v); }, [](const SettingsStore& s) { return s.name(); } }
// The cast to an integer is undefined for NaN, infinities and values outside the 64-bit range, so
// rows for integer properties must assign finite, moderate numbers.
#define NW_CLAMPED_INT(name, Name)                                                         \
    Clamped {                                                                              \
        #name, [](SettingsStore& s, double v) { s.set##Name(static_cast<std::int64_t>(v)); }, \
            [](const SettingsStore& s) { return static_cast<double>(s.name()); }           \
    }

TEST_F(SettingsStoreTest, ClampsKeepValuesInRangeAndNonFiniteValuesTakeABound) {
    const Clamped gridSize = NW_CLAMPED_DOUBLE(gridSize, GridSize);
    const Clamped divisionsX = NW_CLAMPED_INT(gridDivisionsX, GridDivisionsX);
    const Clamped divisionsY = NW_CLAMPED_INT(gridDivisionsY, GridDivisionsY);
    const Clamped opacity = NW_CLAMPED_DOUBLE(gridOpacity, GridOpacity);
    const Clamped subGrid = NW_CLAMPED_INT(subGridDivisions, SubGridDivisions);
    const Clamped frameR = NW_CLAMPED_DOUBLE(frameColorR, FrameColorR);
    const Clamped frameG = NW_CLAMPED_DOUBLE(frameColorG, FrameColorG);
    const Clamped frameB = NW_CLAMPED_DOUBLE(frameColorB, FrameColorB);
    const Clamped gridR = NW_CLAMPED_DOUBLE(gridColorR, GridColorR);
    const Clamped gridG = NW_CLAMPED_DOUBLE(gridColorG, GridColorG);
    const Clamped gridB = NW_CLAMPED_DOUBLE(gridColorB, GridColorB);
    const Clamped alpha = NW_CLAMPED_DOUBLE(frameAlpha, FrameAlpha);
    const Clamped hover = NW_CLAMPED_DOUBLE(v4HoverExpandDelay, V4HoverExpandDelay);
    const Clamped chooser = NW_CLAMPED_INT(appChooserMode, AppChooserMode);
    // Strengths and opacities: 0 ... 1, and a value that is not a number is the weakest.
    const Clamped pull = NW_CLAMPED_DOUBLE(positionPullSlider, PositionPullSlider);
    const Clamped average = NW_CLAMPED_DOUBLE(positionAverageSlider, PositionAverageSlider);
    const Clamped buffer = NW_CLAMPED_DOUBLE(pressureBufferSlider, PressureBufferSlider);
    const Clamped tilt = NW_CLAMPED_DOUBLE(tiltSmoothSlider, TiltSmoothSlider);
    const Clamped rulersMagnet = NW_CLAMPED_DOUBLE(rulersMagnetSlider, RulersMagnetSlider);
    const Clamped perspectiveMagnet = NW_CLAMPED_DOUBLE(perspectiveMagnetSlider, PerspectiveMagnetSlider);
    const Clamped indicator = NW_CLAMPED_DOUBLE(indicatorAlpha, IndicatorAlpha);
    struct Case {
        // A reference to one of the locals above, which must therefore be declared before the
        // table and outlive it.
        const Clamped& property;
        double assigned;
        double stored;
    };
    // Two rules for NaN meet here: sizes, colours, alphas and the hover delay end at their upper
    // bound (gridSize at 1000, hover at 1.5), whereas strengths and the indicator end at 0.
    // Infinities go to the bound on their own side, and values within the range, such as 20 or
    // 0.25, come back unchanged.
    const Case cases[] = {
        {gridSize, 5000, 1000},  {gridSize, 0.5, 1},      {gridSize, 20, 20},     {gridSize, kNaN, 1000},
        {gridSize, kInf, 1000},  {gridSize, -kInf, 1},    {divisionsX, 0, 1},     {divisionsX, 100, 64},
        {divisionsY, -5, 1},     {divisionsY, 64, 64},    {opacity, 0, 0.1},      {opacity, 2, 1},
        {opacity, kNaN, 1},      {subGrid, 0, 1},         {subGrid, 11, 10},      {frameR, 1.5, 1},
        {frameG, -0.2, 0},       {frameB, kNaN, 1},       {gridR, 1.5, 1},        {gridG, -0.2, 0},
        {gridB, -kInf, 0},       {alpha, 0, 0.1},         {alpha, kNaN, 1},       {hover, 0.1, 0.2},
        {hover, 2, 1.5},         {hover, kNaN, 1.5},      {chooser, 7, 1},        {chooser, -3, 0},
        {chooser, 1, 1},         {pull, 5, 1},            {pull, -3, 0},          {pull, 0.25, 0.25},
        {average, kInf, 1},      {buffer, kNaN, 0},       {tilt, -kInf, 0},       {rulersMagnet, 1e300, 1},
        {rulersMagnet, 0.5, 0.5}, {perspectiveMagnet, -7, 0}, {indicator, 2, 1},  {indicator, kNaN, 0},
    };
    for (const auto& c : cases) {
        SettingsStore fresh;
        c.property.assign(fresh, c.assigned);
        EXPECT_EQ(c.property.read(fresh), c.stored) << c.property.name << " = " << c.assigned;
    }
}

TEST_F(SettingsStoreTest, ObserversHearOnlyRealChangesWithTheFinalValue) {
    std::vector<std::pair<double, double>> changes;
    store.gridSizeProperty().observe([&](const double& o, const double& n) { changes.emplace_back(o, n); });
    store.setGridSize(5000);
    store.setGridSize(5000);  // clamped back to the stored 1000: nothing changed
    store.setGridSize(1000);
    store.setGridSize(kNaN);
    // All four assignments end at 1000, so the first alone moves the value, from the initial 16.
    // The observer receives the clamped 1000 and never the raw 5000.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::pair(16.0, 1000.0));
    EXPECT_EQ(store.gridSize(), 1000);

    // New point objects with the same coordinates are a change: points compare by identity.
    int rulerChanges = 0;
    store.twoLockRulerPointsProperty().observe([&](const auto&, const auto&) { ++rulerChanges; });
    // Allocates new points on each call, so two results have equal contents but different
    // pointers.
    const auto make = [] { return RulerPointList{std::make_shared<RulerPoint>(), std::make_shared<RulerPoint>()}; };
    const RulerPointList first = make();
    store.setTwoLockRulerPoints(first);
    store.setTwoLockRulerPoints(first);
    store.setTwoLockRulerPoints(make());
    // The first list and the freshly made one count; assigning the same list a second time holds
    // the same pointers and is no change.
    EXPECT_EQ(rulerChanges, 2);
}

// Separates two kinds of reaction to a setter. The hook runs for both assignments of true, while
// the property observer and the active state post follow the one real change from false to true.
TEST_F(SettingsStoreTest, ChangeHandlersRunOnEveryAssignment) {
    int suspensionChecks = 0;
    store.hooks().updateAppSuspension = [&] { ++suspensionChecks; };
    int powerChanges = 0;
    store.powerEnabledProperty().observe([&](const bool&, const bool&) { ++powerChanges; });
    store.setPowerEnabled(true);
    store.setPowerEnabled(true);
    EXPECT_EQ(suspensionChecks, 2);
    EXPECT_EQ(powerChanges, 1);
    EXPECT_EQ(activeStatePosts(), 1);
}

// In these steps the store is active when the power is on and it is not suspended. What counts is
// the last reported state, which starts empty, so even a first result of false differs from it and
// is posted.
TEST_F(SettingsStoreTest, ActiveStateIsAnnouncedOnlyWhenItChanges) {
    // The application filter finds the frontmost application excluded when the power comes on.
    store.hooks().updateAppSuspension = [&] { store.setV4AppSuspended(store.powerEnabled()); };
    store.setPowerEnabled(false);  // the first update always announces
    EXPECT_EQ(activeStatePosts(), 1);
    EXPECT_EQ(store.lastReportedActiveState(), false);
    // The hook suspends the store during this call. The count can stay at 1 only if that happens
    // before the active state is compared; otherwise true and then false would be announced,
    // giving 3.
    store.setPowerEnabled(true);  // suspended: still inactive
    EXPECT_EQ(activeStatePosts(), 1);
    store.setV4AppSuspended(false);
    EXPECT_EQ(activeStatePosts(), 2);
    EXPECT_EQ(store.lastReportedActiveState(), true);
    store.setV4AppSuspended(false);
    EXPECT_EQ(activeStatePosts(), 2);
    store.setV4AppSuspended(true);
    EXPECT_EQ(activeStatePosts(), 3);
}

// The expected values leave a room of extent minus 10, and never less than 0. Negative and NaN
// paddings become 0, and a pair that fits is kept, as 5 and 15 exactly fill the 20 left of 30. A
// larger pair is scaled: the first is rounded and the second gets the remainder. For 25 and 75 in
// 60 the room is 50, giving 13 and 37; rounding 37.5 separately would give 38 and overfill it by
// 1.
TEST(ClampPaddingPair, FitsBothPaddingsIntoTheRoom) {
    struct Case {
        double first, second, extent;
        double fittedFirst, fittedSecond;
    };
    const Case cases[] = {
        {80, 40, 110, 67, 33},  // 80 x 100 / 120 = 66.67
        {75, 75, 110, 50, 50},  {-5, 20, 110, 0, 20},  {30, 40, 110, 30, 40},
        {1, 1, 110, 1, 1},      {10, 10, 9, 0, 0},     {kNaN, 30, 110, 0, 30},
        {30, 30, kNaN, 0, 0},   {5, 15, 30, 5, 15},    {50, 50, 10, 0, 0},
        {25, 75, 60, 13, 37},  // 12.5 rounds away from zero
    };
    for (const auto& c : cases) {
        const auto [first, second] = clampPaddingPair(c.first, c.second, c.extent);
        EXPECT_EQ(first, c.fittedFirst) << c.first << "/" << c.second << " in " << c.extent;
        EXPECT_EQ(second, c.fittedSecond) << c.first << "/" << c.second << " in " << c.extent;
    }
}

// A single padding may take what the frame side leaves after 10 and the opposite padding, and the
// opposite one is not moved. With the initial height of 300 and a bottom of 100, the top stops at
// 300 - 10 - 100 = 190. NaN gives 0, but infinity takes the whole room, 400 - 10 - 0 = 390.
TEST_F(SettingsStoreTest, EachPaddingIsClampedAgainstTheFrameAndItsOpposite) {
    store.setFramePaddingBottom(100);
    store.setFramePaddingTop(250);
    EXPECT_EQ(store.framePaddingTop(), 190);
    store.setFramePaddingLeft(-4);
    EXPECT_EQ(store.framePaddingLeft(), 0);
    store.setFramePaddingRight(kNaN);
    EXPECT_EQ(store.framePaddingRight(), 0);
    store.setFramePaddingRight(kInf);
    EXPECT_EQ(store.framePaddingRight(), 390);

    SettingsStore small;
    small.setFrameBoundsSize({50, 50});
    small.setFramePaddingBottom(45);
    EXPECT_EQ(small.framePaddingBottom(), 40);
    // The bottom padding already holds the full room of 50 - 10 = 40, so nothing is left for the
    // top.
    small.setFramePaddingTop(3);
    EXPECT_EQ(small.framePaddingTop(), 0);
}

// Both paddings of an axis written together are fitted as a pair, never clamped against the
// other's old value; observers see only the fitted values.
TEST_F(SettingsStoreTest, APaddingPairIsFittedTogether) {
    using Axis = SettingsStore::PaddingAxis;
    struct Case {
        Axis axis;
        // First means left or top and second means right or bottom, depending on the axis. The old
        // pair is stored before the pair under test is written.
        double oldFirst, oldSecond, first, second;
        double fittedFirst, fittedSecond;
    };
    // The room is 390 across and 290 down for the initial frame. In the second row 500 and 500 are
    // scaled by 390 / 1000 to 195 each; in the last row a negative value and NaN both end at 0.
    const Case cases[] = {
        {Axis::horizontal, 0, 380, 190, 190, 190, 190},   // 400 wide: one by one gave 10 | 190
        {Axis::horizontal, 0, 0, 500, 500, 195, 195},
        {Axis::vertical, 0, 280, 140, 140, 140, 140},     // 300 high
        {Axis::vertical, 0, 0, -4, kNaN, 0, 0},
    };
    for (const auto& c : cases) {
        SettingsStore s;
        const bool h = c.axis == Axis::horizontal;
        s.setFramePaddingPair(c.axis, c.oldFirst, c.oldSecond);
        std::vector<double> seen;
        auto& first = h ? s.framePaddingLeftProperty() : s.framePaddingTopProperty();
        // Attached after the old pair is written, so seen holds just the values reported by the
        // call under test.
        first.observe([&](const double&, const double& v) { seen.push_back(v); });
        s.setFramePaddingPair(c.axis, c.first, c.second);
        EXPECT_EQ(h ? s.framePaddingLeft() : s.framePaddingTop(), c.fittedFirst) << c.first;
        EXPECT_EQ(h ? s.framePaddingRight() : s.framePaddingBottom(), c.fittedSecond) << c.second;
        // Rejects an intermediate value such as the 10 of a one-by-one clamp. When the first
        // padding does not change, as in the last row, seen is empty and the loop checks nothing.
        for (double v : seen) EXPECT_EQ(v, c.fittedFirst);
        EXPECT_FALSE(s.isClampingPadding());
    }
}

TEST_F(SettingsStoreTest, FrameSizeIsRaisedToFiftyAndThePaddingsFitTheFinalSize) {
    // Large enough for all four paddings below to be stored uncut, so that the later shrink starts
    // from exactly 80, 40, 300 and 100.
    store.setFrameBoundsSize({1000, 1000});
    store.setFramePaddingLeft(80);
    store.setFramePaddingRight(40);
    store.setFramePaddingTop(300);
    store.setFramePaddingBottom(100);
    int sizeChanges = 0;
    store.frameBoundsSizeProperty().observe([&](const Size&, const Size&) { ++sizeChanges; });

    // The pair is scaled as a whole: had the left padding's own clamp run inside the fit it would
    // have been cut to 60.
    store.setFrameBoundsSize({110, 30});
    EXPECT_EQ(store.frameBoundsSize(), Size(110, 50));
    EXPECT_EQ(sizeChanges, 1);
    EXPECT_EQ(store.framePaddingLeft(), 67);
    EXPECT_EQ(store.framePaddingRight(), 33);
    // The height is raised from 30 to 50 before the fit, leaving a room of 40: 300 x 40 / 400 =
    // 30, and 10 remain. Fitting against the raw 30 would have given 15 and 5.
    EXPECT_EQ(store.framePaddingTop(), 30);
    EXPECT_EQ(store.framePaddingBottom(), 10);
    EXPECT_FALSE(store.isClampingPadding());

    store.setFrameBoundsSize({kNaN, -kInf});
    EXPECT_EQ(store.frameBoundsSize(), Size(50, 50));
    // An infinite side falls to the minimum of 50 like NaN does, unlike a huge finite side, which
    // is kept at the maximum.
    store.setFrameBoundsSize({kInf, 10});
    EXPECT_EQ(store.frameBoundsSize(), Size(50, 50));
    EXPECT_EQ(store.framePaddingLeft() + store.framePaddingRight(), 40);
}

// A frame larger than any X screen can lie on (a hand-edited preset or defaults file) is kept at
// the largest side, as the other settings are kept at the ends of their ranges.
TEST_F(SettingsStoreTest, FrameSidesStayWithinWhatAScreenCanHold) {
    struct Case {
        Size assigned, stored;
    };
    const Case cases[] = {
        {{32767, 32767}, {32767, 32767}},
        {{32767.5, 400}, {32767, 400}},
        {{1e12, 1e300}, {32767, 32767}},
        {{std::numeric_limits<double>::max(), 49}, {32767, 50}},
        {{9999, 12000}, {9999, 12000}},
    };
    for (const auto& c : cases) {
        SettingsStore s;
        // Both paddings fit the initial width of 400, and no width stored by the rows is smaller,
        // so their sum has to stay 200 throughout.
        s.setFramePaddingPair(SettingsStore::PaddingAxis::horizontal, 100, 100);
        int changes = 0;
        s.frameBoundsSizeProperty().observe([&](const Size&, const Size&) { ++changes; });
        s.setFrameBoundsSize(c.assigned);
        EXPECT_EQ(s.frameBoundsSize(), c.stored) << c.assigned.width << " x " << c.assigned.height;
        EXPECT_EQ(changes, 1) << "observers hear the kept size once";
        EXPECT_EQ(s.framePaddingLeft() + s.framePaddingRight(), 200) << "the paddings fit the kept size";
    }

    // Loaded from the defaults the same way.
    platform::UserDefaults::standard().set("frameBoundsWidth", platform::PropertyList(5e9));
    platform::UserDefaults::standard().set("frameBoundsHeight", platform::PropertyList(700.0));
    // The defaults must be written before this call, which reads them. The oversized width is cut
    // to 32767 and the valid height of 700 is kept.
    store.loadPersistedSettings();
    EXPECT_EQ(store.frameBoundsSize(), Size(32767, 700));
}

TEST_F(SettingsStoreTest, DerivedPropertiesFollowTheStoredOnes) {
    store.setFrameBoundsOrigin({10, 20});
    store.setFrameBoundsSize({200, 100});
    store.setFramePaddingLeft(5);
    store.setFramePaddingRight(15);
    store.setFramePaddingTop(30);
    store.setFramePaddingBottom(20);
    // The origin moves by the left and top paddings: 10 + 5 = 15 and 20 + 30 = 50. The size loses
    // both paddings of its axis: 200 - 20 = 180 and 100 - 50 = 50. Unequal paddings make a swapped
    // side show up, as using the bottom would give a y of 40.
    EXPECT_EQ(store.frameInnerRect(), platform::Rect(15, 50, 180, 50));
    store.setGridOpacity(0.5);
    EXPECT_EQ(store.gridColor(), (CalibratedRGBA{1.0, 55.0 / 255.0, 120.0 / 255.0, 0.5}));
    EXPECT_EQ(store.frameColor(), (CalibratedRGBA{65.0 / 255.0, 165.0 / 255.0, 250.0 / 255.0, 0.5}));
    store.setFrameGuideFlipV(true);
    store.setFrameGuideRotation(270);
    EXPECT_EQ(store.frameGuideTransform(), (FrameGuideTransform{false, true, 270}));

    // Derived readers are told when what they read changes.
    bool rebuilt = false;
    // The first callable is run to record which properties it reads, and the second is called when
    // one of them changes. The top padding goes from 30 to 10 below, a real change to something
    // the inner rectangle is derived from.
    platform::ObservationTracking::track([&] { (void)store.frameInnerRect(); }, [&] { rebuilt = true; });
    store.setFramePaddingTop(10);
    EXPECT_TRUE(rebuilt);
}

}  // namespace
}  // namespace nw
