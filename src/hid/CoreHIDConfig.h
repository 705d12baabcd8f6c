#pragma once
// Whether and how the virtual-device input model runs, decided once per launch from the user
// preference "useHIDVirtualDevice" and the developer switches in the user defaults.
#include <functional>
#include <string>

#include "hid/VirtualPenProfile.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {


struct CoreHIDConfig {
    bool enabled = false;       // the virtual-device model is wanted at all
    VirtualPenProfile profile = VirtualPenProfile::genericPen;
    bool proxy = false;         // the tablet's pen interface is seized and proxied
    bool filters = false;       // the proxy runs the reports through the filter chain
    bool standalone = false;    // proxy without the user interface
    bool monitor = false;       // the diagnostic event monitor runs
    bool ramp = false;          // the generic pen sends a synthetic ramp
    std::string source = "dev";  // where `enabled` came from: "pref", "pref+dev" or "dev"

    friend bool operator==(const CoreHIDConfig&, const CoreHIDConfig&) = default;
};

// Developer switch keys.
inline constexpr const char* kUseHIDVirtualDeviceKey = "useHIDVirtualDevice";
inline constexpr const char* kUseCoreHIDV4Key = "useCoreHIDV4";
inline constexpr const char* kCoreHIDProfileKey = "COREHID_PROFILE";
inline constexpr const char* kCoreHIDProxyKey = "COREHID_PROXY";
inline constexpr const char* kCoreHIDProxyFiltersKey = "COREHID_PROXY_FILTERS";
inline constexpr const char* kCoreHIDProxyStandaloneKey = "COREHID_PROXY_STANDALONE";
inline constexpr const char* kCoreHIDEventMonitorKey = "COREHID_EVENT_MONITOR";
inline constexpr const char* kCoreHIDSyntheticRampKey = "COREHID_SYNTHETIC_RAMP";
inline constexpr const char* kCoreHIDSeizeTestKey = "COREHID_SEIZE_TEST";
inline constexpr const char* kCoreHIDLatencyBaselineKey = "COREHID_LATENCY_BASELINE";
inline constexpr const char* kCoreHIDRampModeKey = "COREHID_RAMP_MODE";
inline constexpr const char* kCoreHIDCloneSerialKey = "COREHID_CLONE_SERIAL";
inline constexpr const char* kCoreHIDCloneLocationIDKey = "COREHID_CLONE_LOCATIONID";

// Reads the switches (no state of its own). `log` receives the warning line written when the
// preference is on but a developer override keeps the proxy off.
CoreHIDConfig loadCoreHIDConfig(const platform::UserDefaults& defaults,
                                const std::function<void(const std::string&)>& log);

// "[CoreHID] Config (<source>): profile=<p> proxy=<0|1> filters=... standalone=... monitor=... ramp=..."
std::string describeCoreHIDConfig(const CoreHIDConfig& config);

}  // namespace nw
