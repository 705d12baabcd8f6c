// The frame's hit zones, resize and draw geometry, the clamp to the displays, and its gestures on
// a real overlay view: which events it takes (and turns into pointer moves), what the store holds
// afterwards, hover, the Shift lock from the live key state, and fitting to the front window.
#include "overlay/FrameInteraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "overlay/OverlayView.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/Bundle.h"
#include "platform/KeyCodes.h"
#include "platform/UserDefaults.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/input/Event.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventType;
using platform::FakeScreen;
using platform::FakeScreens;
using platform::Point;
using platform::Rect;
using platform::Size;

void expectRect(const Rect& actual, const Rect& expected, double eps = 1e-9) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, eps);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, eps);
    EXPECT_NEAR(actual.size.width, expected.size.width, eps);
    EXPECT_NEAR(actual.size.height, expected.size.height, eps);
}

// The mouse is taken exactly where a press finds a handle: every point of the handle areas is in a
// zone, and every point in a zone lies in an area.
TEST(FrameZone, HandleAreasCoverTheZones) {
    for (const Rect r : {Rect{100, 100, 400, 300}, Rect{50, 60, 50, 50}}) {
        std::vector<Rect> areas;
        frameHandleAreas(r, areas);
        ASSERT_FALSE(areas.empty());
        // Whole and half points, where a pointer stands and the grips' reach ends (a corner's and an
        // edge's far end is in, the tab's top and the side edges' ends are out), and quarter points
        // between them.
        for (const double offset : {0.0, 0.25})
            for (double x = r.minX() - 30 - offset; x < r.maxX() + 30; x += 0.5)
                for (double y = r.minY() - 30 - offset; y < r.maxY() + 30; y += 0.5) {
                    const bool inZone = frameZone(r, {x, y}) != FrameZone::none;
                    const bool inArea = std::any_of(areas.begin(), areas.end(), [&](const Rect& a) {
                        return x >= a.minX() && x < a.maxX() && y >= a.minY() && y < a.maxY();
                    });
                    ASSERT_EQ(inArea, inZone) << x << "," << y << " of a frame " << r.size.width << " x "
                                              << r.size.height;
                }
    }
}

TEST(FrameZone, CornersEdgesAndTheMoveTab) {
    const Rect r{100, 100, 400, 300};  // view space: top edge at y 400
    struct Case {
        Point p;
        FrameZone zone;
    };
    const Case cases[] = {
        {{110, 390}, FrameZone::cornerTL},   {{110.5, 390}, FrameZone::none},   {{110, 389.5}, FrameZone::none},
        {{90, 410}, FrameZone::cornerTL},    {{510, 410}, FrameZone::cornerTR}, {{90, 90}, FrameZone::cornerBL},
        {{510, 90}, FrameZone::cornerBR},    {{106, 250}, FrameZone::edgeLeft}, {{106.5, 250}, FrameZone::none},
        {{94, 250}, FrameZone::edgeLeft},    {{494, 250}, FrameZone::edgeRight}, {{493.5, 250}, FrameZone::none},
        {{300, 106}, FrameZone::edgeBottom}, {{300, 106.5}, FrameZone::none},   {{110.5, 100}, FrameZone::edgeBottom},
        {{100, 110}, FrameZone::cornerBL},   {{100, 110.5}, FrameZone::edgeLeft},
        // The inside and the top edge beside the tab let the pen through.
        {{300, 250}, FrameZone::none},       {{200, 400}, FrameZone::none},
        // The tab grown by 4: x 281 ... 319, y 398 ... 411, maximum edges exclusive.
        {{300, 405}, FrameZone::move},       {{281, 398}, FrameZone::move},     {{319, 405}, FrameZone::none},
        {{300, 411}, FrameZone::none},
    };
    for (const auto& c : cases) EXPECT_EQ(frameZone(r, c.p), c.zone) << c.p.x << "," << c.p.y;
    // On a narrow frame the tab wins over the corner it overlaps.
    EXPECT_EQ(frameZone(Rect{100, 100, 58, 300}, {110, 399}), FrameZone::move);
    EXPECT_EQ(frameZone(Rect{100, 100, 0, 300}, {100, 250}), FrameZone::none);
}

