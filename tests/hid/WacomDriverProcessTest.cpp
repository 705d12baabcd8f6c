#include "hid/WacomDriverProcess.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "platform/Process.h"
#include "support/FakeProcessRunner.h"

using namespace nw;

TEST(WacomDriverProcess, ParsesTheFirstPidLine) {
    const struct {
        const char* output;
        std::optional<std::int32_t> pid;
    } cases[] = {
        {"", std::nullopt},
        {"\n\n", std::nullopt},
        {"412\n", 412},
        {"\r\n77\n88\n", 77},           // empty lines dropped, first one wins
        {"+15\n", 15},
        {"-3\n", -3},
        {"12a\n", std::nullopt},
        {" 12\n", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"9\xE2\x80\xA8" "10", 9},      // LINE SEPARATOR splits too
        {"\xC2\x85" "31", 31},          // NEXT LINE
    };
    for (const auto& c : cases) EXPECT_EQ(parseDriverPID(c.output), c.pid) << '"' << c.output << '"';
}

TEST(WacomDriverProcess, ParsesElapsedTime) {
    const struct {
        const char* output;
        std::optional<double> seconds;
    } cases[] = {
        {"   05:07\n", 307},
        {"1:02:03", 3723},
        {"01-02:03:04", 93784},
        {"x-10:00", 600},
        {"", std::nullopt},
        {"::", std::nullopt},
        {"ab:cd", std::nullopt},
        {"10:zz:05", 605},  // pieces that are no number are skipped
        {"2-", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseElapsedTime(c.output), c.seconds) << '"' << c.output << '"';
}

TEST(WacomDriverProcess, AsksPgrepThenPsWithArgumentVectors) {
    nw::test::FakeProcessRunner runner;
    runner.onRun("/usr/bin/pgrep", [](const std::vector<std::string>&) {
        nw::platform::ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        r.standardOutput = "4242\n5151\n";
        return r;
    });
    runner.onRun("/bin/ps", [](const std::vector<std::string>&) {
        nw::platform::ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        r.standardOutput = "   05:07\n";
        return r;
    });
    EXPECT_EQ(wacomDriverProcessAge(runner), 307.0);
    const auto calls = runner.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Only the user's own driver counts.
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"-U", std::to_string(::getuid()), "-x", "WacomTabletDriver"}));
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"-o", "etime=", "-p", "4242"}));
}

TEST(WacomDriverProcess, NoDriverMeansNoAgeAndNoPs) {
    nw::test::FakeProcessRunner runner;  // pgrep prints nothing
    EXPECT_EQ(wacomDriverPID(runner), std::nullopt);
    EXPECT_EQ(wacomDriverProcessAge(runner), std::nullopt);
    for (const auto& call : runner.calls()) EXPECT_EQ(call.path, "/usr/bin/pgrep");
}
