// The preferences window on a real desktop: choosing an application, from the running programs
// or through the file dialog, adds it and leaves the preferences open and the panel where it was;
// the file dialog and the colour panel show above the preferences that opened them.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "e2e/support/ScreenReading.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

std::string spans(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Most of a region shows a window's own drawing: neither the desktop nor black.
bool drawsItself(const QImage& shot, const QRect& region) {
    return image::share(shot, region, kDesktopColour) < 0.1 && image::blackShare(shot, region) < 0.1 &&
           image::spread(shot, region) > 60;
}

class Preferences : public DesktopTest {
protected:
    // The panel at the left, the preferences opened from its gear on the Applications tab (with
    // `more` settings, and the program keeping its ink marks where asked).
    void openApplicationsTab(std::function<void(platform::UserDefaults&)> more = {}, bool inkMarks = false) {
        NibwiseOptions started = withDefaults([&](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 300);
            if (more) more(d);
        });
        auto& nw = startNibwise(inkMarks ? withInkMarks(std::move(started)) : std::move(started));
        panel = nw.waitForWindowOfClass("V4PanelWindow");
        ASSERT_TRUE(panel) << nw.log();
        waitForScreen([&](const QImage& s) { return drawsItself(s, panel->geometry); });
        x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear
        prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        ASSERT_TRUE(prefs) << "the gear did not open the preferences";
        const QImage options = waitForScreen([&](const QImage& s) { return drawsItself(s, prefs->geometry.adjusted(0, 30, 0, 0)); });
        x().click(prefs->geometry.topLeft() + QPoint(244, 24));  // "Applications"
        waitForScreen([&](const QImage& s) { return image::changed(s, options, listArea()) > 1000; });
        prefs->geometry = x().geometry(prefs->id);  // the tab's own height
    }

    // The panel at the left and the preferences opened from its gear, without a compositor.
    void openPreferences(std::function<void(platform::UserDefaults&)> more = {}, QSize screen = QSize(1280, 800)) {
        startDesktop({.compositor = false, .screen = screen});
        auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 300);
            if (more) more(d);
        }));
        panel = nw.waitForWindowOfClass("V4PanelWindow");
        ASSERT_TRUE(panel) << nw.log();
        waitForScreen([&](const QImage& s) { return drawsItself(s, panel->geometry); });
        x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear
        prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        ASSERT_TRUE(prefs) << "the gear did not open the preferences";
        ASSERT_TRUE(waitUntilIdle());
    }
    QPoint indicatorWell() { return x().geometry(prefs->id).topLeft() + QPoint(434, 342); }
    // The colour panel once it shows (after a click on a well).
    std::optional<XWindowInfo> shownColourPanel() {
        return nibwise().waitForWindow([](const XWindowInfo& w) { return w.title == "Colors" && w.viewable; }, 5s);
    }

    QRect listArea() const { return QRect(prefs->geometry.topLeft() + QPoint(21, 355), QSize(598, 198)); }
    // The list's rows are 35 px apart; a row shows when its name has ink.
    bool showsRow(const QImage& shot, int row) const {
        const QRect name(listArea().topLeft() + QPoint(36, 4 + 35 * row), QSize(200, 16));
        return image::ink(shot, name, shot.pixel(name.topRight() + QPoint(40, 0))) > 40;
    }

    // "+", then the menu's item `index` (0: the file dialog, 1: the first running program).
    void chooseFromAddMenu(int index) {
        x().click(prefs->geometry.topLeft() + QPoint(607, 335));
        const auto menu =
            nibwise().waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.width() > 50; });
        ASSERT_TRUE(menu) << "the add menu did not open";
        const QPoint item = menu->geometry.topLeft() + QPoint(70, index == 0 ? 10 : 34 + 22 * (index - 1));
        waitForScreen([&](const QImage& s) { return drawsItself(s, menu->geometry); });
        x().click(item);
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(menu->id); }, 5s)) << "the menu stayed open";
    }

    void expectPreferencesAndPanelWhereTheyWere() {
        EXPECT_TRUE(x().isViewable(prefs->id)) << "the preferences closed";
        EXPECT_TRUE(x().isViewable(panel->id));
        EXPECT_EQ(x().geometry(panel->id), panel->geometry) << "the panel moved";
        EXPECT_EQ(x().geometry(prefs->id), prefs->geometry) << "the preferences moved";
    }

    std::optional<XWindowInfo> panel, prefs;
};

