#pragma once
// What the hide shortcut needs of the floating panel: the window controller of the panel window
// implements it. The first window of the program whose controller does is the panel.
#include "panel/main/PanelState.h"

namespace nw {

class HideablePanel {
public:
    virtual ~HideablePanel() = default;
    virtual PanelState panelState() const = 0;
    virtual PanelState lastDockSide() const = 0;
    virtual void setPanelState(PanelState state) = 0;
};

}  // namespace nw
