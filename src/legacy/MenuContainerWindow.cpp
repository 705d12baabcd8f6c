#include "legacy/MenuContainerWindow.h"

namespace nw {

using platform::UIEvent;
using platform::UIEventType;

MenuContainerWindow::MenuContainerWindow(const platform::Rect& contentRect, std::uint64_t styleMask)
    : Window(contentRect, styleMask) {
    setOpaque(false);
    setBackgroundColor(platform::Color::clear());
    setLevel(platform::windowLevelForKey(platform::WindowLevelKey::overlay));
    setHasShadow(true);
    setCollectionBehavior(platform::CollectionBehavior::canJoinAllSpaces);
}

MenuDetachableWindow::MenuDetachableWindow(const platform::Rect& contentRect, std::uint64_t styleMask)
    : MenuContainerWindow(contentRect, styleMask) {
    // The window hears the drags and moves that reach it through its own event stream.
    const auto mask = platform::eventMaskFor(UIEventType::leftMouseDragged) | platform::eventMaskFor(UIEventType::mouseMoved);
    monitor_ = platform::LocalEventMonitor::add(mask, [this](UIEvent& event) -> std::optional<UIEvent> {
        if (event.window == this) mouseIsDragging = event.type == UIEventType::leftMouseDragged;
        return event;
    });
}

MenuPreferencesWindow::MenuPreferencesWindow(const platform::Rect& contentRect, std::uint64_t styleMask)
    : MenuContainerWindow(contentRect, styleMask) {
    // At the level of the panel and the bar (the overlay level), not below it: the panel floats
    // there, and the preferences opened over it stay in front of it whatever is shown or changed
    // afterwards (the program stacks its windows by level, and among one level by when they were
    // shown).
    setHasShadow(true);
}

MenuDetachableWindow::~MenuDetachableWindow() { platform::LocalEventMonitor::remove(monitor_); }

}  // namespace nw
