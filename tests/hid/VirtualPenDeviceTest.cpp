#include "hid/VirtualPenDevice.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hid/CloneDescriptors.h"
#include "hid/CoreHIDConfig.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/PenReportStream.h"
#include "hid/ProbedDigitizerDevice.h"
#include "hid/TabletSeizeController.h"
#include "hid/WacomPenReport.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/hid/SimulatedWacomPenInterface.h"
#include "support/ManualTime.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using namespace platform::hid;
using Bytes = std::vector<std::uint8_t>;
using Pen = VirtualPenDevice;

Bytes penReport(std::uint8_t switches, std::uint32_t x = 500) {
    WacomPenReport p;
    p.switches = switches;
    p.x = x;
    const auto b = p.encoded();
    return Bytes(b.begin(), b.end());
}

ProbedDigitizerDevice probed(std::optional<Bytes> descriptor) {
    ProbedDigitizerDevice p;
    p.vendorID = 0x056A;
    p.productID = 0x0352;
    p.locationID = 0x14100;
    p.reportDescriptor = std::move(descriptor);
    return p;
}

struct PenTest : ::testing::Test {
    test::TempDefaults defaults;
    test::ManualTime time;
    HIDRegistry registry;
    platform::LogCapture capture;
    std::vector<Bytes> received;  // what the host got

    void SetUp() override {
        HIDDiagnosticsLog::shared().flushAndWait();
        capture.clear();
    }
    std::shared_ptr<Pen> make(Pen::Profile profile, std::optional<Pen::WacomCloneSpec> spec = std::nullopt) {
        auto pen = Pen::make(profile, std::nullopt, spec, registry);
        pen->device()->setReportSink(
            [this](std::span<const std::uint8_t> r, std::uint64_t) { received.emplace_back(r.begin(), r.end()); });
        return pen;
    }
    bool logged(const std::string& text) {
        HIDDiagnosticsLog::shared().flushAndWait();
        return capture.contains(text);
    }
    // Runs a task on the main loop to its end, moving time in 10 ms steps; answers the time it took.
    template <class T>
    double run(Task<T> task, std::optional<T>* result = nullptr) {
        TaskScope scope;
        bool done = false;
        const double start = time.uptime();
        scope.spawnNow([](Task<T> t, bool& d, std::optional<T>* out) -> Task<void> {
            if constexpr (std::is_void_v<T>)
                co_await t;
            else {
                auto v = co_await t;
                if (out) *out = v;
            }
            d = true;
        }(std::move(task), done, result));
        for (int i = 0; i < 10000 && !done; ++i) time.advance(0.01);
        EXPECT_TRUE(done);
        return time.uptime() - start;
    }
};

TEST_F(PenTest, PropertiesPerProfileAndTheDeveloperOverrides) {
    const auto generic = Pen::properties(Pen::Profile::genericPen, Pen::CloneIdentity{7, "X"}, std::nullopt);
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->descriptor.size(), 64u);
    EXPECT_EQ(generic->vendorID, 0xFACEu);
    EXPECT_EQ(generic->productID, 0xBEEFu);
    EXPECT_EQ(generic->product, "Nibwise Virtual Pen");
    EXPECT_FALSE(generic->serialNumber);
    EXPECT_FALSE(generic->locationID);
    EXPECT_FALSE(generic->transport);

    const auto archived = Pen::properties(Pen::Profile::cintiqPro24Clone, std::nullopt, std::nullopt);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->descriptor, archivedCintiqPro24Descriptor());
    EXPECT_EQ(archived->product, "Wacom Cintiq Pro 24");
    EXPECT_EQ(archived->serialNumber->size(), 13u);
    EXPECT_EQ(archived->locationID, 0x2142700u);
    EXPECT_EQ(archived->versionNumber, 0x115u);
    EXPECT_EQ(archived->transport, "USB");
    EXPECT_EQ(archived->extraProperties, (std::map<std::string, std::int64_t>{{"CountryCode", 0}, {"ReportInterval", 1000}}));
    EXPECT_TRUE(logged("[VirtualPenDevice] clone \"Wacom Cintiq Pro 24\" (VID 0x056a PID 0x0351, 1028 B Descriptor, "
                       "Layout bekannt) serial="));

    // With a clone description its identity wins over the argument; the overrides win over both,
    // and never touch the generic pen.
    auto spec = Pen::cloneSpec(probed(SimulatedWacomPenInterface::reportDescriptor()), {0x14200, "S1"});
    ASSERT_TRUE(spec);
    auto& d = platform::UserDefaults::standard();
    struct Case {
        std::optional<std::string> serial;
        std::int64_t location;
        std::string wantSerial;
        std::uint64_t wantLocation;
    } cases[] = {
        {std::nullopt, 0, "S1", 0x14200},
        {"", 0, "", 0x14200},        // an empty override is an override
        {"OVR", 0x77, "OVR", 0x77},  // a location of 0 is none, any other value is one
    };
    for (const auto& c : cases) {
        if (c.serial) d.setString(kCoreHIDCloneSerialKey, *c.serial); else d.removeObjectForKey(kCoreHIDCloneSerialKey);
        d.setInteger(kCoreHIDCloneLocationIDKey, c.location);
        const auto p = Pen::properties(Pen::Profile::cintiqPro24Clone, Pen::CloneIdentity{1, "ignored"}, spec);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->serialNumber, c.wantSerial);
        EXPECT_EQ(p->locationID, c.wantLocation);
        const auto g = Pen::properties(Pen::Profile::genericPen, std::nullopt, std::nullopt);
        EXPECT_FALSE(g->serialNumber);
        EXPECT_FALSE(g->locationID);
    }
}

