/*
 * Drives the pen entry diagnostics with hand-made reports on a manual clock and checks the log
 * lines and counters that come out. The fixture's `send` moves time on and feeds one report,
 * `noteTabletEvent` and `noteProximity` play the witnesses that answer an entry, and `logged` lets
 * queued work finish before it searches the captured log. The milliseconds in the expected lines
 * are therefore sums of the time steps taken in the test. The diagnostics log is shared between
 * tests, so the fixture first flushes and drops what earlier ones left in it.
 */
#include "hid/PenEntryDiagnostics.h"

#include <gtest/gtest.h>

#include <vector>

#include "hid/HIDDiagnosticsLog.h"
#include "hid/support/PenSwitches.h"
#include "hid/WacomPenReport.h"
#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/ManualClock.h"

namespace nw {
namespace {

using test::Bytes;
using test::kHover;
using test::kOut;
using test::kTip;

Bytes entryReport(std::uint8_t switches, std::uint32_t x = 1000, std::uint32_t y = 1000) {
    WacomPenReport p;
    p.switches = switches;
    p.x = x;
    p.y = y;
    const auto b = p.encoded();
    return Bytes(b.begin(), b.end());
}

struct PenEntryTest : ::testing::Test {
    platform::ManualClock clock;
    // Declaration order matters: members are built top down and destroyed bottom up, so the
    // override is in force before `diagnostics` is built and stays until after it is gone.
    platform::ScopedClockOverride use{clock};
    PenEntryDiagnostics diagnostics;
    platform::LogCapture capture;

