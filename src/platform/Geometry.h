#pragma once
// Points, sizes, rectangles, edge insets and affine transforms in the platform's coordinate
// rules (doubles throughout).
//
// Rectangles keep the origin and size they were given; every operation works on the
// standardized form (a negative width or height is made positive by moving the origin).
// The null rectangle (Rect::null(), origin at +infinity, zero size) is what an intersection
// of rectangles that do not overlap gives; union treats it as the identity. Containment of a
// point is half-open: minX <= x < maxX and minY <= y < maxY. Two rectangles intersect only
// when they overlap with positive area: rectangles that merely touch do not.
#include <optional>
#include <string>
#include <string_view>

namespace nw::platform {

struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}
    static constexpr Point zero() { return {}; }

    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
};

struct Size {
    double width = 0;
    double height = 0;

    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    static constexpr Size zero() { return {}; }

    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// Insets from each edge. With y up, `bottom` moves minY and `top` moves maxY; in a flipped
// (y down) space `top` moves minY.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}

    friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
    static constexpr Rect zero() { return {}; }
    static Rect null();

    bool isNull() const;
    // Null, or zero width or height.
    bool isEmpty() const;

    Rect standardized() const;
    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;   // never negative
    double height() const;  // never negative

    // Half-open: the minimum edges are inside, the maximum edges are not.
    bool contains(Point p) const;
    // True when `other` lies entirely inside (the union with it is this rectangle).
    bool contains(const Rect& other) const;
    // Overlap with positive area; touching edges do not intersect.
    bool intersects(const Rect& other) const;

    // The overlap, or the null rectangle when there is none (touching edges included).
    Rect intersection(const Rect& other) const;
    // The smallest rectangle holding both; a null rectangle counts as nothing, an empty
    // rectangle still stretches the result to its origin.
    Rect unionWith(const Rect& other) const;
    // Positive values shrink, negative grow. A result with negative width or height is null.
    Rect insetBy(double dx, double dy) const;
    Rect insetBy(const EdgeInsets& insets, bool flipped = false) const;
    Rect offsetBy(double dx, double dy) const;
    // Rounded outward to whole numbers: origin down, far edges up.
    Rect integral() const;

    // Equal when both are null or their standardized forms match.
    friend bool operator==(const Rect& a, const Rect& b);
};

// Row-vector affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return *this == identity(); }
    bool isInvertible() const;

    // `first.concatenating(second)` applies `first`, then `second`.
    AffineTransform concatenating(const AffineTransform& second) const;
    // The operation is applied before this transform (as the platform's translate/scale/rotate).
    AffineTransform translatedBy(double x, double y) const;
    AffineTransform scaledBy(double sx, double sy) const;
    AffineTransform rotatedBy(double radians) const;
    // The inverse; a singular transform is returned unchanged.
    AffineTransform inverted() const;

    Point apply(Point p) const;
    // Sizes ignore the translation.
    Size apply(Size s) const;
    // The bounding box of the transformed corners; null stays null.
    Rect apply(const Rect& r) const;

    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// The platform's text forms: "{x, y}", "{w, h}", "{{x, y}, {w, h}}", numbers as %.17g.
std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);
std::string toString(const EdgeInsets& e);  // "{top, left, bottom, right}"
// Parse those forms; nothing when the text is not one of them.
std::optional<Point> pointFromString(std::string_view text);
std::optional<Size> sizeFromString(std::string_view text);
std::optional<Rect> rectFromString(std::string_view text);
std::optional<EdgeInsets> edgeInsetsFromString(std::string_view text);

}  // namespace nw::platform
