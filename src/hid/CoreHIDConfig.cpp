/*
 * Turns the user defaults into one CoreHIDConfig and renders that as a log line. The user
 * preference supplies the fallback for profile, proxy and filters, and a developer switch that is
 * present overrides it. The assignments build on one another, so their order matters: the profile
 * decides proxy and ramp, the proxy gates the filters, and the ramp forces the monitor.
 */
#include "hid/CoreHIDConfig.h"

#include "platform/UserDefaults.h"

namespace nw {

namespace {

// A Bool read as an object: an absent key is false, a number counts by its value.
bool objectBool(const platform::UserDefaults& defaults, const char* key) {
    return defaults.objectForKey(key) && defaults.boolForKey(key);
}

// A switch whose absence counts: nothing when the key holds no object.
std::optional<bool> givenBool(const platform::UserDefaults& defaults, const char* key) {
    // Keeps "absent" apart from "false": the callers' value_or(pref) falls back to the preference
    // when the key is missing, while a stored false switches the feature off.
    if (!defaults.objectForKey(key)) return std::nullopt;
    return defaults.boolForKey(key);
}

}  // namespace

CoreHIDConfig loadCoreHIDConfig(const platform::UserDefaults& defaults,
                                const std::function<void(const std::string&)>& log) {
    CoreHIDConfig config;
    const bool pref = objectBool(defaults, kUseHIDVirtualDeviceKey);
    const bool dev = objectBool(defaults, kUseCoreHIDV4Key);

    const auto profileText = defaults.stringForKey(kCoreHIDProfileKey);
    if (profileText == "generic")
        config.profile = VirtualPenProfile::genericPen;
    else if (profileText == "cintiq-clone")
        config.profile = VirtualPenProfile::cintiqPro24Clone;
    else
        config.profile = pref ? VirtualPenProfile::cintiqPro24Clone : VirtualPenProfile::genericPen;

    const bool cloned = config.profile == VirtualPenProfile::cintiqPro24Clone;
    // Needs the clone profile: with the preference on and the profile text "generic", cloned is
    // false, so proxy and filters end up false and the warning below is logged.
    config.proxy = cloned && givenBool(defaults, kCoreHIDProxyKey).value_or(pref);
    config.ramp = defaults.boolForKey(kCoreHIDSyntheticRampKey) && !cloned;
    if (pref && !config.proxy && log)
        log(std::string("[CoreHID] Pref useHIDVirtualDevice gesetzt, aber Proxy per Dev-Override aus (Profil ") +
            virtualPenProfileName(config.profile) + ") — Pref wirkt nicht");
    config.enabled = pref || dev;
    config.filters = givenBool(defaults, kCoreHIDProxyFiltersKey).value_or(pref) && config.proxy;
    config.standalone = defaults.boolForKey(kCoreHIDProxyStandaloneKey);
    config.monitor = config.ramp ? true : defaults.boolForKey(kCoreHIDEventMonitorKey);
    // Reads "dev" also when neither switch is set; enabled is false then.
    config.source = pref && dev ? "pref+dev" : pref ? "pref" : "dev";
    return config;
}

std::string describeCoreHIDConfig(const CoreHIDConfig& c) {
    auto flag = [](bool b) { return b ? "1" : "0"; };
    return std::string("[CoreHID] Config (") + c.source + "): profile=" + virtualPenProfileName(c.profile) +
           " proxy=" + flag(c.proxy) + " filters=" + flag(c.filters) + " standalone=" + flag(c.standalone) +
           " monitor=" + flag(c.monitor) + " ramp=" + flag(c.ramp);
}

}  // namespace nw
