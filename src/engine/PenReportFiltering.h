#pragma once
// What the tablet report pipeline needs of the filter chain. Every call is atomic on its own.
#include <optional>

#include "engine/StylusPositionFilter.h"

namespace nw {

class PenReportFiltering {
public:
    virtual ~PenReportFiltering() = default;

    virtual bool isPositionStageActive() const = 0;
    virtual bool isPressureStageActive() const = 0;
    virtual bool isTiltStageActive() const = 0;
    // Ends a stroke's history (at pen down and pen up).
    virtual void reset() = 0;
    // Gives the stroke its own modulation seed (at pen down, after reset()).
    virtual void beginStroke() = 0;
    virtual FilterPoint processPosition(double timestamp, double x, double y) = 0;
    virtual double processPressure(double timestamp, double pressure, bool applyMapping) = 0;
    virtual FilterPoint processTilt(double timestamp, double x, double y) = 0;
    // The learned sample interval in seconds; absent with nominal timing.
    virtual std::optional<double> sampleIntervalEstimate() const = 0;
};

}  // namespace nw
