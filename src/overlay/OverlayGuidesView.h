#pragma once
// The overlay's second canvas: the guides that change only with the settings (grid lattice, frame
// and its composition guide, the perspective tools' vanishing points and rays). It lies in a
// window of its own, just below the pen's overlay window, so that the pen's drawing (ruler
// previews, the smoothing visual) changes only that window: without a compositing manager each
// window is shaped to what it shows, and the large shape of a dense grid or hundreds of rays is
// then given to the window system once per change of the settings, not at each refresh.
//
// The overlay view records and keeps the layers; this view only shows them. Main thread only.
#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace nw {

class OverlayView;

class OverlayGuidesView final : public platform::View {
public:
    explicit OverlayGuidesView(std::weak_ptr<OverlayView> overlay, const platform::Rect& frame = platform::Rect::zero());
    void draw(const platform::Rect& dirtyRect) override;
    // The mouse on a handle: the overlay's.
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;

private:
    std::weak_ptr<OverlayView> overlay_;
};

// The window of the guides (its own class, so that the window system tells it from the pen's).
class OverlayGuidesWindow final : public platform::Window {
public:
    using platform::Window::Window;
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
};

}  // namespace nw
