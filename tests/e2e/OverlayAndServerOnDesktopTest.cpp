// The overlay as the rest of the desktop feels it: the X server keeps answering other programs
// while the guides change and their handles are dragged, a compositing manager may come and go
// without the screen turning black, the program's windows stay above the guides whatever order
// things happen in, and a drag on a handle leaves the keyboard with the program that had it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>


#include "e2e/support/DesktopTest.h"
#include "e2e/support/ServerAnswers.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

// After the program's headers: Xlib's macros (None, Bool) would rename their enumerators.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

namespace nw::e2e {
namespace {

constexpr QSize kScreen(1366, 768);
// The two vanishing points on the screen (left and right of the panel, which opens in the middle).
constexpr QPoint kLeftPoint(250, 300);
constexpr QPoint kRightPoint(1100, 300);
// The panel's grid switch, from its top left (a fresh profile opens the grids' section).
constexpr QPoint kGridSwitch(63, 436);

std::shared_ptr<RulerPoint> vanishingPoint(QPoint onScreen, QSize screen = kScreen) {
    auto p = std::make_shared<RulerPoint>();
    p->position = {double(onScreen.x()), double(screen.height() - onScreen.y())};  // y up
    p->state = RulerPoint::State::Locked;
    return p;
}

// Grid and frame, a two-point perspective of `rays` rays and its helper lines.
NibwiseOptions busyGuides(int rays, QSize screen = kScreen) {
    return withDefaults([rays, screen](platform::UserDefaults& d) {
        writeBusyGuides(d, rays);
        d.set("perspectiveTwoPointData", archiveSetting(RulerPointList{vanishingPoint(kLeftPoint, screen),
                                                                       vanishingPoint(kRightPoint, screen)}));
    });
}

// Whether the rays show in the top corners of the screen, far from the frame and the panel.
int rayInk(const QImage& shot) {
    return image::ink(shot, QRect(0, 0, 150, 100), kDesktopColour, 6) +
           image::ink(shot, QRect(shot.width() - 150, 0, 150, 100), kDesktopColour, 6);
}

// What else shows while the guides change.
enum class OtherWindow {
    none,
    // A window of another program as large as the screen lies below the guides (a drawing
    // application's), so that every change of the cut reclips it too.
    below,
    // Such a window, and a small one the window manager leaves alone (a menu's), showed and went
    // again, one after the other, before the guides change.
    gone,
};

class OverlayAndServer : public DesktopTest {
protected:
    // `limitMs`: what no loaded test machine reaches unless a change of the guides has grown
    // costly again (the X server held for seconds before the cuts were kept small), on the
    // machine it was set on (serverSlowness widens it on a slower one).
    void keepsAnsweringWhileTheGridIsToggledAndAPointDragged(QSize screen, int limitMs,
                                                             OtherWindow otherWindow = OtherWindow::none);

    // Starts the program at `rays` rays on a bare desktop without a compositing manager, with a
    // stored preset of `presetRays` rays (the first row of the panel's preset list, whose section
    // is open); the panel's settled area (empty when the program did not come up).
    QRect startWithARaysPreset(int rays, int presetRays);

    // Another program's view of the X server while the stored preset is chosen from the panel and
    // the screen changes until `shows` holds for it, and until the program and the server rest.
    struct Answered {
        double longestBusyMs = 0, longestWaitMs = 0, serverCpuMs = 0;
        int roundTrips = 0;
    };
    Answered choosePreset(const QRect& panelArea, const std::function<bool(const QImage&)>& shows,
                          const std::string& label);

