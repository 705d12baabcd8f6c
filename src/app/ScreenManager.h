#pragma once
// Keeps the overlay on the right screens when displays are attached, removed, moved or change
// resolution. Started once by the normal launch and never stopped. Main thread only.
#include <memory>

namespace nw::platform {
class Screen;
}

namespace nw {

class ScreenManager final {
public:
    static ScreenManager& shared();

    // Observes the screen-parameters notification for the life of the process (each call adds
    // one more observer).
    void startObserving();
    // The reaction: the overlay's primary and active screen, then the frame's display.
    void screenParametersDidChange();
    // The first screen whose frame holds the mouse, or none.
    static std::shared_ptr<platform::Screen> screenUnderMouse();
};

}  // namespace nw
