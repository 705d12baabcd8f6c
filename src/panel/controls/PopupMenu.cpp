/*
 * Builds a platform menu from the entries on each call, runs it, and lets the chosen item call its
 * own closure; no state outlives the call.
 */
#include "panel/controls/PopupMenu.h"

#include <algorithm>

#include "platform/ui/Menu.h"

namespace nw {

bool showPopupMenu(const std::vector<PopupMenuEntry>& entries, const std::optional<QFont>& font, const QWidget* button) {
    const bool actionable =
        std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.kind == PopupMenuEntry::Kind::item; });
    if (!actionable) return false;
    platform::Menu menu;
    menu.setAutoenablesItems(false);
    menu.setFont(font);
    for (const auto& e : entries) {
        switch (e.kind) {
        case PopupMenuEntry::Kind::header: menu.addHeader(e.title); break;
        case PopupMenuEntry::Kind::separator: menu.addSeparator(); break;
        case PopupMenuEntry::Kind::item: {
            // The handler holds its own copy of the closure: `entries` may be the button's own
            // list, and an action that makes the owner set new entries would otherwise destroy the
            // function while it runs.
            auto item = menu.addItem(e.title, [action = e.action](platform::MenuItem&) {
                if (action) action();
            });
            item->setState(e.checked ? platform::ControlState::on : platform::ControlState::off);
            item->setEnabled(e.enabled);
            item->setDestructive(e.destructive);
            break;
        }
        }
    }
    if (button) menu.popUpOver(*button);
    else menu.popUpAtMouse();
    return true;
}

}  // namespace nw
