// The first start with the older bar on the usual screens: the panel and the bar both show, and
// neither covers the other's controls (the bar's row of buttons and its sliders plate, open below
// the row as at every start; the panel's card), read from the window rectangles the X server has.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The bar's window is 772 x 384: its row of buttons lies 167 to 217 from its top, the plate
// (401 wide, 142 in) 209 to 384, or 0 to 175 where the window hangs below the screen's bottom (the
// bar along the bottom, its plate open upwards).
QRect rowOf(const QRect& bar) { return QRect(bar.x(), bar.y() + 167, 772, 50); }
QRect plateOf(const QRect& bar, const QRect& screen) {
    return QRect(bar.x() + 142, bar.y() + (bar.bottom() > screen.bottom() ? 0 : 209), 401, 175);
}

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// A screen, and where the user had moved the panel before (none: its first place).
struct Placement {
    QSize screen;
    std::optional<QPoint> panelAt;  // the stored position, in the program's points (y up)
};

class FirstStart : public DesktopTest, public ::testing::WithParamInterface<Placement> {};
class FirstStartThenGrow : public DesktopTest {};

TEST_P(FirstStart, NeitherThePanelNorTheOlderBarCoversTheOthersControls) {
    const Placement placement = GetParam();
    startDesktop({.screen = placement.screen});
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        if (placement.panelAt) {
            d.setDouble("v4PanelPositionX", placement.panelAt->x());
            d.setDouble("v4PanelPositionY", placement.panelAt->y());
        }
    }));
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(bar && panel) << nw.log();
    // The panel takes its content's height once it has laid it out, and the bar its place off that:
    // both as the screen shows them, the plate open.
    const QRect screen(QPoint(0, 0), placement.screen);
    const QImage shot = waitForScreen([&](const QImage& s) {
        const QRect p = x().geometry(panel->id), b = x().geometry(bar->id);
        return p.height() < 500 && image::spread(s, p) > 60 && image::spread(s, rowOf(b)) > 60 &&
               image::spread(s, plateOf(b, screen).adjusted(10, 10, -10, -10)) > 60;
    });
    const QRect b = x().geometry(bar->id), p = x().geometry(panel->id);
    const std::string where = "bar " + text(b) + ", panel " + text(p);

    EXPECT_TRUE(screen.contains(rowOf(b))) << "the bar's row is not all on the screen: " << where;
    EXPECT_TRUE(screen.contains(p)) << where;
    EXPECT_FALSE(rowOf(b).intersects(p)) << "the bar's row covers the panel: " << where;
    EXPECT_FALSE(plateOf(b, screen).intersects(p)) << "the bar's plate covers the panel: " << where;
    // The plate is open below the row, as at every start: it shows its sliders, not the desktop.
    EXPECT_LT(image::share(shot, plateOf(b, screen).adjusted(10, 10, -10, -10), kDesktopColour), 0.2) << where;
    EXPECT_GT(image::spread(shot, plateOf(b, screen).adjusted(10, 10, -10, -10)), 60) << "the plate is not open";
    // Each takes the pointer where it shows its controls (once the server has its input shape).
    const auto takes = [&](QPoint at, XWindowId window) {
        return x().waitUntil([&] { return x().isInside(x().windowUnderPoint(at), window); }, 5s);
    };
    EXPECT_TRUE(takes(p.topLeft() + QPoint(175, 22), panel->id)) << "the panel's gear: " << where;
    EXPECT_TRUE(takes(rowOf(b).topLeft() + QPoint(703, 25), bar->id)) << "the bar's presets button: " << where;
}

// After the first start the user opens the panel's sections one by one, from the last up: the
// panel grows down to the screen's bottom and is then pushed up. It never slides under or over
// the bar's row or plate.
TEST_F(FirstStartThenGrow, ThePanelGrowingKeepsClearOfTheOlderBar) {
    startDesktop({.screen = QSize(1366, 768)});
    if (IsSkipped()) return;
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setStringArray("v4ExpandedSections", {});
    }));
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(bar && panel) << nw.log();
    const QRect screen(0, 0, 1366, 768);
    waitForScreen([&](const QImage& s) {
        const QRect p = x().geometry(panel->id), b = x().geometry(bar->id);
        return p.height() < 400 && image::spread(s, p) > 60 && image::spread(s, rowOf(b)) > 60;
    });
    for (int row = 7; row >= 0; --row) {
        const QRect p = x().settledGeometry(panel->id);
        x().click(p.topLeft() + QPoint(120, 66 + row * 38));
        ASSERT_TRUE(waitUntilIdle());
        const QRect grown = x().settledGeometry(panel->id), b = x().geometry(bar->id);
        const std::string where = "bar " + text(b) + ", panel " + text(grown) + " after row " + std::to_string(row);
        screenshot("row-" + std::to_string(row));
        EXPECT_FALSE(rowOf(b).intersects(grown)) << "the bar's row and the panel overlap: " << where;
        EXPECT_FALSE(plateOf(b, screen).intersects(grown)) << "the bar's plate and the panel overlap: " << where;
    }
}

