#include "hid/HIDStatusHUD.h"

#include <gtest/gtest.h>

#include "support/ManualTime.h"

namespace nw {
namespace {

using Tone = HIDStatusHUD::Tone;

struct HUDTest : ::testing::Test {
    test::ManualTime time;
    HIDStatusHUD hud;
};

TEST_F(HUDTest, ANewerMessageCancelsTheOlderOnesHide) {
    hud.show("Pen connected", Tone::success, 2.5);
    time.advance(1);
    hud.show("Connecting to the tablet…", Tone::info, std::nullopt);
    time.advance(10);
    EXPECT_TRUE(hud.isVisible());
    EXPECT_EQ(hud.text(), "Connecting to the tablet…");
    EXPECT_EQ(hud.tone(), Tone::info);
}

TEST_F(HUDTest, AShowDuringTheFadeOutKeepsTheWindow) {
    hud.show("Standard mode: HID device unavailable", Tone::attention, 6.0);
    time.advance(6.0 + HIDStatusHUD::fadeOutSeconds / 2);  // fading out
    hud.show("Pen ready", Tone::success, std::nullopt);
    time.advance(1);
    EXPECT_TRUE(hud.isVisible());
    hud.hide();
    time.advance(HIDStatusHUD::fadeOutSeconds);
    EXPECT_FALSE(hud.isVisible());
    const auto generation = hud.hideGeneration();
    hud.hide();  // not visible: nothing but cancelling
    EXPECT_EQ(hud.hideGeneration(), generation);
}

TEST_F(HUDTest, TwoShowsInOneTurnKeepTheSecondTextAndTiming) {
    hud.show("first", Tone::info, 1.0);
    hud.show("second", Tone::success, 3.0);
    time.advance(2.0);
    EXPECT_TRUE(hud.isVisible());
    EXPECT_EQ(hud.text(), "second");
    time.advance(1.0 + HIDStatusHUD::fadeOutSeconds);
    EXPECT_FALSE(hud.isVisible());
}

}  // namespace
}  // namespace nw
