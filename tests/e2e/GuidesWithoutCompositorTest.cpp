// The guides on a desktop without a compositing manager: a dense grid, the frame and a two-point
// perspective's rays all show, as they do with one (nothing blends the windows there: the overlay's
// windows are shaped to what they draw, each guide in its own colour).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// Grid and frame over the middle of the screen, a two-point perspective with its rays shown.
NibwiseOptions busyGuides(int rays) {
    return withDefaults([rays](platform::UserDefaults& d) {
        writeBusyGuides(d, rays);
    });
}

// The pixels of the screen that differ from the desktop, outside `exclude` (the panel).
std::vector<bool> guidePixels(const QImage& shot, const QRect& exclude) {
    std::vector<bool> out(std::size_t(shot.width()) * std::size_t(shot.height()));
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (exclude.contains(x, y)) continue;
            const QRgb p = line[x];
            const int d = std::max({std::abs(qRed(p) - qRed(kDesktopColour)), std::abs(qGreen(p) - qGreen(kDesktopColour)),
                                    std::abs(qBlue(p) - qBlue(kDesktopColour))});
            out[std::size_t(y) * std::size_t(rgb.width()) + std::size_t(x)] = d > 6;
        }
    }
    return out;
}

std::size_t count(const std::vector<bool>& pixels) { return std::size_t(std::count(pixels.begin(), pixels.end(), true)); }

class GuidesWithoutCompositor : public DesktopTest, public ::testing::WithParamInterface<int> {
protected:
    // The screen once it has stopped changing (a compositing manager fades windows in) and `shows`
    // holds for it; kept under `label`. (The program may show no guides at all for a moment: with a
    // compositing manager gone, the guides are cut to nothing until they are drawn again, which
    // takes a loaded machine more than the still time at hundreds of rays.)
    QImage settledScreen(const std::string& label, const std::function<bool(const QImage&)>& shows) {
        return waitForStillScreen({}, 300ms, 15s, label, shows);
    }
};

TEST_P(GuidesWithoutCompositor, ShowNearlyEveryPixelTheyShowWithOne) {
    startDesktop({.compositor = true});
    auto& nw = startNibwise(busyGuides(GetParam()));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    // The panel is the same in both pictures: it does not count.
    const QRect panelArea = panel->geometry.adjusted(-20, -20, 20, 20);
    ASSERT_TRUE(nw.waitForWindowOfClass("OverlayGuidesWindow"));
    constexpr std::size_t kLeastGuidePixels = 20000;
    const QImage composed = settledScreen(
        "with-compositor", [&](const QImage& s) { return count(guidePixels(s, panelArea)) > kLeastGuidePixels; });
    const auto shownComposed = guidePixels(composed, panelArea);
    const std::size_t total = count(shownComposed);
    ASSERT_GT(total, kLeastGuidePixels) << "the guides do not show with a compositing manager";
    // The pixels of the composed guides that show on `shot` as well.
    const auto kept = [&](const QImage& shot) {
        const auto shown = guidePixels(shot, panelArea);
        std::size_t n = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) n += shownComposed[i] && shown[i];
        return n;
    };

    ASSERT_TRUE(session().stopCompositor());
    // Until the program has heard of it, its windows show black where they are transparent. The
    // X server repaints what lies below a shape in time that grows with the square of its
    // rectangles: hundreds of rays take it seconds.
    const QRect screen(QPoint(0, 0), x().screenSize());
    waitForScreen([&](const QImage& s) { return image::blackShare(s, screen) < 0.01; }, 60s);
    const double nearlyAll = 0.95 * double(total);
    const QImage alone = settledScreen("without-compositor", [&](const QImage& s) { return double(kept(s)) >= nearlyAll; });
    const std::size_t keptAlone = kept(alone);
    EXPECT_GE(double(keptAlone), nearlyAll) << keptAlone << " of " << total << " guide pixels shown without one";
    // Black is what an unshaped see-through window shows without a compositing manager.
    EXPECT_LT(image::blackShare(alone, screen), 0.01);

    // The rays: far from the frame, on the desktop, at the top corners of the screen.
    const QRect corners[] = {QRect(0, 0, 200, 120), QRect(x().screenSize().width() - 200, 0, 200, 120)};
    int rayPixels = 0;
    for (const QRect& corner : corners) rayPixels += image::ink(alone, corner, kDesktopColour, 6);
    EXPECT_GT(rayPixels, 50) << "no rays drawn without a compositing manager";
}

INSTANTIATE_TEST_SUITE_P(Rays, GuidesWithoutCompositor, ::testing::Values(16, 360),
                         [](const auto& info) { return std::to_string(info.param) + "Rays"; });

}  // namespace
}  // namespace nw::e2e

namespace nw::e2e {
namespace {

// The panel over the guides, whether the program starts on an empty desktop or beside another
// program, with a compositing manager and without.
struct StackingCase {
    bool otherWindow;
    bool compositor;
};

class PanelAboveTheOverlay : public DesktopTest, public ::testing::WithParamInterface<StackingCase> {};

// The share of `region` in the grid's colour: the most frequent colour of `sample` (grid lines at
// full opacity over the desktop) other than the desktop's.
double gridShare(const QImage& shot, const QRect& sample, const QRect& region) {
    const QRgb grid = image::mostFrequentColour(shot, sample, kDesktopColour);
    return grid == kDesktopColour ? 0 : image::share(shot, region, grid, 4);
}

TEST_P(PanelAboveTheOverlay, InTheStackingOrderAndOnTheScreen) {
    startDesktop({.compositor = GetParam().compositor});
    if (GetParam().otherWindow) startOtherProgram("Drawing", qRgb(0x33, 0x99, 0x33), QRect(700, 500, 300, 200));
    auto& nw = startNibwise(busyGuides(16));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    const auto overlay = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.geometry.size() == x().screenSize() && (!guides || w.id != guides->id);
    });
    ASSERT_TRUE(panel && guides && overlay);
    // The window manager has settled once the screen shows the panel.
    waitForScreen([&](const QImage& s) { return image::spread(s, panel->geometry) > 60; });
    // What the start set going (the window manager's placing, the program's restacking of its
    // overlays, a compositing manager's fade) is done.
    EXPECT_TRUE(waitUntilIdle());
    const QImage shot = waitForStillScreen();
    EXPECT_TRUE(x().isAbove(panel->id, guides->id));
    EXPECT_TRUE(x().isAbove(panel->id, overlay->id));

