// Light, dark and the power switch as the screen shows them: with the power off the panel on the
// screen holds no colour, and its colours come back with the power on, whichever switch is used.
#include <gtest/gtest.h>

#include <QRegion>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// A grey desktop: what shows through the panel's translucent material brings no colour of its own.
constexpr QRgb kGreyDesktop = 0xff6e6e6e;

// How far a pixel is from grey: the spread of its channels.
int chroma(QRgb c) {
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
}

// Pixels of `region` whose channels differ by more than `bound` (a grey has none).
int colouredPixels(const QImage& shot, const QRegion& region, int bound = 12) {
    int count = 0;
    for (const QRect& part : region) {
        const QRect r = part & shot.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (chroma(shot.pixel(x, y)) > bound) ++count;
    }
    return count;
}

// The older bar's power button: its leftmost control drawn in the accent colour (the power is
// on); the centre of the accent pixels within a button's width of the first.
std::optional<QPoint> accentButtonFromLeft(const QImage& shot, const QRect& bar) {
    const QRect r = bar & shot.rect();
    auto accent = [&](int x, int y) {
        const QRgb c = shot.pixel(x, y);
        return qBlue(c) - qRed(c) > 100;
    };
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            if (!accent(x, y)) continue;
            QRect box(x, y, 1, 1);
            const QRect around = QRect(x, y - 24, 24, 48) & r;
            for (int v = around.top(); v <= around.bottom(); ++v)
                for (int u = around.left(); u <= around.right(); ++u)
                    if (accent(u, v)) box |= QRect(u, v, 1, 1);
            return box.center();
        }
    return std::nullopt;
}

struct PowerCase {
    const char* name;
    bool dark;
    bool olderBar;  // switched with the older bar's power button, else with the panel's toggle
};

void PrintTo(const PowerCase& c, std::ostream* os) { *os << c.name; }

class PowerOnScreen : public DesktopTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerOnScreen, PowerOffGreysThePanelAndPowerOnBringsItsColoursBack) {
    const PowerCase c = GetParam();
    startDesktop();
    x().paintDesktop(kGreyDesktop);
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setInteger("skinMode", c.dark ? 1 : 2);
        d.setBool("legacyMenuBar", c.olderBar);
        // Sections with switched-on controls, in the accent colour.
        d.setStringArray("v4ExpandedSections", {"presets", "smoothing", "pressureMapping", "perspective"});
        d.setInteger("pressureMapToggle", 1);
        d.setInteger("positionAverageToggle", 1);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    // The panel settles at its place and size once its sections are laid out; where the older
    // bar's window lies over it, the bar is what shows.
    std::optional<XWindowInfo> bar;
    if (c.olderBar) {
        bar = nw.waitForWindowOfClass("MenuContainerWindow");
        ASSERT_TRUE(bar);
    }
    auto area = [&] { return QRegion(x().geometry(panel->id)) - (bar ? QRegion(x().geometry(bar->id)) : QRegion()); };
    // The bar's power button is looked for left of the panel, where nothing of the panel shows
    // through the bar's window.
    auto barButton = [&](const QImage& s) -> std::optional<QPoint> {
        if (!bar) return x().geometry(panel->id).topLeft() + QPoint(30, 22);  // the header's toggle
        QRect left = x().geometry(bar->id);
        left.setRight(std::min(left.right(), x().geometry(panel->id).left() - 1));
        return accentButtonFromLeft(s, left);
    };
    // Shown and settled: two screenshots in a row alike.
    QImage last;
    const QImage on = waitForScreen(
        [&](const QImage& s) {
            const bool settled = s == last;
            last = s;
            return settled && colouredPixels(s, area()) > 200 && barButton(s);
        },
        10s, "on");
    ASSERT_GT(colouredPixels(on, area()), 200) << "the panel shows no colour with the power on";
    const auto button = barButton(on);
    ASSERT_TRUE(button) << "the older bar shows no power button in the accent colour";
    const QPoint powerSwitch = *button;
    x().click(powerSwitch);
    const QImage off =
        waitForScreen([&](const QImage& s) { return colouredPixels(s, area()) == 0; }, 10s, "off");
    EXPECT_EQ(colouredPixels(off, area()), 0) << "coloured pixels of the panel with the power off";
    EXPECT_GT(image::spread(off, x().geometry(panel->id)), 60) << "the panel vanished";

    x().click(powerSwitch);
    const int before = colouredPixels(on, area());
    const QImage back =
        waitForScreen([&](const QImage& s) { return colouredPixels(s, area()) >= before * 9 / 10; }, 10s, "back");
    EXPECT_GE(colouredPixels(back, area()), before * 9 / 10) << "the colours did not come back";
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, PowerOnScreen,
                         ::testing::Values(PowerCase{"LightPanelToggle", false, false},
                                           PowerCase{"DarkPanelToggle", true, false},
                                           PowerCase{"LightOlderBarButton", false, true},
                                           PowerCase{"DarkOlderBarButton", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