    // The left vanishing point, at `from`, dragged by the mouse in six steps by kDragStep: the rays
    // follow it. (While a large cut is replaced, the guides are missing for a moment: the rays must
    // come back.)
    static constexpr QPoint kDragStep{60, 40};
    void dragTheLeftPoint(QPoint from = kLeftPoint) {
        const QImage beforeDrag = screenshot();
        x().drag(from, from + kDragStep, 6);
        const QImage dragged = waitForScreen(
            [&](const QImage& s) {
                return image::changed(s, beforeDrag, QRect(0, 0, 400, 200)) > 500 && rayInk(s) > 100;
            },
            15s, "dragged");
        EXPECT_GT(image::changed(dragged, beforeDrag, QRect(0, 0, 400, 200)), 500) << "the rays did not follow the point";
        EXPECT_GT(rayInk(dragged), 100) << "the rays went and did not come back";
    }
};

TEST_F(OverlayAndServer, KeepsAnsweringWhileTheGridIsToggledAndAPointDraggedAt360RaysWithoutCompositor) {
    keepsAnsweringWhileTheGridIsToggledAndAPointDragged(kScreen, 75);
}

// Twice the pixels, and a cut of more rectangles: every change of it costs the X server more (here
// 25 to 50 ms, 80 once while the whole test command ran beside it).
TEST_F(OverlayAndServer, KeepsAnsweringWhileTheGridIsToggledAndAPointDraggedAt360RaysOnFullHdWithoutCompositor) {
    keepsAnsweringWhileTheGridIsToggledAndAPointDragged(QSize(1920, 1080), 120);
}

// Over another program's window the guides stay in the desktop's backdrop, which lies just above
// that window and shows its picture: every clip the server works out is a few rectangles, as on the
// bare desktop (here 10 to 16 ms at either size, 70 once on a loaded machine). Cut on the desktop
// above the window, the server sorted the clips of both windows at every change of the cut: 50 to
// 100 ms at 1366x768 and 110 to 160 at full HD.
TEST_F(OverlayAndServer, KeepsAnsweringWhileTheGridIsToggledAndAPointDraggedOverAnotherWindowAt360RaysWithoutCompositor) {
    keepsAnsweringWhileTheGridIsToggledAndAPointDragged(kScreen, 50, OtherWindow::below);
}

TEST_F(OverlayAndServer,
       KeepsAnsweringWhileTheGridIsToggledAndAPointDraggedOverAnotherWindowAt360RaysOnFullHdWithoutCompositor) {
    keepsAnsweringWhileTheGridIsToggledAndAPointDragged(QSize(1920, 1080), 50, OtherWindow::below);
}

// While the other program's windows come and go the guides stay in the desktop's backdrop, which
// goes back to the bottom once they have gone: a change of the guides costs what it costs on the
// bare desktop (beside the backdrop the server would sort its clip with the cut's, about 80 ms).
TEST_F(OverlayAndServer,
       KeepsAnsweringWhileTheGridIsToggledAndAPointDraggedAfterAnotherWindowWentAt360RaysWithoutCompositor) {
    keepsAnsweringWhileTheGridIsToggledAndAPointDragged(kScreen, 75, OtherWindow::gone);
}

// Another program's longest wait for the X server while the guides change at 360 rays, without a
// compositing manager (the overlay cut to its pixels).
void OverlayAndServer::keepsAnsweringWhileTheGridIsToggledAndAPointDragged(QSize screen, int limitMs,
                                                                           OtherWindow otherWindow) {
    startDesktop({.compositor = false, .screen = screen});
    x().paintDesktop(kDesktopColour);
    auto& nw = startNibwise(busyGuides(360, screen));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel && nw.waitForWindowOfClass("OverlayGuidesWindow")) << nw.log();
    const QRect frameArea(210, 210, 300, 200);
    const QImage rays = waitForScreen(
        [&](const QImage& s) { return rayInk(s) > 100 && image::spread(s, panel->geometry) > 60; }, 30s, "rays");
    ASSERT_GT(rayInk(rays), 100) << "the rays never showed";
    XDisplayHandle* display = x().display();
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(guides);
    const double slowness = serverSlowness(session());
    const QRect whole(QPoint(0, 0), screen);
    const QImage bare = otherWindow == OtherWindow::gone ? waitForStillScreen(whole, 300ms, 15s, "bare") : QImage();
    Window other = 0, menu = 0;
    if (otherWindow != OtherWindow::none) {
        // In the desktop's colour, so that the screen reads as on the bare desktop.
        XSetWindowAttributes attributes{};
        attributes.background_pixel = kDesktopColour & 0xffffff;
        other = XCreateWindow(display, x().root(), 0, 0, unsigned(screen.width()), unsigned(screen.height()), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
        XMapWindow(display, other);
        if (otherWindow == OtherWindow::gone) {
            attributes.override_redirect = True;
            menu = XCreateWindow(display, x().root(), 40, 500, 160, 120, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
            XMapWindow(display, menu);
        }
        XSync(display, False);
        ASSERT_TRUE(x().waitUntil([&] { return x().isViewable(other); }, 30s)) << "the other window never showed";
        ASSERT_TRUE(x().waitUntil([&] { return x().isAbove(guides->id, other); }, 30s))
            << "the guides stayed below the other window";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        waitForScreen([&](const QImage& s) { return rayInk(s) > 100; }, 30s, "rays-over-the-window");
    }
    if (otherWindow == OtherWindow::gone) {
        // The large window goes: the menu still shows (above the guides, as it was put), and the
        // guides stay in the backdrop, which goes back to the bottom.
        ServerAnswers closing(session());
        XDestroyWindow(display, other);
        XSync(display, False);
        other = 0;
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        closing.stop();
        std::printf("[ measure  ] the other window closed: longest busy wait %.1f ms\n", closing.longestBusyMs());
        EXPECT_TRUE(x().isAbove(menu, guides->id)) << "the menu went below the guides";
        EXPECT_TRUE(heldInBackdrop(x(), guides->id)) << "the guides left the backdrop while the menu shows";
        EXPECT_LT(closing.longestBusyMs(), limitMs * slowness) << "the other window's going kept the X server busy";
        // The menu goes too: the guides show as on the bare desktop.
        ServerAnswers held(session());
        XDestroyWindow(display, menu);
        XSync(display, False);
        menu = 0;
        EXPECT_TRUE(heldInBackdrop(x(), guides->id)) << "the guides left the backdrop on a bare desktop";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        held.stop();
        std::printf("[ measure  ] the menu closed: longest busy wait %.1f ms\n", held.longestBusyMs());
        RecordProperty("heldAgainBusyMs", int(held.longestBusyMs()));
        // The menu uncovers the backdrop's face, which holds the guides' drawing: here 0 to 5 ms
        // (seconds if it repainted the desktop against the cut; 45 to 70 ms while the guides went
        // back to the desktop for other programs' windows, and into the backdrop after them).
        EXPECT_LT(held.longestBusyMs(), limitMs * slowness) << "the menu's going kept the X server busy";
        const QImage after = waitForStillScreen(whole, 300ms, 15s, "held-again");
        EXPECT_LT(image::blackShare(after, whole), 0.001) << "the screen shows black";
        EXPECT_LT(image::changed(after, bare, whole), 50) << "the screen differs from the bare desktop's";
        EXPECT_TRUE(x().isAbove(panel->id, guides->id)) << "the guides lie above the panel";
        // The program's own windows (the preferences here) leave the guides where they are.
        x().click(panel->geometry.topLeft() + QPoint(175, 22));
        const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        ASSERT_TRUE(prefs);
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        EXPECT_TRUE(heldInBackdrop(x(), guides->id)) << "the preferences took the guides out of the backdrop";
        x().activate(prefs->id);
        x().waitUntil([&] { return x().isInside(x().inputFocus(), prefs->id); }, 5s);
        x().pressKeys("ctrl+w");
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); })) << "the preferences did not close";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        EXPECT_TRUE(heldInBackdrop(x(), guides->id)) << "the preferences took the guides out of the backdrop";
    }

    const double limit = limitMs * slowness;
    // A round: the grid off and on again from the panel's switch (the frame's area changes each
    // time), then the left point dragged. A second round where the first went past the limit: a
    // moment's load on the machine (another test's server on the same core) may hold the server
    // once, the regressions this guards against (seconds) hold it every time.
    double longestBusyMs = 0;
    int rounds = 0;
    for (; rounds < 2; ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds + 1));
        ServerAnswers answers(session());
        ASSERT_TRUE(answers.probing()) << "no second connection to the X server";
        for (const char* label : {"grid-off", "grid-on"}) {
            const QImage before = screenshot();
            x().click(panel->geometry.topLeft() + kGridSwitch);
            const QImage after =
                waitForScreen([&](const QImage& s) { return image::changed(s, before, frameArea) > 500; }, 15s, label);
            EXPECT_GT(image::changed(after, before, frameArea), 500) << label << ": the grid did not change on the screen";
        }
        dragTheLeftPoint(kLeftPoint + rounds * kDragStep);
        // The probe goes on until the program and the server have done whatever the drag left them.
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer)) << "the program or the X server never came to rest";
        // The program takes the desktop's exposures only while a cut goes: left on, every later
        // change of a cut would make the X server repaint the box of what it uncovers, not only
        // that. (Looked at once the program rests: the drag's last change of the cut may still be
        // going before.)
        XWindowAttributes rootAttributes{};
        ASSERT_TRUE(XGetWindowAttributes(x().display(), x().root(), &rootAttributes));
        EXPECT_FALSE(rootAttributes.all_event_masks & ExposureMask) << "someone still takes the desktop's exposures";
        answers.stop();
        std::printf("[ measure  ] round %d: longest busy wait %.1f ms (longest wait %.1f ms), limit %.0f ms\n",
                    rounds + 1, answers.longestBusyMs(), answers.longestWaitMs(), limit);
        EXPECT_GT(answers.roundTrips(), 50);
        longestBusyMs = answers.longestBusyMs();
        RecordProperty("longestBusyMs-" + std::to_string(rounds + 1), int(longestBusyMs));
        if (longestBusyMs < limit) {
            ++rounds;
            break;
        }
    }
    // Here mostly 25 to 40 ms at either size, now and then more on a loaded machine.
    EXPECT_LT(longestBusyMs, limit) << "the X server kept other programs waiting in both rounds";

    if (other) XDestroyWindow(display, other);
    ASSERT_TRUE(nw.quit());
    const auto stored = nw.storedDefaults().dataForKey("perspectiveTwoPointData");
    ASSERT_TRUE(stored);
    const auto points = unarchiveSetting<RulerPointList>(*stored);
    ASSERT_TRUE(points && points->size() == 2 && (*points)[0]);
    const QPoint dropped = kLeftPoint + rounds * kDragStep;
    EXPECT_NEAR((*points)[0]->position.x, dropped.x(), 4) << "the vanishing point did not follow the mouse";
    EXPECT_NEAR((*points)[0]->position.y, screen.height() - dropped.y(), 4);
}

// Whether the desktop's backdrop (the program's window below all others that shows the desktop's
// background while its guides' cut is large) is laid.
bool backdropShows(XClient& x) {
    for (const XWindowId w : x.stackingBottomToTop())
        if (x.text(w, "WM_NAME") == "Nibwise desktop backdrop" && x.isViewable(w)) return true;
    return false;
}

// Another program's window under 16 rays without a compositing manager, once the guides lie in the
// desktop's backdrop above it: the fixture's bare desktop as it showed before the window opened.
class GuidesOverAnotherWindow : public DesktopTest {
protected:
    static constexpr QRgb kWindowColour = 0xff2f7f4f;
    static constexpr QRect kWindowPlace{40, 60, 520, 420};

