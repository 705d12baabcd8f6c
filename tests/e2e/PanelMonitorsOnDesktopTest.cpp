// The panel and the sections taken out of it into windows of their own, on a real desktop whose
// monitors change under them (one of two side by side unplugged and plugged in again, the screen
// made smaller): whatever the window manager does with the windows it finds off a monitor, the
// program puts them where a hand can reach them, as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/DesktopTest.h"

// After the program's headers: Xlib's macros would rename their enumerators.
#include <X11/Xlib.h>

namespace nw::e2e {
namespace {

// The Presets row of a floating panel, from its top-left corner.
constexpr QPoint kPresetsRowToDetach(60, 65);
constexpr QRect kLeftMonitor(0, 0, 1280, 800), kRightMonitor(1280, 0, 1280, 800);

class PanelMonitors : public DesktopTest {
protected:
    bool xrandr(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{findProgram("xrandr")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess p({argv, session().environment(), (session().folder() / "xrandr.log").string()});
        return p.waitForExit(10s) && p.exitStatus() == 0;
    }
    bool plugRight() { return xrandr({"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}); }
    bool unplugRight() { return xrandr({"--delmonitor", "RIGHT"}); }
    // Two monitors side by side; the panel on the right one (the program's second screen).
    void startOnTheRightMonitor(const std::function<void(platform::UserDefaults&)>& defaults) {
        startDesktop({.compositor = false, .screen = QSize(2560, 800)});
        ASSERT_TRUE(xrandr({"--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen"}));
        ASSERT_TRUE(plugRight());
        startNibwise(withDefaults([&](platform::UserDefaults& d) {
            d.setString("v4PanelScreenID", "2");
            defaults(d);
        }));
    }
    void startDockedRightOnTheRightMonitor() {
        startOnTheRightMonitor([](platform::UserDefaults& d) {
            d.setInteger("v4PanelState", 2);  // docked right
            d.setInteger("v4LastDockSide", 2);
        });
    }
    // The panel floating at the right monitor's left edge, and the preferences opened by its gear.
    void openThePreferencesFromThePanelOnTheRightMonitor(std::optional<XWindowInfo>& prefs) {
        ASSERT_NO_FATAL_FAILURE(startOnTheRightMonitor([](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 1300);
            d.setDouble("v4PanelPositionY", 20);
        }));
        auto& nw = nibwise();
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        ASSERT_TRUE(panel) << nw.log();
        x().click(x().settledGeometry(panel->id).topLeft() + QPoint(175, 22));  // the header's gear
        prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        ASSERT_TRUE(prefs) << "the preferences did not open";
    }
    // Detaches the Presets section by its row's context menu; its window, beside the panel.
    std::optional<XWindowInfo> detachPresets(const XWindowInfo& panel) {
        x().click(panel.geometry.topLeft() + kPresetsRowToDetach, 3);
        const auto menu =
            nibwise().waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
        if (!menu || !chooseMenuItem(*menu)) return std::nullopt;  // "Detach"
        return nibwise().waitForWindowOfClass("DetachableSectionWindow");
    }
    // The section's window shows on `monitor`, clear of the panel, which is there too.
    bool besideThePanel(XWindowId window, XWindowId panel, const QRect& monitor) {
        const QRect w = x().geometry(window), p = x().geometry(panel);
        return x().isViewable(window) && monitor.contains(w) && monitor.contains(p) && !w.intersects(p);
    }
    // The windows made on the display while `change` runs and the program settles after it, each as
    // its size when made (read from the root's CreateNotify events on a connection of its own).
    std::vector<QSize> windowsMadeWhile(const std::function<void()>& change) {
        std::vector<QSize> made;
        Display* display = XOpenDisplay(session().display().c_str());
        if (!display) {
            ADD_FAILURE() << "no connection to " << session().display();
            return made;
        }
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
        change();
        EXPECT_TRUE(waitUntilIdle());
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify) made.emplace_back(event.xcreatewindow.width, event.xcreatewindow.height);
        }
        XCloseDisplay(display);
        return made;
    }
    std::string where(XWindowId window) {
        const QRect g = x().geometry(window);
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height());
    }
};

// A section's window beside the panel: both come onto the monitor that is left, the window again
// beside the panel, not under it (where the window manager put it).
TEST_F(PanelMonitors, ASectionsWindowOnAMonitorUnpluggedComesBesideThePanelAgain) {
    ASSERT_NO_FATAL_FAILURE(startOnTheRightMonitor([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 1700);
        d.setDouble("v4PanelPositionY", 200);
    }));
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    ASSERT_TRUE(kRightMonitor.contains(panel->geometry)) << "the panel did not open on the right monitor";
    waitForStillScreen(panel->geometry, 300ms, 10s);

