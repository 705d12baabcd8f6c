#pragma once
// The confirm button of the preset interface: flat, in the preset blue, square on its left side
// and rounded by 2.5 points on its right, where it meets the end of the field it confirms; a
// white, centred title clipped at its edges. PresetButtonOkCell paints the shape, the button the
// title. Main thread only.
#include "legacy/PresetTitleButton.h"
#include "platform/ui/BezierPath.h"

namespace nw {

class PresetButtonOkCell {
public:
    static constexpr double kCornerRadius = 2.5;
    // The outline: square corners on the left, corners rounded by kCornerRadius on the right.
    static platform::BezierPath outline(const platform::Rect& frame);
    // Clears the frame and fills the outline in the preset blue.
    static void drawWithFrame(platform::GraphicsContext& g, const platform::Rect& frame);
};

class PresetButtonOk final : public PresetTitleButton {
public:
    using PresetTitleButton::PresetTitleButton;

protected:
    void drawCell(platform::GraphicsContext& g, const platform::Rect& frame) const override {
        PresetButtonOkCell::drawWithFrame(g, frame);
    }
};

}  // namespace nw
