// The older menu bar as a user meets it: it edits the same settings as the panel, applies and
// captures legacy presets field by field, writes its state under the settings' keys in their
// stored kinds, keeps the position stages and guide tools apart, and shows its tool popovers.
#include <gtest/gtest.h>

#include <cmath>

#include "legacy/LegacyPresetCheck.h"
#include "platform/Log.h"
#include "presets/PersistencyManager.h"
#include "presets/Preset.h"
#include "presets/PresetData.h"
#include "presets/PresetManager.h"
#include "settings/SettingsArchiving.h"
#include "support/MenuBarFixture.h"

namespace nw {
namespace {

using platform::PlistKind;
using platform::Point;
using AS = MenuButton::ActivationState;

std::shared_ptr<RulerPoint> point(double x, double y) {
    auto p = std::make_shared<RulerPoint>();
    p->position = Point{x, y};
    return p;
}

RulerPointList points(std::initializer_list<Point> at) {
    RulerPointList list;
    for (Point p : at) list.push_back(point(p.x, p.y));
    return list;
}

// A preset whose every field differs from its default; the rulers are on (which keeps the
// position stages off, as the bar does), the four pressure, rotation and tilt stages on.
std::shared_ptr<Preset> distinctPreset() {
    std::vector<double> graph;
    for (int i = 0; i < 40; ++i) graph.push_back(0.01 * i + 0.1);
    AngleList angles;
    for (int i = 0; i < 6; ++i) angles.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, 10.0 * i + 5));
    return std::make_shared<Preset>(
        0.11, 0.22, 0.33, 0.44, 0.55, 0.66, 0.77, 0.88, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0.35, 1,
        BreakpointList{std::make_shared<Breakpoint>(Point{0.1, 0.2}), std::make_shared<Breakpoint>(Point{0.8, 0.9})},
        BreakpointList{std::make_shared<Breakpoint>(Point{0.05, 0.1}), std::make_shared<Breakpoint>(Point{0.9, 0.95})},
        HandleList{std::make_shared<Handle>(Point{0.3, 0.6}), std::make_shared<Handle>(Point{0.7, 0.2})}, graph,
        point(300, 400), points({{100, 100}, {200, 150}, {300, 100}}), points({{500, 500}, {600, 500}, {500, 600}}),
        points({{700, 450}}), points({{-200, 450}, {1600, 450}}), points({{-100, 300}, {1500, 300}, {700, 2000}}), 48,
        0, 2, 0.3, angles, points({{400, 200}, {900, 600}}), 3);
}

class MenuBarTest : public test::MenuBarFixture {};

// Coming on screen the bar shows the stored settings and changes none of them: the preset applied
// in the panel (whose curves and precise angles are the defaults, none stored) stays unmodified.
TEST_F(MenuBarTest, ShowingTheBarLeavesThePresetAppliedInThePanelUnmodified) {
    auto& presets = AppCoordinator::shared().presets();
    const auto id = platform::Uuid::random();
    presets.setActivePresetBaseline(id, settings());
    ASSERT_FALSE(presets.isPresetModified(id, settings()));
    show();
    settle();
    EXPECT_FALSE(presets.isPresetModified(id, settings())) << "showing the bar changed the settings";
    presets.setActivePresetBaseline(std::nullopt);
}

TEST_F(MenuBarTest, BarAndPanelEditTheSameSettings) {
    auto& b = show();
    ASSERT_FALSE(settings().positionAverageEnabled());
    test::click(*b.positionAverage);
    EXPECT_TRUE(b.positionAverage->isOn());
    EXPECT_EQ(defaults().integerForKey("positionAverageToggle"), 1);
    EXPECT_TRUE(settings().positionAverageEnabled()) << "the store sees the bar's change";
    EXPECT_TRUE(AppCoordinator::shared().algorithmState.positionAverageEnabled) << "and so does the engine";

    // The reverse: the panel's edit, saved, shows in the bar on screen.
    settings().setPositionAverageEnabled(false);
    settings().setPressureBufferEnabled(true);
    settings().setPressureMapEnabled(true);
    settings().setPressureMapType(PressureMapTransferType::Bezier);
    settings().savePersistedSettings();
    settle();
    EXPECT_FALSE(b.positionAverage->isOn());
    EXPECT_TRUE(b.pressureBuffer->isOn());
    EXPECT_TRUE(b.pressureMap->isOn());
    EXPECT_EQ(b.pressureMap->pressureType, PressureMapTransferType::Bezier);
    EXPECT_EQ(overlay->pressureMapEnabled, true);
    // Hiding the bar writes what it shows, which is what the panel set.
    menuBar.window->orderOut();
    settle();
    EXPECT_EQ(defaults().integerForKey("pressureBufferToggle"), 1);
    EXPECT_EQ(defaults().integerForKey("positionAverageToggle"), 0);
}

