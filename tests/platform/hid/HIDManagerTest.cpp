/*
 * Exercises a human-interface-device layer against simulated pen tablets, a virtual device and a
 * device fed from its own thread. Tests that need a device attach it to a fresh registry, let a
 * manager select it by property dictionaries and open it, then schedule the manager on a run loop
 * that carries reports, values and removals to the callbacks. Permission state lives outside the
 * registry, so the first fixture resets it after each test. Where a separate loop thread delivers,
 * an empty performAndWait acts as a fence: once it returns, the results gathered by the callbacks
 * are read without a lock. The later tests hold that loop on a promise to force overflow and count
 * allocations per thread.
 */
#include "platform/hid/HIDManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/Log.h"
#include "platform/ManualClock.h"
#include "platform/RunLoop.h"
#include "platform/hid/HIDAccess.h"
#include "platform/hid/HIDVirtualDevice.h"
#include "platform/hid/SimulatedWacomPenInterface.h"
#include "platform/input/InputDeviceAccess.h"
#include "support/AllocationCounter.h"

namespace nw::platform::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only location and product vary between the simulated tablets; the other identity fields keep
// their defaults, which is why one VendorID dictionary matches them all.
SimulatedWacomPenInterface::Identity identityAt(std::int64_t location, std::int64_t product = 0x0351) {
    SimulatedWacomPenInterface::Identity id;
    id.locationID = location;
    id.productID = product;
    return id;
}

struct HIDTest : ::testing::Test {
    HIDRegistry registry;
    // The area of 1000 by 500 is the coordinate space of the pen samples below: {500, 250} is its
    // centre and {1000, 500} its far corner.
    std::shared_ptr<SimulatedWacomPenInterface> tablet =
        SimulatedWacomPenInterface::make(identityAt(0x100), Rect(0, 0, 1000, 500));
    void SetUp() override { registry.attach(tablet); }
    // The simulated status is static and outlasts the fixture, so a test that leaves it denied
    // would make later opens fail.
    void TearDown() override { HIDAccess::setSimulatedStatus(AccessStatus::granted); }
};

// The keys inside one dictionary must all match, while the dictionaries of a list are
// alternatives. An empty list selects nothing, and so does a key whose value no device has.
TEST_F(HIDTest, MatchingByAnyDictionaryWithoutOpening) {
    // The second tablet differs in both location and product, so a ProductID can single it out (1)
    // while the two LocationID dictionaries together find both (2).
    registry.attach(SimulatedWacomPenInterface::make(identityAt(0x200, 0x0352), Rect(0, 0, 1, 1)));
    HIDManager manager(registry);
    struct Case {
        std::vector<MatchingDictionary> matching;
        std::size_t expected;
    } cases[] = {
        {{}, 0},
        {{{{"VendorID", 0x056A}}}, 2},
        {{{{"VendorID", 0x056A}, {"ProductID", 0x0352}}}, 1},
        {{{{"VendorID", 0x056A}, {"LocationID", 0x100}}, {{"VendorID", 0x056A}, {"LocationID", 0x200}}}, 2},
        {{{{"VendorID", 0x056A}, {"DeviceUsagePage", 0x0D}}}, 2},  // any of the usage pairs
        {{{{"VendorID", 0x056A}, {"DeviceUsagePage", 0x01}, {"DeviceUsage", 0x02}}}, 2},
        {{{{"VendorID", 0x056A}, {"DeviceUsagePage", 0x01}, {"DeviceUsage", 0x04}}}, 0},
        {{{{"VendorID", 0x056A}, {"VersionNumber", 1}}}, 0},  // a number the devices do not have
        {{{{"VendorID", 0x04D8}}}, 0},
    };
    // One manager runs through all the rows, so each call must also replace the matching of the
    // row before: the last row expects 0 after rows that found 2.
    for (const auto& c : cases) {
        manager.setDeviceMatchingMultiple(c.matching);
        const auto devices = manager.copyDevices();
        // The result can be empty instead of an empty set, so it is tested before it is
        // dereferenced and counts as 0.
        EXPECT_EQ(devices ? devices->size() : 0, c.expected);
    }
    // Enumerating must leave the device unseized, with its properties still readable while nobody
    // has opened it.
    EXPECT_FALSE(tablet->isSeized());
    EXPECT_EQ(tablet->numberProperty("PrimaryUsagePage"), 0x0D);
    EXPECT_EQ(std::get<Bytes>(*tablet->property("ReportDescriptor")), SimulatedWacomPenInterface::reportDescriptor());
}

