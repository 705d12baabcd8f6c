#pragma once
// Savitzky-Golay smoothing of one value over a window of 3, 5, 7 or 9 samples. Its centred kernel
// runs on the most recent samples, so the output lags by half a window.
#include <string>
#include <vector>

#include "engine/KernelRing.h"
#include "engine/StylusFilter.h"

namespace nw {

class SavitzkyGolayFilter final : public StylusFilter {
public:
    // window 3, 5, 7, 9 are kept, 4, 6 and 8 and anything else become 5; degree 3 and above is 3,
    // below is 2. Labelled "SavGol(w<window>p<degree>)".
    SavitzkyGolayFilter(int window, int degree);

    const std::string& name() const override { return name_; }
    double process(double /*t*/, double value) override { return ring_.process(value); }
    void reset() override { ring_.reset(); }

    int windowSize() const { return ring_.windowSize(); }
    int polynomialDegree() const { return polynomialDegree_; }
    int halfWindow() const { return halfWindow_; }
    const std::vector<double>& coefficients() const { return ring_.coefficients(); }

private:
    const std::string name_;
    const int polynomialDegree_;
    const int halfWindow_;
    KernelRing ring_;
};

// The smoothing kernel of 2h + 1 taps, oldest tap first; the identity for a half window or degree
// without a table entry.
std::vector<double> savitzkyGolayCoefficients(int halfWindow, int degree);

}  // namespace nw
