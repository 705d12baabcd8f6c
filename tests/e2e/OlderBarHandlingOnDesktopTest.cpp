// The older bar handled as a user does on a real desktop: a popover dragged away from the bar
// tears off and its window stays under the hand to the end of the drag (the torn-off presets list
// at its size, and resized by its edges); a tool popover stays open until the pointer is 100 points
// away; the presets popover stays at its button as rows go; the bar's close button
// closes the bar and ends the program, and does nothing else on the way; the bar and its plate
// stay on the screen when the bar is dragged to the screen's other end or its monitor goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

#include "e2e/support/DesktopTest.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

// Places on the bar's window (772 x 384; the row of buttons 167 to 217 from its top), in pixels
// from its top left.
constexpr QPoint kOlderBarCloseButton(41, 181);
constexpr QPoint kOlderBarPresetsButton(703, 192);

QRect olderBarRow(const XWindowInfo& bar) { return QRect(bar.geometry.x() + 10, bar.geometry.y() + 170, 740, 44); }

class OlderBarHandling : public DesktopTest {
protected:
    // "Preset 1" to "Preset `count`" in the bar's list (the titles `named` gives instead, by their
    // row), each of the settings as they are.
    static void storePresets(platform::UserDefaults& d, int count, const std::map<int, std::string>& named = {}) {
        SettingsStore settings(&d);
        PresetDataList list;
        for (int i = 0; i < count; ++i) {
            const auto title = named.count(i) ? named.at(i) : "Preset " + std::to_string(i + 1);
            list.push_back(std::make_shared<PresetData>(title, platform::Uuid::random(),
                                                        PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset()));
        }
        ASSERT_TRUE(PresetManager(&d).saveLegacyPresets(list));
    }

    // The bar along the top of the screen: the panel at the left leaves it room there.
    void startWithTheBar(bool compositor = true) {
        startDesktop({.compositor = compositor});
        ASSERT_NO_FATAL_FAILURE(showTheBar());
    }
    // The program on the desktop started, the bar shown, the panel at `panel`.
    // `more` writes further defaults.
    void showTheBar(QPoint panel = {20, 200}, std::function<void(platform::UserDefaults&)> more = {}) {
        auto& nw = startNibwise(withDefaults([panel, more](platform::UserDefaults& d) {
            d.setBool("legacyMenuBar", true);
            d.setDouble("v4PanelPositionX", panel.x());
            d.setDouble("v4PanelPositionY", panel.y());
            if (more) more(d);
        }));
        bar = nw.waitForWindowOfClass("MenuContainerWindow");
        ASSERT_TRUE(bar) << nw.log();
        shown = waitForScreen([&](const QImage& s) { return image::spread(s, olderBarRow(*bar)) > 60; });
        ASSERT_GT(image::spread(shown, olderBarRow(*bar)), 60) << "the bar does not show";
    }

    // The presets popover opened by its button, once it shows.
    std::optional<XWindowInfo> openThePresetsPopover() {
        x().click(bar->geometry.topLeft() + kOlderBarPresetsButton);
        auto popover = nibwise().waitForWindowOfClass("PopoverWindow");
        if (popover) waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; });
        return popover;
    }

    std::optional<XWindowInfo> bar;
    QImage shown;
};

struct PopoverHold {
    const char* name;
    QPoint at;  // on the presets popover's window, from its top left (negative y: from its bottom)
};

class PopoverTearOff : public OlderBarHandling, public ::testing::WithParamInterface<std::tuple<PopoverHold, bool>> {
protected:
    static constexpr int kSteps = 30;

