// The program's windows as the screen shows them, light and dark, on a small screen, a large one
// and a large one at twice the scale: what a user reads there reads, and nothing keeps a look its
// state no longer has.
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "e2e/support/ScreenReading.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"
#include "support/ContrastCheck.h"

namespace nw::e2e {
namespace {

// A grey desktop: what shows through the panel's translucent material brings no colour of its own.
constexpr QRgb kGreyDesktop = 0xff6e6e6e;

struct LooksCase {
    const char* name;
    bool dark;
    QSize screen;
    double scale;
};

void PrintTo(const LooksCase& c, std::ostream* os) { *os << c.name; }

// 24 presets before the program starts: a name wider than a row, one of a single letter, one in
// several scripts, then plain ones that fill the list past its height.
void storeLongPresets(platform::UserDefaults& d) {
    SettingsStore settings(&d);
    const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
    std::vector<PresetListEntry> entries;
    const char* names[] = {"Inking with a very long name that does not fit the row at all", "Sketch",
                           "W", "Ünïcödé ÄÖÜ ßẞ ñ 漢字 кириллица"};
    for (int i = 0; i < 24; ++i)
        entries.push_back(PresetListEntry::preset(
            {platform::Uuid::random(), i < 4 ? names[i] : "Preset " + std::to_string(i), snapshot}));
    const auto text = platform::encodeJsonCanonical(PresetListEntry::listToJson(entries));
    d.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));
}

class Looks : public DesktopTest, public ::testing::WithParamInterface<LooksCase> {
protected:
    // A grey desktop in the case's light or dark appearance and screen, the program following it
    // at the case's scale: the panel at the left with every section open over a long preset list.
    NibwiseProcess& start() {
        const LooksCase c = GetParam();
        startDesktop({.screen = c.screen});
        x().paintDesktop(kGreyDesktop);
        scheme_ = std::make_unique<DesktopScheme>(session(), c.dark);
        EXPECT_TRUE(scheme_->ready()) << "the stand-in portal did not start";
        marks_ = (session().folder() / "ink").string();
        NibwiseOptions options = withDefaults([&](platform::UserDefaults& d) {
            d.setInteger("skinMode", 0);
            d.setBool("powerEnabled", true);
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 0);
            d.setStringArray("v4ExpandedSections", {"presets", "recordingPlayback", "smoothing", "pressureMapping",
                                                    "modulation", "rulers", "perspective", "grids"});
            storeLongPresets(d);
        });
        if (c.scale != 1) options.environment["QT_SCALE_FACTOR"] = std::to_string(c.scale);
        options.environment["NW_INK_MARKS_DIR"] = marks_;
        return startNibwise(options);
    }
    std::string marksFile(const XWindowInfo& w) const { return marks_ + "/" + std::to_string(w.id) + ".json"; }
    // The window's marks once they and the screen held still (the window painted as it now is).
    QImage waitForStillMarks(const XWindowInfo& w, const std::string& label) {
        QByteArray last;
        return waitForStillScreen({}, 500ms, 15s, label, [&](const QImage&) {
            QFile f(QString::fromStdString(marksFile(w)));
            const QByteArray now = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            return !now.isEmpty() && std::exchange(last, now) == now;
        });
    }
    // A place in a window, from its top left in points.
    QPoint at(const QRect& window, int px, int py) const {
        const double s = GetParam().scale;
        return window.topLeft() + QPoint(int(px * s), int(py * s));
    }

    std::unique_ptr<DesktopScheme> scheme_;
    std::string marks_;
};

// Pixels of a destructive item's red in `area` (a red well above its green and blue).
std::vector<QPoint> redPixels(const QImage& shot, const QRect& area) {
    std::vector<QPoint> out;
    const QRect r = area & shot.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qRed(c) - std::max(qGreen(c), qBlue(c)) > 60) out.emplace_back(x, y);
        }
    return out;
}

// A preset row's context menu: its red "Delete" reads on the menu (4.5:1, the body of its strokes),
// and once the menu closed by Escape and the pointer went elsewhere, the row looks as it did before
// the pointer came (its hover look and buttons stayed until the pointer came back to it).
TEST_P(Looks, APresetRowsMenuReadsAndTheRowLetsGoOfTheHoverOnceItClosed) {
    auto& nw = start();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect window = x().geometry(panel->id);
    const QRect row(at(window, 30, 97), at(window, 250, 122));
    x().movePointer(at(window, 60, 12));  // the header's title
    const QImage rest = waitForStillScreen({}, 500ms, 15s, "rest");

    x().click(at(window, 80, 110), 3);
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 40; });
    ASSERT_TRUE(menu) << "no context menu";
    const QImage withMenu = waitForStillScreen(menu->geometry, 300ms, 10s, "menu",
                                               [&](const QImage& s) { return !redPixels(s, menu->geometry).empty(); });
    const auto red = redPixels(withMenu, menu->geometry);
    ASSERT_GT(red.size(), 20u) << "the menu shows no red item";
    const QColor background(image::mostFrequentColour(withMenu, menu->geometry, 0));
    std::vector<double> contrasts;
    for (const QPoint& p : red) contrasts.push_back(test::contrastRatio(QColor(withMenu.pixel(p)), background));
    std::sort(contrasts.begin(), contrasts.end(), std::greater<>());
    EXPECT_GE(contrasts[contrasts.size() / 4], 4.5) << "\"Delete\" hardly reads on the menu";

    // The hand goes on at once, while the menu is still closing.
    x().pressKeys("Escape");
    x().movePointer(at(window, 62, 13));
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(menu->id); }, 5s)) << "the menu stayed open";
    const QImage after = waitForStillScreen({}, 500ms, 10s, "after");
    EXPECT_LE(image::changed(after, rest, row), 5) << "the row keeps its hover look with the pointer gone";
}

// The panel with every section open over a long list of presets (names wider than a row, one of
// a single letter, letters of several scripts), a row under the pointer and the preferences in
// front: every text and glyph the program noted in their pictures reads on the screen (text 4.5:1,
// glyphs 3:1), at the screen's size and scale.
TEST_P(Looks, EveryTextAndGlyphOfThePanelAndThePreferencesReadsOnTheScreen) {
    auto& nw = start();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect window = x().geometry(panel->id);
    x().movePointer(at(window, 80, 110));  // the first row, with the long name
    const auto read = [&](const QImage& shot, const XWindowInfo& w, std::size_t least) {
        test::WindowPicture picture;
        picture.image = shot;
        picture.readings = readOnScreen(shot, marksFile(w), x().geometry(w.id), GetParam().scale);
        EXPECT_GT(picture.readings.size(), least);
        EXPECT_TRUE(test::isReadable(picture));
        return picture;
    };
    const auto onPanel = read(waitForStillMarks(*panel, "panel"), *panel, 20u);
    for (const char* what : {"Presets", "Sketch", "W", "Recording / Playback"})
        EXPECT_NE(test::findReading(onPanel, what), nullptr) << what;

    x().click(at(window, 175, 22));  // the header's gear
    const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";
    const QImage shot = waitForStillMarks(*prefs, "preferences");
    read(shot, *prefs, 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Looks,
    ::testing::Values(LooksCase{"Light1366", false, {1366, 768}, 1}, LooksCase{"Dark1366", true, {1366, 768}, 1},
                      LooksCase{"Light1920", false, {1920, 1080}, 1}, LooksCase{"Dark1920", true, {1920, 1080}, 1},
                      LooksCase{"Light1920x2", false, {1920, 1080}, 2}, LooksCase{"Dark1920x2", true, {1920, 1080}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