TEST_F(HIDTest, SeizingIsExclusiveAndNeedsThePermission) {
    HIDManager first(registry), second(registry);
    first.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    second.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    EXPECT_EQ(first.open(OpenOptions::seize), kIOReturnSuccess);
    EXPECT_TRUE(tablet->isSeized());
    // A seized device refuses even a shared open, and the refusal is the same whether it is asked
    // through a manager or on the device itself.
    EXPECT_EQ(second.open(OpenOptions::none), kIOReturnExclusiveAccess);
    EXPECT_EQ(tablet->open(OpenOptions::seize), kIOReturnExclusiveAccess);
    EXPECT_EQ(first.close(), kIOReturnSuccess);
    EXPECT_EQ(second.open(OpenOptions::none), kIOReturnSuccess);  // shared opens may share
    EXPECT_EQ(tablet->open(OpenOptions::none), kIOReturnSuccess);
    EXPECT_EQ(tablet->close(OpenOptions::none), kIOReturnSuccess);
    // With this, each successful open above has had its close, so nobody holds the tablet when the
    // permission part starts.
    second.close();

    HIDAccess::setSimulatedStatus(AccessStatus::denied);
    // A missing permission has its own result code, distinct from a device held by someone else,
    // and leaves the manager closed.
    EXPECT_EQ(first.open(OpenOptions::seize), kIOReturnNotPermitted);
    EXPECT_FALSE(first.isOpen());
    // With the second argument true the status is still denied, but the request that follows
    // succeeds and turns it into granted.
    HIDAccess::setSimulatedStatus(AccessStatus::denied, true);
    EXPECT_TRUE(HIDAccess::request());
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
}

// A refusal noted for one device node shows in the overall access status. It even blocks opening
// the simulated tablet, which has nothing to do with that node, until a grant for the same path is
// noted.
TEST_F(HIDTest, ADeviceNodeRefusedToTheInputBackendsIsTheMissingPermission) {
    // The capture has to exist before the denial is noted, so that the rule text is caught whether
    // it is logged there or at the failed open.
    LogCapture log;
    InputDeviceAccess::noteDenied("/dev/hidraw3", "Tablet", InputDeviceAccess::kHidrawUdevRule);
    EXPECT_EQ(HIDAccess::check(), AccessStatus::denied);
    EXPECT_FALSE(HIDAccess::request());  // nobody to ask here: the rule grants it
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    EXPECT_EQ(manager.open(OpenOptions::seize), kIOReturnNotPermitted);
    EXPECT_TRUE(log.contains(InputDeviceAccess::kHidrawUdevRule));

    InputDeviceAccess::noteGranted("/dev/hidraw3");
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
    EXPECT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
}