    // Starts the program and the other window; false when either did not come up as it should.
    bool openTheWindowUnderTheRays() {
        startDesktop({.compositor = false, .screen = kScreen});
        x().paintDesktop(kDesktopColour);
        auto& nw = startNibwise(busyGuides(16));
        panel_ = nw.waitForWindowOfClass("V4PanelWindow");
        guides_ = nw.waitForWindowOfClass("OverlayGuidesWindow");
        if (!panel_ || !guides_) {
            ADD_FAILURE() << nw.log();
            return false;
        }
        waitForScreen([&](const QImage& s) { return rayInk(s) > 20 && image::spread(s, panel_->geometry) > 60; },
                      30s, "rays");
        EXPECT_TRUE(x().waitUntil([&] { return heldInBackdrop(x(), guides_->id); }, 15s))
            << "the guides lie on the bare desktop";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer));
        bare_ = waitForStillScreen(QRect(QPoint(), kScreen), 300ms, 15s, "bare");
        other_ = &startOtherProgram("other", kWindowColour, kWindowPlace);
        if (!other_->started()) {
            ADD_FAILURE() << "the other window never showed";
            return false;
        }
        EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(guides_->id, other_->window()); }, 15s))
            << "the guides stayed below the other window";
        EXPECT_TRUE(heldInBackdrop(x(), guides_->id)) << "the guides left the backdrop for the other window";
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
        area_ = x().geometry(other_->window()) & QRect(QPoint(), kScreen);
        panelArea_ = x().settledGeometry(panel_->id).adjusted(-2, -2, 2, 2);
        return !area_.isEmpty();
    }

    // The pixels of the window's area (the panel's aside) that show neither the guide the bare
    // desktop showed there nor, where it showed none, the window's `colour`.
    int misplacedPixels(const QImage& shot, QRgb colour) const {
        int misplaced = 0;
        for (int y = area_.top(); y <= area_.bottom(); ++y)
            for (int x = area_.left(); x <= area_.right(); ++x) {
                if (panelArea_.contains(x, y)) continue;
                const QRgb was = bare_.pixel(x, y), now = shot.pixel(x, y);
                misplaced += (was & 0xffffff) == (kDesktopColour & 0xffffff) ? (now & 0xffffff) != (colour & 0xffffff)
                                                                              : now != was;
            }
        return misplaced;
    }

    // A point of the window where the bare desktop showed no guide within a few pixels.
    QPoint betweenTheRays() const {
        for (int y = area_.top() + 40; y < area_.bottom() - 8; y += 4)
            for (int x = area_.left() + 8; x < area_.right() - 8; x += 4) {
                if (panelArea_.adjusted(-10, -10, 10, 10).contains(x, y)) continue;
                if (image::share(bare_, QRect(x - 4, y - 4, 9, 9), kDesktopColour, 0) == 1.0) return {x, y};
            }
        return {};
    }

    std::optional<XWindowInfo> panel_, guides_;
    OtherProgram* other_ = nullptr;
    QImage bare_;
    QRect area_, panelArea_;
};

// The screen shows what it would without the backdrop: the window's own pixels between the rays and
// the rays' colour on them, and a new drawing of the window as soon as it is made.
TEST_F(GuidesOverAnotherWindow, ShowsTheWindowBetweenTheRaysAndFollowsItsDrawing) {
    ASSERT_TRUE(openTheWindowUnderTheRays());
    const QImage over = waitForScreen([&](const QImage& s) { return misplacedPixels(s, kWindowColour) == 0; }, 10s,
                                      "over-the-window");
    EXPECT_EQ(misplacedPixels(over, kWindowColour), 0)
        << "the screen shows other pixels than the window's and the rays'";
    EXPECT_GT(image::share(over, area_, kWindowColour, 0), 0.5) << "the window does not show";
    EXPECT_GT(image::ink(over, area_, kWindowColour, 6), 100) << "the rays do not show over the window";

    // The window paints itself in another colour.
    const double slowness = serverSlowness(session());
    constexpr QRgb kRepainted = 0xff9f3f6f;
    XSetWindowBackground(x().display(), other_->window(), kRepainted & 0xffffff);
    XClearWindow(x().display(), other_->window());
    XSync(x().display(), False);
    const auto painted = std::chrono::steady_clock::now();
    // (Screenshots one after the other, with no wait between them.)
    const auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - painted).count();
    };
    // (Counted to the start of the first screenshot that shows it: on a loaded machine one
    // screenshot alone may take 100 ms.)
    double tookMs = 0;
    int shots = 1;
    for (; since() < 10'000; ++shots) {
        tookMs = since();
        if (image::share(x().screenshot(), area_, kRepainted, 0) >= 0.5) break;
    }
    const QImage repainted =
        waitForScreen([&](const QImage& s) { return misplacedPixels(s, kRepainted) == 0; }, 10s, "repainted");
    std::printf("[ measure  ] the window's new colour showed after %.0f ms (%d screenshots)\n", tookMs, shots);
    EXPECT_EQ(misplacedPixels(repainted, kRepainted), 0) << "the screen does not follow the window's drawing";
    // (Here 0 to 60 ms; the X server's slowness widens the bound on a loaded machine.)
    EXPECT_LT(tookMs, 100 * slowness) << "the window's new drawing showed late";
    EXPECT_LT(image::blackShare(repainted, QRect(QPoint(), kScreen)), 0.001) << "the screen shows black";
}

// The backdrop takes no click: one between the rays reaches the window below; the program's panel
// lies above the guides and takes its own.
TEST_F(GuidesOverAnotherWindow, PassesClicksToTheWindowAndKeepsThePanelAboveAndClickable) {
    ASSERT_TRUE(openTheWindowUnderTheRays());
    const QPoint between = betweenTheRays();
    ASSERT_FALSE(between.isNull()) << "no place between the rays";
    x().click(between);
    EXPECT_TRUE(x().waitUntil([&] { return other_->clickCount() > 0; }, 5s)) << "the click did not reach the window";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));
    EXPECT_TRUE(heldInBackdrop(x(), guides_->id)) << "the guides left the backdrop for the window's activation";
    EXPECT_TRUE(x().isAbove(guides_->id, other_->window())) << "the activated window came above the guides";
    EXPECT_TRUE(x().isAbove(panel_->id, guides_->id)) << "the guides lie above the panel";
    EXPECT_TRUE(x().isAbove(panel_->id, other_->window())) << "the window lies above the panel";

    const QRect frameArea(210, 210, 300, 200);
    const QImage before = screenshot();
    x().click(panel_->geometry.topLeft() + kGridSwitch);
    const QImage after =
        waitForScreen([&](const QImage& s) { return image::changed(s, before, frameArea) > 500; }, 15s, "grid-off");
    EXPECT_GT(image::changed(after, before, frameArea), 500) << "the panel's grid switch took no click";
}

// Another program's longest wait for the X server while a window of its own, as large as the
// screen, is opened over the guides and closed again at once (before anyone hears of its map):
// without a compositing manager the server repaints the desktop it uncovers clipped against every
// rectangle of the guides' cut, unless the desktop's backdrop lies below. A compositing manager
// that starts does the same before it draws anything (it maps its overlay window and unmaps it
// again at once).
double serverBusyClosingAWindow(DesktopSession& session, XClient& x, QSize screen) {
    ServerAnswers answers(session);
    XDisplayHandle* display = x.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x808080;
    const Window cover = XCreateWindow(display, x.root(), 0, 0, unsigned(screen.width()), unsigned(screen.height()), 0,
                                       CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                       &attributes);
    XMapWindow(display, cover);
    XSync(display, False);
    XDestroyWindow(display, cover);
    XSync(display, False);
    // Two of the probe's round trips after the server's work: the last wait is counted whole.
    const int trips = answers.roundTrips();
    x.waitUntil([&] { return answers.roundTrips() >= trips + 2; }, 10s);
    answers.stop();
    return answers.longestBusyMs();
}

QRect OverlayAndServer::startWithARaysPreset(int rays, int presetRays) {
    startDesktop({.compositor = false, .screen = kScreen});
    x().paintDesktop(kDesktopColour);
    const platform::Uuid preset = platform::Uuid::random();
    auto& nw = startNibwise(withDefaults([&preset, rays, presetRays](platform::UserDefaults& d) {
        writeBusyGuides(d, presetRays);
        d.set("perspectiveTwoPointData",
              archiveSetting(RulerPointList{vanishingPoint(kLeftPoint), vanishingPoint(kRightPoint)}));
        SettingsStore settings(&d);
        settings.loadPersistedSettings();
        PresetManager(&d).saveEntries({PresetListEntry::preset(
            {preset, std::to_string(presetRays) + " rays", PresetSnapshot::capturePresetSnapshot(settings)})});
        d.setInteger("perspectiveRayAmount", rays);
        d.setStringArray("v4ExpandedSections", {"presets"});
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    if (!panel || !nw.waitForWindowOfClass("OverlayGuidesWindow")) {
        ADD_FAILURE() << nw.log();
        return {};
    }
    const QRect panelArea = x().settledGeometry(panel->id);
    waitForScreen([&](const QImage& s) { return rayInk(s) > 20 && image::spread(s, panelArea) > 60; }, 30s,
                  std::to_string(rays) + "-rays");
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer));
    return panelArea;
}

OverlayAndServer::Answered OverlayAndServer::choosePreset(const QRect& panelArea,
                                                         const std::function<bool(const QImage&)>& shows,
                                                         const std::string& label) {
    ServerAnswers answers(session());
    EXPECT_TRUE(answers.probing()) << "no second connection to the X server";
    const double serverCpuBefore = session().serverCpuSeconds();
    // The preset's row, the first of the list (its title).
    x().click(panelArea.topLeft() + QPoint(80, 109));
    EXPECT_TRUE(shows(waitForScreen(shows, 30s, label))) << label << ": the rays did not change";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s)) << label << ": the program or the X server never came to rest";
    answers.stop();
    const Answered answered{answers.longestBusyMs(), answers.longestWaitMs(),
                            (session().serverCpuSeconds() - serverCpuBefore) * 1000, answers.roundTrips()};
    std::printf("[ measure  ] %s: longest busy wait %.1f ms (longest wait %.1f ms), the server's time %.0f ms\n",
                label.c_str(), answered.longestBusyMs, answered.longestWaitMs, answered.serverCpuMs);
    return answered;
}

