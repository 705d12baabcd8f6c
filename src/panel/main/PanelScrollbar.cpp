#include "panel/main/PanelScrollbar.h"

#include <QMouseEvent>
#include <QPainter>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"

namespace nw {

namespace sb = panel_scrollbar;

PanelScrollbar::PanelScrollbar(std::function<void(double)> onScroll, QWidget* parent)
    : QWidget(parent), onScroll_(std::move(onScroll)) {
    setFixedWidth(int(sb::kBarWidth));
    setWindowDragBlocker(this);
}

void PanelScrollbar::setMetrics(const PanelScrollMetrics& m) {
    if (m == metrics_) return;
    metrics_ = m;
    update();
}

void PanelScrollbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const double thumb = sb::thumbHeight(metrics_, h);
    QColor c = qt(platform::Color::labelColor());
    c.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF((width() - sb::kThumbWidth) / 2, sb::thumbOffset(metrics_, h), sb::kThumbWidth, thumb),
                      sb::kThumbWidth / 2, sb::kThumbWidth / 2);
}

void PanelScrollbar::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onScroll_) onScroll_(sb::offsetForPointer(metrics_, height(), e->position().y()));
}

void PanelScrollbar::mouseMoveEvent(QMouseEvent* e) {
    if ((e->buttons() & Qt::LeftButton) && onScroll_) onScroll_(sb::offsetForPointer(metrics_, height(), e->position().y()));
}

}  // namespace nw
