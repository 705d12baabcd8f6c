#include "panel/controls/PopUpMenuButton.h"

#include <QFontMetrics>
#include <QPainter>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"

namespace nw {

namespace {
constexpr int kHeight = 20;
constexpr int kChevron = 8;
constexpr int kPadding = 6;  // left of the title, right of the chevron, and between them
}  // namespace

PopUpMenuButton::PopUpMenuButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFont(panelBodyFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The menu runs after the click has been delivered: it blocks until it closes. It opens as a
    // pop-up button's does, the checked entry over the button.
    connect(this, &QAbstractButton::clicked, this, [this] { showPopupMenu(entries_, font(), this); });
}

void PopUpMenuButton::setEntries(std::vector<PopupMenuEntry> entries) {
    entries_ = std::move(entries);
    updateGeometry();
    update();
}

QString PopUpMenuButton::title() const {
    for (const auto& e : entries_)
        if (e.kind == PopupMenuEntry::Kind::item && e.checked) return QString::fromStdString(e.title);
    return {};
}

QSize PopUpMenuButton::sizeHint() const {
    return {kPadding + QFontMetrics(font()).horizontalAdvance(title()) + kPadding + kChevron + kPadding, kHeight};
}

QSize PopUpMenuButton::minimumSizeHint() const { return {kPadding + kChevron + kPadding, kHeight}; }

void PopUpMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawPanelFieldBackground(p, QRectF(rect()));
    const QRectF chevron(width() - kPadding - kChevron, 0, kChevron, height());
    drawPanelSymbol(p, "chevron.down", chevron, kChevron, qt(panelSecondaryText()));
    p.setPen(qt(panelPrimaryText()));
    p.setFont(font());
    const QRectF text(kPadding, 0, chevron.left() - 2 * kPadding, height());
    drawPanelText(p, text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font()).elidedText(title(), Qt::ElideRight, int(text.width())));
}

}  // namespace nw
