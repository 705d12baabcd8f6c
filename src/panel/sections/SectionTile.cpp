/*
 * Paints a rounded tile and hands its content function the rectangle and a tint, so symbol and
 * text tiles share one paint path. The Look carries size and colours; setLook applies the size to
 * the widget at once, while the colours are turned into drawable ones at paint time. Lit is not
 * stored: it is read back from the fill colour.
 */
#include "panel/sections/SectionTile.h"

#include <QFontMetrics>
#include <QPainter>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"

namespace nw {

namespace {
// Multiplies the alpha already there: a colour at 0.6 faded by 0.4 ends at 0.24.
QColor faded(QColor c, double opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
}  // namespace

SectionTile::Look SectionTile::look(QSize size, double cornerRadius, bool lit) {
    return {size, cornerRadius, lit ? panelAccent() : panelTileFill(), lit ? platform::Color::white() : panelTileIcon(), 1};
}

SectionTile::Content SectionTile::symbol(std::string name, double pointSize, platform::FontWeight weight) {
    return [name = std::move(name), pointSize, weight](QPainter& p, const QRectF& r, const QColor& tint) {
        drawPanelSymbol(p, name, r, pointSize, tint, weight);
    };
}

SectionTile::Content SectionTile::text(QString text, QFont font) {
    return [text = std::move(text), font = std::move(font)](QPainter& p, const QRectF& r, const QColor& tint) {
        p.setPen(tint);
        p.setFont(font);
        // A tint faded below half is a tile that cannot act: its title is dim on purpose.
        drawPanelText(p, r, Qt::AlignCenter, text, tint.alphaF() < 0.5);
    };
}

SectionTile::SectionTile(Content content, Look look, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content)) {
    setFocusPolicy(Qt::NoFocus);
    setLook(std::move(look));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void SectionTile::setLook(Look look) {
    look_ = std::move(look);
    if (look_.size.width() > 0) {
        setFixedSize(look_.size);
    } else {
        // Undoes the width limits an earlier fixed-size look may have set; without this a tile
        // switched to width 0 would keep its old width.
        setFixedHeight(look_.size.height());
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    update();
}

// A Look filled with panelAccent() counts as lit however it was made, so a custom fill of that
// colour also brings in the power-dependent colours of paintEvent.
bool SectionTile::isLit() const { return look_.fill == panelAccent(); }

QSize SectionTile::sizeHint() const {
    return look_.size.width() > 0 ? look_.size : QSize(look_.size.height(), look_.size.height());
}

QSize SectionTile::minimumSizeHint() const {
    return look_.size.width() > 0 ? look_.size : QSize(1, look_.size.height());
}

void SectionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A tile that cannot act is drawn faint (its tooltip says why).
    const double opacity = look_.opacity * (isEnabled() ? 1.0 : 0.4);
    // A lit tile follows the power: light with dark content while it is off in the dark.
    const bool lit = isLit();
    p.setBrush(faded(lit ? panelAccentNow() : qt(look_.fill), opacity));
    p.drawRoundedRect(QRectF(rect()), look_.cornerRadius, look_.cornerRadius);
    // The on-accent colour replaces the tint only when that is plain white; a lit tile given
    // another tint keeps it.
    const bool onAccent = lit && look_.tint == platform::Color::white();
    if (content_) content_(p, QRectF(rect()), faded(onAccent ? panelOnAccentNow() : qt(look_.tint), opacity));
}

}  // namespace nw
