#include "platform/hid/HIDAccess.h"

#include <atomic>

namespace nw::platform::hid {
namespace {
// The simulated devices need no permission until a test says otherwise.
std::atomic<AccessStatus> status{AccessStatus::granted};
std::atomic<bool> grantOnRequest{false};
}  // namespace

AccessStatus HIDAccess::check() { return status.load(); }

bool HIDAccess::request() {
    if (status.load() != AccessStatus::granted && grantOnRequest.load()) status = AccessStatus::granted;
    return status.load() == AccessStatus::granted;
}

void HIDAccess::setSimulatedStatus(AccessStatus s, bool grant) {
    status = s;
    grantOnRequest = grant;
}

}  // namespace nw::platform::hid
