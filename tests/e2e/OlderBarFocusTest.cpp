// The older bar gives the keyboard focus back to the program the user draws in: a click in the
// bar makes the bar's window active, and once the pointer has left the bar the window manager is
// asked to activate the drawing program's window again - with automatic focus switching on only.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

class OlderBarFocus : public DesktopTest {
protected:
    // The window manager's active window (_NET_ACTIVE_WINDOW of the root).
    XWindowId activeWindow() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XWindowId active = 0;
        if (XGetWindowProperty(x().display(), x().root(), x().atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32 && count == 1)
            active = static_cast<XWindowId>(*reinterpret_cast<const unsigned long*>(data));
        if (data) XFree(data);
        return active;
    }
    bool waitForActive(XWindowId window, std::chrono::milliseconds timeout) {
        return x().waitUntil([&] { return activeWindow() == window; }, timeout);
    }

    // The drawing program in front, then the bar clicked and left; true when the focus came back.
    bool focusReturnsAfterLeavingTheBar(bool automaticFocusSwitching) {
        startDesktop({.compositor = false});
        auto& drawing = startOtherProgram("Drawing", qRgb(200, 70, 60), QRect(80, 520, 700, 250));
        NibwiseOptions options;
        options.defaults = [automaticFocusSwitching](platform::UserDefaults& d) {
            d.setBool("legacyMenuBar", true);
            d.setBool("automaticFocusSwitching", automaticFocusSwitching);
        };
        auto& nw = startNibwise(options);
        const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
        EXPECT_TRUE(bar) << nw.log();
        if (!bar) return false;
        x().activate(drawing.window());
        EXPECT_TRUE(waitForActive(drawing.window(), 5s)) << "the drawing program is in front before the click";

        // A click on the bar row's background, between the power switch and the first stage button.
        const QPoint row(bar->geometry.x() + 136, bar->geometry.y() + 167 + 25);
        x().movePointer(row);
        x().click(row);
        EXPECT_TRUE(waitForActive(bar->id, 5s)) << "a click on the bar makes its window active";
        // Out of the bar's band, well below the row.
        x().movePointer(QPoint(row.x(), row.y() + 160));
        x().movePointer(QPoint(row.x() + 4, row.y() + 300));
        const bool returned = waitForActive(drawing.window(), automaticFocusSwitching ? 5s : 1500ms);
        screenshot();
        return returned;
    }
};

TEST_F(OlderBarFocus, LeavingTheBarGivesTheFocusBackWithAutomaticSwitchingOn) {
    EXPECT_TRUE(focusReturnsAfterLeavingTheBar(true)) << nibwise().log();
    EXPECT_TRUE(nibwise().logContains("Fokus zurück an Fenster"));
}

TEST_F(OlderBarFocus, LeavingTheBarKeepsTheFocusWithAutomaticSwitchingOff) {
    EXPECT_FALSE(focusReturnsAfterLeavingTheBar(false));
}

}  // namespace
}  // namespace nw::e2e