    // Opens the presets popover and takes it where the case holds it: `placed` is where it is once
    // it shows (placed, and drawn there), the hand goes from `from` to `to`.
    void openThePopover() {
        const auto [hold, compositor] = GetParam();
        ASSERT_NO_FATAL_FAILURE(startWithTheBar(compositor));
        x().click(bar->geometry.topLeft() + kOlderBarPresetsButton);
        popover = nibwise().waitForWindowOfClass("PopoverWindow");
        ASSERT_TRUE(popover) << "the presets popover did not open";
        waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; }, 10s, "open");
        placed = x().geometry(popover->id);
        const QPoint at = hold.at;
        from = at.y() < 0 ? placed.bottomLeft() + QPoint(at.x(), at.y() + 1) : placed.topLeft() + at;
        to = from + QPoint(320, 260);
    }

    QPoint stepAt(int step) const { return from + (to - from) * step / kSteps; }

    // The hand presses and moves on step by step until the popover tears off (never by the clock:
    // a busy machine delays the program, not the X server's queue of timed motions).
    void pressAndTearOff() {
        x().movePointer(from);
        x().pressButton();
        while (!torn && step < kSteps) {
            x().movePointer(stepAt(++step));
            torn = nibwise().waitForWindowOfClass("MenuDetachableWindow", 500ms);
        }
    }

    void expectThePopoverGoneAndTheTornOffWindowDrawn() {
        EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(popover->id); }, 5s)) << "the popover stayed";
        auto inside = [&] { return x().geometry(torn->id).adjusted(4, 4, -4, -4); };
        const QImage after = waitForScreen([&](const QImage& s) { return image::spread(s, inside()) > 60; }, 10s, "torn");
        EXPECT_GT(image::spread(after, inside()), 60) << "the torn-off window is empty";
    }

    std::optional<XWindowInfo> popover;
    QRect placed;
    QPoint from, to;
    std::optional<XWindowInfo> torn;
    int step = 0;
};

TEST_P(PopoverTearOff, APopoverDraggedAwayEndsTornOffUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(openThePopover());
    // The hand moves on as the program follows it: it lets go once the torn-off window is under it.
    pressAndTearOff();
    if (!torn) x().releaseButton();
    ASSERT_TRUE(torn) << "the popover did not tear off";
    // The torn-off window took the popover's top left and goes with the hand from there, step by
    // step (the hand waits for it: the window manager takes up the new window meanwhile).
    const QPoint taken = from - placed.topLeft();
    bool followed = true;
    while (followed && step < kSteps) {
        const QPoint p = stepAt(++step);
        x().movePointer(p);
        followed = x().waitUntil([&] { return x().geometry(torn->id).topLeft() == p - taken; }, 10s);
    }
    const QPoint expected = placed.topLeft() + (to - from);
    x().releaseButton();
    EXPECT_TRUE(followed) << "the torn-off window is at " << x().geometry(torn->id).x() << ","
                          << x().geometry(torn->id).y() << " at step " << step << ", the hand took the popover at "
                          << taken.x() << "," << taken.y();
    // Letting go leaves it there.
    x().sync();
    EXPECT_EQ(x().geometry(torn->id).topLeft(), expected) << "the torn-off window moved when the hand let go";
    EXPECT_TRUE(x().geometry(torn->id).contains(to)) << "the torn-off window is not under the pointer";
    expectThePopoverGoneAndTheTornOffWindowDrawn();
}

// A hand does not wait for the window manager: torn off by a drag made at once, while the window
// manager takes up the new window, the window still ends where the hand let go.
TEST_P(PopoverTearOff, AFastDragLeavesTheTornOffWindowWhereTheHandLetGo) {
    ASSERT_NO_FATAL_FAILURE(openThePopover());
    // Once it tore off (before, the program sees the hand's motions in one batch), on to the end
    // at once, and letting go there while the window manager is still taking up the new window.
    pressAndTearOff();
    while (step < kSteps) x().movePointer(stepAt(++step));
    x().releaseButton();
    ASSERT_TRUE(torn) << "the popover did not tear off";
    const QPoint expected = placed.topLeft() + (to - from);
    auto near = [&] {
        const QPoint d = x().geometry(torn->id).topLeft() - expected;
        return std::abs(d.x()) <= 2 && std::abs(d.y()) <= 2;
    };
    EXPECT_TRUE(x().waitUntil(near, 10s))
        << "the torn-off window is at " << x().geometry(torn->id).x() << "," << x().geometry(torn->id).y()
        << ", the hand let go with it at " << expected.x() << "," << expected.y();
    // Drawn, and still there: a late word of the window manager moves it no more.
    expectThePopoverGoneAndTheTornOffWindowDrawn();
    x().sync();
    EXPECT_TRUE(near()) << "the torn-off window moved off to " << x().geometry(torn->id).x() << ","
                        << x().geometry(torn->id).y();
    EXPECT_TRUE(x().geometry(torn->id).contains(to)) << "the torn-off window is not under the pointer";
}

