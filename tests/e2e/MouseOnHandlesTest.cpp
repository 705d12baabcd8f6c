// The mouse on the guides' handles: the overlay takes the mouse only on them, so a press there
// drags the frame's corner as the pen does, and a click beside them reaches the program below.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

constexpr QRgb kBelowColour = qRgb(0x33, 0x99, 0x33);

NibwiseOptions withFrameAndPanelRight() {
    return withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", 100);
        d.setDouble("frameBoundsOriginY", 150);
        d.setDouble("frameBoundsWidth", 300);
        d.setDouble("frameBoundsHeight", 200);
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
    });
}

// A settled point at (x, y) of the overlay's coordinates: y up from the bottom of the screen.
std::shared_ptr<RulerPoint> lockedPoint(double x, double y) {
    auto p = std::make_shared<RulerPoint>();
    p->position = {x, y};
    p->state = RulerPoint::State::Locked;
    return p;
}

// Whether `window` is one of the program's mouse catchers (the windows that take the handles over
// an overlay window cut to its pixels).
bool isMouseCatcher(NibwiseProcess& nw, XWindowId window) {
    return nw.waitForWindow([&](const XWindowInfo& w) { return w.id == window && w.role == "MouseCatcher"; }, 0ms)
        .has_value();
}

// Whether one of the program's windows takes the mouse at `at` (its input shape within its bounding
// one), the pointer left where it is: a point that follows the pointer takes the next press
// wherever it comes down.
bool takesMouseAt(XClient& x, NibwiseProcess& nw, QPoint at) {
    for (const auto& w : nw.windows()) {
        if (!w.viewable || (w.role != "Window" && w.role != "OverlayGuidesWindow" && w.role != "MouseCatcher")) continue;
        const QRegion input = x.shape(w.id, XClient::ShapeKind::input);
        if (input.intersected(x.shape(w.id, XClient::ShapeKind::bounding)).contains(at)) return true;
    }
    return false;
}

class MouseOnHandles : public DesktopTest, public ::testing::WithParamInterface<bool> {};
class MouseOnTheRuler : public DesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MouseOnHandles, DragsTheFramesCornerAndLetsAClickBesideThroughToTheProgramBelow) {
    startDesktop({.compositor = GetParam()});
    auto& other = startOtherProgram("Drawing", kBelowColour, QRect(50, 100, 600, 450));
    auto& nw = startNibwise(withFrameAndPanelRight());
    const auto overlay = nw.waitForWindowOfClass("Window");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(overlay && guides) << nw.log();
    // The overlay's windows take the mouse on a handle (without a compositing manager, where each
    // window takes it only where it shows something, the program's mouse catcher over them).
    const auto takenByOverlay = [&](QPoint at) {
        const XWindowId under = x().windowUnderPoint(at);
        if (x().isInside(under, overlay->id) || x().isInside(under, guides->id)) return true;
        return isMouseCatcher(nw, under);
    };
    // The bottom-right corner of the frame (display coordinates): the overlay takes the mouse there.
    const QPoint corner(400, 350);
    ASSERT_TRUE(x().waitUntil([&] { return takenByOverlay(corner); }))
        << "the overlay does not take the mouse on the frame's corner";
    // Exactly as far as a press finds the corner: 10 points off on both axes, and not 11.
    for (const QPoint off : {QPoint(10, 10), QPoint(-10, -10), QPoint(10, -10), QPoint(-10, 10)})
        EXPECT_TRUE(takenByOverlay(corner + off)) << "not taken " << off.x() << "," << off.y() << " off the corner";
    for (const QPoint off : {QPoint(11, 0), QPoint(0, 11), QPoint(11, 11)})
        EXPECT_FALSE(takenByOverlay(corner + off)) << "taken " << off.x() << "," << off.y() << " off the corner";

    // Beside the handles the program below gets the click.
    const QPoint beside(250, 250);
    EXPECT_TRUE(x().isInside(x().windowUnderPoint(beside), other.window()));
    x().click(beside);
    EXPECT_TRUE(x().waitUntil([&] { return other.clickCount() == 1; }, 5s)) << "the overlay took the click";

    // The corner follows the mouse: its new place takes the mouse now.
    x().drag(corner, corner + QPoint(120, 80), 12);
    EXPECT_TRUE(x().waitUntil([&] { return takenByOverlay(corner + QPoint(120, 80)); }));
    // A second click beside reaches the program below after anything of the drag would have: it
    // is the second click the program gets.
    x().click(beside);
    EXPECT_TRUE(x().waitUntil([&] { return other.clickCount() >= 2; }, 5s)) << "the overlay took the click";
    EXPECT_EQ(other.clickCount(), 2) << "the drag on the handle reached the program below";
    screenshot("dragged");
    // The drag handled (its end saved) before the program is asked to quit.
    EXPECT_TRUE(x().waitUntil([&] { return std::abs(nw.storedDefaults().doubleForKey("frameBoundsWidth") - 420) <= 2; }))
        << "the frame's new size was not saved";

    ASSERT_TRUE(nw.quit());
    auto& stored = nw.storedDefaults();
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginX"), 100);
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginY"), 150);
    EXPECT_NEAR(stored.doubleForKey("frameBoundsWidth"), 420, 2);
    EXPECT_NEAR(stored.doubleForKey("frameBoundsHeight"), 280, 2);
}