TEST_F(PenTest, CloneDescriptionFromAProbedInterface) {
    EXPECT_FALSE(Pen::cloneSpec(probed(std::nullopt), {}));
    EXPECT_TRUE(logged("Kein parsebarer Descriptor am Original (? (VID 0x056a PID 0x0352) loc=0x14100"));
    EXPECT_FALSE(Pen::cloneSpec(probed(Bytes{0xC0}), {}));  // does not parse
    // Pen and mouse collections but no vendor page: score 3.
    const Bytes penAndMouse{0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0xC0, 0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0};
    EXPECT_FALSE(Pen::cloneSpec(probed(penAndMouse), {}));
    EXPECT_TRUE(logged("ist kein Wacom-Pen-Interface (Score 3) — kein Klon"));

    // The vendor page alone is accepted; names and numbers fall back when the probe lacks them.
    auto vendorOnly = probed(Bytes{0x06, 0x0D, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0xC0});
    vendorOnly.versionNumber = -3;
    const auto spec = Pen::cloneSpec(vendorOnly, {0x14200, "NIBWISE0000"});
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->product, "Wacom Tablet");
    EXPECT_EQ(spec->manufacturer, "Wacom Co.,Ltd.");
    EXPECT_EQ(spec->versionNumber, 0u);
    EXPECT_EQ(spec->countryCode, 0);
    EXPECT_EQ(spec->reportInterval, 1000);
    EXPECT_FALSE(spec->layoutKnown);
    EXPECT_TRUE(Pen::cloneSpec(probed(archivedCintiqPro24Descriptor()), {})->layoutKnown);
}

TEST_F(PenTest, ReportsWaitForTheGateAndAreForwardedAfterIt) {
    auto pen = make(Pen::Profile::cintiqPro24Clone);
    pen->activate();
    auto stream = std::make_shared<PenReportStream>();
    pen->startPassthrough(stream);
    stream->yield(penReport(0x20), 1000);
    stream->yield(Bytes{0x11, 1, 2}, 1000);  // not a pen report: held back, never remembered
    pen->waitUntilForwarded();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(pen->droppedBeforeAdoption(), 2);
    ASSERT_TRUE(pen->lastForwardedPenReport());

    std::optional<bool> inRange;
    const double waited = run(pen->openInputGate(), &inRange);
    EXPECT_NEAR(waited, 2.0, 0.011);  // no request at all: the whole 2 s
    EXPECT_EQ(inRange, true);
    EXPECT_TRUE(logged("Input-Schleuse geöffnet: 2 Reports vor der Adoption zurückgehalten, Stift WAR in Reichweite, "
                       "Handshake nan ms ruhig"));

    for (int i = 0; i < 1200; ++i) {
        stream->yield(i % 2 ? Bytes{0x11, 1} : penReport(0x00), 1000);
        if ((i + 1) % 200 == 0) pen->waitUntilForwarded();  // a tablet's pace: the pen keeps up
    }
    EXPECT_EQ(received.size(), 1200u);
    EXPECT_EQ(pen->forwardedCount(), 1200);
    for (const char* n : {"#1 len=27 rid=0x10", "#2 len=2 rid=0x11", "#3 ", "#600 ", "#1200 "})
        EXPECT_TRUE(logged(std::string("[VirtualPenDevice] forwarded ") + n)) << n;
    EXPECT_FALSE(logged("[VirtualPenDevice] forwarded #4 "));
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_EQ(capture.count("[Lat-Hop] n=600 "), 2u);
}