TEST_F(Preferences, ChoosingAnApplicationAddsItAndLeavesThePreferencesAndThePanelWhereTheyWere) {
    startDesktop();
    startOtherProgram("Drawing", qRgb(0x99, 0x33, 0x33), QRect(700, 420, 500, 300));
    ASSERT_NO_FATAL_FAILURE(openApplicationsTab());
    auto& nw = nibwise();

    // A running program, from the menu.
    ASSERT_NO_FATAL_FAILURE(chooseFromAddMenu(1));
    const QImage chosen = waitForScreen([&](const QImage& s) { return showsRow(s, 1); }, 10s, "running");
    EXPECT_TRUE(showsRow(chosen, 1)) << "the running program was not added";
    // Whatever the menu's closing sends has arrived once the window manager has answered.
    x().sync();
    expectPreferencesAndPanelWhereTheyWere();

    // An installed application, through the file dialog: it shows over the preferences.
    const auto entries = session().folder() / "data" / "applications";
    std::filesystem::create_directories(entries);
    std::ofstream(entries / "org.example.Sketch.desktop") << "[Desktop Entry]\nType=Application\nName=Sketch\nExec=true\n";
    const QImage beforeDialog = screenshot("before-dialog");
    ASSERT_NO_FATAL_FAILURE(chooseFromAddMenu(0));
    const auto dialog = nw.waitForWindow([&](const XWindowInfo& w) {
        return !w.overrideRedirect && w.id != prefs->id && w.id != panel->id && w.geometry.width() > 200 &&
               w.geometry.size() != x().screenSize();
    });
    ASSERT_TRUE(dialog) << "no file dialog";
    const QRect dialogArea = dialog->geometry.adjusted(8, 8, -8, -8);
    const QImage shown = waitForScreen([&](const QImage& s) {
        return image::changed(s, beforeDialog, dialogArea) > dialogArea.width() * dialogArea.height() / 4 &&
               drawsItself(s, dialogArea);
    }, 10s, "dialog");
    EXPECT_TRUE(x().isAbove(dialog->id, prefs->id)) << "the file dialog opened under the preferences";
    EXPECT_GT(image::changed(shown, beforeDialog, dialogArea), dialogArea.width() * dialogArea.height() / 4)
        << "the file dialog is not on the screen";
    EXPECT_GT(image::ink(shown, dialogArea, shown.pixel(dialogArea.topLeft() + QPoint(4, 40))), 2000)
        << "the file dialog shows no content";
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == dialog->id; }, 5s)) << "the dialog has no keyboard";
    x().typeText((entries / "org.example.Sketch.desktop").string() + "\n");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(dialog->id); }, 10s)) << "the dialog stayed open";
    const QImage added = waitForScreen([&](const QImage& s) { return showsRow(s, 2); }, 10s, "added");
    EXPECT_TRUE(showsRow(added, 2)) << "the application chosen in the dialog was not added";
    x().sync();
    expectPreferencesAndPanelWhereTheyWere();
    // Nothing of the dialog stays behind (its name completion's list).
    EXPECT_TRUE(x().waitUntil([&] {
        const auto windows = nw.windows();
        return std::none_of(windows.begin(), windows.end(), [&](const XWindowInfo& w) { return w.viewable && isPopUp(w); });
    }, 5s)) << "a pop-up of the dialog stayed on the screen";

    ASSERT_TRUE(nw.quit());
    const auto stored = nw.storedDefaults().stringArrayForKey("appChooserBundleIDs");
    ASSERT_TRUE(stored);
    EXPECT_NE(std::find(stored->begin(), stored->end(), "nwtest_window"), stored->end());
    EXPECT_NE(std::find(stored->begin(), stored->end(), "org.example.Sketch"), stored->end());
}

// On the small screens of many laptops the whole preferences window, the window manager's frame
// with its title bar and close button included, lies within the work area for every tab: the
// first one shown and each one chosen after a shorter or a taller one.
// The colour panel opened from a colour well of the preferences belongs to them: a click in the
// preferences brings them forward and the colour panel with them, above them, where a hand reaches
// it (it went behind them, the well still showing it active).
TEST_F(Preferences, TheColourPanelStaysAboveThePreferencesAClickBringsForward) {
    openPreferences();
    if (HasFatalFailure()) return;
    auto& nw = nibwise();
    x().click(indicatorWell());
    const auto colours = shownColourPanel();
    ASSERT_TRUE(colours) << "the colour well opened no colour panel";
    ASSERT_TRUE(waitUntilIdle());
    const auto framed = [&] { return x().geometry(x().info(colours->id).value_or(*colours).topLevel); };
    EXPECT_TRUE(x().isAbove(colours->id, prefs->id)) << "the colour panel opened under the preferences";

    // A click on a lower corner of the preferences clear of the colour panel (left of the scroll bar).
    const QRect p = x().geometry(prefs->id);
    QPoint inThePreferences(p.left() + 12, p.bottom() - 12);
    if (framed().contains(inThePreferences)) inThePreferences = QPoint(p.right() - 40, p.bottom() - 12);
    ASSERT_FALSE(framed().contains(inThePreferences));
    x().click(inThePreferences);
    ASSERT_TRUE(waitUntilIdle());
    expectShownAbove(colours->id, prefs->id, "the colour panel");
    screenshot("clicked");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// Closed by Escape or by the close button of its title bar, the colour panel leaves the well it
// was opened from inactive: one click on the well opens it again (it took two, the first only
// letting go of the panel no longer shown), where it was (it came back a title bar lower).
TEST_F(Preferences, TheColourPanelClosedByEscapeOrItsCloseButtonOpensAgainAtOneClick) {
    openPreferences();
    if (HasFatalFailure()) return;
    x().click(indicatorWell());
    auto colours = shownColourPanel();
    ASSERT_TRUE(colours) << "the colour well opened no colour panel";
    ASSERT_TRUE(waitUntilIdle());
    const auto frameOf = [&](const XWindowInfo& w) { return x().geometry(x().info(w.id).value_or(w).topLevel); };
    const QRect opened = frameOf(*colours);
    x().activate(colours->id);  // the keys go to the panel, as after a click in it
    ASSERT_TRUE(x().waitUntil([&] { return x().inputFocus() != 0 && x().isInside(x().inputFocus(), colours->topLevel); }));
    x().pressKeys("Escape");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(colours->id); })) << "Escape left the colour panel open";
    ASSERT_TRUE(waitUntilIdle());

    x().click(indicatorWell());
    colours = shownColourPanel();
    ASSERT_TRUE(colours) << "one click on the well after Escape opened no colour panel";
    ASSERT_TRUE(waitUntilIdle());
    const QRect frame = frameOf(*colours);
    EXPECT_EQ(frame.topLeft(), opened.topLeft()) << "the colour panel opened again elsewhere";
    // The window manager's close button: the rightmost of the title bar.
    const int titleHeight = x().geometry(colours->id).top() - frame.top();
    ASSERT_GT(titleHeight, 8) << "the colour panel has no title bar";
    screenshot("before-close");
    x().click(QPoint(frame.right() - titleHeight / 2, frame.top() + titleHeight / 2));
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(colours->id); })) << "the close button left the colour panel open";
    ASSERT_TRUE(waitUntilIdle());

    x().click(indicatorWell());
    colours = shownColourPanel();
    ASSERT_TRUE(colours) << "one click on the well after the close button opened no colour panel";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(frameOf(*colours).topLeft(), opened.topLeft()) << "the colour panel opened again elsewhere";
    EXPECT_TRUE(nibwise().quit()) << nibwise().log();
}

