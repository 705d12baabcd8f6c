#pragma once
// The pull circle that the pull slider's held knob previews, as the bar's own views draw it over
// themselves. The overlay draws the circle over the rest of the screen; it lies below the
// program's windows, so the part over the bar's row and plate is drawn here, in the same look.
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace nw {

namespace platform {
class View;
}

class PullRadiusMark {
public:
    // The views that draw the mark (each calls drawIn from its draw, over its background).
    void addView(const std::shared_ptr<platform::View>& view);
    // Shown around `centreOnScreen` (screen coordinates) with `radius` points.
    void show(platform::Point centreOnScreen, double radius);
    void hide();
    bool isShown() const { return centre_.has_value(); }
    // Draws what of the circle lies over `view` (its drawing is clipped to the view).
    void drawIn(const platform::View& view) const;

private:
    void redisplay();
    std::optional<platform::Point> centre_;
    double radius_ = 0;
    std::vector<std::weak_ptr<platform::View>> views_;
};

}  // namespace nw
