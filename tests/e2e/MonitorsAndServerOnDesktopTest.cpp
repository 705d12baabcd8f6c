// Monitors added, removed and resized while a two-point perspective's rays show on a desktop: the
// program and the X server go on answering, and once the change has settled the guides cover the
// screen under the pointer exactly and show. Qt tells of one change in several signals, RandR
// sends several notifications: the program lays its windows out once, for the screens as they
// stand then. Without a compositing manager the guides are cut to their drawing; while they were
// laid out and cut again for each signal, the X server took 18 to 20 s for every monitor added or
// removed on a bare desktop, and over another program's window as large as the screen (a drawing
// program's) 5 to 9 s for every change of the screen under the guides, each move of the program's
// windows making it work out that window's clip against the cut again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "e2e/support/ServerAnswers.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

using namespace std::chrono_literals;

constexpr QSize kScreen(1600, 900);

struct MonitorsCase {
    int rays = 360;
    // A window of another program as large as the screen lies below the guides.
    bool otherWindow = false;
    bool compositor = false;
};

// A perspective of a vanishing point locked at each of `places` (1 to 4, the overlay's coordinates),
// at `rays` rays, the power on.
void writePerspective(platform::UserDefaults& d, const std::vector<QPointF>& places, int rays) {
    static const char* const keys[] = {"perspectiveOnePointData", "perspectiveTwoPointData", "perspectiveThreePointData",
                                       "perspectiveFourPointData"};
    d.setBool("powerEnabled", true);
    d.setBool("perspectiveToggle", true);
    d.setInteger("perspectiveToolType", int(places.size()));
    d.setInteger("perspectiveRayAmount", rays);
    RulerPointList points;
    for (const QPointF& at : places) {
        auto p = std::make_shared<RulerPoint>();
        p->position = {at.x(), at.y()};
        p->state = RulerPoint::State::Locked;
        points.push_back(p);
    }
    d.set(keys[points.size() - 1], archiveSetting(points));
}

class MonitorsAndServer : public DesktopTest {
protected:
    void keepAnsweringWhileMonitorsComeAndGo(const MonitorsCase& c);
    void guidesFollowThePointerBetweenMonitors(bool compositorGoes);

    void xrandr(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{findProgram("xrandr")};
        ASSERT_FALSE(argv[0].empty()) << "xrandr is not installed (tools/bootstrap.sh installs it)";
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess p({argv, session().environment(), (session().folder() / "xrandr.log").string()});
        ASSERT_TRUE(p.waitForExit(10s) && p.exitStatus() == 0) << "xrandr " << arguments[0] << " " << arguments[1];
    }
    // Runs `act` and waits until the program and the X server rest: the X server's longest busy
    // wait meanwhile (ms), also printed after `label`.
    double serverBusyWhile(const std::string& label, const std::function<void()>& act) {
        ServerAnswers answers(session());
        EXPECT_TRUE(answers.probing()) << "no second connection to the X server";
        act();
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s)) << "the program or the X server never came to rest";
        answers.stop();
        std::cout << "[ measure  ] " << label << ": the X server's longest busy wait " << int(answers.longestBusyMs())
                  << " ms" << std::endl;
        return answers.longestBusyMs();
    }
    // Whether the guides come to lie on `monitor` (and show) within 10 s, and where they lie if not.
    ::testing::AssertionResult guidesLieOn(XWindowId guides, const QRect& monitor, bool shown = false) {
        if (x().waitUntil([&] { return x().geometry(guides) == monitor && (!shown || x().isViewable(guides)); }, 10s))
            return ::testing::AssertionSuccess();
        const QRect g = x().geometry(guides);
        return ::testing::AssertionFailure() << "the guides lie at " << g.x() << "," << g.y() << " " << g.width() << "x"
                                             << g.height() << (x().isViewable(guides) ? "" : ", not shown");
    }
    // The program started with `write`'s settings, another program's window (a canvas) at the
    // screen's left, and the preferences opened by the panel's gear, all at rest: the panel, the
    // guides and the preferences (the case has failed where one of them never showed).
    struct ProgramWindows {
        std::optional<XWindowInfo> panel, guides, prefs;
    };
    ProgramWindows startWithThePreferencesOverACanvas(std::function<void(platform::UserDefaults&)> write) {
        ProgramWindows shown;
        auto& nw = startNibwise(withDefaults(std::move(write)));
        shown.panel = nw.waitForWindowOfClass("V4PanelWindow");
        shown.guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
        EXPECT_TRUE(shown.panel && shown.guides) << nw.log();
        if (!shown.panel || !shown.guides) return shown;
        auto& canvas = startOtherProgram("Canvas", qRgb(0x66, 0x66, 0x99), QRect(20, 420, 500, 350));
        EXPECT_TRUE(canvas.started()) << "the other window never showed";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        x().click(x().settledGeometry(shown.panel->id).topLeft() + QPoint(175, 22));  // the header's gear
        shown.prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        EXPECT_TRUE(shown.prefs) << "the preferences did not open";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        return shown;
    }
    // Pressed at `from`, moved to `to` in 30 steps as a hand drags, and let go there.
    void pacedDrag(QPoint from, QPoint to) {
        x().movePointer(from);
        x().pressButton();
        for (int i = 1; i <= 30; ++i) {
            x().movePointer(from + (to - from) * i / 30);
            std::this_thread::sleep_for(15ms);
        }
        x().releaseButton();
    }
};

