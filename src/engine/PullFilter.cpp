#include "engine/PullFilter.h"

#include "engine/FilterMath.h"

namespace nw {

FilterPoint PullFilter::process(double, double x, double y) {
    if (isFirst_) {
        isFirst_ = false;
        previousX_ = x;
        previousY_ = y;
        return {x, y};
    }
    const double d = length(x - previousX_, y - previousY_);
    if (!(d > radius_)) return {previousX_, previousY_};  // within the string, or a NaN sample
    previousX_ = (previousX_ * radius_ - x * radius_ + x * d) / d;
    previousY_ = (previousY_ * radius_ - y * radius_ + y * d) / d;
    return {previousX_, previousY_};
}

void PullFilter::reset() {
    previousX_ = 0;
    previousY_ = 0;
    isFirst_ = true;
}

}  // namespace nw
