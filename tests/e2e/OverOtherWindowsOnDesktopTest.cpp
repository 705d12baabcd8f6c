// The guides at 360 rays without a compositing manager, over other programs' windows as a user
// handles them: moved and resized by the title bar, repainting themselves all the time, a menu of
// theirs over the guides, minimised, restored, closed and opened anew, a see-through (32-bit)
// window, the screen resized, and clicks and keys typed into them through the guides. Each case
// reads the screen back and watches that the X server keeps answering another program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "e2e/support/ServerAnswers.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

// After the program's headers: Xlib's macros (None, Bool) would rename their enumerators.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace nw::e2e {
namespace {

constexpr QSize kScreen(1366, 768);
constexpr QRgb kWindowColour = 0xff2f7f4f;
constexpr QRect kWindowPlace{120, 160, 420, 300};
// What another program may wait for the X server at most while its windows change over the guides.
constexpr double kAnswerLimitMs = 50;

// A two-point perspective of 360 rays, its points left and right of the panel, with grid and frame.
NibwiseOptions raysAt360() {
    return withDefaults([](platform::UserDefaults& d) {
        writeBusyGuides(d, 360);
        RulerPointList points;
        for (const QPoint p : {QPoint(250, 300), QPoint(1100, 300)}) {
            auto point = std::make_shared<RulerPoint>();
            point->position = {double(p.x()), double(kScreen.height() - p.y())};  // y up
            point->state = RulerPoint::State::Locked;
            points.push_back(point);
        }
        d.set("perspectiveTwoPointData", archiveSetting(points));
    });
}

class OverOtherWindows : public DesktopTest {
protected:
    // The program at 360 rays on a bare desktop without a compositing manager, the guides held in
    // the backdrop; `bare_` is the screen then. False when something did not come up.
    bool startTheGuides() { return startTheDesktop() && startTheProgram(); }
    bool startTheDesktop() {
        startDesktop({.compositor = false, .screen = kScreen});
        if (HasFatalFailure() || IsSkipped()) return false;
        x().paintDesktop(kDesktopColour);
        return true;
    }
    bool startTheProgram() {
        auto& nw = startNibwise(raysAt360());
        panel_ = nw.waitForWindowOfClass("V4PanelWindow");
        guides_ = nw.waitForWindowOfClass("OverlayGuidesWindow");
        if (!panel_ || !guides_) {
            ADD_FAILURE() << nw.log();
            return false;
        }
        waitForScreen([&](const QImage& s) { return raysShow(s) && image::spread(s, panel_->geometry) > 60; }, 30s,
                      "rays");
        EXPECT_TRUE(x().waitUntil([&] { return heldInBackdrop(x(), guides_->id); }, 15s))
            << "the guides lie on the bare desktop";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        panelArea_ = x().settledGeometry(panel_->id).adjusted(-2, -2, 2, 2);
        bare_ = waitForStillScreen(QRect(QPoint(), kScreen), 300ms, 15s, "bare");
        return true;
    }

