// The program's windows at their levels on a real desktop: shown, on top of what they should be,
// taking the clicks aimed at them, and keeping their native windows when their level changes.
#include <gtest/gtest.h>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The panel at the left, beside where the preferences open.
NibwiseOptions withPanelAtTheLeft() {
    NibwiseOptions o;
    o.defaults = [](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    };
    return o;
}

// Most of a region shows a window's own drawing: neither the desktop nor black.
bool showsContent(const QImage& shot, const QRect& region) {
    return image::share(shot, region, kDesktopColour) < 0.1 && image::blackShare(shot, region) < 0.1 &&
           image::spread(shot, region) > 60;
}

using WindowLevels = DesktopTest;

TEST_F(WindowLevels, UpdateCheckAlertKeepsThePanelAndPreferencesShownInPlaceAndUsable) {
    startDesktop();
    auto& nw = startNibwise(withPanelAtTheLeft());
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    waitForScreen([&](const QImage& s) { return showsContent(s, panel->geometry); });
    x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear
    const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs);
    const QRect prefsContent = prefs->geometry.adjusted(0, 30, 0, 0);
    ASSERT_TRUE(showsContent(waitForScreen([&](const QImage& s) {
        return showsContent(s, panel->geometry) && showsContent(s, prefsContent);
    }, 10s, "before"), prefsContent));
    EXPECT_TRUE(x().hasNetState(panel->id, "_NET_WM_STATE_ABOVE"));

    x().click(prefs->geometry.topLeft() + QPoint(391, 102));  // "Check for Updates"
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.id != panel->id && w.id != prefs->id && w.geometry.size() != x().screenSize() && w.geometry.width() > 100;
    });
    ASSERT_TRUE(alert) << nw.log();
    // While the alert shows, the program's raised windows are at the normal level: the same
    // native windows, without the keep-above state, still on the screen.
    EXPECT_TRUE(x().waitUntil([&] { return !x().hasNetState(panel->id, "_NET_WM_STATE_ABOVE"); }));
    const QImage during = waitForScreen([&](const QImage& s) {
        return showsContent(s, alert->geometry) && showsContent(s, panel->geometry);
    }, 10s, "during");
    EXPECT_TRUE(showsContent(during, alert->geometry)) << "the alert is not on the screen";
    EXPECT_TRUE(showsContent(during, panel->geometry)) << "the panel vanished during the alert";
    EXPECT_TRUE(x().isViewable(panel->id));
    EXPECT_TRUE(x().isViewable(prefs->id));

    x().activate(alert->id);
    x().waitUntil([&] { return x().activeWindow() == alert->id; }, 5s);
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); })) << "the alert did not close";

    // Afterwards: the same windows at their levels again, where they were, and usable.
    EXPECT_TRUE(x().waitUntil([&] { return x().hasNetState(panel->id, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(x().isViewable(panel->id));
    EXPECT_TRUE(x().isViewable(prefs->id));
    EXPECT_EQ(x().geometry(panel->id), panel->geometry);
    const QImage after = waitForScreen([&](const QImage& s) {
        return showsContent(s, panel->geometry) && showsContent(s, prefsContent);
    });
    EXPECT_TRUE(showsContent(after, panel->geometry));
    EXPECT_TRUE(showsContent(after, prefsContent));
    // A click on a section row of the panel opens the section: the panel grows.
    x().click(panel->geometry.topLeft() + QPoint(60, 142));
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).height() > panel->geometry.height(); }))
        << "the panel did not take the click";
}

}  // namespace
}  // namespace nw::e2e
