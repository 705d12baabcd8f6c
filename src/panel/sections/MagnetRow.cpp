#include "panel/sections/MagnetRow.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "panel/controls/PanelPainting.h"
#include "panel/sections/SectionValueLabel.h"

namespace nw::magnet {

namespace {

// The magnet button: its image at 16 x 16 pt, untinted, in a 20 pt wide frame.
class MagnetButton final : public QAbstractButton {
public:
    explicit MagnetButton(PanelBinding<double> strength) : strength_(std::move(strength)) {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(20, 20);
        setToolTip(kHelp);
        setWindowDragBlocker(this);
        connect(this, &QAbstractButton::clicked, this, [this] { strength_.set(afterClick(strength_.get())); });
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawPanelSymbol(p, imageName(strength_.get()), QRectF(rect()), 16, Qt::black);
    }

private:
    PanelBinding<double> strength_;
};

// A strength that is no finite number (a hand-edited preset) is shown, and clicked, as the magnet
// settings' fallback value: full pull.
double shown(double v) { return std::isfinite(v) ? v : 1.0; }

}  // namespace

std::string imageName(double v) {
    v = shown(v);
    if (v < 0.25) return "MAGNET_0";
    if (v < 0.5) return "MAGNET_1";
    if (v < 0.75) return "MAGNET_2";
    return "MAGNET_3";
}

double afterClick(double v) { return shown(v) > 0.5 ? 0.0 : 1.0; }

QString readOut(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", shown(v) * 100);
    return QString::fromLatin1(text);
}

QWidget* row(PanelBinding<double> strength, bool isActive) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(new MagnetButton(strength));
    auto get = strength.get;
    layout->addWidget(new PanelSlider(std::move(strength), {0, 1}, isActive, true), 1);
    layout->addWidget(new SectionValueLabel([get] { return readOut(get()); }, 30, Qt::AlignRight));
    return holder;
}

}  // namespace nw::magnet