    // Another program's window at kWindowPlace, under the guides once the program rests.
    bool openTheOtherWindow(const std::string& title = "other", QRgb colour = kWindowColour,
                            QRect place = kWindowPlace) {
        other_ = &startOtherProgram(title, colour, place);
        if (!other_->started()) return false;
        EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(guides_->id, other_->window()); }, 15s))
            << "the guides stayed below the other window";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        return true;
    }

    // The rays show in the top corners of the screen, far from the frame and the panel.
    static bool raysShow(const QImage& shot) {
        return image::ink(shot, QRect(0, 0, 150, 100), kDesktopColour, 6) +
                   image::ink(shot, QRect(shot.width() - 150, 0, 150, 100), kDesktopColour, 6) >
               100;
    }

    // The pixels of `area` (the panel's aside) that show neither the guide the bare desktop showed
    // there nor, where it showed none, `colour`: a window of that colour shown under the guides
    // when `colour` is the window's, the bare desktop when it is the desktop's.
    int misplacedPixels(const QImage& shot, const QRect& area, QRgb colour) const {
        int misplaced = 0;
        const QRect within = area & QRect(QPoint(), shot.size());
        for (int y = within.top(); y <= within.bottom(); ++y)
            for (int x = within.left(); x <= within.right(); ++x) {
                if (panelArea_.contains(x, y)) continue;
                const QRgb was = bare_.pixel(x, y), now = shot.pixel(x, y);
                misplaced += (was & 0xffffff) == (kDesktopColour & 0xffffff) ? (now & 0xffffff) != (colour & 0xffffff)
                                                                              : now != was;
            }
        return misplaced;
    }

    // The other window's client area on the screen now.
    QRect clientArea() { return x().geometry(other_->window()) & QRect(QPoint(), kScreen); }
    // Its window manager's frame (title bar and borders) on the screen now.
    QRect frameArea() {
        const auto info = x().info(other_->window());
        return info ? x().geometry(info->topLevel) & QRect(QPoint(), kScreen) : QRect();
    }

    // Waits until the screen shows `area` as the bare desktop's guides over `colour`, and says so.
    QImage expectShows(const QRect& area, QRgb colour, const std::string& label, const std::string& what) {
        const QImage shot =
            waitForScreen([&](const QImage& s) { return misplacedPixels(s, area, colour) == 0; }, 10s, label);
        EXPECT_EQ(misplacedPixels(shot, area, colour), 0)
            << what << " (" << label << ", at " << area.x() << "," << area.y() << " " << area.width() << "x"
            << area.height() << ")";
        return shot;
    }

    // A window of 32 bits at kWindowPlace whose pixels are a quarter opaque, managed by the window
    // manager; 0 when it did not show.
    unsigned long openSeeThroughWindow() {
        XDisplayHandle* display = x().display();
        XVisualInfo visual{};
        if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &visual)) return 0;
        XSetWindowAttributes attributes{};
        attributes.colormap = XCreateColormap(display, x().root(), visual.visual, AllocNone);
        attributes.background_pixel = 0x40c08020;
        attributes.border_pixel = 0;
        const Window glass = XCreateWindow(display, x().root(), kWindowPlace.x(), kWindowPlace.y(),
                                           unsigned(kWindowPlace.width()), unsigned(kWindowPlace.height()), 0, 32,
                                           InputOutput, visual.visual, CWColormap | CWBackPixel | CWBorderPixel,
                                           &attributes);
        return showAtTheUsersPlace(glass, "glass", kWindowPlace);
    }

    // Maps `w`, a window of the test's connection made at `place`, for the window manager to keep
    // there (the user's place and size) under `title`; `w`, or 0 when it did not show.
    Window showAtTheUsersPlace(Window w, const char* title, const QRect& place) {
        XDisplayHandle* display = x().display();
        XStoreName(display, w, title);
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = place.x();
        size.y = place.y();
        size.width = place.width();
        size.height = place.height();
        XSetWMNormalHints(display, w, &size);
        XMapWindow(display, w);
        x().sync();
        return x().waitUntil([&] { return x().isViewable(w); }, 10s) ? w : 0;
    }

    void putIntoStates(const std::vector<std::vector<std::string>>& states, bool overTheProgram = false);

    void report(const char* what, const ServerAnswers& answers) {
        std::printf("[ measure  ] %s: longest busy wait %.1f ms (longest wait %.1f ms, %d round trips)\n", what,
                    answers.longestBusyMs(), answers.longestWaitMs(), answers.roundTrips());
        RecordProperty(std::string(what) + "-busyMs", int(answers.longestBusyMs()));
    }

    std::optional<XWindowInfo> panel_, guides_;
    OtherProgram* other_ = nullptr;
    QImage bare_;
    QRect panelArea_;
};

// Dragged by its title bar and resized by its corner, the window shows at its new place and size
// under the guides, and where it was the bare desktop shows again (no stale copy of it).
TEST_F(OverOtherWindows, AWindowMovedAndResizedShowsAtItsNewPlaceUnderTheGuides) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    const QRect before = clientArea();
    expectShows(before, kWindowColour, "opened", "the window does not show under the guides");

    // The bound is the server's time on a machine like the one it was set on.
    const double slowness = serverSlowness(session());
    ServerAnswers moving(session());
    const QRect frame = frameArea();
    const QPoint titleBar(frame.center().x(), frame.top() + (before.top() - frame.top()) / 2);
    constexpr QPoint kMove(380, 150);
    x().drag(titleBar, titleBar + kMove, 12);
    ASSERT_TRUE(x().waitUntil([&] { return clientArea().topLeft() == before.topLeft() + kMove; }, 10s))
        << "the window did not follow the title bar: at " << clientArea().x() << "," << clientArea().y();
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    moving.stop();
    report("moved", moving);
    const QRect moved = clientArea();
    expectShows(moved, kWindowColour, "moved", "the window does not show at its new place under the guides");
    // Where it was and no longer is, the bare desktop (the frame's old place too).
    const QImage shot = screenshot("moved-whole");
    const QRect movedFrame = frameArea();
    int stale = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x)
            if (!movedFrame.contains(x, y) && !panelArea_.contains(x, y) && shot.pixel(x, y) != bare_.pixel(x, y))
                ++stale;
    EXPECT_EQ(stale, 0) << "the window's old place does not show the bare desktop";
    EXPECT_LT(moving.longestBusyMs(), kAnswerLimitMs * slowness) << "the move kept the X server busy";

    // Its bottom right corner (the frame's grip) dragged outwards.
    ServerAnswers resizing(session());
    const QPoint grip = movedFrame.bottomRight() - QPoint(2, 2);
    constexpr QPoint kGrow(160, 90);
    x().drag(grip, grip + kGrow, 10);
    ASSERT_TRUE(x().waitUntil([&] { return clientArea().size() == moved.size() + QSize(kGrow.x(), kGrow.y()); }, 10s))
        << "the window was not resized: " << clientArea().width() << "x" << clientArea().height();
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    resizing.stop();
    report("resized", resizing);
    expectShows(clientArea(), kWindowColour, "resized", "the resized window does not show whole under the guides");
    EXPECT_LT(image::blackShare(screenshot(), QRect(QPoint(), kScreen)), 0.001) << "the screen shows black";
    EXPECT_TRUE(heldInBackdrop(x(), guides_->id)) << "the guides left the backdrop";
    EXPECT_LT(resizing.longestBusyMs(), kAnswerLimitMs * slowness) << "the resize kept the X server busy";
}