TEST_F(MenuBarTest, ApplyingAPresetAndCapturingItBackKeepsEveryField) {
    auto& b = show();
    const auto source = distinctPreset();
    b.applyPreset(*source, false);
    EXPECT_EQ(b.presetsButton->activationState, AS::Enabled);
    b.createPreset("again");
    const auto list = PresetManager(&defaults()).legacyPresets();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(list[0]->preset);
    const Preset& got = *list[0]->preset;
    EXPECT_EQ(list[0]->title, "again");

    const double sliders[] = {got.positionPullSlider,   got.positionStringSlider, got.positionGravitySlider,
                              got.positionAverageSlider, got.pressureBufferSlider, got.pressureAverageSlider,
                              got.rotationSmoothSlider,  got.tiltSmoothSlider};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(sliders[i], 0.11 * (i + 1), 1e-9) << i;
    const std::int64_t toggles[] = {got.positionPullToggle,   got.positionStringToggle, got.positionGravityToggle,
                                    got.positionAverageToggle, got.pressureBufferToggle, got.pressureAverageToggle,
                                    got.rotationSmoothToggle,  got.tiltSmoothToggle,     got.pressureMapToggle,
                                    got.rulersToggle};
    const std::int64_t wanted[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(toggles[i], wanted[i]) << i;
    EXPECT_DOUBLE_EQ(got.rulersMagnetSlider, 0.35);
    EXPECT_EQ(got.pressureMapType, 1);
    ASSERT_EQ(got.linearMapBreakPoints.size(), 2u);
    EXPECT_EQ(got.linearMapBreakPoints[1]->coordinate, (Point{0.8, 0.9}));
    EXPECT_EQ(got.bezierMapBreakPoints[0]->coordinate, (Point{0.05, 0.1}));
    EXPECT_EQ(got.bezierMapHandles[1]->coordinate, (Point{0.7, 0.2}));
    EXPECT_EQ(got.graphMapValues, source->graphMapValues);
    ASSERT_TRUE(got.oneLockRulerPoint);
    EXPECT_EQ(got.oneLockRulerPoint->position, (Point{300, 400}));
    ASSERT_TRUE(got.bendyRulerPoints && got.bendyRulerPoints->size() == 3u);
    EXPECT_EQ((*got.bendyRulerPoints)[2]->position, (Point{300, 100}));
    ASSERT_TRUE(got.circularRulerPoints && got.circularRulerPoints->size() == 3u);
    EXPECT_EQ((*got.circularRulerPoints)[1]->position, (Point{600, 500}));
    ASSERT_TRUE(got.perspectiveOnePointData && got.perspectiveTwoPointData && got.perspectiveThreePointData);
    EXPECT_EQ((*got.perspectiveOnePointData)[0]->position, (Point{700, 450}));
    EXPECT_EQ((*got.perspectiveTwoPointData)[1]->position, (Point{1600, 450}));
    EXPECT_EQ((*got.perspectiveThreePointData)[2]->position, (Point{700, 2000}));
    EXPECT_EQ(got.perspectiveRayAmount, 48);
    EXPECT_EQ(got.perspectiveToggle, 0);
    EXPECT_EQ(got.perspectiveToolType, 2);
    EXPECT_EQ(got.perspectiveMagnetValue, 0.3);
    ASSERT_TRUE(got.perspectivePreciseAnglesData && got.perspectivePreciseAnglesData->size() == 6u);
    EXPECT_EQ((*got.perspectivePreciseAnglesData)[3]->theta, 35.0);
    ASSERT_TRUE(got.twoLockRulerPoints && got.twoLockRulerPoints->size() == 3u);
    EXPECT_EQ((*got.twoLockRulerPoints)[1]->position, (Point{900, 600}));
    EXPECT_EQ(got.rulersToolType, 3);
    // The capture copied the angles: editing one now leaves the preset as it was.
    tools().preciseAngles.angles[3]->theta = 99.0;
    EXPECT_EQ((*got.perspectivePreciseAnglesData)[3]->theta, 35.0);
}

// The tools take copies of a chosen preset's points, and a captured preset copies the tools':
// whatever the hand moves afterwards, the kept preset stays as it was.
TEST_F(MenuBarTest, MovingTheGuidesLeavesTheAppliedAndTheCapturedPresetAsTheyWere) {
    auto& b = show();
    const auto source = distinctPreset();
    b.applyPreset(*source, false);
    const auto captured = b.capturePreset();
    ASSERT_TRUE(captured);

    auto& t = tools();
    auto& g = t.vanishingPoints;
    ASSERT_TRUE(t.oneLockRuler.anchor && t.twoLockRuler.ends[1] && t.bendyRuler.legacyAnchors[2] &&
                t.circularRuler.pointA && g.onePointVanishingPoint && g.twoPointVanishingPoints[1] &&
                g.threePointVanishingPoints[2]);
    const std::shared_ptr<RulerPoint> live[] = {t.oneLockRuler.anchor,      t.twoLockRuler.ends[1],
                                                t.bendyRuler.legacyAnchors[2], t.circularRuler.pointA,
                                                g.onePointVanishingPoint,    g.twoPointVanishingPoints[1],
                                                g.threePointVanishingPoints[2]};
    for (const auto& p : live) {
        p->position = Point{1, 2};
        p->state = RulerPoint::State::RepositionDrag;
    }
    t.preciseAngles.angles[3]->theta = 99.0;

    for (const Preset* preset : {source.get(), captured.get()}) {
        const std::pair<std::shared_ptr<RulerPoint>, Point> kept[] = {
            {preset->oneLockRulerPoint, {300, 400}},
            {(*preset->twoLockRulerPoints)[1], {900, 600}},
            {(*preset->bendyRulerPoints)[2], {300, 100}},
            {(*preset->circularRulerPoints)[1], {600, 500}},
            {(*preset->perspectiveOnePointData)[0], {700, 450}},
            {(*preset->perspectiveTwoPointData)[1], {1600, 450}},
            {(*preset->perspectiveThreePointData)[2], {700, 2000}},
        };
        for (const auto& [p, at] : kept) {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->position, at) << (preset == source.get() ? "applied" : "captured");
            EXPECT_NE(p->state, RulerPoint::State::RepositionDrag);
        }
        EXPECT_EQ((*preset->perspectivePreciseAnglesData)[3]->theta, 35.0);
    }
    EXPECT_EQ(source->oneLockRulerPoint->state, RulerPoint::State::Hidden) << "applying changes none of its points";
}

TEST_F(MenuBarTest, WritingTheBarStateStoresEveryKeyInItsKind) {
    auto& b = show();
    b.applyPreset(*distinctPreset(), false);
    b.saveBarState();
    struct Key {
        const char* name;
        PlistKind kind;
    };
    const Key keys[] = {
        {"positionPullSlider", PlistKind::Real},        {"positionStringSlider", PlistKind::Real},
        {"positionGravitySlider", PlistKind::Real},     {"positionAverageSlider", PlistKind::Real},
        {"pressureBufferSlider", PlistKind::Real},      {"pressureAverageSlider", PlistKind::Real},
        {"rotationSmoothSlider", PlistKind::Real},      {"tiltSmoothSlider", PlistKind::Real},
        {"positionPullToggle", PlistKind::Integer},     {"positionStringToggle", PlistKind::Integer},
        {"positionGravityToggle", PlistKind::Integer},  {"positionAverageToggle", PlistKind::Integer},
        {"pressureBufferToggle", PlistKind::Integer},   {"pressureAverageToggle", PlistKind::Integer},
        {"rotationSmoothToggle", PlistKind::Integer},   {"tiltSmoothToggle", PlistKind::Integer},
        {"pressureMapToggle", PlistKind::Integer},      {"rulersToggle", PlistKind::Integer},
        {"perspectiveToggle", PlistKind::Integer},      {"linearMapBreakPoints", PlistKind::Data},
        {"bezierMapBreakPoints", PlistKind::Data},      {"graphMapValues", PlistKind::Data},
        {"bezierMapHandles", PlistKind::Data},          {"pressureMapType", PlistKind::Integer},
        {"rulersToolType", PlistKind::Integer},         {"oneLockRulerPoint", PlistKind::Data},
        {"twoLockRulerPoints", PlistKind::Data},        {"bendyRulerPoints", PlistKind::Data},
        {"circularRulerPoints", PlistKind::Data},       {"rulersMagnetSlider", PlistKind::Real},
        {"perspectiveMagnetSlider", PlistKind::Real},   {"perspectiveToolType", PlistKind::Integer},
        {"perspectivePreciseAnglesData", PlistKind::Data}, {"perspectiveOnePointData", PlistKind::Data},
        {"perspectiveTwoPointData", PlistKind::Data},   {"perspectiveThreePointData", PlistKind::Data},
    };
    ASSERT_EQ(std::size(keys), 36u);
    for (const auto& k : keys) {
        const auto value = defaults().objectForKey(k.name);
        ASSERT_TRUE(value) << k.name;
        EXPECT_EQ(value->kind(), k.kind) << k.name;
    }
    // Values the settings store reads back as the bar shows them.
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("rotationSmoothSlider"), 0.77);
    EXPECT_EQ(defaults().integerForKey("rulersToolType"), 3);
    const auto two = unarchiveSetting<RulerPointList>(*defaults().dataForKey("twoLockRulerPoints"));
    ASSERT_TRUE(two && two->size() == 3u);
    EXPECT_EQ((*two)[2]->position, (Point{0, 0})) << "the third point has a new point's values";
    EXPECT_TRUE(settings().rulersEnabled());
    EXPECT_EQ(settings().rulersToolType(), RulersToolType::Bendy);

    // Without a two-point ruler the key goes; missing vanishing points are made and stored.
    tools().twoLockRuler.clear();
    tools().vanishingPoints.onePointVanishingPoint = nullptr;
    b.saveBarState();
    EXPECT_FALSE(defaults().contains("twoLockRulerPoints"));
    ASSERT_TRUE(tools().vanishingPoints.onePointVanishingPoint);
    EXPECT_TRUE(unarchiveSetting<RulerPointList>(*defaults().dataForKey("perspectiveOnePointData")));
}

