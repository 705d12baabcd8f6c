#include "settings/ScreenHelpers.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

using platform::FakeScreen;
using platform::FakeScreens;
using platform::Rect;

class ScreenHelpersTest : public ::testing::Test {
protected:
    void TearDown() override {
        FakeScreens::setMainIndex(std::nullopt);
        FakeScreens::uninstall();
    }
};

TEST_F(ScreenHelpersTest, LooksScreensUpInListOrderWithHalfOpenFrames) {
    FakeScreens::install(FakeScreens::standardPair());  // 1440x900 at the origin, 1920x1080 to its right
    const auto screens = platform::Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(primaryScreen(), screens[0]);
    EXPECT_EQ(firstScreen(), screens[0]);
    EXPECT_EQ(screenContaining({0, 0}), screens[0]);
    EXPECT_EQ(screenContaining({1440, 10}), screens[1]);  // the right edge belongs to the next screen
    EXPECT_EQ(screenContaining({100, 900}), nullptr);     // top edge of the primary screen
    EXPECT_EQ(screenContaining({-1, 10}), nullptr);
    // The second screen is taller than the main one.
    EXPECT_TRUE(hasScreenAboveMainScreen());
    FakeScreens::setMainIndex(1);
    EXPECT_FALSE(hasScreenAboveMainScreen());
}

TEST_F(ScreenHelpersTest, ASingleScreenHasNothingAboveIt) {
    FakeScreens::install({FakeScreen{Rect(0, 0, 800, 600), Rect(0, 0, 800, 575), 1, "only"}});
    EXPECT_FALSE(hasScreenAboveMainScreen());
    EXPECT_EQ(screenContaining({799.5, 599.5}), primaryScreen());
}

}  // namespace
}  // namespace nw
