#pragma once
// The parts the smoothing and the modulation sections share: the row of six slot tiles (three
// position tiles, a thin separator, then pressure, tilt and rotation), a tile's chooser menu on
// the right click, and the strength row of an enabled slot (label, slider, percent).
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "panel/controls/PanelControls.h"
#include "panel/controls/PopupMenu.h"

namespace nw::slot_section {

// A slot's strength (or a modulation amount) as the pen gets it: the filters and the modulation
// take a stored value beyond 0...1 (a hand-edited settings file, an older preset) as the nearest
// end and one that is not a number as 0, so the tiles, sliders and percent show that, and a drag
// starts from it. The stored value stays as it is until the user sets another.
double shownStrength(double stored);

// Strength 0...1 as whole percent, truncated toward zero ("%lld"): 0.999 reads "99".
QString percentText(double strength);

// The tile row: `tiles` left to right, a separator after the third; bottom inset 0 while the
// section is expanded (rows follow), else 8.
QWidget* tileRow(const std::array<QWidget*, 6>& tiles, bool isExpanded);

// Gives `tile` a right-click menu of `entries` (built when it opens).
void attachContextMenu(QWidget* tile, std::function<std::vector<PopupMenuEntry>()> entries);

// One strength row, 18 pt high: the label in a `labelWidth` frame, the slider over 0...1 writing
// through `strength`, the percent in a `valueWidth` frame, and `trailing` (may be null).
QWidget* strengthRow(const QString& label, int labelWidth, PanelBinding<double> strength, int valueWidth,
                     QWidget* trailing = nullptr);

// The column of strength rows (spacing 6, 8 pt at the sides and the bottom).
QWidget* rowsColumn(const std::vector<QWidget*>& rows);

}  // namespace nw::slot_section