INSTANTIATE_TEST_SUITE_P(Holds, PopoverTearOff,
                         ::testing::Combine(::testing::Values(PopoverHold{"ByItsBackground", QPoint(30, -8)},
                                                              PopoverHold{"ByItsTitle", QPoint(40, 36)}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<PopoverHold, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithCompositor" : "WithoutCompositor");
                         });

// The torn-off presets list is as wide as the popover was and 40 points higher, also once the
// list holds a preset whose name widened the popover.
TEST_F(OlderBarHandling, TheTornOffPresetsWindowIsFortyPointsHigherThanThePopover) {
    ASSERT_NO_FATAL_FAILURE(startWithTheBar());
    auto& nw = nibwise();
    x().click(bar->geometry.topLeft() + kOlderBarPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open";
    const QImage listed = waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; });
    x().click(popover->geometry.topLeft() + QPoint(84, 89));  // its new-preset button
    waitForScreen([&](const QImage& s) { return image::changed(s, listed, x().geometry(popover->id)) > 300; });
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), popover->id); }, 5s));
    x().typeText("A preset with a rather long name");
    x().pressKeys("Return");
    QRect before;
    // The popover settles at the width of the new name.
    x().waitUntil([&] {
        const QRect now = x().geometry(popover->id);
        const bool same = now == before;
        before = now;
        return same && now.width() > 170;
    }, 5s);
    const QPoint from = before.bottomLeft() + QPoint(30, -7);
    x().drag(from, from + QPoint(300, 200), 30);
    const auto torn = nw.waitForWindowOfClass("MenuDetachableWindow", 5s);
    ASSERT_TRUE(torn) << "the popover did not tear off";
    const QSize expected = before.size() + QSize(0, 40);
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(torn->id).size() == expected; }, 5s))
        << "the popover was " << before.width() << "x" << before.height() << ", the torn-off window is "
        << x().geometry(torn->id).width() << "x" << x().geometry(torn->id).height();
}

// The torn-off presets list has no border of the window manager's: the hand resizes it by its own
// edges, as far as its rows need and never below its least size; its views take no part in it (the
// window does not move) and it is drawn at every size.
TEST_F(OlderBarHandling, TheTornOffPresetsWindowIsResizedByItsEdges) {
    startDesktop();
    if (IsSkipped()) return;
    constexpr int kPresets = 8;
    ASSERT_NO_FATAL_FAILURE(showTheBar({20, 200}, [](platform::UserDefaults& d) { storePresets(d, kPresets); }));
    auto& nw = nibwise();
    const auto popover = openThePresetsPopover();
    ASSERT_TRUE(popover) << "the presets popover did not open";
    const QPoint from = x().geometry(popover->id).bottomLeft() + QPoint(30, -7);
    x().drag(from, from + QPoint(-400, 100), 30);  // to the middle of the screen, room on every side
    const auto torn = nw.waitForWindowOfClass("MenuDetachableWindow", 5s);
    ASSERT_TRUE(torn) << "the popover did not tear off";
    const QRect start = x().settledGeometry(torn->id);

    // Each pull: from a point of the window's border, by an offset; the window it leaves.
    auto pull = [&](QPoint at, QPoint by, const char* label) {
        const QRect before = x().geometry(torn->id);
        x().drag(at, at + by, 10);
        const QRect after = x().settledGeometry(torn->id);
        keep(x().screenshot(), label);
        EXPECT_EQ(after.topLeft(), before.topLeft()) << label << ": the window moved";
        return after;
    };
    auto bottomEdge = [&] { const QRect g = x().geometry(torn->id); return QPoint(g.center().x(), g.bottom()); };
    auto rightEdge = [&] { const QRect g = x().geometry(torn->id); return QPoint(g.right(), g.center().y()); };

    QRect now = pull(bottomEdge(), QPoint(0, -100), "shorter");
    EXPECT_EQ(now.size(), start.size() - QSize(0, 100)) << "its bottom edge did not take it 100 up";
    now = pull(bottomEdge(), QPoint(0, -1000), "least");
    EXPECT_EQ(now.height(), 146) << "it went below its least height";
    now = pull(bottomEdge(), QPoint(0, 600), "all rows");
    // As high as its rows need (24 each, and 124 for its buttons and title), no higher.
    EXPECT_EQ(now.height(), kPresets * 24 + 124) << "it does not grow to show every row, or grows past them";
    now = pull(rightEdge(), QPoint(60, 0), "wider");
    EXPECT_EQ(now.width(), start.width() + 60) << "its right edge did not take it 60 wider";
    // Drawn over the whole of its new size: its last row's name shows.
    const QImage last = waitForStillScreen(now, 300ms, 10s, "drawn");
    const QRect lastRow(now.left() + 28, now.bottom() - 84, 80, 16);
    EXPECT_GT(image::ink(last, lastRow, last.pixel(lastRow.topRight() + QPoint(20, 0))), 20)
        << "the last row does not show";
}