// The manager is scheduled between two samples to show which of them is delivered, and the detach
// afterwards checks that the removal comes through the same loop.
TEST_F(HIDTest, ReportsValuesAndRemovalArriveOnTheScheduledLoop) {
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    RunLoopThread forwarding("test.HIDForwarding");
    std::vector<Bytes> reports;
    std::vector<std::uint64_t> stamps;
    std::vector<ElementValue> values;
    int removals = 0;
    // Stays true only if each report callback ran on the forwarding loop; one call from elsewhere
    // clears it for good.
    bool onForwardingThread = true;
    manager.registerInputReportCallback([&](IOReturn, HIDDevice&, ReportType type, std::uint32_t id,
                                            std::span<const std::uint8_t> r, std::uint64_t stamp) {
        onForwardingThread = onForwardingThread && forwarding.runLoop().isCurrent();
        EXPECT_EQ(type, ReportType::input);
        EXPECT_EQ(id, 0x10u);
        reports.emplace_back(r.begin(), r.end());
        stamps.push_back(stamp);
    });
    manager.registerInputValueCallback([&](IOReturn, HIDDevice&, const ElementValue& v) { values.push_back(v); });
    manager.registerRemovalCallback([&](IOReturn, HIDDevice&) { ++removals; });

    PenSample hover;
    hover.location = {500, 250};
    // Although its callback does not run, this report still becomes the baseline for value
    // changes. That is why the touch below yields two values and not also the position and the
    // in-range switch.
    tablet->send(hover);  // not scheduled yet: not delivered
    manager.scheduleWithRunLoop(forwarding.runLoop());
    PenSample touch = hover;
    touch.touching = true;
    touch.pressure = 0.5;
    tablet->send(touch);
    registry.detach(tablet);
    // The empty task runs after what was queued before it, so the report and the removal have been
    // handled when this returns and the vectors can be read from the test thread.
    forwarding.runLoop().performAndWait([] {});

    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(onForwardingThread);
    EXPECT_EQ(reports[0].size(), 27u);
    EXPECT_EQ(reports[0][1], 0x21);  // in range, tip
    EXPECT_EQ(removals, 1);
    // Only what changed since the previous report: tip and pressure.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].usage, 0x42);
    EXPECT_EQ(values[1].usage, 0x30);
    // Half of the full scale of 8191 is 4095.5, which rounds up to 4096.
    EXPECT_EQ(values[1].integerValue, 4096);
    // A value carries the time stamp of the report it was taken from.
    EXPECT_EQ(values[1].timestamp, stamps[0]);
    // Done while the loop still exists: the loop thread was declared after the manager and is
    // destroyed before it.
    manager.unscheduleFromRunLoop();
}

// The tablet is called directly here, but it is the manager's open that makes these calls succeed.
TEST_F(HIDTest, GetAndSetReportNeedAnOpenDevice) {
    Bytes buffer(8);
    // The length goes both ways: the buffer's capacity of 8 on the way in, the bytes written, here
    // 2, on the way out.
    std::int64_t length = 8;
    EXPECT_EQ(tablet->getReport(ReportType::feature, 2, buffer.data(), length), kIOReturnNotOpen);
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    manager.open(OpenOptions::seize);
    // The first byte repeats the report ID 2 and counts towards the length, so the reply has two
    // bytes and not one.
    const Bytes feature{0x02, 0x07};
    EXPECT_EQ(tablet->setReport(ReportType::feature, 2, feature), kIOReturnSuccess);
    EXPECT_EQ(tablet->getReport(ReportType::feature, 2, buffer.data(), length), kIOReturnSuccess);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), feature);
    EXPECT_EQ(tablet->setReport(ReportType::output, 2, feature), kIOReturnUnsupported);
    // A negative capacity is refused as a bad argument, even with the device open and the report
    // present.
    length = -1;
    EXPECT_EQ(tablet->getReport(ReportType::feature, 2, buffer.data(), length), kIOReturnBadArgument);
}