// The colour wells in either appearance. The Frame and Grid wells' edge stands out 3:1 from the
// window even when they hold the window's own colour, and so does an active well's blue ring. The
// colour panel a well opens leaves that well, its opacity slider and the program's floating panel
// in sight (it opened centred over the preferences, over the wells; then over the floating panel);
// once the user has moved the panel, it opens again where they put it.
class ColourWells : public Preferences, public ::testing::WithParamInterface<int> {
protected:
    // The well (its centre) and its line with the opacity slider below, on the screen.
    struct WellPlace {
        const char* name;
        QPoint centre;
        QRect group;
    };
    std::vector<WellPlace> wells() {
        const QPoint p = x().geometry(prefs->id).topLeft();
        return {{"Indicator", p + QPoint(434, 342), QRect(p + QPoint(340, 329), QSize(265, 58))},
                {"Frame", p + QPoint(434, 405), QRect(p + QPoint(340, 392), QSize(265, 58))},
                {"Grid", p + QPoint(434, 468), QRect(p + QPoint(340, 455), QSize(265, 58))}};
    }
    QRect panelFrame(const XWindowInfo& colours) { return x().geometry(x().info(colours.id).value_or(colours).topLevel); }
    void closePanel(const XWindowInfo& colours) {
        const QRect frame = panelFrame(colours);
        const int titleHeight = x().geometry(colours.id).top() - frame.top();
        x().click(QPoint(frame.right() - titleHeight / 2, frame.top() + titleHeight / 2));
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(colours.id); })) << "the colour panel stayed open";
        ASSERT_TRUE(waitUntilIdle());
    }
};

