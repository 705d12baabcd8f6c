#pragma once
// Drawing helpers of the panel's widgets: system symbols (the platform's icons) and the image
// assets the panel draws itself, tinted like text; and the marker that keeps a press on a control
// from dragging the panel window.
#include <QColor>
#include <QRectF>
#include <QString>
#include <string>

#include "platform/ui/Font.h"

class QPainter;
class QWidget;

namespace nw {

// The colour with its alpha set to `alpha` (0...1).
QColor withAlpha(QColor c, double alpha);
// The label colour of the current appearance: the panel's text and symbols.
QColor panelLabelColor();

// Draws the symbol (or the panel's own asset of that name) centred in `rect` at `pointSize`,
// rotated by `degrees` about its centre.
void drawPanelSymbol(QPainter& painter, const std::string& name, const QRectF& rect, double pointSize,
                     const QColor& tint, platform::FontWeight weight = platform::FontWeight::medium, double degrees = 0);

// Draws `text` laid out in `rect` with the painter's pen and font, and notes where it landed;
// `faint` for texts that are dim on purpose (hints).
void drawPanelText(QPainter& painter, const QRectF& rect, int flags, const QString& text, bool faint = false);

// Notes a filled shape (a switched-on tile, a strength bar, a dot of a curve) as a glyph to be
// read against what lies behind it: the part of `rect` the painter's clip leaves, with the pixel
// around it that the reading takes in.
void notePanelShape(QPainter& painter, const QRectF& rect, const std::string& what);

// A press on a marked widget (or inside one) operates the control instead of moving the window.
void setWindowDragBlocker(QWidget* widget);
bool blocksWindowDrag(const QWidget* widget);

}  // namespace nw