    const auto detached = detachPresets(*panel);
    ASSERT_TRUE(detached) << "no section window";
    // (The window manager places it after it shows: a loaded machine takes a moment.)
    ASSERT_TRUE(x().waitUntil([&] { return kRightMonitor.contains(x().geometry(detached->id)); }, 5s))
        << "the section's window opened off the right monitor, at " << where(detached->id);
    screenshot("detached");

    ASSERT_TRUE(unplugRight());
    const auto placed = [&] { return besideThePanel(detached->id, panel->id, kLeftMonitor); };
    EXPECT_TRUE(x().waitUntil(placed, 5s)) << "the section's window is at " << where(detached->id) << ", the panel at "
                                           << where(panel->id) << ": on no monitor, or under the panel";
    screenshot("unplugged");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// The screen made smaller (another resolution chosen) while a section's window stands beside the
// panel, where the smaller screen has no room: kept on the screen, the window comes beside the
// panel on its other side, not over it (covering its header's buttons) nor under it.
TEST_F(PanelMonitors, ASectionsWindowKeptOnASmallerScreenStaysClearOfThePanel) {
    startDesktop({.compositor = false, .screen = QSize(1280, 800)});
    ASSERT_TRUE(xrandr({"--newmode", "1024x600", "0", "1024", "0", "0", "0", "600", "0", "0", "0"}));
    ASSERT_TRUE(xrandr({"--addmode", "screen", "1024x600"}));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 700);
        d.setDouble("v4PanelPositionY", 100);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    waitForStillScreen(panel->geometry, 300ms, 10s);
    const auto detached = detachPresets(*panel);
    ASSERT_TRUE(detached) << "no section window";
    ASSERT_GT(detached->geometry.right(), 1024) << "the section's window would fit the smaller screen as it is";

    ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "1024x600", "--fb", "1024x600"}));
    EXPECT_TRUE(x().waitUntil([&] { return besideThePanel(detached->id, panel->id, QRect(0, 0, 1024, 600)); }, 5s))
        << "the section's window is at " << where(detached->id) << ", the panel at " << where(panel->id);
    screenshot("smaller");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// The preferences open on the right monitor when it is unplugged: they come whole onto the left
// one, title bar and all, where a hand reaches them. The window manager left them with a sliver
// on the left monitor, their title bar on none (and under the panel), until the program moved them.
TEST_F(PanelMonitors, ThePreferencesOnAMonitorUnpluggedComeWholeOntoTheOther) {
    std::optional<XWindowInfo> prefs;
    ASSERT_NO_FATAL_FAILURE(openThePreferencesFromThePanelOnTheRightMonitor(prefs));
    auto& nw = nibwise();
    // With the window manager's frame: the title bar.
    const auto framed = [&] { return x().geometry(x().info(prefs->id).value_or(*prefs).topLevel); };
    ASSERT_TRUE(x().waitUntil([&] { return kRightMonitor.contains(framed()); }, 5s))
        << "the preferences opened off the right monitor, at " << where(prefs->topLevel);
    waitUntilIdle();

    ASSERT_TRUE(unplugRight());
    EXPECT_TRUE(x().waitUntil([&] { return kLeftMonitor.contains(framed()) && x().isViewable(prefs->id); }, 5s))
        << "the preferences are at " << where(prefs->topLevel) << " with their title bar";
    screenshot("unplugged");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// A panel docked at the right monitor's right edge stays docked: at the left monitor's right edge
// while the right one is gone, back at its own when it comes again, and there at the next start.
TEST_F(PanelMonitors, APanelDockedOnAMonitorUnpluggedStaysDocked) {
    ASSERT_NO_FATAL_FAILURE(startOnTheRightMonitor([](platform::UserDefaults& d) {
        d.setInteger("v4PanelState", 2);  // docked right
        d.setInteger("v4LastDockSide", 2);
    }));
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect dockedRight(2320, 0, 240, 800), dockedLeftMonitor(1040, 0, 240, 800);
    ASSERT_EQ(panel->geometry, dockedRight) << "the panel did not dock at the right monitor's right edge";

    ASSERT_TRUE(unplugRight());
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id) == dockedLeftMonitor; }, 5s))
        << "the panel is at " << where(panel->id) << ", not docked at the left monitor's right edge";
    screenshot("unplugged");
    ASSERT_TRUE(plugRight());
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id) == dockedRight; }, 5s))
        << "the panel is at " << where(panel->id) << ", not docked at the right monitor's edge again";
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(nw.storedDefaults().integerForKey("v4PanelState"), 2) << "stored as undocked";

    auto& again = startNibwise();
    const auto restarted = again.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(restarted) << again.log();
    EXPECT_EQ(restarted->geometry, dockedRight) << "after a restart";
    EXPECT_TRUE(again.quit()) << again.log();
}