TEST_P(ColourWells, ShowTheirEdgeAndStayInSightWhileTheColourPanelIsOpen) {
    const bool dark = GetParam() == 1;
    // The Frame and Grid wells hold the window's background colour: only their edge tells them
    // from the window.
    const double window = dark ? 0.196 : 0.925;
    openPreferences([&](platform::UserDefaults& d) {
        d.setInteger("skinMode", GetParam());
        for (const char* key : {"frameColorR", "frameColorG", "frameColorB", "gridColorR", "gridColorG", "gridColorB"})
            d.setDouble(key, window);
    });
    if (HasFatalFailure()) return;
    const QImage before = waitForStillScreen({}, 300ms, 15s, "wells");
    const QRect screen(QPoint(0, 0), x().screenSize());
    const QRect floatingPanel = x().geometry(panel->id);
    // The Indicator well holds its own blue; the others the window's colour.
    const auto holdsWindowColour = [](const WellPlace& well) { return std::string(well.name) != "Indicator"; };
    for (const WellPlace& well : wells()) {
        if (!holdsWindowColour(well)) continue;
        SCOPED_TRACE(well.name);
        keep(before.copy(well.group.adjusted(-8, -8, 8, 8)), std::string(well.name) + "-well");
        // Along the middle of the well from the window outside it: the strongest step is its edge.
        const QColor outside = before.pixelColor(well.centre + QPoint(-30, 0));
        double edge = 1;
        for (int dx = -19; dx <= -13; ++dx)
            edge = std::max(edge, test::contrastRatio(before.pixelColor(well.centre + QPoint(dx, 0)), outside));
        EXPECT_GE(edge, 3.0) << "the well's edge does not stand out from the window";
    }

    for (const WellPlace& well : wells()) {
        SCOPED_TRACE(well.name);
        const QImage closed = waitForStillScreen();
        x().click(well.centre);
        const auto colours = shownColourPanel();
        ASSERT_TRUE(colours) << "the well opened no colour panel";
        ASSERT_TRUE(waitUntilIdle());
        const QImage open = waitForStillScreen({}, 300ms, 15s, std::string(well.name) + "-open");
        const QRect frame = panelFrame(*colours);
        SCOPED_TRACE("colour panel " + spans(frame) + ", floating panel " + spans(floatingPanel));
        EXPECT_TRUE(screen.contains(frame)) << "the colour panel runs off the screen";
        EXPECT_FALSE(frame.intersects(well.group)) << "the colour panel covers the well or its opacity";
        // Below and above the top well the screen is a few pixels short of the colour panel's
        // height: it keeps the well in sight and covers no more than the floating panel's lower rows.
        const bool topWell = !holdsWindowColour(well);
        const QRect mustShow = topWell ? floatingPanel.adjusted(0, 0, 0, -250) : floatingPanel;
        EXPECT_FALSE(frame.intersects(mustShow)) << "the colour panel covers the floating panel";
        // What the screen shows: the well's colour and the slider as they were, the floating panel too.
        const QRect inside(well.centre - QPoint(8, 4), QSize(16, 8));
        EXPECT_EQ(image::changed(open, closed, inside), 0) << "the well's colour is hidden";
        const QRect slider = well.group.adjusted(0, 30, 0, 0);
        EXPECT_EQ(image::changed(open, closed, slider), 0) << "the opacity slider is hidden";
        EXPECT_EQ(image::changed(open, closed, mustShow), 0) << "the floating panel is hidden";
        if (holdsWindowColour(well)) {
            // The active well's ring, 3 px wide from its edge, between the window and the well's colour.
            keep(open.copy(well.group.adjusted(-8, -8, 8, 8)), std::string(well.name) + "-active");
            const QColor outside = open.pixelColor(well.centre + QPoint(-30, 0));
            const QColor ring = open.pixelColor(well.centre + QPoint(-14, 0));
            EXPECT_GE(test::contrastRatio(ring, outside), 3.0) << "the active well's ring does not stand out";
            EXPECT_GT(ring.blue() - ring.red(), 100) << "the active well shows no blue ring";
        }
        ASSERT_NO_FATAL_FAILURE(closePanel(*colours));
    }

    // The user moves the panel by its title bar: it opens there again, from either well.
    std::optional<QPoint> moved;
    for (const WellPlace& well : wells()) {
        SCOPED_TRACE(well.name);
        x().click(well.centre);
        const auto colours = shownColourPanel();
        ASSERT_TRUE(colours) << "the well opened no colour panel";
        ASSERT_TRUE(waitUntilIdle());
        const QRect frame = panelFrame(*colours);
        if (!moved) {
            const int titleHeight = x().geometry(colours->id).top() - frame.top();
            const QPoint grip(frame.left() + 60, frame.top() + titleHeight / 2);
            x().drag(grip, grip + QPoint(10, 200) - frame.topLeft());  // the left, clear of the wells
            // Where the window manager puts it, however late.
            x().waitUntil([&] { return panelFrame(*colours).topLeft() == QPoint(10, 200); }, 10s);
            moved = x().settledGeometry(x().info(colours->id).value_or(*colours).topLevel).topLeft();
            ASSERT_TRUE(waitUntilIdle());
            ASSERT_NE(*moved, frame.topLeft()) << "the drag did not move the colour panel";
        } else {
            EXPECT_EQ(frame.topLeft(), *moved) << "the colour panel left the place the user gave it";
        }
        ASSERT_NO_FATAL_FAILURE(closePanel(*colours));
    }
    EXPECT_TRUE(nibwise().quit()) << nibwise().log();
}

// On a screen with room beside the preferences the colour panel covers no part of them; not moved
// by the user, it follows the preferences when they were moved.
TEST_F(ColourWells, TheColourPanelOpensBesideThePreferencesWhereThereIsRoom) {
    openPreferences({}, QSize(1920, 1080));
    if (HasFatalFailure()) return;
    const auto topLevel = x().info(prefs->id).value_or(*prefs).topLevel;
    for (const char* step : {"opened", "preferences-moved"}) {
        SCOPED_TRACE(step);
        const QRect preferences = x().geometry(topLevel);
        x().click(wells()[0].centre);
        const auto colours = shownColourPanel();
        ASSERT_TRUE(colours) << "the well opened no colour panel";
        ASSERT_TRUE(waitUntilIdle());
        screenshot(step);
        const QRect frame = panelFrame(*colours);
        SCOPED_TRACE("colour panel " + spans(frame) + ", preferences " + spans(preferences));
        EXPECT_TRUE(QRect(QPoint(0, 0), x().screenSize()).contains(frame)) << "the colour panel runs off the screen";
        EXPECT_FALSE(frame.intersects(preferences)) << "the colour panel covers the preferences";
        EXPECT_LE(std::abs(frame.top() - preferences.top()), 2) << "the colour panel is not beside the preferences";
        ASSERT_NO_FATAL_FAILURE(closePanel(*colours));
        // The preferences dragged by their title bar to the right.
        const QPoint grip(preferences.left() + 80, preferences.top() + 8);
        x().drag(grip, grip + QPoint(300, -40));
        // A window manager slowed by a loaded machine may not have moved them yet when the program
        // rests: the case goes on once they are where the drag took them.
        x().waitUntil([&] { return x().geometry(topLevel).topLeft() == preferences.topLeft() + QPoint(300, -40); }, 10s);
        ASSERT_NE(x().settledGeometry(topLevel).topLeft(), preferences.topLeft()) << "the drag did not move the preferences";
        ASSERT_TRUE(waitUntilIdle());
    }
    EXPECT_TRUE(nibwise().quit()) << nibwise().log();
}