TEST_F(PenTest, TheGateWaitsForTheHandshakeToCalmDown) {
    struct Case {
        std::vector<double> requestsAt;  // seconds after the call
        double expected;
    } cases[] = {
        {{-0.1}, 0.2},                                                            // quiet 0.3 s after it
        {{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9}, 2.0},
    };
    for (const auto& c : cases) {
        auto pen = make(Pen::Profile::cintiqPro24Clone);
        pen->activate();
        std::vector<platform::DispatchWorkItem> requests;
        for (double at : c.requestsAt) {
            if (at < 0) {
                (void)pen->handleGetReport(ReportType::feature, 2, 8);
                time.advance(-at);
            } else {
                requests.push_back(platform::MainQueue::asyncAfter(
                    at, [pen] { (void)pen->handleGetReport(ReportType::feature, 2, 8); }));
            }
        }
        std::optional<bool> inRange;
        EXPECT_NEAR(run(pen->openInputGate(), &inRange), c.expected, 0.051);
        EXPECT_EQ(inRange, false);  // no pen report came
    }
}

struct FakeTabletReplies : HIDDevice {
    using HIDDevice::HIDDevice;
    IOReturn handleGetReport(ReportType, std::uint8_t, std::uint8_t* buffer, std::int64_t& length) override {
        const Bytes r = reply;
        length = std::min<std::int64_t>(length, static_cast<std::int64_t>(r.size()));
        std::copy_n(r.begin(), length, buffer);
        return rc;
    }
    IOReturn handleSetReport(ReportType, std::uint8_t, std::span<const std::uint8_t>) override { return rc; }
    Bytes reply;
    IOReturn rc = kIOReturnSuccess;
};

TEST_F(PenTest, RequestsWithAndWithoutTheTablet) {
    auto pen = make(Pen::Profile::cintiqPro24Clone);
    using Reply = std::variant<Bytes, HIDDeviceError>;
    // Without a proxy: zero bytes, bounded; SET accepted.
    EXPECT_EQ(pen->handleGetReport(ReportType::feature, 2, 5000), Reply(Bytes(4096, 0)));
    EXPECT_EQ(pen->handleGetReport(ReportType::feature, 2, -1), Reply(Bytes{}));
    EXPECT_FALSE(pen->handleSetReport(ReportType::feature, 2, Bytes(65, 0xAB)));
    std::string dump64;
    for (int i = 0; i < 64; ++i) dump64 += "ab";
    EXPECT_TRUE(logged("SET type=feature id=2 len=65 data=" + dump64 + "… (kein Proxy)"));
    EXPECT_FALSE(pen->handleSetReport(ReportType::feature, 2, Bytes(64, 0xAB)));
    EXPECT_EQ(capture.count("…"), 1u);

    // Through the seized tablet.
    auto tablet = std::make_shared<FakeTabletReplies>(
        Properties{{"VendorID", 0x056A}, {"ProductID", 0x0351}, {"LocationID", 0x100}});
    registry.attach(tablet);
    auto controller = std::make_shared<TabletSeizeController>(registry);
    ASSERT_FALSE(controller->seize({{0x056A}}, true));
    pen->setProxy(controller);
    struct Case {
        std::optional<std::uint8_t> id;
        Bytes reply;
        IOReturn rc;
        Reply expected;
    } cases[] = {
        {0x02, {0x02, 9}, kIOReturnSuccess, Bytes{0x02, 9}},
        {0x02, {0x03, 9}, kIOReturnSuccess, HIDDeviceError::ioError},  // another report's reply
        {0x02, {}, kIOReturnSuccess, HIDDeviceError::ioError},
        {std::nullopt, {0x03, 9}, kIOReturnSuccess, Bytes{0x03, 9}},    // no ID: any reply
        {0x02, {0x02}, kIOReturnNotAttached, HIDDeviceError::notReady},
        {0x02, {0x02}, kIOReturnNotPrivileged, HIDDeviceError::notPermitted},
        {0x02, {0x02}, kIOReturnError, HIDDeviceError::ioError},
    };
    for (const auto& c : cases) {
        tablet->reply = c.reply;
        tablet->rc = c.rc;
        EXPECT_EQ(pen->handleGetReport(ReportType::feature, c.id, 64), c.expected);
    }
    EXPECT_TRUE(logged("GET rid-Mismatch: erwartet 0x02, raw[0]=0x03 — Antwort verworfen"));
    tablet->rc = kIOReturnTimeout;
    EXPECT_EQ(pen->handleSetReport(ReportType::output, 2, Bytes{1}), HIDDeviceError::timeout);
    EXPECT_EQ(pen->reportRequestCount(), 3 + 1 + 7 + 1);

    // A retired clone has no tablet behind it: its requests fail instead of pretending.
    run(pen->retire());
    EXPECT_FALSE(pen->proxy());
    EXPECT_EQ(pen->handleGetReport(ReportType::feature, 2, 8), Reply(HIDDeviceError::notReady));
    EXPECT_EQ(pen->handleSetReport(ReportType::feature, 2, Bytes{1}), HIDDeviceError::notReady);
    EXPECT_TRUE(logged("retired (Profil cintiq-clone, Proxy getrennt, keine Reports gesendet)"));
    EXPECT_TRUE(received.empty());
}