// A panel docked at the right monitor's edge and folded to its notch when that monitor is unplugged:
// the notch comes to the left monitor's edge, resting on it brings the panel there, and the pointer
// leaving folds it again. It stayed open: shown where it had been hidden, the panel took the place
// it had before for its own, off every monitor, where the pointer never came near it.
TEST_F(PanelMonitors, APanelFoldedToItsNotchOnAMonitorUnpluggedOpensAndFoldsOnTheOther) {
    ASSERT_NO_FATAL_FAILURE(startOnTheRightMonitor([](platform::UserDefaults& d) {
        d.setInteger("v4PanelState", 2);  // docked right
        d.setInteger("v4LastDockSide", 2);
        d.setDouble("v4HoverExpandDelay", 0.5);
    }));
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    x().movePointer(x().settledGeometry(panel->id).center());
    ASSERT_TRUE(waitUntilIdle());
    x().movePointer(QPoint(1500, 300));
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(panel->id); }, 5s)) << "the panel did not fold";
    x().movePointer(QPoint(500, 300));

    ASSERT_TRUE(unplugRight());
    const auto notch = [&]() -> std::optional<QRect> {
        for (const auto& w : nw.windows())
            if (w.id != panel->id && w.viewable && w.geometry.width() < 60 && w.geometry.height() < 120 &&
                kLeftMonitor.contains(w.geometry) && w.geometry.right() == kLeftMonitor.right())
                return w.geometry;
        return std::nullopt;
    };
    ASSERT_TRUE(x().waitUntil([&] { return notch().has_value(); }, 5s)) << "no notch at the left monitor's right edge";
    const QPoint onTheNotch(notch()->right() - 3, notch()->center().y());
    x().movePointer(onTheNotch - QPoint(8, 0));
    x().movePointer(onTheNotch);
    const QRect dockedLeftMonitor(1040, 0, 240, 800);
    ASSERT_TRUE(x().waitUntil([&] { return x().isViewable(panel->id) && x().geometry(panel->id) == dockedLeftMonitor; }, 5s))
        << "resting on the notch did not bring the panel to the left monitor's edge: at " << where(panel->id);
    ASSERT_TRUE(waitUntilIdle());
    x().movePointer(QPoint(500, 300));
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(panel->id); }, 5s))
        << "the panel stayed open after the pointer left it";
    screenshot("folded again");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// The panel made the minimized bar by its shortcut, a monitor unplugged meanwhile (the other
// one, where the panel is not): the pointer entering the bar brings the whole panel back as it was.
// It came back as tall as the bar, its content out of sight.
TEST_F(PanelMonitors, APanelMinimizedWhileAMonitorIsUnpluggedComesBackWhole) {
    ASSERT_NO_FATAL_FAILURE(startOnTheRightMonitor([](platform::UserDefaults& d) {
        d.setString("v4PanelScreenID", "1");
        d.setDouble("v4PanelPositionX", 300);
        d.setDouble("v4PanelPositionY", 100);
    }));
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect whole = x().settledGeometry(panel->id);
    ASSERT_TRUE(kLeftMonitor.contains(whole)) << "the panel did not open on the left monitor: at " << where(panel->id);
    x().movePointer(QPoint(900, 600));
    x().pressKeys("ctrl+alt+super+#43");  // Hide / Unhide: Control-Option-Command-H
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).height() < 60; }, 5s))
        << "the panel did not become the bar: at " << where(panel->id);
    const QRect bar = x().settledGeometry(panel->id);

    ASSERT_TRUE(unplugRight());
    EXPECT_TRUE(waitUntilIdle());
    x().movePointer(bar.center() + QPoint(0, 2));
    x().movePointer(bar.center());
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id) == whole; }, 5s))
        << "the panel came back at " << where(panel->id) << ", not as it was";
    screenshot("back");
    EXPECT_TRUE(nw.quit()) << nw.log();
}


