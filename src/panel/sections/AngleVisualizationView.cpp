/*
 * Paints a list of angles as lines through the widget's centre, then a dot over their crossing.
 * Each paint asks both callbacks for the current state, so nothing is cached between paints.
 */
#include "panel/sections/AngleVisualizationView.h"

#include <QPainter>
#include <cmath>
#include <numbers>

#include "panel/controls/PanelTokens.h"

namespace nw {

AngleVisualizationView::AngleVisualizationView(std::function<AngleList()> angles,
                                               std::function<std::optional<int>()> highlightIndex, QWidget* parent)
    : QWidget(parent), angles_(std::move(angles)), highlightIndex_(std::move(highlightIndex)) {
    // Mouse events pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AngleVisualizationView::drawAngleLine(QPainter& p, const QRectF& r, double degrees, const QColor& color,
                                           double width) {
    // For 90 degrees the sine is 1 and the cosine 0, so the direction is (1, 0), pointing right.
    const double theta = degrees * std::numbers::pi / 180;
    // The panel's y axis points down: straight up is (0, -1).
    const QPointF u(std::sin(theta), -std::cos(theta));
    // Half a rectangle's diagonal is never longer than its longer side, so the line crosses the
    // whole rectangle at any angle: 200 x 100 gives a reach of 200 against about 112.
    const double reach = std::max(r.width(), r.height());
    p.setPen(QPen(color, width));
    p.drawLine(r.center() - u * reach, r.center() + u * reach);
}

QColor AngleVisualizationView::lineColor(const Angle& angle, int index, std::optional<int> highlightIndex) {
    // The accent wins over Disabled, and an empty highlight matches no index.
    if (highlightIndex == index || angle.state == GridRulersAngleState::Editing) return panelAccentNow();
    QColor c = qt(platform::Color::labelColor());
    c.setAlphaF(angle.state == GridRulersAngleState::Disabled ? 0.15 : 0.4);
    return c;
}

void AngleVisualizationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const auto highlight = highlightIndex_ ? highlightIndex_() : std::nullopt;
    const AngleList angles = angles_ ? angles_() : AngleList{};
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const auto& a = angles[i];
        // Skipped entries still count in i, which keeps it comparable with the highlighted index.
        if (!a || a->state == GridRulersAngleState::None || !a->theta) continue;
        drawAngleLine(p, r, *a->theta, lineColor(*a, int(i), highlight), 1.5);
    }
    p.setPen(QPen(panelAccentNow(), 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(r.center().x() - 4, r.center().y() - 4, 8, 8));
}

}  // namespace nw
