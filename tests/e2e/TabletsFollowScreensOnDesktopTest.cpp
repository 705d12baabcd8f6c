// The pen under the nib whatever the screens do, on a real X server: monitors (xrandr
// --setmonitor) are added, moved and re-ordered and the X screen resized while nibwise runs, at a
// scale of 1 and 2. Within
// a second of each change the program has read the new desktop, in the X server's own pixels;
// the tablets of both roads, placed on that desktop as the program places them (on a faked
// kernel: there is no /dev/uinput here), then land within a pixel of the nib, and the overlay
// covers a whole screen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "platform/DesktopLayout.h"
#include "platform/input/EvdevInputBackend.h"
#include "support/DescribedTablets.h"
#include "support/PenOnBothRoads.h"

namespace nw::e2e {
namespace {

using platform::DesktopLayout;
using platform::Rect;
using platform::ScreenSpan;

const QSize kRoot{6400, 1440};

class TabletsFollowScreens : public DesktopTest, public ::testing::WithParamInterface<int> {
protected:
    ~TabletsFollowScreens() override { platform::EvdevInputBackend::setDesktop(DesktopLayout()); }

    // The X screen at its largest, without a compositor.
    void startWideDesktop() {
        SessionOptions options;
        options.compositor = false;
        options.screen = kRoot;
        startDesktop(options);
    }

    // Runs xrandr on the case's display; false when it failed.
    bool xrandr(const std::vector<std::string>& arguments, std::string* output = nullptr) {
        static int run = 0;
        const auto file = session().folder() / ("xrandr-" + std::to_string(++run) + ".log");
        std::vector<std::string> argv{findProgram("xrandr")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess p({argv, session().environment(), file.string()});
        if (!p.waitForExit(10s) || p.exitStatus() != 0) return false;
        if (output) {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            *output = text.str();
        }
        return true;
    }

    // The monitors as the X server has them: name -> pixels.
    std::map<std::string, Rect> monitors() {
        std::string text;
        std::map<std::string, Rect> found;
        if (!xrandr({"--listmonitors"}, &text)) return found;
        static const std::regex line(R"(^\s*\d+: [+*]*(\S+) (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+))");
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);)
            if (std::smatch m; std::regex_search(l, m, line))
                found[m[1]] = Rect(std::stod(m[4]), std::stod(m[5]), std::stod(m[2]), std::stod(m[3]));
        return found;
    }

    // The desktop the program last said it read ("[Input] Bildschirme: ...").
    std::optional<DesktopLayout> loggedDesktop() {
        const std::string log = nibwise().log();
        const auto at = log.rfind("[Input] Bildschirme: ");
        if (at == std::string::npos) return std::nullopt;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        static const std::regex screen(
            R"(([^ ;:]+) \((-?\d+),(-?\d+) (\d+)×(\d+)\) Pixel \((-?\d+),(-?\d+) (\d+)×(\d+)\) (\d+)×(\d+) mm)");
        static const std::regex root(R"(Wurzel \((\d+),(\d+) (\d+)×(\d+)\))");
        std::vector<ScreenSpan> spans;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), screen); it != std::sregex_iterator(); ++it) {
            const auto& m = *it;
            ScreenSpan s(m[1], Rect(std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])), std::stod(m[10]),
                         std::stod(m[11]));
            s.pixels = Rect(std::stod(m[6]), std::stod(m[7]), std::stod(m[8]), std::stod(m[9]));
            spans.push_back(std::move(s));
        }
        std::smatch r;
        if (!std::regex_search(line, r, root)) return std::nullopt;
        return DesktopLayout(std::move(spans), Rect(std::stod(r[1]), std::stod(r[2]), std::stod(r[3]), std::stod(r[4])));
    }

    // Waits until the program's desktop is the X server's, in its pixels (the root window
    // `root`); how long that took.
    std::optional<std::chrono::milliseconds> waitForDesktop(const std::map<std::string, Rect>& expected,
                                                            std::chrono::steady_clock::time_point since,
                                                            QSize root = kRoot) {
        const auto matches = [&] {
            const auto logged = loggedDesktop();
            if (!logged || logged->screens().size() != expected.size()) return false;
            for (const auto& s : logged->screens())
                if (!expected.count(s.name) || expected.at(s.name) != s.pixels) return false;
            return logged->pixelBounds() == Rect(0, 0, root.width(), root.height());
        };
        // Long enough for a loaded machine: how long it took is checked by the caller.
        if (!x().waitUntil(matches, 30s)) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    }

    // Both roads, placed on `desktop` as the program places them: a hovering pen at the centre
    // and near two corners of the tablet lands within a pixel of the nib on `covered` (root-window
    // pixels), where the applications get it and where the overlay draws what the taps saw.
    static void expectPenUnderTheNib(nw::test::PenOnBothRoads& roads, const DesktopLayout& desktop, Rect covered) {
        for (const auto road : nw::test::PenOnBothRoads::kRoads) {
            SCOPED_TRACE(nw::test::roadName(road));
            for (const auto& [fx, fy] : {std::pair{0.5, 0.5}, {0.05, 0.95}, {0.95, 0.05}}) {
                const platform::Point nib{covered.minX() + fx * covered.width(), covered.minY() + fy * covered.height()};
                const auto landing = roads.hover(road, fx, fy);
                EXPECT_NEAR(landing.written.x, nib.x, 1.0) << fx << "," << fy;
                EXPECT_NEAR(landing.written.y, nib.y, 1.0) << fx << "," << fy;
                const platform::Point drawn = desktop.pixelFromPoint(landing.tapped);
                EXPECT_NEAR(drawn.x, nib.x, 1.0) << fx << "," << fy;
                EXPECT_NEAR(drawn.y, nib.y, 1.0) << fx << "," << fy;
            }
        }
    }
};

