#pragma once
// The ring of the last n samples and the centred kernel the kernel filters convolve it with.
// The first sample after construction or reset fills the whole ring, so a stroke starts without
// a ramp.
#include <cstddef>
#include <vector>

#include "platform/Log.h"

namespace nw {

class KernelRing {
public:
    // A kernel without coefficients has nothing to convolve with; it is logged and replaced by the
    // one-tap kernel {1}, which passes every value through unchanged.
    explicit KernelRing(std::vector<double> coefficients)
        : coefficients_(usableCoefficients(std::move(coefficients))), buffer_(coefficients_.size(), 0.0) {}

    double process(double v) {
        const std::size_t n = buffer_.size();
        if (fillCount_ == 0) {
            for (double& b : buffer_) b = v;
            fillCount_ = n;
            bufferIndex_ = n == 1 ? 0 : 1;
        } else {
            buffer_[bufferIndex_] = v;
            if (++bufferIndex_ == n) bufferIndex_ = 0;
        }
        // Coefficient 0 goes with the oldest sample, which sits at bufferIndex_.
        // Two runs, oldest sample to the end of the buffer, then from its start, summed in that order.
        const double* c = coefficients_.data();
        const double* b = buffer_.data();
        const std::size_t head = n - bufferIndex_;
        double sum = 0;
        for (std::size_t k = 0; k < head; ++k) sum += c[k] * b[bufferIndex_ + k];
        for (std::size_t k = head; k < n; ++k) sum += c[k] * b[k - head];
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
    static std::vector<double> usableCoefficients(std::vector<double> coefficients) {
        if (!coefficients.empty()) return coefficients;
        platform::Log::error("[Engine] Kernfilter ohne Koeffizienten; die Werte werden unverändert durchgereicht");
        return {1.0};
    }

    const std::vector<double> coefficients_;
    std::vector<double> buffer_;
    std::size_t bufferIndex_ = 0;
    std::size_t fillCount_ = 0;
};

}  // namespace nw
