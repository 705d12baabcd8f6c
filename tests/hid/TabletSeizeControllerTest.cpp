/*
 * Runs the seize controller against simulated tablets on a registry owned by each test. What a
 * tablet sends is handled on the forwarding thread, which brings the counters, log lines and hooks
 * up to date, so the tests settle before they read those. The simulated access status and the
 * diagnostics log are shared beyond one test, so the fixture resets the first afterwards and
 * drains the second beforehand. Two tests without the fixture cover the matching dictionaries and
 * the tick length.
 */
#include "hid/TabletSeizeController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hid/HIDDiagnosticsLog.h"
#include "hid/HIDForwardingThread.h"
#include "hid/WacomPenReport.h"
#include "platform/Log.h"
#include "platform/hid/HIDAccess.h"
#include "platform/hid/SimulatedWacomPenInterface.h"

namespace nw {
namespace {

using namespace platform::hid;
using Bytes = std::vector<std::uint8_t>;

// Goes through the real encoder, so a report has the layout the controller expects: x = 10 gives
// 27 bytes starting 10 20 0a 00 00, that is the report ID, the switches, then x with its low byte
// first.
Bytes penReport(std::uint8_t switches, std::uint32_t x, std::uint32_t y) {
    WacomPenReport p;
    p.switches = switches;
    p.x = x;
    p.y = y;
    const auto b = p.encoded();
    return Bytes(b.begin(), b.end());
}

SimulatedWacomPenInterface::Identity at(std::int64_t location) {
    SimulatedWacomPenInterface::Identity id;
    id.locationID = location;
    return id;
}

struct SeizeTest : ::testing::Test {
    HIDRegistry registry;
    std::shared_ptr<SimulatedWacomPenInterface> tablet =
        SimulatedWacomPenInterface::make(at(0x100), platform::Rect(0, 0, 1000, 500));
    // Vendor, product, usage page, usage and location, in that order. The location has to equal
    // the one given to the tablet above, or seizing finds nothing.
    std::vector<DigitizerDeviceID> match{{0x056A, 0x0351, 0x0D, 0x02, 0x100}};
    platform::LogCapture capture;

    void SetUp() override {
        registry.attach(tablet);
        // Lines still queued from an earlier test are written out first; clearing before the flush
        // would let them land in this test's capture.
        HIDDiagnosticsLog::shared().flushAndWait();
        capture.clear();
    }
    // The status is static, so the denied access set by one test would otherwise make seizing fail
    // in the tests after it.
    void TearDown() override { HIDAccess::setSimulatedStatus(AccessStatus::granted); }
    // Lets the forwarding thread handle what the tablet sent.
    static void settle() {
        // The empty job queues behind the pending reports. The log is flushed second because
        // handling those reports is what writes the lines.
        HIDForwardingThread::perform([] {});
        HIDDiagnosticsLog::shared().flushAndWait();
    }
};

TEST_F(SeizeTest, SeizeFailuresAndTheirTexts) {
    TabletSeizeController c(registry);
    // seize() returns an optional error, so an empty result means success.
    ASSERT_FALSE(c.seize(match, true));
    EXPECT_TRUE(tablet->isSeized());
    const auto again = c.seize(match, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, SeizeError::Kind::alreadySeized);
    EXPECT_TRUE(c.isSeized());  // the held manager is untouched

    TabletSeizeController other(registry);
    // No device sits at location 0x999. Opening succeeds but matches nothing, and that counts as a
    // failure which leaves the controller unseized.
    const auto nothing = other.seize({{0x056A, 0x0351, std::nullopt, std::nullopt, 0x999}}, true);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->description(),
              "[TabletSeizeController] Open ok, aber 0 Geräte gematcht — Matching (LocationID/PID) prüfen, Gerät "
              "angeschlossen?");
    EXPECT_FALSE(other.isSeized());

    c.release();
    c.release();  // a second release does nothing
    // The first controller has let go by now, so the error below comes from the denied access and
    // not from a tablet still held.
    HIDAccess::setSimulatedStatus(AccessStatus::denied);
    const auto denied = other.seize(match, true);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->kind, SeizeError::Kind::openFailed);
    EXPECT_NE(denied->description().find("IOReturn 0xe00002e2. Check Input Monitoring"), std::string::npos);
}