// A window that paints itself anew 60 times a second for two seconds (an animation, a video): the
// screen shows its last picture under the guides, and following it costs the program little.
TEST_F(OverOtherWindows, AWindowRepaintingItselfIsFollowedCheaply) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    XDisplayHandle* display = XOpenDisplay(session().display().c_str());
    ASSERT_TRUE(display);
    const Window w = other_->window();
    constexpr QRgb kColours[] = {0xff9f3f6f, 0xff3f6f9f};
    constexpr int kFrames = 120;
    ServerAnswers answers(session());
    const double cpuBefore = nibwise().cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        XSetWindowBackground(display, w, kColours[i % 2] & 0xffffff);
        XClearWindow(display, w);
        XFlush(display);
        std::this_thread::sleep_until(start + std::chrono::microseconds(16'667) * (i + 1));
    }
    XSync(display, False);
    const double cpu = nibwise().cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    answers.stop();
    report("repainting", answers);
    std::printf("[ measure  ] the program's processor time over %d repaints: %.0f ms in %.2f s (%.0f %% of a core)\n",
                kFrames, cpu * 1000, wall, 100 * cpu / wall);
    RecordProperty("cpuPercent", int(100 * cpu / wall));
    XCloseDisplay(display);
    expectShows(clientArea(), kColours[(kFrames - 1) % 2], "last-colour", "the screen does not show the last picture");
    EXPECT_LT(cpu / wall, 0.30) << "following the window's drawing took much of a core";
    EXPECT_LT(answers.longestBusyMs(), kAnswerLimitMs) << "the repaints kept the X server busy";
}

// Another program's menu (a window the window manager leaves alone) opened over the guides shows
// above them, whole, and leaves nothing of it behind when it closes.
TEST_F(OverOtherWindows, AnotherProgramsMenuShowsAboveTheGuidesAndLeavesNothingBehind) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    const QImage under = expectShows(clientArea(), kWindowColour, "opened", "the window does not show");
    XDisplayHandle* display = x().display();
    constexpr QRgb kMenuColour = 0xffd0c040;
    const QRect menuPlace(clientArea().left() + 60, clientArea().top() + 40, 180, 220);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = kMenuColour & 0xffffff;
    const Window menu = XCreateWindow(display, x().root(), menuPlace.x(), menuPlace.y(), unsigned(menuPlace.width()),
                                      unsigned(menuPlace.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel | CWOverrideRedirect, &attributes);
    ServerAnswers answers(session());
    XMapWindow(display, menu);
    XSync(display, False);
    const QImage shown = waitForScreen(
        [&](const QImage& s) { return image::share(s, menuPlace, kMenuColour, 0) == 1.0; }, 10s, "menu");
    EXPECT_EQ(image::share(shown, menuPlace, kMenuColour, 0), 1.0) << "the menu does not show whole above the guides";
    EXPECT_TRUE(x().isAbove(menu, guides_->id)) << "the menu went below the guides";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    // Still so once the program has heard of it.
    EXPECT_EQ(image::share(screenshot("menu-settled"), menuPlace, kMenuColour, 0), 1.0)
        << "the guides came over the menu";

    XUnmapWindow(display, menu);
    XSync(display, False);
    const QImage gone = waitForScreen(
        [&](const QImage& s) { return image::changed(s, under, QRect(QPoint(), kScreen), 0) == 0; }, 10s, "menu-gone");
    EXPECT_EQ(image::changed(gone, under, QRect(QPoint(), kScreen), 0), 0) << "the menu left pixels behind";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    answers.stop();
    report("menu", answers);
    EXPECT_LT(answers.longestBusyMs(), kAnswerLimitMs) << "the menu kept the X server busy";
    XDestroyWindow(display, menu);
}

