/*
 * Fills a store with known values and lists the persisted properties in which two stores differ.
 * The comparison turns both values of a property into text through the describe overloads and
 * compares the texts, so objects held by pointer are judged by content. Properties that the store
 * declares transient are left out. The filling is written by hand, whereas the comparison is
 * generated from the store's own property list.
 */
#include "settings/support/SettingsTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

namespace nw::test {

namespace {

using platform::Point;
using platform::Size;

std::string describe(bool v) { return v ? "true" : "false"; }
std::string describe(std::int64_t v) { return std::to_string(v); }
// An exact overload is needed for this type: an unsigned 32-bit value converts equally well to
// bool, 64-bit integer and double, and the call would be ambiguous.
std::string describe(std::uint32_t v) { return std::to_string(v); }
// Seventeen significant digits give different doubles different texts, so no small difference is
// lost. The longest result, such as -1.7976931348623157e+308, has 24 characters and fits the
// buffer.
std::string describe(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}
// The quotes keep a string apart from the markers used below: an optional holding the text none
// prints with quotes, an empty one without.
std::string describe(const std::string& v) { return "\"" + v + "\""; }
template <class E>
    requires std::is_enum_v<E>
std::string describe(E v) {
    return std::to_string(static_cast<int>(v));
}
std::string describe(Point p) { return toString(p); }
std::string describe(Size s) { return toString(s); }
// The colour space is part of the text, so equal components in different spaces count as a
// difference.
std::string describe(const platform::ArchivedColor& c) {
    return describe(static_cast<std::int64_t>(c.space)) + " " + describe(c.red) + " " + describe(c.green) + " " +
           describe(c.blue) + " " + describe(c.alpha);
}
template <class T>
    requires requires(const T& t) { t.toJson(); }
std::string describe(const T& v) {
    return v.toJson().dump();
}
// Looks through the pointer, because two stores hold separate objects and comparing addresses
// would report equal points as different.
template <class T>
std::string describe(const std::shared_ptr<T>& p) {
    return p ? p->toJson().dump() : "null";
}
// An element's overload must be declared above this template: for standard and built-in types,
// argument-dependent lookup does not search this namespace. The comma after each element keeps
// neighbours apart, so 1 and 23 print as [1,23,] and not like 12 and 3.
template <class T>
std::string describe(const std::vector<T>& list) {
    std::string s = "[";
    for (const auto& e : list) s += describe(e) + ",";
    return s + "]";
}
// Comes last so that it can see all the overloads above, including the one for lists.
template <class T>
std::string describe(const std::optional<T>& v) {
    return v ? describe(*v) : "none";
}


bool isTransient(const std::string& name) {
    const auto& transient = SettingsStore::transientProperties();
    return std::find(transient.begin(), transient.end(), name) != transient.end();
}

// Creates new points on each call, so no two properties share an object. The direction has length
// 1, since 0.36 + 0.64 = 1.
RulerPointList rulerPoints(std::initializer_list<Point> positions) {
    RulerPointList list;
    for (const auto& p : positions) {
        auto r = std::make_shared<RulerPoint>();
        r->position = p;
        r->direction = {0.6, 0.8};
        r->state = RulerPoint::State::Locked;
        list.push_back(r);
    }
    return list;
}

}  // namespace

// Values must lie within the ranges the setters enforce, or a different value would be stored than
// the one written here. A property added to the store needs a line here too; left at its initial
// value in both stores, it would compare equal even if saving or loading dropped it.
void fillWithDistinctValues(SettingsStore& s) {
    s.setShowHelperLines(true);
    s.setIndicatorAlpha(0.75);
    s.setIndicatorColor(platform::ArchivedColor::calibratedRGB(0.25, 0.5, 0.75, 0.875));
    s.setDeactivateOnEraser(true);
    s.setAutomaticFocusSwitching(true);
    s.setAllowSyntheticMouseEvents(true);
    s.setAutoCollapseMenu(true);
    s.setLaunchOnStartup(true);
    s.setUseHIDVirtualDevice(true);
    s.setSkinMode(2);
    s.setWindowPosition(Point(12.5, 40));
    s.setWindowPositionRelative(Point(-3, 7.25));
    // The eight strengths all differ, so two of them exchanged on the way through storage would
    // show up.
    s.setPositionPullSlider(0.11);
    s.setPositionStringSlider(0.22);
    s.setPositionGravitySlider(0.33);
    s.setPositionAverageSlider(0.44);
    s.setPressureBufferSlider(0.55);
    s.setPressureAverageSlider(0.66);
    s.setRotationSmoothSlider(0.77);
    s.setTiltSmoothSlider(0.88);
    s.setPositionPullEnabled(true);
    s.setPositionStringEnabled(true);
    s.setPositionGravityEnabled(true);
    s.setPositionAverageEnabled(true);
    s.setPressureBufferEnabled(true);
    s.setPressureAverageEnabled(true);
    s.setRotationSmoothEnabled(true);
    s.setTiltSmoothEnabled(true);
    s.setPressureMapEnabled(true);
    s.setPressureMapType(PressureMapTransferType::Graph);
    s.setLinearMapBreakPoints(BreakpointList{std::make_shared<Breakpoint>(Point(0, 0.1)),
                                             std::make_shared<Breakpoint>(Point(1, 0.9))});
    s.setBezierMapBreakPoints(BreakpointList{std::make_shared<Breakpoint>(Point(0, 0)),
                                             std::make_shared<Breakpoint>(Point(1, 1))});
    s.setBezierMapHandles(HandleList{std::make_shared<Handle>(Point(0.2, 0.6)), std::make_shared<Handle>(Point(0.7, 0.3))});
    std::vector<double> graph(40);
    // Dividing by 39.0 makes the 40 values run from 0 to exactly 1; an integer divisor would turn
    // all but the last into 0.
    for (int i = 0; i < 40; ++i) graph[static_cast<std::size_t>(i)] = i / 39.0;
    s.setGraphMapValues(graph);
    s.setPressureMapGamma(1.8);
    s.setPressureMapNoise(0.3);
    s.setPressureMapGrain(0.25);
    s.setPressureMapParametricFunction(3);
    s.setRulersEnabled(true);
    s.setRulersToolType(RulersToolType::Circular);
    s.setRulersMagnetSlider(0.4);
    // This property holds a single point, so the one element is taken out of the list.
    s.setOneLockRulerPoint(rulerPoints({{10, 20}}).front());
    s.setTwoLockRulerPoints(rulerPoints({{1, 2}, {3, 4}}));
    s.setBendyRulerPoints(rulerPoints({{5, 6}, {7, 8}}));
    s.setCircularRulerPoints(rulerPoints({{9, 10}, {11, 12}, {13, 14}}));
    s.setBezierRulerPoints(rulerPoints({{15, 16}, {17, 18}}));
    s.setBezierRulerHandlebars(std::vector<Point>{{1.5, -2}, {30, 40}});
    s.setPerspectiveEnabled(true);
    s.setPerspectiveToolType(PerspectiveToolType::ThreePoint);
    s.setPerspectiveMagnetSlider(0.6);
    s.setPerspectivePreciseAnglesData(AngleList{std::make_shared<Angle>(GridRulersAngleState::Enabled, 30.0),
                                                std::make_shared<Angle>(GridRulersAngleState::None, std::nullopt)});
    s.setPerspectiveOnePointData(rulerPoints({{100, 100}}));
    s.setPerspectiveTwoPointData(rulerPoints({{50, 60}, {150, 160}}));
    s.setPerspectiveThreePointData(rulerPoints({{1, 1}, {2, 2}, {3, 3}}));
    s.setPerspectiveFourPointData(rulerPoints({{0, 0}, {200, 0}, {0, 200}}));
    s.setPerspectiveFourPointBentRays(true);
    s.setPerspectiveRayAmount(92);
    s.setGridsSubDivisions(3);
    // The identifiers are fixed so that two filled stores have equal guides. The parsed results
    // are dereferenced unchecked, so both texts must stay valid.
    s.setGridsGuides(std::vector<GridGuide>{
        {*platform::Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), 12.5, true},
        {*platform::Uuid::fromString("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"), 80, false}});
    s.setGridsLineColor("#00FF00");
    s.setFrameEnabled(true);
    s.setGridEnabled(true);
    s.setGridSizeMode(1);
    s.setGridSize(24);
    s.setGridDivisionsX(6);
    s.setGridDivisionsY(5);
    s.setGridOpacity(0.7);
    s.setSubGridDivisions(4);
    s.setGridStyle(1);
    s.setGridSnapEnabled(true);
    s.setFrameBoundsOrigin(Point(321.5, 123.25));
    s.setFrameBoundsSize(Size(640, 480));
    s.setFramePaddingMode(1);
    s.setFramePaddingTop(10);
    s.setFramePaddingRight(20);
    s.setFramePaddingBottom(30);
    s.setFramePaddingLeft(40);
    s.setFrameGuideType(7);
    s.setFrameGuideSubVariant(2);
    s.setFrameGuideFlipH(true);
    s.setFrameGuideFlipV(true);
    s.setFrameGuideRotation(90);
    s.setFrameShowRulers(true);
    // The largest unsigned 32-bit number, which a signed 32-bit step in between could not
    // represent.
    s.setFrameActiveDisplayID(4294967295u);
    s.setFrameColorR(0.1);
    s.setFrameColorG(0.2);
    s.setFrameColorB(0.3);
    s.setFrameAlpha(0.4);
    s.setGridColorR(0.5);
    s.setGridColorG(0.6);
    s.setGridColorB(0.7);
    s.setV4SectionVisiblePresets(false);
    s.setV4SectionVisibleRecordingPlayback(false);
    s.setV4SectionVisibleSmoothing(false);
    s.setV4SectionVisiblePressureMapping(false);
    s.setV4SectionVisibleRulers(false);
    s.setV4SectionVisiblePerspective(false);
    s.setV4SectionVisibleGrids(false);
    s.setV4SectionVisibleModulation(false);
    s.setV4ExpandedSectionsRaw({"smoothing", "grids"});
    s.setV4AutoCollapse(false);
    s.setV4HoverExpandDelay(1.25);
    s.setV4RememberPosition(false);
    s.setAppChooserMode(1);
    s.setAppChooserBundleIDs({"org.example.paint", "org.example.draw"});
    SmoothingSlotConfiguration slots;
    // One slot is enabled and the other disabled, with different algorithms and strengths, so both
    // the flag and the order of the slots matter in a comparison.
    slots.positionSlots = {SlotAssignment{FilterAlgorithmID::oneEuro, 0.4, true},
                           SlotAssignment{FilterAlgorithmID::pull, 0.9, false}};
    slots.pressureSlot = SlotAssignment{FilterAlgorithmID::pressureBuffer, 0.5, true};
    s.setV4SmoothingSlots(slots);
    ModulationConfiguration modulation;
    modulation.pressure = ModulationSlot{ModulationSource::grain, ModulationMode::scale, 0.35, true};
    s.setV4ModulationConfig(modulation);
    // Turning the power on can also run the suspension hook and post an active state change; by
    // now all the other values are in place.
    s.setPowerEnabled(true);
}

// Returns the names in the order of the property list, or an empty list when the two stores agree.
std::vector<std::string> differingPersistedProperties(const SettingsStore& a, const SettingsStore& b) {
    std::vector<std::string> names;
// Expanded once for each entry of the property list, with type and initial unused. A new property
// is thus compared without a change here, but its type needs a matching describe overload or the
// code does not compile.
#define NW_COMPARE(type, name, Name, initial) \
    if (!isTransient(#name) && describe(a.name()) != describe(b.name())) names.push_back(#name);
    NW_SETTINGS_PROPERTIES(NW_COMPARE)
#undef NW_COMPARE
    return names;
}

}  // namespace nw::test
