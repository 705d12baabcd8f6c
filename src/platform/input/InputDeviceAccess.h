#pragma once
// Whether the program may use the input device nodes it needs (the tablet's evdev or hidraw
// node, /dev/uinput, /dev/uhid): on this desktop that is the counterpart of the Input
// Monitoring permission, and the HID access check answers from it. A backend that is refused a
// node notes it here with the one line that grants the access; a later successful open of that
// node clears it. The access stays missing while any node noted is still refused: one road
// granted a node says nothing of the others. Any thread.
#include <string>

namespace nw::platform {

class InputDeviceAccess {
public:
    // The udev rules that give the user at the seat the tablet and virtual-device nodes (one
    // file, kRulesFile: "uaccess" works for the logged-in user without any group, and a file
    // named 70-... comes before the seat rules that apply it), and the alternative: the "input"
    // group. uinput and uhid are static nodes, made before any rule runs: static_node applies
    // the rule to them at start.
    static constexpr const char* kRulesFile = "/etc/udev/rules.d/70-nibwise.rules";
    static constexpr const char* kUdevRule =
        "SUBSYSTEM==\"input\", ENV{ID_INPUT_TABLET}==\"1\", TAG+=\"uaccess\"";
    static constexpr const char* kUinputUdevRule =
        "KERNEL==\"uinput\", SUBSYSTEM==\"misc\", TAG+=\"uaccess\", OPTIONS+=\"static_node=uinput\"";
    static constexpr const char* kUhidUdevRule =
        "KERNEL==\"uhid\", SUBSYSTEM==\"misc\", TAG+=\"uaccess\", OPTIONS+=\"static_node=uhid\"";
    static constexpr const char* kHidrawUdevRule =
        "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"056a\", TAG+=\"uaccess\"";
    static constexpr const char* kGroupCommand = "sudo usermod -aG input $USER";
    // What the user reads on screen while a node is refused (the latest of those still refused):
    // the rule file and the group.
    static std::string guidance();

    // Logs the refusal of `path` (what it is, what grants it) and marks the access missing.
    static void noteDenied(const std::string& path, const std::string& what, const std::string& grant);
    // `path` opened (or is no longer needed): its refusal, if any, is gone.
    static void noteGranted(const std::string& path);
    static bool isDenied(const std::string& path);
    static bool isMissing();
    // The log text of the latest refusal still standing; empty while nothing is refused.
    static std::string lastRefusal();
    // Forgets every refusal (a fresh start of the input roads).
    static void forgetRefusals();
};

}  // namespace nw::platform
