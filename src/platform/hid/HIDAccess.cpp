#include "platform/hid/HIDAccess.h"

#include <atomic>

#include "platform/input/InputDeviceAccess.h"

namespace nw::platform::hid {
namespace {
// The simulated devices need no permission until a test says otherwise.
std::atomic<AccessStatus> status{AccessStatus::granted};
std::atomic<bool> grantOnRequest{false};
}  // namespace

// A device node the input backends were refused counts as the permission missing.
AccessStatus HIDAccess::check() {
    const AccessStatus s = status.load();
    if (s == AccessStatus::granted && InputDeviceAccess::isMissing()) return AccessStatus::denied;
    return s;
}

// Nobody can be asked on this desktop: the rights come from a udev rule or a group, and the
// backends clear the refusal once a node opens.
bool HIDAccess::request() {
    if (status.load() != AccessStatus::granted && grantOnRequest.load()) status = AccessStatus::granted;
    return check() == AccessStatus::granted;
}

void HIDAccess::setSimulatedStatus(AccessStatus s, bool grant) {
    status = s;
    grantOnRequest = grant;
}

}  // namespace nw::platform::hid
