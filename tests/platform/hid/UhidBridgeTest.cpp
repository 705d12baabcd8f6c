// The uhid bridge with a stand-in kernel: what it cannot hand on is said in the log, once.
#include "platform/hid/UhidBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "platform/Log.h"
#include "platform/hid/SimulatedWacomPenInterface.h"
#include "platform/hid/support/FakeHidrawIo.h"

namespace nw::platform::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nw::platform::testing::FakeHidrawIo;

struct SilentDelegate final : HIDVirtualDeviceDelegate {
    std::optional<HIDDeviceError> setReportRequest(ReportType, std::optional<std::uint8_t>,
                                                   std::span<const std::uint8_t>) override {
        return std::nullopt;
    }
    std::variant<Bytes, HIDDeviceError> getReportRequest(ReportType, std::optional<std::uint8_t>, std::size_t) override {
        return HIDDeviceError::unsupported;
    }
};

std::shared_ptr<HIDVirtualDevice> activatedClone(HIDRegistry& registry, const char* name, Bytes descriptor) {
    HIDVirtualDevice::Properties p;
    p.descriptor = std::move(descriptor);
    p.vendorID = 0x056A;
    p.productID = 0x0357;
    p.product = name;
    auto clone = HIDVirtualDevice::create(p, registry);
    if (clone) clone->activate(std::make_shared<SilentDelegate>());
    return clone;
}

TEST(UhidBridge, AReportTooLongForTheKernelIsDroppedAndSaidOncePerDevice) {
    LogCapture log;
    FakeHidrawIo io;
    HIDRegistry registry;
    UhidBridge bridge(io, registry, false);
    const auto first = activatedClone(registry, "Pen A", SimulatedWacomPenInterface::reportDescriptor());
    const auto second = activatedClone(registry, "Pen B", SimulatedWacomPenInterface::reportDescriptor());
    ASSERT_TRUE(first && second);
    ASSERT_EQ(bridge.publishedCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) ASSERT_EQ(io.readUhid(i)->type, UHID_CREATE2);

    const Bytes tooLong(UHID_DATA_MAX + 1, 0x02);
    const Bytes longest(UHID_DATA_MAX, 0x02);
    for (int i = 0; i < 3; ++i) first->dispatchInputReport(tooLong, 1);
    EXPECT_FALSE(io.readUhid(0)) << "nothing reaches the kernel";
    EXPECT_EQ(log.count("4097 Bytes"), 1u);
    EXPECT_EQ(log.count("\"Pen A\""), 2u) << "the creation and the one drop name the device";

    first->dispatchInputReport(longest, 2);  // what fits still goes through
    const auto input = io.readUhid(0);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->type, UHID_INPUT2);
    EXPECT_EQ(input->u.input2.size, UHID_DATA_MAX);

    second->dispatchInputReport(tooLong, 3);  // another device says it once of its own
    EXPECT_EQ(log.count("4097 Bytes"), 2u);
    EXPECT_EQ(log.count("\"Pen B\""), 2u);
}

// Leaves the stack below the caller full of a pattern, as earlier calls leave it full of their
// own bytes.
[[gnu::noinline]] void dirtyTheStack() {
    volatile std::uint8_t used[64 * 1024];
    for (auto& byte : used) byte = 0xA5;
}

// The event the kernel is given holds the report and nothing else: the bytes past it are zero,
// not what the stack held before.
TEST(UhidBridge, AnInputReportReachesTheKernelWithNothingPastIt) {
    FakeHidrawIo io;
    HIDRegistry registry;
    UhidBridge bridge(io, registry, false);
    const auto pen = activatedClone(registry, "Pen", SimulatedWacomPenInterface::reportDescriptor());
    ASSERT_TRUE(pen);
    ASSERT_EQ(io.readUhid(0)->type, UHID_CREATE2);
    const Bytes report{0x02, 0xE1, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x00};
    dirtyTheStack();
    pen->dispatchInputReport(report, 1);
    const auto input = io.readUhid(0);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->type, UHID_INPUT2);
    ASSERT_EQ(input->u.input2.size, report.size());
    EXPECT_EQ(Bytes(input->u.input2.data, input->u.input2.data + report.size()), report);
    const Bytes past(input->u.input2.data + report.size(), input->u.input2.data + UHID_DATA_MAX);
    EXPECT_EQ(std::count(past.begin(), past.end(), 0), std::ptrdiff_t(past.size())) << "bytes past the report were not cleared";
}

