#pragma once
// A smoothing filter for a pair of values: the pen position in screen points or the two
// normalised tilt axes.
#include <string>

namespace nw {

struct FilterPoint {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const FilterPoint&, const FilterPoint&) = default;
};

class StylusPositionFilter {
public:
    virtual ~StylusPositionFilter() = default;
    virtual const std::string& name() const = 0;
    virtual FilterPoint process(double timestamp, double x, double y) = 0;
    virtual void reset() = 0;
};

}  // namespace nw
