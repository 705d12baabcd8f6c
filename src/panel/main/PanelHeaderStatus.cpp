/*
 * Picks the header's status line by priority: suspension comes first, even on a minimized panel,
 * while a hint needs a panel that is not minimized, a connecting or fallback phase and some text.
 */
#include "panel/main/PanelHeaderStatus.h"

namespace nw {

PanelHeaderStatus panelHeaderStatus(bool isSuspended, const std::string& appName, bool isMinimized,
                                    HIDVirtualDevicePhase phase, const std::string& hint, bool hintIsWarning) {
    if (isSuspended) return {PanelHeaderStatus::Kind::suspended, "Suspended in '" + appName + "'", false};
    const bool hinting = phase == HIDVirtualDevicePhase::connecting || phase == HIDVirtualDevicePhase::fallback;
    if (isMinimized || !hinting || hint.empty()) return {};
    return {PanelHeaderStatus::Kind::hint, hint, phase == HIDVirtualDevicePhase::connecting || hintIsWarning};
}

}  // namespace nw
