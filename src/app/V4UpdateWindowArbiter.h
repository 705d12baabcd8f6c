#pragma once
// The user driver's delegate: the program's own windows sit at raised levels and would cover the
// update component's windows and alerts. While one of those is shown, every raised window of the
// program is lowered to the normal level; afterwards each gets its own level back.
//
// Two states: nothing lowered (`abgesenkt` empty) or lowered. A second lowering keeps the levels
// remembered by the first (they would otherwise be overwritten with the lowered ones); a restore
// with nothing lowered changes nothing. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/Updater.h"

namespace nw {

namespace platform {
class Window;
}

class V4UpdateWindowArbiter final : public platform::UserDriverDelegate {
public:
    struct LoweredWindow {
        std::shared_ptr<platform::Window> fenster;
        int level = 0;  // the window's level before it was lowered
    };

    // The application's windows in the application's order, keeping only those of the program's
    // own window classes: the platform's and the update component's windows are left out.
    static std::vector<std::shared_ptr<platform::Window>> ownApplicationWindows();

    void lowerWindowLevels(const std::vector<std::shared_ptr<platform::Window>>& windows);
    void restoreWindowLevels();

    void willShowModalAlert() override { lowerWindowLevels(ownApplicationWindows()); }
    void willShowUpdate() override { lowerWindowLevels(ownApplicationWindows()); }
    void didShowModalAlert() override { restoreWindowLevels(); }
    void willFinishUpdateSession() override { restoreWindowLevels(); }

    // The windows lowered and the levels to give them back, in lowering order.
    std::vector<LoweredWindow> abgesenkt;
};

}  // namespace nw