void MonitorsAndServer::keepAnsweringWhileMonitorsComeAndGo(const MonitorsCase& c) {
    startDesktop({.compositor = c.compositor, .screen = kScreen});
    x().paintDesktop(kDesktopColour);
    auto& nw = startNibwise(withDefaults([&c](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("perspectiveToggle", true);
        d.setInteger("perspectiveToolType", 2);
        d.setInteger("perspectiveRayAmount", c.rays);
        d.setBool("showHelperLines", true);
        RulerPointList points;
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_shared<RulerPoint>();
            p->position = {250.0 + 900 * i, 300.0 + 150 * i};
            p->state = RulerPoint::State::Locked;
            points.push_back(p);
        }
        d.set("perspectiveTwoPointData", archiveSetting(points));
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(panel && guides) << nw.log();
    // The pointer on the left half, where the first monitor lies.
    x().movePointer(QPoint(400, 450));
    // The rays in the screen's top left corner, far from the panel.
    const QRect corner(0, 0, 150, 100);
    const auto raysShow = [&](const QImage& s) { return image::ink(s, corner, kDesktopColour, 6) > 100; };
    XWindowId other = 0;
    if (c.otherWindow) {
        // In the desktop's colour, so that the rays read as on the bare desktop.
        auto& program = startOtherProgram("Drawing", kDesktopColour, QRect(QPoint(0, 0), kScreen));
        ASSERT_TRUE(program.started()) << "the other window never showed";
        other = program.window();
        ASSERT_TRUE(x().waitUntil([&] { return x().isAbove(guides->id, other); }, 30s))
            << "the guides stayed below the other window";
    }
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    ASSERT_TRUE(raysShow(waitForScreen(raysShow, 30s, "rays"))) << "the rays never showed";

    struct Change {
        std::vector<std::string> arguments;
        QRect screenUnderPointer;  // where the guides lie once it has settled
    };
    // A monitor on the left part of the screen takes the place of the whole one (the screen the
    // guides lie on shrinks), a second one comes beside it and goes, and the whole screen comes back.
    const std::vector<Change> changes = {
        {{"--setmonitor", "NW-A", "784/207x900/238+0+0", "screen"}, QRect(0, 0, 784, 900)},
        {{"--setmonitor", "NW-B", "816/215x900/238+784+0", "none"}, QRect(0, 0, 784, 900)},
        {{"--delmonitor", "NW-B"}, QRect(0, 0, 784, 900)},
        {{"--delmonitor", "NW-A"}, QRect(QPoint(0, 0), kScreen)},
    };
    for (const Change& change : changes) {
        const std::string label = change.arguments[0] + " " + change.arguments[1];
        SCOPED_TRACE(label);
        ServerAnswers answers(session());
        ASSERT_TRUE(answers.probing()) << "no second connection to the X server";
        std::vector<std::string> argv{findProgram("xrandr")};
        ASSERT_FALSE(argv[0].empty()) << "xrandr is not installed (tools/bootstrap.sh installs it)";
        argv.insert(argv.end(), change.arguments.begin(), change.arguments.end());
        ChildProcess xrandr({argv, session().environment(), (session().folder() / "xrandr.log").string()});
        ASSERT_TRUE(xrandr.waitForExit(10s));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(x().roundTripWith(panel->id, 30s));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s)) << "the program or the X server never came to rest";
        answers.stop();
        std::cout << "[ measure  ] " << label << ": the program answered after " << ms.count()
                  << " ms, the X server's longest busy wait " << int(answers.longestBusyMs()) << " ms" << std::endl;
        // A few tens of milliseconds on a quiet machine; the bound leaves room for a loaded one.
        EXPECT_LT(ms, 1500ms);
        // About one cut of the guides (here 20 to 400 ms over the other window, 5 to 12 s while
        // they were laid out and cut again over it at every move of the program's windows).
        EXPECT_LT(answers.longestBusyMs(), 1500);
        // Settled: the guides lie on the screen under the pointer, whole, and show there.
        EXPECT_TRUE(x().waitUntil([&] { return x().geometry(guides->id) == change.screenUnderPointer; }, 10s))
            << "the guides lie at " << x().geometry(guides->id).x() << "," << x().geometry(guides->id).y() << " "
            << x().geometry(guides->id).width() << "x" << x().geometry(guides->id).height();
        EXPECT_TRUE(x().isViewable(guides->id)) << "the guides do not show";
        if (c.otherWindow) {
            EXPECT_TRUE(x().isAbove(guides->id, other)) << "the guides went below the other window";
        }
        const QRect panelArea = x().geometry(panel->id);
        EXPECT_TRUE(change.screenUnderPointer.contains(panelArea) || QRect(QPoint(0, 0), kScreen).contains(panelArea))
            << "the panel lies off the screens";
        EXPECT_TRUE(raysShow(waitForScreen(raysShow, 15s, label))) << "the rays went and did not come back";
    }
    EXPECT_TRUE(nw.quit());
}

