#pragma once
// A small rounded box with a caption and a drag-to-change number field (one coordinate of a
// vanishing point). Dragging reports every step and the release; after a double click the user
// types, and every change that still reads as a number is reported, while any other change is
// taken back to the last accepted text. The delegate reads the number from the field itself.
// Main thread only.
#include <memory>
#include <string>

#include "legacy/LabeledNumberBoxTextField.h"
#include "legacy/TextField.h"
#include "platform/ui/View.h"

namespace nw {

class LabeledNumberBoxDelegate {
public:
    virtual ~LabeledNumberBoxDelegate() = default;
    virtual void numberBoxDidChange(bool isDragging) = 0;
};

class LabeledNumberBox : public platform::View, public LabeledNumberBoxTextFielDragDelegate {
public:
    // Limits of every box's field, whatever it was made with.
    static constexpr std::int64_t kMinValue = -10000, kMaxValue = 10000;

    // The caption takes the left part, the field the rest.
    LabeledNumberBox(const platform::Rect& frame, const std::string& caption);

    std::shared_ptr<LabeledNumberBoxTextField> textField;
    std::shared_ptr<TextField> label;
    LabeledNumberBoxDelegate* delegate = nullptr;  // owned elsewhere (the editor around the box)
    // The last typed text that was accepted.
    std::string previousStringValue;

    void didDragValue(std::int64_t value, bool isDragging) override;
    void controlTextDidBeginEditing();
    void controlTextDidChange();
    void controlTextDidEndEditing();
};

}  // namespace nw
