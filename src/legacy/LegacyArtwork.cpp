#include "legacy/LegacyArtwork.h"

#include <algorithm>
#include <cmath>

#include "legacy/LegacyColors.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

using platform::BezierPath;
using platform::Color;
using platform::GraphicsContext;
using platform::Image;
using platform::Rect;
using platform::Size;

namespace {

enum class Plate { none, hover, pressed };

// Glyph colours of the bar's buttons: 4.5:1 on the bar's background in either appearance, and
// 3:1 where a thin symbol's smoothed strokes meet a pressed plate at one pixel per point.
Color glyphColor(bool on) {
    return on ? readableBlue() : Color::dynamic(Color::gray(0.24), Color::gray(0.80));
}

Image stateImage(const std::string& symbol, Size size, Plate plate, bool on) {
    return Image::drawn(size, false, [=](GraphicsContext& g) {
        const Rect bounds{0, 0, size.width, size.height};
        if (plate != Plate::none) {
            g.setFillColor(plate == Plate::hover ? Color::dynamic(Color::gray(0, 0.06), Color::gray(1, 0.10))
                                                 : Color::dynamic(Color::gray(0, 0.12), Color::gray(1, 0.18)));
            g.fillPath(BezierPath::withRoundedRect(bounds.insetBy(1, 1), 5, 5));
        }
        // On whole points: the thin strokes of the small symbols (drawn for 11 to 13 points) fall
        // on whole pixels of a screen of one or two pixels per point instead of smearing together.
        const double side = std::floor(std::min(size.width, size.height) * 0.55);
        const Rect glyph{std::floor((size.width - side) / 2), std::floor((size.height - side) / 2), side, side};
        if (auto icon = Image::systemSymbol(symbol, side)) icon->drawInRect(glyph, 1.0, glyphColor(on));
    });
}

}  // namespace

MenuButtonImageSet legacyButtonImages(const std::string& symbol, Size size) {
    MenuButtonImageSet set;
    set.none_on = stateImage(symbol, size, Plate::none, true);
    set.none_off = stateImage(symbol, size, Plate::none, false);
    set.hover_on = stateImage(symbol, size, Plate::hover, true);
    set.hover_off = stateImage(symbol, size, Plate::hover, false);
    set.pressed_on = stateImage(symbol, size, Plate::pressed, true);
    set.pressed_off = stateImage(symbol, size, Plate::pressed, false);
    set.glyph = symbol;
    return set;
}

Image legacyKnobImage(Size size, bool pressed) {
    return Image::drawn(size, false, [=](GraphicsContext& g) {
        const Rect r = Rect{0, 0, size.width, size.height}.insetBy(1, 1);
        g.setFillColor(pressed ? Color::gray(0.78) : Color::white());
        g.fillPath(BezierPath::withRoundedRect(r, 3, 3));
        g.setStrokeColor(Color::gray(0.45, 0.6));
        g.setLineWidth(1);
        g.strokePath(BezierPath::withRoundedRect(r, 3, 3));
    });
}

Image legacyMagnetImage(int quarter, double side) {
    return Image::drawn(Size{side, side}, false, [=](GraphicsContext& g) {
        // A horseshoe whose arms fill with the value blue, a quarter at a time. Its grey reads at
        // 3:1 on the popover in either appearance (0.55 read 2.9:1 on the light one).
        const Rect r{2, 2, side - 4, side - 4};
        g.setStrokeColor(Color::dynamic(Color::gray(0.42), Color::gray(0.55)));
        g.setLineWidth(3);
        BezierPath shoe;
        shoe.appendArc({r.midX(), r.midY()}, r.size.width / 2 - 2, 180, 360, false);
        g.strokePath(shoe);
        g.setFillColor(valueBlue());
        const double level = (quarter + 1) / 4.0;
        g.fillRect(Rect{r.minX(), r.midY(), r.size.width, r.size.height / 2 * level});
    });
}

}  // namespace nw
