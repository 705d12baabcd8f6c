#pragma once
// A smoothing filter for one stream of values (pressure, rotation, or one axis of a pair).
// Filters are shared by pointer and mutated in place; they have no locks of their own.
#include <string>

namespace nw {

class StylusFilter {
public:
    virtual ~StylusFilter() = default;
    // The stage label.
    virtual const std::string& name() const = 0;
    // Feeds one sample (timestamp in seconds) and returns the filtered value.
    virtual double process(double timestamp, double value) = 0;
    // Forgets all history; the next sample is treated as the first.
    virtual void reset() = 0;
};

}  // namespace nw
