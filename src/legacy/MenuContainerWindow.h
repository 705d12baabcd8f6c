#pragma once
// The windows of the older menu-bar interface: transparent, with a shadow, floating at the overlay
// level on every workspace, always able to become key and main, taking mouse-moved events, and
// never moved by the window system (their controllers set their frame). Resizes animate in 0.125 s.
//
// MenuDetachableWindow holds a torn-off tool popover; it records whether the last mouse event
// that reached it was a drag (the torn-off window's root view reads that when the pointer leaves
// it). MenuPreferencesWindow is the older preferences window: at the level of the bar and the
// panel, in front of the windows shown before it (popovers opened later come in front of it).
#include "platform/ui/Window.h"

namespace nw {

class MenuContainerWindow : public platform::Window {
public:
    MenuContainerWindow(const platform::Rect& contentRect, std::uint64_t styleMask);
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
    bool acceptsMouseMovedEvents() const override { return true; }
    void setAcceptsMouseMovedEvents(bool) override {}
    double animationResizeTime(const platform::Rect&) const override { return 0.125; }
};

class MenuDetachableWindow final : public MenuContainerWindow {
public:
    MenuDetachableWindow(const platform::Rect& contentRect, std::uint64_t styleMask);
    ~MenuDetachableWindow() override;
    bool mouseIsDragging = false;

private:
    int monitor_ = 0;
};

class MenuPreferencesWindow final : public MenuContainerWindow {
public:
    MenuPreferencesWindow(const platform::Rect& contentRect, std::uint64_t styleMask);
};

}  // namespace nw
