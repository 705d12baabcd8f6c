// The program's rounded windows on a desktop without a compositing manager, over a light desktop, in
// the light and the dark appearance: the X server shows a window's pixels as they are there, and a
// faint, partly covered pixel at a rounded corner would show near black. Around every corner of the
// floating panel, of a section detached into its own window and of the collapsed panel's notch, no
// pixel is darker than the desktop and the window's own colours.
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

constexpr QRgb kLightDesktop = 0xffe4e4e4;
// The smoothing section's row, from the panel's top left, below the closed presets and recording rows.
constexpr QPoint kSmoothingRowOfPanel(60, 142);

double lightness(QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); }

struct Dark {
    QPoint at;
    QRgb colour;
};

// The pixels of `area` darker than any colour a smoothed edge between the desktop and the window
// could take (a mix of the two): well below the darker of the desktop and the window's own
// darkest colour near the corners (`own`, pixels inside the window).
std::vector<Dark> darkPixels(const QImage& shot, const QRect& area, const std::vector<QPoint>& own) {
    double darkest = lightness(kLightDesktop);
    for (const QPoint& p : own)
        if (shot.rect().contains(p)) darkest = std::min(darkest, lightness(shot.pixel(p)));
    const double bound = darkest * 0.7;
    std::vector<Dark> out;
    const QRect r = area & shot.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (lightness(shot.pixel(x, y)) < bound) out.push_back({QPoint(x, y), shot.pixel(x, y)});
    return out;
}

// The four corners of `window` (`side` pixels square each), and pixels of the window's own colours
// beside each, along its edges past the rounding (`radius`) and a few pixels in.
struct Corners {
    std::vector<QRect> boxes;
    std::vector<QPoint> own;
};
Corners cornersOf(const QRect& window, int side, int radius) {
    Corners c;
    c.boxes = {QRect(window.topLeft(), QSize(side, side)), QRect(window.topRight() - QPoint(side - 1, 0), QSize(side, side)),
               QRect(window.bottomLeft() - QPoint(0, side - 1), QSize(side, side)),
               QRect(window.bottomRight() - QPoint(side - 1, side - 1), QSize(side, side))};
    for (int d = 2; d <= 4; ++d) {
        const int along = radius + 4;
        c.own.insert(c.own.end(), {window.topLeft() + QPoint(along, d), window.topLeft() + QPoint(d, along),
                                   window.topRight() + QPoint(-along, d), window.topRight() + QPoint(-d, along),
                                   window.bottomLeft() + QPoint(along, -d), window.bottomLeft() + QPoint(d, -along),
                                   window.bottomRight() + QPoint(-along, -d), window.bottomRight() + QPoint(-d, -along)});
    }
    return c;
}

std::string describe(const std::vector<Dark>& dark) {
    std::string s;
    for (std::size_t i = 0; i < dark.size() && i < 12; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, " (%d,%d)=#%06x", dark[i].at.x(), dark[i].at.y(), unsigned(dark[i].colour & 0xffffff));
        s += line;
    }
    return s;
}

struct CornerCase {
    const char* name;
    bool dark;
};

void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }

class CornersWithoutCompositor : public DesktopTest, public ::testing::WithParamInterface<CornerCase> {
protected:
    // Keeps each corner box of `window` eight times enlarged, side by side.
    void keepCorners(const QImage& shot, const Corners& corners, const std::string& label) {
        const int side = corners.boxes.front().width();
        QImage strip(side * 8 * 4 + 3 * 4, side * 8, QImage::Format_RGB32);
        strip.fill(Qt::magenta);
        QPainter p(&strip);
        for (std::size_t i = 0; i < corners.boxes.size(); ++i)
            p.drawImage(QRect(int(i) * (side * 8 + 4), 0, side * 8, side * 8), shot.copy(corners.boxes[i]));
        p.end();
        keep(strip, label);
    }
    void expectCleanCorners(const QImage& shot, const QRect& window, int radius, const std::string& what,
                            const std::string& label) {
        const Corners corners = cornersOf(window, radius, radius);
        keepCorners(shot, corners, label);
        for (std::size_t i = 0; i < corners.boxes.size(); ++i) {
            const auto dark = darkPixels(shot, corners.boxes[i], corners.own);
            EXPECT_TRUE(dark.empty()) << what << ": " << dark.size() << " dark pixels at corner " << i << " of "
                                      << window.x() << "," << window.y() << " " << window.width() << "x"
                                      << window.height() << ":" << describe(dark);
        }
    }
};