// Minimised, the window leaves the bare desktop under the guides; restored, it shows again; closed,
// the bare desktop again; and a window opened afterwards shows under the guides.
TEST_F(OverOtherWindows, AWindowMinimisedRestoredAndClosedLeavesTheBareDesktopAndANewOneShows) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    const QRect area = clientArea(), frame = frameArea();
    expectShows(area, kWindowColour, "opened", "the window does not show");
    ServerAnswers answers(session());

    x().minimise(other_->window());
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(other_->window()); }, 10s)) << "the window was not minimised";
    expectShows(frame, kDesktopColour, "minimised", "the minimised window's place does not show the bare desktop");

    x().activate(other_->window());
    ASSERT_TRUE(x().waitUntil([&] { return x().isViewable(other_->window()); }, 10s)) << "the window was not restored";
    EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(guides_->id, other_->window()); }, 10s))
        << "the restored window came above the guides";
    // (openbox plays the restore as a frame growing from the bottom of the screen.)
    const QRect restored = x().settledGeometry(other_->window()) & QRect(QPoint(), kScreen);
    expectShows(restored, kWindowColour, "restored", "the restored window does not show under the guides");

    XDestroyWindow(x().display(), other_->window());
    x().sync();
    expectShows(frame, kDesktopColour, "closed", "the closed window's place does not show the bare desktop");
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    EXPECT_EQ(image::changed(screenshot("closed-whole"), bare_, QRect(QPoint(), kScreen), 0), 0)
        << "the screen differs from the bare desktop's";

    constexpr QRgb kNewColour = 0xff7f2f2f;
    ASSERT_TRUE(openTheOtherWindow("new", kNewColour, QRect(600, 200, 360, 260)));
    expectShows(clientArea(), kNewColour, "new", "the new window does not show under the guides");
    answers.stop();
    report("minimise-restore-close-open", answers);
    EXPECT_TRUE(heldInBackdrop(x(), guides_->id)) << "the guides left the backdrop";
    EXPECT_LT(answers.longestBusyMs(), kAnswerLimitMs) << "the window's changes kept the X server busy";
}

// A see-through window (32 bits, a pixel a quarter opaque) under the guides shows as the X server
// shows it on the desktop alone, without a compositing manager: its colour bits, unblended.
TEST_F(OverOtherWindows, ASeeThroughWindowShowsUnderTheGuidesAsWithoutThem) {
    ASSERT_TRUE(startTheDesktop());
    // What the server shows of it alone, before the program runs.
    Window glass = openSeeThroughWindow();
    ASSERT_TRUE(glass);
    QRect area = x().settledGeometry(glass) & QRect(QPoint(), kScreen);
    const QImage alone = waitForStillScreen(area, 300ms, 10s, "alone");
    const QRgb shownAlone = image::mostFrequentColour(alone, area, kDesktopColour);
    std::printf("[ measure  ] the see-through window shows as %06x alone\n", shownAlone & 0xffffff);
    XDestroyWindow(x().display(), glass);
    x().sync();

    ASSERT_TRUE(startTheProgram());
    glass = openSeeThroughWindow();
    ASSERT_TRUE(glass);
    ASSERT_TRUE(x().waitUntil([&] { return x().isAbove(guides_->id, glass); }, 15s)) << "the guides lie below it";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    area = x().settledGeometry(glass) & QRect(QPoint(), kScreen);
    const QImage under = expectShows(area, shownAlone, "under-the-guides", "the window shows otherwise under the guides");
    EXPECT_GT(image::ink(under, area, shownAlone, 6), 100) << "the rays do not show over the window";
    XDestroyWindow(x().display(), glass);
}

