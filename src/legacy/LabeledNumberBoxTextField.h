#pragma once
// The number field of a labelled number box (a coordinate of a vanishing point): an integer
// between two limits that the user changes by dragging sideways over it, twice as fast with
// Shift and four times with Command. A double click makes it editable for typing; the next single
// click makes it inert again and takes over the typed number (clamped to the limits).
//
// While inert the field takes neither the keyboard focus nor the platform's mouse handling: every
// press, drag and release is its own. Main thread only.
#include <cstdint>
#include <optional>

#include "legacy/TextField.h"
#include "platform/ui/Cursor.h"

namespace nw {

class LabeledNumberBoxTextFielDragDelegate {
public:
    virtual ~LabeledNumberBoxTextFielDragDelegate() = default;
    // The value after a drag step (isDragging true) or at the release (false).
    virtual void didDragValue(std::int64_t value, bool isDragging) = 0;
};

class LabeledNumberBoxTextField : public TextField {
public:
    explicit LabeledNumberBoxTextField(const platform::Rect& frame);

    // Owned elsewhere (the box around the field).
    LabeledNumberBoxTextFielDragDelegate* draggedValueDelegate = nullptr;
    std::int64_t maxValue = 1;
    std::int64_t minValue = 0;
    // Multiplier of the sideways movement, from the modifier keys of each drag event.
    double responsiveness = 1.0;

    std::int64_t value() const { return value_; }

    // The cursor shown while the field is pressed or dragged: a short black bar with a white rim.
    static const platform::Cursor& customCursor();

    // Only a double click gives the field the keyboard focus.
    bool acceptsFirstResponder() const override { return isEditable(); }
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;

private:
    // Clamps to the limits (the lower one wins when they cross) and shows the number.
    void setValue(std::int64_t value);

    std::int64_t value_ = 0;
    std::optional<double> lastMouseX_;  // window x of the previous mouse event of this press
};

}  // namespace nw
