#pragma once
// The points of the vanishing-point tools (one to four vanishing points), their edge handles and
// the steps the application core runs on them: restore, default layouts, saving, and the edge
// handles of points beyond the active screen. The tools' pen handling and drawing build on it.
// `screen` is the active screen's rectangle in view coordinates. Main thread only.
#include <array>
#include <memory>
#include <optional>

#include "platform/Geometry.h"
#include "settings/RulerPoint.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class SettingsStore;

class VanishingPointState final {
public:
    bool fourPointBentRaysEnabled = false;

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

    void restoreOnePointPerspective(const RulerPointList& points, const platform::Rect& screen);
    void restoreTwoPointPerspective(const RulerPointList& points, const platform::Rect& screen);
    void restoreThreePointPerspective(const RulerPointList& points, const platform::Rect& screen);
    void restoreFourPointPerspective(const RulerPointList& points, const platform::Rect& screen);
    RulerPointList defaultOnePointPerspective(const platform::Rect& screen);
    RulerPointList defaultTwoPointPerspective(const platform::Rect& screen);
    RulerPointList defaultThreePointPerspective(const platform::Rect& screen);
    RulerPointList defaultFourPointPerspective(const platform::Rect& screen);
    // Store the tool's points under their key and hand what was stored to the settings.
    void saveOnePointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const;
    void saveTwoPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const;
    void saveThreePointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const;
    void saveFourPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const;
    // All three ThreePoint vanishing points, or nothing.
    std::optional<RulerPointList> threePointPerspectivePoints() const;
    void clearFourPointPerspective();

    // The handle of a point beyond the screen: where the segment from the screen's centre to the
    // point leaves the screen; none for a point on the screen.
    static void updateOffscreenHandle(const std::shared_ptr<RulerPoint>& point, std::shared_ptr<RulerPoint>& handle,
                                      const platform::Rect& screen);
    void updateTwoPointEdgeHandles(const platform::Rect& screen);
    void updateThreePointEdgeHandles(const platform::Rect& screen);
    void keepFourPointAxesPerpendicular(bool movedFirst);
    void updateFourPointDerivedPoints(const platform::Rect& screen);
};

}  // namespace nw
