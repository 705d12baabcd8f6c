// Light, dark and the power switch as the screen shows them: with the power off the panel on the
// screen holds no colour, and its colours come back with the power on, whichever switch is used;
// every text and glyph of the program's windows reads on the screen itself, at its own size.
#include <gtest/gtest.h>

#include <QRegion>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include <fstream>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "e2e/support/DesktopTest.h"
#include "e2e/support/RecordingFiles.h"
#include "e2e/support/ScreenReading.h"
#include "settings/SettingsArchiving.h"
#include "support/ContrastCheck.h"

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
        // The panel at the right, so that the bar finds room beside it.
        d.setDouble("v4PanelPositionX", 1020);
        d.setDouble("v4PanelPositionY", 0);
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

// ---- Contrast on the screen ----------------------------------------------------------------------

struct ScreenCase {
    const char* name;
    bool startsDark;
    bool laterSections = false;  // modulation, perspective and grids open, else the earlier ones
    // Of the earlier sections: the pressure curve's kind (0 linear, 1 Bézier, 2 drawn), whether a
    // drawn one holds a curve (else its canvas shows its hint), and whether two recordings are
    // listed, one of a name longer than its row (else the list is empty).
    int curve = 0;
    bool drawnCurve = false;
    bool recordings = false;
};

// The recording of a name longer than its row, as a file from elsewhere may hold it.
constexpr const char* kLongRecordingName = "Inking session with a name far longer than the row that ends here";

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ContrastOnScreen : public DesktopTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    // A grey desktop whose light or dark preference the stand-in portal gives, and the program
    // following it (skinMode 0) and keeping the ink marks of its windows.
    NibwiseProcess& startFollowingTheDesktop(bool dark, const std::function<void(platform::UserDefaults&)>& defaults) {
        startDesktop();
        x().paintDesktop(kGreyDesktop);
        scheme_ = std::make_unique<DesktopScheme>(session(), dark);
        EXPECT_TRUE(scheme_->ready()) << "the stand-in portal did not start";
        marks_ = (session().folder() / "ink").string();
        NibwiseOptions options = withDefaults([&](platform::UserDefaults& d) {
            d.setInteger("skinMode", 0);
            defaults(d);
        });
        options.environment["NW_INK_MARKS_DIR"] = marks_;
        return startNibwise(options);
    }
    DesktopScheme& scheme() { return *scheme_; }
    std::string marksFile(const XWindowInfo& w) const { return marks_ + "/" + std::to_string(w.id) + ".json"; }
    bool hasMarks(const XWindowInfo& w) const { return QFile::exists(QString::fromStdString(marksFile(w))); }
    // Whether a window's marks are those `last` holds, which then holds them as they are now.
    bool marksHeldStill(const XWindowInfo& w, QByteArray& last) const {
        QFile f(QString::fromStdString(marksFile(w)));
        const QByteArray now = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        const bool still = now == last;
        last = now;
        return still;
    }
    // Whether the screen shows a window down to its bottom where the server has it: a window grown
    // for a taller tab has the marks of its new picture while the screen may still show the
    // desktop where its lower part comes.
    bool showsWhole(const QImage& s, const XWindowInfo& w) {
        const QRect area = x().geometry(w.id) & s.rect();
        if (area.height() < 8) return false;
        return image::share(s, QRect(area.left(), area.bottom() - 5, area.width(), 6), kGreyDesktop, 4) < 0.2;
    }
    // The preferences, opened from the panel's gear once the panel shows (a failure of the case
    // and nothing when they do not open).
    std::optional<XWindowInfo> openPreferences(NibwiseProcess& nw) {
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        EXPECT_TRUE(panel) << nw.log();
        if (!panel) return std::nullopt;
        waitForScreen([&](const QImage& s) { return image::spread(s, x().geometry(panel->id)) > 60; });
        x().click(x().geometry(panel->id).topLeft() + QPoint(175, 22));  // the header's gear
        auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        EXPECT_TRUE(prefs) << "the gear did not open the preferences";
        return prefs;
    }
    // The screen once two screenshots in a row are alike and `ready` holds for it.
    QImage waitForSettledScreen(const std::function<bool(const QImage&)>& ready, const std::string& label = {}) {
        QImage last;
        return waitForScreen(
            [&](const QImage& s) {
                const bool settled = s == last;
                last = s;
                return settled && ready(s);
            },
            15s, label);
    }

    std::unique_ptr<DesktopScheme> scheme_;
    std::string marks_;
};

