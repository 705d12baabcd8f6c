#pragma once
// The ring a control draws while it holds the keyboard: 2 points wide, in the focus colour of the
// appearance shown, along the inside of the control's rect (the segmented controls' look).

class QWidget;

namespace nw::platform {

struct Rect;

/// Paints the ring over `widget` (from its paint event, after the control's own drawing) when the
/// widget has the keyboard focus; nothing otherwise.
void paintFocusRingIfFocused(QWidget& widget);

/// Draws the same ring along the inside of `rect` into the current graphics context (from the
/// draw of a view that draws itself).
void drawFocusRing(const Rect& rect, double radius = 5);

}  // namespace nw::platform
