// The Bezier curve editor: the default curve and its dots, dragging handles inside the view,
// grabbing an arm to turn and lengthen it, what a plain click does, and how it looks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "legacy/BezierMapView.h"
#include "legacy/LegacyColors.h"
#include "settings/SettingsArchiving.h"
#include "legacy/PressureMapViewController.h"
#include "support/LegacyFixture.h"
#include "support/MenuBarFixture.h"

namespace nw {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::UIEventType;
using test::sendMouse;

struct CountingBezierDelegate : PressureMapViewDelegate {
    int reports = 0;
    void linearMapDidChange(const BreakpointList&) override {}
    void bezierMapDidChange(const BreakpointList&, const HandleList&) override { ++reports; }
    void graphMapDidChange(const std::vector<double>&) override {}
};

class BezierMapViewTest : public test::LegacyWidgetFixture {
protected:
    // A square 160-point editor: points move over 137 points, handles over 151.
    static constexpr Rect kFrame{20, 20, 160, 160};
    static constexpr double kMap = 137, kHandleMap = 151;

    std::shared_ptr<BezierMapView> makeView() {
        auto view = place<BezierMapView>(kFrame, defaults());
        view->delegate = &told;
        return view;
    }
    void press(BezierMapView& view, Point at) { sendMouse(view, UIEventType::leftMouseDown, at); }
    void dragTo(BezierMapView& view, Point to) { sendMouse(view, UIEventType::leftMouseDragged, to); }
    void release(BezierMapView& view, Point at) { sendMouse(view, UIEventType::leftMouseUp, at); }
    static Handle& handle(BezierMapView& view, int i) { return *(*view.handles)[std::size_t(i)]; }
    static Breakpoint& point(BezierMapView& view, int i) { return *(*view.points)[std::size_t(i)]; }