TEST_F(MonitorsAndServer, KeepAnsweringWhileMonitorsComeAndGoAt360RaysWithoutCompositor) {
    keepAnsweringWhileMonitorsComeAndGo({.rays = 360});
}

// Over a drawing program's window the guides lie on the desktop, cut, not in the program's
// backdrop: each change of the screen under them cost the X server 5 to 9 s.
TEST_F(MonitorsAndServer, KeepAnsweringWhileMonitorsComeAndGoOverAnotherWindowAt360RaysWithoutCompositor) {
    keepAnsweringWhileMonitorsComeAndGo({.rays = 360, .otherWindow = true});
}

TEST_F(MonitorsAndServer, KeepAnsweringWhileMonitorsComeAndGoOverAnotherWindowAt16RaysWithoutCompositor) {
    keepAnsweringWhileMonitorsComeAndGo({.rays = 16, .otherWindow = true});
}

TEST_F(MonitorsAndServer, KeepAnsweringWhileMonitorsComeAndGoOverAnotherWindowAt360RaysWithCompositor) {
    keepAnsweringWhileMonitorsComeAndGo({.rays = 360, .otherWindow = true, .compositor = true});
}

// The preferences open across two monitors, another program's window beside them (the guides lie
// on the desktop, cut): the guides follow the pointer from monitor to monitor under the
// preferences while a hand clicks, types and turns the wheel in them and drags them by the title
// bar to the other monitor, and the X server goes on answering.
void MonitorsAndServer::guidesFollowThePointerBetweenMonitors(bool compositorGoes) {
    startDesktop({.compositor = compositorGoes, .screen = kScreen});
    x().paintDesktop(kDesktopColour);
    const ProgramWindows shown = startWithThePreferencesOverACanvas([](platform::UserDefaults& d) {
        writePerspective(d, {{1200, 450}}, 360);
        d.setDouble("v4PanelPositionX", 700);
        d.setDouble("v4PanelPositionY", 20);
    });
    // Named references, not a structured binding: lambdas below use them (clang 14 lets a lambda
    // capture no structured binding).
    const auto &panel = shown.panel, &guides = shown.guides, &prefs = shown.prefs;
    ASSERT_TRUE(panel && guides && prefs);
    x().movePointer(QPoint(1200, 450));

    const QRect left(0, 0, 816, 900), right(816, 0, 784, 900);
    // Each step: the X server's longest busy wait meanwhile, and the guides on the monitor the
    // pointer ended on.
    const auto step = [&](const std::string& label, const QRect& monitor, const std::function<void()>& act) {
        SCOPED_TRACE(label);
        // Tens of milliseconds here; the bound leaves room for a loaded machine.
        EXPECT_LT(serverBusyWhile(label, act), 1500);
        EXPECT_TRUE(guidesLieOn(guides->id, monitor));
        EXPECT_TRUE(x().isAbove(prefs->id, guides->id)) << "the guides went above the preferences";
    };
    // The second monitor first: between the two steps the whole screen is still a monitor, so the
    // preferences never lie partly off the monitors (the program would bring them onto one).
    step("split", right, [&] {
        xrandr({"--setmonitor", "NW-B", "784/207x900/238+816+0", "none"});
        xrandr({"--setmonitor", "NW-A", "816/215x900/238+0+0", "screen"});
    });
    if (compositorGoes) step("the compositing manager stopped", right, [&] { ASSERT_TRUE(session().stopCompositor()); });
    const auto across = [&](const QRect& r) { return r.left() < left.right() - 40 && r.right() > right.left() + 40; };
    QRect p = x().settledGeometry(prefs->id);
    if (!across(p)) {
        // A window lying across the old screen's parts may be brought onto one monitor at the split
        // (the window manager keeps windows on a monitor): the hand drags it back across by its title bar.
        const int dx = right.left() - p.center().x();
        x().drag(p.topLeft() + QPoint(100, -10), p.topLeft() + QPoint(100 + dx, -10), 10);
        p = x().settledGeometry(prefs->id);
    }
    ASSERT_TRUE(across(p)) << "the preferences lie on one monitor: x " << p.left() << " to " << p.right();
    const QPoint onLeft(left.right() - 30, p.top() + 300), onRight(right.left() + 30, p.top() + 300);
    step("a click in the preferences on the first monitor", left, [&] { x().click(onLeft); });
    step("typing there", left, [&] {
        x().typeText("  7  ", 5ms);
        x().pressKeys("Tab");
    });
    step("a click in them on the second monitor", right, [&] { x().click(onRight); });
    step("the wheel there", right, [&] {
        for (int i = 0; i < 3; ++i) x().click(onRight, 5);
    });
    step("the wheel on the first monitor", left, [&] {
        for (int i = 0; i < 3; ++i) x().click(onLeft, 4);
    });
    // Dragged by the title bar from the first monitor to the second, the mouse still at the end:
    // the guides come along (they stayed behind until the mouse moved again).
    step("the preferences dragged to the second monitor", right,
         [&] { x().drag(p.topLeft() + QPoint(100, -10), p.topLeft() + QPoint(500, 30), 10); });
    step("join", QRect(QPoint(0, 0), kScreen), [&] {
        xrandr({"--delmonitor", "NW-B"});
        xrandr({"--delmonitor", "NW-A"});
    });
    EXPECT_TRUE(nibwise().quit());
}

