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
    // A double click selects the whole number; typing then adds to it, as the caret goes to the end.
    textField->setOnFocusChange([](platform::TextField& field, bool focused) {
        if (focused) field.setSelectedRange({static_cast<int>(field.stringValue().size()), 0});
    });
    textField->draggedValueDelegate = this;
    textField->minValue = kMinValue;
    textField->maxValue = kMaxValue;
}

void LabeledNumberBox::didDragValue(std::int64_t value, bool isDragging) {
    textField->setStringValue(std::to_string(value));
    if (delegate) delegate->numberBoxDidChange(isDragging);
}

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
