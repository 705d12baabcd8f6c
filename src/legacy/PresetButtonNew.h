#pragma once
// The flat, blue, rounded button of the presets popover that makes a new preset, with a centred
// white title clipped at its edges. It presses like any button of the older interface (its
// delegate hears the click); only its look is its own. PresetButtonNewCell paints the blue
// background, the button the title. No focus ring. Main thread only.
#include <string>

#include "legacy/MenuButton.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

class PresetButtonNewCell {
public:
    static constexpr double kCornerRadius = 2.5;
    // Clears the frame and fills it as a rounded rectangle in the plate colour.
    static void drawWithFrame(platform::GraphicsContext& g, const platform::Rect& frame);
    // A blue darker than the sliders' value blue, so that the white title keeps 4.5:1 on it.
    static platform::Color plateColor();
};

class PresetButtonNew final : public MenuButton {
public:
    static constexpr double kTitleFontSize = 14;

    PresetButtonNew(const platform::Rect& frame, std::string title);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // White, centred, clipped, in the system font at 14 points.
    static platform::TextAttributes titleAttributes();

    platform::Rect focusRingMaskBounds() const { return platform::Rect{}; }
    void setFocusRingMaskBounds(const platform::Rect& /*bounds*/) {}

    void draw(const platform::Rect& dirtyRect) override;

private:
    std::string title_;
};

}  // namespace nw