// The rays raised from 16 to 360 on a bare desktop, without a compositing manager (a preset of 360
// rays chosen in the panel): the guides lie in the desktop's backdrop, so that a change of the
// guides costs the X server what it costs when the program starts at 360 (with the backdrop a
// window beside them, twice that: it sorts the backdrop's clip with the cut's at every change).
TEST_F(OverlayAndServer, KeepsAnsweringWhileAPointIsDraggedAfterTheRaysWereRaisedFrom16To360WithoutCompositor) {
    const QRect panelArea = startWithARaysPreset(16, 360);
    ASSERT_FALSE(panelArea.isEmpty());
    auto& nw = nibwise();
    const double slowness = serverSlowness(session());
    EXPECT_TRUE(backdropShows(x())) << "no backdrop below the cut of 16 rays";

    const int inkBefore = rayInk(screenshot());
    const Answered raise =
        choosePreset(panelArea, [&](const QImage& s) { return rayInk(s) > 3 * inkBefore + 100; }, "raised");
    RecordProperty("raiseBusyMs", int(raise.longestBusyMs));
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(guides);
    EXPECT_TRUE(heldInBackdrop(x(), guides->id)) << "the cut of 360 rays lies beside the backdrop on a bare desktop";

    ServerAnswers answers(session());
    ASSERT_TRUE(answers.probing());
    const double serverCpuBefore = session().serverCpuSeconds();
    dragTheLeftPoint();
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer)) << "the program or the X server never came to rest";
    answers.stop();
    const double serverCpuMs = (session().serverCpuSeconds() - serverCpuBefore) * 1000;
    RecordProperty("longestBusyMs", int(answers.longestBusyMs()));
    RecordProperty("serverCpuMs", int(serverCpuMs));
    std::printf("[ measure  ] longest busy wait %.1f ms (longest wait %.1f ms), the server's time %.0f ms\n",
                answers.longestBusyMs(), answers.longestWaitMs(), serverCpuMs);
    EXPECT_GT(answers.roundTrips(), 50);
    // As at 360 rays from the start: here 10 to 30 ms, the server's time for the whole drag 60 to
    // 90 ms (with the backdrop kept: 40 to 76 ms, and 150 to 200 ms).
    EXPECT_LT(answers.longestBusyMs(), 75 * slowness) << "the X server kept other programs waiting (longest wait "
                                           << answers.longestWaitMs() << " ms)";
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(nw.storedDefaults().integerForKey("perspectiveRayAmount"), 360);
}

// The rays lowered from 360 to 16 on a bare desktop, without a compositing manager (a preset of 16
// rays chosen in the panel): the guides stay in the desktop's backdrop, and a window another
// program opens and closes at once then costs the X server little.
TEST_F(OverlayAndServer, KeepsAnsweringWhileTheRaysAreLoweredFrom360To16WithoutCompositor) {
    const QRect panelArea = startWithARaysPreset(360, 16);
    ASSERT_FALSE(panelArea.isEmpty());
    auto& nw = nibwise();
    const double slowness = serverSlowness(session());
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(guides);
    EXPECT_TRUE(heldInBackdrop(x(), guides->id)) << "the cut of 360 rays lies beside the backdrop on a bare desktop";

    const int inkBefore = rayInk(screenshot());
    const Answered lowered = choosePreset(
        panelArea, [&](const QImage& s) { return rayInk(s) > 20 && 3 * rayInk(s) + 100 < inkBefore; }, "lowered");
    RecordProperty("longestBusyMs", int(lowered.longestBusyMs));
    RecordProperty("serverCpuMs", int(lowered.serverCpuMs));
    EXPECT_GT(lowered.roundTrips, 20);
    // Here 4 to 10 ms, the server's time 30 to 40 ms: the cut of 360 goes before the new drawing
    // shows.
    EXPECT_LT(lowered.longestBusyMs, 75 * slowness) << "the X server kept other programs waiting (longest wait "
                                         << lowered.longestWaitMs << " ms)";
    EXPECT_TRUE(backdropShows(x())) << "no backdrop below the cut of 16 rays";
    const double closingMs = serverBusyClosingAWindow(session(), x(), kScreen);
    RecordProperty("closingAWindowBusyMs", int(closingMs));
    std::printf("[ measure  ] a window opened and closed at once: longest busy wait %.1f ms\n", closingMs);
    EXPECT_LT(closingMs, 75 * slowness) << "a window closed at once over the guides kept the X server busy";
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(nw.storedDefaults().integerForKey("perspectiveRayAmount"), 16);
}

// Another program's window, as large as the screen, opened over the guides, moved and closed
// again, without a compositing manager: every step uncovers the desktop or the guides below the
// window, which the X server repaints clipped against the guides' cut. Another program's longest
// wait stays short at each step, and the guides show as before once the window has gone. The
// window is one the window manager takes in hand (below the program's windows and the guides) or
// one of its own (override-redirect, above them all, as a screen saver's or a game's).
struct OtherWindowCase {
    int rays;
    bool managed;
    QSize screen = kScreen;
    // What no loaded test machine reaches unless such a window costs the X server a repaint
    // against the cut again (seconds at 360 rays), or a sort of the cut's clip with its own.
    int limitMs = 50;
};

class OtherWindowOverTheGuides : public DesktopTest, public ::testing::WithParamInterface<OtherWindowCase> {};

