#include "platform/hid/HidrawInputBackend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Log.h"
#include "platform/ManualClock.h"
#include "platform/RunLoop.h"
#include "platform/hid/HIDAccess.h"
#include "platform/hid/HIDManager.h"
#include "platform/hid/SimulatedWacomPenInterface.h"
#include "platform/hid/support/FakeHidrawIo.h"
#include "platform/input/EventSystem.h"
#include "platform/input/InputDeviceAccess.h"
#include "support/DescribedTablets.h"
#include "support/FakeEvdevIo.h"

namespace nw::platform::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nw::platform::testing::FakeEvdevIo;
using nw::platform::testing::FakeHidrawIo;

HidrawDeviceInfo wacomPen() {
    HidrawDeviceInfo info;
    info.bustype = BUS_USB;
    info.vendor = 0x056A;
    info.product = 0x0357;
    info.name = "Wacom Intuos Pro M";
    info.phys = "usb-0000:00:14.0-2/input0";
    info.uniq = "8BQ00X1234";
    info.descriptor = SimulatedWacomPenInterface::reportDescriptor();
    return info;
}

// The 27-byte pen report of a sample, as the tablet sends it.
Bytes penReport(double x, double y, double pressure, bool touching) {
    PenSample s;
    s.location = {x, y};
    s.pressure = pressure;
    s.touching = touching;
    const auto bytes = SimulatedWacomPenInterface::make()->encode(s);
    return {bytes.begin(), bytes.end()};
}

class HidrawBackend : public ::testing::Test {
protected:
    HidrawBackend() {
        char pattern[] = "/tmp/nw-hidraw-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir + "/input");
    }
    ~HidrawBackend() override {
        if (backend) backend->stop();
        InputDeviceAccess::forgetRefusals();
        std::filesystem::remove_all(dir);
    }
    FakeHidrawIo::Node& node(const std::string& name, const HidrawDeviceInfo& info) {
        std::ofstream(dir + "/" + name).put('\n');
        return io.addNode(dir + "/" + name, info);
    }
    void start() {
        backend = std::make_unique<HidrawInputBackend>(HidrawInputBackend::Options{dir, false, dir + "/input"}, io,
                                                       registry, &evdev);
        backend->start(events);
    }
    // An evdev node in the backend's input folder, as the kernel makes it.
    FakeEvdevIo::Node& evdevNode(const std::string& name, const EvdevDeviceInfo& info) {
        std::ofstream(dir + "/input/" + name).put('\n');
        return evdev.addNode(dir + "/input/" + name, info);
    }

    // The tablet's pen node (event7) with the pen hovering near it, its hidraw node, and the
    // backend started.
    std::string penPath() const { return dir + "/input/event7"; }
    FakeEvdevIo::Node& startWithPenNear() {
        auto& pen = evdevNode("event7", nw::test::tabletsWith(0).front().pen);
        pen.initial.keysDown.set(BTN_TOOL_PEN);
        pen.state = pen.initial;
        node("hidraw0", wacomPen()).evdevNodes = {penPath()};
        start();
        return pen;
    }
    // As startWithPenNear(), and `manager` has seized the tablet: its seize waits for the pen.
    FakeEvdevIo::Node& seizeWithPenNear(HIDManager& manager) {
        auto& pen = startWithPenNear();
        manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
        EXPECT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
        EXPECT_TRUE(backend->devices().front()->isSeizePending());
        return pen;
    }

    // `manager` matches the tablet; `seizable` counts the registry's word that a device may be
    // seized (again).
    void matchCountingSeizable(HIDManager& manager, int& seizable) {
        registry.addDeviceObserver([&seizable](const std::shared_ptr<HIDDevice>&, bool attached) { seizable += attached; });
        manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    }

    std::string dir;
    FakeHidrawIo io;
    FakeEvdevIo evdev;
    HIDRegistry registry;
    EventSystem events;
    std::unique_ptr<HidrawInputBackend> backend;
};

TEST_F(HidrawBackend, DescriptorsNameTheirTopLevelCollections) {
    EXPECT_EQ(HidrawDevice::applicationCollections(SimulatedWacomPenInterface::reportDescriptor()),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{0x0D, 0x02}, {0x01, 0x02}}));
    EXPECT_TRUE(HidrawDevice::numbersReports(SimulatedWacomPenInterface::reportDescriptor()));
    const struct {
        Bytes descriptor;
        std::vector<std::pair<std::int64_t, std::int64_t>> collections;
        bool numbered;
    } cases[] = {
        {{}, {}, false},
        {{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0}, {{0x01, 0x06}}, false},                 // a keyboard
        {{0x0B, 0x02, 0x00, 0x0D, 0x00, 0xA1, 0x01, 0x85, 0x02, 0xC0}, {{0x0D, 0x02}}, true},  // four-byte usage
        {{0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x20, 0xA1, 0x00, 0xC0, 0xC0}, {{0x0D, 0x02}}, false},
        {{0x05, 0x0D, 0x09}, {}, false},  // cut short
        {{0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x0D, 0x09, 0x01, 0xA1, 0x01, 0xC0}, {{0x0D, 0x01}}, false},  // long item
        // The page a Pop brings back names the next collection, not the page pushed over it.
        {{0x05, 0x01, 0xA4, 0x05, 0x0D, 0xB4, 0x09, 0x02, 0xA1, 0x01, 0xC0}, {{0x01, 0x02}}, false},
        {{0xB4, 0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0xC0}, {{0x0D, 0x02}}, false},  // a Pop of nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HidrawDevice::applicationCollections(c.descriptor), c.collections);
        EXPECT_EQ(HidrawDevice::numbersReports(c.descriptor), c.numbered);
    }
    EXPECT_EQ(HidrawDevice::locationIDForPhysicalPath("usb-0000:00:14.0-2/input0"),
              HidrawDevice::locationIDForPhysicalPath("usb-0000:00:14.0-2/input1"));
    EXPECT_NE(HidrawDevice::locationIDForPhysicalPath("usb-0000:00:14.0-2/input0"),
              HidrawDevice::locationIDForPhysicalPath("usb-0000:00:14.0-3/input0"));
}

