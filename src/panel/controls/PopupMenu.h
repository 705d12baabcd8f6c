#pragma once
// Pop-up menus of closures for the panel's controls: headers, checkable items that carry their
// own action, separators; shown at the pointer.
#include <QFont>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QWidget;

namespace nw {

struct PopupMenuEntry {
    enum class Kind { header, item, separator };
    Kind kind = Kind::separator;
    std::string title;
    bool checked = false;
    std::function<void()> action;
    bool enabled = true;  // a disabled item is shown but cannot be chosen
    bool destructive = false;  // it deletes something: drawn in red

    static PopupMenuEntry header(std::string title) { return {Kind::header, std::move(title), false, {}}; }
    static PopupMenuEntry item(std::string title, bool checked, std::function<void()> action) {
        return {Kind::item, std::move(title), checked, std::move(action)};
    }
    static PopupMenuEntry separator() { return {}; }
};

// Builds the menu in order and pops it up at the pointer, or as the menu of the pop-up button
// `button` (its checked item over the button); false (and nothing shown) when no entry is an item.
// Blocks until the menu closes; a chosen item's action runs once. `font` sets the items' font (a
// pop-up button's own); without it the menu has the toolkit's.
bool showPopupMenu(const std::vector<PopupMenuEntry>& entries, const std::optional<QFont>& font = std::nullopt,
                   const QWidget* button = nullptr);

}  // namespace nw