INSTANTIATE_TEST_SUITE_P(Appearances, ColourWells, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 1 ? "Dark" : "Light"; });

// The preferences keep the size the program gives them: a double click on their title bar does
// not maximise them over the whole screen (it did, the content left in a corner), and the window
// manager offers no resizing; yet a tab of another height still fits them to it.
TEST_F(Preferences, TheWindowManagerNeitherMaximisesNorResizesThemAndATabStillFitsTheirHeight) {
    startDesktop({.compositor = false});
    ASSERT_NO_FATAL_FAILURE(openApplicationsTab());
    auto& nw = nibwise();
    ASSERT_TRUE(waitUntilIdle());
    const auto actions = x().atomNames(prefs->id, "_NET_WM_ALLOWED_ACTIONS");
    ASSERT_FALSE(actions.empty()) << "the window manager tells no allowed actions";
    for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"}) {
        EXPECT_EQ(std::find(actions.begin(), actions.end(), refused), actions.end()) << refused << " is offered";
    }
    EXPECT_NE(std::find(actions.begin(), actions.end(), "_NET_WM_ACTION_MOVE"), actions.end()) << "they cannot be moved";

    // Two tabs of different heights, a double click on the title bar after each.
    const struct {
        const char* name;
        int x;
    } tabs[] = {{"Applications", 244}, {"Options", 92}};
    std::vector<int> heights;
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.name);
        x().click(x().geometry(prefs->id).topLeft() + QPoint(tab.x, 24));
        const QRect fitted = x().settledGeometry(prefs->id);
        heights.push_back(fitted.height());
        const QPoint titleBar = fitted.topLeft() + QPoint(fitted.width() / 2, -8);
        ASSERT_TRUE(x().isInside(x().windowUnderPoint(titleBar), x().info(prefs->id)->topLevel)) << "no title bar there";
        x().click(titleBar);
        x().click(titleBar);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(x().settledGeometry(prefs->id), fitted) << "the double click changed them";
        EXPECT_FALSE(x().hasNetState(prefs->id, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    EXPECT_NE(heights.front(), heights.back()) << "the tabs were not fitted to their heights";
    screenshot("after");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// A tab change moves the preferences only where the tab's height would not fit: on a screen with
// room (1920x1080) every tab leaves their top left where it was, so that the next click at the
// same place hits what it was aimed at (the tab row, "Check for Updates"). Each tab is drawn
// before the next is chosen.
TEST_F(Preferences, ATabChangeLeavesTheWindowInPlaceWhereTheTabFits) {
    openPreferences({}, QSize(1920, 1080));
    const QRect first = x().settledGeometry(prefs->id);
    const struct {
        const char* name;
        int x;
    } tabs[] = {{"Shortcuts", 396}, {"Options", 92}, {"Applications", 244}, {"Guide", 548},
                {"Shortcuts", 396}, {"Applications", 244}, {"Options", 92}};
    std::vector<int> heights{first.height()};
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.name);
        const QImage before = screenshot();
        // Aimed where the tab row was first: the window must still be there.
        x().click(first.topLeft() + QPoint(tab.x, 24));
        waitForScreen([&](const QImage& s) { return image::changed(s, before, x().geometry(prefs->id)) > 1000; }, 10s);
        ASSERT_TRUE(waitUntilIdle());
        const QRect now = x().settledGeometry(prefs->id);
        heights.push_back(now.height());
        EXPECT_EQ(now.topLeft(), first.topLeft()) << "the window moved by " << now.left() - first.left() << ","
                                                  << now.top() - first.top() << " (now " << now.height()
                                                  << " high, at first " << first.height() << ")";
    }
    EXPECT_GT(*std::max_element(heights.begin(), heights.end()), *std::min_element(heights.begin(), heights.end()))
        << "no tab changed the window's height";
    screenshot("last-tab");
}

// The text a window's last picture drew that starts with `start`, and where (from the marks the
// program notes for the window).
std::optional<std::pair<QString, QRect>> drawnTextStartingWith(const std::string& marksFile, const QString& start) {
    QFile file(QString::fromStdString(marksFile));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QJsonValue v : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject m = v.toObject();
        if (m["role"].toString() != "text" || !m["what"].toString().startsWith(start)) continue;
        const QRect place =
            QRectF(m["x"].toDouble(), m["y"].toDouble(), m["width"].toDouble(), m["height"].toDouble()).toAlignedRect();
        return std::pair(m["what"].toString(), place);
    }
    return std::nullopt;
}