// The torn-off presets list follows the hand exactly from the first drag by its background on:
// it keeps the size it was torn off at (40 points higher than the popover, more than its rows
// need), its top under the hand. Its edges resize it from a few pixels inside, not only from their
// outermost row.
TEST_F(OlderBarHandling, TheTornOffPresetsListFollowsTheHandAndIsResizedFromJustInsideItsEdges) {
    startDesktop();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(showTheBar({20, 200}, [](platform::UserDefaults& d) { storePresets(d, 6); }));
    auto& nw = nibwise();
    const auto popover = openThePresetsPopover();
    ASSERT_TRUE(popover) << "the presets popover did not open";
    const QRect before = x().geometry(popover->id);
    const QPoint from = before.bottomLeft() + QPoint(30, -7);
    x().drag(from, from + QPoint(-350, 20), 30);
    const auto torn = nw.waitForWindowOfClass("MenuDetachableWindow", 5s);
    ASSERT_TRUE(torn) << "the popover did not tear off";
    const QRect start = x().settledGeometry(torn->id);
    ASSERT_EQ(start.size(), before.size() + QSize(0, 40)) << "not torn off 40 points higher";
    waitForStillScreen(start);

    // By its background (beside the new-preset button's row, below the table), step by step: the
    // window is where the hand has taken it after each step, at its size.
    const QPoint hold = start.bottomLeft() + QPoint(6, -40);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().windowUnderPoint(hold), torn->id); }, 10s) &&
                x().roundTripWith(torn->id))
        << "the torn-off list is not under the hand";
    x().movePointer(hold);
    x().pressButton();
    for (int step = 1; step <= 10; ++step) {
        const QPoint by(step * 12, step * 4);
        x().movePointer(hold + by);
        const QRect expected(start.topLeft() + by, start.size());
        if (!x().waitUntil([&] { return x().geometry(torn->id) == expected; }, 10s)) {
            const QRect g = x().geometry(torn->id);
            ADD_FAILURE() << "step " << step << ": the window is at " << g.x() << "," << g.y() << " " << g.width() << "x"
                          << g.height() << ", the hand took it to " << expected.x() << "," << expected.y() << " "
                          << expected.width() << "x" << expected.height();
            break;
        }
    }
    x().releaseButton();
    x().sync();
    const QRect moved = x().settledGeometry(torn->id);
    EXPECT_EQ(moved, QRect(start.topLeft() + QPoint(120, 40), start.size())) << "letting go moved or resized it";
    EXPECT_TRUE(moved.contains(hold + QPoint(120, 40))) << "the hand is no longer on the window";

    // Pulled from 2 pixels inside its bottom edge, then its right edge.
    const auto pull = [&](QPoint at, QPoint by, const char* label) {
        const QRect was = x().geometry(torn->id);
        x().drag(at, at + by, 10);
        const QRect after = x().settledGeometry(torn->id);
        keep(x().screenshot(), label);
        EXPECT_EQ(after.topLeft(), was.topLeft()) << label << ": the window moved";
        return after;
    };
    QRect now = pull(QPoint(moved.center().x(), moved.bottom() - 2), QPoint(0, -70), "bottom");
    EXPECT_EQ(now.size(), moved.size() - QSize(0, 70)) << "its bottom edge did not take it 70 up";
    now = pull(QPoint(now.right() - 2, now.center().y()), QPoint(40, 0), "right");
    EXPECT_EQ(now.width(), moved.width() + 40) << "its right edge did not take it 40 wider";
}

