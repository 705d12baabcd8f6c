/*
 * Sets the panel up once, in its constructor; the frame given here is provisional, since the
 * controller fits the height and the origin afterwards.
 */
#include "preferences/V4PrefsWindow.h"

#include "platform/ui/Color.h"

namespace nw {

using namespace platform;

V4PrefsWindow::V4PrefsWindow()
    : Panel({0, 0, kInitialWidth, kInitialHeight},
            WindowStyle::titled | WindowStyle::closable | WindowStyle::utilityWindow | WindowStyle::nonactivatingPanel) {
    setTitle("Nibwise! Preferences");
    setOpaque(false);
    setBackgroundColor(Color::windowBackgroundColor());
    setMovableByWindowBackground(true);
    setHasShadow(true);
    // The controller puts the colour panel one level above this one.
    setLevel(windowLevelForKey(WindowLevelKey::overlay));
    setCollectionBehavior(CollectionBehavior::canJoinAllSpaces);
    setFloatingPanel(true);  // after the level: the panel keeps the overlay level
    setBecomesKeyOnlyIfNeeded(true);
    setHidesOnDeactivate(false);
}

}  // namespace nw