TEST_F(HIDTest, SimulatedTabletPlaysItsSourceAtTheChosenRate) {
    ManualClock clock;
    // Puts the manual clock in place until the end of the scope, so the report timing depends on
    // the advances below and not on real time.
    ScopedClockOverride use(clock);
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    manager.open(OpenOptions::seize);
    manager.scheduleWithRunLoop(RunLoop::main());
    std::vector<Bytes> reports;
    std::vector<std::uint64_t> stamps;
    manager.registerInputReportCallback(
        [&](IOReturn, HIDDevice&, ReportType, std::uint32_t, std::span<const std::uint8_t> r, std::uint64_t stamp) {
            reports.emplace_back(r.begin(), r.end());
            stamps.push_back(stamp);
        });
    tablet->setSource(std::make_unique<ScriptedPenSource>(ScriptedPenSource::stroke({0, 0}, {1000, 500}, 5)));
    // 250 reports a second make a period of 4 ms, the same as each clock step below.
    tablet->setReportRate(250);
    tablet->start();
    // Twenty steps cover 80 ms, far more than the six reports need, so a device that failed to
    // stop would show up as extra reports.
    for (int i = 0; i < 20; ++i) clock.advance(0.004);
    EXPECT_FALSE(tablet->isRunning());  // stopped at the end of the script
    // Four samples touching, the lift at the far corner, the departure: one report each, 4 ms apart.
    ASSERT_EQ(reports.size(), 6u);
    // The stamps are in nanoseconds, so 4 ms is 4'000'000.
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_EQ(stamps[i] - stamps[i - 1], 4'000'000u);
    // Coordinates take three bytes with the lowest first: 105286 is 0x019B46, sent as 46 9B 01.
    // Pressure takes two bytes in the same order.
    const auto x = [](const Bytes& r) { return r[2] | r[3] << 8 | r[4] << 16; };
    const auto pressure = [](const Bytes& r) { return r[8] | r[9] << 8; };
    EXPECT_EQ(reports[0][1], 0x21);
    EXPECT_EQ(x(reports[0]), 0);
    EXPECT_EQ(pressure(reports[0]), 1638);  // 0.2
    EXPECT_EQ(reports[4][1], 0x20);         // lifted
    // The far corner of the area maps to the largest x value, so the lift still reports the last
    // position of the stroke.
    EXPECT_EQ(x(reports[4]), 105286);
    EXPECT_EQ(reports[5][1], 0x00);         // out of range
    manager.unscheduleFromRunLoop();
}

