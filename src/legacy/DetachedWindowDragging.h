#pragma once
// What every torn-off tool window adds to its popover's controller: a close button, and moving
// the window by dragging its background (not its tool buttons), its top kept below the main
// screen's menu bar unless a screen lies above the main screen and the window is taken onto it.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "legacy/MenuButton.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace nw {

class PopupContainerViewDetached;

class DetachedWindowDragging {
public:
    // Side of the close button (points) and its place at the window's top left.
    static constexpr platform::Size kCloseButtonSize{22, 20};

    std::shared_ptr<MenuSmallButton> closeButton;
    std::optional<platform::Point> mouseWindowOffset;
    bool isDraggingWindow = false;

    // Puts the close button at the top left of `root` and moves the window by drags on its
    // background, except on the views `toolButtons` names at the press.
    void install(PopupContainerViewDetached& root, std::function<std::vector<const platform::View*>()> toolButtons);

    // A press outside every tool button starts a window drag.
    void mouseDown(const platform::UIEvent& event, const std::vector<const platform::View*>& toolButtons);
    void mouseDragged(platform::Window& window);
    void mouseUp() { isDraggingWindow = false; }

    // Where a window of `size` goes for the pointer at `mouse` (screen coordinates); none without
    // a main screen, whose menu bar the rule needs: the window then stays where it is.
    static std::optional<platform::Point> constrainedOrigin(platform::Point mouse, platform::Point offset,
                                                            platform::Size size);
};

// The top of the main screen less its menu bar (points, screen coordinates).
double mainScreenMenuBarLimit();

}  // namespace nw