// The bar's tool popovers stay open while the pointer is less than 100 points off them and close
// once it goes further, with and without a compositing manager: the hand leaves each by its lower
// edge and rests 3, 50 and 90 points below it, then 130.
class PopoverLeaving : public OlderBarHandling, public ::testing::WithParamInterface<bool> {};

TEST_P(PopoverLeaving, AToolPopoverStaysOpenUpToAHundredPointsOffItAndClosesBeyond) {
    ASSERT_NO_FATAL_FAILURE(startWithTheBar(GetParam()));
    auto& nw = nibwise();
    struct Tool {
        const char* name;
        QPoint button;  // on the bar's window
    };
    for (const Tool& tool : {Tool{"pressure curve", {568, 192}}, Tool{"rulers", {613, 192}}, Tool{"perspective", {657, 192}}}) {
        SCOPED_TRACE(tool.name);
        const QImage before = screenshot();
        x().click(bar->geometry.topLeft() + tool.button);
        const auto popover = nw.waitForWindow([&](const XWindowInfo& w) { return w.role == "PopoverWindow"; }, 5s);
        ASSERT_TRUE(popover) << "the popover did not open";
        const QRect placed = x().settledGeometry(popover->id);
        waitForScreen([&](const QImage& s) { return image::changed(s, before, placed) > 1000; }, 10s);
        const auto open = [&] { return x().isViewable(popover->id); };
        x().movePointer(placed.center());
        ASSERT_TRUE(x().roundTripWith(popover->id));
        for (const int below : {3, 50, 90}) {
            x().movePointer(QPoint(placed.center().x(), placed.bottom() + below));
            x().roundTripWith(popover->id);
            // The program has had the pointer there and a while to act on it.
            EXPECT_FALSE(x().waitUntil([&] { return !open(); }, 400ms)) << "closed " << below << " points below it";
        }
        x().movePointer(QPoint(placed.center().x(), placed.bottom() + 130));
        EXPECT_TRUE(x().waitUntil([&] { return !open(); }, 5s)) << "still open 130 points below it";
        if (open()) x().click(bar->geometry.topLeft() + tool.button);  // closed for the next one
        ASSERT_TRUE(x().waitUntil([&] { return !open(); }, 5s));
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, PopoverLeaving, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithCompositor" : "WithoutCompositor");
                         });

