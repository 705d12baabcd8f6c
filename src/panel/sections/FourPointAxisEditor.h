#pragma once
// The four-point tool's axis lengths: H (the centre to H-VP) and V (the centre to V-VP), in
// whole points 0...20000. A typed or dragged length moves that axis point along its axis (along
// the tilt's axis when it lies on the centre); the overlay keeps the other axis perpendicular.
// Shows what the overlay stored last and refreshes on every change of the user defaults.
#include <QWidget>

#include "panel/sections/VanishingPointEditorRules.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class IntDragField;

class FourPointAxisEditor final : public QWidget {
public:
    FourPointAxisEditor(bool isActive, const platform::UserDefaults& defaults, QWidget* parent = nullptr);

    double tiltDeg() const { return tiltDeg_; }
    std::int64_t hDist() const { return hDist_; }
    std::int64_t vDist() const { return vDist_; }
    IntDragField* hField() const { return hField_; }
    IntDragField* vField() const { return vField_; }

    // Moves axis point `axis` (1 H-VP, 2 V-VP) to `distance` from the centre; nothing without a
    // stored centre and both axis points.
    void applyDistance(int axis, std::int64_t distance, bool live);
    // Takes the lengths and the tilt from the stored points; keeps them without three points.
    void loadFromStoredPoints();

private:
    const platform::UserDefaults& defaults_;
    double tiltDeg_ = 0;
    std::int64_t hDist_ = 200;
    std::int64_t vDist_ = 200;
    IntDragField* hField_;
    IntDragField* vField_;
    platform::ObserverToken defaultsObserver_;
};

}  // namespace nw
