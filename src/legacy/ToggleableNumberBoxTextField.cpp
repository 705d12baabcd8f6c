#include "legacy/ToggleableNumberBoxTextField.h"

#include "legacy/LegacyColors.h"

namespace nw {

namespace {
constexpr double kToggleableNumberBoxTextFieldFontSize = 14;  // points
}

ToggleableNumberBoxTextField::ToggleableNumberBoxTextField(const platform::Rect& frame) : TextField(frame) {
    installCell(Cell::numberBox);
    setBackgroundColor(legacyColor(legacy_color::pressureMapBackground));
    setFont(platform::Font::system(kToggleableNumberBoxTextFieldFontSize));
    setAlignment(platform::TextAlignment::right);
    // Opening the perspective popover leaves the angles without a caret; a click starts typing.
    setRefusesFirstResponder(true);
}

void ToggleableNumberBoxTextField::mouseDown(platform::UIEvent& event) {
    if (event.clickCount < 2) {
        TextField::mouseDown(event);
        return;
    }
    beginEditing();
    selectAll();
}

}  // namespace nw
