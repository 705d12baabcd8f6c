// The first start with the older bar on the usual screens: the panel and the bar both show, and
// neither covers the other's controls (the bar's row of buttons and its sliders plate, open below
// the row as at every start; the panel's card), read from the window rectangles the X server has.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The bar's window is 772 x 384: its row of buttons lies 167 to 217 from its top, the plate
// (401 wide, 142 in) 209 to 384.
QRect rowOf(const QRect& bar) { return QRect(bar.x(), bar.y() + 167, 772, 50); }
QRect plateOf(const QRect& bar) { return QRect(bar.x() + 142, bar.y() + 209, 401, 175); }

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class FirstStart : public DesktopTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(FirstStart, NeitherThePanelNorTheOlderBarCoversTheOthersControls) {
    startDesktop({.screen = GetParam()});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) { d.setBool("legacyMenuBar", true); }));
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(bar && panel) << nw.log();
    // The panel takes its content's height once it has laid it out: both as the screen shows them.
    const QImage shot = waitForScreen([&](const QImage& s) {
        const QRect p = x().geometry(panel->id);
        return p.height() < 500 && image::spread(s, p) > 60 && image::spread(s, rowOf(x().geometry(bar->id))) > 60;
    });
    const QRect b = x().geometry(bar->id), p = x().geometry(panel->id);
    const QRect screen(QPoint(0, 0), GetParam());
    const std::string where = "bar " + text(b) + ", panel " + text(p);

    EXPECT_TRUE(screen.contains(rowOf(b))) << "the bar's row is not all on the screen: " << where;
    EXPECT_TRUE(screen.contains(p)) << where;
    EXPECT_FALSE(rowOf(b).intersects(p)) << "the bar's row covers the panel: " << where;
    EXPECT_FALSE(plateOf(b).intersects(p)) << "the bar's plate covers the panel: " << where;
    // The plate is open below the row, as at every start: it shows its sliders, not the desktop.
    EXPECT_LT(image::share(shot, plateOf(b).adjusted(10, 10, -10, -10), kDesktopColour), 0.2) << where;
    EXPECT_GT(image::spread(shot, plateOf(b).adjusted(10, 10, -10, -10)), 60) << "the plate is not open";
    // Each takes the pointer where it shows its controls (once the server has its input shape).
    const auto takes = [&](QPoint at, XWindowId window) {
        return x().waitUntil([&] { return x().isInside(x().windowUnderPoint(at), window); }, 5s);
    };
    EXPECT_TRUE(takes(p.topLeft() + QPoint(175, 22), panel->id)) << "the panel's gear: " << where;
    EXPECT_TRUE(takes(rowOf(b).topLeft() + QPoint(703, 25), bar->id)) << "the bar's presets button: " << where;
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstStart, ::testing::Values(QSize(1366, 768), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace nw::e2e
