#include "panel/main/PanelScrollbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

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

QScrollArea* makePanelScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // A click on the panel leaves the keyboard focus where it is: the scroll area took it, so
    // the first key typed after a click into a field reached the scroll area (End scrolled).
    scroll->setFocusPolicy(Qt::NoFocus);
    // (A style sheet would do it too, but keeps the scroll area and what it holds from hearing of
    // a new palette.)
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace nw
