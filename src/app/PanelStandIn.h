#pragma once
// The floating panel's window controller until the panel lands: it shows nothing of its own but
// does what the rest of the program relies on while it exists, passing every activation of
// another application to the application filter.
#include "platform/NotificationCenter.h"

namespace nw::standin {

class PanelWindowController final {
public:
    PanelWindowController();
    void showWindow();
    bool isShown() const { return shown_; }

private:
    platform::ObserverToken activationObserver_;
    bool shown_ = false;
};

}  // namespace nw::standin
