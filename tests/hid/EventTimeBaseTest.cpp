/*
 * Checks how a raw event stamp is turned into seconds by finding the unit that puts it near the
 * receive time. A table drives detect through unit choice, window edges and unusable input, where
 * the result falls back to the receive time itself. Separate tests cover leaving the current unit,
 * the raw numbers and the diagnostic text.
 */
#include "hid/EventTimeBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using nw::EventTimeBase;

namespace {

struct Case {
    const char* name;
    double raw;
    double receive;
    // Seconds per tick: 4000 ticks at 0.025 give 100 s. A zero, negative or NaN length yields the
    // receive time even where the stamp would fit as nanoseconds.
    double perTick;
    // Unit already in use, which gets the wider window: 25 s back is kept, 30 s is not. A current
    // value of receiveTime still lets the real units be tried.
    std::optional<EventTimeBase> current;
    double seconds;
    EventTimeBase base;
};

}  // namespace

TEST(EventTimeBase, DetectionTable) {
    // Comparisons with NaN are false, so a plain "<= 0" rejection would let it through; hence its
    // own rows.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"zero stamp fits nothing", 0, 100, 1e-9, std::nullopt, 100, EventTimeBase::receiveTime},
        {"nanoseconds found", 99.5e9, 100, 1e-6, std::nullopt, 99.5, EventTimeBase::nanoseconds},
        {"current kept 25 s back", 75e9, 100, 1e-9, EventTimeBase::nanoseconds, 75, EventTimeBase::nanoseconds},
        {"exactly 30 s back leaves the window", 70e9, 100, 1e-9, EventTimeBase::nanoseconds, 100,
         EventTimeBase::receiveTime},
        {"current kept at +1 s exactly", 101e6, 100, 1e-9, EventTimeBase::microseconds, 101,
         EventTimeBase::microseconds},
        {"ns equals ticks: ns wins", 100.2e9, 100, 1e-9, std::nullopt, 100.2, EventTimeBase::nanoseconds},
        {"ticks when the unit is neither", 4000.0, 100, 0.025, std::nullopt, 100, EventTimeBase::machTicks},
        {"zero tick length", 99.5e9, 100, 0, std::nullopt, 100, EventTimeBase::receiveTime},
        {"negative tick length", 99.5e9, 100, -1, EventTimeBase::nanoseconds, 100, EventTimeBase::receiveTime},
        {"NaN tick length", 99.5e9, 100, nan, std::nullopt, 100, EventTimeBase::receiveTime},
        {"NaN stamp", nan, 100, 1e-9, EventTimeBase::nanoseconds, 100, EventTimeBase::receiveTime},
        {"negative stamp", -5, 100, 1e-9, std::nullopt, 100, EventTimeBase::receiveTime},
        {"fallback current tries all", 100.5e6, 100, 1e-9, EventTimeBase::receiveTime, 100.5,
         EventTimeBase::microseconds},
    };
    for (const auto& c : cases) {
        const auto r = EventTimeBase::detect(c.raw, c.receive, c.perTick, c.current);
        EXPECT_EQ(r.base, c.base) << c.name;
        // Tolerates a few units of rounding, since scaling such as 100.2e9 * 1e-9 need not be
        // exact.
        EXPECT_DOUBLE_EQ(r.seconds, c.seconds) << c.name;
    }
}

TEST(EventTimeBase, CurrentOneMillisecondPastTheFutureEdgeTriesTheOthers) {
    // As microseconds the stamp is 101.001 s: one millisecond past the window of the current unit.
    const auto r = EventTimeBase::detect(101.001e6, 100, 0.99e-6, EventTimeBase::microseconds);
    // As ticks the stamp is about 99.991 s, within 1 s of receipt.
    EXPECT_EQ(r.base, EventTimeBase::machTicks);
    EXPECT_DOUBLE_EQ(r.seconds, 101.001e6 * 0.99e-6);
    // Within 1 s of receipt is required of the other units, strictly.
    EXPECT_EQ(EventTimeBase::detect(101.001e6, 100, 1e-6, EventTimeBase::microseconds).base,
              EventTimeBase::receiveTime);
}

TEST(EventTimeBase, RawValuesAndLabels) {
    for (int raw = 1; raw <= 4; ++raw) EXPECT_EQ(EventTimeBase::fromRaw(raw)->rawValue(), raw);
    EXPECT_FALSE(EventTimeBase::fromRaw(0));
    EXPECT_FALSE(EventTimeBase::fromRaw(5));
    // Each figure is candidate minus receive time: as microseconds, 99500 - 100 = +99400.
    EXPECT_EQ(EventTimeBase::describeCandidates(99.5e9, 100, 1e-9),
              "ns=-0.500 µs=+99400.000 mach-Ticks=-0.500 Fallback Empfangszeit=+0.000");
}
