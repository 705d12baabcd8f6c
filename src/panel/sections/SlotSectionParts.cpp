/*
 * Builds the plain widgets a slot section is assembled from and keeps no state between calls.
 * Values enter through the bindings and functions passed in, which the percent label and the menu
 * call anew each time, so the caller's store stays the one source. Rows and columns are returned
 * without a parent, for the caller's layout to adopt.
 */
#include "panel/sections/SlotSectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "panel/controls/PanelTokens.h"
#include "panel/sections/SectionValueLabel.h"

namespace nw::slot_section {

namespace {

class TileSeparator final : public QWidget {
public:
    TileSeparator() {
        setFixedSize(5, 28);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor c = qt(panelPrimaryText());
        c.setAlphaF(0.15);
        p.fillRect(QRectF(2, 0, 1, 28), c);
    }
};

}  // namespace

double shownStrength(double stored) { return stored >= 0 ? (stored <= 1 ? stored : 1.0) : 0.0; }

QString percentText(double strength) {
    // A strength far out of range (a hand-edited preset) still converts to a whole number.
    constexpr double limit = 9.0e18;
    // The limit lies just under the largest long long, so the cast below cannot overflow. The
    // clamp passes NaN on, hence the separate test; 0.456 gives 45.
    const double percent = std::clamp(std::trunc(strength * 100), -limit, limit);
    return QString::number(std::isnan(percent) ? 0LL : static_cast<long long>(percent));
}

QWidget* tileRow(const std::array<QWidget*, 6>& tiles, bool isExpanded) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(6);
    layout->setContentsMargins(8, 8, 8, isExpanded ? 0 : 8);
    layout->addStretch(1);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // The separator goes in before the fourth tile, so the caller must pass the three position
        // tiles first.
        if (i == 3) layout->addWidget(new TileSeparator, 0, Qt::AlignTop);
        layout->addWidget(tiles[i], 0, Qt::AlignTop);
    }
    layout->addStretch(1);
    return row;
}

void attachContextMenu(QWidget* tile, std::function<std::vector<PopupMenuEntry>()> entries) {
    tile->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tile, &QWidget::customContextMenuRequested, tile,
                     [entries = std::move(entries)](const QPoint&) { showPopupMenu(entries()); });
}

QWidget* strengthRow(const QString& label, int labelWidth, PanelBinding<double> strength, int valueWidth, QWidget* trailing) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* text = new QLabel(label);
    text->setFont(panelCaptionFont());
    setTokenStyleSheet(text, [] { return tokenColorCss(panelSecondaryText()); });
    text->setFixedWidth(labelWidth);
    layout->addWidget(text);
    // Copied before the binding is moved into the slider: the percent label needs the getter too,
    // and a moved-from one may be empty.
    auto get = strength.get;
    layout->addWidget(new PanelSlider(std::move(strength), {0, 1}, true, true), 1);
    layout->addWidget(new SectionValueLabel([get] { return percentText(get()); }, valueWidth, Qt::AlignRight));
    if (trailing) layout->addWidget(trailing);
    return row;
}

QWidget* rowsColumn(const std::vector<QWidget*>& rows) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(6);
    for (auto* r : rows) layout->addWidget(r);
    return column;
}

}  // namespace nw::slot_section
