#include "engine/RunningAveragePositionFilter.h"

namespace nw {

FilterPoint RunningAveragePositionFilter::process(double, double x, double y) {
    if (isFirst_) {
        isFirst_ = false;
        previousX_ = x;
        previousY_ = y;
        return {x, y};
    }
    previousX_ = alpha_ * previousX_ + (1 - alpha_) * x;
    previousY_ = alpha_ * previousY_ + (1 - alpha_) * y;
    return {previousX_, previousY_};
}

void RunningAveragePositionFilter::reset() {
    previousX_ = 0;
    previousY_ = 0;
    isFirst_ = true;
}

}  // namespace nw
