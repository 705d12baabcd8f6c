/*
 * Keeps the list of device nodes the program was refused and turns it into log lines and on-screen
 * advice. noteDenied() and noteGranted() maintain the list and the queries read it, all under one
 * mutex, so threads may mix the calls freely. It holds at most one entry per path, in the order of
 * their latest refusals, and the last entry decides what guidance() and lastRefusal() answer.
 */
#include "platform/input/InputDeviceAccess.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Log.h"

namespace nw::platform {
namespace {
std::mutex lock;
struct Refusal {
    std::string path;
    std::string line;   // the log text
    std::string grant;  // the rule that grants the node
};
std::vector<Refusal> refusals;  // nodes still refused, the latest last

// The input group gives the tablet's evdev nodes, not its hidraw nodes nor the nodes through
// which the program makes devices.
bool groupGrants(const std::string& grant) { return grant == InputDeviceAccess::kUdevRule; }
}  // namespace

void InputDeviceAccess::noteDenied(const std::string& path, const std::string& what, const std::string& grant) {
    std::string line = "[Input] Keine Berechtigung für " + path + " (" + what + ") — freigeben mit der udev-Regel " +
                       grant + " in " + kRulesFile + " (dann sudo udevadm control --reload && sudo udevadm trigger)";
    // The group is offered only where grant equals the evdev rule character for character; with
    // another text the line says the group does not give the node.
    line += groupGrants(grant) ? std::string(" oder der Gruppe input: ") + kGroupCommand + ", dann neu anmelden"
                               : std::string(" — die Gruppe input gibt diesen Knoten nicht");
    {
        std::lock_guard guard(lock);
        // Dropping the old entry first keeps one per path and moves a node refused again to the
        // end: after A, B and A again the list is B, A.
        std::erase_if(refusals, [&](const Refusal& r) { return r.path == path; });
        refusals.push_back({path, line, grant});
    }
    Log::error(line);
}

std::string InputDeviceAccess::guidance() {
    std::string grant;
    {
        std::lock_guard guard(lock);
        // Copied under the lock, since another thread may remove the entry once it is released. An
        // empty list leaves grant empty, which ends in the general text at the bottom.
        if (!refusals.empty()) grant = refusals.back().grant;
    }
    const std::string rules = std::string("Add the udev rules of the README to ") + kRulesFile;
    if (grant == kUinputUdevRule)
        return "Nibwise reads the tablet but may not make its virtual pen (/dev/uinput), so applications get the "
               "tablet's pen unfiltered. " +
               rules + " and load them with uinput's module (the README gives the commands); the input group does not "
                       "give /dev/uinput. The tablet is taken over as soon as the rights are there.";
    if (grant == kUhidUdevRule)
        return "Nibwise may not make the tablet's virtual HID device (/dev/uhid), so the tablet stays in standard mode. " +
               rules + " and load them with uhid's module (the README gives the commands), then start Nibwise again; the "
                       "input group does not give /dev/uhid.";
    if (grant == kHidrawUdevRule)
        return "Nibwise may not open the tablet's HID interface (/dev/hidraw), so the tablet stays in standard mode. " +
               rules + " and reload udev (or replug the tablet); the input group does not give these nodes. The "
                       "tablet is taken up as soon as the rights are there.";
    return "Nibwise may not open the tablet. " + rules + " and reload udev (or replug the tablet), or join the input group (" +
           kGroupCommand + ") and log in again. The tablet is taken up as soon as the rights are there.";
}

void InputDeviceAccess::noteGranted(const std::string& path) {
    std::lock_guard guard(lock);
    // Paths are compared as text, so a node has to be cleared under the spelling it was refused
    // with; an unknown path changes nothing.
    std::erase_if(refusals, [&](const Refusal& r) { return r.path == path; });
}

bool InputDeviceAccess::isDenied(const std::string& path) {
    std::lock_guard guard(lock);
    return std::any_of(refusals.begin(), refusals.end(), [&](const Refusal& r) { return r.path == path; });
}

bool InputDeviceAccess::isMissing() {
    std::lock_guard guard(lock);
    return !refusals.empty();
}

std::string InputDeviceAccess::lastRefusal() {
    std::lock_guard guard(lock);
    // Answers a copy, because a reference into the list could dangle after another thread's
    // noteGranted().
    return refusals.empty() ? std::string() : refusals.back().line;
}

void InputDeviceAccess::forgetRefusals() {
    std::lock_guard guard(lock);
    refusals.clear();
}

}  // namespace nw::platform