// The panel with every kind of row and the older bar, as the screen shows them, in the desktop's
// appearance and after it switches each way while they are shown: every text and glyph the
// program noted in their pictures reads there (text 4.5:1, glyphs 3:1, at the screen's own
// pixels).
TEST_P(ContrastOnScreen, EveryTextAndGlyphOfThePanelAndTheOlderBarReadsOnTheScreen) {
    const ScreenCase c = GetParam();
    auto& nw = startFollowingTheDesktop(c.startsDark, [&](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("legacyMenuBar", true);
        // The panel at the left, the bar beside it: both read whole.
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 0);
        if (c.laterSections) {
            d.setStringArray("v4ExpandedSections", {"modulation", "perspective", "grids"});
            d.setBool("gridEnabled", true);
            d.setBool("frameEnabled", true);
        } else {
            d.setStringArray("v4ExpandedSections", {"recordingPlayback", "smoothing", "pressureMapping", "rulers"});
            d.setInteger("pressureMapToggle", 1);
            d.setInteger("pressureMapType", c.curve);
            // A smoothing slot switched on, with its strength bar.
            const std::string slots = R"({"positionSlots":[{"algorithmID":"oneEuro","sliderValue":0.6,"enabled":true}]})";
            d.set("v4SmoothingSlots",
                  platform::PropertyList::data(std::span(reinterpret_cast<const std::uint8_t*>(slots.data()), slots.size())));
            if (c.drawnCurve) {
                std::vector<double> values;
                for (int i = 0; i < 40; ++i) values.push_back(0.2 + 0.6 * i / 39.0);
                d.set("graphMapValues", archiveSetting(values));
            }
            d.setInteger("positionAverageToggle", 1);
            d.setInteger("rulersToggle", 1);  // with its magnet row, the magnet off
            d.setDouble("rulersMagnetSlider", 0.0);
        }
    });
    if (c.recordings) {
        const auto folder = session().folder() / "data" / "Nibwise" / "Recordings";
        writeRecording(folder / "a.nwrec", RecordMode::stroke, "2026-12-17T00:00:00Z");
        writeRecording(folder / "b.nwrec", RecordMode::session, "2026-12-17T00:01:00Z", kLongRecordingName);
    }
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(panel && bar) << nw.log();
    // The panel's header in the dark appearance is dark.
    auto looksDark = [&](const QImage& s) {
        const QRect header = x().geometry(panel->id).adjusted(60, 4, -60, 0);
        return qGray(s.pixel(header.left(), header.top())) < 100;
    };

    // The appearance switches each way, then the power goes off (the panel greys, its switched-on
    // controls included).
    for (const auto& [dark, label] : {std::pair{c.startsDark, "shown"}, std::pair{!c.startsDark, "switched"},
                                      std::pair{c.startsDark, "switched-back"}, std::pair{c.startsDark, "power-off"}}) {
        SCOPED_TRACE(label);
        scheme().set(dark);
        const bool powerOff = std::string(label) == "power-off";
        if (powerOff) x().click(x().geometry(panel->id).topLeft() + QPoint(30, 22));  // the header's toggle
        // Settled in the appearance, both windows' marks noted (anew after the power went off).
        QByteArray last;
        const QImage shot = waitForSettledScreen(
            [&, dark = dark](const QImage& s) {
                return marksHeldStill(*panel, last) && looksDark(s) == dark && hasMarks(*panel) && hasMarks(*bar) &&
                       (!powerOff || colouredPixels(s, x().geometry(panel->id)) == 0);
            },
            label);
        ASSERT_EQ(looksDark(shot), dark) << "the panel did not follow the desktop";
        test::WindowPicture picture;
        picture.image = shot;
        // The bar's window lies over part of the panel: the panel is read where the bar leaves it.
        const QRect barArea = x().geometry(bar->id), panelArea = x().geometry(panel->id);
        for (auto& r : readOnScreen(shot, marksFile(*panel), panelArea))
            if (!r.place.intersects(barArea)) picture.readings.push_back(r);
        const auto barReadings = readOnScreen(shot, marksFile(*bar), barArea);
        picture.readings.insert(picture.readings.end(), barReadings.begin(), barReadings.end());
        EXPECT_GT(picture.readings.size(), 20u);
        EXPECT_NE(test::findReading(picture, "xmark"), nullptr) << "the header's close glyph is read";
        if (!c.laterSections) {
            // The recordings list (empty, or its names with their counts, as texts), the chosen
            // recording mode, the pressure curve's dots or drawn line (or the hint on its empty
            // canvas), the switched-on tiles' edges and their strength bars are read too.
            EXPECT_NE(test::findReading(picture, "Session"), nullptr);
            if (!c.recordings) {
                EXPECT_NE(test::findReading(picture, "No recordings yet"), nullptr);
            } else {
                const test::InkReading* counts = test::findReading(picture, "1 strokes \u00b7 10 pts");
                ASSERT_NE(counts, nullptr) << "no counts line read";
                EXPECT_EQ(counts->role, platform::InkRole::text);
                // The long name cut in its middle: its start and its end show.
                const test::InkReading* name = test::findReading(picture, "Inking");
                ASSERT_NE(name, nullptr) << "the long name is not read";
                const QString shown = QString::fromStdString(name->what);
                EXPECT_TRUE(shown.contains(QChar(0x2026))) << name->what;
                EXPECT_TRUE(shown.endsWith(QString::fromUtf8("ends here\u2069"))) << name->what;
            }
            const char* curve = c.curve == 0 ? "linear curve's dot" : c.curve == 1 ? "B\u00e9zier curve's dot"
                                : c.drawnCurve ? "drawn curve's line" : "Draw to create curve";
            const test::InkReading* shown = test::findReading(picture, curve);
            ASSERT_NE(shown, nullptr) << curve;
            EXPECT_NE(shown->role, platform::InkRole::faintText) << curve;
            if (!powerOff) {
                EXPECT_NE(test::findReading(picture, "active tile's edge"), nullptr);
                EXPECT_NE(test::findReading(picture, "strength bar"), nullptr);
            }
        } else {
            for (const char* what : {"Fill", "Snap", "Draw", "Ruling", "grid line style"})
                EXPECT_NE(test::findReading(picture, what), nullptr) << what;
        }
        EXPECT_TRUE(test::isReadable(picture));
    }
}

