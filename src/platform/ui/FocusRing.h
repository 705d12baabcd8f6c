#pragma once
// The ring a control draws while it holds the keyboard: 2 points wide, in the focus colour of the
// appearance shown, along the inside of the control's rect (the segmented controls' look).

class QWidget;

namespace nw::platform {

/// Paints the ring over `widget` (from its paint event, after the control's own drawing) when the
/// widget has the keyboard focus; nothing otherwise.
void paintFocusRingIfFocused(QWidget& widget);

}  // namespace nw::platform
