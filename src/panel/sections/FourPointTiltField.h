#pragma once
// The four-point tool's tilt: the turn of the H axis in whole degrees, -90...90 (positive
// clockwise). Every typed or dragged value puts H-VP at its present distance along the turned
// axis; the overlay re-places V-VP perpendicular. Shows what the overlay stored last and
// refreshes on every change of the user defaults.
#include <QWidget>

#include "panel/sections/VanishingPointEditorRules.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class IntDragField;

class FourPointTiltField final : public QWidget {
public:
    FourPointTiltField(double tiltDeg, std::int64_t hDist, const platform::UserDefaults& defaults,
                       QWidget* parent = nullptr);

    double tiltDeg() const { return tiltDeg_; }
    std::int64_t hDist() const { return hDist_; }
    IntDragField* field() const { return field_; }

    // Turns the H axis to `tilt` degrees; nothing without an overlay or three stored points.
    void applyTilt(std::int64_t tilt);
    // Takes the H length and the tilt from the stored points; keeps them without three points.
    void loadFromStoredPoints();

private:
    const platform::UserDefaults& defaults_;
    double tiltDeg_;
    std::int64_t hDist_;
    IntDragField* field_;
    platform::ObserverToken defaultsObserver_;
};

}  // namespace nw
