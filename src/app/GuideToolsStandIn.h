#pragma once
// The guide tools' module-level state and the operations the application core calls on them
// (restoring, default layouts, saving, edge handles), until the guide tools themselves land.
// Positions are overlay view coordinates (origin bottom-left of the active screen, y up); the
// operations that depend on the active screen take its rectangle in those coordinates.
// Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "settings/Angle.h"
#include "settings/RulerPoint.h"
#include "settings/ToolTypes.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class SettingsStore;

struct GuideToolState {
    // Dispatch guards, set from the settings.
    bool currentRulersEnabled = false;
    RulersToolType currentRulersToolType = RulersToolType::TwoPoint;
    bool currentPerspectiveEnabled = false;
    PerspectiveToolType currentPerspectiveToolType = PerspectiveToolType::PreciseAngles;
    bool fourPointBentRaysEnabled = false;

    // Precise angles: six rays, 0° and 90° on, four unused.
    AngleList preciseAngles;

    // Rulers.
    std::shared_ptr<RulerPoint> oneLockRulerAnchor;
    std::shared_ptr<RulerPoint> oneLockRulerSecond;
    std::array<std::shared_ptr<RulerPoint>, 2> twoLockRulerEnds;
    std::array<std::shared_ptr<RulerPoint>, 2> twoLockRulerFurther;
    std::optional<platform::Point> twoLockRulerDirection;
    std::array<std::shared_ptr<RulerPoint>, 2> bendyEnds;
    std::array<platform::Point, 2> bendyHandlebars;  // each control point's offset from its end
    std::array<std::shared_ptr<RulerPoint>, 3> circularPoints;

    // Perspective.
    std::shared_ptr<RulerPoint> onePointVanishingPoint;
    std::shared_ptr<RulerPoint> onePointEdgeHandle;
    std::array<std::shared_ptr<RulerPoint>, 2> twoPointVanishingPoints;
    std::array<std::shared_ptr<RulerPoint>, 2> twoPointEdgeHandles;
    std::array<std::shared_ptr<RulerPoint>, 3> threePointVanishingPoints;
    std::array<std::shared_ptr<RulerPoint>, 3> threePointEdgeHandles;
    // Centre, first and second axis point.
    std::array<std::shared_ptr<RulerPoint>, 3> fourPointPerspectivePoints;
    std::array<std::optional<platform::Point>, 2> fourPointMirroredPoints;
    std::array<std::shared_ptr<RulerPoint>, 5> fourPointEdgeHandles;
    std::optional<int> fourPointHighlightIndex;
};

GuideToolState& guideTools();

// The six default precise-angle rays.
AngleList defaultPreciseAngles();

namespace guides {

// Rulers.
void restoreTwoLockRuler(const RulerPointList& points);
void resetBendyRuler();
void restoreBendyRuler(const RulerPointList& points, const std::optional<std::vector<platform::Point>>& handlebars);
void clearCircularRuler();
void restoreCircularRuler(const RulerPointList& points);

// Perspective. `screen` is the active screen's rectangle in view coordinates.
void restoreOnePointPerspective(const RulerPointList& points, const platform::Rect& screen);
void restoreTwoPointPerspective(const RulerPointList& points, const platform::Rect& screen);
void restoreThreePointPerspective(const RulerPointList& points, const platform::Rect& screen);
void restoreFourPointPerspective(const RulerPointList& points, const platform::Rect& screen);
RulerPointList defaultOnePointPerspective(const platform::Rect& screen);
RulerPointList defaultTwoPointPerspective(const platform::Rect& screen);
RulerPointList defaultThreePointPerspective(const platform::Rect& screen);
RulerPointList defaultFourPointPerspective(const platform::Rect& screen);
// Store the tool's points under their key and assign them to the store.
void saveTwoPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings);
void saveFourPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings);
// All three ThreePoint vanishing points, or nothing.
std::optional<RulerPointList> threePointPerspectivePoints();
void clearFourPointPerspective();

// Edge handles of vanishing points outside the active screen.
void updateOffscreenHandle(const std::shared_ptr<RulerPoint>& point, std::shared_ptr<RulerPoint>& handle,
                           const platform::Rect& screen);
void updateTwoPointEdgeHandles(const platform::Rect& screen);
void updateThreePointEdgeHandles(const platform::Rect& screen);
void keepFourPointAxesPerpendicular(bool movedFirst);
void updateFourPointDerivedPoints(const platform::Rect& screen);

}  // namespace guides
}  // namespace nw
