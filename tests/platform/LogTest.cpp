#include "platform/Log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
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

// A line is one line wherever its text came from (a document named with a line break, a device's
// name): what would break it or steer a terminal is written escaped, so that no line can be forged.
TEST(Log, OutsideTextCannotBreakALineOnStandardError) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(pipeEnds[1], 2);
    Log::error("[Test] /tmp/a\n2026-12-17 [SingleInstance] forged\r\x1b[2J\tend");
    Logger("com.quorvale.NibwiseV4", "panel\nx").error("b\nc");
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    EXPECT_EQ(text,
              "[Test] /tmp/a\\n2026-12-17 [SingleInstance] forged\\r\\x1b[2J\tend\n"
              "com.quorvale.NibwiseV4:panel\\nx b\\nc\n");
}