// The frame's corner dragged by the mouse with Shift held keeps the frame's aspect, as the pen's
// drag does (the mouse's events carry the keys held).
TEST_P(MouseOnHandles, ShiftKeepsTheFramesAspectWhileItsCornerIsDragged) {
    startDesktop({.compositor = GetParam()});
    auto& nw = startNibwise(withFrameAndPanelRight());
    const auto overlay = nw.waitForWindowOfClass("Window");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(overlay && guides) << nw.log();
    const QPoint corner(400, 350);  // the bottom-right corner of the 300 x 200 frame
    ASSERT_TRUE(x().waitUntil([&] {
        const XWindowId under = x().windowUnderPoint(corner);
        return x().isInside(under, overlay->id) || x().isInside(under, guides->id) || isMouseCatcher(nw, under);
    })) << "the overlay does not take the mouse on the frame's corner";
    x().holdKeys("shift", true);
    x().drag(corner, corner + QPoint(120, 30), 12);  // free, that would make it 420 x 230
    x().holdKeys("shift", false);
    screenshot("dragged");
    // The drag handled (the frame saved grown) before the program is asked to quit.
    EXPECT_TRUE(x().waitUntil([&] { return nw.storedDefaults().doubleForKey("frameBoundsHeight") > 200 + 15; }))
        << "the corner did not follow the mouse (or the frame was not saved)";

    ASSERT_TRUE(nw.quit());
    auto& stored = nw.storedDefaults();
    const double width = stored.doubleForKey("frameBoundsWidth"), height = stored.doubleForKey("frameBoundsHeight");
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginX"), 100);
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginY"), 150);
    EXPECT_GT(height, 200 + 15) << "the corner did not follow the mouse";
    EXPECT_NEAR(width / height, 1.5, 0.01) << width << " x " << height << ": Shift keeps the frame's aspect";
}

// The two-point ruler's end follows the mouse by its handle (20 points beside the end, where no
// line is drawn: without a compositing manager the overlay's windows are cut to their pixels there,
// and the program's mouse catcher takes the handle).
TEST_P(MouseOnTheRuler, DragsItsEndByItsHandle) {
    startDesktop({.compositor = GetParam()});
    const auto end = [](double x, double y) {
        auto p = std::make_shared<RulerPoint>();
        p->position = {x, y};  // the overlay's coordinates: y up from the bottom of the 800-high screen
        p->state = RulerPoint::State::Locked;
        return p;
    };
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("rulersToggle", true);
        d.setInteger("rulersToolType", 2);  // two points
        d.set("twoLockRulerPoints", archiveSetting(RulerPointList{end(300, 500), end(700, 500)}));
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    const auto overlay = nw.waitForWindowOfClass("Window");
    ASSERT_TRUE(overlay);
    // The second end's handle: view (700, 520), on the screen (700, 280).
    const QPoint handle(700, 280);
    ASSERT_TRUE(x().waitUntil([&] {
        const XWindowId under = x().windowUnderPoint(handle);
        return x().isInside(under, overlay->id) || isMouseCatcher(nw, under);
    })) << "the overlay does not take the mouse on the ruler's handle";
    x().drag(handle, handle + QPoint(60, 50), 12);
    // The program saves the moved end (shortly after the drag): read from its files while it runs.
    EXPECT_TRUE(x().waitUntil([&] {
        const auto stored = nw.storedDefaults().dataForKey("twoLockRulerPoints");
        const auto points = stored ? unarchiveSetting<RulerPointList>(*stored) : std::nullopt;
        return points && points->size() >= 2 && (*points)[1] && (*points)[1]->position.x > 720;
    })) << "the end was not moved (or not saved)";
    screenshot("dragged");  // drawn before it was saved

    ASSERT_TRUE(nw.quit());
    const auto stored = nw.storedDefaults().dataForKey("twoLockRulerPoints");
    ASSERT_TRUE(stored);
    const auto points = unarchiveSetting<RulerPointList>(*stored);
    ASSERT_TRUE(points && points->size() >= 2 && (*points)[0] && (*points)[1]);
    EXPECT_NEAR((*points)[0]->position.x, 300, 1) << "the other end moved";
    EXPECT_NEAR((*points)[0]->position.y, 500, 1);
    EXPECT_NEAR((*points)[1]->position.x, 760, 3) << "the end did not follow the mouse";
    EXPECT_NEAR((*points)[1]->position.y, 450, 3);
}