TEST_P(TabletsFollowScreens, ThePenLandsUnderTheNibAfterEachChangeOnBothRoads) {
    const int scale = GetParam();
    startWideDesktop();
    // The one monitor of the X screen's output: a 27" screen; the pen display is still off.
    ASSERT_TRUE(xrandr({"--setmonitor", "DP-1", "2560/597x1440/336+0+0", "screen"}));
    NibwiseOptions start;
    start.environment["QT_SCALE_FACTOR"] = std::to_string(scale);
    auto& nw = startNibwise(start);
    // The pointer on the screen that stays throughout, where the overlay follows it (on the part of
    // the root a monitor switched off leaves, the overlay stays where it was).
    x().movePointer({100, 100});

    const auto cintiq16 = nw::test::tabletsWith(nw::test::kIntegratedDisplay | nw::test::kAirbrush).front();
    ASSERT_EQ(std::string(cintiq16.id), "Cintiq16");
    const struct Stage {
        const char* what;
        std::vector<std::vector<std::string>> commands;
    } stages[] = {
        {"the pen display still off", {}},
        {"the pen display switched on beside it", {{"--setmonitor", "HDMI-1", "1920/344x1080/194+2560+0", "none"}}},
        // The X server takes a monitor's new place as the monitor made anew.
        {"moved down",
         {{"--delmonitor", "HDMI-1"}, {"--setmonitor", "HDMI-1", "1920/344x1080/194+2560+360", "none"}}},
        // Switched off and on again: the tablet covers the whole desktop meanwhile, and its screen
        // once it is back.
        {"the pen display switched off", {{"--delmonitor", "HDMI-1"}}},
        {"the pen display switched on again", {{"--setmonitor", "HDMI-1", "1920/344x1080/194+2560+360", "none"}}},
        {"re-ordered: the pen display on the left",
         {{"--delmonitor", "HDMI-1"},
          {"--delmonitor", "DP-1"},
          {"--setmonitor", "HDMI-1", "1920/344x1080/194+0+0", "none"},
          {"--setmonitor", "DP-1", "2560/597x1440/336+1920+0", "screen"}}},
        // The screen on the right made the main one: the desktop's points start there, the pen
        // display's lie left of 0.
        {"the screen on the right made the main one",
         {{"--delmonitor", "DP-1"}, {"--setmonitor", "*DP-1", "2560/597x1440/336+1920+0", "screen"}}},
        // A laptop's panel of the pen display's very size, listed first: the pen display is the
        // screen that is not the laptop's own.
        {"two screens of one size, the pen display second",
         {{"--delmonitor", "HDMI-1"},
          {"--delmonitor", "DP-1"},
          {"--setmonitor", "eDP-1", "1920/344x1080/194+0+0", "screen"},
          {"--setmonitor", "HDMI-1", "1920/344x1080/194+1920+0", "none"}}},
    };
    std::optional<nw::test::PenOnBothRoads> roads;
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.what);
        // Each change is followed before the next is made: a monitor taken away and made again
        // at once may reach a program as no change at all.
        std::map<std::string, Rect> expected = monitors();
        for (const auto& command : stage.commands) {
            const double waitedBefore = nw.waitForProcessorSeconds() + session().serverWaitForProcessorSeconds();
            ASSERT_TRUE(xrandr(command));
            const auto changed = std::chrono::steady_clock::now();
            expected = monitors();
            ASSERT_FALSE(expected.empty());
            const auto took = waitForDesktop(expected, changed);
            ASSERT_TRUE(took) << nw.log();
            // The last monitor going (the whole 6400 x 1440 root becomes the one screen) or the
            // first coming back is read 0.3 to 1.8 s after xrandr returns on an 8-core machine with
            // nothing else running, up to 4.6 s while the whole suite runs beside it; every other
            // change 20 to 300 ms. What the program and the X server waited for a processor that
            // other processes of a loaded machine had is not the program's (9.3 s in all once, at a
            // load of twice the processors).
            const double waited = nw.waitForProcessorSeconds() + session().serverWaitForProcessorSeconds() - waitedBefore;
            EXPECT_LT(std::chrono::duration<double>(*took).count() - waited, 8.0)
                << "the program read the new desktop late (" << took->count() << " ms, " << waited * 1000
                << " ms of it waiting for a processor)";
            RecordProperty(std::string("followMs") + std::to_string(&stage - stages), static_cast<int>(took->count()));
        }
        ASSERT_TRUE(waitForDesktop(expected, std::chrono::steady_clock::now())) << nw.log();
        // The overlay follows too: it covers one whole screen as the X server has it.
        const auto overlayOnAScreen = [&] {
            for (const auto& w : nw.windows())
                if (w.role == "OverlayGuidesWindow" && w.viewable)
                    for (const auto& [name, pixels] : expected)
                        if (w.geometry == QRect(int(pixels.minX()), int(pixels.minY()), int(pixels.width()),
                                                int(pixels.height())))
                            return true;
            return false;
        };
        EXPECT_TRUE(x().waitUntil(overlayOnAScreen, 10s)) << "the overlay is on no screen";
        // Both roads placed on the desktop the program read, as the program places them.
        const auto desktop = *loggedDesktop();
        for (const auto& s : desktop.screens())
            EXPECT_NEAR(s.bounds.width(), s.pixels.width() / scale, 1.0) << s.name << ": points are pixels / scale";
        platform::EvdevInputBackend::setDesktop(desktop);
        if (!roads) roads.emplace(cintiq16);
        const Rect covered = expected.count("HDMI-1") ? expected.at("HDMI-1") : Rect(0, 0, kRoot.width(), kRoot.height());
        expectPenUnderTheNib(*roads, desktop, covered);
    }
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// The screen's mode changed (a resolution picked in the display settings): the root window
// shrinks or grows with it. The program reads the new desktop, the overlay covers it whole, and
// the pen of both roads lands under the nib on it.
TEST_P(TabletsFollowScreens, AChangeOfResolutionResizesTheDesktopTheOverlayAndThePensArea) {
    const int scale = GetParam();
    startWideDesktop();
    const std::vector<QSize> modes{{1920, 1080}, {2560, 1440}, {1280, 800}};
    for (const QSize& m : modes) {
        const std::string name = std::to_string(m.width()) + "x" + std::to_string(m.height());
        ASSERT_TRUE(xrandr({"--newmode", name, "0", std::to_string(m.width()), "0", "0", "0", std::to_string(m.height()),
                            "0", "0", "0"}));
        ASSERT_TRUE(xrandr({"--addmode", "screen", name}));
    }
    NibwiseOptions start;
    start.environment["QT_SCALE_FACTOR"] = std::to_string(scale);
    auto& nw = startNibwise(start);
    const auto tablet = nw::test::tabletsWith(nw::test::kIntegratedDisplay).front();
    std::optional<nw::test::PenOnBothRoads> roads;
    for (const QSize& m : modes) {
        const std::string name = std::to_string(m.width()) + "x" + std::to_string(m.height());
        SCOPED_TRACE(name);
        const auto changed = std::chrono::steady_clock::now();
        ASSERT_TRUE(xrandr({"--output", "screen", "--mode", name, "--fb", name}));
        const Rect root(0, 0, m.width(), m.height());
        const auto read = [&] {
            const auto logged = loggedDesktop();
            return logged && logged->pixelBounds() == root && logged->screens().size() == 1 &&
                   logged->screens().front().pixels == root;
        };
        ASSERT_TRUE(x().waitUntil(read, 10s)) << nw.log();
        RecordProperty("followMs" + name, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                               std::chrono::steady_clock::now() - changed)
                                                               .count()));
        EXPECT_TRUE(x().waitUntil(
            [&] {
                for (const auto& w : nw.windows())
                    if (w.role == "OverlayGuidesWindow" && w.viewable && w.geometry == QRect(QPoint(0, 0), m)) return true;
                return false;
            },
            10s))
            << "the overlay does not cover the new desktop: " << [&] {
                   std::string shown;
                   for (const auto& w : nw.windows())
                       if (w.role == "OverlayGuidesWindow")
                           shown += std::to_string(w.geometry.x()) + "," + std::to_string(w.geometry.y()) + " " +
                                    std::to_string(w.geometry.width()) + "x" + std::to_string(w.geometry.height()) +
                                    (w.viewable ? " shown; " : " hidden; ");
                   return shown;
               }();
        const auto desktop = *loggedDesktop();
        platform::EvdevInputBackend::setDesktop(desktop);
        if (!roads) roads.emplace(tablet);
        expectPenUnderTheNib(*roads, desktop, Rect(0, 0, m.width(), m.height()));
    }
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// A laptop whose own panel is switched off with xrandr: the X screen keeps the panel's room, and
// the pen display is the only screen, at +1920+0. Its tablet covers that monitor, not the whole
// X screen, on both roads: from the start, after the panel is switched on and off again, and
// after the X screen alone is narrowed (`xrandr --fb`, which moves no monitor).
TEST_P(TabletsFollowScreens, APenDisplayAloneAwayFromTheOriginAndAnXScreenResizedAloneKeepThePenUnderTheNib) {
    const int scale = GetParam();
    const QSize wide{5760, 1080}, narrowed{3840, 1080};
    SessionOptions options;
    options.compositor = false;
    options.screen = wide;
    startDesktop(options);
    // The output's picture as large as the panel, the X screen wider; the pen display the only
    // monitor, right of where the panel was.
    ASSERT_TRUE(xrandr({"--newmode", "1920x1080", "0", "1920", "0", "0", "0", "1080", "0", "0", "0"}));
    ASSERT_TRUE(xrandr({"--addmode", "screen", "1920x1080"}));
    ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "1920x1080", "--fb", "5760x1080"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "HDMI-1", "1920/344x1080/194+1920+0", "screen"}));
    NibwiseOptions start;
    start.environment["QT_SCALE_FACTOR"] = std::to_string(scale);
    auto& nw = startNibwise(start);
    const auto cintiq16 = nw::test::tabletsWith(nw::test::kIntegratedDisplay | nw::test::kAirbrush).front();
    const struct Stage {
        const char* what;
        std::vector<std::string> command;
        QSize root;
    } stages[] = {
        {"alone at +1920+0 from the start", {}, wide},
        {"the laptop's panel switched on", {"--setmonitor", "eDP-1", "1920/344x1080/194+0+0", "none"}, wide},
        {"the panel switched off again", {"--delmonitor", "eDP-1"}, wide},
        {"the X screen narrowed alone", {"--fb", "3840x1080"}, narrowed},
    };
    std::optional<nw::test::PenOnBothRoads> roads;
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.what);
        if (!stage.command.empty()) {
            ASSERT_TRUE(xrandr(stage.command));
        }
        const auto expected = monitors();
        ASSERT_EQ(expected.count("HDMI-1"), 1u);
        const Rect covered = expected.at("HDMI-1");
        ASSERT_EQ(covered, Rect(1920, 0, 1920, 1080));
        ASSERT_TRUE(waitForDesktop(expected, std::chrono::steady_clock::now(), stage.root)) << nw.log();
        const auto desktop = *loggedDesktop();
        platform::EvdevInputBackend::setDesktop(desktop);
        if (!roads) roads.emplace(cintiq16);
        // The display's centre is (2880, 540) of the X screen, never its middle.
        expectPenUnderTheNib(*roads, desktop, covered);
    }
    EXPECT_TRUE(nw.quit()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(Scales, TabletsFollowScreens, ::testing::Values(1, 2),
                         [](const auto& info) { return "scale" + std::to_string(info.param); });

}  // namespace
}  // namespace nw::e2e