TEST_F(SeizeTest, ARequestInFlightWhileTheTabletIsReleasedFindsNoDeviceInsteadOfAFreedManager) {
    // The driver's GET requests arrive on the virtual pen's queue while the proxy stops on the
    // main thread (run under ThreadSanitizer in CI).
    for (int round = 0; round < 20; ++round) {
        // A fresh controller seizes the same tablet in each round, which works only because the
        // round before released it.
        TabletSeizeController c(registry);
        ASSERT_FALSE(c.seize(match, true));
        std::atomic<bool> done{false};
        std::atomic<int> answered{0};
        std::thread driver([&] {
            while (!done.load()) {
                const auto [rc, bytes] = c.getReportFromSeizedDevice(3, 2, 16);
                // Either side of the release is a valid outcome: success or unsupported while the
                // tablet is held, not open afterwards.
                EXPECT_TRUE(rc == kIOReturnSuccess || rc == kIOReturnNotOpen || rc == kIOReturnUnsupported) << rc;
                answered.fetch_add(1);
            }
        });
        while (answered.load() == 0) std::this_thread::yield();
        // At least one request has been answered by now, so the release overlaps a running loop
        // instead of coming before the thread starts.
        c.release();
        EXPECT_EQ(c.getReportFromSeizedDevice(3, 2, 16).first, kIOReturnNotOpen);
        done.store(true);
        // The thread uses locals of this round by reference, so it must end before they go out of
        // scope; destroying a joinable std::thread would also terminate the program.
        driver.join();
    }
}

TEST_F(SeizeTest, ReportsAreCountedLoggedAndHandedToTheHook) {
    TabletSeizeController c(registry);
    std::vector<double> stamps;
    // The vector has no lock. It is read only after the settle at i = 600, when the hook has
    // finished with it.
    c.onInputReport = [&](std::span<const std::uint8_t>, double t) { stamps.push_back(t); };
    ASSERT_FALSE(c.seize(match, true));
    const Bytes long64(64, 0x11);
    for (int i = 1; i <= 600; ++i) {
        // The second report is 64 bytes of 0x11, longer than the log prints. Its first byte is
        // taken as the report ID, hence reportID=17 below.
        tablet->sendRaw(i == 2 ? long64 : penReport(0x20, 10, 10));
        if (i % 200 == 0) settle();  // a tablet's pace: the forwarding loop keeps up
    }
    EXPECT_EQ(c.inputReportCount(), 600);
    EXPECT_EQ(stamps.size(), 600u);
    EXPECT_TRUE(capture.contains("[TabletSeizeController] input #1 reportID=16 len=27 bytes=10 20 0a 00 00"));
    EXPECT_TRUE(capture.contains("input #2 reportID=17 len=64 bytes=11 11"));
    const auto line2 = [&] {
        for (const auto& r : capture.records())
            if (r.message.find("input #2 ") != std::string::npos) return r.message;
        return std::string();
    }();
    // The 6 is the length of "bytes=". Each byte prints as two digits and a space, without the
    // last space: 32 * 3 - 1 = 95. If the line was not found, the unsigned arithmetic wraps to a
    // huge number and the check fails.
    EXPECT_EQ(line2.size() - line2.find("bytes=") - 6, 32u * 3 - 1);  // only the first 32 bytes
    EXPECT_TRUE(capture.contains("input #3 "));
    EXPECT_TRUE(capture.contains("input #600 "));
    // Logging is sparse: the first three reports and number 600 appear, while 4 and 599 are
    // counted without a line.
    EXPECT_FALSE(capture.contains("input #4 "));
    EXPECT_FALSE(capture.contains("input #599 "));
}

TEST_F(SeizeTest, MotionSpanCoversInRangePenReportsOnly) {
    TabletSeizeController c(registry);
    ASSERT_FALSE(c.seize(match, true));
    tablet->sendRaw(penReport(0x20, 100, 200));
    tablet->sendRaw(penReport(0x21, 400, 250));
    tablet->sendRaw(penReport(0x00, 9000, 9000));  // out of range: counted, not in the bounds
    settle();
    EXPECT_EQ(c.inputReportCount(), 3);
    // x runs from 100 to 400 and y from 200 to 250, so the span is the larger extent, 300, and not
    // the diagonal of about 304. Taking it clears the bounds, so the next call gives 0.
    EXPECT_EQ(c.takeMotionSpan(), 300);
    EXPECT_EQ(c.takeMotionSpan(), 0);
}

