/*
 * Shows a value without keeping its string. Nothing here asks for a repaint when the value
 * changes; during a drag on a section, SectionView updates the child widgets, and that runs the
 * text function again.
 */
#include "panel/sections/SectionValueLabel.h"

#include <QPainter>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"

namespace nw {

SectionValueLabel::SectionValueLabel(std::function<QString()> text, int width, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), alignment_(alignment) {
    setFixedWidth(width);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SectionValueLabel::sizeHint() const { return {width(), 14}; }

void SectionValueLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(qt(panelSecondaryText()));
    p.setFont(panelValueFont());
    drawPanelText(p, QRectF(rect()), alignment_ | Qt::AlignVCenter, text());
}

}  // namespace nw