    CountingBezierDelegate told;
};

TEST_F(BezierMapViewTest, WithNothingStoredTheCurveIsTheDiagonalInThirteenDots) {
    auto view = makeView();
    ASSERT_EQ(BezierMapView::handleMapSize, (Size{kHandleMap, kHandleMap}));
    EXPECT_EQ(point(*view, 0).coordinate, (Point{0, 0}));
    EXPECT_EQ(point(*view, 1).coordinate, (Point{1, 1}));
    EXPECT_EQ(handle(*view, 0).coordinate, (Point{0.45, 0.45}));
    EXPECT_EQ(handle(*view, 1).coordinate, (Point{0.55, 0.55}));
    EXPECT_EQ(handle(*view, 0).sizeScale, 6.0);
    EXPECT_EQ(point(*view, 0).sizeScale, 20.0);

    const auto dots = view->curveDots();
    ASSERT_EQ(dots.size(), 13u);
    // From the start point's centre (11.5, 11.5); the last dot at t = 0.96, short of the end
    // point's centre (148.5, 148.5); all on the diagonal of a square view.
    EXPECT_NEAR(dots.front().x, 11.5, 1e-9);
    EXPECT_NEAR(dots.front().y, 11.5, 1e-9);
    EXPECT_LT(dots.back().x, 148.5 - 1);
    EXPECT_GT(dots.back().x, 140);
    for (const Point dot : dots) EXPECT_NEAR(dot.x, dot.y, 1e-9);
}

TEST_F(BezierMapViewTest, AGrabbedHandleFollowsThePointerAndStaysInTheView) {
    struct Case {
        const char* what;
        std::vector<Point> path;  // the start handle (at 67.95, 67.95) is grabbed 3 points inside
        Point coordinate;         // where it ends, in curve space
    };
    const double h = 0.45 * kHandleMap;
    const Case cases[] = {
        {"the grab offset is kept", {{h + 13, h - 7}}, {(h + 10) / kHandleMap, (h - 10) / kHandleMap}},
        {"past the left and top edges", {{-50, 400}}, {0, 1}},
        {"past the right and bottom edges", {{90, 90}, {900, -40}}, {1, 0}},
        {"over the end point: handles may overlap points", {{140, 140}}, {137 / kHandleMap, 137 / kHandleMap}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults().removeObjectForKey(curve_key::bezierHandles);
        auto view = makeView();
        told.reports = 0;
        press(*view, Point{h + 3, h + 3});
        EXPECT_TRUE(handle(*view, 0).selected);
        EXPECT_FALSE(point(*view, 0).selected);
        for (Point p : c.path) dragTo(*view, p);
        release(*view, c.path.back());
        EXPECT_NEAR(handle(*view, 0).coordinate.x, c.coordinate.x, 1e-12);
        EXPECT_NEAR(handle(*view, 0).coordinate.y, c.coordinate.y, 1e-12);
        // The other handle and the points did not move; the curve was stored and reported as it went.
        EXPECT_EQ(handle(*view, 1).coordinate, (Point{0.55, 0.55}));
        EXPECT_EQ(point(*view, 0).coordinate, (Point{0, 0}));
        EXPECT_EQ(told.reports, int(c.path.size()));
        const auto stored = readHandles(defaults(), curve_key::bezierHandles);
        ASSERT_TRUE(stored && stored->size() == 2);
        EXPECT_EQ((*stored)[0]->coordinate, handle(*view, 0).coordinate);
        EXPECT_FALSE(handle(*view, 0).selected);
        view->removeFromSuperview();
    }
}

TEST_F(BezierMapViewTest, AGrabbedArmTurnsAndLengthensTheHandle) {
    // The start point sits at (0, 0) and its handle at (67.95, 67.95): the arm is the diagonal.
    // Grabbed at (40, 40), the handle lies 27.95 * sqrt 2 beyond the pointer and stays so.
    const double h = 0.45 * kHandleMap;
    const double beyond = (h - 40) * std::sqrt(2.0);
    struct Case {
        const char* what;
        Point grab, to;
        Point scaled;  // where the handle ends (view space)
    };
    const double r = 40 * std::sqrt(2.0);
    const Case cases[] = {
        {"turned to the x axis: same length", {40, 40}, {r, 0}, {r + beyond, 0}},
        {"turned upwards", {40, 40}, {0, r}, {0, r + beyond}},
        {"pulled out by 10 along the arm", {40, 40}, {50, 50}, {50 + h - 40, 50 + h - 40}},
        // Within 10 points of the start point's centre (11.5, 11.5) the press takes the point,
        // not the arm: the handle stays.
        {"too close to the point", {15, 15}, {40, 80}, {h, h}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults().removeObjectForKey(curve_key::bezierHandles);
        defaults().removeObjectForKey(curve_key::bezierPoints);
        auto view = makeView();
        press(*view, c.grab);
        dragTo(*view, c.to);
        EXPECT_NEAR(handle(*view, 0).coordinate.x * kHandleMap, c.scaled.x, 1e-9);
        EXPECT_NEAR(handle(*view, 0).coordinate.y * kHandleMap, c.scaled.y, 1e-9);
        release(*view, c.to);
        EXPECT_FALSE(handle(*view, 0).lineSelected);
        EXPECT_FALSE(point(*view, 0).selected);
        view->removeFromSuperview();
    }
}

TEST_F(BezierMapViewTest, APlainClickChangesAndReportsNothing) {
    auto view = makeView();
    const double h = 0.55 * kHandleMap;
    press(*view, Point{h + 2, h + 2});
    EXPECT_TRUE(handle(*view, 1).selected);
    release(*view, Point{h + 2, h + 2});
    EXPECT_FALSE(handle(*view, 1).selected);
    EXPECT_EQ(handle(*view, 1).coordinate, (Point{0.55, 0.55}));
    EXPECT_EQ(told.reports, 0);
    EXPECT_FALSE(defaults().contains(curve_key::bezierHandles));
    // A drag that grabbed nothing stores the curve but reports nothing.
    press(*view, Point{100, 20});
    dragTo(*view, Point{110, 30});
    release(*view, Point{110, 30});
    EXPECT_EQ(told.reports, 0);
    EXPECT_TRUE(defaults().contains(curve_key::bezierHandles));
}

TEST_F(BezierMapViewTest, TheCurveIsDrawnAsDotsWithMarkedPoints) {
    // A bent curve: the handles pulled to the upper left and lower right.
    defaults().set(curve_key::bezierHandles,
                   archiveSetting(HandleList{std::make_shared<Handle>(Point{0.1, 0.8}), std::make_shared<Handle>(Point{0.9, 0.2})}));
    auto view = makeView();
    const QImage image = view->grabImage();
    EXPECT_TRUE(test::saveScreenshot(image, "legacy-bezier-editor"));
    const auto blue = valueBlue().resolved();
    // Every dot off the point markers (drawn over the curve) shows the value blue; the image's y
    // runs down.
    const double end = kMap + 11.5;
    for (const Point dot : view->curveDots()) {
        if (std::hypot(dot.x - 11.5, dot.y - 11.5) < 12 || std::hypot(dot.x - end, dot.y - end) < 12) continue;
        const QColor c = image.pixelColor(int(std::lround(dot.x)), int(std::lround(160 - dot.y)));
        EXPECT_NEAR(c.blueF(), blue.blueComponent(), 0.08) << dot.x << ", " << dot.y;
        EXPECT_NEAR(c.redF(), blue.redComponent(), 0.08) << dot.x << ", " << dot.y;
    }
    // The start point's centre carries one bar, the end point's two with a gap between.
    const auto outer = legacyColor(legacy_color::pressureMapHandleOuter).resolved();
    auto isOuter = [&](double x, double y) {
        const QColor c = image.pixelColor(int(x), int(160 - y));
        return std::abs(c.blueF() - outer.blueComponent()) < 0.1 && std::abs(c.redF() - outer.redComponent()) < 0.1;
    };
    EXPECT_TRUE(isOuter(11.0, 11.5));
    EXPECT_TRUE(isOuter(end - 1.5, end));
    EXPECT_FALSE(isOuter(end - 0.5, end));
    EXPECT_TRUE(isOuter(end + 1.5, end));
}

class BezierMapInThePopoverTest : public test::MenuBarFixture {};

TEST_F(BezierMapInThePopoverTest, AHandleDraggedInThePopoverReachesTheOverlayAndTheStore) {
    auto& b = show();
    test::click(*b.pressureMap);
    auto controller = b.pressureMapViewController.lock();
    ASSERT_TRUE(controller);
    test::click(*controller->bezierMapButton);
    auto& editor = *controller->bezierTransferView;
    // The popover's editor is 180 points square: the handles move over 171 points.
    const double h = 0.45 * 171;
    test::drag(editor, Point{h + 3, h + 3}, Point{h + 43, h - 37});
    const Point moved = (*editor.handles)[0]->coordinate;
    EXPECT_NEAR(moved.x, (h + 40) / 171, 1e-9);
    EXPECT_NEAR(moved.y, (h - 40) / 171, 1e-9);
    ASSERT_EQ(overlay->bezierMapHandles().size(), 2u);
    EXPECT_EQ(overlay->bezierMapHandles()[0]->coordinate, moved);
    ASSERT_TRUE(settings().bezierMapHandles() && settings().bezierMapHandles()->size() == 2);
    EXPECT_EQ((*settings().bezierMapHandles())[0]->coordinate, moved);
    EXPECT_TRUE(test::saveScreenshot(*b.pressureMapPopover->window(), "legacy-pressure-popover-bezier"));
}

// A drag of the popover's curve: each step that moves the curve writes only its keys, the store
// loads them and the engine builds the curve tables once; a step that moves nothing does nothing.
TEST_F(BezierMapInThePopoverTest, EachStepThatMovesTheCurveWritesAndBuildsItOnce) {
    auto& b = show();
    b.saveBarState();  // the curve stored as an earlier edit left it
    test::click(*b.pressureMap);
    auto controller = b.pressureMapViewController.lock();
    ASSERT_TRUE(controller);
    test::click(*controller->bezierMapButton);
    settle();
    auto& editor = *controller->bezierTransferView;
    std::map<std::string, int> written;
    const auto token = defaults().addObserver([&](platform::UserDefaults&, const std::vector<std::string>& keys) {
        for (const auto& k : keys) ++written[k];
    });
    int storeChanges = 0;
    const auto storeToken = settings().bezierMapHandlesProperty().observe([&](const auto&, const auto&) { ++storeChanges; });
    const auto& chain = AppCoordinator::shared().algorithmState.filterChain();
    const auto builds = chain.curveTableBuilds();

    const double h = 0.45 * 171;
    const Point steps[] = {{h + 13, h + 3}, {h + 13, h + 3}, {h + 23, h - 7}, {h + 33, h - 17}};
    sendMouse(editor, UIEventType::leftMouseDown, Point{h + 3, h + 3});
    for (Point p : steps) sendMouse(editor, UIEventType::leftMouseDragged, p);
    sendMouse(editor, UIEventType::leftMouseUp, steps[3]);
    settle();
    EXPECT_EQ(chain.curveTableBuilds() - builds, 3u) << "three of the four steps moved the handle";
    EXPECT_EQ(storeChanges, 3);
    EXPECT_EQ(written, (std::map<std::string, int>{{"bezierMapHandles", 3}}));
    EXPECT_NEAR((*settings().bezierMapHandles())[0]->coordinate.x, (h + 30) / 171, 1e-9);
    defaults().removeObserver(token);
    settings().bezierMapHandlesProperty().removeObserver(storeToken);
}

}  // namespace
}  // namespace nw
