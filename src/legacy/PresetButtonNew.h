#pragma once
// The flat, blue, rounded button of the presets popover that makes a new preset, with a centred
// white title clipped at its edges. PresetButtonNewCell paints the blue background, the button the
// title. Main thread only.
#include "legacy/PresetTitleButton.h"

namespace nw {

class PresetButtonNewCell {
public:
    static constexpr double kCornerRadius = 2.5;
    // Clears the frame and fills it as a rounded rectangle in the value blue.
    static void drawWithFrame(platform::GraphicsContext& g, const platform::Rect& frame);
};

class PresetButtonNew final : public PresetTitleButton {
public:
    using PresetTitleButton::PresetTitleButton;

protected:
    void drawCell(platform::GraphicsContext& g, const platform::Rect& frame) const override {
        PresetButtonNewCell::drawWithFrame(g, frame);
    }
};

}  // namespace nw