TEST_F(MenuBarTest, DecodedPresetsAreCheckedFieldByField) {
    platform::LogCapture log;
    auto bad = distinctPreset();
    bad->pressureMapType = 7;
    bad->linearMapBreakPoints.resize(1);
    bad->bezierMapHandles.clear();
    bad->perspectiveToolType = 9;
    for (int i = 0; i < 3; ++i) bad->perspectivePreciseAnglesData->push_back(std::make_shared<Angle>());
    auto& b = show();
    b.applyPreset(*bad, false);
    EXPECT_EQ(overlay->pressureMapType(), PressureMapTransferType::Linear);
    EXPECT_EQ(overlay->linearMapBreakPoints().size(), 2u);
    EXPECT_EQ(overlay->bezierMapHandles().size(), 2u);
    EXPECT_EQ(tools().currentPerspectiveToolType, PerspectiveToolType::PreciseAngles);
    EXPECT_EQ(tools().preciseAngles.angles.size(), 6u) << "the six default angles";
    EXPECT_EQ(tools().preciseAngles.angles[0]->theta, 0.0);
    int lines = 0;
    for (const auto& r : log.records())
        if (r.message.find("[Legacy] Preset") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 5);

    // A ruler tool out of range is mapped to the nearest tool, as stored archives expect.
    bad->rulersToolType = 7;
    b.applyPreset(*bad, false);
    EXPECT_EQ(b.rulers->toolType, RulersToolType::Circular);
}

// A preset with every switch off leaves every button dark and both guide tools off; the ruler
// tool and curve kind come from their numbers (out of range: the nearest tool, logged; the linear
// curve); a chosen preset keeps the stored active preset, showing the bar drops it.
TEST_F(MenuBarTest, APresetsSwitchesToolsAndCurveKindReachTheBar) {
    auto& b = show();
    auto off = distinctPreset();
    off->pressureBufferToggle = off->pressureAverageToggle = off->rotationSmoothToggle = off->tiltSmoothToggle = 0;
    off->pressureMapToggle = 0;
    off->rulersToggle = 2;  // anything but 1 is off
    off->perspectiveToggle.reset();
    b.applyPreset(*off, false);
    for (MenuButton* button : std::initializer_list<MenuButton*>{b.positionPull.get(), b.positionString.get(), b.positionGravity.get(),
                               b.positionAverage.get(), b.pressureBuffer.get(), b.pressureAverage.get(),
                               b.rotationSmooth.get(), b.tiltSmooth.get(), b.pressureMap.get(), b.rulers.get(),
                               b.perspective.get()})
        EXPECT_EQ(button->activationState, AS::Disabled) << static_cast<int>(*button->type);
    EXPECT_FALSE(tools().currentRulersEnabled);
    EXPECT_FALSE(tools().currentPerspectiveEnabled);
    for (const char* key : {"positionPullToggle", "positionStringToggle", "positionGravityToggle",
                            "positionAverageToggle", "pressureBufferToggle", "pressureAverageToggle",
                            "rotationSmoothToggle", "tiltSmoothToggle", "pressureMapToggle", "rulersToggle",
                            "perspectiveToggle"})
        EXPECT_EQ(defaults().integerForKey(key), 0) << key;

    struct Case {
        std::int64_t raw;
        RulersToolType shown;
        const char* logged;  // nullptr: nothing logged
    };
    const Case rulerCases[] = {
        {7, RulersToolType::Circular, "Unexpected rulers tool type raw value 7. Using 4 instead."},
        {-1, RulersToolType::Instant, "Unexpected rulers tool type raw value -1. Using 0 instead."},
        {5, RulersToolType::Form, nullptr},
        {2, RulersToolType::TwoPoint, nullptr},
    };
    for (const auto& c : rulerCases) {
        platform::LogCapture log;
        off->rulersToolType = c.raw;
        b.applyPreset(*off, false);
        EXPECT_EQ(b.rulers->toolType, c.shown) << c.raw;
        if (c.logged) EXPECT_TRUE(log.contains(c.logged)) << c.raw;
        else EXPECT_FALSE(log.contains("Unexpected rulers tool type")) << c.raw;
    }

    const std::pair<std::int64_t, PressureMapTransferType> curveCases[] = {
        {2, PressureMapTransferType::Graph}, {1, PressureMapTransferType::Bezier},
        {0, PressureMapTransferType::Linear}, {3, PressureMapTransferType::Linear}};
    for (const auto& [raw, kind] : curveCases) {
        off->pressureMapType = raw;
        b.applyPreset(*off, false);
        EXPECT_EQ(overlay->pressureMapType(), kind) << raw;
        EXPECT_EQ(b.pressureMap->pressureType, kind) << raw;
    }

    defaults().setString(PresetManager::legacyLastActivePresetKey, "kept");
    b.applyPreset(*off, false);
    EXPECT_TRUE(defaults().contains(PresetManager::legacyLastActivePresetKey)) << "a chosen preset keeps it";
    EXPECT_EQ(b.presetsButton->activationState, AS::Enabled);
    menuBar.window->orderOut();
    settle();
    auto& shown = show();
    EXPECT_FALSE(defaults().contains(PresetManager::legacyLastActivePresetKey)) << "showing the bar drops it";
    EXPECT_EQ(shown.presetsButton->activationState, AS::Disabled);
}

