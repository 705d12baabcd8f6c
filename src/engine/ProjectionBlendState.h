#pragma once
// The blend of the catch-up filters: how much of the raw input replaces the smoothed value while
// a falling quantity is projected to reach zero within the horizon, ramped in and out over a few
// samples with hysteresis.
namespace nw {

struct ProjectionBlendState {
    double blend = 0;  // weight of the raw input, 0...1
    long long aboveReleaseSamples = 0;

    // timeToZero may be +infinity (no zero ahead).
    void update(double timeToZero, double horizon, double hysteresisRatio, int rampSamples);
};

// Time until `value` reaches zero along `trendPerUnit`; +infinity unless it is positive and falling.
double projectedTimeToZero(double value, double trendPerUnit);

}  // namespace nw
