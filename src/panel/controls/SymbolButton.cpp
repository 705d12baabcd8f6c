/*
 * Paints a symbol, with or without a text beside it, from one replaceable Look. The constructor
 * and setLook both fix the widget at the size sizeHint derives from that Look, so a layout cannot
 * stretch it.
 */
#include "panel/controls/SymbolButton.h"

#include <QFontMetrics>
#include <QPainter>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"

namespace nw {

SymbolButton::SymbolButton(Look look, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void SymbolButton::setLook(Look look) {
    look_ = std::move(look);
    setFixedSize(sizeHint());
    update();
}

QSize SymbolButton::sizeHint() const {
    // Without text the frame alone sets the size; padding then only narrows the area the symbol is
    // centred in.
    if (look_.text.isEmpty()) return look_.frame;
    const int textWidth = QFontMetrics(look_.font).horizontalAdvance(look_.text);
    // With 6 of padding on each side, a 9 pt symbol and a text 30 wide, the width is 6 + 9 + 4 +
    // 30 + 6 = 55. The gap of 4 must match the one in paintEvent.
    return {look_.padding.left() + int(look_.pointSize) + 4 + textWidth + look_.padding.right(),
            look_.padding.top() + std::max(int(look_.pointSize), QFontMetrics(look_.font).height()) +
                look_.padding.bottom()};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = qt(look_.tint);
    if (look_.fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(qt(*look_.fill));
        p.drawRoundedRect(QRectF(rect()), look_.cornerRadius, look_.cornerRadius);
    }
    const QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(look_.padding));
    if (look_.text.isEmpty()) {
        drawPanelSymbol(p, look_.symbol, inner, look_.pointSize, tint, look_.weight, look_.degrees);
        return;
    }
    // An empty symbol draws nothing, yet its width stays reserved: the text starts at the same
    // place either way.
    if (!look_.symbol.empty())
        drawPanelSymbol(p, look_.symbol, QRectF(inner.left(), inner.top(), look_.pointSize, inner.height()),
                        look_.pointSize, tint);
    p.setPen(tint);
    p.setFont(look_.font);
    drawPanelText(p, QRectF(inner.left() + look_.pointSize + 4, inner.top(), inner.width(), inner.height()),
               Qt::AlignVCenter | Qt::AlignLeft, look_.text);
}

}  // namespace nw
