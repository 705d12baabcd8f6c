#include "panel/controls/PanelTokens.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "platform/ui/WidgetEffects.h"

namespace nw {

using platform::Color;

Color panelDynamicColor(double darkAlpha, double lightAlpha) {
    return Color::dynamic(Color::gray(0.0, lightAlpha), Color::gray(1.0, darkAlpha));
}

#define NW_PANEL_TOKEN(name, value)  \
    const Color& name() {            \
        static const Color c = value; \
        return c;                    \
    }
// Dark: a lighter blue than the controls' accent, so that what is switched on (a tile, a strength
// bar, the dots of a pressure curve) stands out from the section's card by 3:1 and more (the
// controls' blue read 2:1 there); what is drawn on it is then dark (panelOnAccent).
NW_PANEL_TOKEN(panelAccent, Color::dynamic(Color::sRGB(0.0, 0.40, 0.85), Color::sRGB(0.45, 0.70, 1.0)))
NW_PANEL_TOKEN(panelOnAccent, Color::dynamic(Color::white(), Color::gray(0.10)))
NW_PANEL_TOKEN(panelPrimaryText, panelDynamicColor(0.98, 0.85))
// Light 0.78, dark 0.82: the small captions (a slot's "Y" of diagonal strokes, 10 pt) keep 4.5:1
// at one pixel per point, where smoothing leaves few pixels of a stroke at its full colour (0.72
// read 4.3:1 under a modulation slot).
NW_PANEL_TOKEN(panelSecondaryText, panelDynamicColor(0.82, 0.78))
// Dark 1.0: a tile's caption ("Fill", "Snap", "Draw", "Ruling", 10 pt) keeps 4.5:1 on the tile's fill
// at one pixel per point (0.92 read 4.4:1 on the screen).
NW_PANEL_TOKEN(panelTileIcon, panelDynamicColor(1.0, 0.66))
NW_PANEL_TOKEN(panelTileFill, panelDynamicColor(0.16, 0.06))
NW_PANEL_TOKEN(panelTileHoverFill, panelDynamicColor(0.20, 0.08))
NW_PANEL_TOKEN(panelSliderTrack, panelDynamicColor(0.20, 0.08))
NW_PANEL_TOKEN(panelSliderTick, panelDynamicColor(0.32, 0.15))
NW_PANEL_TOKEN(panelFieldFill, Color::dynamic(Color::white(), Color::gray(1.0, 0.05)))
NW_PANEL_TOKEN(panelFieldBorder, panelDynamicColor(0.0, 0.09))
NW_PANEL_TOKEN(panelWarningText, Color::dynamic(Color::sRGB(0.65, 0.27, 0.0), Color::sRGB(1.0, 0.62, 0.04)))
// Dark 0.6 and 0.57: the recording section's failure line (10 pt) keeps 4.5:1 on the section's
// card (0.41 and 0.38 read 3.4:1).
NW_PANEL_TOKEN(panelFailureText, Color::dynamic(Color::sRGB(0.84, 0.0, 0.08), Color::sRGB(1.0, 0.6, 0.57)))
#undef NW_PANEL_TOKEN

namespace {
bool& poweredOff() {
    static bool off = false;
    return off;
}
}  // namespace

void setPanelPoweredOff(bool off) { poweredOff() = off; }
bool panelPoweredOff() { return poweredOff(); }
QColor panelAccentNow() {
    return poweredOff() && Color::isDarkAppearance() ? qt(Color::gray(0.80)) : qt(panelAccent());
}
QColor panelAccentIn(const QWidget& widget) {
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        if (platform::widgetSaturation(*w) == 0.0) return panelAccentNow();
    return qt(panelAccent());
}
QColor panelOnAccentNow() { return qt(panelOnAccent()); }

Color panelStroke() { return panelDynamicColor(0.18, 0.08); }

Color panelCardFill() {
    return Color::dynamic(Color::sRGB(0.98, 0.98, 0.98, 0.98), Color::gray(1.0, 0.13));
}

namespace {
QFont font(double size, platform::FontWeight weight, bool monospacedDigits = false) {
    auto f = monospacedDigits ? platform::Font::monospacedDigitSystem(size, weight) : platform::Font::system(size, weight);
    return f.toQFont();
}
}  // namespace

QFont panelHeaderTitleFont() { return font(13, platform::FontWeight::semibold); }
QFont panelSectionTitleFont() { return font(11, platform::FontWeight::medium); }
QFont panelLabelFont() { return font(11, platform::FontWeight::semibold); }
QFont panelBodyFont() { return font(11, platform::FontWeight::regular); }
QFont panelCaptionFont() { return font(10, platform::FontWeight::regular); }
QFont panelValueFont() { return font(10, platform::FontWeight::regular, true); }

namespace {
// Lives as a child of its widget; Qt tells every widget of a new application palette, which the
// platform layer sets at each change of appearance.
class TokenStyleSheet final : public QObject {
public:
    TokenStyleSheet(QWidget* widget, std::function<QString()> css) : QObject(widget), css_(std::move(css)) {
        setObjectName(QStringLiteral("nwTokenStyleSheet"));
        widget->installEventFilter(this);
    }
    void setMaker(std::function<QString()> css) { css_ = std::move(css); }
    void apply(QWidget* widget) const { widget->setStyleSheet(css_()); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == parent())
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<QString()> css_;
};
}  // namespace

void setTokenStyleSheet(QWidget* widget, std::function<QString()> css) {
    auto* existing = dynamic_cast<TokenStyleSheet*>(
        widget->findChild<QObject*>(QStringLiteral("nwTokenStyleSheet"), Qt::FindDirectChildrenOnly));
    if (existing) existing->setMaker(std::move(css));
    else existing = new TokenStyleSheet(widget, std::move(css));
    existing->apply(widget);
}

QString tokenColorCss(const Color& color) { return QStringLiteral("color: ") + qt(color).name(QColor::HexArgb); }

void drawPanelFieldBackground(QPainter& p, const QRectF& rect) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(qt(panelFieldFill()));
    p.drawRoundedRect(rect, 5, 5);
    p.setPen(QPen(qt(panelFieldBorder()), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    p.restore();
}

}  // namespace nw
