#pragma once
// Which virtual pen the virtual-device model builds: the program's own generic pen, or a clone
// of the tablet's pen interface that the Wacom driver adopts.
#include <optional>
#include <string_view>

namespace nw {

enum class VirtualPenProfile { genericPen, cintiqPro24Clone };

// "generic" or "cintiq-clone".
inline const char* virtualPenProfileName(VirtualPenProfile profile) {
    return profile == VirtualPenProfile::cintiqPro24Clone ? "cintiq-clone" : "generic";
}
// Exactly the two raw values, case-sensitive.
inline std::optional<VirtualPenProfile> virtualPenProfileFromName(std::string_view name) {
    if (name == "generic") return VirtualPenProfile::genericPen;
    if (name == "cintiq-clone") return VirtualPenProfile::cintiqPro24Clone;
    return std::nullopt;
}

}  // namespace nw
