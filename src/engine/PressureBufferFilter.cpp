#include "engine/PressureBufferFilter.h"

#include <algorithm>

namespace nw {

PressureBufferFilter::PressureBufferFilter(std::string name, int bufferSize)
    : name_(std::move(name)), bufferSize_(std::clamp(bufferSize, 1, capacity)) {}

double PressureBufferFilter::process(double, double p) {
    const int slot = index_ == bufferSize_ ? 0 : index_;
    buffer_[slot] = p;
    index_ = slot + 1;
    if (fill_ < bufferSize_) ++fill_;
    double sum = 0;
    for (int i = 0; i < fill_; ++i) sum += buffer_[i];
    const double mean = sum / fill_;
    return mean * p + (1 - p) * p;
}

void PressureBufferFilter::reset() {
    buffer_.fill(0);
    index_ = 0;
    fill_ = 0;
}

}  // namespace nw
