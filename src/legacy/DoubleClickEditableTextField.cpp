#include "legacy/DoubleClickEditableTextField.h"

#include "platform/ui/UIEvent.h"

namespace nw {

DoubleClickEditableTextField::DoubleClickEditableTextField(const platform::Rect& frame) : platform::TextField(frame) {}

void DoubleClickEditableTextField::awakeFromNib() {
    if (doubleClickEditableDelegate) doubleClickEditableDelegate->disableEditing();
}

void DoubleClickEditableTextField::mouseDown(platform::UIEvent& event) {
    if (event.clickCount == 2 && !isEditable()) {
        // The double click is the field's own, with or without a delegate to act on it.
        if (doubleClickEditableDelegate) doubleClickEditableDelegate->enableEditing();
        return;
    }
    platform::TextField::mouseDown(event);
}

}  // namespace nw
