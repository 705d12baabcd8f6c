#include "engine/support/FilterTestSupport.h"

namespace nw::test {

std::vector<double> runFilter(StylusFilter& filter, const std::vector<double>& inputs) {
    std::vector<double> out;
    out.reserve(inputs.size());
    for (double v : inputs) out.push_back(filter.process(0, v));
    return out;
}

std::shared_ptr<SampleIntervalClock> makeChainClock() { return std::make_shared<SampleIntervalClock>(0.0055); }

}  // namespace nw::test