TEST(FrameGeometry, DrawingSpansThePressAndThePointerWithTheMinimumSide) {
    expectRect(drawnFrame({500, 400}, {460, 380}), {460, 380, 50, 50});
    expectRect(drawnFrame({100, 100}, {300, 250}), {100, 100, 200, 150});
    expectRect(drawnFrame({300, 250}, {100, 100}), {100, 100, 200, 150});
}

TEST(FrameGeometry, ResizeKeepsTheOppositeSideAndNeverTurnsInsideOut) {
    const Rect start{0, 0, 400, 300};
    struct Case {
        HandlePosition handle;
        Point delta;
        Rect expected;
    };
    const Case cases[] = {
        {HandlePosition::bottomRight, {200, 0}, {0, 0, 600, 300}},
        {HandlePosition::topLeft, {-10, -20}, {-10, -20, 410, 320}},
        {HandlePosition::topCenter, {55, 100}, {0, 100, 400, 200}},
        {HandlePosition::topRight, {20, 30}, {0, 30, 420, 270}},
        {HandlePosition::middleLeft, {1000, 0}, {350, 0, 50, 300}},   // right edge stays at 400
        {HandlePosition::middleRight, {-20, 70}, {0, 0, 380, 300}},
        {HandlePosition::bottomLeft, {30, 10}, {30, 0, 370, 310}},
        {HandlePosition::bottomCenter, {0, -900}, {0, 0, 400, 50}},
    };
    for (const auto& c : cases)
        expectRect(resizedFrame(start, c.delta, c.handle, std::nullopt), c.expected);
}

// A Shift fit that comes out below the minimum side is raised to it without moving the side or
// corner opposite the handle: the dragged side alone gives way.
TEST(FrameGeometry, ShiftBelowTheMinimumKeepsTheOppositeCorner) {
    const Rect start{0, 0, 400, 300};
    const double ratio = 400.0 / 300;
    struct Case {
        HandlePosition handle;
        Point delta;
        Rect expected;
    };
    const Case cases[] = {
        {HandlePosition::topLeft, {350, 240}, {350, 240, 50, 60}},     // right 400 and bottom 300 stay
        {HandlePosition::topRight, {-350, 240}, {0, 240, 50, 60}},     // left 0 and bottom 300 stay
        {HandlePosition::bottomLeft, {350, -240}, {350, 0, 50, 60}},   // right 400 and top 0 stay
        {HandlePosition::bottomRight, {-350, -240}, {0, 0, 50, 60}},   // left 0 and top 0 stay
        {HandlePosition::middleLeft, {390, 0}, {350, 150 - 100.0 / 3, 50, 200.0 / 3}},  // right 400 stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        expectRect(resizedFrame(start, c.delta, c.handle, ratio), c.expected);
    }
}

TEST(FrameGeometry, ShiftKeepsTheRatioWithADeadBandAroundSquare) {
    const Rect wide{0, 0, 400, 300};
    const double ratio = 400.0 / 300;
    // The pointer asks for more width only: the ratio holds the frame where it was.
    expectRect(resizedFrame(wide, {200, 0}, HandlePosition::bottomRight, ratio), {0, 0, 400, 300});
    expectRect(resizedFrame(wide, {200, 300}, HandlePosition::bottomRight, ratio), {0, 0, 600, 450});
    // A square stays square.
    expectRect(resizedFrame({0, 0, 300, 300}, {100, 40}, HandlePosition::bottomRight, 1.0), {0, 0, 340, 340});

    // Root-3 guide on a wide frame: wide until the pointer asks for a shape narrower than 0.92.
    const double root3 = std::sqrt(3.0);
    const Rect r3{0, 0, 520, 300};
    const Rect stillWide = resizedFrame(r3, {-140, 100}, HandlePosition::bottomRight, root3);  // asks 380 x 400
    EXPECT_NEAR(stillWide.size.width / stillWide.size.height, root3, 1e-12);
    const Rect upright = resizedFrame(r3, {-300, 100}, HandlePosition::bottomRight, root3);  // asks 220 x 400
    EXPECT_NEAR(upright.size.height / upright.size.width, root3, 1e-12);
    EXPECT_NEAR(upright.size.width, 220, 1e-9);

    // An upright frame stays upright up to 1.08.
    EXPECT_LT(aspectLockedSize({107, 100}, {300, 400}, 2.0).width, 100.0);
    EXPECT_GT(aspectLockedSize({109, 100}, {300, 400}, 2.0).width, 100.0);
    // The band's edges: a wide frame turns upright below 0.92, an upright one stays so at 1.08.
    const struct {
        Size wanted, start;
        bool upright;
    } band[] = {{{92, 100}, {400, 300}, false}, {{91.9, 100}, {400, 300}, true}, {{108, 100}, {300, 400}, true}};
    for (const auto& b : band) {
        const Size fit = aspectLockedSize(b.wanted, b.start, 2.0);
        EXPECT_EQ(fit.width < fit.height, b.upright) << b.wanted.width;
    }
    // A zero ratio counts as extremely long rather than dividing by zero.
    const Size zero = aspectLockedSize({400, 300}, {400, 300}, 0);
    EXPECT_TRUE(std::isfinite(zero.width) && std::isfinite(zero.height));
}

