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
                             grant + " in " + kRulesFile + " (dann sudo udevadm control --reload && sudo udevadm trigger) " +
                             "oder der Gruppe input: " + kGroupCommand + ", dann neu anmelden";
    {
        std::lock_guard guard(lock);
        refusal = line;
    }
    Log::error(line);
}

std::string InputDeviceAccess::guidance() {
    return std::string("Nibwise may not open the tablet. Add the udev rules of the README to ") + kRulesFile +
           " and reload udev (or replug the tablet), or join the input group (" + kGroupCommand +
           ") and log in again. The tablet is taken up as soon as the rights are there.";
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
