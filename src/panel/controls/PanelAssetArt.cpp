/*
 * Paints small pictograms by name: drawPanelAsset() looks the name up in one table, fits a 24 x 24
 * coordinate box into the caller's rectangle and runs the drawing function it found. The drawings
 * are put together from a few helpers that stroke a path or fill a disc, all working on the same
 * painter. Those helpers set the pen and brush they need and leave them set, so the order of calls
 * inside a drawing matters. The painter is saved before a drawing and restored after it, which
 * keeps these changes from the caller.
 */
#include "panel/controls/PanelAssetArt.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <utility>

#include "platform/ui/Color.h"

namespace nw {

namespace {

// Each drawing works in a 24 x 24 box (y down), scaled to the square it is given.
using Art = void (*)(QPainter&, const QColor&);

// The width is in units of the 24 box and scales with the tile: 1.8 comes out as 2.1 in a square
// of 28.
QPen line(const QColor& c, double width = 1.8) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Leaves the painter with no pen and a filled brush. A line drawn directly after it needs setPen()
// again, or it does not show.
void dot(QPainter& p, QPointF at, double r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
}

// The first point starts the path and the others extend it. The brush has to be cleared, since
// drawPath() also fills the area an open path encloses, with whatever brush an earlier dot() left.
void polyline(QPainter& p, std::initializer_list<QPointF> points, const QColor& c, double width = 1.8) {
    QPainterPath path;
    bool first = true;
    for (const auto& pt : points) {
        if (first) path.moveTo(pt);
        else path.lineTo(pt);
        first = false;
    }
    p.setPen(line(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// a and b are the ends; c1 and c2 pull the curve towards them without lying on it.
void curve(QPainter& p, QPointF a, QPointF c1, QPointF c2, QPointF b, const QColor& c, double width = 1.8) {
    QPainterPath path(a);
    path.cubicTo(c1, c2, b);
    p.setPen(line(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// ---- pressure curves ----
void pressLinear(QPainter& p, const QColor& c) {
    polyline(p, {{3, 19}, {7, 19}, {17, 6}, {21, 6}}, c);
    dot(p, {7, 19}, 2.2, c);
    dot(p, {17, 6}, 2.2, c);
}
void pressBezier(QPainter& p, const QColor& c) {
    // The control points are (14, 20) and (10, 4), while the handles below are drawn to x = 11 and
    // x = 13: changing the curve does not move them.
    curve(p, {4, 20}, {14, 20}, {10, 4}, {20, 4}, c);
    polyline(p, {{4, 20}, {11, 20}}, c, 1);
    polyline(p, {{20, 4}, {13, 4}}, c, 1);
    dot(p, {11, 20}, 1.8, c);
    dot(p, {13, 4}, 1.8, c);
}
void pressDraw(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const std::array<double, 6> heights{4, 6, 9, 12, 14, 15};
    // Bars 2.4 wide with gaps of 0.8, standing on y = 20. As y grows downwards, each one starts
    // its height above that base: the last, at x = 19, reaches from y = 5 to y = 20.
    for (std::size_t i = 0; i < heights.size(); ++i) p.drawRect(QRectF(3 + 3.2 * i, 20 - heights[i], 2.4, heights[i]));
}

// ---- smoothing algorithms ----
void smoothAdapter(QPainter& p, const QColor& c) {  // one-euro: jitter calmed into a line
    polyline(p, {{3, 14}, {5, 10}, {7, 15}, {9, 11}, {11, 13}, {21, 12}}, c);
}
void smoothSketcher(QPainter& p, const QColor& c) {  // Kalman: prediction ahead of the pen
    curve(p, {3, 18}, {8, 18}, {11, 8}, {15, 8}, c);
    // Set by hand, because the helpers stroke solid lines. The dot follows last, as it takes the
    // pen away.
    p.setPen(QPen(c, 1.4, Qt::DotLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 8), QPointF(21, 6));
    dot(p, {15, 8}, 2, c);
}
void smoothCoaster(QPainter& p, const QColor& c) {  // EMA-Holt: a glide with its trend
    curve(p, {3, 19}, {9, 19}, {12, 6}, {21, 5}, c);
    polyline(p, {{17, 3}, {21, 5}, {18, 9}}, c, 1.4);
}
void smoothTracer(QPainter& p, const QColor& c) {  // Savitzky-Golay: a fitted window
    curve(p, {3, 16}, {9, 4}, {15, 20}, {21, 8}, c);
    // curve() has left the brush empty, so the window stays an outline; after a dot() it would be
    // filled and hide the curve.
    p.setPen(QPen(c, 1, Qt::DashLine));
    p.drawRect(QRectF(8, 5, 8, 14));
}
void smoothDamper(QPainter& p, const QColor& c) {  // spring-damper: a coil
    polyline(p, {{3, 12}, {6, 12}, {8, 7}, {10, 17}, {12, 7}, {14, 17}, {16, 7}, {18, 12}, {21, 12}}, c, 1.6);
}
void smoothTracker(QPainter& p, const QColor& c) {  // pull: a string behind the pen
    p.setPen(QPen(c, 1.2, Qt::DashLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 18), QPointF(17, 7));
    dot(p, {6, 18}, 2.6, c);
    dot(p, {18, 6}, 3.2, c);
}
void smoothBlender(QPainter& p, const QColor& c) {  // running average: samples merged
    // Even samples lie at y = 15 and odd ones at y = 9; their mean, 12, is the height of the line
    // drawn through them.
    for (int i = 0; i < 4; ++i) dot(p, QPointF(4 + 5.3 * i, i % 2 ? 9 : 15), 1.6, c);
    polyline(p, {{3, 12}, {21, 12}}, c);
}
void smoothPressure(QPainter& p, const QColor& c) {
    curve(p, {3, 19}, {8, 19}, {10, 5}, {21, 5}, c);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(3, 20.5, 18, 1.5));
}
void smoothTilt(QPainter& p, const QColor& c) {
    polyline(p, {{8, 20}, {17, 5}}, c, 2.4);
    p.setPen(line(c, 1.2));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // box is centred on the stem's foot at (8, 20), so these 60 degrees sweep from level up to the
    // stem, which leans at about 59.
    p.drawArc(QRectF(2, 14, 12, 12), 0, 60 * 16);
    polyline(p, {{3, 21}, {21, 21}}, c, 1.2);
}
void smoothRotation(QPainter& p, const QColor& c) {
    p.setPen(line(c));
    p.setBrush(Qt::NoBrush);
    // Runs from 40 to 320 degrees and leaves a gap of 80 on the right. The arrowhead below sits at
    // the 40 degree end, near (18, 7), and has to move with it.
    p.drawArc(QRectF(4, 4, 16, 16), 40 * 16, 280 * 16);
    polyline(p, {{17, 3}, {18.5, 7.5}, {14, 8}}, c, 1.6);
}

// ---- rulers ----
void rulerInstant(QPainter& p, const QColor& c) {
    polyline(p, {{4, 19}, {20, 5}}, c);
    polyline(p, {{3, 5}, {6, 5}}, c, 1.4);
    polyline(p, {{4.5, 3.5}, {4.5, 6.5}}, c, 1.4);
}
void rulerOnePoint(QPainter& p, const QColor& c) {
    const QPointF vp(12, 8);
    for (QPointF end : {QPointF(2, 21), QPointF(8, 21), QPointF(16, 21), QPointF(22, 21), QPointF(2, 10), QPointF(22, 10)})
        polyline(p, {vp, end}, c, 1.2);
    // Drawn after the rays so that it covers the place where they meet.
    dot(p, vp, 2.4, c);
}
void rulerTwoPoint(QPainter& p, const QColor& c) {
    polyline(p, {{4, 18}, {20, 6}}, c);
    dot(p, {4, 18}, 2.4, c);
    dot(p, {20, 6}, 2.4, c);
}
void rulerBendy(QPainter& p, const QColor& c) {
    curve(p, {3, 18}, {8, 2}, {16, 22}, {21, 6}, c);
    dot(p, {3, 18}, 2.2, c);
    dot(p, {21, 6}, 2.2, c);
}
void rulerCircular(QPainter& p, const QColor& c) {
    p.setPen(line(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 8, 8);
    dot(p, {12, 12}, 1.8, c);
}
void rulerForm(QPainter& p, const QColor& c) {  // a French curve
    QPainterPath path({4, 19});
    // The two curves meet in a tip at (20, 5), and closing the path adds the straight edge from
    // (9, 20) back to (4, 19).
    path.cubicTo({2, 8}, {12, 2}, {20, 5});
    path.cubicTo({14, 8}, {10, 13}, {9, 20});
    path.closeSubpath();
    p.setPen(line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.drawEllipse(QPointF(9, 11), 2, 2);
}

// ---- perspective tools ----
void perspectiveRays(QPainter& p, const QColor& c, std::initializer_list<QPointF> points) {
    p.setPen(line(c, 1.5));
    p.drawLine(QPointF(1, 9), QPointF(23, 9));
    for (const auto& vp : points) {
        // Three rays run from each vanishing point to the bottom at y = 22, so two points give six
        // lines that cross.
        for (double x : {3.0, 12.0, 21.0}) p.drawLine(vp, QPointF(x, 22));
        dot(p, vp, 1.8, c);
        // dot() has removed the pen; without a new one the rays of the next point would not show.
        p.setPen(line(c, 1.5));
    }
}
void persp1(QPainter& p, const QColor& c) { perspectiveRays(p, c, {{12, 9}}); }
void persp2(QPainter& p, const QColor& c) { perspectiveRays(p, c, {{2, 9}, {22, 9}}); }
void persp3(QPainter& p, const QColor& c) {
    p.setPen(line(c, 1.5));
    // The uprights lean together towards (12, 23), the third vanishing point, whose dot is added
    // at the end.
    for (double x : {6.0, 12.0, 18.0}) p.drawLine(QPointF(x, 11), QPointF(12, 23));
    perspectiveRays(p, c, {{2, 5}, {22, 5}});
    dot(p, {12, 23}, 1.8, c);
}
void persp4(QPainter& p, const QColor& c) {
    p.setPen(line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    // Two slices of circles with radius 20, centred at (12, 22) and (12, 2). The first peaks at y
    // = 2 and the second bottoms out at y = 22, so they bulge away from each other around the
    // cross.
    p.drawArc(QRectF(-8, 2, 40, 40), 60 * 16, 60 * 16);
    p.drawArc(QRectF(-8, -18, 40, 40), 240 * 16, 60 * 16);
    p.drawLine(QPointF(2, 12), QPointF(22, 12));
    p.drawLine(QPointF(12, 2), QPointF(12, 22));
    dot(p, {12, 12}, 2, c);
}

// ---- magnets: not tinted, a U magnet whose field lines show the strength ----
void magnet(QPainter& p, int level) {
    // A red and a grey dark enough to read at 3:1 on the light panel, lighter ones on the dark panel
    // (where the greyed panel shows the red at its lightness: the darker red read 2.5:1 there).
    const bool dark = platform::Color::isDarkAppearance();
    const QColor red = dark ? QColor(0xE5, 0x48, 0x3D) : QColor(0xC4, 0x2B, 0x21);
    const QColor grey = dark ? QColor(0x9A, 0x9A, 0x9A) : QColor(0x6E, 0x6E, 0x6E), field(0x41, 0xA5, 0xFA);
    QPainterPath u({6, 3});
    u.lineTo(6, 12);
    // Starts at 180 degrees, which is (6, 12), where the left leg ended, and sweeps through the
    // bottom to (18, 12), so no extra connecting line appears.
    u.arcTo(QRectF(6, 6, 12, 12), 180, 180);
    u.lineTo(18, 3);
    p.setPen(QPen(level == 0 ? grey : red, 3.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(u);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    // The pole tips are as wide as the 3.4 stroke and centred on the legs at x = 6 and x = 18.
    // Another stroke width needs new tips.
    p.drawRect(QRectF(4.3, 2, 3.4, 3));
    p.drawRect(QRectF(16.3, 2, 3.4, 3));
    p.setPen(QPen(field, 1.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < level; ++i) {
        // Each line lies lower and reaches further than the one before: 9 to 15, then 6.5 to 17.5,
        // then 4 to 20. The third is at y = 22.9; a fourth would fall at 24.1, outside the box.
        const double y = 20.5 + 1.2 * i, half = 3 + 2.5 * i;
        p.drawLine(QPointF(12 - half, y), QPointF(12 + half, y));
    }
}
// The table holds plain function pointers of one signature, so each strength has its own function,
// and the tint is accepted but not used.
void magnet0(QPainter& p, const QColor&) { magnet(p, 0); }
void magnet1(QPainter& p, const QColor&) { magnet(p, 1); }
void magnet2(QPainter& p, const QColor&) { magnet(p, 2); }
void magnet3(QPainter& p, const QColor&) { magnet(p, 3); }

// The count must match the rows: too many do not compile, while too few leave entries with an
// empty name and a null function.
constexpr std::array<std::pair<std::string_view, Art>, 27> kArt{{
    {"NWV4_PressLinear", pressLinear},     {"NWV4_PressBezier", pressBezier},   {"NWV4_PressDraw", pressDraw},
    {"NWV4_SmoothAdapter", smoothAdapter}, {"NWV4_SmoothSketcher", smoothSketcher},
    {"NWV4_SmoothCoaster", smoothCoaster}, {"NWV4_SmoothTracer", smoothTracer}, {"NWV4_SmoothDamper", smoothDamper},
    {"NWV4_SmoothTracker", smoothTracker}, {"NWV4_SmoothBlender", smoothBlender},
    {"NWV4_SmoothPressure", smoothPressure}, {"NWV4_SmoothTilt", smoothTilt}, {"NWV4_SmoothRotation", smoothRotation},
    {"NWV4_RulerInstant", rulerInstant},   {"NWV4_RulerOnePoint", rulerOnePoint}, {"NWV4_RulerTwoPoint", rulerTwoPoint},
    {"NWV4_RulerBendy", rulerBendy},       {"NWV4_RulerCircular", rulerCircular}, {"NWV4_RulerForm", rulerForm},
    {"NWV4_Persp1VP", persp1},             {"NWV4_Persp2VP", persp2},           {"NWV4_Persp3VP", persp3},
    {"NWV4_Persp4VP", persp4},             {"MAGNET_0", magnet0},               {"MAGNET_1", magnet1},
    {"MAGNET_2", magnet2},                 {"MAGNET_3", magnet3},
}};

// Exact, case-sensitive match over the whole table; null tells both callers that the name is
// unknown.
Art find(std::string_view name) {
    for (const auto& [n, art] : kArt)
        if (n == name) return art;
    return nullptr;
}

}  // namespace

bool hasPanelAsset(std::string_view name) { return find(name) != nullptr; }

bool drawPanelAsset(QPainter& p, std::string_view name, const QRectF& square, const QColor& tint) {
    const Art art = find(name);
    // Returns before the painter is touched, so the caller can draw something else in the same
    // place.
    if (!art) return false;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(square.width(), square.height());
    // Centres the largest square that fits: in a rectangle 28 wide and 40 high the side is 28 and
    // the drawing starts 6 below the top. The shift comes before the scaling, because afterwards
    // it would be multiplied by the scale too.
    p.translate(square.center().x() - side / 2, square.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    art(p, tint);
    p.restore();
    return true;
}

}  // namespace nw