TEST_P(OtherWindowOverTheGuides, KeepsTheServerAnsweringWithoutCompositor) {
    const auto [rays, managed, screen, limitMs] = GetParam();
    startDesktop({.compositor = false, .screen = screen});
    x().paintDesktop(kDesktopColour);
    auto& nw = startNibwise(busyGuides(rays, screen));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(panel && guides) << nw.log();
    waitForScreen([&](const QImage& s) { return rayInk(s) > 20 && image::spread(s, panel->geometry) > 60; }, 30s,
                  "rays");
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer));
    const QRect whole(QPoint(0, 0), screen);
    const QImage before = waitForStillScreen(whole, 300ms, 15s, "before");
    // Measured before the steps and again after them, the larger counting: the load of a busy
    // machine comes and goes, and the steps lie between the two.
    const double slownessBefore = serverSlowness(session());

    XDisplayHandle* display = x().display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = managed ? False : True;
    attributes.background_pixel = 0x808080;
    const Window cover = XCreateWindow(display, x().root(), 0, 0, unsigned(screen.width()), unsigned(screen.height()),
                                       0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
    // Each step, then the time the program and the server take for what it set going.
    double longestMs = 0;
    const auto step = [&](const std::string& label, const std::function<void()>& change,
                          const std::function<bool()>& done) {
        ServerAnswers answers(session());
        ASSERT_TRUE(answers.probing()) << "no second connection to the X server";
        change();
        XSync(display, False);
        EXPECT_TRUE(x().waitUntil(done, 30s)) << label;
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s)) << label << ": no rest";
        answers.stop();
        RecordProperty("busyMs-" + label, int(answers.longestBusyMs()));
        std::printf("[ measure  ] %s: longest busy wait %.1f ms (longest wait %.1f ms)\n", label.c_str(),
                    answers.longestBusyMs(), answers.longestWaitMs());
        longestMs = std::max(longestMs, answers.longestBusyMs());
    };
    step("mapped", [&] { XMapWindow(display, cover); }, [&] { return x().isViewable(cover); });
    // A window the window manager takes in hand lies below the program's: the overlay goes back
    // above it.
    if (managed) {
        EXPECT_TRUE(x().isAbove(guides->id, cover)) << "the guides stayed below the other window";
    }
    const QPoint to(screen.width() / 5, screen.height() / 6);
    step("moved", [&] { XMoveWindow(display, cover, to.x(), to.y()); },
         [&] { return x().geometry(cover).topLeft() != QPoint(0, 0); });
    step("closed", [&] { XUnmapWindow(display, cover); }, [&] { return !x().isViewable(cover); });
    XDestroyWindow(display, cover);
    XSync(display, False);
    RecordProperty("longestBusyMs", int(longestMs));
    const double slowness = std::max(slownessBefore, serverSlowness(session()));

    // The guides show as they did, over the desktop: nothing black, nothing missing. (Around the
    // panel they may end a pixel sooner: on a bare desktop they lie below every window and are
    // not cut to leave out the program's windows.)
    const QImage after = waitForStillScreen(whole, 300ms, 15s, "after");
    EXPECT_LT(image::blackShare(after, whole), 0.001) << "the screen shows black";
    const QRect aroundThePanel = panel->geometry.adjusted(-2, -2, 2, 2);
    EXPECT_LT(image::changed(after, before, whole) - image::changed(after, before, aroundThePanel), 50)
        << "the screen differs from before the other window";
    EXPECT_LT(longestMs, limitMs * slowness) << "the X server kept other programs waiting";
    // The desktop takes the pointer where nothing is (its menu, its icons), and shows a new
    // wallpaper set while the guides show.
    EXPECT_EQ(x().windowUnderPoint(QPoint(screen.width() - 3, screen.height() - 3)), x().root())
        << "a window of the program takes the desktop's clicks";
    constexpr QRgb kNewWallpaper = 0xff8a5a3a;
    x().paintDesktop(kNewWallpaper);
    const QImage repapered = waitForScreen(
        [&](const QImage& s) { return image::share(s, whole, kNewWallpaper, 4) > 0.2; }, 15s, "new-wallpaper");
    EXPECT_GT(image::share(repapered, whole, kNewWallpaper, 4), 0.2) << "the desktop kept its old wallpaper";
    EXPECT_TRUE(nw.running()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(Rays, OtherWindowOverTheGuides,
                         // (The guides stay in the desktop's backdrop, which a managed window goes
                         // below and its own-placed one above: each step here 0 to 10 ms, at either
                         // size. On the desktop above the window, cut, the guides cost 30 to 60 ms a
                         // step at 360 rays, and 90 to 180 ms at full HD going back into the backdrop.)
                         ::testing::Values(OtherWindowCase{16, true}, OtherWindowCase{16, false},
                                           OtherWindowCase{360, true}, OtherWindowCase{360, false},
                                           OtherWindowCase{360, true, QSize(1920, 1080)}),
                         [](const ::testing::TestParamInfo<OtherWindowCase>& info) {
                             return std::to_string(info.param.rays) + (info.param.managed ? "Managed" : "OwnPlace") +
                                    (info.param.screen == kScreen ? "" : "OnFullHd");
                         });

// Screenshots of the whole screen from a connection of its own, one after the other as fast as the
// server gives them, until stopped; each is judged by `look`, which says whether it is the
// blackest so far (kept as an image).
class ScreenPoller {
public:
    virtual ~ScreenPoller() { stop(); }
    bool watching() const { return connection_ != nullptr; }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (connection_) XCloseDisplay(connection_);
        connection_ = nullptr;
    }
    int frames() const { return frames_; }
    QImage blackestFrame() const {
        std::lock_guard lock(mutex_);
        return blackestFrame_;
    }

protected:
    // Judged on the polling thread: ignored frames are not counted (nor paused after).
    enum class Look { ignored, counted, blackest };
    virtual Look look(XImage& shot) = 0;
    // Derived classes start polling once they are whole.
    void start(const std::string& display, std::chrono::milliseconds pause) {
        pause_ = pause;
        connection_ = XOpenDisplay(display.c_str());
        if (connection_) thread_ = std::thread([this] { run(); });
    }

private:
    void run() {
        const Window root = DefaultRootWindow(connection_);
        XWindowAttributes attributes;
        XGetWindowAttributes(connection_, root, &attributes);
        while (running_) {
            XImage* shot = XGetImage(connection_, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                     AllPlanes, ZPixmap);
            if (!shot) continue;
            const Look judged = look(*shot);
            if (judged == Look::blackest) {
                QImage frame(shot->width, shot->height, QImage::Format_RGB32);
                for (int y = 0; y < shot->height; ++y)
                    for (int x = 0; x < shot->width; ++x) frame.setPixel(x, y, QRgb(XGetPixel(shot, x, y)));
                std::lock_guard lock(mutex_);
                blackestFrame_ = frame;
            }
            XDestroyImage(shot);
            if (judged == Look::ignored) continue;
            ++frames_;
            if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
        }
    }

    XDisplayHandle* connection_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<int> frames_{0};
    std::chrono::milliseconds pause_{0};
    mutable std::mutex mutex_;
    QImage blackestFrame_;
};

bool isBlack(XImage& shot, int x, int y) { return (XGetPixel(&shot, x, y) & 0xf8f8f8) == 0; }

// The largest share of black any screenshot showed (every third pixel of every third row, about
// one per display refresh). A frame where `shown` (a window that is opaque whatever happens) is
// black too is the compositing manager's own blank screen as it comes or goes, not the program's:
// it does not count. Given the colour the screen shows below the rays, it also counts the frames
// in which the rays do not show in the screen's top corners (as rayInk reads them).
class BlackFrames final : public ScreenPoller {
public:
    BlackFrames(const std::string& display, const QRect& shown, std::optional<QRgb> belowTheRays = std::nullopt)
        : shown_(shown), belowTheRays_(belowTheRays) {
        start(display, 4ms);
    }
    ~BlackFrames() override { stop(); }
    double blackest() const { return blackest_; }
    int blankFrames() const { return blankFrames_; }
    // Frames of which 2 % or more were black.
    int darkFrames() const { return darkFrames_; }
    int raylessFrames() const { return raylessFrames_; }

private:
    bool raysShow(XImage& shot) const {
        const auto differs = [](unsigned long a, unsigned long b) {
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 6) return true;
            return false;
        };
        int ink = 0;
        for (const int left : {0, shot.width - 150})
            for (int y = 0; y < 100; ++y)
                for (int x = left; x < left + 150; ++x) ink += differs(XGetPixel(&shot, x, y), *belowTheRays_);
        return ink > 20;
    }

    Look look(XImage& shot) override {
        long black = 0, all = 0, shownBlack = 0, shownAll = 0;
        for (int y = 0; y < shot.height; y += 3)
            for (int x = 0; x < shot.width; x += 3, ++all) {
                const bool dark = isBlack(shot, x, y);
                black += dark;
                if (shown_.contains(x, y)) {
                    ++shownAll;
                    shownBlack += dark;
                }
            }
        if (shownBlack * 2 > shownAll) {
            ++blankFrames_;
            return Look::ignored;
        }
        const double share = double(black) / double(std::max(1L, all));
        if (share >= 0.02) ++darkFrames_;
        if (belowTheRays_ && !raysShow(shot)) ++raylessFrames_;
        if (share <= blackest_) return Look::counted;
        blackest_ = share;
        return Look::blackest;
    }

    std::atomic<double> blackest_{0};
    std::atomic<int> blankFrames_{0}, darkFrames_{0}, raylessFrames_{0};
    QRect shown_;
    std::optional<QRgb> belowTheRays_;
};

// The black pixels of the screen outside `hidden` (the panel, whose texts may be black), counted
// at full resolution with no pause: the most any one screenshot showed.
class BlackPixels final : public ScreenPoller {
public:
    BlackPixels(const std::string& display, const QRect& hidden) : hidden_(hidden) { start(display, 0ms); }
    ~BlackPixels() override { stop(); }
    int most() const { return most_; }

private:
    Look look(XImage& shot) override {
        int black = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) black += !hidden_.contains(x, y) && isBlack(shot, x, y);
        if (black <= most_) return Look::counted;
        most_ = black;
        return Look::blackest;
    }

    std::atomic<int> most_{0};
    QRect hidden_;
};

