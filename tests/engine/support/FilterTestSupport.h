#pragma once
// Helpers shared by the engine's filter tests.
#include <memory>
#include <vector>

#include "engine/SampleIntervalClock.h"
#include "engine/StylusFilter.h"

namespace nw::test {

// Feeds the inputs one by one (timestamp 0) and collects the outputs.
std::vector<double> runFilter(StylusFilter& filter, const std::vector<double>& inputs);

// A clock as the chain creates it (5.5 ms).
std::shared_ptr<SampleIntervalClock> makeChainClock();

}  // namespace nw::test