// The preferences, opened from the panel's gear, read on the screen in either appearance and after
// the desktop switches while they are shown.
class ContrastOfOtherWindowsOnScreen : public ContrastOnScreen {
protected:
    // The focus ring: the pixels the focus changed around a control since `before` (the control
    // without the keyboard), standing out from what was there as a control's glyph must, and on
    // every side of it (a ring at least `least` across). A control that draws itself within its
    // ring while it has the keyboard (a colour well) changes there too: `depth` > 0 reads only
    // the ring's band, that far into the control (`around` has 4 pixels about the control).
    void expectRing(const QImage& shot, const QImage& before, const QRect& around, QSize least, const char* what,
                    int depth = 0) {
        SCOPED_TRACE(what);
        std::vector<double> contrasts;
        QRect drawn;
        const QRect within = depth > 0 ? around.adjusted(4 + depth, 4 + depth, -4 - depth, -4 - depth) : QRect();
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                if (within.contains(x, y)) continue;
                const QRgb now = shot.pixel(x, y), was = before.pixel(x, y);
                if (std::max({std::abs(qRed(now) - qRed(was)), std::abs(qGreen(now) - qGreen(was)),
                              std::abs(qBlue(now) - qBlue(was))}) <= 16)
                    continue;
                contrasts.push_back(test::contrastRatio(QColor(now), QColor(was)));
                drawn |= QRect(x, y, 1, 1);
            }
        ASSERT_GT(contrasts.size(), 40u) << "no focus ring shows";
        EXPECT_GE(drawn.width(), least.width()) << "the ring does not go round the control";
        EXPECT_GE(drawn.height(), least.height()) << "the ring does not go round the control";
        // Its body, not the smoothed edges: the contrast a quarter of its pixels reach.
        std::sort(contrasts.begin(), contrasts.end(), std::greater<>());
        EXPECT_GE(contrasts[contrasts.size() / 4], 3.0) << "the focus ring hardly stands out from the window";
    }
    // Presses Tab up to `presses` times until the screen around a control changed from `before`.
    bool tabUntilChanged(const QImage& before, const QRect& around, int presses) {
        const auto focused = [&](const QImage& s) { return image::changed(s, before, around) > 30; };
        for (int i = 0; i < presses; ++i) {
            x().pressKeys("Tab");
            // The key handled and the ring drawn before the next Tab, however busy the machine: a
            // slow program's ring came after the look and the next Tab took the keyboard past it.
            EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 200ms));
            if (focused(waitForScreen(focused, 700ms))) return true;
        }
        return false;
    }
};

