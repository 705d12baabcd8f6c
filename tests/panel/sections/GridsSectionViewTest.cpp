// The Frame and Grid section driven through its widgets: what it shows for the stored settings,
// what each control writes, that every edit is saved (and how often), and that the overlay and
// the pen follow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <limits>

#include "app/OverlayBridge.h"
#include "engine/AlgorithmState.h"
#include "overlay/FrameInteraction.h"
#include "overlay/GridLattice.h"
#include "platform/UserDefaults.h"
#include "platform/WindowList.h"
#include "platform/input/PenSampleSource.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "panel/sections/support/GridsSectionFixture.h"

namespace nw {
namespace {

using platform::Point;
using platform::Size;

// Adds nothing to the fixture beyond a suite name. The tests count on its starting state: both
// guides off, the frame at (200, 200) with a size of 400 x 300, and a grid cell of 16. The
// expected numbers below are worked out from these where a test sets nothing else.
class GridsSectionTest : public test::GridsSectionFixture {};

// ---- switches and cards --------------------------------------------------------------------------

TEST_F(GridsSectionTest, TheCardsFollowTheTwoSwitches) {
    // All four combinations are tried, so a card tied to the wrong switch, or to both, fails in at
    // least one of them.
    struct Case {
        bool frame, grid;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        settings->setFrameEnabled(c.frame);
        settings->setGridEnabled(c.grid);
        open(false);  // collapsed: the same blocks
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << ", grid " << c.grid);
        EXPECT_EQ(tile("Frame")->isLit(), c.frame);
        EXPECT_EQ(tile("Grid")->isLit(), c.grid);
        EXPECT_EQ(shown("frameCard"), c.frame);
        EXPECT_EQ(shown("gridCard"), c.grid);
        // The order is compared only when both cards are shown; a hidden widget takes no part in
        // the layout, so its position would mean nothing.
        if (c.frame && c.grid) {
            EXPECT_LT(child("frameCard")->y(), child("gridCard")->y());
        }
        EXPECT_EQ(saves, 0);  // opening saves nothing
    }
}

// Starts with both guides off and clicks one tile at a time, reading back the store, the saved
// defaults and the widgets, so that a click which reaches only some of them is noticed.
TEST_F(GridsSectionTest, EachTileSwitchesItsGuideAloneAndSaves) {
    open();
    clickTile("Grid");
    EXPECT_TRUE(settings->gridEnabled());
    EXPECT_FALSE(settings->frameEnabled());
    EXPECT_TRUE(stored().boolForKey("gridEnabled"));
    EXPECT_TRUE(tile("Grid")->isLit());
    EXPECT_TRUE(shown("gridCard"));
    EXPECT_FALSE(shown("frameCard"));
    // The tile's own save and the grid watcher's.
    EXPECT_EQ(saves, 2);

    // Written while the frame card is still hidden. The card has to show these values when it
    // appears, not those from when the section was opened.
    settings->setFramePaddingLeft(30);
    settings->setFrameGuideType(8);
    // Three clicks go on, off, on. The odd count leaves the frame enabled, and the padding and
    // guide must have survived the switching off in between.
    clickTile("Frame");
    clickTile("Frame");
    clickTile("Frame");
    EXPECT_TRUE(settings->frameEnabled());
    EXPECT_TRUE(stored().boolForKey("frameEnabled"));
    EXPECT_EQ(text("paddingHorizontal"), "30");
    EXPECT_EQ(child<PopUpMenuButton>("guideMenu")->title(), "Golden Spiral");
    EXPECT_TRUE(settings->gridEnabled());
}

// ---- frame size ------------------------------------------------------------------------------------

TEST_F(GridsSectionTest, SizeFieldsKeepTheCornerAndTheirRange) {
    // The typed values show a range of 50 to 9999 for both fields, and a size stored with a
    // fraction is cut, not rounded: 400.7 reads "400".
    settings->setFrameEnabled(true);
    settings->setFrameBoundsSize({400.7, 300});
    open();
    EXPECT_EQ(text("W"), "400");
    struct Case {
        const char* field;
        const char* typed;
        Size expected;
    };
    // The cases build on each other, as the size is not reset between them. "abc" therefore has to
    // leave the 9999 of the case before it, and the height cases expect that width to stay.
    const Case cases[] = {
        {"W", "20", {50, 300}},     {"W", "12000", {9999, 300}}, {"W", "abc", {9999, 300}},
        {"H", "640", {9999, 640}},  {"H", "-3", {9999, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
        type(c.field, c.typed);
        EXPECT_EQ(settings->frameBoundsSize(), c.expected);
        // Resizing must grow or shrink the frame away from its origin; the corner at (200, 200)
        // stays put even when the size is clamped.
        EXPECT_EQ(settings->frameBoundsOrigin(), Point(200, 200));
        EXPECT_EQ(stored().doubleForKey("frameBoundsWidth"), c.expected.width);
        EXPECT_EQ(stored().doubleForKey("frameBoundsHeight"), c.expected.height);
    }
    // The overlay draws the frame where the store has it.
    const auto drawn = frameRectInView(overlay());
    EXPECT_EQ(drawn.width(), 9999);
    EXPECT_EQ(drawn.height(), 50);
}

// A drag saves when the number changes, not for every pointer move, and the defaults file is
// written once for the whole drag.
TEST_F(GridsSectionTest, ADragSavesPerStepAndWritesTheFileOnce) {
    // What the fixture left to save is written first (on the writer thread, when the clock says).
    clock.advance(1.0);
    // Draining runs the work that the advanced clock made due, and the wait then lets the writer
    // thread finish. In the other order a leftover write could still land while the drag's writes
    // are being counted.
    platform::MainQueue::drain();
    platform::UserDefaults::waitForHandedSaves();
    // From here every save of the test runs on the main queue, and a write of the settings' own
    // file (a new file each time: it is replaced whole) is counted; other domains' saves are not.
    const std::string file = stored().filePath();
    // Device and inode together identify the file. A missing file gives a pair of zeros, so
    // creating it counts as a change, while a file that is missing both before and after does not.
    const auto fileIdentity = [&file] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? std::pair(st.st_dev, st.st_ino) : std::pair(dev_t{}, ino_t{});
    };
    int writes = 0;
    // The requested delay is ignored and the work is queued at once, so the test needs no clock
    // for it. The closure refers to locals of this test, which is why the scheduler is taken out
    // again further down.
    platform::UserDefaults::setFlushScheduler([&](double, std::function<void()> work) {
        platform::MainQueue::async([&, work = std::move(work)] {
            // The identity is taken right before and right after the work, on the same queue, so a
            // replaced file is credited to this piece of work.
            const auto before = fileIdentity();
            work();
            if (fileIdentity() != before) ++writes;
        });
    });
    settings->setFrameEnabled(true);
    open();
    // Enabling the frame and opening the section may have caused writes of their own; the count
    // has to start with the drag.
    writes = 0;
    // 3 pt of travel before the scrub starts, then a whole number per point; the moves between
    // whole numbers change nothing.
    drag("W", {1, 2, 4, 4.2, 4.4, 5, 5.2, 6});
    // Removed before the counter and the file name it refers to go out of scope; a later flush
    // through it would touch dead locals.
    platform::UserDefaults::setFlushScheduler({});
    // The width is 400 plus the full travel of 6. The 3 pt before the scrub starts are not
    // subtracted: the move to 4 gives 404, 5 gives 405 and 6 gives 406.
    EXPECT_EQ(settings->frameBoundsSize().width, 406);
    // Steps 404, 405 and 406 and the drag's end are reported by the field, the size watcher
    // saves once after them.
    EXPECT_EQ(saves, 3 + 1 + 1);
    // Five saves end in one replaced file, so saving often during a drag does not mean writing
    // often.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored().doubleForKey("frameBoundsWidth"), 406);
}

// ---- padding ---------------------------------------------------------------------------------------

TEST_F(GridsSectionTest, PaddingFieldsAndTheirRangesFollowModeAndFrame) {
    settings->setFrameEnabled(true);
    struct Case {
        const char* name;
        std::int64_t mode;
        Size frame;
        double left, right;
        std::vector<const char*> visible;
        const char* field;
        std::int64_t upper;
    };
    // The upper limit always leaves 10 pt inside the frame. Per axis the rest is split between
    // both sides: (400 - 10) / 2 = 195, (300 - 10) / 2 = 145, (50 - 10) / 2 = 20. Per side, the
    // opposite padding is taken off instead: 400 - 10 - 380 = 10 on the left and 400 - 10 - 0 =
    // 390 on the right. A stored mode of 2 behaves as per axis.
    const Case cases[] = {
        {"per axis", 0, {400, 300}, 0, 0, {"paddingHorizontal", "paddingVertical"}, "paddingHorizontal", 195},
        {"per axis, vertical", 0, {400, 300}, 0, 0, {"paddingHorizontal", "paddingVertical"}, "paddingVertical", 145},
        {"smallest frame", 0, {50, 300}, 0, 0, {"paddingHorizontal", "paddingVertical"}, "paddingHorizontal", 20},
        {"other stored mode", 2, {400, 300}, 0, 0, {"paddingHorizontal", "paddingVertical"}, "paddingHorizontal", 195},
        {"per side", 1, {400, 300}, 0, 380, {"paddingLeft", "paddingTop", "paddingRight", "paddingBottom"},
         "paddingLeft", 10},
        {"per side, right", 1, {400, 300}, 0, 380, {"paddingLeft", "paddingTop", "paddingRight", "paddingBottom"},
         "paddingRight", 390},
    };
    const char* all[] = {"paddingHorizontal", "paddingVertical", "paddingLeft", "paddingTop", "paddingRight",
                         "paddingBottom"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setFramePaddingMode(c.mode);
        // The size goes in before the paddings because they are clamped to the frame: 0 and 380
        // fit a width of 400 but not one of 50.
        settings->setFrameBoundsSize(c.frame);
        settings->setFramePaddingPair(SettingsStore::PaddingAxis::horizontal, c.left, c.right);
        open();
        // Goes through all six fields, not just the expected ones, so a field that wrongly stays
        // visible fails as well.
        for (const char* f : all)
            EXPECT_EQ(shown(f), std::find_if(c.visible.begin(), c.visible.end(), [f](const char* v) {
                                    // Compared by text, since two equal string literals need not
                                    // share an address.
                                    return std::string(v) == f;
                                }) != c.visible.end())
                << f;
        EXPECT_EQ(field(c.field)->range().lower, 0);
        EXPECT_EQ(field(c.field)->range().upper, c.upper);
        EXPECT_EQ(tile("paddingMode")->isLit(), c.mode == 1);
        // The tip names what a click will do, so it is the opposite of the current mode.
        EXPECT_EQ(tile("paddingMode")->toolTip(), c.mode == 1 ? "Use one value per axis" : "Set each side separately");
    }
}

// A per-axis field writes both of its sides. 500 is clamped to (400 - 10) / 2 = 195 and stored on
// the left and on the right.
TEST_F(GridsSectionTest, TypedPaddingsAreClampedAndShownWhole) {
    settings->setFrameEnabled(true);
    open();
    type("paddingHorizontal", "500");
    EXPECT_EQ(settings->framePaddingLeft(), 195);
    EXPECT_EQ(settings->framePaddingRight(), 195);
    EXPECT_EQ(stored().doubleForKey("framePaddingRight"), 195);
    // Only the top is set here, past the widgets. The vertical field shows the top's value, cut to
    // 12, and typing 40 afterwards brings the bottom into line too.
    settings->setFramePaddingTop(12.7);
    // The write came from outside the section, so its widgets need a turn to catch up before their
    // text is read.
    settle();
    EXPECT_EQ(text("paddingVertical"), "12");
    type("paddingVertical", "40");
    EXPECT_EQ(settings->framePaddingTop(), 40);
    EXPECT_EQ(settings->framePaddingBottom(), 40);
    // The inner rectangle the overlay draws the guides in.
    EXPECT_EQ(settings->frameInnerRect(), platform::Rect(395, 240, 10, 220));
}

// Switching per side to per axis halves each pair's sum; both sides are written together, so the
// first is not clamped against the old value of the second (0 | 380 used to become 10 | 190).
TEST_F(GridsSectionTest, SwitchingThePaddingModeConvertsThePaddings) {
    settings->setFrameEnabled(true);
    struct Case {
        const char* name;
        std::int64_t mode;
        double left, right, top, bottom;
        std::int64_t newMode;
        double newLeft, newRight, newTop, newBottom;
    };
    // From per side, each new value is the mean of its pair: (0 + 380) / 2 = 190, and (10 + 15) /
    // 2 = 12.5 with the half kept in the store. From per axis, the left and top values are copied
    // to their opposite sides, so 20 | 0 becomes 20 | 20. From a mode that is neither 0 nor 1 the
    // click goes to per side and leaves all four values alone.
    const Case cases[] = {
        {"per side, lopsided", 1, 0, 380, 0, 280, 0, 190, 190, 140, 140},
        {"per side, halves", 1, 10, 15, 4, 4, 0, 12.5, 12.5, 4, 4},
        {"per axis", 0, 20, 20, 30, 30, 1, 20, 20, 30, 30},
        {"per axis, unequal", 0, 20, 0, 30, 0, 1, 20, 20, 30, 30},
        {"other mode", 2, 20, 5, 30, 7, 1, 20, 5, 30, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setFramePaddingMode(c.mode);
        settings->setFramePaddingPair(SettingsStore::PaddingAxis::horizontal, c.left, c.right);
        settings->setFramePaddingPair(SettingsStore::PaddingAxis::vertical, c.top, c.bottom);
        open();
        clickTile("paddingMode");
        EXPECT_EQ(settings->framePaddingMode(), c.newMode);
        EXPECT_EQ(settings->framePaddingLeft(), c.newLeft);
        EXPECT_EQ(settings->framePaddingRight(), c.newRight);
        EXPECT_EQ(settings->framePaddingTop(), c.newTop);
        EXPECT_EQ(settings->framePaddingBottom(), c.newBottom);
        EXPECT_EQ(stored().integerForKey("framePaddingMode"), c.newMode);
        EXPECT_EQ(stored().doubleForKey("framePaddingLeft"), c.newLeft);
        EXPECT_EQ(stored().doubleForKey("framePaddingRight"), c.newRight);
        // The right field exists for the user only in per-side mode, so its visibility shows that
        // the rows followed the new mode.
        EXPECT_EQ(shown("paddingRight"), c.newMode == 1);
    }
    EXPECT_EQ(text("paddingLeft"), "20");
    // The halves are shown whole.
    settings->setFramePaddingMode(1);
    // The sum of 25 gives 12.5 per side; the field reads "12" although the store keeps the half.
    settings->setFramePaddingPair(SettingsStore::PaddingAxis::horizontal, 10, 15);
    open();
    clickTile("paddingMode");
    EXPECT_EQ(text("paddingHorizontal"), "12");
}

// ---- placing the frame -------------------------------------------------------------------------

TEST_F(GridsSectionTest, FillCoversTheUsableAreaOfTheFramesDisplay) {
    using platform::FakeScreen;
    using platform::Rect;
    // The expected origin is measured down from the top of the first display, whereas the screens
    // and the pointer are given with y growing upwards.
    struct Case {
        const char* name;
        std::vector<FakeScreen> screens;
        Point frameOrigin;
        Point pointer;  // screen coordinates
        Point origin;
        Size size;
    };
    // The first rectangle is the whole display, the second its usable area. The usable area ends
    // at 70 + 805 = 875 of 900, which leaves 25 at the top; that is the y of 25 expected after
    // "Fill".
    const FakeScreen dockBottom{{0, 0, 1440, 900}, {0, 70, 1440, 805}, 1, "Main"};
    const FakeScreen dockLeft{{0, 0, 1440, 900}, {70, 0, 1370, 875}, 1, "Main"};
    // Display 2 to the right of display 1, tops aligned in display space.
    const FakeScreen right{{1440, -180, 1920, 1080}, {1440, -180, 1920, 1055}, 2, "Right"};
    // The frame is 400 wide. At x = 1300 it has 140 on the first display and 260 on the second, so
    // the second wins. At x = 1240 it has 200 on each and the first wins, even with the pointer on
    // the second. The pointer decides only when the frame touches no display.
    const Case cases[] = {
        {"dock at the bottom", {dockBottom}, {200, 200}, {10, 10}, {0, 25}, {1440, 805}},
        {"dock at the left", {dockLeft}, {200, 200}, {10, 10}, {70, 25}, {1370, 875}},
        {"larger part on the second", {dockBottom, right}, {1300, 100}, {10, 10}, {1440, 25}, {1920, 1055}},
        {"equal parts: the first", {dockBottom, right}, {1240, 100}, {2000, 500}, {0, 25}, {1440, 805}},
        {"on no display: under the pointer", {dockBottom, right}, {-5000, -5000}, {2000, 500}, {1440, 25},
         {1920, 1055}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeScreens::install(c.screens);
        platform::UIEvent::simulateMouseLocation(c.pointer);
        settings->setFrameEnabled(true);
        // The "Fill" of the case before has moved and resized the frame, so both are set again;
        // the overlap with the displays depends on them.
        settings->setFrameBoundsOrigin(c.frameOrigin);
        settings->setFrameBoundsSize({400, 300});
        open();
        clickTile("Fill");
        EXPECT_EQ(settings->frameBoundsOrigin(), c.origin);
        EXPECT_EQ(settings->frameBoundsSize(), c.size);
        EXPECT_EQ(stored().doubleForKey("frameBoundsOriginY"), c.origin.y);
        EXPECT_GE(saves, 1);
    }
    // The simulated pointer is shared by the whole process and would otherwise still be in place
    // for later tests.
    platform::UIEvent::simulateMouseLocation(std::nullopt);
}

TEST_F(GridsSectionTest, DrawArmsTheOverlayAndFillOrSnapDisarmIt) {
    settings->setFrameEnabled(true);
    // A provider that returns an empty list is different from having none: "Snap" stays clickable,
    // it just finds no window.
    platform::WindowList::setProvider([] { return std::vector<platform::WindowInfo>{}; });
    open();
    clickTile("Draw");
    clickTile("Draw");  // stays armed
    EXPECT_TRUE(overlay().frameDrawPending);
    // Arming touches the overlay alone. The stored frame and the save count stay as they were
    // until something is drawn.
    EXPECT_EQ(overlay().frameInteractionMode, FrameInteractionMode::drawing);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(settings->frameBoundsOrigin(), Point(200, 200));

    clickTile("Snap");  // this program is frontmost in tests: nothing else changes
    // "Snap" has to end the pending draw even though it finds no window to place the frame on;
    // otherwise the next drag on the overlay would still draw a frame.
    EXPECT_FALSE(overlay().frameDrawPending);
    EXPECT_EQ(overlay().frameInteractionMode, FrameInteractionMode::none);
    EXPECT_EQ(settings->frameBoundsOrigin(), Point(200, 200));

    clickTile("Draw");
    clickTile("Fill");
    EXPECT_FALSE(overlay().frameDrawPending);
    EXPECT_EQ(settings->frameBoundsOrigin(), Point(0, 25));  // the fixture's 1920 x 1080 display
    EXPECT_EQ(settings->frameBoundsSize(), Size(1920, 1055));

    // Without an overlay "Draw" and "Snap" do nothing and "Fill" still fills.
    PanelHost::shared().overlayView = {};
    // Moved away from where "Fill" left it, so that doing nothing (300, 300) and filling (0, 25)
    // can be told apart.
    settings->setFrameBoundsOrigin({300, 300});
    clickTile("Draw");
    clickTile("Snap");
    EXPECT_EQ(settings->frameBoundsOrigin(), Point(300, 300));
    clickTile("Fill");
    EXPECT_EQ(settings->frameBoundsOrigin(), Point(0, 25));
    // The provider is process-wide, so it is removed for the tests that follow.
    platform::WindowList::setProvider(nullptr);
}

// Where the desktop lists no windows (Wayland) "Snap" cannot act: it is disabled and says why.
TEST_F(GridsSectionTest, SnapWithoutAWindowListIsDisabledWithTheReason) {
    settings->setFrameEnabled(true);
    // With no provider and a reason set, the tile has to be disabled and carry the reason, word
    // for word, as its tool tip.
    platform::WindowList::setProvider(nullptr);
    platform::WindowList::setUnavailableReason("Wayland does not tell other programs where their windows are.");
    open();
    auto* snap = child<SectionTile>("Snap");
    EXPECT_FALSE(snap->isEnabled());
    EXPECT_EQ(snap->toolTip().toStdString(), "Wayland does not tell other programs where their windows are.");
    // The other two ways of placing the frame need no window list and must stay usable.
    EXPECT_TRUE(child<SectionTile>("Fill")->isEnabled());
    EXPECT_TRUE(child<SectionTile>("Draw")->isEnabled());
    platform::WindowList::setUnavailableReason({});
}

// ---- watchers --------------------------------------------------------------------------------------

TEST_F(GridsSectionTest, ChangesFromElsewhereAreSavedOncePerWatchedSetting) {
    settings->setFrameEnabled(true);
    // Chosen to fit a 400 x 300 frame but not the 110 x 60 one further down, so that shrinking the
    // frame changes all four paddings.
    settings->setFramePaddingPair(SettingsStore::PaddingAxis::horizontal, 100, 100);
    settings->setFramePaddingPair(SettingsStore::PaddingAxis::vertical, 50, 50);
    open();
    // The expected number is one save per watched setting whose value differs at the end of the
    // turn, however many writes led there.
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> change;
        int saves;
    };
    // State carries over from case to case. "Moved and back" returns to (270, 210), which is where
    // the case before it left the frame, so the watcher sees no change and nothing is saved.
    const Case cases[] = {
        {"equal write", [](SettingsStore& s) { s.setFrameBoundsOrigin({200, 200}); }, 0},
        {"moved by the overlay's handle", [](SettingsStore& s) { s.setFrameBoundsOrigin({250, 210}); }, 1},
        {"moved twice in one turn", [](SettingsStore& s) {
             s.setFrameBoundsOrigin({260, 210});
             s.setFrameBoundsOrigin({270, 210});
         }, 1},
        {"moved and back in one turn", [](SettingsStore& s) {
             s.setFrameBoundsOrigin({10, 10});
             s.setFrameBoundsOrigin({270, 210});
         }, 0},
        // The size and the four clamped paddings.
        {"shrunk past the paddings", [](SettingsStore& s) { s.setFrameBoundsSize({110, 60}); }, 5},
        {"grid cell size", [](SettingsStore& s) { s.setGridSize(40); }, 1},
        {"unwatched settings", [](SettingsStore& s) {
             s.setGridSnapEnabled(true);
             s.setGridOpacity(0.8);
             s.setFrameAlpha(0.2);
             s.setFrameColorR(0.5);
             s.setFrameActiveDisplayID(7);
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saves = 0;
        c.change(*settings);
        // Ends the turn: the watchers report here, which is why two moves before it count as one.
        settle();
        EXPECT_EQ(saves, c.saves);
    }
    EXPECT_EQ(stored().doubleForKey("frameBoundsOriginX"), 270);
    // The shrunk width of 110 leaves (110 - 10) / 2 = 50 for each side, down from 100.
    EXPECT_EQ(stored().doubleForKey("framePaddingLeft"), 50);
    EXPECT_EQ(stored().doubleForKey("gridSize"), 40);
}

// ---- grid card -------------------------------------------------------------------------------------

TEST_F(GridsSectionTest, GridCardModesChipsAndFields) {
    settings->setGridEnabled(true);
    open();
    EXPECT_TRUE(tile("pixelMode")->isLit());
    EXPECT_FALSE(tile("divisionsMode")->isLit());
    EXPECT_TRUE(tile("preset16")->isLit());
    EXPECT_EQ(text("cellSize"), "16");
    EXPECT_EQ(text("pixelSubGrid"), "Off");
    // The fields of the two size modes take turns; columns belong to divisions and stay hidden
    // while pixel mode is on.
    EXPECT_FALSE(shown("columns"));

    clickTile("pixelMode");  // already lit
    EXPECT_EQ(saves, 0);

    clickTile("preset32");
    EXPECT_EQ(settings->gridSize(), 32);
    EXPECT_EQ(stored().doubleForKey("gridSize"), 32);
    EXPECT_TRUE(tile("preset32")->isLit());
    EXPECT_FALSE(tile("preset16")->isLit());
    saves = 0;
    clickTile("preset32");  // saved again, nothing changes
    // The one save is the chip's own. The cell size is already 32, so the watcher, which would add
    // a second save after a real change, stays quiet.
    EXPECT_EQ(saves, 1);

    clickTile("divisionsMode");
    EXPECT_EQ(settings->gridSizeMode(), 1);
    EXPECT_TRUE(shown("columns"));
    EXPECT_FALSE(shown("cellSize"));
    EXPECT_FALSE(shown("preset8"));
    // Changing the mode must not disturb the cell size, so that going back to pixel mode finds the
    // old grid.
    EXPECT_EQ(settings->gridSize(), 32);

    // Columns are held to 1 to 64 and the sub-grid to at most 10. A sub-grid of 1 divides nothing
    // and is therefore shown as "Off", though 1 is what gets stored.
    const std::tuple<const char*, const char*, const char*, std::int64_t, const char*> typed[] = {
        {"columns", "100", "gridDivisionsX", 64, "64"},  {"columns", "0", "gridDivisionsX", 1, "1"},
        {"rows", "12", "gridDivisionsY", 12, "12"},      {"divisionsSubGrid", "1", "subGridDivisions", 1, "Off"},
        {"divisionsSubGrid", "3", "subGridDivisions", 3, "3"}, {"divisionsSubGrid", "11", "subGridDivisions", 10, "10"},
    };
    for (const auto& [f, t, key, value, display] : typed) {
        SCOPED_TRACE(std::string(f) + " <- " + t);
        type(f, t);
        EXPECT_EQ(stored().integerForKey(key), value);
        EXPECT_EQ(text(f), display);
    }
    EXPECT_EQ(text("pixelSubGrid"), "10");  // the same setting in the other mode's row

    // An unknown mode lights neither tile but shows the divisions fields. Since the pixel tile is
    // not lit, a click on it counts and stores 0.
    settings->setGridSizeMode(2);
    settle();
    EXPECT_FALSE(tile("pixelMode")->isLit());
    EXPECT_FALSE(tile("divisionsMode")->isLit());
    EXPECT_TRUE(shown("columns"));
    clickTile("pixelMode");
    EXPECT_EQ(settings->gridSizeMode(), 0);
    type("cellSize", "2000");
    EXPECT_EQ(settings->gridSize(), 1000);
    // The field cuts 16.5 to "16", yet no chip may light up: the chips go by the stored value, not
    // by the text in the field.
    settings->setGridSize(16.5);
    settle();
    EXPECT_EQ(text("cellSize"), "16");
    for (const char* chip : {"preset8", "preset16", "preset24", "preset32", "preset48", "preset64"})
        EXPECT_FALSE(tile(chip)->isLit()) << chip;
}

TEST_F(GridsSectionTest, TheStyleButtonFlipsTheShownStyle) {
    settings->setGridEnabled(true);
    struct Case {
        std::int64_t stored;
        const char* tip;
        std::int64_t after;
    };
    // Only a stored 1 counts as dotted. Any other value, such as 5, is shown as solid, so the
    // click moves on to dotted and stores 1.
    for (const Case c : {Case{0, "Solid lines; click for dotted", 1}, Case{1, "Dotted lines; click for solid", 0},
                         Case{5, "Solid lines; click for dotted", 1}}) {
        settings->setGridStyle(c.stored);
        open();
        EXPECT_EQ(tile("style")->toolTip(), c.tip);
        clickTile("style");
        EXPECT_EQ(settings->gridStyle(), c.after);
        EXPECT_EQ(stored().integerForKey("gridStyle"), c.after);
    }
}

// Snapping on takes the pen from the rulers and the position smoothing; the engine follows.
TEST_F(GridsSectionTest, SnappingSwitchesRulersAndPositionSlotsOff) {
    SmoothingSlotConfiguration slots;
    // Two position slots and one pressure slot, all switched on: snapping has to turn off the
    // first two and leave the third running.
    slots.positionSlots = {SlotAssignment{FilterAlgorithmID::pull, 0.5, true},
                           SlotAssignment{FilterAlgorithmID::kalman, 0.3, true}};
    slots.pressureSlot = SlotAssignment{FilterAlgorithmID::pressureBuffer, 0.4, true};
    settings->setV4SmoothingSlots(slots);
    settings->setRulersEnabled(true);
    settings->setGridEnabled(true);
    settings->savePersistedSettings();
    // Held by reference, so the checks after the click read the engine's current chain and not a
    // copy from before.
    const auto& chain = coordinator->algorithmState.filterChain();
    // Both stages must be running before the click; without this the later check for an empty
    // chain could pass with snapping doing nothing.
    ASSERT_EQ(chain.positionStageNames().size(), 2u);
    open();

    clickTile("snap");
    EXPECT_TRUE(settings->gridSnapEnabled());
    EXPECT_TRUE(tile("snap")->isLit());
    EXPECT_FALSE(settings->rulersEnabled());
    auto expected = slots;
    // The slots are switched off, not removed. Their algorithms and amounts stay in the settings,
    // so the user can turn them on again.
    expected.positionSlots[0].enabled = expected.positionSlots[1].enabled = false;
    EXPECT_EQ(settings->v4SmoothingSlots(), expected);
    EXPECT_TRUE(stored().boolForKey("gridSnapEnabled"));
    EXPECT_FALSE(stored().boolForKey("rulersToggle"));
    EXPECT_TRUE(coordinator->algorithmState.gridSnapEnabled);
    EXPECT_FALSE(coordinator->algorithmState.rulersEnabled);
    EXPECT_TRUE(chain.positionStageNames().empty());
    EXPECT_TRUE(chain.pressureStageName().has_value());

    clickTile("snap");  // off again: nothing is restored
    EXPECT_FALSE(settings->gridSnapEnabled());
    EXPECT_FALSE(settings->rulersEnabled());
    EXPECT_EQ(settings->v4SmoothingSlots(), expected);
    EXPECT_FALSE(coordinator->algorithmState.gridSnapEnabled);

    // With no slot configuration at all, switching snapping on must not create one just to have
    // something to disable.
    settings->setV4SmoothingSlots(std::nullopt);
    clickTile("snap");
    EXPECT_FALSE(settings->v4SmoothingSlots().has_value());
}

// A preset chip and the snap button, then a stroke: the pen lands on the new lattice.
TEST_F(GridsSectionTest, ThePenSnapsToTheGridSetInTheSection) {
    settings->setPowerEnabled(true);
    settings->setFrameEnabled(true);
    settings->setGridEnabled(true);
    overlay_bridge::setEventTapEnabled(*controller, true);
    open();
    clickTile("preset32");
    clickTile("snap");
    // Both ends lie inside the frame, which spans 200 to 600 across and 200 to 500 down, and
    // neither lies on the lattice, so the snapping has something to correct.
    drive(platform::ScriptedPenSource::stroke({230, 240}, {560, 460}, 120));
    std::size_t strokeEvents = 0;
    for (const auto& e : pointerEvents()) {
        // Only the drag events are checked; other pointer events that the stroke causes are passed
        // over.
        if (e.type() != platform::EventType::LeftMouseDragged) continue;
        ++strokeEvents;
        const Point p = e.location();
        // The lattice starts at the frame's corner, not at the screen's: 232 passes because 232 -
        // 200 = 32. A point at 216, which fits the former cell of 16, leaves a remainder of 16 and
        // fails.
        EXPECT_EQ(std::fmod(p.x - 200, 32), 0) << p.x;
        EXPECT_EQ(std::fmod(p.y - 200, 32), 0) << p.y;
    }
    // Guards the loop above, which would pass without checking anything if no drag event arrived.
    EXPECT_GT(strokeEvents, 100u);
}

// ---- composition guide -----------------------------------------------------------------------------

TEST_F(GridsSectionTest, GuideMenuVariantsAndTheOrientRow) {
    settings->setFrameEnabled(true);
    open();
    EXPECT_EQ(child<PopUpMenuButton>("guideMenu")->title(), "None");
    EXPECT_FALSE(shown("guideVariantRow"));
    EXPECT_FALSE(child("guideOrientRow")->isEnabled());
    clickTile("flipH");  // dimmed rows take no clicks
    EXPECT_FALSE(settings->frameGuideFlipH());
    clickTile("pixelRulers");  // works whatever the guide
    EXPECT_TRUE(settings->frameShowRulers());
    EXPECT_TRUE(tile("pixelRulers")->isLit());
    EXPECT_TRUE(stored().boolForKey("frameShowRulers"));

    struct Case {
        const char* menu;
        const char* choice;
        std::int64_t kind, variant;
        std::size_t variants;
        bool orient;
        int saves;  // by the watchers: a kind that resets the variant saves twice
    };
    // Run in sequence on one open section. Going from Rabatement with variant 2 to Phi Grid
    // changes the kind and resets the variant, hence two saves; Grid to Rabatement finds the
    // variant already 0 and saves once. Whether the orient row is enabled depends on the variant
    // as well as the kind: Phi Grid has it off at variant 0 and on at variant 1.
    const Case cases[] = {
        {"guideMenu", "Grid \u00D78", 15, 0, 2, false, 1},
        {"guideMenu", "Rabatement", 7, 0, 3, false, 1},
        {"variantMenu", "Diag + Center", 7, 2, 3, true, 1},
        {"guideMenu", "Phi Grid", 3, 0, 11, false, 2},
        {"variantMenu", "0.382 a", 3, 1, 11, true, 1},
        {"guideMenu", "Phi Grid", 3, 1, 11, true, 0},  // the same kind again keeps the variant
        {"guideMenu", "Golden Spiral", 8, 0, 0, true, 2},
        {"guideMenu", "Ninths", 23, 0, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        saves = 0;
        choose(c.menu, c.choice);
        settle();
        // The list shows in the button's small font, as the row's label, not the toolkit's.
        EXPECT_EQ(menuFont, panelBodyFont());
        EXPECT_EQ(settings->frameGuideType(), c.kind);
        EXPECT_EQ(settings->frameGuideSubVariant(), c.variant);
        EXPECT_EQ(stored().integerForKey("frameGuideType"), c.kind);
        EXPECT_EQ(stored().integerForKey("frameGuideSubVariant"), c.variant);
        // A kind with fewer than two variants offers no choice, so the row is hidden and its menu
        // is not counted.
        EXPECT_EQ(shown("guideVariantRow"), c.variants >= 2);
        if (c.variants >= 2) {
            EXPECT_EQ(menuTitles("variantMenu").size(), c.variants);
        }
        EXPECT_EQ(child("guideOrientRow")->isEnabled(), c.orient);
        EXPECT_EQ(saves, c.saves);
    }

    // An unknown kind leaves the button's title empty instead of claiming "None", and both rows
    // that depend on the kind fall back to hidden or disabled.
    settings->setFrameGuideType(20);  // no item carries it
    settle();
    EXPECT_EQ(child<PopUpMenuButton>("guideMenu")->title(), "");
    EXPECT_FALSE(shown("guideVariantRow"));
    EXPECT_FALSE(child("guideOrientRow")->isEnabled());
}

// The Guides menu opens as a pop-up button's menu: the chosen guide ("None", its first item) over
// the button, the menu at least as wide, wherever the pointer rests.
TEST_F(GridsSectionTest, TheGuideMenuOpensWithTheChosenGuideOverItsButton) {
    settings->setFrameEnabled(true);
    open();
    auto* button = child<PopUpMenuButton>("guideMenu");
    ASSERT_EQ(button->title(), "None");
    // High on the screen: the long menu fits below the button.
    view->move(view->x(), view->y() - button->mapToGlobal(QPoint(0, 0)).y() + 20);
    const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
    // Puts the pointer near the button's right edge and 200 below its top, well away from where
    // the chosen item belongs, so a menu that opens at the pointer fails the checks.
    QCursor::setPos(onScreen.topLeft() + QPoint(button->width() - 4, 200));
    QRect shown, chosen;
    // The click does not return while the menu is open. The timer is set beforehand and fires
    // inside the menu's own event loop, where it measures the menu and closes it so that the test
    // can go on.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        shown = menu->geometry();
        // An action's geometry is relative to the menu, so it is shifted by the menu's corner to
        // be comparable with the button's screen position.
        for (QAction* a : menu->actions())
            if (a->isChecked()) chosen = menu->actionGeometry(a).translated(shown.topLeft());
        menu->close();
    });
    button->click();
    EXPECT_NEAR(chosen.top(), onScreen.top(), 6) << "menu at " << shown.y() << ", item at " << chosen.y() << ", button at " << onScreen.y();
    EXPECT_NEAR(shown.left(), onScreen.left(), 4);
    EXPECT_GE(shown.width(), onScreen.width());
}

TEST_F(GridsSectionTest, FlipsAndRotationStepAndSurviveAnotherKind) {
    settings->setFrameEnabled(true);
    settings->setFrameGuideType(8);  // Golden Spiral: rotatable
    open();
    clickTile("flipH");
    clickTile("flipV");
    EXPECT_TRUE(tile("flipH")->isLit());
    EXPECT_TRUE(stored().boolForKey("frameGuideFlipV"));
    EXPECT_FALSE(shown("rotation"));
    // Four clicks make a full turn. The readout is hidden at 0, which the null entry stands for.
    for (const auto& [rotation, readout] : std::vector<std::pair<std::int64_t, const char*>>{
             {90, "90\u00B0"}, {180, "180\u00B0"}, {270, "270\u00B0"}, {0, nullptr}}) {
        clickTile("rotate");
        EXPECT_EQ(settings->frameGuideRotation(), rotation);
        EXPECT_EQ(stored().integerForKey("frameGuideRotation"), rotation);
        EXPECT_EQ(shown("rotation"), readout != nullptr);
        if (readout) {
            EXPECT_EQ(child<QLabel>("rotation")->text(), QString(readout));
        }
    }
    // Picking another kind must keep both flips and the rotation, which the four clicks have
    // brought back to 0.
    choose("guideMenu", "Fibonacci");
    EXPECT_TRUE(settings->frameGuideFlipH());
    EXPECT_TRUE(settings->frameGuideFlipV());
    EXPECT_EQ(settings->frameGuideTransform(), (FrameGuideTransform{true, true, 0}));

    // Stored rotations of any size step by 90, then keep the remainder with the stored sign.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // The step is added before the remainder is taken: -370 + 90 = -280 stays as it is, and -800 +
    // 90 = -710 leaves -350. Taking the remainder first would turn -370 into -10 and then 80. C++
    // division rounds toward zero, so the remainder keeps the sign.
    for (const auto& [stored, next] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {45, 135}, {-90, 0}, {-45, 45}, {-370, -280}, {-800, -350}, {huge, (huge % 360 + 90) % 360},
             {lowest, (lowest + 90) % 360}, {720, 90}}) {
        // Here the name means the pair's first value and hides the fixture's accessor of the same
        // name inside the loop.
        settings->setFrameGuideRotation(stored);
        settle();
        clickTile("rotate");
        EXPECT_EQ(settings->frameGuideRotation(), next) << stored;
    }
}

}  // namespace
}  // namespace nw