// The other rulers' points take the mouse too: the one-point ruler's fixed point and the circular
// ruler's centre, which carries the whole ruler, follow a drag.
class MouseOnARulersPoint : public DesktopTest, public ::testing::WithParamInterface<bool> {
protected:
    static std::shared_ptr<RulerPoint> locked(double x, double y) { return lockedPoint(x, y); }
    // The program with the ruler of raw value `tool` on; with `programBelow`, over another program
    // (display 50 ... 750, 100 ... 700) that counts the clicks it gets.
    NibwiseProcess& startWith(std::int64_t tool, const std::function<void(platform::UserDefaults&)>& ruler,
                              bool programBelow = false) {
        startDesktop({.compositor = GetParam()});
        if (programBelow) below_ = &startOtherProgram("Drawing", kBelowColour, QRect(50, 100, 700, 600));
        auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
            d.setBool("powerEnabled", true);
            d.setInteger("rulersToggle", 1);
            d.setInteger("rulersToolType", tool);
            ruler(d);
            d.setDouble("v4PanelPositionX", 1000);
            d.setDouble("v4PanelPositionY", 20);
        }));
        EXPECT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
        overlay_ = nw.waitForWindowOfClass("Window");
        EXPECT_TRUE(overlay_);
        return nw;
    }
    // Waits until the overlay (or the program's mouse catcher) takes the mouse at `at`; the
    // pointer is left there.
    bool taken(NibwiseProcess& nw, QPoint at) {
        return overlay_ && x().waitUntil([&] {
            const XWindowId under = x().windowUnderPoint(at);
            return x().isInside(under, overlay_->id) || isMouseCatcher(nw, under);
        });
    }
    // Drags from `from` to `to` once the overlay takes the mouse there; false when it never does.
    bool drag(NibwiseProcess& nw, QPoint from, QPoint to) {
        if (!taken(nw, from)) return false;
        x().drag(from, to, 12);
        return true;
    }
    // Drags the ruler of raw value `tool`, its ends stored under `key` at view (300, 500) and
    // (700, 500), by its middle: a press at `middle` (on the screen) and a drag by (60, -50) take
    // both ends along. A click at `beside` reaches the program below first.
    void dragsTheWholeRulerByItsMiddle(std::int64_t tool, const char* key, QPoint middle, QPoint beside) {
        auto& nw = startWith(
            tool, [&](platform::UserDefaults& d) { d.set(key, archiveSetting(RulerPointList{locked(300, 500), locked(700, 500)})); },
            true);
        ASSERT_TRUE(below_);
        EXPECT_TRUE(x().waitUntil([&] { return x().isInside(x().windowUnderPoint(beside), below_->window()); }))
            << "the overlay takes the mouse beside the ruler";
        x().click(beside);
        EXPECT_TRUE(x().waitUntil([&] { return below_->clickCount() == 1; }, 5s)) << "the overlay took the click";
        ASSERT_TRUE(drag(nw, middle, middle + QPoint(60, -50))) << "the overlay does not take the mouse on the middle";
        // Display (x, y) is view (x, 800 - y): both ends go (60, 50) up the view.
        EXPECT_TRUE(x().waitUntil([&] {
            const auto data = nw.storedDefaults().dataForKey(key);
            const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
            return points && points->size() >= 2 && (*points)[0] && (*points)[1] &&
                   std::hypot((*points)[0]->position.x - 360, (*points)[0]->position.y - 550) < 1 &&
                   std::hypot((*points)[1]->position.x - 760, (*points)[1]->position.y - 550) < 1;
        })) << "the ruler was not moved whole (or not saved)";
        EXPECT_EQ(below_->clickCount(), 1) << "the drag reached the program below";
        screenshot("dragged");
    }
    // The circular ruler's [centre, A, B] as the program saved them last (read while it runs).
    static std::optional<RulerPointList> savedCircularRuler(NibwiseProcess& nw) {
        const auto data = nw.storedDefaults().dataForKey("circularRulerPoints");
        auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
        if (!points || points->size() != 3 || !(*points)[0] || !(*points)[1] || !(*points)[2]) return std::nullopt;
        return points;
    }
    std::optional<XWindowInfo> overlay_;
    OtherProgram* below_ = nullptr;
};

TEST_P(MouseOnARulersPoint, TheOnePointRulersFixedPointFollowsADrag) {
    auto& nw = startWith(1, [](platform::UserDefaults& d) { d.set("oneLockRulerPoint", archiveSetting(locked(600, 400))); });
    ASSERT_TRUE(drag(nw, {600, 400}, {660, 450})) << "the overlay does not take the mouse on the fixed point";
    EXPECT_TRUE(x().waitUntil([&] {
        const auto data = nw.storedDefaults().dataForKey("oneLockRulerPoint");
        const auto point = data ? unarchiveRulerPoint(*data) : nullptr;
        return point && std::abs(point->position.x - 660) < 1 && std::abs(point->position.y - 350) < 1;
    })) << "the fixed point was not moved (or not saved)";
    screenshot("dragged");
}

TEST_P(MouseOnARulersPoint, TheCircularRulersCentreCarriesTheRuler) {
    auto& nw = startWith(4, [](platform::UserDefaults& d) {
        d.set("circularRulerPoints", archiveSetting(RulerPointList{locked(600, 400), locked(600, 500), locked(700, 400)}));
    });
    ASSERT_TRUE(drag(nw, {600, 400}, {660, 450})) << "the overlay does not take the mouse on the centre";
    EXPECT_TRUE(x().waitUntil([&] {
        const auto data = nw.storedDefaults().dataForKey("circularRulerPoints");
        const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
        return points && points->size() == 3 && (*points)[0] && (*points)[2] &&
               std::abs((*points)[0]->position.x - 660) < 1 && std::abs((*points)[0]->position.y - 350) < 1 &&
               std::abs((*points)[2]->position.x - 760) < 1;
    })) << "the ruler was not carried (or not saved)";
    screenshot("dragged");
}