// The options tab with the panel's power off: the hover delay's slider fills up to its knob in the
// accent colour (the panel greys, the preferences do not), and the diagnostics caption shows the
// log's folder whole, however long a name in its path: no line of it is cut at the caption's
// right edge (a case's folder has a name longer than the caption is wide).
void expectOptionsWhole(const QImage& shot, const test::WindowPicture& picture, const QRect& window) {
    const test::InkReading* hover = test::findReading(picture, "Hover Delay");
    ASSERT_NE(hover, nullptr);
    const QRect slider(hover->place.right() + 1, hover->place.center().y() - 4, 160, 9);
    EXPECT_GT(image::accentPixels(shot, slider), 20) << "the hover delay's slider is not filled in the accent colour";

    const test::InkReading* caption = test::findReading(picture, "A diagnostics log is kept in");
    ASSERT_NE(caption, nullptr);
    const int edge = caption->place.right();
    const QColor background = caption->background;
    int inked = 0;
    // Its lines, down to the scrolled view's lower edge at most (the window's border below it).
    for (int y = caption->place.top(); y <= std::min(caption->place.top() + 90, window.bottom() - 12); ++y) {
        const QColor c = shot.pixelColor(edge, y);
        if (std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                      std::abs(c.blue() - background.blue())}) > 90)
            ++inked;
    }
    EXPECT_EQ(inked, 0) << "a line of the diagnostics caption runs into its right edge at x " << edge;
}