// Without a compositing manager the X server shows the guides' window as it is within its cut: a
// new drawing shown through the old cut would be black wherever the old guides were and the new
// ones are not, until the new cut comes. Screenshots polled while the grid goes off and on and a
// vanishing point is dragged show no black pixel.
TEST_F(OverlayAndServer, ShowsNoBlackWhileTheGridIsToggledAndAPointDraggedAt16RaysWithoutCompositor) {
    startDesktop({.compositor = false, .screen = kScreen});
    x().paintDesktop(kDesktopColour);
    auto& nw = startNibwise(busyGuides(16));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel && nw.waitForWindowOfClass("OverlayGuidesWindow")) << nw.log();
    const QRect frameArea(210, 210, 300, 200);
    const QRect hidden = panel->geometry.adjusted(-10, -10, 10, 10);
    waitForScreen([&](const QImage& s) { return rayInk(s) > 20 && image::spread(s, panel->geometry) > 60; }, 30s,
                  "rays");
    EXPECT_TRUE(waitUntilIdle());

    BlackPixels black(session().display(), hidden);
    ASSERT_TRUE(black.watching());
    x().waitUntil([&] { return black.frames() > 3; });
    for (int round = 0; round < 3; ++round) {
        for (const char* label : {"grid-off", "grid-on"}) {
            const QImage before = screenshot();
            x().click(panel->geometry.topLeft() + kGridSwitch);
            waitForScreen([&](const QImage& s) { return image::changed(s, before, frameArea) > 500; }, 15s, label);
            EXPECT_TRUE(waitUntilIdle()) << label;
        }
    }
    const QImage beforeDrag = screenshot();
    x().drag(kLeftPoint, kLeftPoint + QPoint(60, 40), 6);
    waitForScreen([&](const QImage& s) { return image::changed(s, beforeDrag, QRect(0, 0, 400, 200)) > 500; }, 15s,
                  "dragged");
    EXPECT_TRUE(waitUntilIdle());
    black.stop();
    keep(black.blackestFrame(), "blackest");
    RecordProperty("screenshots", black.frames());
    EXPECT_GT(black.frames(), 20);
    EXPECT_EQ(black.most(), 0) << "black pixels showed where the guides changed (see the blackest screenshot)";
}

// The compositing manager stopped and started again a few times while the program runs, with few
// rays and with many (whose cut, hundreds of thousands of rectangles, the compositing manager must
// never be left to blend).
struct SwitchCase {
    int rays;
    int rounds;  // of a stop and a start
    // Another program's window, as large as the screen, lies below the guides (a drawing
    // program's): without a compositing manager the desktop's backdrop lies above it.
    bool overAnotherWindow = false;
};

class CompositorSwitch : public DesktopTest, public ::testing::WithParamInterface<SwitchCase> {
};

TEST_P(CompositorSwitch, NeverShowsABlackScreenAndTheServerKeepsAnswering) {
    const auto [rays, rounds, overAnotherWindow] = GetParam();
    startDesktop({.compositor = true, .screen = kScreen});
    auto& nw = startNibwise(busyGuides(rays));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel && nw.waitForWindowOfClass("OverlayGuidesWindow")) << nw.log();
    constexpr QRgb kOtherColour = 0xff2f7f4f;
    if (overAnotherWindow) {
        ASSERT_TRUE(startOtherProgram("other", kOtherColour, QRect(QPoint(0, 0), kScreen)).started());
        EXPECT_TRUE(waitUntilIdle(Idle::programAndServer));
    }
    const QRect screen(QPoint(0, 0), kScreen);
    const auto guidesShow = [&](const QImage& s) {
        return rayInk(s) > 20 && image::spread(s, panel->geometry) > 60 && image::blackShare(s, screen) < 0.01;
    };
    waitForScreen(guidesShow, 30s, "with-compositor");
    const double slowness = serverSlowness(session());

    double closingMs = -1;
    for (int round = 1; round <= rounds; ++round) {
        for (const bool start : {false, true}) {
            const std::string label = std::string(start ? "started-" : "stopped-") + std::to_string(round);
            if (start && closingMs < 0) {
                closingMs = serverBusyClosingAWindow(session(), x(), kScreen);
                RecordProperty("closingAWindowBusyMs", int(closingMs));
                // The desktop's backdrop lies below every window (with hundreds of rays the guides
                // lie in it on a bare desktop): a window that goes at once uncovers it, never the
                // desktop against the cut (0.4 s at 16 rays and 20 s at 360 before it).
                EXPECT_LT(closingMs, 75 * slowness) << "a window closed at once over the guides kept the X server busy";
            }
            ServerAnswers answers(session());
            BlackFrames frames(session().display(), panel->geometry.adjusted(20, 60, -20, -20),
                               overAnotherWindow ? kOtherColour : kDesktopColour);
            ASSERT_TRUE(answers.probing() && frames.watching());
            ASSERT_TRUE(start ? session().startCompositor() : session().stopCompositor()) << label;
            // The program follows the change: its guides show again, drawn for the new desktop.
            const QImage after = waitForScreen(guidesShow, 60s, label);
            // The watch goes on until the program has followed the change whole and the screen no
            // longer changes (the compositing manager's fades): a late black frame would be seen.
            // (The probes keep the X server busy: only the program's rest counts.)
            EXPECT_TRUE(waitUntilIdle()) << label << ": the program never came to rest";
            waitForStillScreen();
            frames.stop();
            answers.stop();
            keep(frames.blackestFrame(), "blackest-" + label);
            RecordProperty("blankFrames-" + label, frames.blankFrames());
            RecordProperty("busyMs-" + label, int(answers.longestBusyMs()));
            EXPECT_GT(frames.frames(), 5) << label;
            // A compositing manager that stops lets the windows go at once, and the X server would
            // show the overlay uncut until the program has heard of it and dropped its drawing; the
            // manager's last picture stays on the screen until then. One that starts keeps the cuts
            // until it has redirected the windows. Either way no screenshot may show black.
            RecordProperty("darkFrames-" + label, frames.darkFrames());
            RecordProperty("raylessFrames-" + label, frames.raylessFrames());
            if (start) EXPECT_LT(frames.blackest(), 0.02) << label << ": the screen showed black";
            else EXPECT_EQ(frames.darkFrames(), 0) << label << ": the screen showed black";
            // One that starts finds the guides shown and blends them from its first picture on
            // (one that stops leaves them out until the program has drawn them unblended).
            if (start) {
                EXPECT_EQ(frames.raylessFrames(), 0) << label << ": the rays went while it started";
            }
            EXPECT_LT(image::blackShare(after, screen), 0.02) << label;
            // Stopped, the compositing manager leaves the server nothing to do that takes long:
            // the guides' drawing goes into the desktop's backdrop in requests of a quarter of a
            // megabyte (here 10 to 40 ms at 360 rays; 40 to 90 ms while a whole screen's pixels
            // went in one request). Started, the guides stay in the desktop's backdrop, uncut,
            // until it draws the windows: its start costs other programs what it costs at a few
            // rays (here 10 to 40 ms at 360 rays, as at 16; 80 to 170 ms while the guides went
            // back to the desktop cut as soon as it took its selection).
            EXPECT_LT(answers.longestBusyMs(), 75 * slowness)
                << label << ": the X server kept other programs waiting (longest wait " << answers.longestWaitMs()
                << " ms; a window closed over the guides: " << closingMs << " ms)";
        }
    }
    EXPECT_TRUE(nw.running()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(Rays, CompositorSwitch,
                         ::testing::Values(SwitchCase{16, 3}, SwitchCase{360, 3}, SwitchCase{16, 2, true},
                                           SwitchCase{360, 2, true}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                             return std::to_string(info.param.rays) +
                                    (info.param.overAnotherWindow ? "OverAnotherWindow" : "");
                         });

// Whether the X server shows `window` cut (a bounding shape of its own).
bool isCut(XDisplayHandle* display, XWindowId window) {
    Bool bounding = False, clip = False;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned w = 0, h = 0, cw = 0, ch = 0;
    XShapeQueryExtents(display, window, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch);
    return bounding;
}

// Whether the X server makes the Composite overlay window at `display`'s ask, that is whether no
// other client holds it. The window is let go again.
bool overlayWindowMadeAnew(XDisplayHandle* display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XSelectInput(display, root, attributes.your_event_mask | SubstructureNotifyMask);
    XSync(display, False);
    const Window overlay = XCompositeGetOverlayWindow(display, root);
    XSync(display, False);
    bool made = false;
    XEvent event;
    while (XCheckTypedWindowEvent(display, root, CreateNotify, &event))
        made = made || event.xcreatewindow.window == overlay;
    XCompositeReleaseOverlayWindow(display, root);
    XSelectInput(display, root, attributes.your_event_mask);
    XSync(display, False);
    return made;
}

// A compositing manager that takes the selection and then does nothing for a while, as a broken or
// slow one would: until it redirects the windows the X server shows them as they are, and the
// overlay stays cut. Redirected, the cut goes; let go, or the manager gone without a word, it
// comes back.
TEST_F(OverlayAndServer, ACompositingManagerCountsOnlyOnceItRedirectsTheWindows) {
    startDesktop({.compositor = false, .screen = kScreen});
    auto& nw = startNibwise(busyGuides(16));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto overlay = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(panel && overlay) << nw.log();
    const QRect screen(QPoint(0, 0), kScreen);
    const auto guidesShow = [&](const QImage& s) {
        return rayInk(s) > 20 && image::spread(s, panel->geometry) > 60 && image::blackShare(s, screen) < 0.01;
    };
    waitForScreen(guidesShow, 30s, "without-compositor");
    // (On the bare desktop the guides lie uncut in the backdrop, which shows them through their cut.)
    ASSERT_TRUE(isCut(x().display(), overlay->id) || heldInBackdrop(x(), overlay->id));

    XDisplayHandle* manager = XOpenDisplay(session().display().c_str());
    ASSERT_TRUE(manager);
    int event = 0, error = 0;
    ASSERT_TRUE(XCompositeQueryExtension(manager, &event, &error));
    const Window owner = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
    {
        BlackFrames frames(session().display(), panel->geometry.adjusted(20, 60, -20, -20));
        XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), owner, CurrentTime);
        XSync(manager, False);
        ASSERT_TRUE(session().compositorRunning());
        x().waitUntil([] { return false; }, 2s);  // longer than any compositing manager takes to redirect
        frames.stop();
        keep(frames.blackestFrame(), "blackest-selection-taken");
        EXPECT_LT(frames.blackest(), 0.02) << "the overlay lost its cut before anything blended it";
        // (Held in the backdrop, the guides stay there until the manager draws the windows.)
        EXPECT_TRUE(isCut(x().display(), overlay->id) || heldInBackdrop(x(), overlay->id));
    }

    BlackFrames frames(session().display(), panel->geometry.adjusted(20, 60, -20, -20));
    XCompositeRedirectSubwindows(manager, DefaultRootWindow(manager), CompositeRedirectManual);
    XSync(manager, False);
    EXPECT_TRUE(x().waitUntil([&] { return !isCut(x().display(), overlay->id); }, 10s))
        << "redirected, the overlay kept its cut for the compositing manager to blend";
    // The X server shows a redirected window no more (this manager draws nothing: the screen
    // stays as it was).
    EXPECT_TRUE(waitUntilIdle());
    EXPECT_LT(image::blackShare(screenshot("redirected"), screen), 0.02);
    // The program holds the Composite overlay window while a manager draws into it (its last
    // picture then stays on the screen when it ends); this one draws nothing there (as a manager
    // that draws on the root window): the window the program's ask made is let go, not left over
    // the screen.
    EXPECT_TRUE(overlayWindowMadeAnew(manager)) << "the program kept an overlay window no manager draws into";
    // It lets the windows go while it keeps the selection (picom does so under a full-screen
    // window) and takes them again.
    XCompositeUnredirectSubwindows(manager, DefaultRootWindow(manager), CompositeRedirectManual);
    XSync(manager, False);
    EXPECT_TRUE(x().waitUntil([&] { return isCut(x().display(), overlay->id); }, 10s))
        << "the overlay stayed uncut when the compositing manager let it go";
    waitForScreen(guidesShow, 30s, "let-go");
    XCompositeRedirectSubwindows(manager, DefaultRootWindow(manager), CompositeRedirectManual);
    XSync(manager, False);
    EXPECT_TRUE(x().waitUntil([&] { return !isCut(x().display(), overlay->id); }, 10s));
    EXPECT_TRUE(waitUntilIdle());

    XCloseDisplay(manager);  // the manager ends: its selection and redirection with it
    waitForScreen(guidesShow, 30s, "manager-gone");
    EXPECT_TRUE(waitUntilIdle());
    waitForStillScreen();
    frames.stop();
    keep(frames.blackestFrame(), "blackest-manager-gone");
    // A manager that lets the windows go at once (here twice: let go, then gone without a word)
    // leaves the X server showing the overlay as it is until the program has heard of it and
    // dropped its drawing, one turn of its main loop: a screenshot taken in that moment may see
    // it, a second one may not. On a machine loaded by other tests that turn may span two
    // screenshots; an overlay left black shows in dozens.
    RecordProperty("darkFramesAfterRedirect", frames.darkFrames());
    EXPECT_LE(frames.darkFrames(), 4) << "the overlay stayed black after the compositing manager let it go";
    EXPECT_TRUE(isCut(x().display(), overlay->id) || heldInBackdrop(x(), overlay->id));
    EXPECT_TRUE(nw.running()) << nw.log();
}