TEST_P(CornersWithoutCompositor, ThePanelAndADetachedSectionShowNoDarkPixelsAroundTheirCorners) {
    const CornerCase c = GetParam();
    startDesktop({.compositor = false});
    if (IsSkipped() || HasFatalFailure()) return;
    x().paintDesktop(kLightDesktop);
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setInteger("skinMode", c.dark ? 1 : 2);
        d.setDouble("v4PanelPositionX", 100);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {"smoothing"});
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect panelFrame = x().settledGeometry(panel->id);
    expectCleanCorners(waitForStillScreen(panelFrame, 400ms, 10s, "panel"), panelFrame, 14, "panel", "panel-corners");

    // The smoothing section detached through its row's context menu ("Detach", its first item).
    x().click(panelFrame.topLeft() + kSmoothingRowOfPanel, 3);
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
    ASSERT_TRUE(menu) << "no context menu on the smoothing row";
    ASSERT_TRUE(chooseMenuItem(*menu)) << "the menu's first item never showed chosen";
    const auto detached = nw.waitForWindowOfClass("DetachableSectionWindow");
    ASSERT_TRUE(detached) << nw.log();
    const QRect detachedFrame = x().settledGeometry(detached->id);
    x().movePointer(QPoint(1200, 700));  // nothing hovered
    expectCleanCorners(waitForStillScreen(detachedFrame, 400ms, 10s, "detached"), detachedFrame, 14, "detached section",
                       "detached-corners");
}

TEST_P(CornersWithoutCompositor, TheNotchShowsNoDarkPixelsAroundItsBar) {
    const CornerCase c = GetParam();
    startDesktop({.compositor = false, .screen = QSize(1366, 768)});
    if (IsSkipped() || HasFatalFailure()) return;
    x().paintDesktop(kLightDesktop);
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setInteger("skinMode", c.dark ? 1 : 2);
        d.setInteger("v4PanelState", 2);
        d.setBool("powerEnabled", true);  // the bar in the accent colour
        d.setDouble("v4HoverExpandDelay", 0.5);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    // Docked at the right edge, collapsed to its notch once the pointer came near and left.
    x().movePointer(x().settledGeometry(panel->id).center());
    ASSERT_TRUE(waitUntilIdle());
    x().movePointer(QPoint(200, 300));
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(panel->id); }, 5s)) << "the panel did not collapse";
    const auto notch = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.id != panel->id && x().isViewable(w.id) && w.geometry.width() < 60 && w.geometry.height() < 120;
    });
    ASSERT_TRUE(notch) << nw.log();
    const QRect frame = x().settledGeometry(notch->id);
    const QImage shot = waitForStillScreen(frame, 400ms, 10s, "notch");
    // The bar's own colours: across its middle, what is not the desktop.
    std::vector<QPoint> own;
    for (int x = frame.left(); x <= frame.right(); ++x)
        if (image::ink(shot, QRect(x, frame.center().y(), 1, 1), kLightDesktop) > 0) own.emplace_back(x, frame.center().y());
    ASSERT_FALSE(own.empty()) << "the notch shows no bar";
    const auto dark = darkPixels(shot, frame, own);
    QImage zoom = shot.copy(frame.adjusted(-4, -4, 4, 4));
    keep(zoom.scaled(zoom.size() * 8), "notch-zoom");
    EXPECT_TRUE(dark.empty()) << dark.size() << " dark pixels in the notch's window " << frame.x() << ","
                              << frame.y() << " " << frame.width() << "x" << frame.height() << ":" << describe(dark);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, CornersWithoutCompositor,
                         ::testing::Values(CornerCase{"Light", false}, CornerCase{"Dark", true}),
                         [](const ::testing::TestParamInfo<CornerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