// The older bar's pressure, rulers and perspective popovers, each opened from its button, read on
// the screen in the desktop's appearance and after it switches each way while the popover is shown.
TEST_P(ContrastOfOtherWindowsOnScreen, EveryTextAndGlyphOfTheOlderBarsPopoversReadsOnTheScreen) {
    const ScreenCase c = GetParam();
    auto& nw = startFollowingTheDesktop(c.startsDark, [](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("legacyMenuBar", true);
    });
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(bar) << nw.log();
    waitForSettledScreen([&](const QImage& s) { return image::spread(s, x().geometry(bar->id)) > 60; });
    // The buttons in the bar's row, from the bar window's top left.
    const struct {
        const char* name;
        QPoint button;
    } popovers[] = {{"pressure", {568, 191}}, {"rulers", {613, 191}}, {"perspective", {657, 191}}};
    std::optional<XWindowId> before;  // the popover of the button before, closing as the next opens
    for (const auto& p : popovers) {
        SCOPED_TRACE(p.name);
        const QPoint at = x().geometry(bar->id).topLeft() + p.button;
        x().click(at);
        const auto popover = nw.waitForWindow(
            [&](const XWindowInfo& w) { return w.role == "PopoverWindow" && w.viewable && w.id != before; }, 5s);
        ASSERT_TRUE(popover) << "no popover opened";
        before = popover->id;
        // A dark popover is mostly dark: the mean grey of its middle.
        auto looksDark = [&](const QImage& s) {
            const QRect area = x().geometry(popover->id).adjusted(16, 24, -16, -16) & s.rect();
            long sum = 0, count = 0;
            for (int y = area.top(); y <= area.bottom(); y += 2)
                for (int x = area.left(); x <= area.right(); x += 2, ++count) sum += qGray(s.pixel(x, y));
            return count > 0 && sum / count < 110;
        };
        for (const auto& [dark, label] : {std::pair{c.startsDark, "shown"}, std::pair{!c.startsDark, "switched"},
                                          std::pair{c.startsDark, "switched-back"}}) {
            SCOPED_TRACE(label);
            scheme().set(dark);
            const QImage shot = waitForSettledScreen(
                [&, dark = dark](const QImage& s) { return looksDark(s) == dark && hasMarks(*popover); },
                std::string("popover-") + p.name + "-" + label);
            ASSERT_TRUE(x().isViewable(popover->id)) << "the popover closed";
            ASSERT_EQ(looksDark(shot), dark) << "the popover did not follow the desktop";
            test::WindowPicture picture;
            picture.image = shot;
            picture.readings = readOnScreen(shot, marksFile(*popover), x().geometry(popover->id));
            EXPECT_GT(picture.readings.size(), 2u);
            EXPECT_TRUE(test::isReadable(picture));
        }
        x().click(at);  // its button closes it again
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(popover->id); }, 5s)) << "the popover stayed open";
        // Settled before the next button is clicked (the bar redraws the button it let go of).
        waitForSettledScreen([](const QImage&) { return true; });
    }
}

// Every tab of the preferences (the application filter with an application listed), read on the
// screen in either appearance and after the desktop switches while they are shown.
TEST_P(ContrastOfOtherWindowsOnScreen, EveryTextAndGlyphOfThePreferencesReadsOnTheScreen) {
    const ScreenCase c = GetParam();
    auto& nw = startFollowingTheDesktop(c.startsDark, [](platform::UserDefaults& d) {
        d.setBool("powerEnabled", false);  // the panel greys; the preferences keep their colours
        d.setStringArray("appChooserBundleIDs", {"org.example.Sketch"});
    });
    const auto prefs = openPreferences(nw);
    ASSERT_TRUE(prefs);
    auto looksDark = [&](const QImage& s) {
        const QRect area = x().geometry(prefs->id);
        return qGray(s.pixel(area.left() + 4, area.center().y())) < 100;
    };
    for (const auto& [dark, label] : {std::pair{c.startsDark, "prefs-shown"}, std::pair{!c.startsDark, "prefs-switched"},
                                      std::pair{c.startsDark, "prefs-switched-back"}}) {
        SCOPED_TRACE(label);
        scheme().set(dark);
        // (A structured binding is captured by a copy of its own: clang before 16 takes none.)
        const struct {
            const char* name;
            int x;  // of the tab's segment, from the window's left
        } tabs[] = {{"options", 92}, {"applications", 244}, {"shortcuts", 396}, {"guide", 548}};
        for (const auto& tab : tabs) {
            SCOPED_TRACE(tab.name);
            QByteArray before;
            marksHeldStill(*prefs, before);
            const bool switching = tab.x != tabs[0].x || std::string(label) != "prefs-shown";
            x().click(x().geometry(prefs->id).topLeft() + QPoint(tab.x, 24));
            // The marks are those of the tab's own picture: new ones, once a tab was switched.
            QByteArray last;
            const QImage shot = waitForSettledScreen(
                [&, dark = dark](const QImage& s) {
                    const bool still = marksHeldStill(*prefs, last);
                    return looksDark(s) == dark && hasMarks(*prefs) && still && (!switching || last != before) &&
                           showsWhole(s, *prefs);
                },
                std::string(label) + "-" + tab.name);
            ASSERT_EQ(looksDark(shot), dark) << "the preferences did not follow the desktop";
            test::WindowPicture picture;
            picture.image = shot;
            picture.readings = readOnScreen(shot, marksFile(*prefs), x().geometry(prefs->id));
            EXPECT_GT(picture.readings.size(), 10u);
            EXPECT_TRUE(test::isReadable(picture));
            if (tab.x == tabs[0].x) expectOptionsWhole(shot, picture, x().geometry(prefs->id));
        }
    }
}