TEST_F(HidrawBackend, TheTabletsPenReportsReachTheManagerThatSeizedIt) {
    node("hidraw0", wacomPen()).evdevNodes = {"/dev/input/event7", "/dev/input/event8"};
    HidrawDeviceInfo clone = wacomPen();
    clone.phys = "nibwise-uhid/0";
    node("hidraw1", clone);
    HidrawDeviceInfo keyboard = wacomPen();
    keyboard.vendor = 0x046D;
    node("hidraw2", keyboard);
    // The interface's evdev nodes: the pen and the express keys.
    const auto described = nw::test::tabletsWith(nw::test::kPad).front();
    evdev.addNode("/dev/input/event7", described.pen);
    evdev.addNode("/dev/input/event8", *described.pad);
    start();
    ASSERT_EQ(backend->devices().size(), 1u);  // neither our own clone nor another maker's device
    const auto device = backend->devices().front();
    EXPECT_EQ(device->numberProperty("VendorID"), 0x056A);
    EXPECT_EQ(device->numberProperty("ProductID"), 0x0357);
    EXPECT_EQ(device->numberProperty("PrimaryUsagePage"), 0x0D);
    EXPECT_EQ(std::get<std::string>(*device->property("Transport")), "USB");
    EXPECT_EQ(std::get<std::string>(*device->property("SerialNumber")), "8BQ00X1234");

    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}, {"DeviceUsagePage", 0x0D}, {"DeviceUsage", 0x02}}});
    std::vector<Bytes> reports;
    std::vector<std::uint32_t> ids;
    int removals = 0;
    manager.registerInputReportCallback([&](IOReturn, HIDDevice&, ReportType, std::uint32_t id,
                                            std::span<const std::uint8_t> r, std::uint64_t) {
        reports.emplace_back(r.begin(), r.end());
        ids.push_back(id);
    });
    manager.registerRemovalCallback([&](IOReturn, HIDDevice&) { ++removals; });
    manager.scheduleWithRunLoop(RunLoop::main());
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    // Seized: the kernel driver's pen node of the tablet is grabbed, so applications get no
    // second pen; the express keys stay theirs.
    EXPECT_TRUE(evdev.node("/dev/input/event7").grabbed);
    EXPECT_EQ(evdev.node("/dev/input/event8").grabCount, 0);

    const Bytes hover = penReport(100, 50, 0, false), down = penReport(120, 60, 0.5, true);
    io.sendReport(dir + "/hidraw0", hover);
    io.sendReport(dir + "/hidraw0", down);
    io.sendReport(dir + "/hidraw1", hover);  // the clone's reports never come in
    EXPECT_TRUE(device->readAvailable());
    EXPECT_EQ(reports, (std::vector<Bytes>{hover, down}));
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x10, 0x10}));

    // Feature reports go to the node with their report ID first.
    io.node(dir + "/hidraw0").features[2] = {2, 0x02, 0x00};
    std::uint8_t buffer[16] = {};
    std::int64_t length = sizeof buffer;
    EXPECT_EQ(device->getReport(ReportType::feature, 2, buffer, length), kIOReturnSuccess);
    EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{2, 0x02, 0x00}));
    EXPECT_EQ(device->setReport(ReportType::feature, 2, Bytes{2, 0x03}), kIOReturnSuccess);
    EXPECT_EQ(io.node(dir + "/hidraw0").featuresSet, (std::vector<Bytes>{{2, 0x03}}));

    manager.close();
    EXPECT_FALSE(evdev.node("/dev/input/event7").grabbed);

    // A pen node that cannot be grabbed refuses the seize, and says which.
    {
        LogCapture log;
        evdev.grabFails = true;
        EXPECT_EQ(manager.open(OpenOptions::seize), kIOReturnExclusiveAccess);
        EXPECT_FALSE(device->isSeized());
        EXPECT_TRUE(log.contains("/dev/input/event7"));
        EXPECT_TRUE(log.contains("hält ein anderes Programm"));
        evdev.grabFails = false;
    }

    // Unplugged while open: the manager is told.
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    io.unplug(dir + "/hidraw0");
    EXPECT_FALSE(device->readAvailable());
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(registry.devices().empty());
}

TEST_F(HidrawBackend, AFloodOfReportsIsReadInTurnsSoTheReaderCanBeStopped) {
    // A device that never pauses would keep its reading thread from ever looking at its stop
    // (the program's quit, the interface released): the reports are read a turn at a time,
    // every one of them in order.
    node("hidraw0", wacomPen());
    start();
    ASSERT_EQ(backend->devices().size(), 1u);
    const auto device = backend->devices().front();
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    std::vector<int> received;
    manager.registerInputReportCallback([&](IOReturn, HIDDevice&, ReportType, std::uint32_t,
                                            std::span<const std::uint8_t> r, std::uint64_t) {
        received.push_back(r[1] | r[2] << 8);
    });
    manager.scheduleWithRunLoop(RunLoop::main());
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    constexpr int kReports = 200;  // what the fake node holds at once
    for (int i = 0; i < kReports; ++i) {
        Bytes report(27, 0);
        report[0] = 0x10;
        report[1] = static_cast<std::uint8_t>(i);
        report[2] = static_cast<std::uint8_t>(i >> 8);
        io.sendReport(dir + "/hidraw0", report);
    }
    std::vector<std::size_t> turns;
    while (received.size() < kReports && turns.size() < kReports) {
        const std::size_t before = received.size();
        ASSERT_TRUE(device->readAvailable());
        turns.push_back(received.size() - before);
    }
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kReports));
    for (int i = 0; i < kReports; ++i) ASSERT_EQ(received[static_cast<std::size_t>(i)], i);
    EXPECT_GT(turns.size(), 1u);
    for (const std::size_t n : turns) EXPECT_LE(n, static_cast<std::size_t>(HidrawDevice::kReportsPerTurn));
    manager.close();
}

TEST_F(HidrawBackend, AnUnreadableTabletIsReportedWithItsRuleAndTakenUpOnceReadable) {
    node("hidraw0", wacomPen()).openError = EACCES;
    LogCapture log;
    start();
    EXPECT_TRUE(backend->devices().empty());
    EXPECT_TRUE(log.contains(InputDeviceAccess::kHidrawUdevRule));
    EXPECT_EQ(HIDAccess::check(), AccessStatus::denied);
    // The input group gives no hidraw node: neither the log nor Preferences sends the user there.
    EXPECT_FALSE(log.contains(InputDeviceAccess::kGroupCommand));
    EXPECT_NE(InputDeviceAccess::guidance().find("HID interface (/dev/hidraw)"), std::string::npos);
    EXPECT_EQ(InputDeviceAccess::guidance().find(InputDeviceAccess::kGroupCommand), std::string::npos);

    io.node(dir + "/hidraw0").openError = 0;
    ASSERT_EQ(chmod((dir + "/hidraw0").c_str(), 0660), 0);
    backend->handleDirectoryChanges();
    EXPECT_EQ(backend->devices().size(), 1u);
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
}

// A tablet's node that fails for another reason than its rights (it does not answer, its
// descriptor cannot be read) is named once in the log with the reason and taken up once it reads.
TEST_F(HidrawBackend, ATabletNodeThatFailsOtherwiseIsToldOnceAndTakenUpOnceItReads) {
    node("hidraw0", wacomPen()).openError = EIO;
    LogCapture log;
    start();
    EXPECT_TRUE(backend->devices().empty());
    EXPECT_EQ(log.count("nicht lesbar (" + std::string(std::strerror(EIO)) + ") — übergangen"), 1u);
    EXPECT_TRUE(log.contains("Wacom Intuos Pro M"));
    EXPECT_FALSE(log.contains(InputDeviceAccess::kHidrawUdevRule)) << "not a matter of rights";
    ASSERT_EQ(chmod((dir + "/hidraw0").c_str(), 0660), 0);
    backend->handleDirectoryChanges();
    EXPECT_EQ(log.count("— übergangen"), 1u) << "told once";

    io.node(dir + "/hidraw0").openError = 0;
    ASSERT_EQ(chmod((dir + "/hidraw0").c_str(), 0640), 0);
    backend->handleDirectoryChanges();
    EXPECT_EQ(backend->devices().size(), 1u);
}

// A tablet the user may not read listed before one they may: the readable one is taken up and
// may be opened (the access does not count as missing), the refused one is logged with its rule.
TEST_F(HidrawBackend, ARefusedTabletListedFirstLeavesTheReadableOneToBeOpened) {
    node("hidraw0", wacomPen()).openError = EACCES;
    node("hidraw3", wacomPen());
    LogCapture log;
    start();
    ASSERT_EQ(backend->devices().size(), 1u);
    EXPECT_EQ(backend->devices().front()->path(), dir + "/hidraw3");
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
    EXPECT_TRUE(log.contains("Keine Berechtigung für " + dir + "/hidraw0"));
    EXPECT_TRUE(log.contains(InputDeviceAccess::kHidrawUdevRule));
    EXPECT_TRUE(log.contains(dir + "/hidraw0 bleibt ungelesen"));

    // The readable one gone, nothing can be read: now the access is missing.
    std::filesystem::remove(dir + "/hidraw3");
    backend->handleDirectoryChanges();
    EXPECT_TRUE(backend->devices().empty());
    EXPECT_EQ(HIDAccess::check(), AccessStatus::denied);
}