TEST_F(MenuBarTest, PositionStagesAndGuideToolsExcludeEachOther) {
    auto& b = show();
    // Pull on while string and gravity are on: both go off with the spring, and the guide tools.
    test::click(*b.positionString);
    EXPECT_TRUE(b.positionGravity->isOn()) << "string and gravity are one stage";
    b.rulersToolSelected(RulersToolType::TwoPoint, AS::Enabled);
    EXPECT_TRUE(b.rulers->isOn());
    EXPECT_FALSE(b.positionString->isOn()) << "a guide tool parks the position stages";
    b.rulersToolSelected(RulersToolType::TwoPoint, AS::Disabled);
    EXPECT_TRUE(b.positionString->isOn()) << "and restores them when it goes off";
    EXPECT_TRUE(b.positionGravity->isOn());
    test::click(*b.positionPull);
    EXPECT_TRUE(b.positionPull->isOn());
    EXPECT_FALSE(b.positionString->isOn());
    EXPECT_FALSE(b.positionGravity->isOn());
    EXPECT_FALSE(overlayView().physicsIsEnabled);
    EXPECT_FALSE(b.rulers->isOn());
    EXPECT_EQ(defaults().integerForKey("perspectiveToggle"), 0);
    // Switching a stage off touches nothing else.
    test::click(*b.positionAverage);
    test::click(*b.positionPull);
    EXPECT_TRUE(b.positionAverage->isOn());
}

// The rulers switched on while pull and average are on park those two (in the order string,
// gravity, pull, average), switch all four position stages and the perspective off; switched off
// they press pull and then average back on.
TEST_F(MenuBarTest, ARulerParksPullAndAverageAndPressesThemBackInOrder) {
    settings().setPowerEnabled(true);  // the guide tools follow their switches only with the power on
    settings().savePersistedSettings();
    auto& b = show();
    test::click(*b.positionAverage);
    test::click(*b.positionPull);
    b.perspectiveToolSelected(PerspectiveToolType::OnePoint, AS::Enabled);
    ASSERT_TRUE(b.perspective->isOn());
    ASSERT_FALSE(b.positionPull->isOn()) << "the perspective parked them";
    b.perspectiveToolSelected(PerspectiveToolType::OnePoint, AS::Disabled);
    ASSERT_TRUE(b.positionPull->isOn() && b.positionAverage->isOn());

    b.perspectiveToolSelected(PerspectiveToolType::TwoPoint, AS::Enabled);
    b.rulersToolSelected(RulersToolType::Circular, AS::Enabled);
    EXPECT_FALSE(b.perspective->isOn());
    EXPECT_EQ(defaults().integerForKey("perspectiveToggle"), 0);
    EXPECT_EQ(defaults().integerForKey("rulersToggle"), 1);
    EXPECT_TRUE(tools().currentRulersEnabled);
    EXPECT_FALSE(tools().currentPerspectiveEnabled);

    // Straight from the stages: the rulers park pull and average.
    b.rulersToolSelected(RulersToolType::Circular, AS::Disabled);
    test::click(*b.positionAverage);
    test::click(*b.positionPull);
    ASSERT_TRUE(b.positionPull->isOn() && b.positionAverage->isOn());
    b.rulersToolSelected(RulersToolType::Bendy, AS::Enabled);
    ASSERT_TRUE(b.nonRulerActivePositionModes);
    EXPECT_EQ(*b.nonRulerActivePositionModes,
              (std::vector<MenuButton*>{b.positionPull.get(), b.positionAverage.get()}));
    for (MenuButton* stage : {static_cast<MenuButton*>(b.positionString.get()),
                              static_cast<MenuButton*>(b.positionGravity.get()), b.positionPull.get(),
                              b.positionAverage.get()})
        EXPECT_FALSE(stage->isOn()) << static_cast<int>(*stage->type);
    EXPECT_EQ(overlay->positionPullEnabled, false);
    EXPECT_EQ(overlay->positionAverageEnabled(), false);
    b.rulersToolSelected(RulersToolType::Bendy, AS::Disabled);
    EXPECT_TRUE(b.positionPull->isOn());
    EXPECT_TRUE(b.positionAverage->isOn());
    EXPECT_EQ(overlay->positionPullEnabled, true);
    EXPECT_FALSE(b.rulers->isOn());
}

// The perspective popover moves a vanishing point: held as calculating while its number is
// dragged, locked and stored once let go; an index past the tool's points does nothing. Pointing
// at an editor's button shows its point as hovered, grabbing it as dragged, else locked.
TEST_F(MenuBarTest, VanishingPointsFollowTheEditorsMovesAndHighlights) {
    using IS = MenuButton::InteractionState;
    using State = RulerPoint::State;
    auto& b = show();
    auto& g = tools().vanishingPoints;
    ASSERT_TRUE(g.onePointVanishingPoint && g.twoPointVanishingPoints[1] && g.threePointVanishingPoints[2])
        << "the bar made every tool's points as it came on screen";

    b.onePointVanishingPointMoved(Point{500, 400}, true);
    EXPECT_EQ(g.onePointVanishingPoint->state, State::Calculating);
    EXPECT_EQ(g.onePointVanishingPoint->position, (Point{500, 400}));
    b.onePointVanishingPointMoved(Point{510, 420}, false);
    EXPECT_EQ(g.onePointVanishingPoint->state, State::Locked);
    auto stored = unarchiveSetting<RulerPointList>(*defaults().dataForKey("perspectiveOnePointData"));
    ASSERT_TRUE(stored && stored->size() == 1u);
    EXPECT_EQ((*stored)[0]->position, (Point{510, 420}));
    ASSERT_TRUE(settings().perspectiveOnePointData());
    EXPECT_EQ((*settings().perspectiveOnePointData())[0]->position, (Point{510, 420}));

    b.twoPointVanishingPointMoved(Point{-300, 450}, 1, false);
    EXPECT_EQ(g.twoPointVanishingPoints[1]->position, (Point{-300, 450}));
    stored = unarchiveSetting<RulerPointList>(*defaults().dataForKey("perspectiveTwoPointData"));
    ASSERT_TRUE(stored && stored->size() == 2u);
    EXPECT_EQ((*stored)[1]->position, (Point{-300, 450}));
    b.threePointVanishingPointMoved(Point{700, 1500}, 2, true);
    EXPECT_EQ(g.threePointVanishingPoints[2]->state, State::Calculating);
    const auto before = g.threePointVanishingPoints[2]->position;
    b.threePointVanishingPointMoved(Point{1, 1}, 3, false);
    b.twoPointVanishingPointMoved(Point{1, 1}, 2, false);
    EXPECT_EQ(g.threePointVanishingPoints[2]->position, before) << "no fourth point";

    struct Highlight {
        IS interaction;
        AS activation;
        State shown;
    };
    for (const auto& h : {Highlight{IS::None, AS::Enabled, State::RepositionHover},
                          Highlight{IS::Hover, AS::Enabled, State::RepositionHover},
                          Highlight{IS::Hover, AS::Disabled, State::RepositionDrag},
                          Highlight{IS::Pressed, AS::Disabled, State::Locked},
                          Highlight{IS::None, AS::Disabled, State::Locked}}) {
        SCOPED_TRACE(static_cast<int>(h.shown));
        b.onePointVanishingPointHighlighted(h.interaction, h.activation);
        b.twoPointVanishingPointHighlighted(h.interaction, h.activation, 0);
        b.threePointVanishingPointHighlighted(h.interaction, h.activation, 1);
        EXPECT_EQ(g.onePointVanishingPoint->state, h.shown);
        EXPECT_EQ(g.twoPointVanishingPoints[0]->state, h.shown);
        EXPECT_EQ(g.threePointVanishingPoints[1]->state, h.shown);
    }
}

