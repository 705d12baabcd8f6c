#pragma once
// The magnet row of the rulers and perspective sections: a button whose magnet image shows the
// strength (clicking it toggles between no pull and full pull), the strength's slider, and the
// strength in whole percent.
#include <QString>
#include <QWidget>
#include <string>

#include "panel/controls/PanelControls.h"

namespace nw::magnet {

// Each takes a strength that is no finite number for the settings' fallback, 1.
// "MAGNET_0" below 0.25, "MAGNET_1" below 0.5, "MAGNET_2" below 0.75, else "MAGNET_3".
std::string imageName(double strength);
// A click: above 0.5 to 0, otherwise (0.5 included) to 1.
double afterClick(double strength);
// "%.0f%%" of the strength in percent: 0.5 reads "50%", 0.996 "100%".
QString readOut(double strength);

inline constexpr const char* kHelp = "Magnet (click to toggle)";

// The row: the button, the slider (drawn active while `isActive`), the read-out; padded 8 pt at
// the sides and the bottom.
QWidget* row(PanelBinding<double> strength, bool isActive);

}  // namespace nw::magnet
