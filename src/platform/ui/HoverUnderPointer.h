#pragma once
// Hover under a pointer at rest. Qt tells widgets that the pointer entered or left them when the
// pointer moves; a widget that scrolls, moves or grows under a pointer at rest (a list scrolled by
// the wheel, rows that close up after a delete, a section that opens above) hears nothing, and
// the widget that was there before keeps its hover. After widgets of a window under the pointer
// have moved or changed size, the window hears the pointer once more where it is, on the next
// turn of the event loop: enter and leave then reach the widgets that are under it now. After a
// pop-up closed, a widget that still counts the pointer as over it while it is elsewhere hears
// that the pointer left.

namespace nw::platform {

/// Installs the watch over the application's widgets; once per application, later calls do
/// nothing. Needs a QApplication.
void followPointerOverMovingWidgets();

}  // namespace nw::platform
