#pragma once
// Convolves the last n samples with a normalised kernel given at construction.
#include <memory>
#include <string>
#include <vector>

#include "engine/KernelRing.h"
#include "engine/StylusFilter.h"

namespace nw {

class SymmetricFIRFilter final : public StylusFilter {
public:
    // The kernel is divided by its sum; an empty kernel or one summing to (nearly) zero becomes the
    // identity of its length (at least one tap).
    SymmetricFIRFilter(const std::vector<double>& kernel, std::string name);

    const std::string& name() const override { return name_; }
    double process(double /*t*/, double value) override { return ring_.process(value); }
    void reset() override { ring_.reset(); }

    int windowSize() const { return ring_.windowSize(); }
    const std::vector<double>& coefficients() const { return ring_.coefficients(); }

private:
    const std::string name_;
    KernelRing ring_;
};

// Binomial kernel C(w - 1, i) of w taps (w below 2 counts as 1), labelled "Binom(w<w>)".
std::unique_ptr<SymmetricFIRFilter> binomialFilter(int window);

}  // namespace nw