// The middle third of the two-point ruler (a thin band along the line, a few points wide at its
// middle) and the middle of the bendy ruler (within 20 points of its curve) carry the whole ruler,
// the mouse's press as the pen's; a little beyond them the click is the program's below.
TEST_P(MouseOnARulersPoint, TheTwoPointRulerMovesWholeByItsMiddleThird) {
    dragsTheWholeRulerByItsMiddle(2, "twoLockRulerPoints", {520, 301}, {520, 309});
}

TEST_P(MouseOnARulersPoint, TheBendyRulerMovesWholeByItsMiddle) {
    dragsTheWholeRulerByItsMiddle(3, "bezierRulerPoints", {520, 285}, {520, 325});
}

// Beside its grips, knobs and middle the bendy ruler leaves the mouse's clicks to the program below;
// a double click there within 40 points of the curve removes the ruler too, as the pen's does. A
// single click does not.
TEST_P(MouseOnARulersPoint, ADoubleClickBesideTheBendyRulersHandlesRemovesIt) {
    auto& nw = startWith(
        3, [&](platform::UserDefaults& d) { d.set("bezierRulerPoints", archiveSetting(RulerPointList{locked(300, 500), locked(700, 500)})); },
        true);
    ASSERT_TRUE(below_);
    // The ruler's line (display y 300) over the program below, away from its grips and knobs.
    const QRect line(320, 296, 100, 9);
    const auto gone = [&](const QImage& s) { return image::share(s, line, kBelowColour) > 0.98; };
    ASSERT_FALSE(gone(waitForScreen([&](const QImage& s) { return !gone(s); }))) << "the ruler is not drawn";
    // 25 points below the line, a sixth along it: no grip, knob or middle there.
    const QPoint once(350, 325), twice(362, 330);
    EXPECT_TRUE(x().waitUntil([&] { return x().isInside(x().windowUnderPoint(once), below_->window()); }))
        << "the overlay takes the mouse beside the ruler";
    x().click(once);
    EXPECT_TRUE(x().waitUntil([&] { return below_->clickCount() == 1; }, 5s)) << "the overlay took the click";
    EXPECT_FALSE(gone(waitForScreen(gone, 1s))) << "a single click removed the ruler";
    // Far enough from the first click to count afresh: a double click of its own.
    x().click(twice);
    x().click(twice);
    EXPECT_TRUE(x().waitUntil([&] { return below_->clickCount() == 3; }, 5s));
    EXPECT_TRUE(gone(waitForScreen(gone, 10s, "removed"))) << "the double click did not remove the ruler from the screen";
    EXPECT_TRUE(x().waitUntil([&] { return !nw.storedDefaults().dataForKey("bezierRulerPoints"); }))
        << "the double click did not remove the stored ruler";
}

// Built click by click with the mouse as with the pen: the centre follows the pointer and a click
// puts it down; the next press places the radius point wherever it lands. A click on a handle takes
// its axis point up, the pointer carries it, and the next click puts it down wherever it lands.
// None of these clicks reaches the program below; a click beside the built ruler does.
TEST_P(MouseOnARulersPoint, TheCircularRulerIsBuiltAndEditedClickByClick) {
    auto& nw = startWith(4, [](platform::UserDefaults&) {}, true);
    ASSERT_TRUE(below_);
    using State = RulerPoint::State;
    const auto at = [](const std::shared_ptr<RulerPoint>& p, double x, double y, double within = 1) {
        return std::hypot(p->position.x - x, p->position.y - y) < within;
    };
    // Display (x, y) is view (x, 800 - y).
    x().movePointer({300, 300});
    ASSERT_TRUE(taken(nw, {400, 400})) << "the centre does not follow the mouse";
    x().click({400, 400});
    x().movePointer({480, 420});
    ASSERT_TRUE(taken(nw, {550, 400})) << "the press that places the radius point is left to the program below";
    x().click({550, 400});
    std::optional<RulerPointList> points;
    EXPECT_TRUE(x().waitUntil([&] {
        points = savedCircularRuler(nw);
        return points && (*points)[2]->state == State::Locked;
    })) << "the ruler was not built by the second click (or not saved)";
    ASSERT_TRUE(points);
    const auto& built = *points;
    EXPECT_TRUE(at(built[0], 400, 400)) << built[0]->position.x << ", " << built[0]->position.y;
    EXPECT_TRUE(at(built[2], 550, 400)) << "B is not where the press came down: " << built[2]->position.x << ", "
                                        << built[2]->position.y;
    EXPECT_TRUE(at(built[1], 400, 550)) << "not a circle: A at " << built[1]->position.x << ", " << built[1]->position.y;

    // Handle B, 20 beyond B: display (570, 400). Carried to display (650, 300), B turns with the
    // pointer and its handle stays beside it.
    ASSERT_TRUE(taken(nw, {570, 400})) << "the overlay does not take the mouse on handle B";
    x().click({570, 400});
    x().movePointer({610, 350});
    ASSERT_TRUE(taken(nw, {650, 300})) << "the click that puts B down is left to the program below";
    x().click({650, 300});
    EXPECT_TRUE(x().waitUntil([&] {
        points = savedCircularRuler(nw);
        return points && (*points)[2]->state == State::Locked && (*points)[2]->position.x > 600;
    })) << "B was not put down by the next click (or not saved)";
    ASSERT_TRUE(points);
    // B on the ray from the centre through the click, its handle (20 beyond it) under the pointer.
    const platform::Point c = (*points)[0]->position, b = (*points)[2]->position;
    const double radius = std::hypot(b.x - c.x, b.y - c.y);
    ASSERT_GT(radius, 1);
    const platform::Point handle = b + (b - c) * (20 / radius);
    EXPECT_LT(std::hypot(handle.x - 650, handle.y - 500), 8) << "handle B at " << handle.x << ", " << handle.y;
    EXPECT_NEAR(std::hypot((*points)[1]->position.x - c.x, (*points)[1]->position.y - c.y), 150, 1)
        << "A did not keep its radius";

    // Built, the ruler leaves the rest of the screen to the program below.
    const QPoint beside(250, 250);
    EXPECT_TRUE(x().waitUntil([&] { return x().isInside(x().windowUnderPoint(beside), below_->window()); }));
    x().click(beside);
    EXPECT_TRUE(x().waitUntil([&] { return below_->clickCount() >= 1; }, 5s)) << "the overlay took the click";
    EXPECT_EQ(below_->clickCount(), 1) << "a click that built or moved the ruler reached the program below";
    screenshot("built");
}