// The share of `region` in the colour of the rays: the most frequent colour other than the
// desktop's in the screen's top left corner, where only rays are drawn.
double rayShare(const QImage& shot, const QRect& region) {
    const QRgb ray = image::mostFrequentColour(shot, QRect(0, 0, 150, 100), kDesktopColour);
    return ray == kDesktopColour ? 0 : image::share(shot, region, ray, 4);
}

TEST_F(OverlayAndServer, ThePanelStaysAboveTheGuidesAfterPreferencesThePanelAndAPointWereMovedWithoutCompositor) {
    startDesktop({.compositor = false, .screen = kScreen});
    auto& nw = startNibwise(busyGuides(16));
    auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(panel && guides) << nw.log();
    waitForScreen([&](const QImage& s) { return rayInk(s) > 20 && image::spread(s, panel->geometry) > 60; }, 30s);

    // The preferences open from the panel's gear and close again.
    x().click(panel->geometry.topLeft() + QPoint(175, 22));
    const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs);
    x().activate(prefs->id);
    x().waitUntil([&] { return x().isInside(x().inputFocus(), prefs->id); }, 5s);
    x().pressKeys("ctrl+w");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); })) << "the preferences did not close";
    // The window manager has handled the preferences' going (it hands the keyboard on: a press
    // while it does so starts no drag), and the panel has seen the pointer come in before the press.
    EXPECT_TRUE(x().roundTripWithWindowManager());
    // The panel dragged by its header to the left, over the rays.
    panel->geometry = x().geometry(panel->id);
    const QPoint header = panel->geometry.topLeft() + QPoint(60, 12);
    x().movePointer(header);
    EXPECT_TRUE(x().roundTripWith(panel->id));
    x().drag(header, header - QPoint(250, 0), 20);
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).left() < panel->geometry.left() - 100; }))
        << "the panel did not move";
    panel->geometry = x().geometry(panel->id);
    // A vanishing point dragged by the mouse.
    const QImage beforeDrag = screenshot();
    x().drag(kRightPoint, kRightPoint + QPoint(-40, 60), 8);
    waitForScreen([&](const QImage& s) { return image::changed(s, beforeDrag, QRect(1000, 0, 366, 200)) > 200; }, 15s);
    // The drag's refreshes, restacking and reshaping done by the program and the server.
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer)) << "the program or the X server never came to rest";

    EXPECT_TRUE(x().isAbove(panel->id, guides->id)) << "the guides' window lies above the panel";
    const QImage shot = screenshot("after");
    ASSERT_GT(rayShare(shot, QRect(0, 0, 150, 100)), 0.002) << "no rays shown";
    EXPECT_LT(rayShare(shot, panel->geometry.adjusted(4, 4, -4, -4)), 0.002) << "the rays are drawn over the panel";
}

