#pragma once
// Whether the program may use the input device nodes it needs (the tablet's evdev or hidraw
// node, /dev/uinput, /dev/uhid): on this desktop that is the counterpart of the Input
// Monitoring permission, and the HID access check answers from it. A backend that is refused a
// node notes it here with the one line that grants the access; a later successful open clears
// it. Any thread.
#include <string>

namespace nw::platform {

class InputDeviceAccess {
public:
    // The udev rule that gives the logged-in user the tablet and virtual-device nodes (in a
    // file below /etc/udev/rules.d), and the alternative: the "input" group.
    static constexpr const char* kUdevRule =
        "SUBSYSTEM==\"input\", ENV{ID_INPUT_TABLET}==\"1\", TAG+=\"uaccess\"";
    static constexpr const char* kVirtualDeviceUdevRule =
        "KERNEL==\"uinput|uhid\", GROUP=\"input\", MODE=\"0660\", OPTIONS+=\"static_node=uinput\"";
    static constexpr const char* kHidrawUdevRule =
        "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"056a\", TAG+=\"uaccess\"";
    static constexpr const char* kGroupCommand = "sudo usermod -aG input $USER";

    // Logs the refusal of `path` (what it is, what grants it) and marks the access missing.
    static void noteDenied(const std::string& path, const std::string& what, const std::string& grant);
    static void noteGranted();
    static bool isMissing();
    // The last refusal's log text; empty while nothing is refused.
    static std::string lastRefusal();
};

}  // namespace nw::platform
