// The budget of key presses handed to Qt: a burst passes whole, a flood is cut to the budget's
// rate, and a release goes with its press.
#include "platform/ui/KeyFloodGuard.h"

#include <gtest/gtest.h>

namespace nw::platform {
namespace {

TEST(KeyFloodGuardTest, ABurstPassesAFloodIsCutToTheRateAndReleasesFollowTheirPresses) {
    KeyFloodGuard guard;
    std::uint32_t t = 1000;
    for (int i = 0; i < KeyFloodGuard::kBurst; ++i) ASSERT_TRUE(guard.admitPress(38, t)) << i;
    EXPECT_FALSE(guard.admitPress(39, t)) << "the burst is spent";
    EXPECT_FALSE(guard.admitRelease(39)) << "the release of a press dropped is dropped with it";
    EXPECT_TRUE(guard.admitRelease(38)) << "the release of a press handed on is handed on";

    // A flood of 10,000 presses a second for a second: the budget's rate passes.
    int admitted = 0;
    for (int i = 0; i < 10000; ++i) admitted += guard.admitPress(40, t + i / 10) ? 1 : 0;
    EXPECT_NEAR(admitted, KeyFloodGuard::kPressesPerSecond, 2);

    // Typing after a pause passes whole again; server time that steps back counts as no time.
    t += 10000;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(guard.admitPress(41, t + i * 100));
    EXPECT_TRUE(guard.admitPress(41, t - 5));
    EXPECT_GT(guard.dropped(), 9000u);
}

}  // namespace
}  // namespace nw::platform