TEST_F(PenTest, ThePlatformsRequestsReachThePenUntilItIsGone) {
    auto pen = make(Pen::Profile::cintiqPro24Clone);
    pen->activate();
    auto device = pen->device();
    EXPECT_FALSE(device->sendSetReportRequest(ReportType::feature, 2, Bytes{1}));
    EXPECT_EQ(pen->reportRequestCount(), 1);
    pen.reset();
    EXPECT_EQ(device->sendSetReportRequest(ReportType::feature, 2, Bytes{1}), HIDDeviceError::notReady);
}

TEST_F(PenTest, TheRampSweepsAndTheGenericRetirementLiftsThePen) {
    auto pen = make(Pen::Profile::genericPen);
    pen->activate();
    pen->startRamp(Pen::RampMode::pressureFollowsX);
    platform::MainQueue::drain();
    for (int i = 0; i < 70; ++i) time.advance(Pen::rampIntervalSeconds);
    ASSERT_GE(received.size(), 66u);
    const auto field = [](const Bytes& r, int at) { return r[at] | (r[at + 1] << 8); };
    EXPECT_EQ(received[0], (Bytes{0x03, 0, 0, 0xFF, 0x3F, 0, 0}));
    EXPECT_EQ(field(received[1], 5), 127);
    EXPECT_EQ(field(received[2], 5), 255);
    EXPECT_EQ(field(received[63], 1), 32256);
    EXPECT_EQ(field(received[63], 5), 8063);
    EXPECT_EQ(field(received[64], 1), 0);  // wraps

    // Restarting cancels the first ramp, which sends its last, out-of-range report.
    received.clear();
    pen->startRamp(Pen::RampMode::tipToggles);
    platform::MainQueue::drain();
    time.advance(0.001);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0][0], 0x00);
    for (int i = 0; i < 70; ++i) time.advance(Pen::rampIntervalSeconds);
    int down = 0, up = 0;
    for (std::size_t i = 1; i <= 64 && i < received.size(); ++i) {
        EXPECT_EQ(field(received[i], 5), 8191);
        (received[i][0] & 1 ? down : up)++;
    }
    EXPECT_EQ(down, 32);
    EXPECT_EQ(up, 32);

    received.clear();
    const auto x = pen->lastX();
    run(pen->retire());
    ASSERT_EQ(received.size(), 3u);  // the ramp's own last report, pen-up, out of range
    EXPECT_EQ(received[1], (Bytes{0x02, static_cast<std::uint8_t>(received[0][1]), static_cast<std::uint8_t>(received[0][2]),
                                  0xFF, 0x3F, 0, 0}));
    EXPECT_EQ(received[2][0], 0x00);
    EXPECT_NE(x, 0xFFFF);
    EXPECT_TRUE(logged("retired — Pen-Up + Out-of-Range gesendet"));
}

// "p0": the tip down with no pressure all the way, in range, at the fixed height; the mode line
// names it.
TEST_F(PenTest, TheTipDownRampSendsNoPressure) {
    auto pen = make(Pen::Profile::genericPen);
    pen->activate();
    pen->startRamp(Pen::RampMode::tipDownNoPressure);
    platform::MainQueue::drain();
    for (int i = 0; i < 64; ++i) time.advance(Pen::rampIntervalSeconds);
    ASSERT_GE(received.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) {
        const auto x = static_cast<std::uint16_t>(512 * i);
        EXPECT_EQ(received[i], (Bytes{0x03, static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8),
                                      0xFF, 0x3F, 0, 0}))
            << i;
    }
    EXPECT_TRUE(logged("[VirtualPenDevice] ramp mode=p0"));
    run(pen->retire());
}

TEST_F(PenTest, ACloneRefusesTheRamp) {
    auto pen = make(Pen::Profile::cintiqPro24Clone);
    pen->activate();
    pen->startRamp(Pen::RampMode::tipToggles);
    time.advance(0.5);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(logged("[VirtualPenDevice] ramp ignoriert — Profil cintiq-clone hat ein anderes Report-Layout"));
    EXPECT_EQ(Pen::rampModeFromName("TIP"), std::nullopt);
    EXPECT_EQ(Pen::rampModeFromName("p0"), Pen::RampMode::tipDownNoPressure);
}

}  // namespace
}  // namespace nw