    void SetUp() override {
        HIDDiagnosticsLog::shared().flushAndWait();  // lines of earlier tests
        capture.clear();
        diagnostics.noteInputGateOpened();
    }
    // Moves time on, lets the delayed checks and the heartbeat run, and collects the log.
    void wait(double seconds) {
        clock.advance(seconds);
        settle();
    }
    void settle() {
        // The log flush comes last, so that lines written by work on the two queues are in the
        // capture before a test looks at it.
        platform::DispatchQueue::global().sync([] {});
        platform::MainQueue::drain();
        HIDDiagnosticsLog::shared().flushAndWait();
    }
    void send(std::uint8_t switches, double after = 0.005, std::uint32_t x = 1000) {
        // Time moves before the report is stamped, so `after` is the gap to the previous step, not
        // to the next one.
        clock.advance(after);
        diagnostics.noteReport(entryReport(switches, x), platform::monotonicUptime());
    }
    bool logged(const char* text) {
        settle();
        // The capture is not emptied between calls, so a text logged earlier in the same test
        // matches too; where a line must appear just once, `count` is used.
        return capture.contains(text);
    }
};

TEST_F(PenEntryTest, OnlyPenReportsOfAnActivePeriodEnterTheRing) {
    Bytes other = entryReport(kHover);
    other[0] = 0x11;
    diagnostics.noteReport(other, platform::monotonicUptime());
    // The first byte is right, but 26 bytes are one short of a pen report.
    diagnostics.noteReport(Bytes(26, 0x10), platform::monotonicUptime());
    EXPECT_EQ(diagnostics.ringCount(), 0u);
    // One report more than the ring holds: the count stops at 128.
    for (int i = 0; i < 129; ++i) send(kOut);
    EXPECT_EQ(diagnostics.ringCount(), 128u);
    diagnostics.logSummary("retire");
    EXPECT_FALSE(diagnostics.isActive());
    send(kHover);
    diagnostics.noteTabletEvent();
    // The summary has cleared the counters, and the report and event sent after it add nothing.
    EXPECT_EQ(diagnostics.counters(), PenEntryDiagnostics::Counters{});
}

TEST_F(PenEntryTest, AnEntryWithAnEventIsAcceptedAndLaterWitnessesAreNoted) {
    send(kOut);
    send(kHover);
    wait(0.040);
    diagnostics.noteTabletEvent();
    wait(0.5);
    EXPECT_TRUE(logged("[PenEntry] #1 angenommen — Proximity-In nach – ms, Event nach 40 ms | Pause davor keine"));
    // 40 ms + 500 ms = 540 ms after the entry. The verdict has already fallen, so this adds a line
    // but leaves `late` at 0.
    diagnostics.noteProximity(true);
    EXPECT_TRUE(logged("[PenEntry] #1 Proximity-In nach 540 ms (nach dem Urteil nachgetragen)"));
    EXPECT_EQ(diagnostics.counters().accepted, 1);
    EXPECT_EQ(diagnostics.counters().late, 0);
}

TEST_F(PenEntryTest, EntriesWithoutAnswerAreJudgedByHowTheyEnded) {
    // A bounce: the pen leaves range 120 ms after entering.
    send(kHover);
    // These 23 reports and the out report make 24 steps of 5 ms, hence a bounce after 120 ms.
    for (int i = 0; i < 23; ++i) send(kHover);
    send(kOut, 0.005);
    wait(0.5);
    EXPECT_TRUE(logged("[PenEntry] #1 Bounce ohne Event — Stift nach 120 ms wieder außer Reichweite"));

    // Missed: the window runs out with the pen still in range; a ring dump follows.
    send(kHover, 0.3);
    wait(0.5);
    EXPECT_TRUE(logged("[PenEntry] #2 VERPASST — 500 ms ohne Proximity/Event | Pause davor 800 ms"));
    EXPECT_TRUE(logged("[PenEntry-Dump] Eintritt #2 verpasst — 26 Reports"));
    // A proximity-in 700 ms after its start makes it late, once.
    wait(0.2);
    diagnostics.noteProximity(true);
    diagnostics.noteTabletEvent();
    EXPECT_TRUE(logged("[PenEntry] #2 spät angenommen — Proximity-In nach 700 ms"));

    // Cut short: the summary judges it 300 ms after it began.
    send(kOut);
    send(kHover, 0.01);
    clock.advance(0.3);
    diagnostics.logSummary("retire");
    EXPECT_TRUE(logged("[PenEntry] #3 offen abgebrochen nach 300 ms (Fenster nicht abgelaufen)"));
    EXPECT_TRUE(logged("[PenEntry] Ende (retire): 3 Eintritte — 0 angenommen, 1 verpasst, 1 Bounces (von "
                       "verpasst+Bounces 1 spät doch angenommen), 1 offen, 0 ohne Zeuge"));
    EXPECT_EQ(capture.count("spät angenommen —"), 1u);
    EXPECT_EQ(diagnostics.counters(), PenEntryDiagnostics::Counters{});
}

TEST_F(PenEntryTest, WithoutWitnessEntriesAreNotJudged) {
    diagnostics.setWitnessAvailable(false);
    diagnostics.setDriverAgeAtGate(12);
    // With no witness the entry gets no verdict, although leaving range 5 ms later would otherwise
    // make it a bounce.
    send(kHover);
    send(kOut);  // even a bounce
    wait(0.5);
    EXPECT_TRUE(logged("[PenEntry] #1 ohne Zeuge (kein EventTap: standalone/Accessibility) — nicht beurteilt"));
    EXPECT_TRUE(logged("(Treiber-Alter 12.0 s)"));
    diagnostics.logSummary("retire");
    EXPECT_TRUE(logged("1 ohne Zeuge; 0 Out+In-Paare vom Treiber; 0 Event-Stalls (davon 0 wieder aufgenommen); 0 Out "
                       "bestätigt (davon 0 später doch In) — kein EventTap als Zeuge"));
}

TEST_F(PenEntryTest, BurstsOfClumpedReportsAreReportedAtMostOncePerSecond) {
    const auto burst = [&](int clumped) {
        // The 50 ms gap comes before the clump's first report; `clumped` more follow 0.1 ms apart,
        // and the last one, 10 ms later, lies outside it. So burst(8) gives 9 reports over 8 × 0.1
        // = 0.8 ms.
        send(kOut, 0.05);
        for (int i = 0; i < clumped; ++i) send(kOut, 0.0001);
        send(kOut, 0.01);
    };
    burst(7);  // eight reports: no line
    EXPECT_FALSE(logged("[PenEntry] Burst"));
    burst(8);  // nine reports
    EXPECT_TRUE(logged("[PenEntry] Burst: 9 Reports in 0.8 ms (Stau vor dem Callback; Lücke davor 50 ms)"));
    burst(8);  // within the second: only counted
    EXPECT_EQ(capture.count("[PenEntry] Burst"), 1u);
    wait(1.0);
    burst(8);
    EXPECT_TRUE(logged("ms) (+1 weitere Bursts seit der letzten Zeile)"));
}

TEST_F(PenEntryTest, EventStallNeedsQuietAMovingPenAndALiveMainThread) {
    send(kHover);
    diagnostics.noteTabletEvent();  // the entry is answered
    // 0.31 s of reports without events, the pen moving exactly 200 units: snapshot, no stall.
    for (int i = 1; i <= 62; ++i) send(kHover, 0.005, 1000 + (i * 200) / 62);
    settle();
    EXPECT_EQ(diagnostics.counters().stalls, 0);
    send(kHover, 0.005, 1201);
    EXPECT_TRUE(logged("[PenEntry] Events gestoppt bei Stift in Reichweite — seit 315 ms kein Tablet-Event, Stift "
                       "seither um (201, 0) Roh-Einheiten bewegt, Schalter 0x20"));
    EXPECT_TRUE(logged("[PenEntry-Dump] Events gestoppt bei Stift in Reichweite — 64 Reports"));
    EXPECT_TRUE(logged("[PenEntry-Dump]   -315.0 ms (+  0.0)"));
    diagnostics.noteTabletEvent();
    EXPECT_TRUE(logged("[PenEntry] Events wieder da"));
    EXPECT_EQ(diagnostics.counters().stallsResumed, 1);
}

TEST_F(PenEntryTest, NoStallWhileTheMainThreadIsLate) {
    clock.advance(0.1);  // one heartbeat
    send(kHover);
    diagnostics.noteTabletEvent();
    // Reports keep coming, the pen moves far, but the main loop (and its heartbeat) stands still.
    const double t0 = platform::monotonicUptime();
    // The timestamps are made by hand while the clock stands still, so no heartbeat falls due. The
    // last report is 500 ms and 5000 units on, well past what is a stall in the test above.
    for (int i = 1; i <= 100; ++i) diagnostics.noteReport(entryReport(kHover, 1000 + 50 * i), t0 + i * 0.005);
    settle();
    EXPECT_EQ(diagnostics.counters().stalls, 0);
    EXPECT_FALSE(capture.contains("Events gestoppt"));
}

TEST_F(PenEntryTest, ProximityOutsWhileInRange) {
    send(kHover);
    diagnostics.noteProximity(true);
    // Out, then in within 0.2 s: a pair from the driver.
    send(kHover, 0.05);
    clock.advance(0.05);
    diagnostics.noteProximity(false);
    clock.advance(0.1);
    diagnostics.noteProximity(true);
    EXPECT_TRUE(logged("[PenEntry] Out+In-Paar vom Treiber bei Stift in Reichweite (100 ms) — ignoriert"));
    // Out with in-range reports going on: confirmed, and a late in 400 ms after it.
    send(kHover, 0.01);
    clock.advance(0.05);
    diagnostics.noteProximity(false);
    // 40 steps of 5 ms cover the 200 ms in which a proximity-in would still make a pair, and show
    // the pen in range throughout.
    for (int i = 0; i < 40; ++i) send(kHover, 0.005);
    settle();
    EXPECT_TRUE(logged("[PenEntry] Proximity-Out vom Treiber bei Stift in Reichweite — kein Proximity-In binnen 200 ms, "
                       "letzter Report vor dem Out 50 ms (Schalter 0x20)"));
    EXPECT_TRUE(logged("[PenEntry-Dump] Proximity-Out bei Stift in Reichweite (Snapshot zum Out)"));
    wait(0.2);
    diagnostics.noteProximity(true);
    EXPECT_TRUE(logged("[PenEntry] Proximity-In 400 ms nach bestätigtem Out — Session lebt (langsames Treiber-Paar > "
                       "200 ms, kein Session-Ende)"));
    const auto c = diagnostics.counters();
    EXPECT_EQ(c.driverPairs, 1);
    EXPECT_EQ(c.confirmedOuts, 1);
    EXPECT_EQ(c.lateIns, 1);
}

TEST_F(PenEntryTest, FlowGapInRangeIsLoggedWithTheSwitchBytes) {
    send(kHover);
    // No out report lies between the two, so the 150 ms of silence is a gap in the flow and not a
    // new entry.
    send(kTip, 0.15);
    EXPECT_TRUE(logged("[PenEntry] Lücke 150 ms im In-Range-Fluss ohne Austritt (Callback-Stau oder verlorener "
                       "Austritt; Schalter 0x20 → 0x21)"));
}

}  // namespace
}  // namespace nw