TEST_F(OverlayAndServer, DragsOnHandlesLeaveTheKeyboardWithTheProgramThatHadItWithCompositor) {
    startDesktop({.compositor = true, .screen = kScreen});
    auto& other = startOtherProgram("Writing", qRgb(0x33, 0x99, 0x33), QRect(40, 420, 400, 300));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", 450);
        d.setDouble("frameBoundsOriginY", 450);
        d.setDouble("frameBoundsWidth", 300);
        d.setDouble("frameBoundsHeight", 200);
        d.setDouble("v4PanelPositionX", 1100);
        d.setDouble("v4PanelPositionY", 100);
        d.setBool("perspectiveToggle", true);
        d.setInteger("perspectiveToolType", 2);
        d.setInteger("perspectiveRayAmount", 16);
        d.set("perspectiveTwoPointData",
              archiveSetting(RulerPointList{vanishingPoint(kLeftPoint), vanishingPoint(kRightPoint)}));
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("OverlayGuidesWindow")) << nw.log();
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow"));
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), other.window()); }, 5s))
        << "the other program did not get the keyboard";

    // The frame's bottom-right corner (display coordinates), then a vanishing point.
    const QPoint corner(750, 650);
    const auto programWindows = nw.windows();
    const auto takenByTheProgram = [&](QPoint at) {
        const XWindowId under = x().windowUnderPoint(at);
        return std::any_of(programWindows.begin(), programWindows.end(),
                           [&](const XWindowInfo& w) { return x().isInside(under, w.id); }) ||
               nw.waitForWindow([&](const XWindowInfo& w) { return w.id == under; }, 0ms).has_value();
    };
    for (const auto& move : {std::pair{corner, QPoint(40, -30)}, std::pair{kLeftPoint, QPoint(50, 30)}}) {
        const QPoint from = move.first, by = move.second;  // plain names: lambdas below take them
        // The handle takes the pointer (a press beside it would reach the desktop, which the window
        // manager answers by taking the keyboard from the program).
        ASSERT_TRUE(x().waitUntil([&] { return takenByTheProgram(from); })) << "no handle at " << from.x() << "," << from.y();
        const QImage before = screenshot();
        x().drag(from, from + by, 8);
        waitForScreen([&](const QImage& s) { return image::changed(s, before, QRect(QPoint(0, 0), kScreen)) > 200; },
                      10s);
        // The program has done what the drag set going, and the window manager has handled the
        // drag's press and whatever the program asked: the keyboard is where it was.
        EXPECT_TRUE(waitUntilIdle());
        EXPECT_TRUE(x().roundTripWithWindowManager());
        EXPECT_TRUE(x().isInside(x().inputFocus(), other.window())) << "a drag on a handle took the keyboard";
    }
    x().typeText("ok");
    EXPECT_TRUE(x().waitUntil([&] { return other.typedText() == "ok"; }, 5s))
        << "the other program got \"" << other.typedText() << "\"";
    // No window of the program asks for the keyboard: WM_HINTS input False on every overlay.
    for (const auto& w : nw.windows()) {
        if (w.role != "Window" && w.role != "OverlayGuidesWindow") continue;
        XWMHints* hints = XGetWMHints(x().display(), w.id);
        ASSERT_TRUE(hints) << w.role << " has no WM_HINTS";
        EXPECT_TRUE((hints->flags & InputHint) && !hints->input) << w.role << " may take the keyboard";
        XFree(hints);
        EXPECT_TRUE(w.overrideRedirect) << w.role << " is left to the window manager";
    }

    ASSERT_TRUE(nw.quit());
    EXPECT_NEAR(nw.storedDefaults().doubleForKey("frameBoundsWidth"), 340, 3) << "the frame's corner did not move";
}

// A window another program opens and closes at once over 360 rays on a bare desktop without a
// compositing manager (a compositing manager's as it starts, a splash screen's): the guides lie in
// the desktop's backdrop, so the X server repaints the backdrop's own picture, not the desktop
// against every rectangle of the cut (17 to 23 s before). The guides show as they did.
TEST_F(OverlayAndServer, KeepsAnsweringWhileAWindowOpensAndClosesAtOnceOver360RaysWithoutCompositor) {
    startDesktop({.compositor = false, .screen = kScreen});
    x().paintDesktop(kDesktopColour);
    auto& nw = startNibwise(busyGuides(360));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(panel && guides) << nw.log();
    const QRect whole(QPoint(0, 0), kScreen);
    waitForScreen([&](const QImage& s) { return rayInk(s) > 100 && image::spread(s, panel->geometry) > 60; }, 30s,
                  "rays");
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer));
    const QImage before = waitForStillScreen(whole, 300ms, 15s, "before");
    EXPECT_TRUE(heldInBackdrop(x(), guides->id)) << "the guides lie on the bare desktop";
    const double slowness = serverSlowness(session());

    const double closingMs = serverBusyClosingAWindow(session(), x(), kScreen);
    RecordProperty("closingAWindowBusyMs", int(closingMs));
    std::printf("[ measure  ] a window opened and closed at once: longest busy wait %.1f ms\n", closingMs);
    // Here 0 to 30 ms. (The guides stay in the backdrop, at the bottom: a window the window
    // manager leaves alone, as this one, lies above it while it shows.)
    EXPECT_LT(closingMs, 75 * slowness) << "a window closed at once over the guides kept the X server busy";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer));
    const QImage after = waitForStillScreen(whole, 300ms, 15s, "after");
    EXPECT_LT(image::blackShare(after, whole), 0.001) << "the screen shows black";
    const QRect aroundThePanel = panel->geometry.adjusted(-2, -2, 2, 2);
    EXPECT_LT(image::changed(after, before, whole) - image::changed(after, before, aroundThePanel), 50)
        << "the screen differs from before the window";
    EXPECT_GT(rayInk(after), 100) << "the rays went and did not come back";
    EXPECT_TRUE(nw.running()) << nw.log();
}

// A 1 kHz pen draws over 360 rays on a bare desktop without a compositing manager: the smoothing
// visual's window changes its cut some 25 times a second, and each change makes the X server work
// out the clips of the windows below it anew. The guides lie in the desktop's backdrop, which shows
// their drawing through their cut itself: they lie uncut below its face, and no window's clip is
// the complement of their cut (with the guides cut above the backdrop, its clip was, and the server
// spent 10 to 18 % of a core on the pen). The rays show all the while.
TEST_F(OverlayAndServer, APenOverTheGuidesCostsTheServerLittleAt360RaysWithoutCompositor) {
    startDesktop({.compositor = false, .screen = kScreen});
    x().paintDesktop(kDesktopColour);
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        writeBusyGuides(d, 360);
        d.set("perspectiveTwoPointData",
              archiveSetting(RulerPointList{vanishingPoint(kLeftPoint), vanishingPoint(kRightPoint)}));
        // The panel at the right, away from the pen (the overlay's cuts leave the panel out).
        d.setDouble("v4PanelPositionX", 1100);
        d.setDouble("v4PanelPositionY", 20);
        writeTwoPositionFilters(d);
    });
    options.arguments = {"--input=simulated:rate=1000,pattern=line"};
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(panel && guides) << nw.log();
    ASSERT_TRUE(nw.waitForLog("[Tablet]", 15s)) << "the simulated pen reports no rate";
    const QRect whole(QPoint(0, 0), kScreen);
    waitForScreen([&](const QImage& s) { return rayInk(s) > 100 && image::spread(s, panel->geometry) > 60; }, 30s,
                  "rays");
    EXPECT_TRUE(x().waitUntil([&] { return heldInBackdrop(x(), guides->id); }, 15s))
        << "the guides lie on the bare desktop";
    EXPECT_FALSE(isCut(x().display(), guides->id)) << "held in the backdrop, the guides keep a cut of their own";

    // The server's share of a core over some seconds of the pen, and the screen meanwhile.
    constexpr auto kMeasured = 4s;
    const double cpuBefore = session().serverCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    int shots = 0;
    while (std::chrono::steady_clock::now() - start < kMeasured) {
        const QImage shot = screenshot();
        ++shots;
        EXPECT_GT(rayInk(shot), 100) << "the rays went while the pen draws";
        EXPECT_LT(image::blackShare(shot, whole), 0.001) << "the screen shows black while the pen draws";
        x().waitUntil([] { return false; }, 500ms);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // (The screenshots' own cost counts too: a few milliseconds each.)
    const double share = (session().serverCpuSeconds() - cpuBefore) / seconds;
    RecordProperty("serverSharePermille", int(share * 1000));
    std::printf("[ measure  ] the X server under the pen: %.1f %% of a core (%d screenshots)\n", share * 100, shots);
    // Here 2 to 4.5 %; with the guides' cut above the backdrop 16 to 21 %. (The server's own time,
    // which other programs' load on the machine barely changes.)
    EXPECT_LT(share, 0.1) << "the pen's drawing over the guides keeps the X server busy";
    EXPECT_FALSE(isCut(x().display(), guides->id)) << "the guides took a cut again while the pen draws";
    EXPECT_TRUE(nw.running()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
