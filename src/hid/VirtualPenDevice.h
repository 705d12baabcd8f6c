#pragma once
// The virtual HID pen through which the virtual-device model hands the filtered pen to the
// system. It owns one virtual HID device, created as a clone of the tablet's pen interface (so
// the Wacom driver adopts it) or as the program's minimal generic pen, and around it:
// - answers the driver's GET and SET report requests from the seized tablet and counts them
//   (the first request means the driver has adopted the clone);
// - takes the stream of filtered reports and dispatches each one, but only once its input gate
//   has opened; reports before that are counted and held back;
// - keeps forwarding statistics and tells the pen-entry diagnostics about every report;
// - retires: a clone stops forwarding and lets go of the tablet without sending anything, a
//   generic pen lifts the pen and leaves range first.
//
// The pen behaves as one actor: `actor_` guards its fields and is held for each step of an
// operation, never while dispatching or calling the tablet. The forward loop runs on a thread
// of its own; the asynchronous operations (the gate, the retirement, the ramp) are main-thread
// tasks that sleep on the platform clock.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "hid/AsyncTask.h"
#include "hid/TabletDisplayMapping.h"
#include "hid/WacomPenReport.h"
#include "hid/VirtualPenProfile.h"
#include "platform/DesktopLayout.h"
#include "platform/hid/HIDVirtualDevice.h"

namespace nw {

class PenReportStream;
struct ProbedDigitizerDevice;
class TabletSeizeController;

class VirtualPenDevice : public std::enable_shared_from_this<VirtualPenDevice> {
public:
    using Profile = VirtualPenProfile;

    // The identity a clone reports.
    struct CloneIdentity {
        std::uint64_t locationID = 0;
        std::string serialNumber;
        friend bool operator==(const CloneIdentity&, const CloneIdentity&) = default;
    };

    // What a clone copies from one probed tablet interface.
    struct WacomCloneSpec {
        std::vector<std::uint8_t> descriptor;
        std::uint32_t vendorID = 0;
        std::uint32_t productID = 0;
        std::string product;
        std::string manufacturer;
        std::uint64_t versionNumber = 0;
        std::int64_t countryCode = 0;
        std::int64_t reportInterval = 0;
        CloneIdentity identity;
        bool layoutKnown = false;  // the descriptor declares exactly the Wacom pen report
        friend bool operator==(const WacomCloneSpec&, const WacomCloneSpec&) = default;
    };

    // The synthetic ramp's patterns.
    enum class RampMode { pressureFollowsX, tipToggles, tipDownNoPressure };
    static const char* rampModeName(RampMode mode);  // "xp", "tip", "p0"
    static std::optional<RampMode> rampModeFromName(std::string_view name);  // exact raw values

    static constexpr double handshakeQuietSeconds = 0.3;
    static constexpr double gateLongestWaitSeconds = 2.0;
    static constexpr double gatePollSeconds = 0.05;
    static constexpr std::int64_t zeroReplyLimit = 4096;
    static constexpr std::size_t hopSummaryCount = 600;
    static constexpr double rampIntervalSeconds = 0.016666667;
    static constexpr std::uint16_t rampY = 16383;
    // The archived clone's serial number when no identity is given.
    static constexpr const char* defaultArchivedSerial = "8CH00B1000001";

    // What a clone of a probed interface is made from (identity, descriptor, properties); none
    // (with a log line) when it has no parsable descriptor or is not a Wacom pen interface.
    static std::optional<WacomCloneSpec> cloneSpec(const ProbedDigitizerDevice& device, const CloneIdentity& identity);
    // The device properties the pen would be created with (logs the clone line, reads the
    // developer overrides); none when the archived descriptor does not decode to its size.
    static std::optional<platform::hid::HIDVirtualDevice::Properties> properties(
        Profile profile, const std::optional<CloneIdentity>& identity, const std::optional<WacomCloneSpec>& spec);
    // Creates the pen; none when the properties cannot be built or the platform refuses.
    static std::shared_ptr<VirtualPenDevice> make(
        Profile profile, const std::optional<CloneIdentity>& identity, const std::optional<WacomCloneSpec>& spec,
        platform::hid::HIDRegistry& registry = platform::hid::HIDRegistry::shared());
    ~VirtualPenDevice();
    VirtualPenDevice(const VirtualPenDevice&) = delete;
    VirtualPenDevice& operator=(const VirtualPenDevice&) = delete;

    Profile profile() const { return profile_; }
    const std::shared_ptr<platform::hid::HIDVirtualDevice>& device() const { return device_; }

    // Makes the device live: the platform starts delivering GET and SET requests.
    void activate();
    // Forwards every element of the stream (cancelling an earlier loop) and returns at once.
    void startPassthrough(std::shared_ptr<PenReportStream> stream);
    // One element of the stream; never fails to its caller.
    void forward(std::span<const std::uint8_t> report, double receivedAt);