TEST_F(SeizeTest, GetAndSetReachTheSeizedTabletWithABoundedBuffer) {
    TabletSeizeController c(registry);
    EXPECT_EQ(c.setReportOnSeizedDevice(2, 0x02, Bytes{0x02, 7}), kIOReturnNotOpen);
    EXPECT_EQ(c.getReportFromSeizedDevice(2, 0x02, 8).first, kIOReturnNotOpen);
    ASSERT_FALSE(c.seize(match, true));
    // The tablet keeps these two bytes, and the reads below get them back, cut to the buffer size.
    EXPECT_EQ(c.setReportOnSeizedDevice(2, 0x02, Bytes{0x02, 7}), kIOReturnSuccess);
    struct Case {
        std::int64_t maxSize;
        Bytes reply;
    } cases[] = {
        {8, {0x02, 7}},
        {0, {0x02}},              // a 1-byte buffer
        {1'000'000'000, {0x02, 7}},  // a huge request sizes no huge buffer
    };
    for (const auto& k : cases) {
        const auto [rc, reply] = c.getReportFromSeizedDevice(2, 0x02, k.maxSize);
        EXPECT_EQ(rc, kIOReturnSuccess);
        EXPECT_EQ(reply, k.reply) << k.maxSize;
    }
    // ID 0x10 and 27 bytes are those of the pen report. The seized tablet refuses this request,
    // which differs from the not-open answer given before seizing.
    EXPECT_EQ(c.getReportFromSeizedDevice(0, 0x10, 27).first, kIOReturnUnsupported);
}

TEST_F(SeizeTest, RemovalReachesTheRemovalHook) {
    TabletSeizeController c(registry);
    int removed = 0;
    c.onDeviceRemoved = [&] { ++removed; };
    ASSERT_FALSE(c.seize(match, true));
    // Detaching only starts the removal; the hook's counter is read after settling.
    registry.detach(tablet);
    settle();
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(capture.contains("[TabletSeizeController] geseiztes Gerät entfernt"));
}

TEST_F(SeizeTest, ProbingListsInterfacesByLocationWithoutOpening) {
    auto identity = at(0x300);
    registry.attach(SimulatedWacomPenInterface::make(identity, platform::Rect(0, 0, 1, 1)));
    registry.attach(SimulatedWacomPenInterface::make(at(0x200), platform::Rect(0, 0, 1, 1)));
    // Probing leaves this one out: with the fixture's tablet five devices match the vendor, but
    // four are listed.
    registry.attach(std::make_shared<HIDDevice>(Properties{{"VendorID", 0x056A}, {"ProductID", 0x0351}}));  // no location
    registry.attach(std::make_shared<HIDDevice>(Properties{{"VendorID", 0x056A},
                                                           {"ProductID", 0x0351},
                                                           {"LocationID", 0x050},
                                                           {"PrimaryUsagePage", 0x0D},
                                                           {"PrimaryUsage", 2},
                                                           {"ReportDescriptor", Bytes{}}}));
    const auto probed = TabletSeizeController::probeDevices({{0x056A}}, registry);
    ASSERT_EQ(probed.size(), 4u);
    std::vector<std::int64_t> locations;
    for (const auto& p : probed) locations.push_back(p.locationID);
    // Sorted by location, although they were attached in another order.
    EXPECT_EQ(locations, (std::vector<std::int64_t>{0x050, 0x100, 0x200, 0x300}));
    // An empty descriptor is reported as none. The missing product and serial print as "?" and
    // "-".
    EXPECT_FALSE(probed[0].reportDescriptor);
    EXPECT_EQ(probed[0].description(), "? (VID 0x056a PID 0x0351) loc=0x50 usage=0d/02 serial=- descriptor=0 B");
    EXPECT_EQ(probed[1].product, "Simulated Wacom Tablet");
    EXPECT_FALSE(tablet->isSeized());
}

TEST(DigitizerDeviceID, MatchingDictionaryKeys) {
    // Fields left unset add no key, so a vendor alone matches every product of that vendor.
    EXPECT_EQ(DigitizerDeviceID{0x056A}.matchingDictionary(), (MatchingDictionary{{"VendorID", 0x056A}}));
    EXPECT_EQ((DigitizerDeviceID{0x056A, 0x351, 0x0D, 2, 0x100}.matchingDictionary()),
              (MatchingDictionary{{"VendorID", 0x056A},
                                  {"ProductID", 0x351},
                                  {"DeviceUsagePage", 0x0D},
                                  {"DeviceUsage", 2},
                                  {"LocationID", 0x100}}));
    EXPECT_TRUE(DigitizerDeviceID::matchingDictionaries({}).empty());
}

TEST(HIDForwardingThread, TheTickLengthFollowsTheTimeBase) {
    // The time base is a fraction in nanoseconds: 125/3 is about 41.67 ns per tick. A zero
    // denominator or a missing time base falls back to 1 ns, which avoids a division by zero.
    EXPECT_DOUBLE_EQ(secondsPerTick(AbsoluteClockTimeBase{125, 3}), 125.0 / 3.0 * 1e-9);
    EXPECT_EQ(secondsPerTick(AbsoluteClockTimeBase{125, 0}), 1e-9);
    EXPECT_EQ(secondsPerTick(std::nullopt), 1e-9);
    EXPECT_EQ(machTickSeconds(), 1e-9);  // report stamps count nanoseconds here
}

}  // namespace
}  // namespace nw