// The application filter's "+" and a listed application's remove button take the keyboard by Tab
// as the controls around them do, and show it as the segmented controls above them do: a ring
// around the button, 3:1 or more against the window, in either appearance; it goes with the
// keyboard.
TEST_P(ContrastOfOtherWindowsOnScreen, TheApplicationListsButtonsShowTheKeyboardFocusByARing) {
    const ScreenCase c = GetParam();
    auto& nw = startFollowingTheDesktop(c.startsDark, [](platform::UserDefaults& d) {
        d.setStringArray("appChooserBundleIDs", {"org.example.Sketch"});
    });
    const auto prefs = openPreferences(nw);
    ASSERT_TRUE(prefs);
    waitForSettledScreen([&](const QImage&) { return hasMarks(*prefs); });
    QByteArray options;
    marksHeldStill(*prefs, options);
    const QPoint corner = x().geometry(prefs->id).topLeft();
    x().click(corner + QPoint(244, 24));  // "Applications"
    // Around each button (from the window's top left): "+" right of the list's title, 24 points
    // wide, and the first row's remove button, 20.
    const QRect add(corner + QPoint(607 - 18, 335 - 18), QSize(36, 36));
    const QRect remove(corner + QPoint(599 - 16, 372 - 16), QSize(32, 32));
    QByteArray last;
    const QImage before = waitForSettledScreen(
        [&](const QImage&) { return marksHeldStill(*prefs, last) && last != options; }, "applications");

    // Past the tabs, the header's buttons and boxes and the mode picker.
    ASSERT_TRUE(tabUntilChanged(before, add, 12)) << "Tab never showed the keyboard on the \"+\"";
    const QImage onAdd = waitForSettledScreen([](const QImage&) { return true; }, "focus-add");
    expectRing(onAdd, before, add, QSize(18, 18), "+");
    EXPECT_LE(image::changed(onAdd, before, remove), 5) << "the remove button shows the keyboard as well";

    ASSERT_TRUE(tabUntilChanged(before, remove, 1)) << "the next Tab did not show the keyboard on the remove button";
    const QImage onRemove = waitForSettledScreen([](const QImage&) { return true; }, "focus-remove");
    expectRing(onRemove, before, remove, QSize(18, 18), "remove");
    EXPECT_LE(image::changed(onRemove, before, add), 5) << "the ring stayed on the \"+\"";
}


