#include "platform/hid/HIDVirtualDevice.h"

namespace nw::platform::hid {

std::shared_ptr<HIDVirtualDevice> HIDVirtualDevice::create(Properties properties, HIDRegistry& registry) {
    if (!registry.virtualDevicesAllowed() || properties.descriptor.empty()) return nullptr;
    return std::shared_ptr<HIDVirtualDevice>(new HIDVirtualDevice(std::move(properties), registry));
}

HIDVirtualDevice::HIDVirtualDevice(Properties properties, HIDRegistry& registry)
    : properties_(std::move(properties)), registry_(registry) {}

HIDVirtualDevice::~HIDVirtualDevice() = default;

void HIDVirtualDevice::activate(std::shared_ptr<HIDVirtualDeviceDelegate> delegate) {
    {
        std::lock_guard guard(lock_);
        if (active_ || cancelled_) return;
        delegate_ = std::move(delegate);
        active_ = true;
    }
    registry_.virtualDeviceChanged(shared_from_this(), true);
}

void HIDVirtualDevice::cancel() {
    {
        std::lock_guard guard(lock_);
        if (cancelled_) return;
        const bool wasActive = active_;
        cancelled_ = true;
        active_ = false;
        delegate_.reset();
        if (!wasActive) return;
    }
    registry_.virtualDeviceChanged(shared_from_this(), false);
}

bool HIDVirtualDevice::isActive() const {
    std::lock_guard guard(lock_);
    return active_;
}

std::optional<HIDDeviceError> HIDVirtualDevice::dispatchInputReport(std::span<const std::uint8_t> report,
                                                                    std::uint64_t timestamp) {
    std::shared_ptr<const ReportSink> sink;
    {
        std::lock_guard guard(lock_);
        if (!active_) return HIDDeviceError::notReady;
        if (report.empty()) return HIDDeviceError::badArgument;
        ++dispatched_;
        sink = sink_;
    }
    if (sink && *sink) (*sink)(report, timestamp);
    return std::nullopt;
}

void HIDVirtualDevice::setReportSink(ReportSink sink) {
    std::lock_guard guard(lock_);
    sink_ = std::make_shared<const ReportSink>(std::move(sink));
}

std::optional<HIDDeviceError> HIDVirtualDevice::sendSetReportRequest(ReportType type,
                                                                     std::optional<std::uint8_t> reportID,
                                                                     std::span<const std::uint8_t> data) {
    std::shared_ptr<HIDVirtualDeviceDelegate> delegate;
    {
        std::lock_guard guard(lock_);
        delegate = delegate_;
    }
    if (!delegate) return HIDDeviceError::notReady;
    return delegate->setReportRequest(type, reportID, data);
}

std::variant<std::vector<std::uint8_t>, HIDDeviceError> HIDVirtualDevice::sendGetReportRequest(
    ReportType type, std::optional<std::uint8_t> reportID, std::size_t maxSize) {
    std::shared_ptr<HIDVirtualDeviceDelegate> delegate;
    {
        std::lock_guard guard(lock_);
        delegate = delegate_;
    }
    if (!delegate) return HIDDeviceError::notReady;
    return delegate->getReportRequest(type, reportID, maxSize);
}

std::uint64_t HIDVirtualDevice::dispatchedCount() const {
    std::lock_guard guard(lock_);
    return dispatched_;
}

void HIDVirtualDevice::noteHostStarted(bool started) {
    std::lock_guard guard(lock_);
    hostStopped_ = hostStarted_ && !started;
    hostStarted_ = started;
}

void HIDVirtualDevice::noteHostOpen(bool open) {
    std::lock_guard guard(lock_);
    hostOpen_ = open;
}

bool HIDVirtualDevice::isHostStarted() const {
    std::lock_guard guard(lock_);
    return hostStarted_;
}

bool HIDVirtualDevice::wasHostStopped() const {
    std::lock_guard guard(lock_);
    return hostStopped_;
}

bool HIDVirtualDevice::isHostOpen() const {
    std::lock_guard guard(lock_);
    return hostOpen_;
}

}  // namespace nw::platform::hid
