#pragma once
// The ring of the last n samples and the centred kernel the kernel filters convolve it with.
// The first sample after construction or reset fills the whole ring, so a stroke starts without
// a ramp.
#include <cstddef>
#include <vector>

namespace nw {

class KernelRing {
public:
    // coefficients must hold at least one entry.
    explicit KernelRing(std::vector<double> coefficients)
        : coefficients_(std::move(coefficients)), buffer_(coefficients_.size(), 0.0) {}

    double process(double v) {
        const std::size_t n = buffer_.size();
        if (fillCount_ == 0) {
            for (double& b : buffer_) b = v;
            fillCount_ = n;
            bufferIndex_ = 1 % n;
        } else {
            buffer_[bufferIndex_] = v;
            bufferIndex_ = (bufferIndex_ + 1) % n;
        }
        // Coefficient 0 goes with the oldest sample, which sits at bufferIndex_.
        double sum = 0;
        std::size_t j = bufferIndex_;
        for (std::size_t k = 0; k < n; ++k) {
            sum += coefficients_[k] * buffer_[j];
            if (++j == n) j = 0;
        }
        return sum;
    }

    void reset() {
        for (double& b : buffer_) b = 0;
        bufferIndex_ = 0;
        fillCount_ = 0;
    }

    int windowSize() const { return static_cast<int>(buffer_.size()); }
    const std::vector<double>& coefficients() const { return coefficients_; }

private:
    const std::vector<double> coefficients_;
    std::vector<double> buffer_;
    std::size_t bufferIndex_ = 0;
    std::size_t fillCount_ = 0;
};

}  // namespace nw
