// The program's windows at their levels on a real desktop: shown, on top of what they should be,
// taking the clicks aimed at them, and keeping their native windows when their level changes.
#include <gtest/gtest.h>

#include <optional>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The panel at the left, the older bar at its default place (top centre).
NibwiseOptions withPanelAtTheLeftAndTheOlderBar() {
    return withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
        d.setBool("legacyMenuBar", true);
    });
}

// Most of a region shows a window's own drawing: neither the desktop nor black.
bool showsContent(const QImage& shot, const QRect& region) {
    return image::share(shot, region, kDesktopColour) < 0.1 && image::blackShare(shot, region) < 0.1 &&
           image::spread(shot, region) > 60;
}

// The largest part of `region` beside `cover` (all of it when they do not meet).
QRect uncoveredPart(const QRect& region, const QRect& cover) {
    if (!region.intersects(cover)) return region;
    const QRect parts[] = {
        QRect(region.left(), region.top(), cover.left() - region.left(), region.height()),
        QRect(cover.right() + 1, region.top(), region.right() - cover.right(), region.height()),
        QRect(region.left(), region.top(), region.width(), cover.top() - region.top()),
        QRect(region.left(), cover.bottom() + 1, region.width(), region.bottom() - cover.bottom()),
    };
    QRect best;
    for (const QRect& p : parts)
        if (p.isValid() && p.width() * p.height() > best.width() * best.height()) best = p;
    return best;
}

// The program started with the panel at the left over a frame, and its preferences opened from the
// panel's gear: both shown on the screen.
class WindowsOverTheGuides : public DesktopTest {
protected:
    struct Windows {
        XWindowInfo panel, overlay, guides, prefs;
    };

    std::optional<Windows> startWithThePreferencesOverTheGuides() {
        auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 300);
            d.setBool("powerEnabled", true);
            d.setBool("frameEnabled", true);
        }));
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        const auto overlay = nw.waitForWindowOfClass("Window");
        const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
        if (!panel || !overlay || !guides) {
            ADD_FAILURE() << "the panel, the overlay or the guides did not show\n" << nw.log();
            return std::nullopt;
        }
        waitForScreen([&](const QImage& s) { return showsContent(s, panel->geometry); });
        x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear
        const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        if (!prefs) {
            ADD_FAILURE() << "the gear did not open the preferences";
            return std::nullopt;
        }
        waitForScreen([&](const QImage& s) { return showsContent(s, prefs->geometry.adjusted(0, 30, 0, 0)); });
        return Windows{*panel, *overlay, *guides, *prefs};
    }
};

using WindowLevels = WindowsOverTheGuides;

