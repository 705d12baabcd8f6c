#include "platform/Log.h"

#include <gtest/gtest.h>

#include <thread>

using namespace nw::platform;

TEST(Log, CaptureCollectsPlainAndStructuredLinesAndNests) {
    LogCapture outer;
    Log::error("[Recording] Schreiben fehlgeschlagen");
    {
        LogCapture inner;
        Logger("com.quorvale.NibwiseV4", "panel").info("docked");
        ASSERT_EQ(inner.records().size(), 1u);
        EXPECT_EQ(inner.records()[0].subsystem, "com.quorvale.NibwiseV4");
        EXPECT_EQ(inner.records()[0].category, "panel");
    }
    Log::info("[Recording] second");
    EXPECT_EQ(outer.count("[Recording]"), 2u);
    EXPECT_FALSE(outer.contains("docked"));
    EXPECT_EQ(outer.records()[0].level, LogLevel::Error);
}

TEST(Log, ManyThreadsLogWithoutLosingLines) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) Log::debug("[Test] line");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(capture.count("[Test] line"), 1000u);
}
