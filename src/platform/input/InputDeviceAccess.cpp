#include "platform/input/InputDeviceAccess.h"

#include <mutex>

#include "platform/Log.h"

namespace nw::platform {
namespace {
std::mutex lock;
std::string refusal;
bool virtualPenRefused = false;  // the refusal is /dev/uinput's: the tablet is read, not filtered

// The nodes through which the program makes devices: the input group does not give them.
bool makesDevices(const std::string& grant) {
    return grant == InputDeviceAccess::kUinputUdevRule || grant == InputDeviceAccess::kUhidUdevRule;
}
}  // namespace

void InputDeviceAccess::noteDenied(const std::string& path, const std::string& what, const std::string& grant) {
    std::string line = "[Input] Keine Berechtigung für " + path + " (" + what + ") — freigeben mit der udev-Regel " +
                       grant + " in " + kRulesFile + " (dann sudo udevadm control --reload && sudo udevadm trigger)";
    line += makesDevices(grant) ? std::string(" — die Gruppe input gibt diesen Knoten nicht")
                                : std::string(" oder der Gruppe input: ") + kGroupCommand + ", dann neu anmelden";
    {
        std::lock_guard guard(lock);
        refusal = line;
        virtualPenRefused = grant == kUinputUdevRule;
    }
    Log::error(line);
}

std::string InputDeviceAccess::guidance() {
    bool penRefused = false;
    {
        std::lock_guard guard(lock);
        penRefused = virtualPenRefused;
    }
    if (penRefused)
        return std::string("Nibwise reads the tablet but may not make its virtual pen (/dev/uinput), so applications "
                           "get the tablet's pen unfiltered. Add the udev rules of the README to ") +
               kRulesFile + " and load them with uinput's module (the README gives the commands); the input group " +
               "does not give /dev/uinput. The tablet is taken over as soon as the rights are there.";
    return std::string("Nibwise may not open the tablet. Add the udev rules of the README to ") + kRulesFile +
           " and reload udev (or replug the tablet), or join the input group (" + kGroupCommand +
           ") and log in again. The tablet is taken up as soon as the rights are there.";
}

void InputDeviceAccess::noteGranted() {
    std::lock_guard guard(lock);
    refusal.clear();
    virtualPenRefused = false;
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