TEST_F(WindowLevels, UpdateCheckAlertKeepsThePanelAndPreferencesShownInPlaceAndUsable) {
    startDesktop({.screen = QSize(1920, 1080)});
    auto& nw = startNibwise(withPanelAtTheLeftAndTheOlderBar());
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(panel && bar);
    const QRect barRow(bar->geometry.x() + 10, bar->geometry.y() + 170, 740, 44);
    waitForScreen([&](const QImage& s) { return showsContent(s, panel->geometry) && image::spread(s, barRow) > 60; });
    // The older preferences, from the bar's dial: in the middle of the screen.
    x().click(bar->geometry.topLeft() + QPoint(65, 192));
    const auto olderPrefs = nw.waitForWindowOfClass("MenuPreferencesWindow");
    ASSERT_TRUE(olderPrefs);
    // Shown on the screen (drawn, the window manager done with it) before the next click.
    waitForScreen([&](const QImage& s) { return image::spread(s, olderPrefs->geometry.adjusted(20, 40, -20, -20)) > 60; });
    // The preferences, from the panel's gear, moved by their title bar to the right of the older ones.
    x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear
    auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs);
    const QPoint title = prefs->geometry.topLeft() + QPoint(200, -8);
    const QPoint to(olderPrefs->geometry.right() + 10 + 200, 280 - 8);
    x().drag(title, to, 20);
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(prefs->id).left() > olderPrefs->geometry.right(); }, 5s))
        << "the preferences could not be moved aside";
    prefs->geometry = x().geometry(prefs->id);
    const QRect prefsContent = prefs->geometry.adjusted(0, 30, 0, 0);
    const QRect olderContent = olderPrefs->geometry.adjusted(20, 40, -20, -20);
    const auto allShown = [&](const QImage& s, const QRect& cover) {
        return showsContent(s, uncoveredPart(panel->geometry, cover)) && showsContent(s, uncoveredPart(prefsContent, cover)) &&
               image::spread(s, uncoveredPart(barRow, cover)) > 60 &&
               image::ink(s, uncoveredPart(olderContent, cover), s.pixel(olderContent.topLeft())) > 500;
    };
    const QImage before = waitForScreen([&](const QImage& s) { return allShown(s, QRect()); }, 10s, "before");
    ASSERT_TRUE(allShown(before, QRect())) << "not every window shows before the update check";
    EXPECT_TRUE(x().hasNetState(panel->id, "_NET_WM_STATE_ABOVE"));

    x().click(prefs->geometry.topLeft() + QPoint(391, 102));  // "Check for Updates"
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.id != panel->id && w.id != prefs->id && w.id != bar->id && w.id != olderPrefs->id &&
               w.geometry.size() != x().screenSize() && w.geometry.width() > 100;
    });
    ASSERT_TRUE(alert) << nw.log();
    // While the alert shows, the program's raised windows are at the normal level: the same
    // native windows, without the keep-above state, still on the screen.
    EXPECT_TRUE(x().waitUntil([&] { return !x().hasNetState(panel->id, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(alert->id, prefs->id); })) << "the alert is under the preferences";
    // The alert shows on the screen: its place no longer shows what was there before.
    const int alertArea = alert->geometry.width() * alert->geometry.height();
    const QImage during = waitForScreen([&](const QImage& s) {
        return image::changed(s, before, alert->geometry) > alertArea / 10 && allShown(s, alert->geometry);
    }, 10s, "during");
    EXPECT_GT(image::changed(during, before, alert->geometry), alertArea / 10);
    EXPECT_TRUE(showsContent(during, alert->geometry)) << "the alert is not on the screen";
    EXPECT_TRUE(allShown(during, alert->geometry)) << "a window of the program vanished during the alert";
    for (const auto& w : {*panel, *prefs, *bar, *olderPrefs}) EXPECT_TRUE(x().isViewable(w.id)) << w.role;

    x().activate(alert->id);
    x().waitUntil([&] { return x().activeWindow() == alert->id; }, 5s);
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); })) << "the alert did not close";

    // Afterwards: the same windows at their levels again, where they were, and usable.
    EXPECT_TRUE(x().waitUntil([&] { return x().hasNetState(panel->id, "_NET_WM_STATE_ABOVE"); }));
    for (const auto& w : {*panel, *prefs, *bar, *olderPrefs})
        EXPECT_TRUE(x().waitUntil([&] { return x().isViewable(w.id); })) << w.role << " closed after the alert";
    const QImage after = waitForScreen([&](const QImage& s) { return allShown(s, QRect()); }, 10s, "after");
    EXPECT_TRUE(allShown(after, QRect())) << "a window of the program vanished after the alert";
    // A click on a section row of the panel opens the section: the panel grows downwards, in place.
    x().click(panel->geometry.topLeft() + QPoint(60, 142));
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).height() > panel->geometry.height(); }))
        << "the panel did not take the click";
    const QRect grown = x().geometry(panel->id);
    EXPECT_EQ(grown.topLeft(), panel->geometry.topLeft()) << "the panel moved after the alert";
    EXPECT_EQ(grown.width(), panel->geometry.width());
    EXPECT_LT(grown.height(), x().screenSize().height() - 100) << "the panel docked after the alert";
    // The preferences take a click: the Applications tab.
    const QImage beforeTab = screenshot();
    x().click(prefs->geometry.topLeft() + QPoint(244, 24));
    EXPECT_GT(image::changed(waitForScreen([&](const QImage& s) { return image::changed(s, beforeTab, prefsContent) > 1000; }),
                             beforeTab, prefsContent), 1000) << "the preferences did not take the click";
    // The bar takes a click: its presets popover opens.
    x().click(bar->geometry.topLeft() + QPoint(703, 192));
    EXPECT_TRUE(nw.waitForWindowOfClass("PopoverWindow", 5s)) << "the bar did not take the click";
    // The older preferences take a click: their close button closes them.
    x().click(olderPrefs->geometry.topLeft() + QPoint(17, 14));
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(olderPrefs->id); }, 5s))
        << "the older preferences did not take the click";
}