// Plugged in while the program runs: the kernel makes the node root's, udev hands it to the user
// a moment later. No refusal is told for that moment; one still refused after it is.
TEST_F(HidrawBackend, ATabletPluggedInIsRefusedOnlyWhenItsRightsDoNotFollowWithinUdevsMoment) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    start();
    LogCapture log;
    node("hidraw3", wacomPen()).openError = EACCES;
    backend->handleDirectoryChanges();
    EXPECT_FALSE(log.contains("Keine Berechtigung")) << "udev has not had its moment yet";
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
    io.node(dir + "/hidraw3").openError = 0;
    ASSERT_EQ(chmod((dir + "/hidraw3").c_str(), 0660), 0);  // udev's change of mode: IN_ATTRIB
    backend->handleDirectoryChanges();
    EXPECT_EQ(backend->devices().size(), 1u);
    EXPECT_FALSE(log.contains("Keine Berechtigung"));

    // A second tablet whose rights never come: told once udev's moment has passed, without a
    // further change in the folder, and taken up when granted later. The first one works on
    // meanwhile: the access is not missing while a tablet is read.
    node("hidraw4", wacomPen()).openError = EACCES;
    backend->handleDirectoryChanges();
    EXPECT_FALSE(log.contains("Keine Berechtigung"));
    clock.advance(HidrawInputBackend::kRightsGrace);
    EXPECT_EQ(log.count("Keine Berechtigung für " + dir + "/hidraw4"), 1u);
    EXPECT_TRUE(log.contains(InputDeviceAccess::kHidrawUdevRule));
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
    io.node(dir + "/hidraw4").openError = 0;
    ASSERT_EQ(chmod((dir + "/hidraw4").c_str(), 0660), 0);
    backend->handleDirectoryChanges();
    EXPECT_EQ(backend->devices().size(), 2u);
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
}

struct AnsweringDelegate final : HIDVirtualDeviceDelegate {
    std::optional<HIDDeviceError> setReportRequest(ReportType type, std::optional<std::uint8_t> id,
                                                   std::span<const std::uint8_t> data) override {
        sets.push_back({type, id, Bytes(data.begin(), data.end())});
        return std::nullopt;
    }
    std::variant<Bytes, HIDDeviceError> getReportRequest(ReportType, std::optional<std::uint8_t> id,
                                                         std::size_t) override {
        if (!id) return HIDDeviceError::unsupported;
        return Bytes{*id, 0x02, 0x00};
    }
    struct Set {
        ReportType type;
        std::optional<std::uint8_t> id;
        Bytes data;
    };
    std::vector<Set> sets;
};

TEST_F(HidrawBackend, TheCloneIsPublishedThroughUhidAndAnswersTheKernel) {
    start();
    ASSERT_NE(backend->bridge(), nullptr);
    const std::size_t kernel = io.uhidKernelEnds.size();  // the clone's, once it is made

    HIDVirtualDevice::Properties p;
    p.descriptor = SimulatedWacomPenInterface::reportDescriptor();
    p.vendorID = 0x056A;
    p.productID = 0x0357;
    p.transport = "USB";
    p.product = "Nibwise Virtual Pen";
    p.serialNumber = "NW-CLONE-1";
    const auto clone = HIDVirtualDevice::create(p, registry);
    ASSERT_TRUE(clone);
    auto delegate = std::make_shared<AnsweringDelegate>();
    clone->activate(delegate);
    ASSERT_EQ(backend->bridge()->publishedCount(), 1u);

    const auto create = io.readUhid(kernel);
    ASSERT_TRUE(create);
    EXPECT_EQ(create->type, UHID_CREATE2);
    EXPECT_STREQ(reinterpret_cast<const char*>(create->u.create2.name), "Nibwise Virtual Pen");
    EXPECT_STREQ(reinterpret_cast<const char*>(create->u.create2.phys), "nibwise-uhid/0");
    EXPECT_STREQ(reinterpret_cast<const char*>(create->u.create2.uniq), "NW-CLONE-1");
    EXPECT_EQ(create->u.create2.bus, BUS_USB);
    EXPECT_EQ(create->u.create2.vendor, 0x056Au);
    EXPECT_EQ(create->u.create2.product, 0x0357u);
    EXPECT_EQ(Bytes(create->u.create2.rd_data, create->u.create2.rd_data + create->u.create2.rd_size), p.descriptor);

    // The kernel's driver binds to the clone, an application opens it, then the driver lets go:
    // the device knows (adoption and liveness on this desktop come from these).
    const struct {
        std::uint32_t type;
        bool started, stopped, open;
    } host[] = {{UHID_START, true, false, false},
                {UHID_OPEN, true, false, true},
                {UHID_CLOSE, true, false, false},
                {UHID_STOP, false, true, false},
                {UHID_START, true, false, false}};
    for (const auto& h : host) {
        uhid_event e{};
        e.type = h.type;
        io.writeUhid(e, kernel);
        backend->bridge()->processRequests();
        EXPECT_EQ(clone->isHostStarted(), h.started) << h.type;
        EXPECT_EQ(clone->wasHostStopped(), h.stopped) << h.type;
        EXPECT_EQ(clone->isHostOpen(), h.open) << h.type;
    }

    // Dispatched reports become the clone's input reports, byte for byte.
    const Bytes report = penReport(300, 200, 0.25, true);
    EXPECT_EQ(clone->dispatchInputReport(report, 1), std::nullopt);
    const auto input = io.readUhid(kernel);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->type, UHID_INPUT2);
    EXPECT_EQ(Bytes(input->u.input2.data, input->u.input2.data + input->u.input2.size), report);

    // The kernel asks: a feature report by number, one without, and a set.
    const struct {
        std::uint8_t rnum;
        std::uint16_t err;
        Bytes data;
    } gets[] = {{2, 0, {2, 0x02, 0x00}}, {0, EOPNOTSUPP, {}}};
    std::uint32_t id = 40;
    for (const auto& g : gets) {
        uhid_event ask{};
        ask.type = UHID_GET_REPORT;
        ask.u.get_report = {++id, g.rnum, UHID_FEATURE_REPORT};
        io.writeUhid(ask, kernel);
        backend->bridge()->processRequests();
        const auto reply = io.awaitUhid(kernel);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, UHID_GET_REPORT_REPLY);
        EXPECT_EQ(reply->u.get_report_reply.id, id);
        EXPECT_EQ(reply->u.get_report_reply.err, g.err);
        EXPECT_EQ(Bytes(reply->u.get_report_reply.data, reply->u.get_report_reply.data + reply->u.get_report_reply.size), g.data);
    }
    io.askToSetFeature(77, 2, {2, 0x03}, kernel);
    backend->bridge()->processRequests();
    const auto setReply = io.awaitUhid(kernel);
    ASSERT_TRUE(setReply);
    EXPECT_EQ(setReply->type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(setReply->u.set_report_reply.id, 77u);
    EXPECT_EQ(setReply->u.set_report_reply.err, 0);
    ASSERT_EQ(delegate->sets.size(), 1u);
    EXPECT_EQ(delegate->sets[0].data, (Bytes{2, 0x03}));

    // Retired: the kernel removes it.
    clone->cancel();
    const auto destroy = io.readUhid(kernel);
    ASSERT_TRUE(destroy);
    EXPECT_EQ(destroy->type, UHID_DESTROY);
    EXPECT_EQ(backend->bridge()->publishedCount(), 0u);
}

TEST_F(HidrawBackend, EachBusIsLabelledAsWhatItIs) {
    const struct {
        std::uint32_t bus;
        const char* transport;
    } cases[] = {{BUS_USB, "USB"}, {BUS_BLUETOOTH, "Bluetooth"}, {BUS_I2C, "I2C"}, {BUS_VIRTUAL, "Virtual"}};
    int n = 0;
    for (const auto& c : cases) {
        HidrawDeviceInfo info = wacomPen();
        info.bustype = c.bus;
        node("hidraw" + std::to_string(n++), info);
    }
    start();
    ASSERT_EQ(backend->devices().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::get<std::string>(*backend->devices()[i]->property("Transport")), cases[i].transport);
}

