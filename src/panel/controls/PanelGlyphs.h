#pragma once
// Two small glyphs of the panel's controls: BoxGlyph, a square pictogram of which edges or
// divisions of a box a value refers to (the number fields' prefix icon), and ActivationGlyph, a
// 22 pt template image of the application tinted like text.
#include <QColor>
#include <QRectF>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/Color.h"

class QPainter;

namespace nw {

class BoxGlyph final : public QWidget {
public:
    enum class Marks { left, right, top, bottom, horizontal, vertical, all, frame, cross, columns, rows };
    // The filled rectangles of the glyph (the outline aside), in a side x side square with y down.
    static std::vector<QRectF> bars(Marks marks, double side, double lineWidth);
    static bool hasOutline(Marks marks) { return marks != Marks::columns && marks != Marks::rows; }
    // Draws the glyph and notes it for the contrast check under its name ("BoxGlyph.frame").
    static void draw(QPainter& painter, Marks marks, const QRectF& square, double lineWidth, const QColor& color);
    static const char* name(Marks marks);

    BoxGlyph(Marks marks, double side = 12, double lineWidth = 1, QWidget* parent = nullptr);
    // A token, resolved at every paint: the glyph follows a change of appearance.
    void setColor(const platform::Color& c) { color_ = c; update(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Marks marks_;
    double lineWidth_;
    platform::Color color_;
};

class ActivationGlyph final : public QWidget {
public:
    explicit ActivationGlyph(std::string asset, QWidget* parent = nullptr);
    void setColor(const platform::Color& c) { color_ = c; update(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string asset_;
    platform::Color color_;
};

}  // namespace nw