// The header's "Website" and "Check for Updates", the first controls after the tabs, its two
// checkboxes, the Options tab's first checkbox, its hover delay's slider, its "Appearance" pop-up
// button, the indicator's colour well and opacity slider and the "Rays" pop-up button show the
// keyboard by the same ring,
// 3:1 or more against what the control showed without it, in either appearance (the style's own
// marks stood out by 1.2:1 on a bordered button and a pop-up button in the light one, 1.4:1 on a
// checkbox).
TEST_P(ContrastOfOtherWindowsOnScreen, ThePreferencesButtonsCheckboxesAndPopUpsShowTheKeyboardFocusByARing) {
    const ScreenCase c = GetParam();
    auto& nw = startFollowingTheDesktop(c.startsDark, [](platform::UserDefaults&) {});
    const auto prefs = openPreferences(nw);
    ASSERT_TRUE(prefs);
    QByteArray last;
    const QImage before = waitForSettledScreen(
        [&](const QImage&) { return hasMarks(*prefs) && marksHeldStill(*prefs, last); }, "header");
    const QPoint corner = x().geometry(prefs->id).topLeft();
    // Around a control at `at` (its top left from the window's top left) of `size`.
    const auto around = [&](QPoint at, QSize size) { return QRect(corner + at - QPoint(4, 4), size + QSize(8, 8)); };
    const struct {
        const char* name;
        QRect around;  // on the screen
        QSize least;   // of the ring
        int presses;   // Tab at most, from the control before
        int depth = 0;  // of the ring's band, where the control draws itself within its ring
    } controls[] = {
        // The header's buttons and boxes at its right, in a column; the Options tab's first box, its
        // "Appearance" (past the other boxes of the column and "Show Log") and "Rays" pop-ups.
        {"Website", around({337, 63}, {80, 21}), QSize(76, 19), 3},
        {"Check for Updates", around({337, 92}, {110, 21}), QSize(106, 19), 1},
        {"Automatically check for updates", around({337, 121}, {202, 18}), QSize(190, 14), 1},
        {"Include beta versions", around({337, 147}, {142, 18}), QSize(130, 14), 1},
        {"Launch on Startup", around({20, 256}, {135, 19}), QSize(120, 15), 1},
        {"Hover Delay", around({106, 421}, {150, 24}), QSize(140, 20), 4},
        {"Appearance", around({419, 256}, {75, 22}), QSize(65, 18), 12},
        {"Indicator", around({419, 332}, {32, 24}), QSize(30, 22), 1, 2},
        {"Indicator Opacity", around({419, 361}, {140, 24}), QSize(130, 20), 1},
        {"Rays", around({419, 594}, {80, 24}), QSize(70, 20), 6},
    };
    const QRect* previous = nullptr;
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        ASSERT_TRUE(tabUntilChanged(before, control.around, control.presses)) << "Tab never showed the keyboard here";
        const QImage focused = waitForSettledScreen([](const QImage&) { return true; }, control.name);
        expectRing(focused, before, control.around, control.least, control.name, control.depth);
        if (previous) {
            EXPECT_LE(image::changed(focused, before, *previous), 5) << "the ring stayed on the control before";
        }
        previous = &control.around;
    }
}

// The status window of the virtual-device model, faded in while the pointer rests (no event from
// the X server wakes the program): on the screen it is as opaque as it is drawn, and its title,
// message and symbol read there in either appearance. (With a compositing manager it stayed at
// the opacity of its first frames until something else woke the program: under 3:1.)
TEST_P(ContrastOfOtherWindowsOnScreen, TheStatusWindowReadsOnTheScreenOnceFadedIn) {
    const ScreenCase c = GetParam();
    auto& nw = startFollowingTheDesktop(c.startsDark, [](platform::UserDefaults& d) {
        d.setBool("useHIDVirtualDevice", true);  // no tablet: the window says so for six seconds
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 400);
    });
    const auto status = waitForStatusWindow();
    ASSERT_TRUE(status) << nw.log();
    const QRect where = x().settledGeometry(status->id);
    const QImage shot = waitForSettledScreen([&](const QImage&) { return hasMarks(*status); }, "status");
    ASSERT_TRUE(x().isViewable(status->id)) << "the status window went before it was read";
    test::WindowPicture picture;
    picture.image = shot;
    picture.readings = readOnScreen(shot, marksFile(*status), where);
    EXPECT_NE(test::findReading(picture, "Standard mode: started with the simulated tablet"), nullptr);
    EXPECT_NE(test::findReading(picture, "Nibwise!"), nullptr);
    EXPECT_TRUE(test::isReadable(picture));
}