TEST_F(HidrawBackend, WithoutUhidNoCloneMayBeMadeAndTheEventTapStaysInCharge) {
    io.uhidError = ENOENT;
    LogCapture log;
    start();
    EXPECT_EQ(backend->bridge(), nullptr);
    EXPECT_FALSE(registry.virtualDevicesAllowed());
    HIDVirtualDevice::Properties p;
    p.descriptor = SimulatedWacomPenInterface::reportDescriptor();
    EXPECT_FALSE(HIDVirtualDevice::create(p, registry));
    EXPECT_TRUE(log.contains("/dev/uhid"));

    // Asked for by name, the virtual-device road is refused before anything is taken: the
    // tablet stays on the evdev road.
    std::string error;
    const auto chosen = HidrawInputBackend::makeForSelection("", error, io);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name(), "evdev");
    EXPECT_TRUE(log.contains("kein Klon möglich"));
    EXPECT_NE(error.find("/dev/uhid is not usable"), std::string::npos) << "the reason goes to the status: " << error;
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted) << "a missing node is no matter of rights";

    // Refused: the user is shown the rule that gives /dev/uhid (the input group does not), until
    // it opens.
    io.uhidError = EACCES;
    EXPECT_EQ(HidrawInputBackend::makeForSelection("", error, io)->name(), "evdev");
    EXPECT_EQ(HIDAccess::check(), AccessStatus::denied);
    EXPECT_NE(InputDeviceAccess::guidance().find("(/dev/uhid)"), std::string::npos) << InputDeviceAccess::guidance();
    EXPECT_EQ(InputDeviceAccess::guidance().find(InputDeviceAccess::kGroupCommand), std::string::npos);
    io.uhidError = 0;
    error.clear();
    EXPECT_EQ(HidrawInputBackend::makeForSelection("", error, io)->name(), "hidraw");
    EXPECT_EQ(error, "");
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
}

// The kernel's driver makes an evdev node of the clone (its physical path marks it). The backend
// takes it as the evdev road takes a tablet: grabbed, its pen posted to the taps, and what leaves
// the taps - a stroke snapped to a guide - written to the virtual pen the applications get. The
// tablet's own node is not read there.
TEST_F(HidrawBackend, TheClonesSnappedStrokeReachesTheApplicationsThroughTheVirtualPen) {
    const auto tablet = nw::test::tabletsWith(0).front();
    std::vector<Event> seen;
    events.addGlobalMonitor(kAllEventsMask, [&](const Event& e) { seen.push_back(e); });
    auto& own = evdevNode("event7", tablet.pen);
    node("hidraw0", wacomPen()).evdevNodes = {dir + "/input/event7"};
    // Installed as the program installs it: what leaves the taps is delivered to it.
    events.setBackend(std::make_unique<HidrawInputBackend>(HidrawInputBackend::Options{dir, false, dir + "/input"}, io,
                                                           registry, &evdev));
    auto* hidraw = static_cast<HidrawInputBackend*>(events.backend());
    ASSERT_TRUE(hidraw->cloneReader());
    EXPECT_EQ(hidraw->cloneReader()->state(), EvdevInputBackend::State::waitingForTablet)
        << "the tablet's own node is not the clone";
    // The proxy seizes the tablet's interface before it makes the clone.
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    EXPECT_FALSE(hidraw->isTabletReaderRunning());
    const std::size_t before = evdev.uinputDevices().size();

    EvdevDeviceInfo cloneInfo = tablet.pen;
    cloneInfo.phys = "nibwise-uhid/0";
    auto& clone = evdevNode("event9", cloneInfo);
    hidraw->cloneReader()->handleDirectoryChanges();
    ASSERT_EQ(hidraw->cloneReader()->devicePath(), dir + "/input/event9");
    EXPECT_EQ(clone.grabCount, 1) << "the applications get the clone's pen from us";
    ASSERT_EQ(evdev.uinputDevices().size(), before + 1);

    // A ruler along the middle of the desktop: the tap puts every point of a stroke on it.
    const Rect desktop = EvdevInputBackend::defaultScreenArea();
    auto ruler = events.createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, kAllEventsMask,
                                  [&](EventTapProxy, EventType, Event& e) {
                                      e.setLocation({e.location().x, desktop.midY()});
                                      return &e;
                                  });
    const auto at = [&](int code, double f) { return nw::test::axisAt(tablet.pen, code, f); };
    evdev.send(dir + "/input/event9", nw::test::EventStream()
                                          .key(BTN_TOOL_PEN, 1).abs(ABS_X, at(ABS_X, 0.5)).abs(ABS_Y, at(ABS_Y, 0.4)).frame()
                                          .key(BTN_TOUCH, 1).abs(ABS_PRESSURE, at(ABS_PRESSURE, 0.5)).frame()
                                          .abs(ABS_X, at(ABS_X, 0.75)).abs(ABS_Y, at(ABS_Y, 0.3)).frame());
    hidraw->cloneReader()->readAvailable();

    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().type(), EventType::TabletProximity);
    EXPECT_EQ(seen.front().integerValue(EventField::ProximityVendorID), tablet.pen.vendor) << "known as the clone";
    EXPECT_EQ(seen.front().integerValue(EventField::ProximityTabletID), tablet.pen.product);
    EXPECT_EQ(seen.back().type(), EventType::LeftMouseDragged);
    EXPECT_NEAR(seen.back().location().x, desktop.minX() + 0.75 * desktop.width(), 1.0);
    // What the applications get: the snapped stroke, every point on the ruler.
    const EvdevDeviceInfo pen = evdev.uinputDevices().back().info;
    const auto& yAxis = pen.axisInfo[ABS_Y];
    int drawn = 0;
    for (const auto& frame : evdev.takeFrames()) {
        const std::int32_t y = nw::platform::testing::frameValue(frame, EV_ABS, ABS_Y);
        if (y == -99999) continue;
        const double written = desktop.minY() + (y - yAxis.minimum) * desktop.height() / (yAxis.maximum - yAxis.minimum);
        EXPECT_NEAR(written, desktop.midY(), 1.0);
        ++drawn;
    }
    EXPECT_GE(drawn, 3);
    EXPECT_TRUE(own.grabbed) << "held by the seize, never read as the clone";

    // The clone goes (the kernel's driver let go, or the program removed it): the pen leaves
    // with it and is given back, and a new clone is read again.
    seen.clear();
    evdev.unplug(dir + "/input/event9");
    hidraw->cloneReader()->readAvailable();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().type(), EventType::TabletProximity);
    EXPECT_EQ(seen.back().integerValue(EventField::ProximityEnterProximity), 0);
    EXPECT_FALSE(clone.grabbed);
    manager.close();
    events.setBackend(nullptr);
}

