/*
 * Scales a kernel so that its taps sum to 1, which keeps a steady input at its own level, and
 * builds binomial kernels.
 */
#include "engine/SymmetricFIRFilter.h"

#include <cmath>

namespace nw {

namespace {
std::vector<double> normalisedKernel(const std::vector<double>& kernel) {
    const std::size_t n = kernel.empty() ? 1 : kernel.size();
    double sum = 0;
    for (double k : kernel) sum += k;
    std::vector<double> out(n, 0.0);
    if (!kernel.empty() && std::fabs(sum) > 1e-12) {
        for (std::size_t i = 0; i < n; ++i) out[i] = kernel[i] / sum;
    } else {
        out[n / 2] = 1.0;
    }
    return out;
}
}  // namespace

SymmetricFIRFilter::SymmetricFIRFilter(const std::vector<double>& kernel, std::string name)
    : name_(std::move(name)), ring_(normalisedKernel(kernel)) {}

std::unique_ptr<SymmetricFIRFilter> binomialFilter(int window) {
    const int w = window < 2 ? 1 : window;
    std::vector<double> kernel(static_cast<std::size_t>(w));
    kernel[0] = 1;
    // Each tap follows from the one before, without factorials: w = 4 gives 1, 3, 3, 1, normalised
    // to 0.125, 0.375, 0.375, 0.125.
    for (int i = 1; i < w; ++i) kernel[i] = kernel[i - 1] * (w - i) / i;
    return std::make_unique<SymmetricFIRFilter>(kernel, "Binom(w" + std::to_string(w) + ")");
}

}  // namespace nw
