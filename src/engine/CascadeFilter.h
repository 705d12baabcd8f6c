#pragma once
// Runs a list of one-value filters one after the other.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/StylusFilter.h"

namespace nw {

class CascadeFilter final : public StylusFilter {
public:
    // Without a name the label is "Cascade[<count>x<first stage's label>]" ("id" with no stages).
    // Null stages are logged and left out (a cascade of no stages passes values through).
    explicit CascadeFilter(std::vector<std::unique_ptr<StylusFilter>> stages,
                           std::optional<std::string> name = std::nullopt);

    const std::string& name() const override { return name_; }
    double process(double t, double value) override;
    void reset() override;

    std::size_t stageCount() const { return stages_.size(); }
    // i < stageCount(); throws std::out_of_range otherwise.
    const StylusFilter& stage(std::size_t i) const { return *stages_.at(i); }

private:
    struct Checked {};
    CascadeFilter(std::vector<std::unique_ptr<StylusFilter>> stages, std::optional<std::string> name, Checked);

    const std::string name_;
    const std::vector<std::unique_ptr<StylusFilter>> stages_;
};

}  // namespace nw
