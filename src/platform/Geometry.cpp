/*
 * Does the rectangle and affine arithmetic and turns the geometry types into brace text and back.
 * Rectangles may carry negative sizes, so operations work from standardized() or from the edge
 * getters, which normalize on the fly, and they test for null before infinity can enter the sums.
 * The rectangle forms of contains() and intersects() rest on unionWith(), equality and
 * intersection(), so a change to those reaches them too. Transforms multiply as row vectors, and
 * translatedBy(), scaledBy() and rotatedBy() all go through concatenating().
 */
#include "platform/Geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace nw::platform {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// 17 significant digits are enough for any double to read back as the same value; the longest such
// text, sign and exponent included, fits the buffer.
std::string number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Reads exactly N numbers separated by braces, commas and spaces; the braces must balance.
template <std::size_t N>
std::optional<std::array<double, N>> scanNumbers(std::string_view text) {
    std::array<double, N> out{};
    // strtod() needs a terminated string, which a string_view does not promise.
    std::string s(text);
    const char* p = s.c_str();
    std::size_t count = 0;
    int depth = 0;
    bool sawBrace = false;
    while (*p) {
        char ch = *p;
        if (ch == '{') {
            ++depth;
            sawBrace = true;
            ++p;
        } else if (ch == '}') {
            // A closing brace before its opening one fails here at once; the depth test at the end
            // would let "}1, 2{" through.
            if (--depth < 0) return std::nullopt;
            ++p;
        } else if (ch == ',' || ch == ' ' || ch == '\t' || ch == '\n') {
            ++p;
        } else {
            char* end = nullptr;
            double v = std::strtod(p, &end);
            // Refuses text that is no number, and a number too many before it could be written
            // past the end of the array.
            if (end == p || count == N) return std::nullopt;
            out[count++] = v;
            p = end;
        }
    }
    // Only the count and the balance of braces matter, not the grouping: "{1, 2, 3, 4}" reads as a
    // rectangle just as "{{1, 2}, {3, 4}}" does, while bare "1, 2" is refused for want of a brace.
    if (count != N || depth != 0 || !sawBrace) return std::nullopt;
    return out;
}

}  // namespace

Rect Rect::null() { return Rect(kInf, kInf, 0, 0); }

// One infinite coordinate of either sign is enough; the size is not looked at.
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