TEST_F(MonitorsAndServer, GuidesFollowThePointerBetweenMonitorsUnderThePreferencesAt360RaysWithoutCompositor) {
    guidesFollowThePointerBetweenMonitors(false);
}

// The compositing manager stops once the monitors are split: the guides are cut from then on.
TEST_F(MonitorsAndServer, GuidesFollowThePointerBetweenMonitorsUnderThePreferencesAt360RaysAfterTheCompositorStopped) {
    guidesFollowThePointerBetweenMonitors(true);
}

// The panel dragged by its header from one monitor to the other, then to the first monitor's left
// edge, where it docks, the mouse left still each time where the drag ended (the second time on
// the docked panel): the guides come to the monitor the pointer is on. They stayed behind until the
// mouse moved again: a press in the program's own windows grabs the mouse itself until the
// release, and the desktop's pointer watch heard neither the drag nor its end.
TEST_F(MonitorsAndServer, GuidesFollowThePanelDraggedAndDockedToTheOtherMonitorWithTheMouseLeftStill) {
    startDesktop({.compositor = false, .screen = kScreen});
    x().paintDesktop(kDesktopColour);
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        writePerspective(d, {{500, 450}}, 16);
        d.setBool("showHelperLines", true);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(panel && guides) << nw.log();
    xrandr({"--setmonitor", "NW-A", "816/215x900/238+0+0", "screen"});
    xrandr({"--setmonitor", "NW-B", "784/207x900/238+816+0", "none"});
    const QRect left(0, 0, 816, 900), right(816, 0, 784, 900);
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    const QRect start = x().settledGeometry(panel->id);
    ASSERT_TRUE(left.contains(start.topLeft() + QPoint(120, 12))) << "the panel's header is not on the first monitor";
    pacedDrag(start.topLeft() + QPoint(120, 12), QPoint(1200, 60));
    EXPECT_TRUE(guidesLieOn(guides->id, right, true)) << "after the panel was dragged to the second monitor";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    const QRect floating = x().settledGeometry(panel->id);
    ASSERT_TRUE(right.contains(floating.topLeft())) << "the panel is not on the second monitor";

    pacedDrag(floating.topLeft() + QPoint(120, 12), QPoint(1, 450));
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).x() == 0 && x().geometry(panel->id).height() == 900; }, 5s))
        << "the panel did not dock at the first monitor's left edge";
    EXPECT_TRUE(guidesLieOn(guides->id, left, true)) << "after the panel docked there, the mouse left still";
    // And they show there: the rays on the first monitor, right of the docked panel (while the
    // guides lay on the second monitor, nothing was drawn there).
    const QRect firstMonitorBesideThePanel(300, 50, 480, 800);
    const auto raysShow = [&](const QImage& s) {
        return image::ink(s, firstMonitorBesideThePanel, kDesktopColour, 6) > 100;
    };
    EXPECT_TRUE(raysShow(waitForScreen(raysShow, 10s, "docked"))) << "the rays do not show on the first monitor";
    EXPECT_TRUE(nw.quit());
}