TEST(FrameGeometry, ClampKeepsTheFrameOnTheDisplaysAxisByAxis) {
    const Rect displays{0, 0, 3360, 1080};
    struct Case {
        Point origin;
        Size size;
        Point expected;
    };
    const Case cases[] = {
        {{100, 100}, {400, 300}, {100, 100}},
        {{-50, -20}, {400, 300}, {0, 0}},
        {{3200, 900}, {400, 300}, {2960, 780}},
        {{-50, 900}, {4000, 300}, {-50, 780}},  // wider than the displays: only y is kept
        {{3200, -40}, {400, 2000}, {2960, -40}},
    };
    for (const auto& c : cases) {
        const Point p = clampFrameOrigin(c.origin, c.size, displays);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
    EXPECT_EQ(clampFrameOrigin({-5, -5}, {10, 10}, Rect{0, 0, 0, 0}).x, -5);
}

TEST(FrameGeometry, CursorsOfTheGrips) {
    using platform::Cursor;
    EXPECT_EQ(cursorFor(FrameZone::move), Cursor::closedHand());
    EXPECT_EQ(cursorFor(FrameZone::edgeLeft), Cursor::resizeLeftRight());
    EXPECT_EQ(cursorFor(FrameZone::edgeBottom), Cursor::resizeUpDown());
    EXPECT_EQ(cursorFor(FrameZone::cornerTL), cursorFor(FrameZone::cornerBR));
    EXPECT_EQ(cursorFor(FrameZone::cornerTR), cursorFor(FrameZone::cornerBL));
    EXPECT_NE(cursorFor(FrameZone::cornerTL), cursorFor(FrameZone::cornerTR));
    EXPECT_FALSE(cursorFor(FrameZone::none));
}

// A view over two displays side by side (1920 x 1080 primary, 1440 x 900 to its right, tops
// aligned), with the frame at (200, 200) 400 x 300 in display space.
class FrameGestureTest : public ::testing::Test {
protected:
    FrameGestureTest() {
        test::ensureQtApplication();
        FakeScreens::install({FakeScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "Main"},
                              FakeScreen{{1920, 180, 1440, 900}, {1920, 180, 1440, 875}, 2, "Side"}});
        view = std::make_shared<OverlayView>(Rect{0, 0, 1920, 1080});
        view->setSettings(&store);
        view->setPrimaryScreen(platform::Screen::screens().front());
        view->setActiveScreen(platform::Screen::screens().front());
        store.setPowerEnabled(true);
        store.setFrameEnabled(true);
        store.setFrameBoundsOrigin({200, 200});
        store.setFrameBoundsSize({400, 300});
    }
    ~FrameGestureTest() override {
        view.reset();
        platform::Workspace::shared().setFrontmostProvider(nullptr);
        platform::WindowList::setProvider(nullptr);
        FakeScreens::uninstall();
    }

    static Event mouse(EventType type, Point at) { return *Event::mouseEvent(type, at, platform::MouseButton::Left); }

    // One gesture; the types the application below receives.
    std::vector<EventType> gesture(Point down, std::vector<Point> drags, Point up) {
        std::vector<EventType> received;
        Event d = mouse(EventType::LeftMouseDown, down);
        frameMouseDown(*view, d);
        received.push_back(d.type());
        for (const Point p : drags) {
            Event e = mouse(EventType::LeftMouseDragged, p);
            frameMouseDragged(*view, e, keys);
            received.push_back(e.type());
        }
        Event u = mouse(EventType::LeftMouseUp, up);
        frameMouseUp(*view, u);
        received.push_back(u.type());
        return received;
    }

    Rect frame() const { return {store.frameBoundsOrigin(), store.frameBoundsSize()}; }

    test::TempDefaults defaults;
    SettingsStore store;
    platform::EventSystem keys;
    std::shared_ptr<OverlayView> view;
};