// A click right after a fast move, before the program has heard of the move: the ruler's end that
// follows the pointer is put down where the click comes down, as the pen's press puts it, both
// while the ruler is built and when the end was taken up by its handle (carried 20 beside the
// pointer). Neither click reaches the program below.
TEST_P(MouseOnARulersPoint, AClickRightAfterAFastMovePutsDownTheTwoPointRulersEndThatFollows) {
    auto& nw = startWith(2, [](platform::UserDefaults&) {}, true);
    ASSERT_TRUE(below_);
    // The ends as saved last (view coordinates: display (x, y) is view (x, 800 - y)), once both are.
    const auto savedEnds = [&]() -> std::optional<std::pair<platform::Point, platform::Point>> {
        const auto data = nw.storedDefaults().dataForKey("twoLockRulerPoints");
        const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
        if (!points || points->size() < 2 || !(*points)[0] || !(*points)[1]) return std::nullopt;
        return std::pair{(*points)[0]->position, (*points)[1]->position};
    };
    const auto near = [](platform::Point p, double x, double y) { return std::hypot(p.x - x, p.y - y) < 1; };

    // Far from the pointer and from every point: taken while an end follows the pointer.
    const QPoint far(100, 750);
    const auto anywhere = [&] { return takesMouseAt(x(), nw, far); };
    x().movePointer({300, 300});
    EXPECT_TRUE(x().waitUntil(anywhere)) << "the first end being placed does not take the next press anywhere";
    x().click({200, 600});
    ASSERT_TRUE(x().waitUntil([&] { return !anywhere(); })) << "the click did not put the first end down";
    x().movePointer({400, 550});
    EXPECT_TRUE(x().waitUntil(anywhere)) << "the second end being placed does not take the next press anywhere";
    x().click({700, 500});
    std::optional<std::pair<platform::Point, platform::Point>> ends;
    EXPECT_TRUE(x().waitUntil([&] { return (ends = savedEnds()).has_value(); })) << "the ruler was not built";
    ASSERT_TRUE(ends);
    EXPECT_TRUE(near(ends->first, 200, 200)) << ends->first.x << ", " << ends->first.y;
    EXPECT_TRUE(near(ends->second, 700, 300)) << "the second end is not where the click came down: "
                                              << ends->second.x << ", " << ends->second.y;

    // The second end's handle, 20 above it: display (700, 480). Taken up, the end follows the
    // pointer 20 below it.
    ASSERT_TRUE(taken(nw, {700, 480})) << "the overlay does not take the mouse on the handle";
    x().click({700, 480});
    EXPECT_TRUE(x().waitUntil(anywhere)) << "the end taken up does not take the next press anywhere";
    x().click({900, 250});
    EXPECT_TRUE(x().waitUntil([&] { return (ends = savedEnds()) && ends->second.x > 800; }))
        << "the end was not put down by the click";
    ASSERT_TRUE(ends);
    EXPECT_TRUE(near(ends->second, 900, 530)) << "the end is not 20 below the click: " << ends->second.x << ", "
                                              << ends->second.y;
    // Put down, it no longer follows the pointer.
    x().movePointer({500, 650});
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().windowUnderPoint({500, 650}), below_->window()); }));
    ends = savedEnds();
    ASSERT_TRUE(ends);
    EXPECT_TRUE(near(ends->second, 900, 530));

    x().click({500, 650});
    EXPECT_TRUE(x().waitUntil([&] { return below_->clickCount() >= 1; }, 5s)) << "the overlay took the click";
    EXPECT_EQ(below_->clickCount(), 1) << "a click that placed the ruler's end reached the program below";
    screenshot("built");
}