// An alert (a document given to the program that is none): its texts, its "OK" and the edge of its
// button read on the screen in either appearance (the default button's ring stood out by 2.4:1
// in the light one, its label by 4.49:1 in the dark one).
TEST_P(ContrastOfOtherWindowsOnScreen, AnAlertsTextsAndButtonReadOnTheScreen) {
    const ScreenCase c = GetParam();
    startDesktop();
    x().paintDesktop(kGreyDesktop);
    scheme_ = std::make_unique<DesktopScheme>(session(), c.startsDark);
    ASSERT_TRUE(scheme_->ready()) << "the stand-in portal did not start";
    const auto file = session().folder() / "Broken presets.nwv4";
    std::ofstream(file) << "no presets in here";
    marks_ = (session().folder() / "ink").string();
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) { d.setInteger("skinMode", 0); });
    options.arguments.push_back(file.string());
    options.environment["NW_INK_MARKS_DIR"] = marks_;
    auto& nw = startNibwise(options);
    const auto alert = waitForAlertWithTheKeyboard();
    ASSERT_TRUE(alert) << "no alert took the keyboard\n" << nw.log();
    const QImage shot = waitForSettledScreen([&](const QImage&) { return hasMarks(*alert); }, "alert");
    test::WindowPicture picture;
    picture.image = shot;
    picture.readings = readOnScreen(shot, marksFile(*alert), x().geometry(alert->id));
    const test::InkReading* ok = test::findReading(picture, "OK");
    ASSERT_NE(ok, nullptr) << "the button's label is not read";
    EXPECT_EQ(ok->role, platform::InkRole::text);
    EXPECT_NE(test::findReading(picture, "button's edge"), nullptr) << "the button's edge is not read";
    EXPECT_NE(test::findReading(picture, "was not opened"), nullptr);
    EXPECT_TRUE(test::isReadable(picture));
    x().pressKeys("Return");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";
}

// A settings portal still starting at the login answers after the moment the program's start
// waits for it: the panel comes up light and turns dark once the answer comes.
using DesktopPortal = DesktopTest;

TEST_F(DesktopPortal, AnsweringLateStillTurnsTheProgramDark) {
    startDesktop();
    x().paintDesktop(kGreyDesktop);
    DesktopScheme scheme(session(), true, 3500ms);
    ASSERT_TRUE(scheme.ready()) << "the stand-in portal did not start";
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) { d.setInteger("skinMode", 0); }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    // The panel's mean lightness (0 to 255).
    const auto lightness = [&](const QImage& s) {
        double sum = 0;
        int n = 0;
        for (int y = panel->geometry.top(); y <= panel->geometry.bottom(); y += 2)
            for (int x = panel->geometry.left(); x <= panel->geometry.right(); x += 2)
                if (s.rect().contains(x, y)) sum += qGray(s.pixel(x, y)), ++n;
        return n ? sum / n : 0.0;
    };
    EXPECT_TRUE(nw.logContains("antwortet nicht binnen 2 s")) << nw.log();
    EXPECT_TRUE(nw.waitForLog("spät beantwortet", 10s)) << nw.log();
    const auto dark = [&](const QImage& s) { return lightness(s) < 90; };
    const QImage shot = waitForScreen(dark, 10s, "dark");
    EXPECT_TRUE(dark(shot)) << "the panel's mean lightness is " << lightness(shot);
    ASSERT_TRUE(nw.quit());
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ContrastOnScreen,
                         ::testing::Values(ScreenCase{"StartsLight", false}, ScreenCase{"StartsDark", true},
                                           ScreenCase{"StartsLightLaterSections", false, true},
                                           ScreenCase{"StartsDarkLaterSections", true, true},
                                           ScreenCase{"StartsLightBezierWithRecordings", false, false, 1, false, true},
                                           ScreenCase{"StartsDarkDrawnWithRecordings", true, false, 2, true, true},
                                           ScreenCase{"StartsDarkDrawnHint", true, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(LightAndDark, ContrastOfOtherWindowsOnScreen,
                         ::testing::Values(ScreenCase{"StartsLight", false}, ScreenCase{"StartsDark", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
