#pragma once
// The preview of a set of precise angles: a rounded box with one line through the centre per
// angle, drawn by the angle's state (Enabled full, Disabled faint, Editing in the value blue, None
// and angles without a direction not at all), and a small circle at the centre. Angles are
// degrees clockwise from the vertical. Main thread only.
#include <optional>

#include "platform/ui/View.h"
#include "settings/Angle.h"

namespace nw {

class PreciseAnglesDisplayView : public platform::View {
public:
    static constexpr double kLineWidth = 2.0;  // points

    // Starts with six empty angles.
    explicit PreciseAnglesDisplayView(const platform::Rect& frame);

    AngleList angles;
    double lineWidth = kLineWidth;

    void draw(const platform::Rect& dirtyRect) override;
    void drawBackground();
    void drawAngles(platform::Point center, const platform::Rect& rect);
    void drawCenterPoint(platform::Point center);

protected:
    // The rectangle the lines are drawn in: the bounds inset by 3 points, on whole points.
    platform::Rect angleRect() const;
    /// The midpoint of `angleRect()` moved by at most half a pixel to where a line of `lineWidth`
    /// through it covers whole pixels on the surface being drawn: a one-point line on a screen of
    /// one pixel per point is then one sharp pixel wide, not two at half strength.
    platform::Point angleCentre() const;
};

}  // namespace nw
