#include "platform/input/InputDeviceAccess.h"

#include <mutex>

#include "platform/Log.h"

namespace nw::platform {
namespace {
std::mutex lock;
std::string refusal;
}  // namespace

void InputDeviceAccess::noteDenied(const std::string& path, const std::string& what, const std::string& grant) {
    const std::string line = "[Input] Keine Berechtigung für " + path + " (" + what + ") — freigeben mit der udev-Regel " +
                             grant + " oder der Gruppe input: " + kGroupCommand + ", dann neu anmelden";
    {
        std::lock_guard guard(lock);
        refusal = line;
    }
    Log::error(line);
}

void InputDeviceAccess::noteGranted() {
    std::lock_guard guard(lock);
    refusal.clear();
}

bool InputDeviceAccess::isMissing() {
    std::lock_guard guard(lock);
    return !refusal.empty();
}

std::string InputDeviceAccess::lastRefusal() {
    std::lock_guard guard(lock);
    return refusal;
}

}  // namespace nw::platform
