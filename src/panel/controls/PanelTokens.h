#pragma once
// The panel's look in one place: translucent greys that follow the appearance, the accent
// colour for everything switched on, the small system fonts, and the field background. Every
// panel view takes its colours and fonts from here.
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

class QPainter;
class QRectF;
class QWidget;

namespace nw {

// White at `darkAlpha` in the dark appearance, black at `lightAlpha` otherwise.
platform::Color panelDynamicColor(double darkAlpha, double lightAlpha);

const platform::Color& panelAccent();
// What is drawn on the accent: white in the light appearance, dark in the dark one.
const platform::Color& panelOnAccent();
const platform::Color& panelPrimaryText();
const platform::Color& panelSecondaryText();
const platform::Color& panelTileIcon();
const platform::Color& panelTileFill();
const platform::Color& panelTileHoverFill();
const platform::Color& panelSliderTrack();
const platform::Color& panelSliderTick();
const platform::Color& panelFieldFill();
const platform::Color& panelFieldBorder();
// Warnings (the header's hint while connecting) and failures (a recording that could not be
// saved): orange and red, darker in the light appearance so that small text stays readable.
const platform::Color& panelWarningText();
const platform::Color& panelFailureText();
// Built anew where it is drawn (dark 0.18, light 0.08).
platform::Color panelStroke();
// The fill of a section card and of a detached section's frame.
platform::Color panelCardFill();

QFont panelHeaderTitleFont();
QFont panelSectionTitleFont();
QFont panelLabelFont();
QFont panelBodyFont();
QFont panelCaptionFont();
QFont panelValueFont();

// The colour's value for the current appearance.
inline QColor qt(const platform::Color& c) { return c.toQColor(); }

// What is switched on, as drawn now. While the power is off the panel shows no colour at all: in
// the dark appearance what is switched on is then drawn light grey, with its content dark as on
// the accent, so that it stands out from what is not by 3:1 and more. The panel views say when
// the power goes off or on (main thread).
void setPanelPoweredOff(bool off);
bool panelPoweredOff();
QColor panelAccentNow();
// The accent as drawn inside `widget`: panelAccentNow() within the panel's greyed pictures, the
// accent itself in a window the power leaves in colour (the preferences).
QColor panelAccentIn(const QWidget& widget);
QColor panelOnAccentNow();

// A style sheet holds colours as values: `css` makes the widget's sheet from the tokens now and
// again after every change of appearance, for as long as the widget lives. A later call for the
// same widget replaces the earlier maker.
void setTokenStyleSheet(QWidget* widget, std::function<QString()> css);
// "color: <colour>" for a token's current value.
QString tokenColorCss(const platform::Color& color);

// The number fields' background: a 5 pt rounded rectangle filled panelFieldFill with a 1 pt inner
// border of panelFieldBorder.
void drawPanelFieldBackground(QPainter& painter, const QRectF& rect);

}  // namespace nw