// Opening a popover or the preferences, the power switch, expanding and closing the bar leave the
// active preset shown and stored; every other press, switching on or off, drops it.
TEST_F(MenuBarTest, OnlyEditsDropTheActivePreset) {
    auto& b = show();
    struct Case {
        const char* name;
        MenuButton* button;
        bool keeps;
    };
    const Case cases[] = {
        {"presets", b.presetsButton.get(), true},
        {"pressure curve", b.pressureMap.get(), true},
        {"rulers", b.rulers.get(), true},
        {"perspective", b.perspective.get(), true},
        {"preferences", b.preferencesButton.get(), true},
        {"power", b.powerToggle.get(), true},
        {"expand", b.expandWindowButton.get(), true},
        {"pull", b.positionPull.get(), false},
        {"string", b.positionString.get(), false},
        {"gravity", b.positionGravity.get(), false},
        {"average", b.positionAverage.get(), false},
        {"pressure buffer", b.pressureBuffer.get(), false},
        {"pressure average", b.pressureAverage.get(), false},
        {"rotation", b.rotationSmooth.get(), false},
        {"tilt", b.tiltSmooth.get(), false},
        {"guide page", b.infoSheetButton.get(), false},
        {"close", b.closeWindowButton.get(), true},  // last: it closes the bar
    };
    const char* key = PresetManager::legacyLastActivePresetKey;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A switch drops it whichever way it goes.
        for (int press = 0; press < (c.keeps ? 1 : 2); ++press) {
            b.markPresetActive(true);
            defaults().setString(key, "kept");
            const bool expandedBefore = b.expandWindowButton->isOn();
            test::click(*c.button);
            settle();
            EXPECT_EQ(defaults().contains(key), c.keeps) << press;
            EXPECT_EQ(b.presetsButton->activationState, c.keeps ? AS::Enabled : AS::Disabled) << press;
            if (c.button == b.expandWindowButton.get()) {
                EXPECT_NE(b.expandWindowButton->isOn(), expandedBefore);
                ASSERT_TRUE(defaults().contains("autoColapseMenu"));
                EXPECT_EQ(defaults().boolForKey("autoColapseMenu"), b.expandWindowButton->isOn());
            }
            for (auto* popover : {&b.presetsPopOver, &b.pressureMapPopover, &b.rulersToolPopover, &b.perspectiveToolPopover})
                if (*popover && (*popover)->isShown()) (*popover)->close();
            if (b.preferencesWindowController && b.preferencesWindowController->window())
                b.preferencesWindowController->window()->close();
            settle();
        }
    }
    EXPECT_EQ(terminations, 1) << "the close button quits";
}

// Gravity and string are one stage and push pull out; switching one of them off takes both off.
// Average switches the guide tools off and leaves the other position stages as they are. With the
// rulers and the perspective both on, the power button makes the rulers the guide that is drawn.
// Pointing at the string button lights the gravity button too.
TEST_F(MenuBarTest, TheSpringsTwoFacesAverageAndPowerFollowTheirRules) {
    settings().setPowerEnabled(true);
    settings().savePersistedSettings();
    auto& b = show();
    test::click(*b.positionPull);
    ASSERT_TRUE(b.positionPull->isOn());
    test::click(*b.positionGravity);
    EXPECT_FALSE(b.positionPull->isOn());
    EXPECT_EQ(overlay->positionPullEnabled, false);
    EXPECT_TRUE(b.positionString->isOn()) << "gravity takes string along";
    EXPECT_TRUE(overlayView().physicsIsEnabled);
    EXPECT_EQ(overlay->positionStringEnabled, true);
    test::click(*b.positionString);
    EXPECT_FALSE(b.positionString->isOn());
    EXPECT_FALSE(b.positionGravity->isOn()) << "and string takes gravity along when it goes off";
    EXPECT_FALSE(overlayView().physicsIsEnabled);
    EXPECT_FALSE(b.positionPull->isOn()) << "switching off touches no other stage";

    // Both guide tools shown as on (as a preset may leave them), pull on beside them.
    test::click(*b.positionPull);
    b.rulers->activationState = AS::Enabled;
    b.perspective->activationState = AS::Enabled;
    test::click(*b.positionAverage);
    EXPECT_TRUE(b.positionPull->isOn());
    EXPECT_TRUE(b.positionAverage->isOn());
    EXPECT_FALSE(b.rulers->isOn());
    EXPECT_FALSE(b.perspective->isOn());
    EXPECT_FALSE(tools().currentRulersEnabled);
    EXPECT_FALSE(tools().currentPerspectiveEnabled);
    EXPECT_EQ(defaults().integerForKey("perspectiveToggle"), 0);

    // Both stored as on (by another writer of the settings): the bar shows both.
    settings().setRulersToolType(RulersToolType::TwoPoint);
    settings().setRulersEnabled(true);
    settings().setPerspectiveEnabled(true);
    settings().savePersistedSettings();
    settle();
    ASSERT_TRUE(b.rulers->isOn() && b.perspective->isOn());
    test::click(*b.powerToggle);
    EXPECT_FALSE(tools().currentRulersEnabled);
    EXPECT_FALSE(tools().currentPerspectiveEnabled);
    EXPECT_EQ(overlayView().displayState, OverlayViewDisplayState::None);
    test::click(*b.powerToggle);
    EXPECT_TRUE(tools().currentRulersEnabled) << "the rulers win";
    EXPECT_FALSE(tools().currentPerspectiveEnabled);
    EXPECT_EQ(overlayView().displayState, OverlayViewDisplayState::TwoLockedRulers);

    using IS = MenuButton::InteractionState;
    for (auto [entered, partner] : {std::pair{b.positionString.get(), b.positionGravity.get()},
                                    std::pair{b.positionGravity.get(), b.positionString.get()}}) {
        entered->onHoverEnter();
        EXPECT_EQ(partner->interactionState, IS::Hover);
        entered->onHoverExit();
        EXPECT_EQ(partner->interactionState, IS::None);
    }
}