// After the update check's alert, which lowers the program's raised windows and raises them again,
// every window the program shows is still its own to the window system: the preferences closed and
// opened again come back as the same native window, and each window of the program is named after
// its class, kept above the other programs' windows and above the guides.
TEST_F(WindowLevels, AfterTheUpdateCheckEveryWindowOfTheProgramIsStillItsOwn) {
    startDesktop({.compositor = false});
    auto& other = startOtherProgram("Canvas", qRgb(0x66, 0x66, 0x99), QRect(40, 40, 900, 700));
    const auto windows = startWithThePreferencesOverTheGuides();
    ASSERT_TRUE(windows);
    auto& nw = nibwise();
    // Named references, not a structured binding: lambdas below use them (clang 14 lets a lambda
    // capture no structured binding).
    const XWindowInfo &panel = windows->panel, &overlay = windows->overlay, &guides = windows->guides,
                      &prefs = windows->prefs;
    x().click(prefs.geometry.topLeft() + QPoint(244, 24));  // "Applications"
    ASSERT_TRUE(x().roundTripWith(prefs.id));
    x().click(prefs.geometry.topLeft() + QPoint(391, 102));  // "Check for Updates"
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.role.empty() && !w.overrideRedirect && w.geometry.width() > 100 && w.geometry.size() != x().screenSize();
    });
    ASSERT_TRUE(alert) << nw.log();
    ASSERT_TRUE(x().waitUntil([&] { return !x().hasNetState(prefs.id, "_NET_WM_STATE_ABOVE"); }))
        << "the preferences kept their keep-above state under the alert";
    x().activate(alert->id);
    x().waitUntil([&] { return x().activeWindow() == alert->id; }, 5s);
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); })) << "the alert did not close";
    ASSERT_TRUE(x().waitUntil([&] { return x().hasNetState(prefs.id, "_NET_WM_STATE_ABOVE"); }))
        << "the preferences are not raised again after the alert";

    // Closed with their command, then opened again from the gear.
    x().activate(prefs.id);
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == prefs.id; }, 5s)) << "the preferences have no keyboard";
    ASSERT_TRUE(x().roundTripWith(prefs.id));
    x().pressKeys("ctrl+w");
    if (!x().waitUntil([&] { return !x().isViewable(prefs.id); }, 5s)) x().pressKeys("ctrl+w");  // see PreferencesOnSmallScreens
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs.id); }, 5s)) << "the close command did not close them";
    x().click(panel.geometry.topLeft() + QPoint(175, 22));
    const auto shown = nw.waitForWindow([&](const XWindowInfo& w) {
        return !w.overrideRedirect && w.id != panel.id && w.geometry.width() > 300 && w.geometry.size() != x().screenSize();
    });
    ASSERT_TRUE(shown) << "the gear did not open the preferences again";
    EXPECT_EQ(shown->id, prefs.id) << "the preferences came back as another native window";

    // Every window of the program that the window manager handles is named after its class, and
    // those that stand above the others (the panel, the preferences) are kept above, over the other
    // program's window and over the guides.
    const auto known = [&] {
        for (const auto& w : nw.windows()) {
            if (!w.viewable || w.overrideRedirect) continue;
            if (w.role.empty()) return false;
            if (w.role != "V4PanelWindow" && w.role != "V4PrefsWindow") continue;
            if (!x().hasNetState(w.id, "_NET_WM_STATE_ABOVE") || !x().isAbove(w.id, other.window()) ||
                !x().isAbove(w.id, overlay.id) || !x().isAbove(w.id, guides.id))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(x().waitUntil(known, 5s)) << [&] {
        std::string s;
        for (const auto& w : nw.windows())
            if (w.viewable && !w.overrideRedirect)
                s += std::to_string(w.id) + " role \"" + w.role + "\" above " +
                     (x().hasNetState(w.id, "_NET_WM_STATE_ABOVE") ? "yes" : "no") + " over the guides " +
                     (x().isAbove(w.id, guides.id) ? "yes" : "no") + "\n";
        return s;
    }();
    EXPECT_FALSE(nw.logContains("[Window] Natives Fenster neu erzeugt")) << nw.log();
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// An alert of the program stays above the guides' overlay when the panel is brought forward over
// it (a click on the panel, a pager): the overlay goes under every window of the program that
// stands above the others, the alerts included, with and without a compositing manager.
class AlertOverGuides : public DesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AlertOverGuides, StaysAboveTheOverlayWhenThePanelComesForward) {
    startDesktop({.compositor = GetParam()});
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
    });
    // A document that cannot be read: the program says so in an alert.
    options.arguments.push_back((session().folder() / "missing.nwv3").string());
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto overlay = nw.waitForWindowOfClass("Window");
    ASSERT_TRUE(panel && overlay) << nw.log();
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.role.empty() && !w.overrideRedirect && w.geometry.width() > 100 && w.geometry.size() != x().screenSize();
    });
    ASSERT_TRUE(alert) << nw.log();
    ASSERT_TRUE(x().waitUntil([&] { return x().isAbove(alert->id, overlay->id); })) << "the alert showed under the overlay";

    // Asked again where the alert, shown meanwhile, came in front of it.
    const bool forward = x().waitUntil([&] {
        if (x().isAbove(panel->id, alert->id)) return true;
        x().activate(panel->id);
        return x().waitUntil([&] { return x().isAbove(panel->id, alert->id); }, 1s);
    });
    ASSERT_TRUE(forward) << "the window manager did not bring the panel forward";
    ASSERT_TRUE(x().roundTripWith(panel->id));  // the program has seen the new order
    EXPECT_FALSE(x().waitUntil([&] { return !x().isAbove(alert->id, overlay->id); }, 1s))
        << "the alert went under the overlay";
    EXPECT_TRUE(x().isAbove(panel->id, overlay->id));
}