// The program started with the pen pressed on the tablet: a grab would end the applications'
// events of the pen node without a release, and the pen would stay pressed there. The seize takes
// the node only once the pen has left the tablet, and says so.
TEST_F(HidrawBackend, ASeizeWhileThePenIsOnTheTabletGrabsItsNodeOnceThePenHasLeft) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    const auto tablet = nw::test::tabletsWith(0).front();
    auto& pen = evdevNode("event7", tablet.pen);
    pen.initial.keysDown.set(BTN_TOOL_PEN).set(BTN_TOUCH);
    node("hidraw0", wacomPen()).evdevNodes = {dir + "/input/event7"};
    start();
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    LogCapture log;
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    const auto device = registry.devices().front();
    EXPECT_FALSE(pen.grabbed) << "the applications keep the pen down until it is lifted";
    EXPECT_TRUE(device->isSeizePending()) << "the proxy keeps its clone silent meanwhile";
    EXPECT_TRUE(log.contains("/dev/input/event7") || log.contains(dir + "/input/event7"));
    clock.advance(1);
    EXPECT_FALSE(pen.grabbed) << "the pen still hovers";
    pen.initial.keysDown.reset(BTN_TOUCH);
    clock.advance(1);
    EXPECT_FALSE(pen.grabbed) << "the pen still hovers";
    EXPECT_TRUE(device->isSeizePending());
    pen.initial.keysDown.reset(BTN_TOOL_PEN);
    clock.advance(1);
    EXPECT_TRUE(pen.grabbed) << "taken once the pen has left";
    EXPECT_FALSE(device->isSeizePending());
    manager.close();
    EXPECT_FALSE(pen.grabbed);

    // Let go of before the pen left: the seize grabs nothing later (the event-tap model's reader
    // takes the tablet back).
    clock.advance(1);
    pen.initial.keysDown.set(BTN_TOOL_PEN);
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    manager.close();
    pen.initial.keysDown.reset();
    log.clear();
    clock.advance(1);
    EXPECT_FALSE(log.contains("Stiftknoten von"));

    // The event-tap model's reader held the node (its pen the applications' through the virtual
    // pen, which it lifts as it lets go): a pen on the tablet then is taken at once.
    ASSERT_TRUE(backend->isTabletReaderRunning());
    ASSERT_TRUE(backend->tabletReader()->isGrabbed());
    pen.initial.keysDown.set(BTN_TOOL_PEN).set(BTN_TOUCH);
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    EXPECT_TRUE(pen.grabbed);
    EXPECT_FALSE(device->isSeizePending());
    manager.close();
}

// The kernel's driver makes the clone a pad of its own from the express-key and ring reports the
// clone passes on with the pen's; the applications keep the tablet's own pad, so the clone's is
// held by the program (with or without /dev/uinput), and each key reaches them once. A clone made
// anew (its nodes under other numbers, the pad before or after the pen) is held again.
TEST_F(HidrawBackend, TheClonesPadIsHeldSoEachExpressKeyReachesTheApplicationsOnce) {
    const auto tablet = nw::test::tabletsWith(nw::test::kPad).front();
    for (const bool uinput : {true, false}) {
        SCOPED_TRACE(uinput ? "with uinput" : "without uinput");
        evdev.uinputError = uinput ? 0 : ENOENT;
        const std::string n = uinput ? "1" : "2";
        evdevNode("event7" + n, tablet.pen);
        auto& ownPad = evdevNode("event8" + n, *tablet.pad);
        node("hidraw" + n, wacomPen()).evdevNodes = {dir + "/input/event7" + n, dir + "/input/event8" + n};
        start();
        HIDManager manager(registry);
        manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
        ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
        EvdevDeviceInfo clonePen = tablet.pen, clonePad = *tablet.pad;
        clonePen.phys = clonePad.phys = "nibwise-uhid/0";
        auto* reader = backend->cloneReader();
        // The pen's node first, its pad's a moment later; then a clone made anew, pad first.
        evdevNode("event9" + n, clonePen);
        reader->handleDirectoryChanges();
        auto& pad = evdevNode("event10" + n, clonePad);
        reader->handleDirectoryChanges();
        EXPECT_EQ(reader->devicePath(), dir + "/input/event9" + n) << "the pad is never read as the pen";
        EXPECT_TRUE(pad.grabbed);
        EXPECT_EQ(ownPad.grabCount, 0) << "the tablet's own express keys stay with the applications";

        for (const char* gone : {"event9", "event10"}) {
            evdev.unplug(dir + "/input/" + gone + n);
            std::filesystem::remove(dir + "/input/" + gone + n);
        }
        reader->readAvailable();
        reader->handleDirectoryChanges();
        EXPECT_FALSE(pad.grabbed) << "a pad that went is let go";
        auto& newPad = evdevNode("event11" + n, clonePad);
        reader->handleDirectoryChanges();
        evdevNode("event12" + n, clonePen);
        reader->handleDirectoryChanges();
        EXPECT_EQ(reader->devicePath(), dir + "/input/event12" + n);
        EXPECT_TRUE(newPad.grabbed);

        backend->stop();
        backend.reset();
        EXPECT_FALSE(newPad.grabbed) << "given back when the road stops";
        manager.close();
        for (const char* gone : {"event7", "event8", "event11", "event12"})
            std::filesystem::remove(dir + "/input/" + gone + n);
        std::filesystem::remove(dir + "/hidraw" + n);
    }
}

// Without /dev/uinput nothing could carry the taps' stroke: the clone's node is only read, the
// kernel's pen goes to the applications over the whole desktop, and the taps see it there.
TEST_F(HidrawBackend, WithoutUinputTheClonesPenIsOnlyReadWhereTheDesktopPutsIt) {
    const auto tablet = nw::test::tabletsWith(nw::test::kIntegratedDisplay).front();
    evdev.uinputError = ENOENT;
    EvdevInputBackend::setScreenAreaChooser(
        [](const EvdevDeviceInfo&) { return ScreenChoice{Rect(1920, 0, 1920, 1080), "its own screen"}; });
    std::vector<Event> seen;
    events.addGlobalMonitor(kAllEventsMask, [&](const Event& e) { seen.push_back(e); });
    start();
    EvdevDeviceInfo cloneInfo = tablet.pen;
    cloneInfo.phys = "nibwise-uhid/0";
    auto& clone = evdevNode("event9", cloneInfo);
    backend->cloneReader()->handleDirectoryChanges();
    const auto at = [&](int code, double f) { return nw::test::axisAt(tablet.pen, code, f); };
    evdev.send(dir + "/input/event9",
               nw::test::EventStream().key(BTN_TOOL_PEN, 1).abs(ABS_X, at(ABS_X, 0.75)).abs(ABS_Y, at(ABS_Y, 0.5)).frame());
    backend->cloneReader()->readAvailable();
    EvdevInputBackend::setScreenAreaChooser(nullptr);
    EXPECT_EQ(clone.grabCount, 0);
    ASSERT_FALSE(seen.empty());
    const Rect desktop = EvdevInputBackend::defaultScreenArea();
    EXPECT_NEAR(seen.back().location().x, desktop.minX() + 0.75 * desktop.width(), 1.0);
}

