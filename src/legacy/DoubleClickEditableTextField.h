#pragma once
// A text field that reads as a label until the user double-clicks it (the title of a preset row).
//
// Whether a double click starts editing is up to the delegate: the field never changes its own
// editable or selectable flags. A double click on the label asks the delegate to enable editing
// and goes no further; every other click (single, triple, or any click while editable) gets the
// ordinary handling. Main thread only.
#include "platform/ui/TextField.h"

namespace nw {

class DoubleClickEditableTextFieldDelegate {
public:
    virtual ~DoubleClickEditableTextFieldDelegate() = default;
    // Make the field editable and selectable, select its whole text, redraw.
    virtual void enableEditing() = 0;
    // Make the field neither editable nor selectable, redraw.
    virtual void disableEditing() = 0;
};

class DoubleClickEditableTextField : public platform::TextField {
public:
    explicit DoubleClickEditableTextField(const platform::Rect& frame = platform::Rect::zero());

    // Owned elsewhere (the row that shows the field); outlives the field's use.
    DoubleClickEditableTextFieldDelegate* doubleClickEditableDelegate = nullptr;

    // Call once the delegate is connected: the field starts as a label.
    void awakeFromNib();

    void mouseDown(platform::UIEvent& event) override;
};

}  // namespace nw