// The screen made smaller (xrandr) with another program's window shown: no black band, the guides
// drawn for the new screen, the window still under them.
TEST_F(OverOtherWindows, TheScreenResizedShowsNoBlackAndTheGuidesRedrawn) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    ASSERT_TRUE(xrandr({"--newmode", "1280x720", "0", "1280", "0", "0", "0", "720", "0", "0", "0"}));
    ASSERT_TRUE(xrandr({"--addmode", "screen", "1280x720"}));
    const QImage before = screenshot();
    const double shownBefore = image::share(before, clientArea(), kWindowColour, 0);
    ServerAnswers answers(session());
    ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "1280x720", "--fb", "1280x720"}));
    ASSERT_TRUE(x().waitUntil([&] { return x().screenSize() == QSize(1280, 720); }, 10s)) << "the screen kept its size";
    const QRect whole(0, 0, 1280, 720);
    // The guides drawn for the new screen: the right vanishing point's rays moved with its edge
    // (until then the old picture, cut by the smaller screen, holds still just as well).
    const QRect rightRays(1000, 0, 280, 200);
    const auto redrawn = [&](const QImage& s) { return image::changed(s, before.copy(whole), rightRays) > 200; };
    const QImage after = waitForStillScreen(whole, 500ms, 30s, "resized", [&](const QImage& s) {
        return s.size() == whole.size() && raysShow(s) && image::blackShare(s, whole) < 0.001 && redrawn(s);
    });
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    answers.stop();
    report("screen-resized", answers);
    ASSERT_EQ(after.size(), whole.size());
    EXPECT_LT(image::blackShare(after, whole), 0.001) << "the screen shows black";
    EXPECT_TRUE(raysShow(after)) << "the rays do not show";
    EXPECT_TRUE(redrawn(after)) << "the guides were not redrawn";
    const QRect area = clientArea() & whole;
    // (The guides moved with the screen's bottom edge: about as much of the window shows between them.)
    EXPECT_GT(image::share(after, area, kWindowColour, 0), 0.7 * shownBefore) << "the window does not show";
    EXPECT_GT(image::ink(after, area, kWindowColour, 6), 100) << "the rays do not show over the window";
    // The guides go from the screen while they are laid out for it and cut anew: here 30 to 90 ms
    // at 1366 x 768 (20 to 210 over a window as large as a 1600 x 900 screen).
    EXPECT_LT(answers.longestBusyMs(), 210) << "the screen's change kept the X server busy";
}

// Two windows of other programs, one partly over the other: a click on the lower one raises it
// (the window manager's), and the screen shows it over the other, the guides over both.
TEST_F(OverOtherWindows, AWindowRaisedOverAnotherShowsOverItUnderTheGuides) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    OtherProgram& lower = *other_;
    constexpr QRgb kUpperColour = 0xff7f2f2f;
    ASSERT_TRUE(openTheOtherWindow("upper", kUpperColour, kWindowPlace.translated(200, 120)));
    const QRect lowerArea = x().settledGeometry(lower.window()) & QRect(QPoint(), kScreen);
    const QRect upperArea = clientArea();
    const QRect overlap = lowerArea & upperArea;
    ASSERT_FALSE(overlap.isEmpty());
    expectShows(overlap, kUpperColour, "upper-over", "the upper window does not show over the lower one");
    ServerAnswers answers(session());
    // Where only the lower window lies (a ray there or not: clicks pass through the guides).
    const QPoint onLower = lowerArea.topLeft() + QPoint(30, 30);
    ASSERT_FALSE(upperArea.contains(onLower) || panelArea_.contains(onLower));
    x().click(onLower);
    ASSERT_TRUE(x().waitUntil([&] { return x().isAbove(lower.window(), other_->window()); }, 10s))
        << "the click did not raise the lower window";
    EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(guides_->id, lower.window()); }, 10s))
        << "the raised window came above the guides";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    answers.stop();
    report("raised", answers);
    expectShows(lowerArea, kWindowColour, "raised", "the raised window does not show whole under the guides");
    EXPECT_LT(answers.longestBusyMs(), kAnswerLimitMs) << "the raise kept the X server busy";
}

// A window that draws in a child window of its own (as many toolkits do): the screen follows it.
TEST_F(OverOtherWindows, AWindowDrawingInAChildWindowIsFollowed) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    XDisplayHandle* display = x().display();
    constexpr QRgb kChildColour = 0xff9f3f6f, kRepainted = 0xff3f6f9f;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kChildColour & 0xffffff;
    const QRect inside(20, 20, 200, 150);  // in the window
    const Window child = XCreateWindow(display, other_->window(), inside.x(), inside.y(), unsigned(inside.width()),
                                       unsigned(inside.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWBackPixel, &attributes);
    XMapWindow(display, child);
    x().sync();
    const QRect childArea = inside.translated(clientArea().topLeft());
    expectShows(childArea, kChildColour, "child-shown", "the child window does not show under the guides");
    XSetWindowBackground(display, child, kRepainted & 0xffffff);
    XClearWindow(display, child);
    x().sync();
    expectShows(childArea, kRepainted, "child-repainted", "the screen does not follow the child's drawing");
    XUnmapWindow(display, child);
    x().sync();
    expectShows(childArea, kWindowColour, "child-gone", "the child window's place does not show the window again");
}