// An origin x of 10 with width -4 becomes x 6 with width 4: the same area, named from its lower
// edge.
Rect Rect::standardized() const {
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

// As standardized() has them, without making the rectangle: asked many times for each pen sample.
double Rect::minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
double Rect::minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
double Rect::maxX() const { return minX() + width(); }
double Rect::maxY() const { return minY() + height(); }
double Rect::midX() const { return minX() + width() / 2; }
double Rect::midY() const { return minY() + height() / 2; }
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

bool Rect::contains(Point p) const {
    if (isNull()) return false;
    const double x = minX(), y = minY();
    // With x 0 and width 10, 0 is inside and 10 is not, so rectangles laid side by side never both
    // claim a point on their shared edge. An empty rectangle holds no point.
    return p.x >= x && p.x < x + width() && p.y >= y && p.y < y + height();
}

// A null `other` leaves the union unchanged and so counts as contained, even in a null rectangle;
// a null rectangle contains nothing else.
bool Rect::contains(const Rect& other) const { return unionWith(other) == *this; }

bool Rect::intersects(const Rect& other) const { return !intersection(other).isNull(); }

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    const Rect a = standardized();
    const Rect b = other.standardized();
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    // Written as negated "greater than" so that NaN edges give null as well as touching or
    // separate ones.
    if (!(x1 > x0) || !(y1 > y0)) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    const double x0 = std::min(minX(), other.minX());
    const double y0 = std::min(minY(), other.minY());
    const double x1 = std::max(maxX(), other.maxX());
    const double y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Each side moves, so the size changes by twice the inset: a width of 10 inset by 5 leaves an
// empty rectangle of width 0, and by 6 gives -2 and hence null.
Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::insetBy(const EdgeInsets& e, bool flipped) const {
    if (isNull()) return *this;
    Rect r = standardized();
    // The origin is at the lowest y, which is the bottom edge with y up and the top edge when
    // flipped. The height loses both insets either way.
    const double lowY = flipped ? e.top : e.bottom;
    r.origin.x += e.left;
    r.origin.y += lowY;
    r.size.width -= e.left + e.right;
    r.size.height -= e.top + e.bottom;
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

// The size is taken from the rounded edges, not rounded by itself: x 0.5 with width 1 spans 0.5 to
// 1.5 and becomes 0 to 2, where rounding the width alone would cut off the far part.
Rect Rect::integral() const {
    if (isNull()) return *this;
    const Rect r = standardized();
    const double x0 = std::floor(r.minX());
    const double y0 = std::floor(r.minY());
    return Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

bool operator==(const Rect& a, const Rect& b) {
    // Null rectangles are equal whatever their sizes or finite coordinates, so they must be
    // settled before the fields are compared.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    const Rect sa = a.standardized();
    const Rect sb = b.standardized();
    return sa.origin == sb.origin && sa.size == sb.size;
}

// Takes (1, 0) to (cos, sin), so a positive angle turns the x axis towards the y axis.
AffineTransform AffineTransform::rotation(double radians) {
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

bool AffineTransform::isInvertible() const {
    const double det = a * d - b * c;
    // An overflowing or NaN determinant counts as singular too, since dividing by it would give a
    // useless inverse.
    return det != 0 && std::isfinite(det);
}

// The matrix product this * t2 for row vectors; the translation of this one is itself carried
// through t2 before t2's own is added.
AffineTransform AffineTransform::concatenating(const AffineTransform& t2) const {
    const AffineTransform& t1 = *this;
    return {t1.a * t2.a + t1.b * t2.c,
            t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx,
            t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// The new step stands on the left and so acts first: scale(2, 2).translatedBy(3, 0) takes (1, 0)
// to (4, 0) and then to (8, 0).
AffineTransform AffineTransform::translatedBy(double x, double y) const {
    return translation(x, y).concatenating(*this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const {
    return scale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::rotatedBy(double radians) const {
    return rotation(radians).concatenating(*this);
}

// Callers that must tell a real inverse from the unchanged singular transform have to ask
// isInvertible() first.
AffineTransform AffineTransform::inverted() const {
    if (!isInvertible()) return *this;
    const double det = a * d - b * c;
    const double ia = d / det;
    const double ib = -b / det;
    const double ic = -c / det;
    const double id = a / det;
    // The translation is undone in the inverse's own axes: for scale 2 with tx 6, ia is 0.5 and
    // the new tx is -3, so 8 goes back to 1.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Point AffineTransform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

Size AffineTransform::apply(Size s) const {
    return {a * s.width + c * s.height, b * s.width + d * s.height};
}

// Rotation or shear can make any corner the extreme one, so all four are needed. The box is
// upright and can outgrow the shape: a unit square turned by 45 degrees gets sides of about 1.41.
Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return r;
    const std::array<Point, 4> corners = {apply(Point(r.minX(), r.minY())), apply(Point(r.maxX(), r.minY())),
                                          apply(Point(r.minX(), r.maxY())), apply(Point(r.maxX(), r.maxY()))};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string toString(Point p) { return "{" + number(p.x) + ", " + number(p.y) + "}"; }

std::string toString(Size s) { return "{" + number(s.width) + ", " + number(s.height) + "}"; }

// Writes the origin and size as given, negative sizes included. A null rectangle has "inf" in it,
// which scanNumbers() reads back through strtod().
std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

std::string toString(const EdgeInsets& e) {
    return "{" + number(e.top) + ", " + number(e.left) + ", " + number(e.bottom) + ", " + number(e.right) + "}";
}

std::optional<Point> pointFromString(std::string_view text) {
    auto v = scanNumbers<2>(text);
    if (!v) return std::nullopt;
    return Point((*v)[0], (*v)[1]);
}

std::optional<Size> sizeFromString(std::string_view text) {
    auto v = scanNumbers<2>(text);
    if (!v) return std::nullopt;
    return Size((*v)[0], (*v)[1]);
}

std::optional<Rect> rectFromString(std::string_view text) {
    auto v = scanNumbers<4>(text);
    if (!v) return std::nullopt;
    return Rect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
}

std::optional<EdgeInsets> edgeInsetsFromString(std::string_view text) {
    auto v = scanNumbers<4>(text);
    if (!v) return std::nullopt;
    return EdgeInsets((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
}

}  // namespace nw::platform