// With the bar in the middle of the screen, the presets popover stays right below its button as
// a row's remove icon takes rows away: it shrinks from its bottom, its top where it was, also when
// the row taken away had the longest title (the popover narrows at the same time).
TEST_F(OlderBarHandling, ThePresetsPopoverStaysBelowItsButtonAsRowsAreRemoved) {
    startDesktop();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(showTheBar({20, 200}, [](platform::UserDefaults& d) {
        d.set("windowPosition", archiveSetting(platform::Point{300, 500}));  // the row's top left, mid-screen
        storePresets(d, 6, {{1, "A preset with a rather long name"}});
    }));
    const auto popover = openThePresetsPopover();
    ASSERT_TRUE(popover) << "the presets popover did not open";
    const QRect opened = x().geometry(popover->id);
    keep(x().screenshot(), "opened");
    const int buttonBottom = bar->geometry.y() + 217;
    ASSERT_LT(std::abs(opened.top() - buttonBottom), 12) << "the popover did not open right below its button";
    for (int removed = 1; removed <= 2; ++removed) {
        SCOPED_TRACE("removed " + std::to_string(removed));
        const QRect before = x().geometry(popover->id);
        // The second row: the pointer on it shows its remove icon at the row's right end.
        const QPoint row = before.topLeft() + QPoint(60, 58 + 24 + 12);
        const QPoint remove(before.right() - 15, row.y());
        x().movePointer(row);
        const QRect icon(remove - QPoint(6, 6), QSize(12, 12));
        ASSERT_TRUE(x().waitUntil([&] { return image::spread(x().screenshot(), icon) > 60; }, 5s))
            << "no remove icon on the row under the pointer";
        x().click(remove);
        ASSERT_TRUE(x().waitUntil([&] { return x().geometry(popover->id).height() == before.height() - 24; }, 5s))
            << "the popover did not lose the row's height";
        const QRect after = x().settledGeometry(popover->id);
        keep(x().screenshot(), "removed-" + std::to_string(removed));
        EXPECT_EQ(after.top(), opened.top()) << "the popover's top moved " << after.top() - opened.top()
                                             << " px away from its button";
        EXPECT_EQ(after.height(), before.height() - 24);
        if (removed == 1) {
            EXPECT_LT(after.width(), before.width()) << "the popover kept the long title's width";
        }
    }
}

// Every file of the program's stored settings, by its path.
std::map<std::string, std::string> storedFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A start with the bar shown changes nothing stored: the settings it shows on the bar are the
// stored ones, and nothing marks the applied preset as changed. The first start that shows the
// bar (after starts with the panel alone) only adds the bar's own keys; every later start leaves
// the settings file byte for byte.
TEST_F(OlderBarHandling, AStartWithTheBarLeavesTheStoredSettingsByteForByte) {
    startDesktop();
    ASSERT_TRUE(startNibwise().waitForWindowOfClass("V4PanelWindow"));
    ASSERT_TRUE(nibwise().quit());
    auto& defaults = nibwise().storedDefaults();
    defaults.setBool("legacyMenuBar", true);
    // A curve of the user's (as a preset applied in the panel stores it), in values that single
    // precision cannot hold exactly.
    defaults.set("bezierMapHandles", archiveSetting(HandleList{std::make_shared<Handle>(platform::Point{0.3, 0.7}),
                                                               std::make_shared<Handle>(platform::Point{0.7, 0.3})}));
    defaults.set("graphMapValues", archiveSetting(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}));
    defaults.setInteger("pressureMapType", 1);
    ASSERT_TRUE(defaults.synchronize());
    const auto panelOnly = defaults.dictionaryRepresentation();
    const auto startWithTheBar = [&] {
        nibwise_.reset();
        auto& nw = startNibwise();
        const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
        ASSERT_TRUE(bar) << nw.log();
        waitForScreen([&](const QImage& s) { return image::spread(s, olderBarRow(*bar)) > 60; });
        ASSERT_TRUE(nw.quit());
    };
    ASSERT_NO_FATAL_FAILURE(startWithTheBar());
    // Every value stored before is stored as it was.
    const auto withBar = nibwise().storedDefaults().dictionaryRepresentation();
    for (const std::string& key : panelOnly.asDictionary().keys()) {
        const platform::PropertyList* now = withBar.asDictionary().find(key);
        EXPECT_TRUE(now && *now == *panelOnly.asDictionary().find(key)) << key << " changed";
    }

    const auto first = storedFiles(session().configHome());
    for (int start = 3; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_NO_FATAL_FAILURE(startWithTheBar());
        const auto now = storedFiles(session().configHome());
        EXPECT_EQ(now, first) << "the start changed the stored settings";
    }
}