// A monitor moved along the screen while the guides show on it, onto the place where the pointer
// is: the guides come along to where it lies now, and a vanishing point drawn there is taken by
// the mouse where it shows and lands where it is let go. The screens' frames are kept between
// changes (they are asked for many times at each pen sample); none from before the move is used.
TEST_F(MonitorsAndServer, AMonitorMovedUnderThePointerTakesTheGuidesAndTheirHandlesAlong) {
    startDesktop({.compositor = false, .screen = kScreen});
    x().paintDesktop(kDesktopColour);
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("perspectiveToggle", true);
        d.setInteger("perspectiveToolType", 1);  // one point
        auto point = std::make_shared<RulerPoint>();
        point->position = {200, 450};  // from the left of the monitor the guides lie on, y up
        point->state = RulerPoint::State::Locked;
        d.set("perspectiveOnePointData", archiveSetting(RulerPointList{point}));
    }));
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(guides) << nw.log();
    // Two monitors with a gap between them; the pointer on the second one.
    xrandr({"--setmonitor", "NW-A", "600/158x900/238+0+0", "screen"});
    xrandr({"--setmonitor", "NW-B", "600/158x900/238+1000+0", "none"});
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    x().movePointer(QPoint(1100, 700));
    x().movePointer(QPoint(1102, 700));
    EXPECT_TRUE(guidesLieOn(guides->id, QRect(1000, 0, 600, 900), true)) << "before the monitor moved";

    // The second monitor moves left into the gap, under where the pointer goes next, one step at a
    // time (the same change in one batch, which Qt misses, is ScreensSetAgain's).
    xrandr({"--delmonitor", "NW-B"});
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    xrandr({"--setmonitor", "NW-B", "600/158x900/238+600+0", "none"});
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    x().movePointer(QPoint(700, 700));
    x().movePointer(QPoint(702, 700));
    const QRect moved(600, 0, 600, 900);
    ASSERT_TRUE(guidesLieOn(guides->id, moved, true)) << "after the second monitor moved under the pointer";

    // The point shows 200 from the monitor's left edge, half way up: the mouse takes it there.
    const QPoint point(moved.left() + 200, 450);
    const auto takesTheMouse = [&](QPoint at) {
        return x().waitUntil([&] {
            const XWindowId window = x().windowUnderPoint(at);
            return nw.waitForWindow([&](const XWindowInfo& w) { return w.id == window || x().isInside(window, w.id); }, 0ms)
                .has_value();
        });
    };
    ASSERT_TRUE(takesTheMouse(point)) << "the vanishing point's handle is not where the point shows";
    x().drag(point, point + QPoint(60, -50), 12);
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));

    // Back to one monitor: the guides cover the whole screen again.
    xrandr({"--delmonitor", "NW-B"});
    xrandr({"--delmonitor", "NW-A"});
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    x().movePointer(QPoint(700, 700));
    x().movePointer(QPoint(702, 700));
    EXPECT_TRUE(guidesLieOn(guides->id, QRect(QPoint(0, 0), kScreen))) << "after the monitors were joined";

    ASSERT_TRUE(nw.quit());
    const auto data = nw.storedDefaults().dataForKey("perspectiveOnePointData");
    const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
    ASSERT_TRUE(points && !points->empty() && points->front());
    EXPECT_NEAR(points->front()->position.x, 260, 1) << "the point was not dragged from where it showed";
    EXPECT_NEAR(points->front()->position.y, 500, 1);
}

