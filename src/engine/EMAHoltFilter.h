#pragma once
// Holt's double exponential smoothing of one value: a level and a per-sample trend; the output is
// the forecast one sample ahead.
#include <string>

#include "engine/StylusFilter.h"

namespace nw {

class EMAHoltFilter final : public StylusFilter {
public:
    EMAHoltFilter(std::string name, double alpha, double beta) : name_(std::move(name)), alpha_(alpha), beta_(beta) {}

    const std::string& name() const override { return name_; }
    double process(double t, double value) override;
    void reset() override;

    double alpha() const { return alpha_; }
    double beta() const { return beta_; }

private:
    const std::string name_;
    double alpha_;
    double beta_;
    double level_ = 0;
    double trend_ = 0;
    bool isFirst_ = true;
};

}  // namespace nw