    // Where the clone's pen lands is up to the desktop, which may map the clone over a rectangle
    // other than the one the tablet's reports are meant for (the kernel's driver on Linux: the
    // whole desktop, while the tablet covers a pen display). With a placement every Wacom pen
    // report is written where its point lies on the desktop's rectangle, so it lands where the
    // tablet's report means it to; other reports pass as they are.
    // The desktop maps the clone over its root window's pixels, which relate to the program's
    // points screen by screen (and may reach beyond the screens): `layout` carries a point
    // there, and `desktop` is in pixels then; without a layout both are in points.
    struct DesktopPlacement {
        TabletDisplayMapping tablet;   // the rectangle the reports' positions are meant for
        TabletDisplayMapping desktop;  // the rectangle the desktop maps the clone over
        std::shared_ptr<const platform::DesktopLayout> layout{};
        friend bool operator==(const DesktopPlacement&, const DesktopPlacement&) = default;
    };
    void setDesktopPlacement(std::optional<DesktopPlacement> placement);
    std::optional<DesktopPlacement> desktopPlacement() const;
    // Waits for 0.3 s without a GET or SET request (at most 2 s), opens the gate and answers
    // whether the last pen report seen was in range.
    Task<bool> openInputGate();
    // The platform's requests.
    std::optional<platform::hid::HIDDeviceError> handleSetReport(platform::hid::ReportType type,
                                                                 std::optional<std::uint8_t> reportID,
                                                                 std::span<const std::uint8_t> data);
    std::variant<std::vector<std::uint8_t>, platform::hid::HIDDeviceError> handleGetReport(
        platform::hid::ReportType type, std::optional<std::uint8_t> reportID, std::int64_t maxSize);
    // Ends the pen's work (see the top of the file).
    Task<void> retire();
    // The 7-byte generic pen report, dispatched now; the dispatch error when it fails.
    std::optional<platform::hid::HIDDeviceError> sendGenericReport(std::uint16_t x, std::uint16_t y,
                                                                   std::uint16_t pressure, bool tip, bool inRange);
    // Starts the synthetic ramp (generic pen only) and returns at once.
    void startRamp(RampMode mode);

    // State read and set from outside, on the actor.
    void setProxy(std::shared_ptr<TabletSeizeController> proxy);
    std::shared_ptr<TabletSeizeController> proxy() const;
    std::int64_t reportRequestCount() const;
    std::int64_t forwardedCount() const;
    std::int64_t droppedBeforeAdoption() const;
    bool inputGateOpen() const;
    std::optional<std::vector<std::uint8_t>> lastForwardedPenReport() const;
    std::uint16_t lastX() const;
    std::uint16_t lastY() const;
    bool isRetired() const;
    // Waits until the pass-through loop has handled every element yielded so far (tests).
    void waitUntilForwarded();

    // The maps of the seized tablet's I/O results onto the platform's request errors.
    static platform::hid::HIDDeviceError hidDeviceError(platform::hid::IOReturn result);

private:
    // Counts a SET or GET request of the driver and says where it goes: the seized tablet (none
    // before wiring and after retirement) and whether the pen is a retired clone.
    struct RequestTarget {
        std::shared_ptr<TabletSeizeController> proxy;
        bool retiredClone = false;
    };
    RequestTarget noteDriverRequest();
    VirtualPenDevice(Profile profile, std::shared_ptr<platform::hid::HIDVirtualDevice> device);
    void stopForwarding();
    Task<void> rampBody(RampMode mode);

    const Profile profile_;
    const std::shared_ptr<platform::hid::HIDVirtualDevice> device_;

    mutable std::mutex actor_;
    TaskHandle rampTask_;
    std::uint16_t lastX_ = 0;
    std::uint16_t lastY_ = 0;
    std::int64_t reportRequestCount_ = 0;
    std::shared_ptr<TabletSeizeController> proxy_;
    std::int64_t forwardedCount_ = 0;
    std::shared_ptr<platform::hid::HIDVirtualDeviceDelegate> delegateShim_;
    std::vector<double> hopSamplesMs_;
    std::vector<std::uint8_t> lastForwardedPenReport_;
    bool hasLastPenReport_ = false;
    std::optional<DesktopPlacement> placement_;
    WacomPenReport::Bytes placed_{};  // the forwarding thread's placed report
    bool inputGateOpen_ = false;
    std::int64_t droppedBeforeAdoption_ = 0;
    double lastRequestUptime_ = 0;
    bool retired_ = false;

    // The pass-through loop.
    std::shared_ptr<PenReportStream> stream_;
    std::thread forwardThread_;

    TaskScope tasks_;  // the ramp
};

}  // namespace nw