TEST_F(HIDTest, SampleEncodingClampsToTheTabletArea) {
    struct Case {
        PenSample sample;
        std::uint8_t switches;
        std::uint32_t x, y, pressure;
        std::int8_t tiltX;
    };
    const auto sample = [](Point p, double pressure, bool touching, bool eraser, bool near, double tiltX) {
        PenSample s;
        s.location = p;
        s.pressure = pressure;
        s.touching = touching;
        s.eraser = eraser;
        s.inProximity = near;
        s.tiltX = tiltX;
        return s;
    };
    const Case cases[] = {
        {sample({-50, 600}, 0.3, false, false, true, -1), 0x20, 0, 59574, 0, -64},
        {sample({1000, 0}, 1.5, true, false, true, 1), 0x21, 105286, 0, 8191, 63},
        {sample({500, 250}, 0.5, true, true, true, 0), 0x38, 52643, 29787, 4096, 0},
        {sample({500, 250}, 0.5, true, false, false, 0), 0x00, 52643, 29787, 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = tablet->encode(c.sample);
        EXPECT_EQ(r[0], 0x10);
        EXPECT_EQ(r[1], c.switches);
        EXPECT_EQ(std::uint32_t(r[2] | r[3] << 8 | r[4] << 16), c.x);
        EXPECT_EQ(std::uint32_t(r[5] | r[6] << 8 | r[7] << 16), c.y);
        EXPECT_EQ(std::uint32_t(r[8] | r[9] << 8), c.pressure);
        // The bytes are unsigned, so the tilt is cast back before comparing: -64 travels as 0xC0,
        // which would otherwise read as 192.
        EXPECT_EQ(static_cast<std::int8_t>(r[10]), c.tiltX);
    }
}

// Stands in for the owner of a virtual device: it remembers the data of the last set request and
// answers get requests with a predictable pattern.
class EchoDelegate final : public HIDVirtualDeviceDelegate {
public:
    std::optional<HIDDeviceError> setReportRequest(ReportType, std::optional<std::uint8_t>,
                                                   std::span<const std::uint8_t> data) override {
        last.assign(data.begin(), data.end());
        // An empty optional means success here; an error value would be the refusal.
        return std::nullopt;
    }
    std::variant<std::vector<std::uint8_t>, HIDDeviceError> getReportRequest(ReportType type,
                                                                             std::optional<std::uint8_t> id,
                                                                             std::size_t maxSize) override {
        if (type != ReportType::feature) return HIDDeviceError::unsupported;
        // The reply starts with the requested ID and is cut to the caller's limit. For ID 7 and a
        // limit of 2, {7, 1, 2, 3} becomes {7, 1}; the min keeps resize from padding a short
        // reply.
        Bytes reply{id.value_or(0), 1, 2, 3};
        reply.resize(std::min(reply.size(), maxSize));
        return reply;
    }
    Bytes last;
};

// A virtual device goes from created to active to cancelled, and accepts reports and requests only
// while active. Creation itself needs both the registry's consent and a descriptor, and gives
// nothing if either is missing.
TEST_F(HIDTest, VirtualDeviceLifecycle) {
    registry.setVirtualDevicesAllowed(false);
    HIDVirtualDevice::Properties properties;
    properties.descriptor = SimulatedWacomPenInterface::reportDescriptor();
    properties.vendorID = 0x056A;
    EXPECT_FALSE(HIDVirtualDevice::create(properties, registry));  // no right to create one
    registry.setVirtualDevicesAllowed(true);
    EXPECT_FALSE(HIDVirtualDevice::create(HIDVirtualDevice::Properties{}, registry));  // no descriptor
    const auto device = HIDVirtualDevice::create(properties, registry);
    ASSERT_TRUE(device);

    std::vector<bool> seen;
    // The observer hears of activation (true) and cancellation (false). It captures locals of this
    // test, while the registry belongs to the fixture and outlives them, hence the removal by
    // token at the end.
    const int token = registry.addVirtualDeviceObserver([&](const auto& d, bool active) {
        EXPECT_EQ(d, device);
        seen.push_back(active);
    });
    const Bytes report(27, 0x10);
    // Creating the device is not enough: until a delegate is activated, both directions answer
    // notReady.
    EXPECT_EQ(device->dispatchInputReport(report, 1), HIDDeviceError::notReady);
    EXPECT_EQ(device->sendSetReportRequest(ReportType::feature, 2, report), HIDDeviceError::notReady);

    auto delegate = std::make_shared<EchoDelegate>();
    device->activate(delegate);
    EXPECT_EQ(registry.virtualDevices(), std::vector{device});
    std::vector<Bytes> received;
    device->setReportSink([&](std::span<const std::uint8_t> r, std::uint64_t) { received.emplace_back(r.begin(), r.end()); });
    EXPECT_EQ(device->dispatchInputReport(report, 2), std::nullopt);
    // The sink gets the bytes unchanged, and only those of the dispatch made after activation.
    EXPECT_EQ(received, std::vector<Bytes>{report});
    EXPECT_EQ(device->sendSetReportRequest(ReportType::feature, 2, Bytes{2, 9}), std::nullopt);
    EXPECT_EQ(delegate->last, (Bytes{2, 9}));
    const auto reply = device->sendGetReportRequest(ReportType::feature, 7, 2);
    ASSERT_TRUE(std::holds_alternative<Bytes>(reply));
    EXPECT_EQ(std::get<Bytes>(reply), (Bytes{7, 1}));

    // Cancelling takes the device out of the registry's list and closes both directions again,
    // although the test still holds a pointer to it.
    device->cancel();
    EXPECT_TRUE(registry.virtualDevices().empty());
    EXPECT_EQ(device->dispatchInputReport(report, 3), HIDDeviceError::notReady);
    EXPECT_EQ(std::get<HIDDeviceError>(device->sendGetReportRequest(ReportType::feature, 7, 2)), HIDDeviceError::notReady);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // Three dispatches were tried, but the refused ones before activation and after cancelling do
    // not count.
    EXPECT_EQ(device->dispatchedCount(), 1u);
    registry.removeVirtualDeviceObserver(token);
}


// A device whose reports come from a reading thread of its own, as a hidraw node's do.
class ThreadReadDevice final : public HIDDevice {
public:
    // The VendorID is what the fixture's manager matches on; without it the open would not take in
    // this device.
    ThreadReadDevice() : HIDDevice({{"VendorID", std::int64_t{0x056A}}, {"LocationID", std::int64_t{0x300}}}) {}
    // Delivers on whichever thread calls it, which makes that thread the reading thread. The first
    // byte is passed on as the report ID, so the span must not be empty.
    void report(std::span<const std::uint8_t> bytes, std::uint64_t stamp) { deliverInputReport(bytes, bytes[0], stamp); }
};

// That device seized by a manager whose reports go to a loop of their own.
class HIDManagerDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        // The device is attached before the open, so that it is there to be seized when the
        // manager opens what it matches.
        registry.attach(device);
        manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
        ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    }
    HIDRegistry registry;
    std::shared_ptr<ThreadReadDevice> device = std::make_shared<ThreadReadDevice>();
    RunLoopThread forwarding{"test.forwarding"};
    // Declared last and so destroyed first, while the loop, the device and the registry it refers
    // to still exist.
    HIDManager manager{registry};
};

