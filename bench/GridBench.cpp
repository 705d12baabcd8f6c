// The grid's lines for a fine grid over a 4K frame: the major lines every 4 points and four
// subdivisions each (a line at every point). Their build is linear in the number of lines; a
// frame drag rebuilds them at every refresh, so they must take well under a millisecond.
#include <benchmark/benchmark.h>

#include "overlay/GridLattice.h"

namespace {

void BM_GridLines4KFine(benchmark::State& state) {
    const nw::platform::Rect frame{0, 0, 3840, 2160};
    const double step = 4;
    for (auto _ : state) {
        const nw::GridLines major = nw::pixelGridLines(frame, step);
        const nw::GridLines sub = nw::subGridLines(frame, step, step, major.x, major.y, 4, nw::kMinimumCellSubStep);
        benchmark::DoNotOptimize(sub.x.data());
        benchmark::DoNotOptimize(sub.y.data());
    }
}
BENCHMARK(BM_GridLines4KFine)->Unit(benchmark::kMicrosecond);

}  // namespace