// The title bar held and moved step by step, the window ending partly off the screen's left edge:
// at every rest the window shows at its place then, and the bare desktop where it no longer is.
TEST_F(OverOtherWindows, AWindowDraggedStepByStepOffTheEdgeShowsWhereItIsAtEveryStep) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    const QRect frame = frameArea();
    QPoint at(frame.center().x(), frame.top() + (clientArea().top() - frame.top()) / 2);
    x().movePointer(at);
    x().pressButton();
    QPoint was = frame.topLeft();
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        at += QPoint(-60, 25);
        x().movePointer(at);
        // (openbox starts the move once the pointer has gone a few pixels: the first step may not.)
        if (!x().waitUntil([&] { return frameArea().topLeft() != was; }, 3s)) continue;
        was = frameArea().topLeft();
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 30s));
        const QRect now = clientArea(), nowFrame = frameArea();
        const std::string label = "step-" + std::to_string(step + 1);
        const QImage shot = expectShows(now, kWindowColour, label, "the window does not show at its place");
        int stale = 0;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x)
                if (!nowFrame.contains(x, y) && !panelArea_.contains(x, y) && shot.pixel(x, y) != bare_.pixel(x, y))
                    ++stale;
        EXPECT_EQ(stale, 0) << "where the window was, the screen does not show the bare desktop";
    }
    x().releaseButton();
}

// A window of another program shaped round (its bounding shape): the guides' backdrop shows it
// within its shape only, the bare desktop around it.
TEST_F(OverOtherWindows, AShapedWindowShowsWithinItsShapeOnly) {
    ASSERT_TRUE(startTheGuides());
    XDisplayHandle* display = x().display();
    constexpr QRgb kShapedColour = 0xffd0c040;
    const QRect place(150, 520, 300, 200);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kShapedColour & 0xffffff;
    attributes.override_redirect = False;
    const Window shaped = XCreateWindow(display, x().root(), place.x(), place.y(), unsigned(place.width()),
                                        unsigned(place.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel, &attributes);
    // Only its left half shows.
    XRectangle half{0, 0, static_cast<unsigned short>(place.width() / 2), static_cast<unsigned short>(place.height())};
    XShapeCombineRectangles(display, shaped, ShapeBounding, 0, 0, &half, 1, ShapeSet, YXBanded);
    ASSERT_TRUE(showAtTheUsersPlace(shaped, "shaped", place));
    EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(guides_->id, shaped); }, 15s)) << "the guides lie below it";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    const QRect area = x().settledGeometry(shaped) & QRect(QPoint(), kScreen);
    const QRect left(area.left(), area.top(), area.width() / 2, area.height());
    const QRect right(area.left() + area.width() / 2, area.top(), area.width() - area.width() / 2, area.height());
    expectShows(left, kShapedColour, "shaped-left", "the window's shown half does not show under the guides");
    expectShows(right, kDesktopColour, "shaped-right", "the window's cut-away half does not show the bare desktop");
    // A new wallpaper shows through the cut-away half too (the window's own picture there holds
    // the desktop as it was when the window showed).
    constexpr QRgb kNewDesktop = 0xff6a4a3a;
    x().paintDesktop(kNewDesktop);
    const QImage shot = waitForScreen(
        [&](const QImage& s) { return image::share(s, right, kNewDesktop, 0) > 0.5; }, 10s, "shaped-new-wallpaper");
    EXPECT_GT(image::share(shot, right, kNewDesktop, 0), 0.5)
        << "the window's cut-away half does not show the new wallpaper";
    EXPECT_EQ(image::share(shot, right, kDesktopColour, 0), 0.0) << "the old wallpaper shows beside the window";
    XDestroyWindow(display, shaped);
}

// A window below the guides' backdrop whose border narrows and widens within the same outer size (a
// plain client's own: the window manager leaves such a window's border alone): the screen shows its
// border and its inside where they are now, never cut to the window's old shape.
TEST_F(OverOtherWindows, AWindowWhoseBorderChangesWithinItsSizeShowsWhole) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    XDisplayHandle* display = x().display();
    constexpr QRgb kInside = 0xffd0c040, kBorder = 0xff4060d0;
    constexpr int kWide = 20;
    const QRect place(840, 470, 300, 200);  // the border included, clear of the other window and the panel
    ASSERT_FALSE(place.intersects(frameArea()) || place.intersects(panelArea_));
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kInside & 0xffffff;
    attributes.border_pixel = kBorder & 0xffffff;
    attributes.override_redirect = True;
    const Window bordered = XCreateWindow(
        display, x().root(), place.x(), place.y(), unsigned(place.width() - 2 * kWide),
        unsigned(place.height() - 2 * kWide), kWide, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWBorderPixel | CWOverrideRedirect, &attributes);
    // At the bottom of the stack, below the other window and so below the backdrop.
    XLowerWindow(display, bordered);
    XMapWindow(display, bordered);
    x().sync();
    ASSERT_TRUE(x().waitUntil([&] { return x().isViewable(bordered); }, 10s));
    EXPECT_TRUE(x().isAbove(guides_->id, bordered)) << "the window lies above the guides";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));

    for (const int border : {kWide, 0, kWide}) {
        const std::string label = "border-" + std::to_string(border);
        SCOPED_TRACE(label);
        XWindowChanges changes{};
        changes.border_width = border;
        changes.width = place.width() - 2 * border;
        changes.height = place.height() - 2 * border;
        XConfigureWindow(display, bordered, CWBorderWidth | CWWidth | CWHeight, &changes);
        x().sync();
        EXPECT_EQ(x().geometry(bordered), place.adjusted(border, border, -border, -border));
        expectShows(place.adjusted(border, border, -border, -border), kInside, label,
                    "the window's inside does not show where it is now");
        if (border == 0) continue;
        for (const QRect& band : {QRect(place.left(), place.top(), place.width(), border),
                                  QRect(place.left(), place.bottom() - border + 1, place.width(), border),
                                  QRect(place.left(), place.top(), border, place.height()),
                                  QRect(place.right() - border + 1, place.top(), border, place.height())})
            expectShows(band, kBorder, label, "the window's border does not show");
    }
    EXPECT_TRUE(heldInBackdrop(x(), guides_->id)) << "the guides left the backdrop";
    XDestroyWindow(display, bordered);
}