TEST_F(FrameGestureTest, TheFrameInViewSpaceHasItsStoredOriginAtTheTopLeft) {
    expectRect(frameRectInView(*view), {200, 580, 400, 300});
    EXPECT_EQ(frameZone(*view, view->globalToView({600, 500})), FrameZone::cornerBR);
}

TEST_F(FrameGestureTest, ACornerGestureIsTakenWholeFromPressToRelease) {
    using T = EventType;
    const auto received = gesture({600, 500}, {{650, 520}, {700, 550}}, {700, 550});
    // The application below sees pointer moves only: no release without its press.
    EXPECT_EQ(received, (std::vector<T>{T::MouseMoved, T::MouseMoved, T::MouseMoved, T::MouseMoved}));
    expectRect(frame(), {200, 200, 500, 350});
    EXPECT_EQ(view->frameInteractionMode, FrameInteractionMode::none);
    EXPECT_EQ(platform::Cursor::current(), platform::Cursor::arrow());
    // Saved once at the end.
    EXPECT_EQ(platform::UserDefaults::standard().doubleForKey("frameBoundsWidth"), 500);
}

TEST_F(FrameGestureTest, PressesTheFrameDoesNotTakePassUnchanged) {
    using T = EventType;
    // Inside, on the top edge beside the tab, and outside.
    for (const Point p : {Point{400, 350}, Point{250, 200}, Point{900, 900}}) {
        const auto received = gesture(p, {{p.x + 30, p.y + 30}}, {p.x + 30, p.y + 30});
        EXPECT_EQ(received, (std::vector<T>{T::LeftMouseDown, T::LeftMouseDragged, T::LeftMouseUp})) << p.x;
        expectRect(frame(), {200, 200, 400, 300});
    }
    // With the frame switched off even a handle passes.
    store.setFrameEnabled(false);
    EXPECT_EQ(gesture({600, 500}, {{700, 550}}, {700, 550}),
              (std::vector<T>{T::LeftMouseDown, T::LeftMouseDragged, T::LeftMouseUp}));
}

TEST_F(FrameGestureTest, EachGripStartsItsGesture) {
    struct Case {
        Point press;  // display space
        FrameInteractionMode mode;
    };
    const Case cases[] = {
        {{400, 193}, FrameInteractionMode::moving},
        {{200, 200}, FrameInteractionMode::resizing(HandlePosition::topLeft)},
        {{600, 200}, FrameInteractionMode::resizing(HandlePosition::topRight)},
        {{200, 500}, FrameInteractionMode::resizing(HandlePosition::bottomLeft)},
        {{600, 500}, FrameInteractionMode::resizing(HandlePosition::bottomRight)},
        {{203, 350}, FrameInteractionMode::resizing(HandlePosition::middleLeft)},
        {{597, 350}, FrameInteractionMode::resizing(HandlePosition::middleRight)},
        {{400, 504}, FrameInteractionMode::resizing(HandlePosition::bottomCenter)},
    };
    for (const auto& c : cases) {
        view->frameInteractionMode = FrameInteractionMode::none;
        Event e = mouse(EventType::LeftMouseDown, c.press);
        EXPECT_TRUE(frameMouseDown(*view, e));
        EXPECT_EQ(view->frameInteractionMode, c.mode) << c.press.x << "," << c.press.y;
        EXPECT_EQ(view->frameDragStartPoint, c.press);
    }
}