// Where the ink of a line's last glyph lies within the line's own ink, from 0 (the line's highest
// inked row) to 1 (its lowest): its top and bottom in the rightmost inked column of `area` (pixels
// that differ from the area's commonest colour by more than 25 in a channel: a suspended panel is
// faded). A quotation mark's ink lies high, an ellipsis's low, a letter's spans the letters.
std::optional<std::pair<double, double>> lastGlyphsInk(const QImage& shot, const QRect& area) {
    const QRect r = area & shot.rect();
    if (r.isEmpty()) return std::nullopt;
    const QColor background(image::mostFrequentColour(shot, r, 0));
    const auto inked = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                         std::abs(c.blue() - background.blue())}) > 25;
    };
    const auto column = [&](int x) -> std::optional<std::pair<int, int>> {
        int top = -1, bottom = -1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (inked(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
        if (top < 0) return std::nullopt;
        return std::pair(top, bottom);
    };
    int lineTop = r.bottom() + 1, lineBottom = r.top() - 1;
    std::optional<std::pair<int, int>> last;
    for (int x = r.left(); x <= r.right(); ++x)
        if (const auto ink = column(x)) {
            lineTop = std::min(lineTop, ink->first);
            lineBottom = std::max(lineBottom, ink->second);
            last = ink;
        }
    if (!last || lineBottom <= lineTop) return std::nullopt;
    const double height = lineBottom - lineTop;
    return std::pair((last->first - lineTop) / height, (last->second - lineTop) / height);
}

// An application listed, and its name in front: the panel's header says where the pen is
// suspended with the application's whole name where it fits, and with its start and end, cut in
// the middle, where it does not; a name holding a right-to-left override turns its own letters
// only, never the closing quotation mark after it; in either appearance.
struct SuspendedCase {
    const char* label;
    int skin;          // 2 light, 1 dark
    const char* name;  // of the application
    bool whole;        // fits the line
};

void PrintTo(const SuspendedCase& c, std::ostream* os) { *os << c.label; }

class SuspendedLine : public DesktopTest, public ::testing::WithParamInterface<SuspendedCase> {};

TEST_P(SuspendedLine, NamesTheApplicationWithAsMuchAsTheHeaderHolds) {
    const SuspendedCase c = GetParam();
    startDesktop();
    const std::string name = c.name;
    const auto entries = session().folder() / "data" / "applications";
    std::filesystem::create_directories(entries);
    std::ofstream(entries / "org.example.Sketchbook.desktop")
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true\nStartupWMClass=nwtest_window\n";
    auto& nw = startNibwise(withInkMarks(withDefaults([&](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setInteger("skinMode", c.skin);
        d.setInteger("appChooserMode", 0);
        d.setStringArray("appChooserBundleIDs", {"org.example.Sketchbook"});
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    })));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    auto& other = startOtherProgram("Sketchbook", qRgb(0x99, 0x33, 0x33), QRect(700, 420, 500, 300));
    x().click(x().geometry(other.window()).center());
    ASSERT_TRUE(nw.waitForLog("[AppFilter] Angehalten in org.example.Sketchbook", 10s)) << nw.log();
    ASSERT_TRUE(waitUntilIdle());
    std::optional<std::pair<QString, QRect>> line;
    ASSERT_TRUE(x().waitUntil([&] { return (line = drawnTextStartingWith(inkMarksFile(*panel), "Suspended in '")).has_value(); }, 10s))
        << "no suspended line drawn";
    const QRect header(x().geometry(panel->id).topLeft(), QSize(x().geometry(panel->id).width(), 60));
    const QImage shot = waitForStillScreen(header);
    keep(shot.copy(header), "header");

    line = drawnTextStartingWith(inkMarksFile(*panel), "Suspended in '");
    ASSERT_TRUE(line);
    const QString& shown = line->first;
    SCOPED_TRACE(shown.toStdString());
    const QString ellipsis = QString::fromUtf8("\u2026");
    const QString isolated = QChar(0x2068) + QString::fromStdString(name) + QChar(0x2069);
    if (c.whole) {
        EXPECT_EQ(shown, "Suspended in '" + isolated + "'") << "the name is not shown whole";
    } else {
        EXPECT_TRUE(shown.startsWith(QString("Suspended in '") + QChar(0x2068) + "S")) << "the name's start is not shown";
        EXPECT_TRUE(shown.endsWith(QString("o") + QChar(0x2069) + "'")) << "the name's end is not shown";
        EXPECT_TRUE(shown.contains(ellipsis)) << "a name too long for the line is not cut";
    }
    const QRect panelArea(QPoint(0, 0), x().geometry(panel->id).size());
    EXPECT_TRUE(panelArea.contains(line->second)) << "the line runs out of the panel";
    // On the screen the line ends in its closing quotation mark: ink high in the line only.
    const QRect onScreen = line->second.translated(x().geometry(panel->id).topLeft());
    const auto last = lastGlyphsInk(shot, onScreen);
    ASSERT_TRUE(last) << "no ink of the line on the screen";
    EXPECT_LT(last->second, 0.5) << "the line does not end in its quotation mark (ink from " << last->first << " to "
                                 << last->second << " of the line's)";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(
    Appearances, SuspendedLine,
    ::testing::Values(SuspendedCase{"LightLong", 2, "Sketchbook Professional Illustration Studio", false},
                      SuspendedCase{"DarkLong", 1, "Sketchbook Professional Illustration Studio", false},
                      SuspendedCase{"LightXTerm", 2, "XTerm", true}, SuspendedCase{"DarkXLogo", 1, "XLogo", true},
                      SuspendedCase{"DarkSketchbookPro", 1, "Sketchbook Pro 9", true},
                      SuspendedCase{"LightOverride", 2, "Paint \u202Eabc", true}),
    [](const auto& info) { return std::string(info.param.label); });

// A preset named with a right-to-left override, too long for its row: the row shows the name cut
// at its end with the ellipsis after it, at the row's right, as the other rows show theirs; the
// override turns the name's own letters only (it turned the ellipsis, which came first, and the
// row ended in a letter); in either appearance.
class NamesAsWritten : public DesktopTest, public ::testing::WithParamInterface<int> {};

TEST_P(NamesAsWritten, APresetNameHoldingAnOverrideLeavesTheEllipsisAfterIt) {
    startDesktop();
    const std::string name = "Inking \u202Ewith a name far longer than the row that holds it";
    auto& nw = startNibwise(withInkMarks(withDefaults([&](platform::UserDefaults& d) {
        d.setInteger("skinMode", GetParam());
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {"presets"});
        SettingsStore settings(&d);
        const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
        std::vector<PresetListEntry> entries{PresetListEntry::preset({platform::Uuid::random(), name, snapshot}),
                                             PresetListEntry::preset({platform::Uuid::random(), "Sketch", snapshot})};
        const auto text = platform::encodeJsonCanonical(PresetListEntry::listToJson(entries));
        d.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));
    })));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    std::optional<std::pair<QString, QRect>> row;
    ASSERT_TRUE(x().waitUntil([&] { return (row = drawnTextStartingWith(inkMarksFile(*panel), "Inking")).has_value(); }, 10s))
        << "no row of the preset drawn";
    const QRect window = x().geometry(panel->id);
    const QImage shot = waitForStillScreen(window);
    keep(shot.copy(window), "presets");
    row = drawnTextStartingWith(inkMarksFile(*panel), "Inking");
    ASSERT_TRUE(row);
    const QRect onScreen = row->second.translated(window.topLeft());
    const auto last = lastGlyphsInk(shot, onScreen);
    ASSERT_TRUE(last) << "no ink of the name on the screen";
    // An ellipsis's dots lie on the line's base, below the letters' middle.
    EXPECT_GT(last->first, 0.6) << "the row does not end in the ellipsis (ink from " << last->first << " to "
                                << last->second << " of the line's)";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(Appearances, NamesAsWritten, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 1 ? "Dark" : "Light"; });

