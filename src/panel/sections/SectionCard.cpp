/*
 * Stacks three layers on one rectangle: the card paints its fill, the content widget sits above it
 * under a mask, and a separate outline widget lies on top. Fill, mask and stroke take their path
 * from one helper, so a change of the corner radius reaches them together.
 */
#include "panel/sections/SectionCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "panel/controls/PanelTokens.h"
#include "platform/ui/Color.h"

namespace nw {

namespace {

QPainterPath cardShape(const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, SectionCard::kCornerRadius, SectionCard::kCornerRadius);
    return path;
}

// The outline lies above the content and lets every press through.
class CardOutline final : public QWidget {
public:
    explicit CardOutline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The path runs along the widget's edge, so the outer half of the stroke is cut off and
        // about half a point of it shows on the straight sides.
        QPen pen(qt(panelStroke()), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(cardShape(QRectF(rect())));
    }
};

}  // namespace

SectionCard::SectionCard(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    content_->setParent(this);
    outline_ = new CardOutline(this);
    outline_->raise();
}

QColor SectionCard::fillColor(bool isDark) { return isDark ? QColor::fromRgbF(1, 1, 1, 0.12) : QColor(Qt::white); }

QSize SectionCard::sizeHint() const { return content_->sizeHint(); }
QSize SectionCard::minimumSizeHint() const { return content_->minimumSizeHint(); }

void SectionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cardShape(QRectF(rect())), fillColor(platform::Color::isDarkAppearance()));
}

// A mask does not scale with its widget, so it is built anew for the new size. It also takes the
// cut corners out of the content's mouse area.
void SectionCard::resizeEvent(QResizeEvent*) {
    content_->setGeometry(rect());
    // The clip of the content: a region of the rounded shape.
    content_->setMask(QRegion(cardShape(QRectF(rect())).toFillPolygon().toPolygon()));
    outline_->setGeometry(rect());
    outline_->raise();
}

}  // namespace nw
