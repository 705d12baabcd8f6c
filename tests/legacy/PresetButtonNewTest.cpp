// The new-preset button: a blue rounded plate with a white, centred title that is clipped at the
// edges, with or without a title; it reports its click and draws no focus ring.
#include <gtest/gtest.h>

#include "legacy/LegacyColors.h"
#include "legacy/PresetButtonNew.h"
#include "support/LegacyFixture.h"

namespace nw {
namespace {

using platform::Rect;

class PresetButtonNewTest : public test::LegacyWidgetFixture {};

using test::whitePixels;

TEST_F(PresetButtonNewTest, TheBluePlateShowsWithOrWithoutATitle) {
    auto button = place<PresetButtonNew>(Rect{20, 20, 104, 28}, "");
    QImage image = button->grabImage();
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    const auto blue = valueBlue();
    EXPECT_NEAR(middle.redF(), blue.redComponent(), 0.02);
    EXPECT_NEAR(middle.greenF(), blue.greenComponent(), 0.02);
    EXPECT_NEAR(middle.blueF(), blue.blueComponent(), 0.02);
    EXPECT_EQ(whitePixels(image), 0) << "no title, no text";

    button->setTitle("New Preset");
    image = button->grabImage();
    EXPECT_GT(whitePixels(image), 20) << "the title is drawn in white";
    EXPECT_TRUE(test::saveScreenshot(image, "legacy-new-preset-button"));
    EXPECT_EQ(PresetButtonNew::titleAttributes().overflow, platform::TextOverflow::clip)
        << "a long title is cut at the edges, not shortened with an ellipsis";
    EXPECT_EQ(PresetButtonNew::titleAttributes().alignment, platform::TextAlignment::center);
}

TEST_F(PresetButtonNewTest, AClickIsReportedAndNoFocusRingIsDrawn) {
    auto button = place<PresetButtonNew>(Rect{20, 20, 104, 28}, "New Preset");
    test::RecordingButtonDelegate delegate;
    button->delegate = &delegate;
    test::click(*button);
    EXPECT_EQ(delegate.presses, 1);
    button->setFocusRingMaskBounds(Rect{0, 0, 50, 50});
    EXPECT_EQ(button->focusRingMaskBounds(), Rect{});
}

}  // namespace
}  // namespace nw