TEST_F(OlderBarHandling, TheCloseButtonClosesTheBarAndEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startWithTheBar());
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    x().click(bar->geometry.topLeft() + kOlderBarCloseButton);
    ASSERT_TRUE(x().waitUntil([&] { return !nw.running(); }, 10s)) << "the program runs on\n" << nw.log();
    EXPECT_EQ(nw.exitStatus(), 0);
    EXPECT_TRUE(nw.logContains("[App] Ende")) << "the program did not stop in order";
    // Nothing else on the way: the panel did not dock itself (it answers a close by docking).
    EXPECT_EQ(nw.storedDefaults().integerForKey("v4PanelState"), 0);
    EXPECT_FALSE(nw.logContains("showNotch"));
}

// The bar, a torn-off popover and the older preferences left on a second monitor that goes (a
// laptop taken off its desk): all come back onto the monitor that is left (the bar as a start puts
// it back), where the hand reaches them again.
TEST_F(OlderBarHandling, TheBarAndItsWindowsLeftOnAMonitorThatGoesComeBackOntoTheScreen) {
    startDesktop({.compositor = false, .screen = QSize(2560, 800)});
    auto xrandr = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{findProgram("xrandr")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess run({argv, session().environment(), (session().folder() / "xrandr.log").string()});
        return run.waitForExit(10s) && run.exitStatus() == 0;
    };
    ASSERT_TRUE(xrandr({"--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}));
    ASSERT_NO_FATAL_FAILURE(showTheBar());
    auto& nw = nibwise();
    // A press goes to the window once it lies under the pointer there (mapped by the window manager,
    // which a loaded desktop may do long after the program made it, and not covered) and the
    // program has handled what came before it: a still screen is no sign of either.
    const auto takesAPressAt = [&](XWindowId window, QPoint at) {
        return x().waitUntil([&] { return x().isInside(x().windowUnderPoint(at), window); }, 10s) &&
               x().roundTripWith(window);
    };
    // The rulers popover torn off by its background (below its tools) onto the right monitor.
    x().click(bar->geometry.topLeft() + QPoint(613, 192));
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the rulers popover did not open";
    const QRect placed = x().settledGeometry(popover->id);
    waitForStillScreen(placed);
    ASSERT_TRUE(takesAPressAt(popover->id, placed.topLeft() + QPoint(130, 88))) << "the popover is not under the hand";
    x().drag(placed.topLeft() + QPoint(130, 88), QPoint(2300, 600), 30);
    const auto torn = nw.waitForWindowOfClass("MenuDetachableWindow", 5s);
    ASSERT_TRUE(torn) << "the popover did not tear off";
    // The older preferences, dragged by their background onto the right monitor.
    x().click(bar->geometry.topLeft() + QPoint(65, 192));
    const auto preferences = nw.waitForWindowOfClass("MenuPreferencesWindow");
    ASSERT_TRUE(preferences) << "the dial did not open the older preferences";
    const QRect shown = x().settledGeometry(preferences->id);
    waitForStillScreen(shown);
    ASSERT_TRUE(takesAPressAt(preferences->id, shown.topLeft() + QPoint(280, 310)))
        << "the preferences are not under the hand";
    x().drag(shown.topLeft() + QPoint(280, 310), QPoint(2000, 500), 30);
    // The bar by its grip onto the right monitor.
    ASSERT_TRUE(takesAPressAt(bar->id, bar->geometry.topLeft() + QPoint(14, 192))) << "the bar is not under the hand";
    x().drag(bar->geometry.topLeft() + QPoint(14, 192), QPoint(1700, 400), 30);
    const QRect right(1280, 0, 1280, 800);
    // Where the drags end: a loaded program may hold still in the middle of one for longer than
    // a settled geometry waits.
    const auto endsOnTheRight = [&](XWindowId window, QPoint inside) {
        x().waitUntil([&] { return right.contains(x().geometry(window).topLeft() + inside); }, 10s);
        return right.contains(x().settledGeometry(window).topLeft() + inside);
    };
    ASSERT_TRUE(endsOnTheRight(bar->id, QPoint(10, 170))) << "the drag did not take the bar onto the right monitor";
    ASSERT_TRUE(right.contains(x().settledGeometry(torn->id))) << "the torn-off window is not on the right monitor";
    ASSERT_TRUE(endsOnTheRight(preferences->id, QPoint()) && right.contains(x().geometry(preferences->id)))
        << "the preferences are not on the right monitor";
    x().movePointer(QPoint(600, 600));

    ASSERT_TRUE(xrandr({"--delmonitor", "RIGHT"}));
    const QRect left(0, 0, 1280, 800);
    auto row = [&] {
        const QRect g = x().geometry(bar->id);
        return QRect(g.x() + 10, g.y() + 170, 740, 44);
    };
    EXPECT_TRUE(x().waitUntil([&] { return left.contains(row()); }, 10s))
        << "the bar's row stays at " << row().x() << "," << row().y() << ", on no monitor";
    EXPECT_TRUE(x().waitUntil([&] { return left.contains(x().geometry(torn->id)); }, 10s))
        << "the torn-off window stays at " << x().geometry(torn->id).x() << "," << x().geometry(torn->id).y();
    EXPECT_TRUE(x().waitUntil([&] { return left.contains(x().geometry(preferences->id)); }, 10s))
        << "the preferences stay at " << x().geometry(preferences->id).x() << "," << x().geometry(preferences->id).y();
    const QImage back = waitForScreen([&](const QImage& s) { return image::spread(s, row()) > 60; }, 5s, "back");
    EXPECT_GT(image::spread(back, row()), 60) << "the bar does not show on the monitor left";
}

// The plate of sliders the bar shows open at the start, its grip dragged to the other end of the
// screen before the hand went over the stage buttons: the plate opens on the side of the row the
// screen has room on (above a row along the bottom, below a row along the top), not hanging off
// the screen's edge.
struct PlateDrag {
    const char* name;
    QSize screen;
    int rowTop;         // where the hand takes the row's top, in pixels from the screen's top
    bool plateAbove;    // where the plate shows once the hand let go
    QPoint panel;       // the panel's place, clear of where the plate shows
};

class PlateAfterADrag : public OlderBarHandling, public ::testing::WithParamInterface<PlateDrag> {};

TEST_P(PlateAfterADrag, ThePlateOpensOnTheSideOfTheRowThatIsOnTheScreen) {
    const PlateDrag c = GetParam();
    startDesktop({.screen = c.screen});
    ASSERT_NO_FATAL_FAILURE(showTheBar(c.panel));
    // By the grip (the hand never passes over the stage buttons, which would open the plate anew).
    const QPoint grip(14, 192);
    const QPoint to(bar->geometry.x() + grip.x(), c.rowTop + 25);
    x().drag(bar->geometry.topLeft() + grip, to, 20);
    const QRect moved = x().settledGeometry(bar->id);
    ASSERT_LT(std::abs(moved.y() + 167 - c.rowTop), 3) << "the bar's row is at " << moved.y() + 167;
    // The sliders' band: above the row (0 to 167 from the window's top) or below it (217 to 384).
    const QRect plate = QRect(moved.x() + 150, moved.y() + (c.plateAbove ? 12 : 229), 385, 150);
    ASSERT_TRUE(QRect(QPoint(0, 0), c.screen).contains(plate)) << "the case's plate is off the screen";
    const QImage after = waitForScreen([&](const QImage& s) { return image::spread(s, plate) > 60; }, 5s, "dragged");
    EXPECT_GT(image::spread(after, plate), 60) << "no plate " << (c.plateAbove ? "above" : "below") << " the row";
}

INSTANTIATE_TEST_SUITE_P(Ends, PlateAfterADrag,
                         ::testing::Values(PlateDrag{"FromTheTopToTheBottom", QSize(1280, 800), 720, true, {20, 200}},
                                           PlateDrag{"FromTheBottomToTheTop", QSize(800, 600), 20, false, {540, 380}}),
                         [](const ::testing::TestParamInfo<PlateDrag>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