// A first start with every section of the panel open on a small screen: the panel, as tall as the
// screen lets it be, and the bar both show whole, and neither covers the other.
TEST_F(FirstStartThenGrow, WithEverySectionOpenOnASmallScreenNeitherCoversTheOther) {
    startDesktop({.screen = QSize(1280, 720)});
    if (IsSkipped()) return;
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setStringArray("v4ExpandedSections", {"presets", "recordingPlayback", "smoothing", "pressureMapping",
                                                "modulation", "rulers", "perspective", "grids"});
    }));
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(bar && panel) << nw.log();
    const QRect screen(0, 0, 1280, 720);
    ASSERT_TRUE(waitUntilIdle());
    waitForScreen([&](const QImage& s) {
        const QRect p = x().settledGeometry(panel->id), b = x().geometry(bar->id);
        return image::spread(s, p) > 60 && image::spread(s, rowOf(b)) > 60 &&
               image::spread(s, plateOf(b, screen).adjusted(10, 10, -10, -10)) > 60;
    });
    const QRect b = x().geometry(bar->id), p = x().settledGeometry(panel->id);
    const std::string where = "bar " + text(b) + ", panel " + text(p);
    screenshot("every-section-open");
    EXPECT_TRUE(screen.contains(rowOf(b))) << "the bar's row is not all on the screen: " << where;
    EXPECT_TRUE(screen.contains(p)) << where;
    EXPECT_FALSE(rowOf(b).intersects(p)) << "the bar's row covers the panel: " << where;
    EXPECT_FALSE(plateOf(b, screen).intersects(p)) << "the bar's plate covers the panel: " << where;
}

// On 1366 x 768 at twice the scale (683 x 384 points) the bar's row (772 points) is wider than the
// screen: it comes up with its grip on the screen, and the pointer resting on the screen's right
// edge over the row brings its far end in, whose presets button then opens its popover; the left
// edge brings the grip back.
TEST_F(FirstStartThenGrow, OnAScreenNarrowerThanTheOlderBarEveryButtonCanBeReached) {
    startDesktop({.screen = QSize(1366, 768)});
    if (IsSkipped()) return;
    auto options = withDefaults([&](platform::UserDefaults& d) { d.setBool("legacyMenuBar", true); });
    options.environment["QT_SCALE_FACTOR"] = "2";
    auto& nw = startNibwise(options);
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(bar) << nw.log();
    ASSERT_TRUE(waitUntilIdle());
    const QRect start = x().settledGeometry(bar->id);
    EXPECT_EQ(start.x(), 0) << "the grip is off the screen";
    const int rowMiddle = start.y() + 2 * (167 + 25);
    const QImage before = screenshot("grip");
    x().movePointer(QPoint(1200, rowMiddle));
    x().movePointer(QPoint(1365, rowMiddle));
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(bar->id).x() == 2 * (683 - 772); }, 5s))
        << "the row did not slide: " << x().geometry(bar->id).x();
    const QRect slid = x().geometry(bar->id);
    waitForScreen([&](const QImage& s) { return image::changed(s, before, QRect(1000, rowMiddle - 40, 366, 80)) > 500; },
                  10s, "far-end");
    x().click(QPoint(slid.x() + 2 * (683 + 20), rowMiddle));
    EXPECT_TRUE(nw.waitForWindowOfClass("PopoverWindow")) << "the presets button did not open its popover";
    x().pressKeys("Escape");
    x().movePointer(QPoint(0, rowMiddle));
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(bar->id).x() == 0; }, 5s)) << "the grip did not come back";
}

// The panel moved under the middle of the screen's top edge, where the bar's row and plate go
// when nothing is in their way.
INSTANTIATE_TEST_SUITE_P(Screens, FirstStart,
                         ::testing::Values(Placement{QSize(1366, 768), {}}, Placement{QSize(1280, 800), {}},
                                           Placement{QSize(1920, 1080), {}},
                                           Placement{QSize(1920, 1080), QPoint(840, 620)},
                                           Placement{QSize(1366, 768), QPoint(563, 330)},
                                           Placement{QSize(1280, 800), QPoint(520, 360)}),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             const Placement& p = info.param;
                             return std::to_string(p.screen.width()) + "x" + std::to_string(p.screen.height()) +
                                    (p.panelAt ? "PanelMovedToTheTop" : "");
                         });

}  // namespace
}  // namespace nw::e2e
