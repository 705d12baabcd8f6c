#pragma once
// The mapping the Wacom driver really applies, learned by comparing the unit positions the
// proxy sent with the cursor locations the driver made from them: per axis a least-squares line
// screen = intercept + slope × unit over exponentially decayed sums (a sample's weight halves
// after about 346 newer ones).
#include <optional>

#include "hid/TabletDisplayMapping.h"

namespace nw {

struct TabletDisplayCalibration {
    struct Axis {
        double n = 0;    // decayed weight
        double sx = 0;   // of the sent unit coordinate u
        double sy = 0;   // of the observed screen coordinate s (points)
        double sxx = 0;  // of u²
        double sxy = 0;  // of u × s
        friend bool operator==(const Axis&, const Axis&) = default;
    };

    static constexpr double decay = 0.998;
    // Fewer samples, or less spread than a variance of 0.0004 (a standard deviation of 2 % of
    // the tablet), give no fit.
    static constexpr int minimumSamples = 40;
    static constexpr double minimumVariance = 0.0004;

    Axis x;
    Axis y;
    int sampleCount = 0;

    // One sent unit position and the location the driver put the cursor at. Non-finite values
    // are skipped.
    void add(double nx, double ny, platform::Point location);
    // The learned mapping, or none while the samples are too few, too narrow, or give a slope
    // outside half to twice the reference size or an intercept more than one reference size
    // away from its origin.
    std::optional<TabletDisplayMapping> fittedMapping(const TabletDisplayMapping& reference) const;

    friend bool operator==(const TabletDisplayCalibration&, const TabletDisplayCalibration&) = default;
};

}  // namespace nw