TEST_F(FrameGestureTest, DrawingAnArmedFrame) {
    armFrameDrawing(*view);
    EXPECT_TRUE(view->frameDrawPending);
    gesture({500, 400}, {{480, 390}, {460, 380}}, {460, 380});
    expectRect(frame(), {460, 380, 50, 50});
    EXPECT_FALSE(view->frameDrawPending);
    EXPECT_EQ(view->frameInteractionMode, FrameInteractionMode::none);

    // A click without a drag leaves the frame as it was; any press is taken, even inside.
    armFrameDrawing(*view);
    Event d = mouse(EventType::LeftMouseDown, {480, 400});
    EXPECT_TRUE(frameMouseDown(*view, d));
    Event u = mouse(EventType::LeftMouseUp, {480, 400});
    EXPECT_TRUE(frameMouseUp(*view, u));
    expectRect(frame(), {460, 380, 50, 50});
    // Drawing is not limited to the displays.
    armFrameDrawing(*view);
    gesture({-100, -100}, {{100, 100}}, {100, 100});
    expectRect(frame(), {-100, -100, 200, 200});
}

TEST_F(FrameGestureTest, AnArmedDrawWithTheFrameOffStaysArmedAndLeavesTheStrokeAlone) {
    using T = EventType;
    armFrameDrawing(*view);
    store.setFrameEnabled(false);
    EXPECT_EQ(gesture({500, 400}, {{460, 380}}, {460, 380}),
              (std::vector<T>{T::LeftMouseDown, T::LeftMouseDragged, T::LeftMouseUp}));
    expectRect(frame(), {200, 200, 400, 300});
    EXPECT_TRUE(view->frameDrawPending);
    EXPECT_EQ(view->frameInteractionMode, FrameInteractionMode::drawing);
    // A press with the frame on then draws.
    store.setFrameEnabled(true);
    gesture({300, 300}, {{500, 450}}, {500, 450});
    expectRect(frame(), {300, 300, 200, 150});
}

TEST_F(FrameGestureTest, MovingIsClampedToTheUnionOfTheDisplays) {
    // The union: x 0 ... 3360, y 0 ... 1080 in display space.
    gesture({400, 193}, {{-1000, -1000}}, {-1000, -1000});
    expectRect(frame(), {0, 0, 400, 300});
    gesture({200, -7}, {{5000, 5000}}, {5000, 5000});
    expectRect(frame(), {2960, 780, 400, 300});
    // Larger than the displays in one axis: only the other axis is clamped.
    store.setFrameBoundsOrigin({100, 100});
    store.setFrameBoundsSize({4000, 300});
    gesture({2100, 93}, {{2000, 1500}}, {2000, 1500});
    expectRect(frame(), {0, 780, 4000, 300});
}

TEST_F(FrameGestureTest, TheSpaceBarTurnsAResizeIntoAMove) {
    view->isHoldingDownSpaceBar = true;
    gesture({600, 500}, {{650, 560}}, {650, 560});
    expectRect(frame(), {250, 260, 400, 300});
}

TEST_F(FrameGestureTest, ShiftIsReadLiveFromTheKeyboard) {
    keys.post(Event::keyEvent(platform::KeyCode::RightShift, true));
    ASSERT_TRUE(keys.isKeyDown(platform::KeyCode::RightShift));
    gesture({600, 500}, {{800, 500}}, {800, 500});
    expectRect(frame(), {200, 200, 400, 300});
    gesture({600, 500}, {{800, 800}}, {800, 800});
    expectRect(frame(), {200, 200, 600, 450});

    // A guide's ratio wins over the frame's own: the golden spiral.
    store.setFrameGuideType(8);
    gesture({800, 650}, {{900, 700}}, {900, 700});
    EXPECT_NEAR(store.frameBoundsSize().width / store.frameBoundsSize().height, 1.618033988749895, 1e-12);

    // Released mid-drag: each step starts over from the press.
    keys.post(Event::keyEvent(platform::KeyCode::RightShift, false));
    store.setFrameBoundsSize({400, 300});
    Event d = mouse(EventType::LeftMouseDown, {600, 500});
    frameMouseDown(*view, d);
    Event e = mouse(EventType::LeftMouseDragged, {700, 500});
    frameMouseDragged(*view, e, keys);
    expectRect(frame(), {200, 200, 500, 300});
}

