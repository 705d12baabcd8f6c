#include "legacy/LabeledNumberBox.h"

#include "legacy/LegacyColors.h"
#include "legacy/LegacyNumberText.h"

namespace nw {

using platform::Rect;

namespace {
constexpr double kLabeledNumberBoxCornerRadius = 2.5;  // points
constexpr double kCaptionWidth = 16;   // points
}  // namespace

LabeledNumberBox::LabeledNumberBox(const Rect& frame, const std::string& caption) : View(frame) {
    const double h = frame.size.height;
    label = std::make_shared<TextField>(Rect{2, 0, kCaptionWidth, h});
    label->setEditable(false);
    label->setSelectable(false);
    label->installCell(TextField::Cell::numberBox);
    label->setBorder(std::nullopt, 0);
    label->setStringValue(caption);
    label->setFont(platform::Font::system(11));
    label->setTextColor(legacyColor(legacy_color::unselectedTextColor));
    textField = std::make_shared<LabeledNumberBoxTextField>(Rect{kCaptionWidth + 2, 0, frame.size.width - kCaptionWidth - 2, h});
    addSubview(label);
    addSubview(textField);

    setWantsLayer(true);
    setCornerRadius(kLabeledNumberBoxCornerRadius);
    setClipsToBounds(true);
    setBackgroundColor(legacyColor(legacy_color::pressureMapBackground));
    textField->setTextColor(legacyColor(legacy_color::defaultTextColor));
    textField->setEditingHandlers([this] { controlTextDidBeginEditing(); }, [this] { controlTextDidChange(); },
                                  [this] { controlTextDidEndEditing(); });
    textField->draggedValueDelegate = this;
    textField->minValue = kMinValue;
    textField->maxValue = kMaxValue;
}

void LabeledNumberBox::didDragValue(std::int64_t value, bool isDragging) {
    // The release of a double click tells the number shown: written again, it would drop the
    // selection of the whole number that the double click made, and typing would add to it.
    if (const std::string text = std::to_string(value); text != textField->stringValue()) textField->setStringValue(text);
    if (delegate) delegate->numberBoxDidChange(isDragging);
}

// Editing begins with the first keystroke after the double click, which has selected the whole
// number: that keystroke takes the number's place and the caret stands after it, at the end.
void LabeledNumberBox::controlTextDidBeginEditing() { textField->setTextColor(editingTextBlue()); }

void LabeledNumberBox::controlTextDidChange() {
    const std::string text = textField->stringValue();
    if (text.empty() || text == "-") return;
    if (readDecimalNumber(text)) {
        if (delegate) delegate->numberBoxDidChange(false);
        previousStringValue = textField->stringValue();
        return;
    }
    textField->setStringValue(previousStringValue);
}

void LabeledNumberBox::controlTextDidEndEditing() {
    textField->setTextColor(legacyColor(legacy_color::defaultTextColor));
    textField->setSelectable(false);
    if (textField->stringValue().empty()) textField->setStringValue(previousStringValue);
}

}  // namespace nw
