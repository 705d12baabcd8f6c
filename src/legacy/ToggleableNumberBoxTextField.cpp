#include "legacy/ToggleableNumberBoxTextField.h"

#include "legacy/LegacyColors.h"

namespace nw {

namespace {
constexpr double kFontSize = 14;  // points
}

ToggleableNumberBoxTextField::ToggleableNumberBoxTextField(const platform::Rect& frame) : TextField(frame) {
    installCell(Cell::numberBox);
    setBackgroundColor(legacyColor(legacy_color::pressureMapBackground));
    setFont(platform::Font::system(kFontSize));
    setAlignment(platform::TextAlignment::right);
}

}  // namespace nw