// A vanishing point dragged by the mouse follows the keys held on the keyboard: without one it sits
// under the pointer, Shift moves it twice as far as the pointer, Super (the Command key) four times.
class MouseOnAVanishingPoint : public DesktopTest, public ::testing::WithParamInterface<bool> {
protected:
    static std::shared_ptr<RulerPoint> locked(double x, double y) { return lockedPoint(x, y); }
    // The program with the perspective tool of raw value `tool` on, its points stored under `key`.
    NibwiseProcess& startWith(std::int64_t tool, const char* key, const RulerPointList& points,
                              const std::function<void(platform::UserDefaults&)>& more = {}) {
        startDesktop({.compositor = GetParam()});
        auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
            d.setBool("powerEnabled", true);
            d.setInteger("perspectiveToggle", 1);
            d.setInteger("perspectiveToolType", tool);
            d.set(key, archiveSetting(points));
            d.setDouble("v4PanelPositionX", 1000);
            d.setDouble("v4PanelPositionY", 20);
            if (more) more(d);
        }));
        EXPECT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
        overlay_ = nw.waitForWindowOfClass("Window");
        guides_ = nw.waitForWindowOfClass("OverlayGuidesWindow");
        EXPECT_TRUE(overlay_ && guides_);
        return nw;
    }
    // Waits until the overlay's windows (or the program's mouse catcher) take the mouse at `at`.
    bool taken(NibwiseProcess& nw, QPoint at) {
        if (!overlay_ || !guides_) return false;
        return x().waitUntil([&] {
            const XWindowId under = x().windowUnderPoint(at);
            return x().isInside(under, overlay_->id) || x().isInside(under, guides_->id) || isMouseCatcher(nw, under);
        });
    }

    // Quits the program and answers where it stored point `index` under `key` (view coordinates).
    std::optional<platform::Point> storedPoint(NibwiseProcess& nw, const char* key, std::size_t index) {
        if (!nw.quit()) return std::nullopt;
        const auto data = nw.storedDefaults().dataForKey(key);
        const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
        if (!points || points->size() <= index || !(*points)[index]) return std::nullopt;
        return (*points)[index]->position;
    }

    // Whether point `index` under `key` as the program saved it last (read while it runs) lies at
    // view (x, y): waited for after a click or a drag, before the program is asked to quit (what it
    // has not handled yet when the request comes is never handled).
    static bool savedAt(NibwiseProcess& nw, const char* key, std::size_t index, double x, double y) {
        const auto data = nw.storedDefaults().dataForKey(key);
        const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
        if (!points || points->size() <= index || !(*points)[index]) return false;
        return std::hypot((*points)[index]->position.x - x, (*points)[index]->position.y - y) < 1;
    }

    // The state of point `index` under `key` as the program saved it last (read while it runs).
    static std::optional<RulerPoint::State> savedState(NibwiseProcess& nw, const char* key, std::size_t index) {
        const auto data = nw.storedDefaults().dataForKey(key);
        const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
        if (!points || points->size() <= index || !(*points)[index]) return std::nullopt;
        return (*points)[index]->state;
    }

private:
    std::optional<XWindowInfo> overlay_, guides_;
};

TEST_P(MouseOnAVanishingPoint, ShiftAndSuperSpeedItsDragUp) {
    auto& nw = startWith(1, "perspectiveOnePointData", {locked(600, 400)});  // one point
    // Display coordinates: the point at view (600, 400) is at (600, 400) on the screen.
    struct Drag {
        const char* keys;
        QPoint from, to;
    };
    const Drag drags[] = {
        {"", {600, 400}, {640, 380}},        // under the pointer: view (640, 420)
        {"shift", {640, 380}, {700, 410}},   // + 2 x (60, -30): view (760, 360)
        {"super", {760, 440}, {730, 460}},   // + 4 x (-30, -20): view (640, 280)
    };
    for (const auto& d : drags) {
        ASSERT_TRUE(taken(nw, d.from)) << "the point is not where the drag " << (*d.keys ? d.keys : "without a key")
                                   << " should find it";
        if (*d.keys) x().holdKeys(d.keys, true);
        x().drag(d.from, d.to, 12);
        if (*d.keys) x().holdKeys(d.keys, false);
    }
    ASSERT_TRUE(taken(nw, {640, 520})) << "the point did not move four times as far with Super";
    EXPECT_TRUE(x().waitUntil([&] { return savedAt(nw, "perspectiveOnePointData", 0, 640, 280); }))
        << "the last drag was not handled to its end (or not saved)";
    screenshot("dragged");

    const auto stored = storedPoint(nw, "perspectiveOnePointData", 0);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->x, 640, 1);
    EXPECT_NEAR(stored->y, 280, 1);
}

// A double click on a vanishing point takes it up to be placed anew (it follows the pointer until
// the next click), whichever window takes the mouse on it: without a compositing manager the
// program's mouse catcher counts the clicks as the toolkit does.
TEST_P(MouseOnAVanishingPoint, ADoubleClickTakesItUpToBePlacedAnew) {
    auto& nw = startWith(1, "perspectiveOnePointData", {locked(600, 400)});  // one point
    ASSERT_TRUE(taken(nw, {600, 400})) << "the overlay does not take the mouse on the vanishing point";
    x().click({600, 400});
    x().click({600, 400});
    // Placed anew, the point waits for the pen in its first state (two single clicks lock it).
    std::optional<RulerPoint::State> state;
    EXPECT_TRUE(x().waitUntil([&] {
        state = savedState(nw, "perspectiveOnePointData", 0);
        return state == RulerPoint::State::Initialising;
    })) << "saved in state " << (state ? int(*state) : -1) << ": the double click was taken for single clicks";
    screenshot("taken-up");

    const auto stored = storedPoint(nw, "perspectiveOnePointData", 0);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->x, 600, 1);
    EXPECT_NEAR(stored->y, 400, 1);
}