// The window manager replaced (another one taking over the screen) and at once, while it frames
// the windows again, the hiding shortcut pressed, once or twice a few milliseconds apart: the
// program's windows end as it says they are (the panel hidden after an odd count, shown and framed
// after an even one), and the toolkit has nothing to warn about in the log.
TEST_F(PanelMonitors, TheHidingShortcutPressedWhileAnotherWindowManagerTakesOverHoldsTheWindowsAsSaid) {
    ASSERT_NO_FATAL_FAILURE(startDockedRightOnTheRightMonitor());
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const std::string openbox = findProgram("openbox");
    if (openbox.empty()) GTEST_SKIP() << "openbox is not installed";
    const struct {
        const char* name;
        std::chrono::milliseconds first;  // after the new manager was started
        int presses;
        std::chrono::milliseconds between;
    } cases[] = {
        {"hidden at once", 0ms, 1, 0ms},
        {"shown at once", 0ms, 1, 0ms},
        {"hidden and shown at once", 0ms, 2, 5ms},
        {"hidden a moment later", 20ms, 1, 0ms},
        {"shown a moment later", 20ms, 1, 0ms},
        {"hidden and shown a moment later", 20ms, 2, 20ms},
    };
    std::vector<ChildProcess> managers;
    int pressed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntilIdle());
        managers.emplace_back(ChildProcess::Options{{openbox, "--replace", "--sm-disable"}, session().environment(),
                                                    (session().folder() / "window-managers.log").string()});
        std::this_thread::sleep_for(c.first);
        for (int i = 0; i < c.presses; ++i) {
            if (i > 0) std::this_thread::sleep_for(c.between);
            x().pressKeys("ctrl+alt+super+#43");  // Hide / Unhide
            ++pressed;
        }
        ASSERT_TRUE(x().waitForWindowManagerToManage(20s)) << "the new window manager did not take windows in hand";
        ASSERT_TRUE(waitUntilIdle());
        const bool hidden = pressed % 2 == 1;
        // As said once the new manager has framed what is shown (it takes its time on a loaded
        // machine), and still a moment later: the window manager's own answers come after the
        // program's.
        const auto asSaid = [&] {
            if (x().isViewable(panel->id) == hidden) return false;
            for (const auto& w : nw.windows())
                if (w.viewable && !w.overrideRedirect && w.topLevel == w.id) return false;
            return true;
        };
        EXPECT_TRUE(x().waitUntil(asSaid, 10s));
        for (int look = 0; look < 2; ++look) {
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(x().isViewable(panel->id), !hidden) << "look " << look;
            for (const auto& w : nw.windows()) {
                if (w.viewable && !w.overrideRedirect) {
                    EXPECT_NE(w.topLevel, w.id) << w.role << " shown without the window manager's frame";
                }
            }
        }
    }
    screenshot("after");
    EXPECT_FALSE(nw.logContains("qt.qpa.xcb")) << nw.log();
    EXPECT_TRUE(nw.quit()) << nw.log();
}


// A window manager taking over lists the windows it finds on the screen and maps them in its
// frames: one the program hid in the meantime (the panel by the hiding shortcut) is mapped again
// behind its back. The program takes it down again, and the shortcut shows it as before, without a
// toolkit warning in the log.
TEST_F(PanelMonitors, APanelHiddenAndMappedAgainByAWindowManagerStaysHidden) {
    ASSERT_NO_FATAL_FAILURE(startDockedRightOnTheRightMonitor());
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    ASSERT_TRUE(waitUntilIdle());
    x().pressKeys("ctrl+alt+super+#43");  // Hide / Unhide
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(panel->id); }, 5s)) << "the shortcut did not hide the panel";
    ASSERT_TRUE(waitUntilIdle());
    x().mapWindow(panel->id);
    ASSERT_TRUE(x().waitForWindowManagerToManage(5s));  // the manager has answered the map request
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(x().isViewable(panel->id)) << "the hidden panel stayed on the screen once mapped by another client";
    x().pressKeys("ctrl+alt+super+#43");
    EXPECT_TRUE(x().waitUntil([&] { return x().isViewable(panel->id); }, 5s)) << "the shortcut did not show the panel";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(nw.logContains("qt.qpa.xcb")) << nw.log();
    EXPECT_TRUE(nw.quit()) << nw.log();
}