INSTANTIATE_TEST_SUITE_P(Desktops, AlertOverGuides, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Compositor" : "NoCompositor");
                         });

// While the update check's alert shows, the panel and the preferences are at the normal level (the
// alert shows above them), and the guides still do not cover them: the overlay goes under them,
// over every other program's window. Another program brought in front of them has the guides over
// it, and once the alert is dismissed the windows are back above the overlay.
class GuidesUnderLoweredWindows : public WindowsOverTheGuides, public ::testing::WithParamInterface<bool> {};

TEST_P(GuidesUnderLoweredWindows, WhileTheUpdateCheckAlertShows) {
    startDesktop({.compositor = GetParam()});
    const auto windows = startWithThePreferencesOverTheGuides();
    ASSERT_TRUE(windows);
    auto& nw = nibwise();
    const XWindowInfo &panel = windows->panel, &overlay = windows->overlay, &guides = windows->guides,
                      &prefs = windows->prefs;
    const auto under = [&](const XWindowInfo& w) {
        return x().isAbove(w.id, overlay.id) && x().isAbove(w.id, guides.id);
    };
    ASSERT_TRUE(x().waitUntil([&] { return under(panel) && under(prefs); })) << "the guides cover the program's windows";

    x().click(prefs.geometry.topLeft() + QPoint(391, 102));  // "Check for Updates"
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.role.empty() && !w.overrideRedirect && w.geometry.width() > 100 && w.geometry.size() != x().screenSize();
    });
    ASSERT_TRUE(alert) << nw.log();
    ASSERT_TRUE(x().waitUntil([&] { return !x().hasNetState(panel.id, "_NET_WM_STATE_ABOVE"); }))
        << "the panel was not lowered for the alert";
    ASSERT_TRUE(x().waitUntil([&] { return x().isAbove(alert->id, prefs.id) && x().isAbove(alert->id, panel.id); }));
    ASSERT_TRUE(x().roundTripWith(panel.id));  // the program has seen the new order
    EXPECT_TRUE(x().waitUntil([&] { return under(panel) && under(prefs); })) << "the guides cover the lowered windows";
    EXPECT_FALSE(x().waitUntil([&] { return !under(panel) || !under(prefs); }, 1s))
        << "the guides went over the lowered windows";
    EXPECT_TRUE(x().isAbove(alert->id, overlay.id)) << "the guides cover the alert";

    // Another program brought in front of the lowered panel: the guides are over it, as over any.
    auto& other = startOtherProgram("Sketch", qRgb(0x33, 0x66, 0x99),
                                    QRect(panel.geometry.left() + 40, panel.geometry.top() + 20, 400, 300));
    ASSERT_TRUE(other.started());
    const bool inFront = x().waitUntil([&] {
        if (x().isAbove(other.window(), panel.id)) return true;
        x().activate(other.window());
        return x().waitUntil([&] { return x().isAbove(other.window(), panel.id); }, 1s);
    });
    ASSERT_TRUE(inFront) << "the window manager did not bring the other program forward";
    ASSERT_TRUE(x().roundTripWith(panel.id));
    EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(overlay.id, other.window()) && x().isAbove(guides.id, other.window()); }))
        << "the guides went under another program's window";
    EXPECT_TRUE(x().isAbove(alert->id, overlay.id)) << "the guides cover the alert";

    // The other program was given the keyboard as it came: the alert is asked for it until it has it.
    ASSERT_TRUE(x().waitUntil([&] {
        if (x().activeWindow() == alert->id) return true;
        x().activate(alert->id);
        return x().waitUntil([&] { return x().activeWindow() == alert->id; }, 1s);
    })) << "the alert did not take the keyboard";
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); })) << "the alert did not close";
    ASSERT_TRUE(x().waitUntil([&] { return x().hasNetState(panel.id, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(x().waitUntil([&] { return under(panel) && under(prefs) && x().isAbove(overlay.id, other.window()); }))
        << "the guides are not between the program's windows and the other program's";
}

INSTANTIATE_TEST_SUITE_P(Desktops, GuidesUnderLoweredWindows, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Compositor" : "NoCompositor");
                         });

}  // namespace
}  // namespace nw::e2e
