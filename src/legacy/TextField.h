#pragma once
// The text fields of the older interface's popovers.
//
// TextField is the plain field the legacy labels and number fields derive from. It never draws a
// focus ring and always carries one of the two legacy cells: the rounded cell (no background, a
// 1-point outline on a 2.5-point rounded rectangle) or, for the number fields, the number-box cell
// (a filled background without bezel). Main thread only.
#include <functional>
#include <string>

#include "platform/ui/TextField.h"

namespace nw {

class TextField : public platform::TextField {
public:
    enum class Cell { rounded, numberBox };

    // The field starts with the rounded cell.
    explicit TextField(const platform::Rect& frame);

    // No focus ring: the mask is always the empty rectangle and assignments are ignored.
    platform::Rect focusRingMaskBounds() const { return platform::Rect{}; }
    void setFocusRingMaskBounds(const platform::Rect& /*bounds*/) {}

    // Editing as the number boxes follow it: it begins with the first change after the field took
    // the focus or committed, and ends at the next commit (Return or the loss of the focus), or at
    // Escape, which puts the text back as it was and tells it as a change first.
    void setEditingHandlers(std::function<void()> began, std::function<void()> changed, std::function<void()> ended);

    Cell cell() const { return cell_; }
    // Puts in a cell of the given kind unless the field already has one; the text stays.
    void installCell(Cell cell);

private:
    void applyCell();
    Cell cell_ = Cell::rounded;
    bool editingBegun_ = false;
};

}  // namespace nw
