#pragma once
// Saturation and opacity of a Qt widget that a panel view composes, with its children: drawn
// through one cached effect that re-renders only what changed. Saturation 0 turns every pixel
// into the grey of its own luminance, so texts keep their contrast; 1 and 1 remove the effect.
class QWidget;

namespace nw::platform {

void setWidgetSaturation(QWidget& widget, double saturation);
void setWidgetOpacity(QWidget& widget, double opacity);
double widgetSaturation(const QWidget& widget);
double widgetOpacity(const QWidget& widget);

}  // namespace nw::platform
