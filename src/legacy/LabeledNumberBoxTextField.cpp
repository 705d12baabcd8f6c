#include "legacy/LabeledNumberBoxTextField.h"

#include <cmath>
#include <limits>
#include <string>

#include "legacy/LegacyColors.h"
#include "legacy/LegacyNumberText.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIEvent.h"

namespace nw {

namespace ModifierFlag = platform::ModifierFlag;

namespace {
constexpr double kFontSize = 11;  // points
}

LabeledNumberBoxTextField::LabeledNumberBoxTextField(const platform::Rect& frame) : TextField(frame) {
    installCell(Cell::numberBox);
    setBackgroundColor(legacyColor(legacy_color::pressureMapBackground));
    setFont(platform::Font::system(kFontSize));
    setAlignment(platform::TextAlignment::right);
    // Inert: no focus, no selection; the mouse reaches this view, not the line edit.
    setEditable(false);
    setSelectable(false);
}

const platform::Cursor& LabeledNumberBoxTextField::customCursor() {
    static const platform::Cursor cursor = [] {
        // Drawn with the origin at the lower left: a white 10 x 4 bar at the top left, black inside.
        auto image = platform::Image::drawn(platform::Size{16, 16}, false, [](platform::GraphicsContext& g) {
            g.setFillColor(platform::Color::white());
            g.fillRect(platform::Rect{0, 12, 10, 4});
            g.setFillColor(platform::Color::black());
            g.fillRect(platform::Rect{1, 13, 8, 2});
        });
        return platform::Cursor(image, platform::Point{0, 0});
    }();
    return cursor;
}

void LabeledNumberBoxTextField::setValue(std::int64_t value) {
    if (value > maxValue) value = maxValue;
    if (value < minValue) value = minValue;
    value_ = value;
    setStringValue(std::to_string(value_));
}

void LabeledNumberBoxTextField::mouseDown(platform::UIEvent& event) {
    lastMouseX_ = event.locationInWindow.x;
    if (event.clickCount == 2) {
        setEditable(true);
        beginEditing();
        selectAll();
        return;
    }
    // Inert again: typing ends (with a commit) and the mouse comes back to this view.
    setEditable(false);
    setSelectable(false);
    const std::string text = stringValue();
    if (!text.empty())
        if (auto typed = readWholeNumber(text)) setValue(*typed);
    customCursor().set();
}

void LabeledNumberBoxTextField::mouseDragged(platform::UIEvent& event) {
    const platform::ModifierFlags flags = event.modifierFlags;
    responsiveness = (flags & ModifierFlag::command) ? 4.0 : (flags & ModifierFlag::shift) ? 2.0 : 1.0;
    const double x = event.locationInWindow.x;
    const double dx = lastMouseX_ ? x - *lastMouseX_ : 0.0;
    lastMouseX_ = x;
    const double step = std::trunc(dx * responsiveness);
    // A step beyond the limits' span only ever lands on a limit.
    constexpr double kMaxStep = 1e15;
    const auto s = static_cast<std::int64_t>(std::fmax(-kMaxStep, std::fmin(kMaxStep, std::isfinite(step) ? step : 0.0)));
    std::int64_t next = value_;
    if (s > 0 && next > std::numeric_limits<std::int64_t>::max() - s) next = std::numeric_limits<std::int64_t>::max();
    else if (s < 0 && next < std::numeric_limits<std::int64_t>::min() - s) next = std::numeric_limits<std::int64_t>::min();
    else next += s;
    setValue(next);
    if (draggedValueDelegate) draggedValueDelegate->didDragValue(value_, true);
    customCursor().set();
}

void LabeledNumberBoxTextField::mouseUp(platform::UIEvent& /*event*/) {
    lastMouseX_.reset();
    if (draggedValueDelegate) draggedValueDelegate->didDragValue(value_, false);
    platform::Cursor::arrow().set();
}

}  // namespace nw