// Where the ink of a menu row's text begins: the leftmost inked column of `row` on the screen.
std::optional<int> firstInkedColumn(const QImage& shot, const QRect& row) {
    const QRect r = row & shot.rect();
    if (r.isEmpty()) return std::nullopt;
    const QColor background(image::mostFrequentColour(shot, r, 0));
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                          std::abs(c.blue() - background.blue())}) > 60)
                return x;
        }
    return std::nullopt;
}

// An application whose name holds a right-to-left override, offered in the Applications tab's "+"
// menu: the menu shows the name set apart, on its own row, its letters beginning where the
// command's above it begin (the override turns the name's own letters, not its row); in either
// appearance.
class NamesInMenus : public Preferences, public ::testing::WithParamInterface<int> {};

TEST_P(NamesInMenus, AnApplicationNameHoldingAnOverrideTurnsNothingOfItsRow) {
    startDesktop({.compositor = false});
    const std::string name = "Paint \u202Eabc";
    const auto entries = session().folder() / "data" / "applications";
    std::filesystem::create_directories(entries);
    std::ofstream(entries / "org.example.Sketchbook.desktop")
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true\nStartupWMClass=nwtest_window\n";
    startOtherProgram("Sketchbook", qRgb(0x99, 0x33, 0x33), QRect(700, 420, 500, 300));
    ASSERT_NO_FATAL_FAILURE(openApplicationsTab([this](platform::UserDefaults& d) { d.setInteger("skinMode", GetParam()); }, true));
    auto& nw = nibwise();

    x().click(prefs->geometry.topLeft() + QPoint(607, 335));  // "+"
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.width() > 50; });
    ASSERT_TRUE(menu) << "the add menu did not open";
    const QString apart = QChar(0x2068) + QString::fromStdString(name) + QChar(0x2069);
    std::optional<std::pair<QString, QRect>> row, command;
    ASSERT_TRUE(x().waitUntil([&] { return (row = drawnTextStartingWith(inkMarksFile(*menu), apart)).has_value(); }, 10s))
        << "the menu names no application set apart";
    command = drawnTextStartingWith(inkMarksFile(*menu), "Choose from Applications folder");
    ASSERT_TRUE(command) << "the menu's command is not drawn";
    EXPECT_EQ(row->first, apart);
    const QRect geometry = x().geometry(menu->id);
    const QImage shot = waitForStillScreen(geometry);
    keep(shot.copy(geometry), "menu");
    // The rows within the menu's frame, which the light appearance draws along the menu's sides.
    const QRect onScreen = row->second.translated(geometry.topLeft()).adjusted(4, 0, -4, 0);
    const QRect commandOnScreen = command->second.translated(geometry.topLeft()).adjusted(4, 0, -4, 0);
    EXPECT_GE(onScreen.top(), commandOnScreen.bottom()) << "the name's row is not below the command's";
    EXPECT_TRUE(geometry.contains(onScreen)) << "the name's row runs out of the menu";
    // The row's text begins where the command's does (an icon may stand before it: the text's
    // ink is looked for right of the command's start).
    const auto commandStart = firstInkedColumn(shot, commandOnScreen);
    ASSERT_TRUE(commandStart) << "no ink of the command on the screen";
    const QRect text(QPoint(*commandStart, onScreen.top()), onScreen.bottomRight());
    const auto nameStart = firstInkedColumn(shot, text);
    ASSERT_TRUE(nameStart) << "no ink of the name on the screen";
    EXPECT_LE(*nameStart - *commandStart, 3) << "the name's row does not begin where the command's does";
    const auto last = lastGlyphsInk(shot, text);
    ASSERT_TRUE(last);
    // "Paint cba" ends in a letter of the x-height: its ink ends on the line's base, above a
    // descender's; the ink of the row's last glyph starts below the line's top.
    EXPECT_GT(last->first, 0.2) << "the row does not end in a small letter (ink from " << last->first << " to "
                                << last->second << " of the line's)";
    x().pressKeys("Escape");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(menu->id); }, 5s)) << "the menu stayed open";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(Appearances, NamesInMenus, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 1 ? "Dark" : "Light"; });