// A capture takes the stored ray count (a stored 1 is 16, nothing stored is 0), keeps the tool
// points that are missing missing without making any, changes nothing on the bar, and is a new
// entry each time, also under the same title.
TEST_F(MenuBarTest, ACaptureKeepsMissingPointsMissingAndIsANewEntryEachTime) {
    auto& b = show();
    const std::pair<std::optional<std::int64_t>, std::int64_t> rays[] = {{1, 16}, {24, 24}, {std::nullopt, 0}, {360, 360}};
    for (const auto& [stored, captured] : rays) {
        if (stored) defaults().setInteger("perspectiveRayAmount", *stored);
        else defaults().removeObjectForKey("perspectiveRayAmount");
        EXPECT_EQ(b.capturePreset()->perspectiveRayAmount, captured) << stored.value_or(-1);
    }

    tools().oneLockRuler.clear();
    tools().twoLockRuler.clear();
    tools().circularRuler.clear();
    auto& g = tools().vanishingPoints;
    g.onePointVanishingPoint = nullptr;
    g.twoPointVanishingPoints[1] = nullptr;
    g.threePointVanishingPoints[2] = nullptr;
    b.markPresetActive(true);
    defaults().setString(PresetManager::legacyLastActivePresetKey, "kept");
    b.createPreset("Same");
    b.createPreset("Same");
    settle();
    const auto list = PresetManager(&defaults()).legacyPresets();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0]->identifier.string(), list[1]->identifier.string());
    ASSERT_TRUE(list[1]->preset);
    const Preset& got = *list[1]->preset;
    EXPECT_FALSE(got.oneLockRulerPoint);
    EXPECT_FALSE(got.twoLockRulerPoints);
    EXPECT_FALSE(got.circularRulerPoints);
    EXPECT_FALSE(got.perspectiveOnePointData);
    EXPECT_FALSE(got.perspectiveTwoPointData);
    EXPECT_FALSE(got.perspectiveThreePointData);
    EXPECT_TRUE(got.perspectiveToggle && got.perspectiveToolType && got.perspectiveMagnetValue && got.rulersToolType);
    EXPECT_FALSE(g.onePointVanishingPoint) << "no point is made";
    EXPECT_FALSE(g.twoPointVanishingPoints[1]);
    EXPECT_EQ(b.presetsButton->activationState, AS::Enabled) << "the active preset stays";
    EXPECT_TRUE(defaults().contains(PresetManager::legacyLastActivePresetKey));
}

TEST_F(MenuBarTest, ToolButtonsOpenTheirPopoverWithoutFlippingTheirState) {
    auto& b = show();
    const bool before = b.pressureMap->isOn();
    const auto storedBefore = defaults().integerForKey("pressureMapToggle");
    test::click(*b.pressureMap);
    ASSERT_TRUE(b.pressureMapPopover && b.pressureMapPopover->isShown());
    EXPECT_EQ(b.pressureMap->isOn(), before);
    menuBar.window->orderOut();  // the bar writes its state as it leaves
    settle();
    EXPECT_EQ(defaults().integerForKey("pressureMapToggle"), storedBefore);
}

// A tool button lit while its popover was open goes dark when the popover closes or is torn
// off with the pointer elsewhere (its leaving was not seen while the popover had the keys), and
// stays lit when the pointer is back on it.
TEST_F(MenuBarTest, ToolButtonsLetTheirHighlightGoWhenThePopoverGoes) {
    using IS = MenuButton::InteractionState;
    auto& b = show();
    struct Case {
        const char* name;
        MenuButton* button;
        std::shared_ptr<platform::Popover>* popover;
    } cases[] = {
        {"presets", b.presetsButton.get(), &b.presetsPopOver},
        {"pressure", b.pressureMap.get(), &b.pressureMapPopover},
        {"rulers", b.rulers.get(), &b.rulersToolPopover},
        {"perspective", b.perspective.get(), &b.perspectiveToolPopover},
    };
    const Point away{5, 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* how : {"closed", "torn off", "closed under the pointer"}) {
            SCOPED_TRACE(how);
            test::click(*c.button);
            ASSERT_TRUE(*c.popover && (*c.popover)->isShown());
            c.button->onHoverEnter();  // the pointer on the button as the popover opens
            const bool underPointer = std::string(how) == "closed under the pointer";
            platform::UIEvent::simulateMouseLocation(
                underPointer ? c.button->convertPointToScreen(test::centerOf(*c.button)) : away);
            if (std::string(how) == "torn off") {
                ASSERT_TRUE((*c.popover)->detach());
                EXPECT_EQ(c.button->interactionState, IS::None);
                if (auto window = (*c.popover)->detachedWindow()) window->close();
                (*c.popover)->close();
            } else {
                (*c.popover)->performClose();
                EXPECT_EQ(c.button->interactionState, underPointer ? IS::Hover : IS::None);
            }
            settle();
        }
    }
}

TEST_F(MenuBarTest, TheBarAndThePressurePopoverOnScreen) {
    settings().setPowerEnabled(true);
    settings().setPressureMapEnabled(true);
    settings().savePersistedSettings();
    auto& b = show();
    EXPECT_TRUE(test::saveScreenshot(*menuBar.window, "legacy-bar"));
    // Switched to dark and back while it is shown.
    platform::Color::setDarkAppearance(true);
    EXPECT_TRUE(test::saveScreenshot(*menuBar.window, "legacy-bar-dark"));
    platform::Color::setDarkAppearance(false);
    EXPECT_TRUE(test::saveScreenshot(*menuBar.window, "legacy-bar-light-again"));
    platform::Color::setDarkAppearance(std::nullopt);
    EXPECT_TRUE(b.powerToggle->isOn());

    test::click(*b.pressureMap);
    ASSERT_TRUE(b.pressureMapPopover && b.pressureMapPopover->isShown());
    auto controller = b.pressureMapViewController.lock();
    ASSERT_TRUE(controller);
    // The Bezier curve: chosen in the popover, it reaches the bar's button, the store and the engine.
    test::click(*controller->bezierMapButton);
    EXPECT_EQ(defaults().integerForKey("pressureMapType"), 1);
    EXPECT_EQ(b.pressureMap->pressureType, PressureMapTransferType::Bezier);
    EXPECT_EQ(settings().pressureMapType(), PressureMapTransferType::Bezier);
    EXPECT_TRUE(settings().pressureMapEnabled());
    EXPECT_EQ(AppCoordinator::shared().algorithmState.pressureMapType, PressureMapTransferType::Bezier);
    EXPECT_EQ(controller->tabView->indexOfSelectedTabViewItem(), 1);
    EXPECT_TRUE(test::saveScreenshot(*b.pressureMapPopover->window(), "legacy-pressure-popover"));
    test::click(*controller->drawMapButton);
    EXPECT_TRUE(test::saveScreenshot(*b.pressureMapPopover->window(), "legacy-pressure-popover-drawn"));
}

