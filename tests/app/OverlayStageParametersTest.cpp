// The stage parameters the overlay controller keeps for the older popover interface: their
// defaults, what the settings push derives, and the pull radius.
#include <cmath>

#include "app/OverlayViewControllerFixture.h"

namespace nw {
namespace {

using platform::Point;

class OverlayStageParametersTest : public test::OverlayControllerFixture {};

TEST_F(OverlayStageParametersTest, GettersGiveTheirDefaultsUntilSet) {
    load();
    OverlayViewController fresh(coordinator.get(), &system);
    EXPECT_FALSE(fresh.positionAverageEnabled());
    EXPECT_EQ(fresh.positionAverageAmount(), 0.5f);
    EXPECT_EQ(fresh.pressureMapType(), PressureMapTransferType::Linear);
    const auto values = fresh.graphMapValues();
    ASSERT_EQ(values.size(), 19u);
    EXPECT_DOUBLE_EQ(values.front(), 0.05);
    EXPECT_DOUBLE_EQ(values.back(), 0.95);
    const auto handles = fresh.bezierMapHandles();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[1]->coordinate, Point(0.55, 0.55));
    EXPECT_NE(fresh.linearMapBreakPoints()[0], fresh.linearMapBreakPoints()[0]);  // new objects each time
}

TEST_F(OverlayStageParametersTest, TheSettingsPushDerivesSizesSlopeAndPullRadius) {
    const struct {
        double bufferSlider;
        std::int64_t size;
    } buffers[] = {{0.04, 1}, {0.5, 10}, {1.0, 20}};
    load();
    for (const auto& b : buffers) {
        settings->setPressureBufferSlider(b.bufferSlider);
        settings->setPositionPullSlider(0.5);
        settings->setLinearMapBreakPoints(BreakpointList{std::make_shared<Breakpoint>(Point(0.8, 0.9)),
                                                         std::make_shared<Breakpoint>(Point(0.2, 0.1))});
        coordinator->applySettings();
        EXPECT_EQ(controller->pressureBufferSize, b.size);
        EXPECT_DOUBLE_EQ(controller->overlayView()._circleRadius, 50.5);
        EXPECT_EQ(controller->linearMapLeftPoint(), Point(0.2, 0.1));
        EXPECT_EQ(controller->linearMapRightPoint(), Point(0.8, 0.9));
        EXPECT_FLOAT_EQ(*controller->linearMapSlope, 4.0f / 3.0f);
    }
    // Two breakpoints with one x: the second is the left one, and the slope is infinite, or no
    // number when they coincide, without failing.
    controller->setLinearMapBreakPoints(
        {std::make_shared<Breakpoint>(Point(0.5, 0.2)), std::make_shared<Breakpoint>(Point(0.5, 0.8))});
    EXPECT_EQ(controller->linearMapLeftPoint(), Point(0.5, 0.8));
    EXPECT_EQ(controller->linearMapRightPoint(), Point(0.5, 0.2));
    EXPECT_TRUE(std::isinf(*controller->linearMapSlope));
    controller->setLinearMapBreakPoints(
        {std::make_shared<Breakpoint>(Point(0.5, 0.2)), std::make_shared<Breakpoint>(Point(0.5, 0.2))});
    EXPECT_TRUE(std::isnan(*controller->linearMapSlope));
}

}  // namespace
}  // namespace nw