TEST_F(FrameGestureTest, HoverFollowsTheGlobalMouseOnlyOutsideAGesture) {
    // Screen space (y up): the bottom-right corner of the frame is at (600, 580).
    updateFrameHover(*view, {600, 580});
    EXPECT_EQ(view->frameHoverZone, FrameZone::cornerBR);
    updateFrameHover(*view, {400, 700});
    EXPECT_EQ(view->frameHoverZone, FrameZone::none);
    updateFrameHover(*view, {600, 580});
    view->frameInteractionMode = FrameInteractionMode::moving;
    updateFrameHover(*view, {600, 580});
    EXPECT_EQ(view->frameHoverZone, FrameZone::none);
    view->frameInteractionMode = FrameInteractionMode::none;
    store.setPowerEnabled(false);
    updateFrameHover(*view, {600, 580});
    EXPECT_EQ(view->frameHoverZone, FrameZone::none);
}

TEST_F(FrameGestureTest, FitTakesTheFrontApplicationsFrontWindow) {
    platform::RunningApplication paint{4242, std::string("org.example.paint"), "Paint", "/usr/bin/paint"};
    std::optional<platform::RunningApplication> front = paint;
    platform::Workspace::shared().setFrontmostProvider([&front] { return front; });
    std::vector<platform::WindowInfo> windows = {
        {77, std::map<std::string, double>{{"X", 1}, {"Y", 2}, {"Width", 300}, {"Height", 300}}},
        {4242, std::map<std::string, double>{{"X", 30}, {"Y", 40}, {"Width", 800}, {"Height", 20}}},
        {4242, std::map<std::string, double>{{"X", 0}, {"Y", 0}, {"Width", 100}, {"Height", 100}}},
    };
    platform::WindowList::setProvider([&windows] { return windows; });

    fitFrameToFrontWindow(*view);
    expectRect(frame(), {30, 40, 800, 50});
    EXPECT_EQ(platform::UserDefaults::standard().doubleForKey("frameBoundsOriginX"), 30);

    // Missing sizes take 400 x 300, missing positions 0.
    windows[1].bounds = std::map<std::string, double>{};
    fitFrameToFrontWindow(*view);
    expectRect(frame(), {0, 0, 400, 300});

    // Nothing changes without bounds, without a window of the application, or without one in front.
    store.setFrameBoundsOrigin({200, 200});
    windows[1].bounds.reset();
    fitFrameToFrontWindow(*view);
    windows.erase(windows.begin() + 1, windows.end());
    fitFrameToFrontWindow(*view);
    front.reset();
    fitFrameToFrontWindow(*view);
    expectRect(frame(), {200, 200, 400, 300});
}

TEST_F(FrameGestureTest, FitNeverTakesOurOwnWindowsAndCancelsAnArmedDraw) {
    const auto previous = platform::Bundle::main();
    auto own = previous;
    own.identifier = "com.quorvale.NibwiseV4";
    platform::Bundle::setMain(own);
    platform::Workspace::shared().setFrontmostProvider([] {
        return std::optional(platform::RunningApplication{55, std::string("com.quorvale.NibwiseV4"), "Nibwise", ""});
    });
    platform::WindowList::setProvider([] {
        return std::vector<platform::WindowInfo>{{55, std::map<std::string, double>{{"Width", 900}, {"Height", 900}}}};
    });
    armFrameDrawing(*view);
    fitFrameToFrontWindow(*view);
    platform::Bundle::setMain(previous);
    expectRect(frame(), {200, 200, 400, 300});
    EXPECT_FALSE(view->frameDrawPending);
    EXPECT_EQ(view->frameInteractionMode, FrameInteractionMode::none);
}

}  // namespace
}  // namespace nw