// The event-tap model on this road reads the tablet as the evdev road does, for as long as none
// of its interfaces is seized: a tablet plugged in while the program runs, one the proxy never
// took or let go of again. A seize takes its pen node over, its end gives the node back.
TEST_F(HidrawBackend, WhileNoInterfaceIsSeizedTheTabletsOwnPenNodeFeedsTheTaps) {
    const auto tablet = nw::test::tabletsWith(0).front();
    std::vector<Event> seen;
    events.addGlobalMonitor(kAllEventsMask, [&](const Event& e) { seen.push_back(e); });
    start();  // no tablet yet
    ASSERT_NE(backend->tabletReader(), nullptr);
    EXPECT_EQ(backend->tabletReader()->state(), EvdevInputBackend::State::waitingForTablet);

    // Plugged in: its hidraw interface and the kernel's pen node of it.
    node("hidraw0", wacomPen()).evdevNodes = {dir + "/input/event7"};
    auto& pen = evdevNode("event7", tablet.pen);
    backend->handleDirectoryChanges();
    backend->tabletReader()->handleDirectoryChanges();
    ASSERT_EQ(backend->tabletReader()->state(), EvdevInputBackend::State::running);
    EXPECT_TRUE(pen.grabbed);
    ASSERT_EQ(evdev.uinputDevices().size(), 1u);
    const auto at = [&](int code, double f) { return nw::test::axisAt(tablet.pen, code, f); };
    const auto hover = [&](double fx) {
        evdev.send(dir + "/input/event7",
                   nw::test::EventStream().key(BTN_TOOL_PEN, 1).abs(ABS_X, at(ABS_X, fx)).abs(ABS_Y, at(ABS_Y, 0.5)).frame());
        backend->tabletReader()->readAvailable();
    };
    hover(0.25);
    ASSERT_FALSE(seen.empty()) << "the tablet's pen reaches the taps";
    // Pen down: the stroke is under way when the proxy takes the tablet.
    evdev.send(dir + "/input/event7", nw::test::EventStream().key(BTN_TOUCH, 1).abs(ABS_PRESSURE, at(ABS_PRESSURE, 0.5)).frame());
    backend->tabletReader()->readAvailable();
    ASSERT_EQ(seen.back().type(), EventType::LeftMouseDown);
    seen.clear();

    // The proxy seizes the interface: the reader lets go first, so the seize's grab holds. The
    // taps see the stroke end where it was, as the applications do: the clone's pen comes in
    // afresh.
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    manager.scheduleWithRunLoop(RunLoop::main());
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type(), EventType::LeftMouseUp);
    EXPECT_EQ(seen[1].type(), EventType::TabletProximity);
    EXPECT_EQ(seen[1].integerValue(EventField::ProximityEnterProximity), 0);
    EXPECT_NEAR(seen[0].location().x, EvdevInputBackend::defaultScreenArea().minX() + 0.25 * EvdevInputBackend::defaultScreenArea().width(), 1.0);
    EXPECT_FALSE(backend->isTabletReaderRunning());
    EXPECT_TRUE(evdev.uinputDevices().front().destroyed);
    EXPECT_TRUE(pen.grabbed);
    EXPECT_EQ(pen.grabCount, 2) << "grabbed by the reader, then by the seize";
    seen.clear();
    evdev.send(dir + "/input/event7",
               nw::test::EventStream().abs(ABS_X, at(ABS_X, 0.5)).frame());
    EXPECT_TRUE(seen.empty());

    // The proxy lets go (its clone was not adopted, say): the reader takes the node again.
    manager.close();
    RunLoop::runUntilIdle();
    EXPECT_TRUE(backend->isTabletReaderRunning());
    EXPECT_EQ(backend->tabletReader()->state(), EvdevInputBackend::State::running);
    EXPECT_EQ(pen.grabCount, 3);
    ASSERT_EQ(evdev.uinputDevices().size(), 2u);
    hover(0.75);
    EXPECT_FALSE(seen.empty());
}

// The seize waits for the pen to leave the tablet, perhaps long past the proxy's own wait, and the
// applications keep the tablet's pen until then: the reader that fed the taps goes on reading, so
// the guides see the pen the applications get, and takes nothing over (no second pen for them).
// Once the seize has taken the node the reader lets go, the pen out of the taps. A report cut
// short and events lost on the node meanwhile change nothing of that.
TEST_F(HidrawBackend, WhileTheSeizeWaitsForThePenToLeaveTheTabletsReaderFeedsTheTaps) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    const auto tablet = nw::test::tabletsWith(0).front();
    std::vector<Event> seen;
    events.addGlobalMonitor(kAllEventsMask, [&](const Event& e) { seen.push_back(e); });
    const auto at = [&](int code, double f) { return nw::test::axisAt(tablet.pen, code, f); };
    const Rect desktop = EvdevInputBackend::defaultScreenArea();
    for (const bool uinput : {true, false}) {
        SCOPED_TRACE(uinput ? "the reader waits to take the pen over" : "the reader only reads (no /dev/uinput)");
        evdev.uinputError = uinput ? 0 : ENOENT;
        const std::string n = uinput ? "1" : "2";
        const std::string penPath = dir + "/input/event7" + n;
        auto& pen = evdevNode("event7" + n, tablet.pen);
        pen.initial.keysDown.set(BTN_TOOL_PEN);
        pen.state = pen.initial;
        node("hidraw" + n, wacomPen()).evdevNodes = {penPath};
        start();
        auto* reader = backend->tabletReader();
        ASSERT_TRUE(backend->isTabletReaderRunning());
        ASSERT_FALSE(reader->isGrabbed());
        const std::size_t pens = evdev.uinputDevices().size();
        const auto hover = [&](double fx) {
            evdev.send(penPath, nw::test::EventStream()
                                    .key(BTN_TOOL_PEN, 1).abs(ABS_X, at(ABS_X, fx)).abs(ABS_Y, at(ABS_Y, 0.5)).frame());
            reader->readAvailable();
        };

        HIDManager manager(registry);
        manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
        ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
        const auto device = backend->devices().front();
        ASSERT_TRUE(device->isSeizePending());
        LogCapture log;
        for (int second = 0; second < 40; ++second) {
            seen.clear();
            hover(0.25 + second * 0.01);
            ASSERT_FALSE(seen.empty()) << "the guides lost the pen after " << second << " s";
            EXPECT_NEAR(seen.back().location().x, desktop.minX() + (0.25 + second * 0.01) * desktop.width(), 1.0);
            clock.advance(1);
        }
        EXPECT_TRUE(backend->isTabletReaderRunning());
        EXPECT_EQ(pen.grabCount, 0) << "the applications keep the tablet's pen";
        EXPECT_EQ(evdev.uinputDevices().size(), pens) << "no second pen for them";

        // A pen report cut short reaches the seize as it is; events lost on the node are read
        // back from its state, and the pen goes on.
        io.sendReport(dir + "/hidraw" + n, {0x10, 0x01, 0x02});
        EXPECT_TRUE(device->readAvailable());
        evdev.send(penPath, nw::test::EventStream().abs(ABS_X, at(ABS_X, 0.9)).dropped().frame());
        reader->readAvailable();
        EXPECT_TRUE(log.contains("SYN_DROPPED"));
        hover(0.5);
        EXPECT_NEAR(seen.back().location().x, desktop.minX() + 0.5 * desktop.width(), 1.0);

        // The pen leaves: the reader takes nothing over; the seize takes the node, and the
        // reader lets go of it.
        seen.clear();
        evdev.send(penPath, nw::test::EventStream().key(BTN_TOOL_PEN, 0).frame());
        pen.state.keysDown.reset();
        reader->readAvailable();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().type(), EventType::TabletProximity);
        EXPECT_EQ(seen.back().integerValue(EventField::ProximityEnterProximity), 0);
        EXPECT_EQ(evdev.uinputDevices().size(), pens);
        clock.advance(0.2);
        EXPECT_FALSE(device->isSeizePending());
        EXPECT_TRUE(pen.grabbed);
        EXPECT_EQ(pen.grabCount, 1) << "grabbed by the seize alone";
        EXPECT_FALSE(backend->isTabletReaderRunning());
        seen.clear();
        hover(0.6);
        EXPECT_TRUE(seen.empty()) << "the clone's pen comes in instead";

        manager.close();
        RunLoop::runUntilIdle();
        EXPECT_TRUE(backend->isTabletReaderRunning()) << "the reader takes the tablet back";
        backend->stop();
        backend.reset();
        std::filesystem::remove(penPath);
        std::filesystem::remove(dir + "/hidraw" + n);
    }
}

