#pragma once
// The screens of the desktop as a tablet meets them: where each lies in global display
// coordinates (the program's points, top-left origin, y down), where it lies in the window
// system's pixels (X: root-window coordinates, which an absolute pointing device spans end to
// end), and what it says of itself (RandR's output name, physical size and the EDID's maker and
// model). With a scale factor the two differ screen by screen: the window system keeps each
// screen's pixel origin and divides its size, so points and pixels are related per screen, not
// over the desktop as a whole. The conversions pick the screen a point lies on (else the nearest)
// and allocate nothing.
#include <string>
#include <utility>
#include <vector>

#include "platform/Geometry.h"

namespace nw::platform {

struct ScreenSpan {
    ScreenSpan() = default;
    ScreenSpan(std::string name, Rect bounds, double widthMm = 0, double heightMm = 0)
        : name(std::move(name)), bounds(bounds), widthMm(widthMm), heightMm(heightMm) {}

    std::string name;  // the output's ("HDMI-1"), or the model's where the window system gives no name
    Rect bounds;       // global display coordinates
    double widthMm = 0, heightMm = 0;  // RandR's physical size; 0 when unknown
    // From the screen's EDID: the maker (its three-letter PNP id, "WAC", or the name the window
    // system found for it, "Wacom Tech") and the model ("Cintiq 16"); empty when it says nothing.
    std::string manufacturer, model;
    Rect pixels;  // root-window pixels; empty: the same as bounds
    // How the window system turns the picture on the panel, as RandR does: 0, 90 (turned to the
    // left), 180 (upside down) or 270 (to the right). A pen display's tablet turns with it.
    int rotation = 0;
};

// A point on a screen's panel (a pen display's sensor lies on it), as fractions of the panel's
// sides, on the picture the window system turns by `rotation` (as ScreenSpan::rotation), as
// fractions of the picture's sides; `back`: the other way round. Turned to the left the
// picture's top-left corner lies at the panel's bottom-left: its x runs up the panel, its y
// along it.
std::pair<double, double> turnedFractions(int rotation, double u, double v, bool back = false);
// The same for a direction (a tilt, a move): no edge to count from.
std::pair<double, double> turnedDirection(int rotation, double x, double y, bool back = false);

class DesktopLayout {
public:
    DesktopLayout() = default;
    // `root`: the root window in pixels where the window system has one (X11: the screen's
    // size, which may be larger than its monitors); empty: from the origin to the farthest
    // screen's far corner.
    explicit DesktopLayout(std::vector<ScreenSpan> screens, Rect root = {});

    const std::vector<ScreenSpan>& screens() const { return screens_; }
    bool empty() const { return screens_.empty(); }
    // The union of the screens in points; the null rect without screens.
    Rect bounds() const { return bounds_; }
    // The root window in pixels: what an absolute pointing device spans end to end.
    Rect pixelBounds() const { return pixelBounds_; }

    Point pixelFromPoint(Point p) const;
    Point pointFromPixel(Point p) const;
    // A rectangle of points in pixels: a screen's bounds as its pixels (also where that screen
    // is the only one), the union of several screens as the root window, anything else through
    // the screen its centre lies on. The whole desktop whatever its screens is pixelBounds().
    Rect pixelsOf(const Rect& points) const;

    friend bool operator==(const DesktopLayout& a, const DesktopLayout& b) { return a.equalTo(b); }

private:
    bool equalTo(const DesktopLayout& other) const;
    const ScreenSpan* nearest(Point p, bool inPixels) const;

    std::vector<ScreenSpan> screens_;
    Rect bounds_ = Rect::null();
    Rect pixelBounds_ = Rect::null();
};

}  // namespace nw::platform
