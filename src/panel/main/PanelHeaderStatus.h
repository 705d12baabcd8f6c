#pragma once
// What the panel header shows under its title: nothing, the suspended line or the
// virtual-device hint (orange while connecting, or in the fallback phase when it is a warning).
#include <string>

#include "settings/SettingsStore.h"

namespace nw {

struct PanelHeaderStatus {
    enum class Kind { none, suspended, hint };
    Kind kind = Kind::none;
    std::string text;
    bool isOrange = false;
    friend bool operator==(const PanelHeaderStatus&, const PanelHeaderStatus&) = default;
};

PanelHeaderStatus panelHeaderStatus(bool isSuspended, const std::string& suspendedAppName, bool isMinimized,
                                    HIDVirtualDevicePhase phase, const std::string& hint, bool hintIsWarning);

}  // namespace nw