// A seize let go of while it waits for the pen (the proxy stopped) leaves the tablet with the reader
// that kept reading it: it takes the tablet over once the pen has left, as it would have without
// the seize, and the seize grabs nothing later.
TEST_F(HidrawBackend, ASeizeLetGoOfWhileItWaitsForThePenLeavesTheTabletToItsReader) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    HIDManager manager(registry);
    auto& pen = seizeWithPenNear(manager);
    auto* reader = backend->tabletReader();
    ASSERT_TRUE(reader->isTakeOverHeld());
    manager.close();
    RunLoop::runUntilIdle();
    EXPECT_TRUE(backend->isTabletReaderRunning());
    EXPECT_FALSE(reader->isTakeOverHeld());
    EXPECT_FALSE(pen.grabbed) << "the pen is still near";

    LogCapture log;
    evdev.send(penPath(), nw::test::EventStream().key(BTN_TOOL_PEN, 0).frame());
    pen.state.keysDown.reset();
    reader->readAvailable();
    EXPECT_TRUE(reader->isGrabbed()) << "taken over once the pen left";
    EXPECT_EQ(evdev.uinputDevices().size(), 1u);
    clock.advance(1);
    EXPECT_FALSE(log.contains("Stiftknoten von"));
    EXPECT_EQ(pen.grabCount, 1);
}

// The tablet goes while the seize waits for its pen to leave: the pen leaves the taps with it,
// nothing waits for a node that is gone, and the reader waits for the tablet to come back.
TEST_F(HidrawBackend, ATabletUnpluggedWhileTheSeizeWaitsForThePenLeavesNothingBehind) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    const auto tablet = nw::test::tabletsWith(0).front();
    std::vector<Event> seen;
    events.addGlobalMonitor(kAllEventsMask, [&](const Event& e) { seen.push_back(e); });
    const std::string penPath = this->penPath();
    auto& pen = startWithPenNear();
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", 0x056A}}});
    int removals = 0;
    manager.registerRemovalCallback([&](IOReturn, HIDDevice&) { ++removals; });
    manager.scheduleWithRunLoop(RunLoop::main());
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    const auto device = backend->devices().front();
    ASSERT_TRUE(device->isSeizePending());
    const auto at = [&](int code, double f) { return nw::test::axisAt(tablet.pen, code, f); };
    evdev.send(penPath, nw::test::EventStream().key(BTN_TOOL_PEN, 1).abs(ABS_X, at(ABS_X, 0.3)).frame());
    backend->tabletReader()->readAvailable();
    ASSERT_FALSE(seen.empty());

    LogCapture log;
    seen.clear();
    io.unplug(dir + "/hidraw0");
    evdev.unplug(penPath);
    EXPECT_FALSE(device->readAvailable());
    backend->tabletReader()->readAvailable();
    clock.advance(1);
    RunLoop::runUntilIdle();
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(log.contains("entfernt"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().type(), EventType::TabletProximity);
    EXPECT_EQ(seen.back().integerValue(EventField::ProximityEnterProximity), 0) << "the pen left with the tablet";
    EXPECT_FALSE(device->isSeizePending());
    EXPECT_FALSE(pen.grabbed);
    EXPECT_TRUE(backend->isTabletReaderRunning());
    EXPECT_FALSE(backend->tabletReader()->isTakeOverHeld());
    EXPECT_EQ(backend->tabletReader()->state(), EvdevInputBackend::State::waitingForTablet);
    manager.close();
}

// Another program holds the tablet's pen node grabbed (another tablet driver): it gets the pen, so
// a seize that went ahead would give the applications the pen twice through the clone. The seize
// is refused as exclusive access (every attempt, told once), the program makes no pen of its own
// for the tablet, and once the other program lets go the registry's observers hear that the
// tablet may be seized again, and it is.
TEST_F(HidrawBackend, APenNodeAnotherProgramHoldsRefusesTheSeizeUntilItLetsGo) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    auto& pen = evdevNode("event7", nw::test::tabletsWith(0).front().pen);
    node("hidraw0", wacomPen()).evdevNodes = {penPath()};
    const int other = evdev.openNode(penPath());
    ASSERT_TRUE(evdev.grab(other, true));
    start();
    ASSERT_TRUE(backend->isTabletReaderRunning());
    const auto ownPens = [&] {
        return std::count_if(evdev.uinputDevices().begin(), evdev.uinputDevices().end(),
                             [](const auto& u) { return !u.destroyed; });
    };
    EXPECT_EQ(ownPens(), 0) << "the tablet's reader only reads a tablet it cannot take";
    int seizable = 0;
    HIDManager manager(registry);
    matchCountingSeizable(manager, seizable);
    const auto device = backend->devices().front();

    LogCapture log;
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(manager.open(OpenOptions::seize), kIOReturnExclusiveAccess);
        clock.advance(0.05);
    }
    RunLoop::runUntilIdle();
    EXPECT_FALSE(manager.isOpen());
    EXPECT_FALSE(device->isSeized());
    EXPECT_FALSE(device->isSeizePending());
    EXPECT_EQ(pen.grabber, other) << "the other program keeps its pen";
    EXPECT_EQ(log.count("hält ein anderes Programm"), 1u);
    EXPECT_TRUE(backend->isTabletReaderRunning());
    EXPECT_EQ(ownPens(), 0);

    clock.advance(10 * EvdevIo::kHeldElsewhereRetry);
    EXPECT_EQ(seizable, 0) << "still held";
    EXPECT_EQ(pen.grabber, other);
    evdev.grab(other, false);
    clock.advance(EvdevIo::kHeldElsewhereRetry);
    EXPECT_EQ(seizable, 1);
    EXPECT_TRUE(log.contains("wieder frei"));
    EXPECT_FALSE(pen.grabbed) << "only looked at: the applications keep the pen until the seize";
    clock.advance(10 * EvdevIo::kHeldElsewhereRetry);
    EXPECT_EQ(seizable, 1) << "told once";
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    EXPECT_TRUE(pen.grabbed);
    EXPECT_NE(pen.grabber, other);
    manager.close();
    evdev.closeNode(other);
}

// The tablet's pen node the program may not open (the hidraw node's rule gives it, the evdev
// node's does not) could not be grabbed: a seize that went ahead would give the applications the
// pen twice. It is refused as exclusive access, the user is shown the rule that gives the node
// (told once), and once the rights are there the tablet may be seized again. The pad node refused
// as well does not hold up the seize: it is no pen.
TEST_F(HidrawBackend, APenNodeWithoutRightsRefusesTheSeizeAndNamesTheRule) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    const auto tablet = nw::test::tabletsWith(nw::test::kPad).front();
    auto& pen = evdevNode("event7", tablet.pen);
    auto& pad = evdevNode("event8", *tablet.pad);
    node("hidraw0", wacomPen()).evdevNodes = {penPath(), dir + "/input/event8"};
    pen.openError = EACCES;
    pad.openError = EACCES;
    start();
    InputDeviceAccess::noteGranted(penPath());  // whatever the tablet's reader said of the node: told by the seize
    int seizable = 0;
    HIDManager manager(registry);
    matchCountingSeizable(manager, seizable);
    const auto device = backend->devices().front();

    LogCapture log;
    EXPECT_EQ(manager.open(OpenOptions::seize), kIOReturnExclusiveAccess);
    RunLoop::runUntilIdle();
    EXPECT_FALSE(manager.isOpen());
    EXPECT_FALSE(device->isSeized());
    EXPECT_FALSE(device->isSeizePending());
    EXPECT_FALSE(pad.grabbed);
    EXPECT_TRUE(InputDeviceAccess::isMissing());
    EXPECT_NE(InputDeviceAccess::lastRefusal().find(penPath()), std::string::npos);
    EXPECT_NE(InputDeviceAccess::lastRefusal().find(InputDeviceAccess::kUdevRule), std::string::npos);
    EXPECT_EQ(manager.open(OpenOptions::seize), kIOReturnNotPermitted) << "the user is asked for the rights first";
    // The refusal settled meanwhile (the rights came and went): the next seize tells it again,
    // the log line not.
    InputDeviceAccess::noteGranted(penPath());
    EXPECT_EQ(manager.open(OpenOptions::seize), kIOReturnExclusiveAccess);
    EXPECT_TRUE(InputDeviceAccess::isMissing());
    EXPECT_EQ(log.count("Tablet nicht übernommen"), 1u);

    clock.advance(10 * EvdevIo::kHeldElsewhereRetry);
    EXPECT_EQ(seizable, 0) << "still without rights";
    pen.openError = 0;
    clock.advance(EvdevIo::kHeldElsewhereRetry);
    EXPECT_EQ(seizable, 1);
    EXPECT_FALSE(pen.grabbed) << "only looked at: the applications keep the pen until the seize";
    ::chmod(penPath().c_str(), 0660);  // the rule's change of mode, as udev applies it
    backend->tabletReader()->handleDirectoryChanges();
    ASSERT_FALSE(InputDeviceAccess::isMissing());
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnSuccess);
    EXPECT_TRUE(pen.grabbed);
    EXPECT_FALSE(device->isSeizePending());
    manager.close();
}