// A window the window manager leaves alone put at the bottom of the stack on an otherwise bare
// desktop (a desktop widget's, as conky draws): the guides show over it as over the desktop.
TEST_F(OverOtherWindows, AWindowAtTheBottomOfTheStackLiesUnderTheGuides) {
    ASSERT_TRUE(startTheGuides());
    XDisplayHandle* display = x().display();
    constexpr QRgb kWidget = 0xffd0c040;
    const QRect place(40, 40, 300, 260);  // in the top left corner, where the rays are dense
    ASSERT_FALSE(place.intersects(panelArea_));
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kWidget & 0xffffff;
    attributes.override_redirect = True;
    const Window widget = XCreateWindow(display, x().root(), place.x(), place.y(), unsigned(place.width()),
                                        unsigned(place.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel | CWOverrideRedirect, &attributes);
    XLowerWindow(display, widget);
    XMapWindow(display, widget);
    x().sync();
    ASSERT_TRUE(x().waitUntil([&] { return x().isViewable(widget); }, 10s));
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    EXPECT_TRUE(x().isAbove(guides_->id, widget)) << "the window lies above the guides";
    const QImage shot = expectShows(place, kWidget, "widget", "the window does not show under the guides");
    EXPECT_GT(image::ink(shot, place, kWidget, 6), 100) << "the rays do not show over the window";
    XDestroyWindow(display, widget);
}

// A new wallpaper while another program's window shows: the desktop around it shows the new one,
// the window and the guides stay.
TEST_F(OverOtherWindows, ANewWallpaperShowsAroundTheWindow) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    constexpr QRgb kNewDesktop = 0xff6a4a3a;
    const QRect corner(0, 0, 100, 100);
    const QRgb wasThere = image::mostFrequentColour(bare_, corner, 0);
    ASSERT_EQ(wasThere & 0xffffff, kDesktopColour & 0xffffff);
    x().paintDesktop(kNewDesktop);
    const QImage shot = waitForScreen(
        [&](const QImage& s) { return image::mostFrequentColour(s, corner, 0) == kNewDesktop; }, 10s, "new-wallpaper");
    EXPECT_EQ(image::mostFrequentColour(shot, corner, 0) & 0xffffff, kNewDesktop & 0xffffff)
        << "the desktop does not show the new wallpaper";
    EXPECT_TRUE(raysShow(shot)) << "the rays do not show";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    const QImage settled = screenshot("new-wallpaper-settled");
    EXPECT_EQ(misplacedPixels(settled, clientArea(), kWindowColour), 0) << "the window does not show under the guides";
    EXPECT_EQ(image::share(settled, QRect(QPoint(), kScreen), kDesktopColour, 0), 0.0)
        << "the old wallpaper still shows somewhere";
}