// The guides of a four-point figure at 360 rays (cut to hundreds of thousands of rectangles once
// the compositing manager has stopped) follow the pointer between a narrow monitor and a wide one,
// the panel docked to its notch on the narrow one and the preferences open across both: each
// click on the other monitor moves them there and resizes them. Grown to the wide monitor where
// they showed, they kept the X server busy for 1.7 to 2.3 s each time (a random run saw 20 s).
TEST_F(MonitorsAndServer, GuidesFollowThePointerBetweenMonitorsOfDifferentWidthsAt360RaysAfterTheCompositorStopped) {
    startDesktop({.compositor = true, .screen = QSize(1280, 800)});
    x().paintDesktop(kDesktopColour);
    const ProgramWindows shown = startWithThePreferencesOverACanvas([](platform::UserDefaults& d) {
        writePerspective(d, {{250, 250}, {500, 400}, {750, 250}, {1000, 400}}, 360);
        d.setBool("showHelperLines", true);
    });
    // Named references, not a structured binding: lambdas below use them (clang 14 lets a lambda
    // capture no structured binding).
    const auto &panel = shown.panel, &guides = shown.guides, &prefs = shown.prefs;
    ASSERT_TRUE(panel && guides && prefs);
    xrandr({"--setmonitor", "NW-A", "448/118x800/211+0+0", "screen"});
    xrandr({"--setmonitor", "NW-B", "832/220x800/211+448+0", "none"});
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    const QRect narrow(0, 0, 448, 800), wide(448, 0, 832, 800);
    // Each step: the X server's longest busy wait meanwhile, and the guides on `monitor`, showing
    // their rays in `beside` (a part of it no window of the program covers), when given.
    const auto step = [&](const std::string& label, const QRect& monitor, const QRect& beside,
                          const std::function<void()>& act) {
        SCOPED_TRACE(label);
        // Tens of milliseconds here; 1.7 s and more while the guides were resized where they showed.
        EXPECT_LT(serverBusyWhile(label, act), 750);
        EXPECT_TRUE(guidesLieOn(guides->id, monitor, true));
        if (!beside.isEmpty()) {
            const auto raysShow = [&](const QImage& s) { return image::ink(s, beside, kDesktopColour, 6) > 100; };
            EXPECT_TRUE(raysShow(waitForScreen(raysShow, 10s, label))) << "the rays do not show there";
        }
    };
    step("the compositing manager stopped", wide, {}, [&] { ASSERT_TRUE(session().stopCompositor()); });
    // The panel dragged by its header to the narrow monitor's left edge, where it docks, and left:
    // it folds to its notch.
    step("the panel docked", narrow, {}, [&] {
        pacedDrag(x().geometry(panel->id).topLeft() + QPoint(120, 12), QPoint(1, 400));
        std::this_thread::sleep_for(500ms);
        x().movePointer(QPoint(300, 200));
        x().movePointer(QPoint(310, 200));
    });
    const QRect p = x().geometry(prefs->id);
    ASSERT_TRUE(p.left() < narrow.right() - 40 && p.right() > wide.left() + 40 && p.right() < wide.right() - 100)
        << "the preferences do not lie across both monitors with room beside them";
    const QRect besideOnNarrow(40, 40, p.left() - 60, 300), besideOnWide(p.right() + 20, 40, wide.right() - p.right() - 40, 700);
    for (int i = 0; i < 3; ++i) {
        step("a click in the preferences on the wide monitor", wide, besideOnWide,
             [&] { x().click(QPoint(std::max(p.left() + 40, wide.left() + 60), p.top() + 230)); });
        step("a click on the other program's window on the narrow monitor", narrow, besideOnNarrow,
             [&] { x().click(QPoint(200, 600)); });
    }
    EXPECT_TRUE(nibwise().quit());
}

}  // namespace
}  // namespace nw::e2e
