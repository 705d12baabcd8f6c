// A session bus that takes connections and never answers (a bus daemon hung, a stale socket
// someone else listens on), or never takes them (its queue full), costs the program's start at most the bus limit: Nibwise says so, runs
// alone as without a bus, shows its panel, and no later road (Qt's accessibility bridge when the
// first window shows, the appearance portal, ...) waits on that bus.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e/support/DesktopTest.h"
#include "platform/SingleInstance.h"
#include "support/PrivateSessionBus.h"
#include "support/SilentBus.h"

namespace nw::e2e {
namespace {

using MuteSessionBus = DesktopTest;

TEST_F(MuteSessionBus, TheProgramStartsWithinTheBusLimitShowsItsPanelAndRunsAlone) {
    startDesktop();
    using Manner = test::SilentBus::Manner;
    const std::pair<Manner, const char*> buses[] = {
        {Manner::mute, "mute"},
        {Manner::drips, "dripping"},
        {Manner::neverAccepts, "never accepts"},
        {Manner::queueFull, "its queue full"},
    };
    for (const auto& [manner, label] : buses) {
        SCOPED_TRACE(label);
        const test::SilentBus bus(manner);
        NibwiseOptions options;
        options.environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
        const auto began = std::chrono::steady_clock::now();
        auto& nw = startNibwise(options);
        // Without the bound, Qt's connection waits on the bus for good and the launch never ends
        // (startNibwise waits for the launch).
        ASSERT_TRUE(nw.waitUntilLaunched(1s)) << nw.log();
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_LT(took, platform::SingleInstance::nameHasOwnerLimit + 15s);
        EXPECT_TRUE(nw.logContains("der Session-Bus antwortet nicht")) << nw.log();
        if (manner == Manner::mute || manner == Manner::drips) {
            EXPECT_GE(bus.connections(), 1);
        }
        EXPECT_TRUE(nw.running()) << nw.log();
        EXPECT_TRUE(nw.quit()) << "the program did not end cleanly on SIGTERM\n" << nw.log();
    }
}

// The bus answers at the start and stops answering while the program runs (its daemon hung):
// the program owns its name, goes on, and quits at once on SIGTERM, as it would with the bus
// answering (giving the name back used to wait the bus library's 25 s).
TEST_F(MuteSessionBus, ABusThatStopsAnsweringWhileTheProgramRunsDoesNotHoldItsQuit) {
    const test::PrivateSessionBus realBus;
    if (realBus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    startDesktop();
    test::SilentBus bus(test::SilentBus::Manner::relaysUntilMuted, realBus.address());
    NibwiseOptions options;
    options.environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    auto& nw = startNibwise(options);
    ASSERT_TRUE(nw.waitUntilLaunched()) << nw.log();
    EXPECT_TRUE(nw.logContains("auf dem Session-Bus gehört diesem Programm")) << nw.log();
    bus.mute();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(nw.quit(5s)) << "the program did not end on SIGTERM\n" << nw.log();
    EXPECT_LT(std::chrono::steady_clock::now() - began,
              platform::SingleInstance::releaseNameLimit + 2s) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