// The four-point figure's points take the mouse too: its first axis point follows a drag.
TEST_P(MouseOnAVanishingPoint, TheFourPointFiguresPointFollowsTheMouse) {
    auto& nw = startWith(4, "perspectiveFourPointData", {locked(500, 400), locked(700, 400), locked(500, 600)});
    // The first axis point, view (700, 400), and its mirror through the centre, view (300, 400).
    ASSERT_TRUE(taken(nw, {700, 400})) << "the overlay does not take the mouse on the first axis point";
    ASSERT_TRUE(taken(nw, {300, 400})) << "the overlay does not take the mouse on the point's mirror";
    x().drag({700, 400}, {760, 400}, 12);
    ASSERT_TRUE(taken(nw, {760, 400})) << "the point did not follow the mouse";
    EXPECT_TRUE(x().waitUntil([&] { return savedAt(nw, "perspectiveFourPointData", 1, 760, 400); }))
        << "the drag was not handled to its end (or not saved)";

    const auto stored = storedPoint(nw, "perspectiveFourPointData", 1);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->x, 760, 1);
    EXPECT_NEAR(stored->y, 400, 1);
}

// With the two-point ruler on as well, the vanishing point still follows the mouse.
TEST_P(MouseOnAVanishingPoint, FollowsTheMouseWithARulerOnToo) {
    auto& nw = startWith(1, "perspectiveOnePointData", {locked(600, 400)}, [](platform::UserDefaults& d) {
        d.setInteger("rulersToggle", 1);
        d.setInteger("rulersToolType", 2);  // two points
        d.set("twoLockRulerPoints", archiveSetting(RulerPointList{locked(200, 200), locked(1100, 700)}));
    });
    ASSERT_TRUE(taken(nw, {600, 400})) << "the overlay does not take the mouse on the vanishing point";
    x().drag({600, 400}, {680, 350}, 12);
    ASSERT_TRUE(taken(nw, {680, 350})) << "the point did not follow the mouse";
    EXPECT_TRUE(x().waitUntil([&] { return savedAt(nw, "perspectiveOnePointData", 0, 680, 450); }))
        << "the drag was not handled to its end (or not saved)";

    const auto stored = storedPoint(nw, "perspectiveOnePointData", 0);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->x, 680, 1);
    EXPECT_NEAR(stored->y, 450, 1);
}

// A click on a vanishing point takes it up: it follows the pointer, which the mouse moves, and the
// next click puts it down there.
TEST_P(MouseOnAVanishingPoint, AClickTakesItUpAndItFollowsTheMouseToTheNextClick) {
    auto& nw = startWith(1, "perspectiveOnePointData", {locked(600, 400)});  // one point
    ASSERT_TRUE(taken(nw, {600, 400})) << "the overlay does not take the mouse on the vanishing point";
    x().click({600, 400});
    x().movePointer({700, 300});
    x().movePointer({800, 250});
    ASSERT_TRUE(taken(nw, {800, 250})) << "the point does not follow the mouse";
    x().click({800, 250});
    EXPECT_TRUE(x().waitUntil([&] { return savedAt(nw, "perspectiveOnePointData", 0, 800, 550); }))
        << "the click did not put the point down (or it was not saved)";
    screenshot("put-down");

    const auto stored = storedPoint(nw, "perspectiveOnePointData", 0);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->x, 800, 1);
    EXPECT_NEAR(stored->y, 550, 1);
}

// Taken up, the point is put down by a click made right after a fast move, before the program has
// heard of the move, where the click came down.
TEST_P(MouseOnAVanishingPoint, AClickRightAfterAFastMovePutsTheCarriedPointDownThere) {
    auto& nw = startWith(1, "perspectiveOnePointData", {locked(600, 400)});  // one point
    using State = RulerPoint::State;
    const auto saved = [&] { return savedState(nw, "perspectiveOnePointData", 0); };
    ASSERT_TRUE(taken(nw, {600, 400})) << "the overlay does not take the mouse on the vanishing point";
    x().click({600, 400});
    ASSERT_TRUE(x().waitUntil([&] { return saved() == State::RepositionHover; })) << "the point was not taken up";
    EXPECT_TRUE(x().waitUntil([&] { return takesMouseAt(x(), nw, {100, 750}); }))
        << "the point taken up does not take the next press anywhere";
    x().click({900, 200});
    EXPECT_TRUE(x().waitUntil([&] { return saved() == State::Locked; })) << "the click did not put the point down";

    const auto stored = storedPoint(nw, "perspectiveOnePointData", 0);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->x, 900, 1);
    EXPECT_NEAR(stored->y, 600, 1);
}

