#pragma once
// The permission to read input devices (the platform's Input Monitoring). Without it no HID
// manager opens, and opening answers kIOReturnNotPermitted.
namespace nw::platform::hid {

enum class AccessStatus { granted, denied, unknown };

class HIDAccess {
public:
    // Main thread or any thread; cheap.
    static AccessStatus check();
    // Asks for the permission where the platform can ask; true when granted afterwards.
    static bool request();
    // Simulation and tests: the status check() answers and what request() grants.
    static void setSimulatedStatus(AccessStatus status, bool grantOnRequest = false);
};

}  // namespace nw::platform::hid
