// The pressure-curve editors: dragging the two points inside the map without one covering the
// other, the hand-drawn curve shown and edited whole whatever its length, and the stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "legacy/LegacyColors.h"
#include "legacy/BezierMapView.h"
#include "legacy/PressureMapView.h"
#include "legacy/PressureMapViewController.h"
#include "settings/SettingsArchiving.h"
#include "support/LegacyFixture.h"

namespace nw {
namespace {

using platform::Point;
using platform::Rect;
using platform::UIEventType;
using test::sendMouse;

struct RecordingMapDelegate : PressureMapViewDelegate {
    int linear = 0, bezier = 0, graph = 0;
    void linearMapDidChange(const BreakpointList&) override { ++linear; }
    void bezierMapDidChange(const BreakpointList&, const HandleList&) override { ++bezier; }
    void graphMapDidChange(const std::vector<double>&) override { ++graph; }
};

class PressureMapViewTest : public test::LegacyWidgetFixture {
protected:
    // A square 160-point editor: the map is 137 points on each axis.
    static constexpr Rect kFrame{20, 20, 160, 160};
    static constexpr double kMap = 137;

    void drag(PressureMapView& view, Point from, std::vector<Point> to) {
        sendMouse(view, UIEventType::leftMouseDown, from);
        for (Point p : to) sendMouse(view, UIEventType::leftMouseDragged, p);
        sendMouse(view, UIEventType::leftMouseUp, to.back());
    }
    RecordingMapDelegate told;
};

TEST_F(PressureMapViewTest, LinearPointsStayInsideTheMapAndOffEachOther) {
    auto view = place<LinearMapView>(kFrame, defaults());
    view->delegate = &told;
    ASSERT_EQ(PressureMapView::mapSize, (platform::Size{kMap, kMap}));
    auto& points = *view->points;
    struct Case {
        const char* what;
        Point grab;                  // where the first point (at view 0, 0) is grabbed
        std::vector<Point> path;
        Point coordinate;            // where the first point ends, in curve space
    };
    const Case cases[] = {
        // Past the left and top edges: held at 0 and at the map's height.
        {"past the edges", {5, 5}, {{-50, 60}, {-80, 400}}, {0, 1}},
        // The grab offset stays: the point follows the pointer, it does not jump under it.
        {"grab offset kept", {15, 12}, {{65, 52}}, {50 / kMap, 40 / kMap}},
        // Towards the second point (at 137, 137): it stops at the last place where its 20-point
        // square does not overlap the other's (touching is not overlapping).
        {"stops at the other point", {5, 5}, {{100, 100}, {122, 122}, {140, 140}}, {117 / kMap, 117 / kMap}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        points[0]->coordinate = Point{0, 0};
        points[1]->coordinate = Point{1, 1};
        drag(*view, c.grab, c.path);
        EXPECT_NEAR(points[0]->coordinate.x, c.coordinate.x, 1e-12);
        EXPECT_NEAR(points[0]->coordinate.y, c.coordinate.y, 1e-12);
        EXPECT_FALSE(points[0]->selected);
        for (const auto& p : points) {
            EXPECT_GE(p->coordinate.x, 0);
            EXPECT_LE(p->coordinate.x, 1);
            EXPECT_GE(p->coordinate.y, 0);
            EXPECT_LE(p->coordinate.y, 1);
        }
    }
    // Each drag was saved as it went, in the settings' stored form.
    const auto stored = readBreakpoints(defaults(), curve_key::linear);
    ASSERT_TRUE(stored && stored->size() == 2);
    EXPECT_EQ((*stored)[0]->coordinate, points[0]->coordinate);
    EXPECT_GT(told.linear, 0);
}

TEST_F(PressureMapViewTest, ADragWithNothingSelectedStillSaves) {
    auto view = place<LinearMapView>(kFrame, defaults());
    ASSERT_FALSE(defaults().contains(curve_key::linear));
    drag(*view, Point{70, 70}, {Point{80, 80}});
    EXPECT_TRUE(defaults().contains(curve_key::linear));
    EXPECT_EQ(told.linear, 0);
}

TEST_F(PressureMapViewTest, StoredCurvesWithFewerThanTwoPointsLoadTheDefaults) {
    defaults().set(curve_key::linear, archiveSetting(BreakpointList{std::make_shared<Breakpoint>(Point{0.3, 0.3})}));
    defaults().set(curve_key::bezierPoints, platform::PropertyList(platform::PlistData{1, 2, 3}));
    auto linear = place<LinearMapView>(kFrame, defaults());
    auto bezier = place<BezierMapView>(kFrame, defaults());
    ASSERT_EQ(linear->points->size(), 2u);
    EXPECT_EQ((*linear->points)[1]->coordinate, (Point{1, 1}));
    EXPECT_EQ((*bezier->points)[1]->coordinate, (Point{1, 1}));
    EXPECT_EQ((*bezier->handles)[0]->coordinate, (Point{0.45, 0.45}));
    // Bezier points are dragged like the linear ones, inside the map.
    bezier->delegate = &told;
    drag(*bezier, Point{5, 5}, {Point{-30, 500}});
    EXPECT_EQ((*bezier->points)[0]->coordinate, (Point{0, 1}));
    EXPECT_EQ(told.bezier, 1);
    EXPECT_TRUE(readHandles(defaults(), curve_key::bezierHandles).has_value());
}

TEST_F(PressureMapViewTest, TheWholeStoredDrawnCurveIsEditable) {
    // The settings keep 40 values: the first and the last bar can both be reached, and a value is
    // never written beyond the list.
    std::vector<double> forty(40, 0.5);
    defaults().set(curve_key::graph, archiveSetting(forty));
    auto view = place<GraphMapView>(kFrame, defaults());
    view->delegate = &told;
    ASSERT_EQ(view->values->size(), 40u);
    struct Case {
        Point at;
        std::size_t index;
        double value;
    };
    // The inset is 3 points: y 3 is 0, y 157 is 1.
    for (const Case c : {Case{{4, 159}, 0, 1.0}, Case{{156, 1}, 39, 0.0}, Case{{80, 80}, 19, 77.0 / 154}}) {
        sendMouse(*view, UIEventType::leftMouseDown, c.at);
        sendMouse(*view, UIEventType::leftMouseUp, c.at);
        EXPECT_EQ(view->values->size(), 40u);
        EXPECT_DOUBLE_EQ((*view->values)[c.index], c.value) << c.index;
    }
    EXPECT_EQ(told.graph, 3);
    // A click alone writes nothing; a drag writes the curve.
    EXPECT_EQ(*readGraphValues(defaults(), curve_key::graph), forty);
    test::drag(*view, Point{4, 100}, Point{6, 100}, 1);
    EXPECT_NE(*readGraphValues(defaults(), curve_key::graph), forty);

    // The old layout: 19 default bars, the last one reached at the right.
    for (std::size_t count : {std::size_t(19), std::size_t(40), std::size_t(3)}) {
        EXPECT_EQ(GraphMapView::barIndex(0, 0, 154, count), 0);
        EXPECT_EQ(GraphMapView::barIndex(154, 0, 154, count), int(count) - 1);
    }
}

TEST_F(PressureMapViewTest, TheDrawnCurveShowsEveryBar) {
    std::vector<double> forty(40, 0.0);
    forty.back() = 1.0;  // only the last bar is high
    defaults().set(curve_key::graph, archiveSetting(forty));
    auto view = place<GraphMapView>(kFrame, defaults());
    const QImage image = view->grabImage();
    EXPECT_TRUE(test::saveScreenshot(image, "legacy-graph-editor"));
    // The last bar stands just left of the right inset edge (3 + 40/41 of 154 points).
    const int x = int(3 + 154.0 * 40 / 41);
    const QColor bar = image.pixelColor(x, 80);
    const auto blue = valueBlue().resolved();
    EXPECT_NEAR(bar.blueF(), blue.blueComponent(), 0.05);
    EXPECT_NEAR(bar.redF(), blue.redComponent(), 0.05);
}

TEST_F(PressureMapViewTest, ClicksOutsideTheKeyWindowChangeNothing) {
    auto view = place<GraphMapView>(kFrame, defaults());
    auto other = std::make_shared<MenuContainerWindow>(Rect{600, 100, 100, 100}, platform::WindowStyle::borderless);
    other->setContentView(std::make_shared<platform::View>(Rect{0, 0, 100, 100}));
    other->makeKeyAndOrderFront();
    const auto before = *view->values;
    auto press = platform::UIEvent::mouse(UIEventType::leftMouseDown, view->convertPointToView(Point{4, 4}, nullptr));
    view->mouseDown(press);
    EXPECT_EQ(*view->values, before);
    EXPECT_EQ(view->values->size(), 19u);
    other->close();
}

// The popover opens on the stored kind, with its button lit while the map is on. Both keys are read
// by their integer value; text, or a number with no integer value, counts as absent.
TEST_F(PressureMapViewTest, ThePopoverOpensOnTheStoredKindAndSwitch) {
    using platform::PropertyList;
    using AS = MenuButton::ActivationState;
    using IS = MenuButton::InteractionState;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::optional<PropertyList> type, toggle;
        int tab;
        bool on;
    } cases[] = {
        {"Bezier, map on", PropertyList(std::int64_t{1}), PropertyList(true), 1, true},
        {"drawn, toggle absent", PropertyList(std::int64_t{2}), std::nullopt, 2, false},
        {"nothing stored", std::nullopt, std::nullopt, 0, false},
        {"unknown kind 7", PropertyList(std::int64_t{7}), PropertyList(std::int64_t{1}), 0, true},
        {"kind as text", PropertyList("2"), PropertyList("1"), 0, false},
        {"kind 2.9, toggle 1.0", PropertyList(2.9), PropertyList(1.0), 2, true},
        {"kind and toggle beyond the integers", PropertyList(1e300), PropertyList(-1e300), 0, false},
        {"kind not a number", PropertyList(nan), PropertyList(std::int64_t{1}), 0, true},
    };
    for (const auto& c : cases) {
        defaults().removeObjectForKey(PressureMapViewController::kPressureMapTypeKey);
        defaults().removeObjectForKey(PressureMapViewController::kPressureMapToggleKey);
        if (c.type) defaults().set(PressureMapViewController::kPressureMapTypeKey, *c.type);
        if (c.toggle) defaults().set(PressureMapViewController::kPressureMapToggleKey, *c.toggle);
        PressureMapViewController controller(&defaults());
        ASSERT_TRUE(controller.view()) << c.what;
        EXPECT_EQ(controller.tabView->indexOfSelectedTabViewItem(), c.tab) << c.what;
        const MenuButton* buttons[] = {controller.linearMapButton.get(), controller.bezierMapButton.get(),
                                       controller.drawMapButton.get()};
        for (int i = 0; i < 3; ++i) {
            const bool lit = c.on && i == c.tab;
            EXPECT_EQ(buttons[i]->activationState, lit ? AS::Enabled : AS::Disabled) << c.what << ", button " << i;
            EXPECT_EQ(buttons[i]->interactionState, lit ? IS::Hover : IS::None) << c.what << ", button " << i;
        }
    }
}

}  // namespace
}  // namespace nw
