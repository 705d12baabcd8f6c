#pragma once
// The flat buttons of the presets interface: a shape its cell paints in the preset blue, and over
// it a white, centred title in the system font at 14 points, clipped at the button's edges (never
// wrapped or shortened). They press like any button of the older interface (the delegate hears
// the click); only their look is their own. No focus ring. Main thread only.
#include <string>

#include "legacy/MenuButton.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

class PresetTitleButton : public MenuButton {
public:
    static constexpr double kTitleFontSize = 14;

    PresetTitleButton(const platform::Rect& frame, std::string title);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // White, centred, clipped, in the system font at 14 points.
    static platform::TextAttributes titleAttributes();

    platform::Rect focusRingMaskBounds() const { return platform::Rect{}; }
    void setFocusRingMaskBounds(const platform::Rect& /*bounds*/) {}

    // The cell's shape first, then the title.
    void draw(const platform::Rect& dirtyRect) final;

protected:
    virtual void drawCell(platform::GraphicsContext& g, const platform::Rect& frame) const = 0;

private:
    std::string title_;
};

}  // namespace nw
