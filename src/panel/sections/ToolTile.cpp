#include "panel/sections/ToolTile.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"

namespace nw {

ToolTile::ToolTile(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    hovered_ = config_.isHovered;
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setWindowDragBlocker(this);
    setToolTip(QString::fromStdString(config_.toolTip));
    setAccessibleName(QString::fromStdString(config_.toolTip));
    gesture_ = std::make_unique<TapAndLongPress>([this] { if (config_.onTap) config_.onTap(); }, config_.onLongPress);
}

void ToolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, kSide, kSide);
    p.setPen(Qt::NoPen);
    p.setBrush(config_.isActive ? panelAccentNow() : hovered_ ? qt(panelTileHoverFill()) : qt(panelTileFill()));
    p.drawRoundedRect(tile, 6, 6);
    // Its left edge at half its height, against the card around it.
    if (config_.isActive) notePanelShape(p, QRectF(0, kSide / 2 - 4, 3, 8), "active tile's edge");
    drawPanelSymbol(p, config_.asset, tile, 22, config_.isActive ? panelOnAccentNow() : qt(panelTileIcon()));
}

void ToolTile::setHovered(bool hovered) {
    hovered_ = hovered;
    if (config_.onHover) config_.onHover(hovered);
    update();
}

void ToolTile::enterEvent(QEnterEvent*) { setHovered(true); }
void ToolTile::leaveEvent(QEvent*) { setHovered(false); }

void ToolTile::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressPoint_ = e->position();
    gesture_->changed({0, 0});
}

void ToolTile::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPointF d = e->position() - pressPoint_;
    gesture_->changed({d.x(), d.y()});
}

void ToolTile::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF d = e->position() - pressPoint_;
    gesture_->ended({d.x(), d.y()});
}

void ToolTile::contextMenuEvent(QContextMenuEvent* e) {
    if (config_.contextMenu) showPopupMenu(config_.contextMenu());
    e->accept();
}

}  // namespace nw