// The other window put into states of the window manager's (each a pair of _NET_WM_STATE atoms at
// most), one after the other and back, as its title bar's buttons, a key or its program do: the
// guides stay over it, the screen shows it whole under them, the panel above them.
void OverOtherWindows::putIntoStates(const std::vector<std::vector<std::string>>& states, bool overTheProgram) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    for (const auto& state : states) {
        SCOPED_TRACE(state.front());
        const auto ask = [&](long action) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = other_->window();
            e.xclient.message_type = x().atom("_NET_WM_STATE");
            e.xclient.format = 32;
            e.xclient.data.l[0] = action;  // 1 add, 0 remove
            e.xclient.data.l[1] = long(x().atom(state.front()));
            e.xclient.data.l[2] = state.size() > 1 ? long(x().atom(state[1])) : 0;
            e.xclient.data.l[3] = 1;
            XSendEvent(x().display(), x().root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            x().sync();
        };
        ServerAnswers answers(session());
        ask(1);
        ASSERT_TRUE(x().waitUntil([&] { return x().hasNetState(other_->window(), state.front()); }, 10s))
            << "the window manager did not take the state";
        if (overTheProgram) {
            // The window manager lays such a window over the program's own: the guides stay below
            // the panel, and the window shows whole over both.
            EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(other_->window(), guides_->id); }, 10s))
                << "the guides lie above a window kept over the program";
            EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
            const QImage shot = screenshot("state-" + state.front());
            EXPECT_GT(image::share(shot, clientArea(), kWindowColour, 0), 0.999)
                << "the guides show over a window kept over the program";
        } else {
            EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(guides_->id, other_->window()); }, 10s))
                << "the window lies above the guides";
            EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
            expectShows(x().settledGeometry(other_->window()) & QRect(QPoint(), kScreen), kWindowColour,
                        "state-" + state.front(), "the window does not show whole under the guides");
        }
        EXPECT_TRUE(x().isAbove(panel_->id, guides_->id)) << "the guides lie above the panel";
        ask(0);
        ASSERT_TRUE(x().waitUntil([&] { return !x().hasNetState(other_->window(), state.front()); }, 10s));
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        const QRect back = x().settledGeometry(other_->window()) & QRect(QPoint(), kScreen);
        expectShows(back, kWindowColour, "state-back-" + state.front(), "the window does not show back in place");
        answers.stop();
        report(state.front().c_str(), answers);
        EXPECT_LT(answers.longestBusyMs(), kAnswerLimitMs) << "the state's change kept the X server busy";
    }
}

// Maximised and back: the window shows whole under the guides at each size, never a stale copy of
// the other (the window's move and resize came while the program awaited a reply and were left
// unread until the next event: after the restore the screen kept the maximised window with a
// garbled strip where its title bar was, or, maximised, half of it missed the window's new pixels).
TEST_F(OverOtherWindows, AWindowMaximisedAndBackShowsUnderTheGuides) {
    putIntoStates({{"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}});
}

// Full screen and kept above: openbox lays such a window over the program's panel; the guides never
// go over the panel (they did: the backdrop went above the window, and the panel under it), and
// back in its place the window shows under them again.
TEST_F(OverOtherWindows, AWindowFullScreenLiesOverTheProgramAndTheGuidesStayUnderThePanel) {
    putIntoStates({{"_NET_WM_STATE_FULLSCREEN"}}, true);
}

TEST_F(OverOtherWindows, AWindowKeptAboveLiesOverTheProgramAndTheGuidesStayUnderThePanel) {
    putIntoStates({{"_NET_WM_STATE_ABOVE"}}, true);
}

// A click on a ray over the window and keys typed afterwards reach the window; it keeps the
// keyboard, and the guides stay over it.
TEST_F(OverOtherWindows, AClickAndKeysThroughTheGuidesReachTheWindow) {
    ASSERT_TRUE(startTheGuides());
    ASSERT_TRUE(openTheOtherWindow());
    const QImage shot = expectShows(clientArea(), kWindowColour, "opened", "the window does not show");
    // A pixel of a ray over the window.
    QPoint onARay;
    const QRect area = clientArea().adjusted(10, 10, -10, -10);
    for (int y = area.top(); y <= area.bottom() && onARay.isNull(); ++y)
        for (int x = area.left(); x <= area.right() && onARay.isNull(); ++x)
            if (!panelArea_.contains(x, y) && (shot.pixel(x, y) & 0xffffff) != (kWindowColour & 0xffffff))
                onARay = {x, y};
    ASSERT_FALSE(onARay.isNull()) << "no ray over the window";
    x().click(onARay);
    EXPECT_TRUE(x().waitUntil([&] { return other_->clickCount() > 0; }, 5s)) << "the click did not reach the window";
    EXPECT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), other_->window()); }, 5s))
        << "the window did not take the keyboard";
    x().typeText("ab");
    EXPECT_TRUE(x().waitUntil([&] { return other_->typedText() == "ab"; }, 5s))
        << "the keys did not reach the window: \"" << other_->typedText() << "\"";
    EXPECT_TRUE(x().isInside(x().inputFocus(), other_->window())) << "the window lost the keyboard";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    EXPECT_TRUE(x().isAbove(guides_->id, other_->window())) << "the clicked window came above the guides";
    expectShows(clientArea(), kWindowColour, "after-input", "the window does not show under the guides");
}

}  // namespace
}  // namespace nw::e2e