// Each tool popover dragged away from the bar: by its background, and the presets popover also by
// its title, it tears off, and its window follows the rest of the drag with the point the hand
// took hold of under the hand.
TEST_F(MenuBarTest, APopoverDraggedAwayTearsOffAndItsWindowFollowsTheHand) {
    auto& b = show();
    struct Case {
        const char* name;
        MenuButton* button;
        std::shared_ptr<platform::Popover>* popover;
        std::weak_ptr<ToolPopoverController>* content;  // the popover's, then the torn-off window's
        bool byTitle;
    } cases[] = {
        {"presets, by its title", b.presetsButton.get(), &b.presetsPopOver, &b.presetsViewController, true},
        {"presets, by its background", b.presetsButton.get(), &b.presetsPopOver, &b.presetsViewController, false},
        {"rulers", b.rulers.get(), &b.rulersToolPopover, &b.rulersToolViewController, false},
        {"perspective", b.perspective.get(), &b.perspectiveToolPopover, &b.perspectiveToolViewController, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::click(*c.button);
        ASSERT_TRUE(*c.popover && (*c.popover)->isShown());
        platform::Window& popoverWindow = *(*c.popover)->window();
        auto content = c.content->lock();
        ASSERT_TRUE(content);
        platform::View& root = *content->view();
        platform::Point hold{3, 3};  // a corner of the background
        if (c.byTitle) {
            auto* presets = dynamic_cast<PresetsViewController*>(content.get());
            ASSERT_TRUE(presets && presets->headerLabel);
            const platform::Rect title = presets->headerLabel->frame();
            hold = platform::Point{title.midX(), title.midY()};
        }
        const platform::Point start = root.convertPointToScreen(hold);
        auto hand = [&](platform::UIEventType type, platform::Point onScreen) {
            auto e = platform::UIEvent::mouse(type, onScreen - popoverWindow.frame().origin);
            e.locationOnScreen = onScreen;
            popoverWindow.sendEvent(e);
        };
        hand(platform::UIEventType::leftMouseDown, start);
        hand(platform::UIEventType::leftMouseDragged, start + platform::Point{10, -6});
        ASSERT_TRUE((*c.popover)->isDetached()) << "it did not tear off";
        auto torn = (*c.popover)->detachedWindow();
        ASSERT_TRUE(torn && torn.get() != &popoverWindow);
        if (c.popover == &b.presetsPopOver) {
            // The torn-off list is as wide as the popover and 40 points higher.
            const platform::Size content = b.presetsPopOver->contentSize();
            EXPECT_EQ(torn->frame().size, (platform::Size{content.width, content.height + 40}));
        }
        // Where the hand holds the torn-off window from the moment it came loose.
        const platform::Point held = start + platform::Point{10, -6} - torn->frame().origin;
        for (platform::Point to : {start + platform::Point{200, -150}, start + platform::Point{420, -300}}) {
            hand(platform::UIEventType::leftMouseDragged, to);
            EXPECT_EQ(torn->frame().origin, (to - held)) << "it does not follow the hand";
        }
        hand(platform::UIEventType::leftMouseUp, start + platform::Point{420, -300});
        settle();
        if (c.popover == &b.presetsPopOver) {
            const platform::Size content = b.presetsPopOver->contentSize();
            EXPECT_EQ(torn->frame().size, (platform::Size{content.width, content.height + 40})) << "after the release";
        }
        EXPECT_FALSE(popoverWindow.isVisible());
        EXPECT_TRUE(torn->isVisible());
        EXPECT_TRUE(torn->frame().contains(start + platform::Point{420, -300})) << "it is not under the hand";
        torn->close();
        settle();
    }
}

TEST_F(MenuBarTest, ATornOffToolWindowSwitchesTheTapOffOnlyWhileItIsKey) {
    settings().setPowerEnabled(true);
    settings().savePersistedSettings();
    auto& b = show();
    test::click(*b.pressureMap);
    ASSERT_TRUE(b.pressureMapPopover);
    ASSERT_TRUE(b.pressureMapPopover->detach());
    auto window = b.pressureMapPopover->detachedWindow();
    ASSERT_TRUE(window);
    EXPECT_NE(dynamic_cast<MenuDetachableWindow*>(window.get()), nullptr);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(tapEnabled());
    EXPECT_FALSE(ProxyGateState::shared().tapEnabled);
    EXPECT_TRUE(test::saveScreenshot(*window, "legacy-pressure-window"));
    // Another window takes the keys: the tap follows the power switch again.
    auto other = std::make_shared<MenuContainerWindow>(platform::Rect{0, 0, 50, 50}, platform::WindowStyle::borderless);
    other->makeKeyAndOrderFront();
    EXPECT_TRUE(tapEnabled());
    EXPECT_TRUE(ProxyGateState::shared().tapEnabled);
    // Closing it while key restores the tap as well.
    window->makeKeyWindow();
    EXPECT_FALSE(tapEnabled());
    window->close();
    EXPECT_TRUE(tapEnabled());
    other->close();
    // Leaving a torn-off popover never closes it: the bar only closes attached ones.
    b.pressureMapPopoverMouseExited();
    EXPECT_TRUE(b.pressureMapPopover->isDetached());
}

// While the bar is on screen a save elsewhere only makes its buttons and sliders show the stored
// settings: the active preset, the presets button, and a four-point perspective chosen in the
// panel (which the bar cannot show) stay. The bar's own power button saves too: the active
// preset and the presets button stay.
TEST_F(MenuBarTest, ASaveElsewhereOnlyRefreshesTheBarsControls) {
    settings().setPowerEnabled(true);
    settings().savePersistedSettings();
    auto& b = show();
    b.createPreset("Inking");
    const auto active = PresetManager(&defaults()).legacyPresets().back();
    b.presetSelected(*active->preset);
    PresetManager(&defaults()).setLastActivePreset(active);
    ASSERT_EQ(b.presetsButton->activationState, AS::Enabled);

    settings().setPerspectiveEnabled(true);
    settings().setPerspectiveToolType(PerspectiveToolType::FourPoint);
    settings().setPerspectiveFourPointData(points({{100, 100}, {900, 120}, {880, 700}, {120, 680}}));
    settings().setPressureBufferEnabled(true);
    settings().setGridOpacity(0.7);
    settings().savePersistedSettings();
    settle();
    const auto keepsThePreset = [&] {
        EXPECT_EQ(b.presetsButton->activationState, AS::Enabled);
        ASSERT_TRUE(PresetManager(&defaults()).lastActivePreset());
        EXPECT_EQ(PresetManager(&defaults()).lastActivePreset()->identifier, active->identifier);
    };
    keepsThePreset();
    EXPECT_EQ(overlayView().displayState, OverlayViewDisplayState::FourLockedPerspective);
    EXPECT_EQ(tools().currentPerspectiveToolType, PerspectiveToolType::FourPoint);
    EXPECT_TRUE(tools().currentPerspectiveEnabled);
    EXPECT_EQ(settings().perspectiveToolType(), PerspectiveToolType::FourPoint);
    EXPECT_EQ(defaults().integerForKey("perspectiveToolType"), 4);
    ASSERT_TRUE(settings().perspectiveFourPointData());
    EXPECT_EQ(settings().perspectiveFourPointData()->size(), 4u);
    EXPECT_TRUE(b.pressureBuffer->isOn()) << "the bar shows what the panel saved";
    EXPECT_TRUE(b.perspective->isOn());

    test::click(*b.powerToggle);
    settle();
    EXPECT_FALSE(settings().powerEnabled());
    test::click(*b.powerToggle);
    settle();
    EXPECT_TRUE(settings().powerEnabled());
    keepsThePreset();
}

// The bar's power button switches the guides off and on again; whichever perspective the panel
// chose comes back as it was shown, the four-point one included (which the bar cannot choose).
TEST_F(MenuBarTest, PowerOffAndOnBringsBackThePerspectiveShownBefore) {
    const struct {
        PerspectiveToolType tool;
        OverlayViewDisplayState shown;
    } cases[] = {
        {PerspectiveToolType::PreciseAngles, OverlayViewDisplayState::None},
        {PerspectiveToolType::OnePoint, OverlayViewDisplayState::OneLockedPerspective},
        {PerspectiveToolType::TwoPoint, OverlayViewDisplayState::TwoLockedPerspective},
        {PerspectiveToolType::ThreePoint, OverlayViewDisplayState::ThreeLockedPerspective},
        {PerspectiveToolType::FourPoint, OverlayViewDisplayState::FourLockedPerspective},
    };
    settings().setPowerEnabled(true);
    settings().savePersistedSettings();
    auto& b = show();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        settings().setPerspectiveEnabled(true);
        settings().setPerspectiveToolType(c.tool);
        settings().savePersistedSettings();
        settle();
        ASSERT_EQ(overlayView().displayState, c.shown);
        test::click(*b.powerToggle);
        settle();
        EXPECT_EQ(overlayView().displayState, OverlayViewDisplayState::None) << "power off hides the guides";
        test::click(*b.powerToggle);
        settle();
        EXPECT_TRUE(settings().powerEnabled());
        EXPECT_TRUE(settings().perspectiveEnabled());
        EXPECT_TRUE(b.perspective->isOn());
        EXPECT_EQ(overlayView().displayState, c.shown);
        EXPECT_EQ(tools().currentPerspectiveToolType, c.tool);
    }
}

