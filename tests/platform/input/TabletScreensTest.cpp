// The pen under the nib whatever the screens do while the program runs: screens added, moved,
// re-ordered and scaled, on both roads, for every described tablet.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/DesktopLayout.h"
#include "platform/Log.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/TabletScreenMapping.h"
#include "support/DescribedTablets.h"
#include "support/PenOnBothRoads.h"

using namespace nw::platform;
using nw::test::DescribedTablet;
using nw::test::PenOnBothRoads;

namespace {

struct Monitor {
    const char* name;
    Rect pixels;  // root-window pixels, as the X server has them
    double widthMm, heightMm;
};

// The desktop as the program reads it from the window system: each screen at its pixel origin
// (relative to the first screen's), its size divided by the scale.
DesktopLayout desktopOf(const std::vector<Monitor>& monitors, double scale, Rect root) {
    std::vector<ScreenSpan> spans;
    const Point primary = monitors.front().pixels.origin;
    for (const auto& m : monitors) {
        ScreenSpan s(m.name,
                     Rect(m.pixels.minX() - primary.x, m.pixels.minY() - primary.y, m.pixels.width() / scale,
                          m.pixels.height() / scale),
                     m.widthMm, m.heightMm);
        s.pixels = m.pixels;
        spans.push_back(std::move(s));
    }
    return DesktopLayout(std::move(spans), root);
}

class TabletScreens : public ::testing::TestWithParam<double> {
protected:
    ~TabletScreens() override {
        EvdevInputBackend::setDesktop(DesktopLayout());
        EvdevInputBackend::setDefaultScreenArea(before);
    }
    const Rect before = EvdevInputBackend::defaultScreenArea();
};

// Every described tablet: a pen display covers its own screen once that is there (a laptop's
// panel for a pen built into it), any other tablet the whole root window.
TEST_P(TabletScreens, ThePenStaysUnderTheNibAsScreensComeMoveAndChangePlaces) {
    const double scale = GetParam();
    const Rect root(0, 0, 6400, 1440);
    for (const auto& tablet : nw::test::describedTablets()) {
        SCOPED_TRACE(tablet.id);
        const bool penDisplay = tablet.has(nw::test::kIntegratedDisplay);
        // The screen the tablet brings (or an ordinary monitor beside a tablet on the desk).
        const char* own = tablet.has(nw::test::kI2C) ? "eDP-1" : "HDMI-1";
        const double w = penDisplay ? tablet.screenWidthMm : 344, h = penDisplay ? tablet.screenHeightMm : 194;
        const Monitor large{"DP-1", Rect(0, 0, 2560, 1440), 597, 336};
        const struct Stage {
            const char* what;
            std::vector<Monitor> monitors;
        } stages[] = {
            {"its screen still off", {large}},
            {"switched on beside the large screen", {large, {own, Rect(2560, 0, 1920, 1080), w, h}}},
            {"moved down", {large, {own, Rect(2560, 360, 1920, 1080), w, h}}},
            {"re-ordered: its screen first, on the left",
             {{own, Rect(0, 0, 1920, 1080), w, h}, {"DP-1", Rect(1920, 0, 2560, 1440), 597, 336}}},
            {"a third screen added", {{own, Rect(0, 0, 1920, 1080), w, h},
                                      {"DP-1", Rect(1920, 0, 2560, 1440), 597, 336},
                                      {"DP-2", Rect(4480, 0, 1920, 1080), 527, 296}}},
            // The others switched off (a laptop's own panel turned off with xrandr): the root
            // keeps its size, and a pen display's screen, the only one, is still its monitor
            // and not the whole root.
            {"alone at +1920+0 of a wider root", {{own, Rect(1920, 0, 1920, 1080), w, h}}},
        };
        EvdevInputBackend::setDesktop(desktopOf(stages[0].monitors, scale, root));
        PenOnBothRoads roads(tablet);
        for (const auto& stage : stages) {
            SCOPED_TRACE(stage.what);
            const DesktopLayout desktop = desktopOf(stage.monitors, scale, root);
            EvdevInputBackend::setDesktop(desktop);
            Rect covered = root;
            for (const auto& m : stage.monitors)
                if (penDisplay && m.name == std::string(own)) covered = m.pixels;
            for (const auto road : PenOnBothRoads::kRoads) {
                SCOPED_TRACE(nw::test::roadName(road));
                for (const auto& [fx, fy] : {std::pair{0.5, 0.5}, {0.05, 0.9}, {0.95, 0.1}}) {
                    const Point nib{covered.minX() + fx * covered.width(), covered.minY() + fy * covered.height()};
                    const auto landing = roads.hover(road, fx, fy);
                    // Where the applications get it, and where the overlay draws what the taps saw.
                    EXPECT_NEAR(landing.written.x, nib.x, 1.0) << fx << "," << fy;
                    EXPECT_NEAR(landing.written.y, nib.y, 1.0) << fx << "," << fy;
                    const Point drawn = desktop.pixelFromPoint(landing.tapped);
                    EXPECT_NEAR(drawn.x, nib.x, 1.0) << fx << "," << fy;
                    EXPECT_NEAR(drawn.y, nib.y, 1.0) << fx << "," << fy;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, TabletScreens, ::testing::Values(1.0, 2.0),
                         [](const auto& info) { return info.param == 1.0 ? std::string("scale1") : std::string("scale2"); });

// A pen display whose picture is turned (xrandr --rotate, a display set to portrait): the sensor
// stays on the glass, so the tablet turns with the picture and the pen stays under the nib on both
// roads. The point a tenth in from the tablet's left and a fifth down from its top, per turn.
TEST(TabletScreensTurned, APenDisplaysTabletTurnsWithItsPicture) {
    const Rect before = EvdevInputBackend::defaultScreenArea();
    const auto cintiq = nw::test::tabletsWith(nw::test::kIntegratedDisplay).front();
    const Rect root(0, 0, 4480, 1920);
    const struct {
        int rotation;
        Rect pixels;
        double fx, fy;  // where on the picture the point lies, fractions of its sides
    } turns[] = {
        {0, Rect(2560, 0, 1920, 1080), 0.1, 0.2},
        {180, Rect(2560, 0, 1920, 1080), 0.9, 0.8},  // upside down: the same screen's geometry
        {90, Rect(2560, 0, 1080, 1920), 0.8, 0.1},   // turned to the left: the tablet's top is the picture's left
        {270, Rect(2560, 0, 1080, 1920), 0.2, 0.9},
    };
    const auto desktopTurned = [&](int rotation, Rect pixels) {
        const bool upright = rotation % 180 != 0;
        ScreenSpan large("DP-1", Rect(0, 0, 2560, 1440), 597, 336);
        ScreenSpan own("HDMI-1", pixels, upright ? cintiq.screenHeightMm : cintiq.screenWidthMm,
                       upright ? cintiq.screenWidthMm : cintiq.screenHeightMm);
        own.rotation = rotation;
        return DesktopLayout({large, own}, root);
    };
    EvdevInputBackend::setDesktop(desktopTurned(0, turns[0].pixels));
    PenOnBothRoads roads(cintiq);
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.rotation);
        const DesktopLayout desktop = desktopTurned(turn.rotation, turn.pixels);
        EvdevInputBackend::setDesktop(desktop);
        const Point nib{turn.pixels.minX() + turn.fx * turn.pixels.width(), turn.pixels.minY() + turn.fy * turn.pixels.height()};
        for (const auto road : PenOnBothRoads::kRoads) {
            SCOPED_TRACE(nw::test::roadName(road));
            const auto landing = roads.hover(road, 0.1, 0.2);
            EXPECT_NEAR(landing.written.x, nib.x, 1.0);
            EXPECT_NEAR(landing.written.y, nib.y, 1.0);
            EXPECT_NEAR(landing.tapped.x, nib.x, 1.0);
            EXPECT_NEAR(landing.tapped.y, nib.y, 1.0);
        }
    }
    EvdevInputBackend::setDesktop(DesktopLayout());
    EvdevInputBackend::setDefaultScreenArea(before);
}

// Points and pixels of a scaled desktop relate screen by screen: each keeps its pixel origin and
// has its size divided.
TEST(DesktopLayoutTest, PointsAndPixelsMeetScreenByScreen) {
    ScreenSpan left("DP-1", Rect(0, 0, 1280, 720)), right("HDMI-1", Rect(2560, 0, 960, 540));
    left.pixels = Rect(0, 0, 2560, 1440);
    right.pixels = Rect(2560, 0, 1920, 1080);
    const DesktopLayout desktop({left, right});
    EXPECT_EQ(desktop.bounds(), Rect(0, 0, 3520, 720));
    EXPECT_EQ(desktop.pixelBounds(), Rect(0, 0, 4480, 1440));
    EXPECT_EQ(desktop.pixelFromPoint({640, 360}), (Point{1280, 720}));
    EXPECT_EQ(desktop.pixelFromPoint({2560 + 480, 270}), (Point{2560 + 960, 540}));
    EXPECT_EQ(desktop.pointFromPixel({2560 + 960, 540}), (Point{2560 + 480, 270}));
    // Between the screens' points lies no screen: the nearest one answers.
    EXPECT_EQ(desktop.pixelFromPoint({1300, 0}), (Point{2600, 0}));
    EXPECT_EQ(desktop.pixelsOf(right.bounds), right.pixels);
    EXPECT_EQ(desktop.pixelsOf(desktop.bounds()), desktop.pixelBounds());
    EXPECT_EQ(desktop.pixelsOf(Rect(0, 0, 640, 360)), Rect(0, 0, 1280, 720));
    // The one screen left on a wider root (a laptop's panel switched off): its points are all
    // the screens together, and still that monitor's pixels.
    ScreenSpan alone("HDMI-1", Rect(0, 0, 960, 540));
    alone.pixels = Rect(1920, 0, 1920, 1080);
    const DesktopLayout laptopOff({alone}, Rect(0, 0, 3840, 1080));
    EXPECT_EQ(laptopOff.pixelsOf(laptopOff.bounds()), alone.pixels);
    EXPECT_EQ(laptopOff.pixelFromPoint({480, 270}), (Point{2880, 540}));
    // Without pixels given, they are the points; an X root larger than the screens spans the pen.
    const DesktopLayout plain({ScreenSpan("A", Rect(0, 0, 1920, 1080))}, Rect(0, 0, 3840, 1080));
    EXPECT_EQ(plain.pixelFromPoint({100, 100}), (Point{100, 100}));
    EXPECT_EQ(plain.pixelBounds(), Rect(0, 0, 3840, 1080));
}

// A pen display is found by what its screen says of itself before its size; a laptop's panel of
// the same size says another maker, and the pen display listed second is still its screen.
TEST(TabletScreenMapping, APenDisplayIsTheScreenThatSaysItIsBeforeOneOfItsSize) {
    const Rect desktop(0, 0, 3840, 1080);
    TabletModel cintiq16{"Wacom Cintiq 16", true, 14 * 25.4, 8 * 25.4};
    cintiq16.vendor = 0x056a;
    TabletModel builtIn{"Wacom HID 5146", true, 12 * 25.4, 7 * 25.4};
    builtIn.vendor = 0x056a;
    builtIn.builtIntoComputer = true;
    const auto span = [](const char* name, Rect r, double w, double h, const char* maker, const char* model) {
        ScreenSpan s(name, r, w, h);
        s.manufacturer = maker;
        s.model = model;
        return s;
    };
    const Rect first(0, 0, 1920, 1080), second(1920, 0, 1920, 1080);
    const struct {
        const char* what;
        TabletModel tablet;
        std::vector<ScreenSpan> screens;
        Rect expected;
    } cases[] = {
        {"same size, the laptop's panel first and saying its maker", cintiq16,
         {span("eDP-1", first, 344, 194, "BOE", "0x0a1c"), span("HDMI-1", second, 344, 194, "WAC", "Cintiq 16")}, second},
        {"same size, the EDID's maker by name", cintiq16,
         {span("DP-1", first, 344, 194, "", ""), span("DP-2", second, 344, 194, "Wacom Tech", "Cintiq 16")}, second},
        {"same size, neither saying: not the laptop's own panel", cintiq16,
         {span("eDP-1", first, 344, 194, "", ""), span("HDMI-1", second, 344, 194, "", "")}, second},
        {"a monitor of another maker is never it, though of its size", cintiq16,
         {span("DP-1", first, 344, 194, "DEL", "P1624"), span("DP-2", second, 597, 336, "", "")}, desktop},
        {"its EDID wins over a size that does not fit (the panel reports none)", cintiq16,
         {span("DP-1", first, 597, 336, "", ""), span("DP-2", second, 0, 0, "WAC", "Cintiq 16")}, second},
        {"a pen built into the laptop: its own panel, whoever made the panel", builtIn,
         {span("HDMI-1", first, 294, 165, "", ""), span("eDP-1", second, 294, 165, "AUO", "0x313d")}, second},
    };
    for (const auto& c : cases) {
        const auto choice = chooseTabletArea(c.tablet, c.screens, desktop);
        EXPECT_EQ(choice.area, c.expected) << c.what << ": " << choice.reason;
    }
}

}  // namespace

namespace {

// Screen choices where a pen display's screen says nothing of itself (its EDID lost on the way,
// an adapter that passes none): its physical size, as RandR gives it, against the tablet's
// (libwacom's whole inches) decides before the screens' order, and the log line says which
// screen was taken and why.
TEST(TabletScreenMapping, WithoutEDIDThePenDisplayIsTheScreenNearestItsSize) {
    const auto wacom = [](const char* name, double wInches, double hInches) {
        TabletModel t{name, true, wInches * 25.4, hInches * 25.4};
        t.vendor = 0x056a;
        return t;
    };
    const TabletModel cintiq16 = wacom("Wacom Cintiq 16", 14, 8), cintiq22 = wacom("Wacom Cintiq 22", 19, 10),
                      cintiqPro24 = wacom("Wacom Cintiq Pro 24", 20, 12);
    const auto screen = [](const char* name, double w, double h, const char* maker = "", const char* model = "") {
        ScreenSpan s(name, Rect(), w, h);
        s.manufacturer = maker;
        s.model = model;
        return s;
    };
    // RandR's millimetres of real panels.
    const ScreenSpan lost16 = screen("HDMI-1", 344, 194), pro24 = screen("DP-1", 527, 296, "WAC", "Cintiq Pro 24"),
                     lostPro24 = screen("DP-1", 527, 296), said16 = screen("HDMI-1", 344, 194, "WAC", "Cintiq 16"),
                     monitor27 = screen("DP-2", 597, 336), portable16 = screen("DP-2", 345, 215),
                     lost22 = screen("HDMI-1", 476, 268), monitor24 = screen("DP-2", 531, 299),
                     monitor215 = screen("DP-2", 476, 268), laptop = screen("eDP-1", 344, 194),
                     sizeless16 = screen("HDMI-1", 0, 0), makerNoSize = screen("HDMI-2", 0, 0, "Wacom Tech", "");
    const struct {
        const char* what;
        TabletModel tablet;
        std::vector<ScreenSpan> screens;
        const char* expected;  // the screen's name; "" for the whole desktop
        const char* why;       // in the log line
    } cases[] = {
        {"beside a Cintiq Pro 24 that says so, listed first", cintiq16, {pro24, lost16}, "HDMI-1", "ohne EDID-Angabe"},
        {"beside a Cintiq Pro 24 that says so, listed second", cintiq16, {lost16, pro24}, "HDMI-1", "344×194 mm"},
        {"the Cintiq Pro 24's own tablet: its screen says so", cintiqPro24, {lost16, pro24}, "DP-1", "nennt sich"},
        {"a Cintiq Pro 24 without EDID beside a Cintiq 16 that says so", cintiqPro24, {said16, lostPro24}, "DP-1",
         "527×296 mm"},
        {"beside a 27-inch monitor without EDID, listed first", cintiq16, {monitor27, lost16}, "HDMI-1", "344×194 mm"},
        {"beside a 16-inch portable monitor, larger and also near its size, listed first", cintiq16,
         {portable16, lost16}, "HDMI-1", "am nächsten"},
        {"a Cintiq 22 beside a 24-inch monitor, listed first", cintiq22, {monitor24, lost22}, "HDMI-1", "476×268 mm"},
        {"a Cintiq 22 and a 21.5-inch monitor of its very size: the first in the list", cintiq22,
         {monitor215, lost22}, "DP-2", "der erste in der Liste von 2"},
        {"a laptop's own panel of its very size, listed first", cintiq16, {laptop, lost16}, "HDMI-1", "344×194 mm"},
        {"a screen naming the maker without a size before one of its size", cintiq16, {lost16, makerNoSize}, "HDMI-2",
         "nennt den Hersteller"},
        {"no size and no word: the whole desktop", cintiq16, {monitor27, sizeless16}, "", "ganzer Desktop"},
    };
    const Rect desktop(0, 0, 3840, 1080);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ScreenSpan> screens = c.screens;
        for (std::size_t i = 0; i < screens.size(); ++i) screens[i].bounds = Rect(1920.0 * i, 0, 1920, 1080);
        const auto choice = chooseTabletArea(c.tablet, screens, desktop);
        EXPECT_EQ(choice.screen, c.expected) << choice.reason;
        EXPECT_NE(choice.reason.find(c.why), std::string::npos) << choice.reason;
        if (*c.expected) {
            EXPECT_NE(choice.reason.find(Log::quoted(c.expected)), std::string::npos) << choice.reason;
        }
    }
}

}  // namespace
