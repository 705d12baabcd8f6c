#pragma once
// A simulated Wacom tablet's USB pen interface: a HID device whose descriptor declares the
// 27-byte pen report 0x10 on the vendor page 0xFF0D (and a small mouse collection beside it, as
// the real interface has), fed by a pen sample source (a script, a recording, a synthetic
// pattern) at a chosen report rate. Each sample becomes one input report, with the element
// values that changed; feature reports are stored and read back.
//
// The tablet surface covers `tabletArea` (global display coordinates, origin top-left, y
// down); sample locations outside it sit on its edge.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "platform/hid/HIDDevice.h"
#include "platform/input/PacedPenSamples.h"
#include "platform/input/PenSampleSource.h"

namespace nw::platform {
class Timer;
}

namespace nw::platform::hid {

class SimulatedWacomPenInterface final : public HIDDevice {
public:
    struct Identity {
        std::int64_t vendorID = 0x056A;
        std::int64_t productID = 0x0351;
        std::int64_t locationID = 0x14200000;
        std::string product = "Simulated Wacom Tablet";
        std::string manufacturer = "Wacom Co.,Ltd.";
        std::string serialNumber = "SIM0000000001";
        std::string transport = "USB";
    };
    static constexpr std::uint32_t maxX = 105286;
    static constexpr std::uint32_t maxY = 59574;
    static constexpr std::uint32_t maxPressure = 8191;

    // The interface's report descriptor (pen report 0x10, feature report 0x02, a mouse).
    static const std::vector<std::uint8_t>& reportDescriptor();

    static std::shared_ptr<SimulatedWacomPenInterface> make();
    static std::shared_ptr<SimulatedWacomPenInterface> make(Identity identity, Rect tabletArea);
    ~SimulatedWacomPenInterface() override;

    void setSource(std::unique_ptr<PenSampleSource> source);
    // Reports per second (default 200), clamped to 1 ... 2000.
    void setReportRate(double hz);
    double reportRate() const { return rate_; }
    void setTabletArea(Rect area) { area_ = area; }
    Rect tabletArea() const { return area_; }

    // A repeating main-loop timer sends the next sample's report at the report rate; a sample
    // that comes later than one report interval waits. Stops at the end of the source.
    void start();
    void stop();
    bool isRunning() const { return timer_ != nullptr; }
    // The next sample's report now; false at the end of the source.
    bool step();
    // This sample's report now, stamped with the absolute clock.
    void send(const PenSample& sample);
    // Any bytes as an input report (malformed reports in tests).
    void sendRaw(std::span<const std::uint8_t> report);

    // The 27 bytes a sample becomes.
    std::array<std::uint8_t, 27> encode(const PenSample& sample) const;
    std::uint64_t reportsSent() const { return samples_.sent(); }

    // Tests: a seize that leaves the pen with the rest of the system while it is near (its last
    // report in range, its source not at an end), as the hidraw road's does.
    void setSeizeWaitsForPen(bool waits) { seizeWaitsForPen_ = waits; }
    bool isSeizePending() override { return seizeWaitsForPen_ && penNear_ && isSeized(); }
    // Tests: another program holds the tablet, as one that grabbed its pen node does on the hidraw
    // road: every seize is refused with kIOReturnExclusiveAccess.
    void setHeldElsewhere(bool held) { heldElsewhere_ = held; }

    // Pen first, then the mouse collection beside it.
    std::vector<std::pair<std::int64_t, std::int64_t>> usagePairs() const override { return {{0x0D, 0x02}, {0x01, 0x02}}; }

protected:
    IOReturn handleSetReport(ReportType type, std::uint8_t reportID, std::span<const std::uint8_t> data) override;
    IOReturn handleGetReport(ReportType type, std::uint8_t reportID, std::uint8_t* buffer,
                             std::int64_t& length) override;
    IOReturn seizeChanged(bool seized) override {
        return seized && heldElsewhere_ ? kIOReturnExclusiveAccess : kIOReturnSuccess;
    }

private:
    SimulatedWacomPenInterface(const Identity& identity, Rect area);
    void tick();

    Rect area_;
    double rate_ = 200.0;
    PacedPenSamples samples_;
    std::shared_ptr<Timer> timer_;
    std::array<std::uint8_t, 27> last_{};
    std::mutex featureLock_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> features_;
    std::atomic<bool> seizeWaitsForPen_{false};
    std::atomic<bool> penNear_{false};
    std::atomic<bool> heldElsewhere_{false};
};

}  // namespace nw::platform::hid