// A panel folded to its notch while one screen is split into two monitors and joined again: RandR
// tells of each change in steps (the screen gone and the first monitor come, then the second). The
// notch moves once for each change, as its place changes once; it is not made anew at every step
// (the one just shown mapped and withdrawn again at once, a window flashing up at the change).
TEST_F(PanelMonitors, ANotchFollowsASplitAndAJoinOfTheScreenWithoutWindowsFlashingUp) {
    startDesktop({.compositor = false, .screen = QSize(1600, 900)});
    if (IsSkipped() || HasFatalFailure()) return;
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setInteger("v4PanelState", 2);  // docked right
        d.setInteger("v4LastDockSide", 2);
        d.setDouble("v4HoverExpandDelay", 0.5);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    x().movePointer(x().settledGeometry(panel->id).center());
    ASSERT_TRUE(waitUntilIdle());
    const auto notches = [](const std::vector<QSize>& made) {
        return std::count_if(made.begin(), made.end(), [](QSize s) { return s.width() < 60 && s.height() < 120 && s.width() > 1; });
    };
    // What one notch makes (its window, the window that takes the pointer over it).
    const auto perNotch = notches(windowsMadeWhile([&] {
        x().movePointer(QPoint(300, 300));
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(panel->id); }, 5s)) << "the panel did not fold";
    }));
    ASSERT_GT(perNotch, 0) << "no notch was made as the panel folded";
    const auto notchAtRightEdgeOf = [&](const QRect& monitor) {
        for (const auto& w : nw.windows())
            if (w.id != panel->id && w.viewable && w.geometry.width() < 60 && w.geometry.height() < 120 &&
                monitor.contains(w.geometry) && w.geometry.right() == monitor.right())
                return true;
        return false;
    };
    const QRect left(0, 0, 800, 900), whole(0, 0, 1600, 900);
    const auto split = windowsMadeWhile([&] {
        ASSERT_TRUE(xrandr({"--setmonitor", "NW-A", "800/211x900/238+0+0", "screen"}));
        ASSERT_TRUE(xrandr({"--setmonitor", "NW-B", "800/211x900/238+800+0", "none"}));
        ASSERT_TRUE(x().waitUntil([&] { return notchAtRightEdgeOf(left); }, 5s)) << "no notch at the left monitor's edge";
    });
    EXPECT_EQ(notches(split), perNotch) << "notch windows made while the screen was split";
    const auto joined = windowsMadeWhile([&] {
        ASSERT_TRUE(xrandr({"--delmonitor", "NW-B"}));
        ASSERT_TRUE(xrandr({"--delmonitor", "NW-A"}));
        ASSERT_TRUE(x().waitUntil([&] { return notchAtRightEdgeOf(whole); }, 5s)) << "no notch at the screen's edge";
    });
    EXPECT_EQ(notches(joined), perNotch) << "notch windows made while the monitors were joined";
    EXPECT_FALSE(nw.logContains("von außen gezeigt")) << nw.log();
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// The colour panel opened from the preferences on the right monitor, that monitor unplugged: the
// colour panel comes whole onto the left one with its title bar, as the preferences do, and above
// them.
TEST_F(PanelMonitors, TheColourPanelOnAMonitorUnpluggedComesWholeOntoTheOther) {
    std::optional<XWindowInfo> prefs;
    ASSERT_NO_FATAL_FAILURE(openThePreferencesFromThePanelOnTheRightMonitor(prefs));
    auto& nw = nibwise();
    ASSERT_TRUE(waitUntilIdle());
    x().click(x().geometry(prefs->id).topLeft() + QPoint(434, 342));  // the indicator's colour well
    const auto colours = nw.waitForWindow([](const XWindowInfo& w) { return w.title == "Colors" && w.viewable; }, 5s);
    ASSERT_TRUE(colours) << "the colour well opened no colour panel";
    const auto framed = [&] { return x().geometry(x().info(colours->id).value_or(*colours).topLevel); };
    ASSERT_TRUE(x().waitUntil([&] { return framed() != x().geometry(colours->id); }, 5s)) << "never framed";
    // By its title bar onto the right monitor, clear of the preferences.
    const QRect before = framed();
    const QPoint grip = before.topLeft() + QPoint(before.width() / 2, 8);
    x().drag(grip, grip + QPoint(kRightMonitor.left() + 40 - before.left(), kRightMonitor.top() + 40 - before.top()), 20);
    ASSERT_TRUE(x().waitUntil([&] { return kRightMonitor.contains(framed()); }, 5s))
        << "the colour panel was not dragged onto the right monitor: at " << where(colours->topLevel);
    ASSERT_TRUE(waitUntilIdle());
    screenshot("dragged");

    ASSERT_TRUE(unplugRight());
    EXPECT_TRUE(x().waitUntil([&] { return kLeftMonitor.contains(framed()) && x().isViewable(colours->id); }, 5s))
        << "the colour panel is at " << where(x().info(colours->id).value_or(*colours).topLevel) << " with its title bar";
    ASSERT_TRUE(waitUntilIdle());
    // It belongs to the preferences and stays above them, where a hand reaches it.
    expectShownAbove(colours->id, prefs->id, "the colour panel");
    screenshot("unplugged");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
