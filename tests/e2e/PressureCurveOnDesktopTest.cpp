// The linear pressure curve dragged by hand in the panel: a press just beside the curve's card,
// next to a point, takes the point along; the curve is stored when the program quits.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The centre of the lowest marker in the accent colour within `region`: the curve's first point,
// at (0.05, 0.05) of the card, is the lowest thing the panel draws in that colour.
std::optional<QPoint> firstPointMarker(const QImage& img, const QRect& region) {
    auto accent = [](QRgb c) { return qRed(c) < 80 && qBlue(c) > 170 && qBlue(c) - qRed(c) > 120; };
    const QRect r = region & img.rect();
    int bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (accent(img.pixel(x, y))) bottom = y;
    if (bottom < 0) return std::nullopt;
    int left = r.right() + 1;
    for (int y = bottom - 11; y <= bottom; ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (accent(img.pixel(x, y))) left = std::min(left, x);
    return QPoint(left + 6, bottom - 6);  // a 12 px disc
}

TEST_F(DesktopTest, APressBesideTheCurveCardNextToAPointDragsThePoint) {
    startDesktop();
    x().paintDesktop(qRgb(0x80, 0x80, 0x80));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setInteger("skinMode", 2);  // light: the card is white
        d.setDouble("v4PanelPositionX", 40);
        d.setDouble("v4PanelPositionY", 60);
        d.setStringArray("v4ExpandedSections", {"pressureMapping"});
        d.setInteger("pressureMapToggle", 1);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    std::optional<QPoint> marker;
    waitForScreen([&](const QImage& s) { return bool(marker = firstPointMarker(s, x().geometry(panel->id))); }, 10s,
                  "card");
    ASSERT_TRUE(marker) << "no curve point in the panel";
    // 15 px left of the point's centre lies outside the card (the point is 10 px inside its
    // edge), yet inside the point's 32 px drag area.
    const QPoint beside = *marker - QPoint(15, 0);
    const QPoint middle = *marker + QPoint(90, -50);
    x().movePointer(beside);
    x().pressButton();
    for (int i = 1; i <= 10; ++i) x().movePointer(beside + (middle - beside) * i / 10);
    x().releaseButton();
    ASSERT_TRUE(waitUntilIdle()) << nw.log();
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_TRUE(nw.storedDefaults().contains("linearMapBreakPoints")) << "the drag moved no point";
}

}  // namespace
}  // namespace nw::e2e
