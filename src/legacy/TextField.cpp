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
    setOnTextChange([this, began = std::move(began), changed](platform::TextField&) {
        if (!editingBegun_) {
            editingBegun_ = true;
            began();
        }
        changed();
    });
    setOnCommit([this, ended](platform::TextField&, EndReason) {
        if (!editingBegun_) return;
        editingBegun_ = false;
        ended();
    });
    // Escape puts back the text the field had when the editing began: the owner, which followed
    // every key, hears of it as of a change, and the editing ends.
    setOnCancel([this, changed = std::move(changed), ended = std::move(ended)](platform::TextField&) {
        if (!editingBegun_) return;
        changed();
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