// A tablet slow to answer the kernel's requests: it answers once the test lets it, or gives up
// after two seconds as a tablet that never answers would.
struct SlowTablet final : HIDVirtualDeviceDelegate {
    std::promise<void> letAnswer;
    std::shared_future<void> mayAnswer = letAnswer.get_future().share();
    bool waited() const { return mayAnswer.wait_for(std::chrono::seconds(2)) == std::future_status::ready; }
    std::optional<HIDDeviceError> setReportRequest(ReportType, std::optional<std::uint8_t>,
                                                   std::span<const std::uint8_t>) override {
        if (!waited()) return HIDDeviceError::timeout;
        return std::nullopt;
    }
    std::variant<Bytes, HIDDeviceError> getReportRequest(ReportType, std::optional<std::uint8_t> id,
                                                         std::size_t) override {
        if (!waited()) return HIDDeviceError::timeout;
        return Bytes{id.value_or(0), 0x2A};
    }
};

TEST(UhidBridge, TheKernelsRequestsAreAnsweredOffTheLoopThatTakesThem) {
    // Taking the requests returns at once though the tablet has not answered yet; the answers
    // follow, in order, each with the id of its request.
    FakeHidrawIo io;
    HIDRegistry registry;
    UhidBridge bridge(io, registry, false);
    HIDVirtualDevice::Properties p;
    p.descriptor = SimulatedWacomPenInterface::reportDescriptor();
    const auto clone = HIDVirtualDevice::create(p, registry);
    const auto tablet = std::make_shared<SlowTablet>();
    clone->activate(tablet);
    ASSERT_EQ(io.readUhid(0)->type, UHID_CREATE2);

    uhid_event get{};
    get.type = UHID_GET_REPORT;
    get.u.get_report = {.id = 7, .rnum = 2, .rtype = UHID_FEATURE_REPORT};
    io.writeUhid(get);
    io.askToSetFeature(8, 3, {3, 0x01});
    bridge.processRequests();
    tablet->letAnswer.set_value();

    const auto first = io.awaitUhid();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(first->u.get_report_reply.id, 7u);
    EXPECT_EQ(first->u.get_report_reply.err, 0) << "the tablet was asked after the loop had let go";
    EXPECT_EQ(Bytes(first->u.get_report_reply.data, first->u.get_report_reply.data + first->u.get_report_reply.size),
              (Bytes{0x02, 0x2A}));
    const auto second = io.awaitUhid();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(second->u.set_report_reply.id, 8u);
    EXPECT_EQ(second->u.set_report_reply.err, 0);
}

TEST(UhidBridge, ADescriptorTooLongForTheKernelIsCutAndSaid) {
    LogCapture log;
    FakeHidrawIo io;
    HIDRegistry registry;
    UhidBridge bridge(io, registry, false);
    Bytes descriptor = SimulatedWacomPenInterface::reportDescriptor();
    descriptor.resize(HID_MAX_DESCRIPTOR_SIZE + 10, 0xC0);
    const auto clone = activatedClone(registry, "Pen", descriptor);
    ASSERT_TRUE(clone);
    const auto create = io.readUhid(0);
    ASSERT_TRUE(create);
    EXPECT_EQ(create->u.create2.rd_size, HID_MAX_DESCRIPTOR_SIZE);
    EXPECT_TRUE(log.contains("Report-Deskriptor von 4106 Bytes"));
}

}  // namespace
}  // namespace nw::platform::hid