TEST_F(HIDManagerDelivery, ReportsFromAReadingThreadReachTheLoopInOrderWithoutAllocating) {
    // One hand-over per batch of reports, through reused slots: neither the reading thread nor
    // the loop allocates per report.
    constexpr int kReports = 2000;
    std::vector<std::uint64_t> stamps;
    // Reserved up front so that the callback's own push_back cannot add to the allocations counted
    // on the loop.
    stamps.reserve(kReports);
    long loopAllocations = -1;
    // Atomic because the reading thread polls it for pacing while the loop counts it up.
    std::atomic<int> received{0};
    manager.registerInputReportCallback([&](IOReturn, HIDDevice&, ReportType, std::uint32_t id,
                                            std::span<const std::uint8_t> bytes, std::uint64_t stamp) {
        EXPECT_EQ(id, 0x10u);
        EXPECT_EQ(bytes.size(), 27u);
        stamps.push_back(stamp);
        // The count at report 100 is the baseline, which leaves the warm-up out; at report 2000 it
        // is replaced by the difference. Both are read on the loop's thread, whose allocations are
        // meant. The initial -1 would fail the check if the callback never got that far.
        if (stamps.size() == 100) loopAllocations = nw::test::allocationsOnThisThread();
        if (stamps.size() == kReports) loopAllocations = nw::test::allocationsOnThisThread() - loopAllocations;
        received.fetch_add(1);
    });
    manager.scheduleWithRunLoop(forwarding.runLoop());
    long readerAllocations = 0;
    std::thread reader([&] {
        // Only the first byte is 0x10, the report ID; the other 26 are zero.
        std::array<std::uint8_t, 27> bytes{0x10};
        device->report(bytes, 0);  // the first hand-over may size the loop's queue
        const long before = nw::test::allocationsOnThisThread();
        for (int i = 1; i < kReports; ++i) {
            // A tablet's pace, not a loop's: never more than a hundred reports ahead.
            while (i - received.load() > 100) std::this_thread::yield();
            device->report(bytes, static_cast<std::uint64_t>(i));
        }
        readerAllocations = nw::test::allocationsOnThisThread() - before;
    });
    reader.join();
    // The join only shows that everything was handed over; this waits until the loop has also
    // delivered it.
    forwarding.runLoop().performAndWait([] {});
    ASSERT_EQ(received.load(), kReports);
    EXPECT_EQ(readerAllocations, 0);
    EXPECT_EQ(loopAllocations, 0);
    for (int i = 0; i < kReports; ++i) ASSERT_EQ(stamps[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(i));

    // A loop far behind (held while a burst comes): the ring keeps the newest reports, in order,
    // the oldest give way without the reading thread allocating, and the loss is said once.
    LogCapture log;
    // Clearing keeps the reserved capacity, and the loop has nothing left to deliver from the
    // first part, so both can be reset from this thread.
    stamps.clear();
    received = 0;
    std::promise<void> release;
    // The loop's thread blocks in this task until the promise is set. Sharing the future makes the
    // closure copyable, which a plain future would not be.
    forwarding.runLoop().perform([held = release.get_future().share()] { held.wait(); });
    long burstAllocations = -1;
    std::thread burst([&] {
        std::array<std::uint8_t, 27> bytes{0x10};
        device->report(bytes, 0);  // the first hand-over may size the loop's queue
        const long before = nw::test::allocationsOnThisThread();
        for (int i = 1; i < kReports; ++i) device->report(bytes, static_cast<std::uint64_t>(i));
        burstAllocations = nw::test::allocationsOnThisThread() - before;
    });
    // Joining before the release puts the whole burst in front of a blocked loop. Released
    // earlier, the loop would drain part of it and the number kept would vary.
    burst.join();
    release.set_value();
    forwarding.runLoop().performAndWait([] {});
    EXPECT_EQ(burstAllocations, 0);
    constexpr int kKept = 256;
    ASSERT_EQ(received.load(), kKept);
    // Of 2000 reports the last 256 remain: the first one delivered has stamp 2000 - 256 = 1744 and
    // the last 1999. The number lost is 1744 as well, the figure expected in the log.
    for (int i = 0; i < kKept; ++i)
        ASSERT_EQ(stamps[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(kReports - kKept + i));
    EXPECT_EQ(log.count("Reports verworfen"), 1u);
    EXPECT_TRUE(log.contains(std::to_string(kReports - kKept) + " Reports verworfen"));
    // The callback refers to locals of this test, and the manager is a fixture member that
    // outlives them, so delivery is stopped before they go.
    manager.unscheduleFromRunLoop();
}

TEST_F(HIDManagerDelivery, AFloodOfLongReportsIsHeldToTheRingInOrderAmongThePenReports) {
    // Touch reports run to a few hundred bytes, and a device that lies about its reports sends
    // up to what hidraw hands out: they wait in the same ring as the pen's, so a loop held while
    // such a flood comes gets the newest 256 in the order sent, and the reading thread, once its
    // slots have grown, allocates nothing.
    constexpr std::size_t kLengths[] = {27, 361, 4096};
    std::vector<std::pair<std::uint64_t, std::size_t>> received;
    // Room for more than the 256 reports expected in a round, so that the vector does not have to
    // grow in the callback.
    received.reserve(1024);
    manager.registerInputReportCallback([&](IOReturn, HIDDevice&, ReportType, std::uint32_t,
                                            std::span<const std::uint8_t> bytes, std::uint64_t stamp) {
        received.emplace_back(stamp, bytes.size());
    });
    manager.scheduleWithRunLoop(forwarding.runLoop());
    // Built once, outside the counted stretch; each report is a view of its first 27, 361 or 4096
    // bytes.
    const std::vector<std::uint8_t> longest(4096, 0x10);
    constexpr int kReports = 3000;
    constexpr int kKept = 256;
    LogCapture log;
    // The first round lets the slots grow, the second checks that they are reused. As 256 is not a
    // multiple of 3, reports 256 apart differ in length, and 3000 reports go round 256 places more
    // than eleven times, enough for the longest length to reach each place.
    for (int round = 0; round < 2; ++round) {
        received.clear();
        // A promise can be fulfilled only once, so each round gets its own.
        std::promise<void> release;
        forwarding.runLoop().perform([held = release.get_future().share()] { held.wait(); });
        long allocations = -1;
        std::thread flood([&] {
            const long before = nw::test::allocationsOnThisThread();
            for (int i = 0; i < kReports; ++i)
                device->report(std::span(longest).first(kLengths[i % 3]), static_cast<std::uint64_t>(i));
            allocations = nw::test::allocationsOnThisThread() - before;
        });
        flood.join();
        release.set_value();
        forwarding.runLoop().performAndWait([] {});
        ASSERT_EQ(received.size(), static_cast<std::size_t>(kKept)) << "round " << round;
        for (int i = 0; i < kKept; ++i) {
            // The first report kept is number 2744; 2744 % 3 is 2, so it must be 4096 bytes long.
            // Comparing stamp and length together shows that a reused slot does not hand on the
            // length of an earlier report.
            const int sent = kReports - kKept + i;
            ASSERT_EQ(received[static_cast<std::size_t>(i)],
                      std::make_pair(static_cast<std::uint64_t>(sent), kLengths[sent % 3]));
        }
        if (round == 1) {
            EXPECT_EQ(allocations, 0);  // the slots grew in the first round
        }
    }
    EXPECT_TRUE(log.contains(std::to_string(kReports - kKept) + " Reports verworfen"));
    manager.unscheduleFromRunLoop();
}

}  // namespace
}  // namespace nw::platform::hid
