/*
 * Writes sample values through the setters of a store the caller owns, building the ruler settings
 * from short lists of locked points. Each of those settings gets its own call to rulerPoints(), so
 * no two start out sharing a point object. The older preset list's benchmark calls fill() once,
 * then replaces some of the rulers for each preset it captures.
 */
#pragma once
// A store that holds a value for every optional setting, as after a session of edits: what the
// save benchmarks write.
#include <memory>

#include "settings/SettingsStore.h"

namespace nw::bench {

using nw::platform::Point;

// Each point is a new object, so a caller may move one without changing another list. x rises and
// y falls by one per point: a count of 3 gives (100, 200), (101, 199) and (102, 198); zero gives
// an empty list.
inline nw::RulerPointList rulerPoints(int count) {
    nw::RulerPointList list;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_shared<nw::RulerPoint>();
        p->position = {100.0 + i, 200.0 - i};
        p->state = nw::RulerPoint::State::Locked;
        list.push_back(p);
    }
    return list;
}

inline void fill(nw::SettingsStore& s) {
    s.setIndicatorColor(nw::platform::ArchivedColor::calibratedRGB(0.2, 0.4, 0.6));
    s.setWindowPosition(Point(10, 20));
    s.setWindowPositionRelative(Point(1, 2));
    s.setLinearMapBreakPoints(nw::BreakpointList{std::make_shared<nw::Breakpoint>(Point(0, 0)),
                                                 std::make_shared<nw::Breakpoint>(Point(1, 1))});
    s.setBezierMapBreakPoints(nw::BreakpointList{std::make_shared<nw::Breakpoint>(Point(0, 0)),
                                                 std::make_shared<nw::Breakpoint>(Point(1, 1))});
    s.setBezierMapHandles(nw::HandleList{std::make_shared<nw::Handle>(Point(0.3, 0.2)),
                                         std::make_shared<nw::Handle>(Point(0.7, 0.8))});
    // The parentheses matter: they make forty values of 0.5, where braces would make the two
    // values 40 and 0.5.
    s.setGraphMapValues(std::vector<double>(40, 0.5));
    // This setting takes a single point; front() needs a list that is not empty, so the count must
    // be at least 1.
    s.setOneLockRulerPoint(rulerPoints(1).front());
    s.setTwoLockRulerPoints(rulerPoints(2));
    s.setBendyRulerPoints(rulerPoints(2));
    s.setCircularRulerPoints(rulerPoints(3));
    s.setBezierRulerPoints(rulerPoints(2));
    s.setBezierRulerHandlebars(std::vector<Point>{{10, 10}, {-10, 5}});
    s.setPerspectivePreciseAnglesData(nw::AngleList{std::make_shared<nw::Angle>(nw::GridRulersAngleState::Enabled, 0.0),
                                                    std::make_shared<nw::Angle>(nw::GridRulersAngleState::Enabled, 90.0)});
    s.setPerspectiveOnePointData(rulerPoints(1));
    s.setPerspectiveTwoPointData(rulerPoints(2));
    s.setPerspectiveThreePointData(rulerPoints(3));
    s.setPerspectiveFourPointData(rulerPoints(3));
    s.setGridsGuides(std::vector<nw::GridGuide>{nw::GridGuide::make(100, true), nw::GridGuide::make(50, false)});
    nw::SmoothingSlotConfiguration slots;
    slots.positionSlots = {{nw::FilterAlgorithmID::oneEuro, 0.5, true}, {nw::FilterAlgorithmID::pull, 0.3, true}};
    slots.pressureSlot = nw::SlotAssignment{nw::FilterAlgorithmID::pressureBuffer, 0.5, true};
    slots.tiltSlot = nw::SlotAssignment{nw::FilterAlgorithmID::tiltAverage, 0.5, true};
    slots.rotationSlot = nw::SlotAssignment{nw::FilterAlgorithmID::rotationAverage, 0.5, true};
    s.setV4SmoothingSlots(slots);
    nw::ModulationConfiguration modulation;
    // Only the pressure target is assigned; the others stay as the default configuration has them.
    modulation.pressure = nw::ModulationSlot{nw::ModulationSource::noise, nw::ModulationMode::scale, 0.2, true};
    s.setV4ModulationConfig(modulation);
}

}  // namespace nw::bench
