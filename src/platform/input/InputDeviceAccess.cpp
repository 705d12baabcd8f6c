#include "platform/input/InputDeviceAccess.h"

#include <mutex>

#include "platform/Log.h"

namespace nw::platform {
namespace {
std::mutex lock;
std::string refusal;
std::string refusedGrant;  // the rule that grants the refused node

// The input group gives the tablet's evdev nodes, not its hidraw nodes nor the nodes through
// which the program makes devices.
bool groupGrants(const std::string& grant) { return grant == InputDeviceAccess::kUdevRule; }
}  // namespace

void InputDeviceAccess::noteDenied(const std::string& path, const std::string& what, const std::string& grant) {
    std::string line = "[Input] Keine Berechtigung für " + path + " (" + what + ") — freigeben mit der udev-Regel " +
                       grant + " in " + kRulesFile + " (dann sudo udevadm control --reload && sudo udevadm trigger)";
    line += groupGrants(grant) ? std::string(" oder der Gruppe input: ") + kGroupCommand + ", dann neu anmelden"
                               : std::string(" — die Gruppe input gibt diesen Knoten nicht");
    {
        std::lock_guard guard(lock);
        refusal = line;
        refusedGrant = grant;
    }
    Log::error(line);
}

std::string InputDeviceAccess::guidance() {
    std::string grant;
    {
        std::lock_guard guard(lock);
        grant = refusedGrant;
    }
    const std::string rules = std::string("Add the udev rules of the README to ") + kRulesFile;
    if (grant == kUinputUdevRule)
        return "Nibwise reads the tablet but may not make its virtual pen (/dev/uinput), so applications get the "
               "tablet's pen unfiltered. " +
               rules + " and load them with uinput's module (the README gives the commands); the input group does not "
                       "give /dev/uinput. The tablet is taken over as soon as the rights are there.";
    if (grant == kHidrawUdevRule)
        return "Nibwise may not open the tablet's HID interface (/dev/hidraw), so the tablet stays in standard mode. " +
               rules + " and reload udev (or replug the tablet); the input group does not give these nodes. The "
                       "tablet is taken up as soon as the rights are there.";
    return "Nibwise may not open the tablet. " + rules + " and reload udev (or replug the tablet), or join the input group (" +
           kGroupCommand + ") and log in again. The tablet is taken up as soon as the rights are there.";
}

void InputDeviceAccess::noteGranted() {
    std::lock_guard guard(lock);
    refusal.clear();
    refusedGrant.clear();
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