// The rights guidance of pen nodes a seize may not grab stands while any of them is refused,
// whatever else opens meanwhile (another tablet's interface taken up, a refused one granted), and
// goes once the rights to all of them are there. This tablet has two pen nodes.
TEST_F(HidrawBackend, TheGuidanceStaysUntilEveryRefusedPenNodeOpens) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    const auto tablet = nw::test::tabletsWith(0).front();
    auto& pen = evdevNode("event7", tablet.pen);
    auto& second = evdevNode("event9", tablet.pen);
    const std::string secondPath = dir + "/input/event9";
    node("hidraw0", wacomPen()).evdevNodes = {penPath(), secondPath};
    pen.openError = EACCES;
    second.openError = EACCES;
    start();
    InputDeviceAccess::forgetRefusals();  // the tablet's reader's word on them: told by the seize
    int seizable = 0;
    HIDManager manager(registry);
    matchCountingSeizable(manager, seizable);
    ASSERT_EQ(manager.open(OpenOptions::seize), kIOReturnExclusiveAccess);
    ASSERT_TRUE(InputDeviceAccess::isDenied(penPath()));
    ASSERT_TRUE(InputDeviceAccess::isDenied(secondPath));
    const std::string guidance = InputDeviceAccess::guidance();

    const auto stillTold = [&](const char* after) {
        EXPECT_EQ(HIDAccess::check(), AccessStatus::denied) << after;
        EXPECT_EQ(InputDeviceAccess::guidance(), guidance) << after;
        EXPECT_NE(InputDeviceAccess::lastRefusal().find(InputDeviceAccess::kUdevRule), std::string::npos) << after;
    };
    node("hidraw1", wacomPen());
    backend->handleDirectoryChanges();
    ASSERT_EQ(backend->devices().size(), 2u);
    stillTold("another tablet's interface taken up");
    node("hidraw2", wacomPen()).openError = EACCES;
    backend->handleDirectoryChanges();
    clock.advance(HidrawInputBackend::kRightsGrace);
    io.node(dir + "/hidraw2").openError = 0;
    ASSERT_EQ(chmod((dir + "/hidraw2").c_str(), 0660), 0);
    backend->handleDirectoryChanges();
    ASSERT_EQ(backend->devices().size(), 3u);
    stillTold("a refused interface granted");
    const int taken = seizable;  // the interfaces taken up were announced
    pen.openError = 0;
    clock.advance(EvdevIo::kHeldElsewhereRetry);
    EXPECT_FALSE(InputDeviceAccess::isDenied(penPath()));
    stillTold("one of the two pen nodes granted");
    EXPECT_EQ(seizable, taken);

    second.openError = 0;
    clock.advance(EvdevIo::kHeldElsewhereRetry);
    EXPECT_EQ(seizable, taken + 1);
    EXPECT_FALSE(InputDeviceAccess::isMissing());
    EXPECT_EQ(InputDeviceAccess::lastRefusal(), "");
    EXPECT_EQ(HIDAccess::check(), AccessStatus::granted);
}

// Seized with the pen near, and another program grabs the pen node before the pen leaves: the
// seize stays pending (the proxy keeps its clone silent) until that program lets go.
TEST_F(HidrawBackend, AnAwaitedPenNodeAnotherProgramTakesKeepsTheSeizePendingUntilItLetsGo) {
    ManualClock clock;
    ScopedClockOverride useClock(clock);
    HIDManager manager(registry);
    auto& pen = seizeWithPenNear(manager);
    const auto device = backend->devices().front();
    const int other = evdev.openNode(penPath());
    ASSERT_TRUE(evdev.grab(other, true));
    LogCapture log;
    pen.initial.keysDown.reset();
    pen.state = pen.initial;
    clock.advance(2);
    EXPECT_TRUE(device->isSeizePending());
    EXPECT_EQ(pen.grabber, other);
    EXPECT_EQ(log.count("bleibt der Klon stumm"), 1u);
    evdev.grab(other, false);
    clock.advance(0.2);
    EXPECT_FALSE(device->isSeizePending());
    EXPECT_TRUE(pen.grabbed);
    EXPECT_NE(pen.grabber, other);
    manager.close();
    evdev.closeNode(other);
}

// A clone's pen read late (a busy main thread) keeps the kernel's time of the frame: what the
// calibration pairs with the reports it sent is when the pen was there, not when it was posted.
TEST_F(HidrawBackend, TheClonesEventsCarryTheKernelsTimeOfTheFrame) {
    const auto tablet = nw::test::tabletsWith(0).front();
    std::vector<Event> seen;
    events.addGlobalMonitor(kAllEventsMask, [&](const Event& e) { seen.push_back(e); });
    start();
    EvdevDeviceInfo cloneInfo = tablet.pen;
    cloneInfo.phys = "nibwise-uhid/0";
    evdevNode("event9", cloneInfo);
    backend->cloneReader()->handleDirectoryChanges();
    const std::uint64_t drawn = events.now() - 45'000'000;  // 45 ms ago
    const auto at = [&](int code, double f) { return nw::test::axisAt(tablet.pen, code, f); };
    std::vector<input_event> frames = nw::test::EventStream()
                                          .key(BTN_TOOL_PEN, 1).abs(ABS_X, at(ABS_X, 0.5)).abs(ABS_Y, at(ABS_Y, 0.5)).frame()
                                          .abs(ABS_X, at(ABS_X, 0.6)).frame();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::uint64_t t = drawn + (i >= 4 ? 6'000'000 : 0);  // the second frame 6 ms later
        frames[i].input_event_sec = static_cast<decltype(frames[i].input_event_sec)>(t / 1'000'000'000);
        frames[i].input_event_usec = static_cast<decltype(frames[i].input_event_usec)>(t % 1'000'000'000 / 1000);
    }
    evdev.send(dir + "/input/event9", frames);
    backend->cloneReader()->readAvailable();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().timestamp(), drawn / 1000 * 1000);
    EXPECT_EQ(seen.back().timestamp(), (drawn + 6'000'000) / 1000 * 1000);
}

}  // namespace
}  // namespace nw::platform::hid

namespace nw::platform::hid {
namespace {

// The name a device gives over USB reaches the log escaped, as an application's name does.
TEST_F(HidrawBackend, ADevicesNameGoesIntoTheLogEscaped) {
    HidrawDeviceInfo hostile = wacomPen();
    hostile.name = "Wacom\x1b]0;owned\x07\n[HID] forged";
    node("hidraw0", hostile);
    LogCapture log;
    start();
    ASSERT_EQ(backend->devices().size(), 1u);
    for (const auto& record : log.records())
        EXPECT_EQ(record.message.find_first_of("\n\x1b\x07"), std::string::npos) << record.message;
    EXPECT_TRUE(log.contains(R"(("Wacom\U001b]0;owned\U0007\n[HID] forged") im HID-Register)"));
}

}  // namespace
}  // namespace nw::platform::hid