// A screen, and the program's scale on it (pixels a point).
struct SmallScreen {
    QSize screen;
    int scale = 1;
};

class PreferencesOnSmallScreens : public DesktopTest, public ::testing::WithParamInterface<SmallScreen> {};

TEST_P(PreferencesOnSmallScreens, TheWholeWindowWithItsTitleBarStaysOnTheScreenForEveryTab) {
    const int s = GetParam().scale;
    startDesktop({.compositor = false, .screen = GetParam().screen});
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 200);
    });
    if (s != 1) options.environment["QT_SCALE_FACTOR"] = std::to_string(s);
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    waitForScreen([&](const QImage& shot) { return drawsItself(shot, panel->geometry); });
    x().click(panel->geometry.topLeft() + QPoint(175, 22) * s);  // the header's gear
    const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";

    const auto work = x().cardinals(x().root(), "_NET_WORKAREA");
    ASSERT_GE(work.size(), 4u) << "the window manager tells no work area";
    const QRect workArea{int(work[0]), int(work[1]), int(work[2]), int(work[3])};
    // The window as the window manager frames it: the client and the extents it reports.
    const auto framed = [&] {
        const QRect client = x().geometry(prefs->id);
        const auto e = x().cardinals(prefs->id, "_NET_FRAME_EXTENTS");
        if (e.size() != 4) return QRect();
        return client.adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    };
    // The window has settled when its frame holds still for a few polls.
    const auto settled = [&] {
        QRect last;
        int still = 0;
        x().waitUntil([&] {
            const QRect now = framed();
            still = now == last && now.isValid() ? still + 1 : 0;
            last = now;
            return still >= 5;
        }, 10s);
        return last;
    };
    const struct {
        const char* name;
        int x;
    } tabs[] = {{"Options", 92}, {"Applications", 244}, {"Shortcuts", 396}, {"Guide", 548},
                {"Applications", 244}, {"Shortcuts", 396}, {"Options", 92}};
    QRect frame = settled();
    EXPECT_TRUE(workArea.contains(frame)) << "first shown: the frame spans " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.name);
        x().click(x().geometry(prefs->id).topLeft() + QPoint(tab.x, 24) * s);
        frame = settled();
        ASSERT_TRUE(frame.isValid()) << "the window manager tells no frame";
        EXPECT_TRUE(workArea.contains(frame))
            << "the frame spans " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " in a work area of " << workArea.width() << "x" << workArea.height() << "; the window itself "
            << x().geometry(prefs->id).height() << " high";
        // The title bar is really there: the window manager's frame window covers it.
        const QRect client = x().geometry(prefs->id);
        EXPECT_GT(client.top() - frame.top(), 0) << "no title bar above the content";
    }
    screenshot("last-tab");

    // Closed and opened again, more than once: the window manager takes the decoration away from
    // a closed window and gives it back when it shows.
    for (int again = 1; again <= 3; ++again) {
        SCOPED_TRACE("opened again, time " + std::to_string(again));
        ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == prefs->id; }, 5s)) << "they have no keyboard";
        ASSERT_TRUE(x().roundTripWith(prefs->id));  // the program has heard that they have it
        x().pressKeys("ctrl+w");
        // What this case is about is where the window comes back; on a loaded machine the press
        // can reach the window before Qt has made it the focus window, so a second press may close it.
        if (!x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s)) {
            RecordProperty("closePressedTwice", again);
            x().pressKeys("ctrl+w");
        }
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s)) << "the close command did not close it";
        x().click(panel->geometry.topLeft() + QPoint(175, 22) * s);
        ASSERT_TRUE(x().waitUntil([&] { return x().isViewable(prefs->id); }, 5s)) << "the gear did not open it again";
        frame = settled();
        EXPECT_TRUE(workArea.contains(frame)) << "the frame spans " << frame.x() << "," << frame.y() << " "
                                              << frame.width() << "x" << frame.height();
    }
}

// The last at twice the scale: a border of one pixel is half a point there.
INSTANTIATE_TEST_SUITE_P(Screens, PreferencesOnSmallScreens,
                         ::testing::Values(SmallScreen{{1366, 768}}, SmallScreen{{1280, 800}},
                                           SmallScreen{{2732, 1536}, 2}),
                         [](const ::testing::TestParamInfo<SmallScreen>& info) {
                             return std::to_string(info.param.screen.width()) + "x" +
                                    std::to_string(info.param.screen.height()) +
                                    (info.param.scale != 1 ? "x" + std::to_string(info.param.scale) : "");
                         });

}  // namespace
}  // namespace nw::e2e
