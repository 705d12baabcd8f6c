#include "legacy/TextField.h"

#include "legacy/LegacyColors.h"

namespace nw {

namespace {
constexpr double kCellCornerRadius = 2.5;  // points
}

TextField::TextField(const platform::Rect& frame) : platform::TextField(frame) {
    applyCell();
}

void TextField::setEditingHandlers(std::function<void()> began, std::function<void()> changed,
                                   std::function<void()> ended) {
    setOnTextChange([this, began = std::move(began), changed = std::move(changed)](platform::TextField&) {
        if (!editingBegun_) {
            editingBegun_ = true;
            began();
        }
        changed();
    });
    setOnCommit([this, ended = std::move(ended)](platform::TextField&, EndReason) {
        if (!editingBegun_) return;
        editingBegun_ = false;
        ended();
    });
}

void TextField::installCell(Cell cell) {
    if (cell == cell_) return;
    cell_ = cell;
    applyCell();
}

void TextField::applyCell() {
    // Both cells draw their own frame, never the platform's bezel.
    setBezeled(false);
    setCornerRadius(kCellCornerRadius);
    setClipsToBounds(true);
    if (cell_ == Cell::rounded) {
        setBackgroundColor(std::nullopt);
        setBorder(legacyColor(legacy_color::pressureMapBackground), 1.0);
    } else {
        setBorder(std::nullopt, 0.0);
    }
}

}  // namespace nw
