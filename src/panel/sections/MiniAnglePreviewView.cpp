/*
 * Paints a fixed set of preset angles as faint lines across the whole widget and lets clicks
 * through to the button that holds it.
 */
#include "panel/sections/MiniAnglePreviewView.h"

#include <QPainter>

#include "panel/controls/PanelTokens.h"
#include "panel/sections/AngleVisualizationView.h"

namespace nw {

MiniAnglePreviewView::MiniAnglePreviewView(precise_angles::AngleSpecs angleSpecs, QWidget* parent)
    : QWidget(parent), angleSpecs_(angleSpecs) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MiniAnglePreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = qt(platform::Color::labelColor());
    c.setAlphaF(0.25);
    // A pair with no state or no value is skipped, so it draws nothing.
    for (const auto& [state, theta] : angleSpecs_)
        if (state != GridRulersAngleState::None && theta)
            AngleVisualizationView::drawAngleLine(p, QRectF(rect()), *theta, c, 1);
}

}  // namespace nw
