/*
 * Runs the filter chain from two threads at once, one feeding samples and one changing filters,
 * modulation and pressure curve or asking for state. The first test looks for outputs that are not
 * finite and for a wrong stroke count, the second for snapshots put together from different
 * samples. An atomic flag set by the pen thread ends the other loop, and results are judged after
 * joining.
 */
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/SmoothingFilterChain.h"

namespace nw {
namespace {

using ID = FilterAlgorithmID;

// The strength goes into every slot, so two calls with different values give unequal
// configurations and apply has to rebuild the filters.
SmoothingSlotConfiguration configuration(double s) {
    SmoothingSlotConfiguration c;
    c.positionSlots = {{ID::oneEuro, s, true}, {ID::kalman, s, true}, {ID::savitzkyGolay, s, true}};
    c.pressureSlot = SlotAssignment{ID::pressureBuffer, s, true};
    c.tiltSlot = SlotAssignment{ID::tiltAverage, s, true};
    c.rotationSlot = SlotAssignment{ID::rotationAverage, s, true};
    return c;
}

ModulationConfiguration modulation(double amount, bool enabled) {
    ModulationConfiguration m;
    const ModulationSlot slot{ModulationSource::noise, ModulationMode::add, amount, enabled};
    m.positionXY = slot;
    m.pressure = slot;
    m.tilt = slot;
    m.rotation = slot;
    return m;
}

// The pen thread draws strokes while the configuration thread keeps changing every part of the set-up, as
// the forwarding thread and the main thread do. Run under ThreadSanitizer to check the locking.
TEST(SmoothingFilterChainConcurrency, PenAndConfigurationThreadsAtOnce) {
    SmoothingFilterChain chain(FilterTiming::Mode::real);
    chain.apply(configuration(0.5));
    std::atomic<bool> done{false};
    std::atomic<int> nonFinite{0};

    std::thread pen([&] {
        // Time runs on across the strokes, so the timestamps keep rising through all 60 of them.
        double t = 1.0;
        for (int stroke = 0; stroke < 60; ++stroke) {
            chain.reset();
            chain.beginStroke();
            for (int i = 0; i < 120; ++i, t += 0.005) {
                const FilterPoint p = chain.processPosition(t, 100 + i, 200 - i * 0.5);
                const double pressure = chain.processPressure(t, 0.5, true);
                const FilterPoint tilt = chain.processTilt(t, 0.2, -0.1);
                const double rotation = chain.processRotation(t, i * 3.0);
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(pressure) ||
                    !std::isfinite(tilt.x) || !std::isfinite(rotation))
                    ++nonFinite;
            }
            chain.reset();
        }
        done = true;
    });

    std::thread configuration_([&] {
        int round = 0;
        // The work is tied to the pen's strokes rather than to a number of rounds, so changes go
        // on for as long as samples arrive.
        while (!done) {
            // Goes 0, 0.1 up to 0.9 and starts over, so each round differs from the one before and
            // really replaces the filters.
            const double s = (round % 10) / 10.0;
            chain.apply(configuration(s));
            // Modulation is switched off in every third round, so stages become active and
            // inactive in the middle of strokes.
            chain.setModulation(modulation(s, round % 3 != 0));
            chain.configurePressureMapping(round % 2 == 0, static_cast<PressureMapTransferType>(round % 3),
                                           std::nullopt, std::nullopt, std::nullopt,
                                           std::vector<double>{0, 0.5, 1});
            (void)chain.isPositionStageActive();
            (void)chain.isPressureStageActive();
            (void)chain.isTiltStageActive();
            (void)chain.sampleIntervalEstimate();
            (void)chain.stageSnapshot();
            ++round;
        }
    });

    pen.join();
    configuration_.join();
    EXPECT_EQ(nonFinite.load(), 0);
    // Only beginStroke counts: two resets per stroke and all the applied changes leave the counter
    // at 60.
    EXPECT_EQ(chain.strokeCounter(), 60u);
}

// A snapshot never mixes two samples: with a pass-through stage its stage output always equals its raw input.
TEST(SmoothingFilterChainConcurrency, SnapshotIsReadWhole) {
    SmoothingFilterChain chain(FilterTiming::Mode::nominal);
    SmoothingSlotConfiguration c;
    c.positionSlots = {{ID::runningAverage, 0, true}};  // alpha 0: passes through
    chain.apply(c);
    std::atomic<bool> done{false};
    std::thread pen([&] {
        // Both coordinates differ from sample to sample, so a snapshot mixing two samples would
        // not have equal raw and stage values.
        for (int i = 0; i < 20000; ++i) chain.processPosition(0, i, -i);
        done = true;
    });
    int mismatches = 0;
    while (!done) {
        const auto snap = chain.stageSnapshot();
        // The count is checked first so that a snapshot without a stage output is not compared.
        if (snap.count == 1 && !(snap.stages[0] == snap.raw)) ++mismatches;
    }
    pen.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace nw