// A vanishing point carried off the screen (Super moves it four times as far as the mouse) leaves
// its edge handle on the screen's border; the mouse takes the handle and brings the point back.
TEST_P(MouseOnAVanishingPoint, ItsEdgeHandleBringsAPointOffTheScreenBack) {
    auto& nw = startWith(1, "perspectiveOnePointData", {locked(900, 600)}, [](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);  // clear of the screen's right edge
    });
    ASSERT_TRUE(taken(nw, {900, 200})) << "the overlay does not take the mouse on the vanishing point";
    x().holdKeys("super", true);
    x().drag({900, 200}, {1000, 200}, 10);  // to view (1300, 600), 20 beyond the 1280-wide screen
    x().holdKeys("super", false);
    // The handle where the line from the point to the screen's centre crosses the border inset by
    // 20: view (1260, 587.9), on the screen (1260, 212).
    const QPoint handle(1260, 212);
    ASSERT_TRUE(taken(nw, handle)) << "the overlay does not take the mouse on the edge handle";
    screenshot("off-the-screen");
    x().drag(handle, {1100, 300}, 12);
    ASSERT_TRUE(taken(nw, {1100, 300})) << "the point did not come back under the mouse";
    EXPECT_TRUE(x().waitUntil([&] { return savedAt(nw, "perspectiveOnePointData", 0, 1100, 500); }))
        << "the drag was not handled to its end (or not saved)";

    const auto stored = storedPoint(nw, "perspectiveOnePointData", 0);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->x, 1100, 1);
    EXPECT_NEAR(stored->y, 500, 1);
}

// At a scale of 2 (a point is two pixels on each axis) the mouse takes the frame's corner and a
// vanishing point where they are drawn, both follow it point for point, and a point taken up by a
// click follows the pointer.
class MouseAtScaleTwo : public MouseOnAVanishingPoint {};

TEST_P(MouseAtScaleTwo, TheFramesCornerAndAVanishingPointFollowTheMouse) {
    startDesktop({.compositor = GetParam()});  // 1280 x 800 pixels: 640 x 400 points
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", 50);  // points
        d.setDouble("frameBoundsOriginY", 50);
        d.setDouble("frameBoundsWidth", 150);
        d.setDouble("frameBoundsHeight", 100);
        d.setInteger("perspectiveToggle", 1);
        d.setInteger("perspectiveToolType", 1);  // one point, at view (300, 100): display (300, 300)
        d.set("perspectiveOnePointData", archiveSetting(RulerPointList{locked(300, 100)}));
        d.setDouble("v4PanelPositionX", 380);
        d.setDouble("v4PanelPositionY", 10);
    });
    options.environment["QT_SCALE_FACTOR"] = "2";
    auto& nw = startNibwise(options);
    const auto overlay = nw.waitForWindowOfClass("Window");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(overlay && guides) << nw.log();
    const auto takenAt = [&](QPoint pixel) {
        return x().waitUntil([&] {
            const XWindowId under = x().windowUnderPoint(pixel);
            return x().isInside(under, overlay->id) || x().isInside(under, guides->id) || isMouseCatcher(nw, under);
        });
    };

    // The frame's bottom-right corner: display (200, 150) points, (400, 300) pixels.
    ASSERT_TRUE(takenAt({400, 300})) << "the overlay does not take the mouse on the frame's corner";
    x().drag({400, 300}, {480, 360}, 12);  // by (40, 30) points
    ASSERT_TRUE(takenAt({480, 360})) << "the corner did not follow the mouse";

    ASSERT_TRUE(takenAt({600, 600})) << "the overlay does not take the mouse on the vanishing point";
    x().drag({600, 600}, {680, 520}, 12);  // by (40, -40) points
    ASSERT_TRUE(takenAt({680, 520})) << "the point did not follow the mouse";
    screenshot("dragged");
    // Taken up by a click, the point follows the pointer to the next click.
    x().click({680, 520});
    x().movePointer({690, 460});
    x().movePointer({700, 400});
    ASSERT_TRUE(takenAt({700, 400})) << "the point does not follow the pointer";
    x().click({700, 400});
    EXPECT_TRUE(x().waitUntil([&] { return savedAt(nw, "perspectiveOnePointData", 0, 350, 200); }))
        << "the click did not put the point down (or it was not saved)";

    const auto point = storedPoint(nw, "perspectiveOnePointData", 0);
    auto& stored = nw.storedDefaults();
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginX"), 50);
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginY"), 50);
    EXPECT_NEAR(stored.doubleForKey("frameBoundsWidth"), 190, 1);
    EXPECT_NEAR(stored.doubleForKey("frameBoundsHeight"), 130, 1);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, 350, 1);
    EXPECT_NEAR(point->y, 200, 1);
}

INSTANTIATE_TEST_SUITE_P(Desktop, MouseOnHandles, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });
INSTANTIATE_TEST_SUITE_P(Desktop, MouseOnTheRuler, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });
INSTANTIATE_TEST_SUITE_P(Desktop, MouseOnAVanishingPoint, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });
INSTANTIATE_TEST_SUITE_P(Desktop, MouseOnARulersPoint, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });
INSTANTIATE_TEST_SUITE_P(Desktop, MouseAtScaleTwo, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e