    // The frame's grid runs under the panel: none of its lines shows on it.
    const QRect frameOnly(210, 210, 300, 280);
    const QRect underPanel = QRect(panel->geometry.x() + 10, 210, 70, 280) & panel->geometry;
    ASSERT_GT(gridShare(shot, frameOnly, frameOnly), 0.05) << "the grid does not show";
    EXPECT_LT(gridShare(shot, frameOnly, underPanel), 0.01) << "the grid is drawn over the panel";
}

INSTANTIATE_TEST_SUITE_P(Desktop, PanelAboveTheOverlay,
                         ::testing::Values(StackingCase{false, true}, StackingCase{false, false},
                                           StackingCase{true, true}, StackingCase{true, false}),
                         [](const auto& info) {
                             return std::string(info.param.otherWindow ? "BesideAnotherProgram" : "OnAnEmptyDesktop") +
                                    (info.param.compositor ? "WithCompositor" : "WithoutCompositor");
                         });

}  // namespace
}  // namespace nw::e2e

namespace nw::e2e {
namespace {

// A curved composition guide chosen in the panel while the program runs, on a bare desktop without
// a compositing manager: its many runs take the guides' window into the desktop's backdrop, whose
// face shows their drawing from then on. The frame's outline, its move tab and its handles, drawn
// before and after, still show there, and so does the guide.
struct CurvedGuideCase {
    const char* name;
    const char* title;
    int downs;  // the Down keys from the opened guide menu to the guide (its headers are passed over)
};

void PrintTo(const CurvedGuideCase& c, std::ostream* os) { *os << c.name; }

class CurvedGuideWithoutCompositor : public DesktopTest, public ::testing::WithParamInterface<CurvedGuideCase> {};

TEST_P(CurvedGuideWithoutCompositor, KeepsTheFramesOutlineOnTheScreen) {
    startDesktop({.compositor = false});
    if (IsSkipped() || HasFatalFailure()) return;
    auto& nw = startNibwise(withInkMarks(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", 80);
        d.setDouble("frameBoundsOriginY", 100);
        d.setDouble("frameBoundsWidth", 809);
        d.setDouble("frameBoundsHeight", 500);
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
        d.setStringArray("v4ExpandedSections", {"grids"});
    })));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    ASSERT_TRUE(nw.waitForWindowOfClass("OverlayGuidesWindow"));
    const QRect panelFrame = x().settledGeometry(panel->id);
    const QRect panelArea = panelFrame.adjusted(-20, -20, 20, 20);
    const auto frameShown = [&](const QImage& s) { return count(guidePixels(s, panelArea)) > 2000; };
    const QImage before = waitForStillScreen({}, 400ms, 15s, "outline", frameShown);
    const auto outline = guidePixels(before, panelArea);
    const std::size_t total = count(outline);
    ASSERT_GT(total, 2000u) << "the frame does not show";

    // The guide menu shows "None"; the menu opens with it chosen.
    const std::string panelMarks = inkMarksFile(*panel);
    std::optional<QRect> guideMenu;
    ASSERT_TRUE(x().waitUntil([&] { return (guideMenu = textOnScreen(panelMarks, panelFrame, "None")).has_value(); }, 10s))
        << "no guide menu in the panel";
    x().click(guideMenu->center());
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 200; });
    ASSERT_TRUE(menu) << "the guide menu did not open";
    for (int i = 0; i < GetParam().downs; ++i) x().pressKeys("Down");
    waitForStillScreen(menu->geometry, 200ms, 5s, "menu");
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(menu->id); }, 5s));
    ASSERT_TRUE(x().waitUntil([&] { return textOnScreen(panelMarks, panelFrame, GetParam().title).has_value(); }, 10s))
        << "the panel does not show " << GetParam().title << " chosen";
    ASSERT_TRUE(x().waitUntil([&] { return nw.logContains("Der Desktop-Hintergrund zeigt die Hilfslinien selbst"); }, 10s))
        << "the guide did not go into the desktop's backdrop";

    // The outline's pixels, and the guide's beside them.
    const auto kept = [&](const QImage& s) {
        const auto shown = guidePixels(s, panelArea);
        std::size_t n = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) n += outline[i] && shown[i];
        return n;
    };
    const double nearlyAll = 0.98 * double(total);
    const QImage after = waitForStillScreen({}, 400ms, 15s, GetParam().name,
                                            [&](const QImage& s) { return double(kept(s)) >= nearlyAll; });
    EXPECT_GE(double(kept(after)), nearlyAll) << kept(after) << " of the outline's " << total << " pixels shown";
    EXPECT_GT(count(guidePixels(after, panelArea)), total + 1000) << "the guide does not show";
}

INSTANTIATE_TEST_SUITE_P(Guides, CurvedGuideWithoutCompositor,
                         ::testing::Values(CurvedGuideCase{"GoldenSpiral", "Golden Spiral", 21},
                                           CurvedGuideCase{"GoldenCircles", "Golden Circles", 22}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