// The stages a guide tool parked come back once, when that tool goes from on to off; a stage the
// user switched off afterwards stays off through preset applications with the tools off and
// through saves elsewhere.
TEST_F(MenuBarTest, AStageSwitchedOffStaysOffThroughPresetsAndSaves) {
    auto& b = show();
    test::click(*b.positionAverage);
    b.rulersToolSelected(RulersToolType::TwoPoint, AS::Enabled);
    EXPECT_FALSE(b.positionAverage->isOn()) << "parked";
    b.rulersToolSelected(RulersToolType::TwoPoint, AS::Disabled);
    EXPECT_TRUE(b.positionAverage->isOn()) << "brought back when the ruler went off";
    test::click(*b.positionAverage);
    ASSERT_FALSE(b.positionAverage->isOn());

    auto preset = PersistencyManager(&defaults()).makePresetFromStoredSettings();
    ASSERT_TRUE(preset);
    preset->rulersToggle = 0;
    preset->perspectiveToggle = 0;
    preset->positionAverageToggle = 0;
    for (int i = 0; i < 2; ++i) {
        b.applyPreset(*preset, false);
        settings().savePersistedSettings();
        settle();
        EXPECT_FALSE(b.positionAverage->isOn()) << i;
        EXPECT_EQ(defaults().integerForKey("positionAverageToggle"), 0) << i;
        EXPECT_FALSE(settings().positionAverageEnabled()) << i;
    }
    // Switching the ruler off when it was not on brings nothing back either.
    b.rulersToolSelected(RulersToolType::TwoPoint, AS::Disabled);
    EXPECT_FALSE(b.positionAverage->isOn());
    // A stage switched on while the ruler is on drops what the ruler parked.
    test::click(*b.positionPull);
    b.rulersToolSelected(RulersToolType::OnePoint, AS::Enabled);
    test::click(*b.positionAverage);
    EXPECT_FALSE(b.rulers->isOn());
    test::click(*b.positionAverage);
    b.rulersToolSelected(RulersToolType::OnePoint, AS::Disabled);
    EXPECT_FALSE(b.positionPull->isOn());
}

// The bar writes only what its own edit changed: an edit in the panel saved in the same turn of
// the loop, before the bar has caught up with it, is kept.
TEST_F(MenuBarTest, ABarPressInTheSameTurnAsAPanelEditKeepsThePanelsEdit) {
    auto& b = show();
    settings().setPressureBufferEnabled(true);
    settings().setTiltSmoothSlider(0.9);
    settings().savePersistedSettings();
    ASSERT_FALSE(b.pressureBuffer->isOn()) << "the bar follows on the next turn";
    test::click(*b.positionAverage);
    auto& slider = *b.sliderFor(MenufunctionalityType::RotationSmooth);
    slider.setDoubleValue(0.2);
    b.didChangeMenuSlider(slider, InteractionState::None);
    settle();
    EXPECT_TRUE(settings().pressureBufferEnabled());
    EXPECT_DOUBLE_EQ(settings().tiltSmoothSlider(), 0.9);
    EXPECT_EQ(defaults().integerForKey("pressureBufferToggle"), 1);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("tiltSmoothSlider"), 0.9);
    EXPECT_TRUE(settings().positionAverageEnabled()) << "and the bar's own edits arrive";
    EXPECT_DOUBLE_EQ(settings().rotationSmoothSlider(), 0.2);
    EXPECT_TRUE(b.pressureBuffer->isOn());
    EXPECT_DOUBLE_EQ(b.sliderFor(MenufunctionalityType::TiltSmooth)->doubleValue(), 0.9);
}

}  // namespace
}  // namespace nw
