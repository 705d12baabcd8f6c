// The panel's preset list under a hand on the real program, over a list of 41 rows (a folder of
// 10, open, then 30 presets): the wheel over it, a row's and a folder's delete button, a drop
// after scrolling, and the new-folder button on a scrolled list. The pointer stays on the list
// while the rows move under it. Each case then finds the program up, idle and the change stored.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/support/DesktopTest.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

// The panel with only the preset section expanded (writePresetPanel): its list's height in sight.
using namespace presetPanel;
constexpr int kListHeight = 280;
constexpr int kRows = 41;
constexpr QPoint kNewFolderButton{188, 393};
constexpr QPoint kNewPresetButton{217, 393};

class PresetListPointer : public DesktopTest {
protected:
    // Starts the program over the list (a folder of `members`, open, then `presets` presets; no
    // folder without members) and waits until the panel shows it.
    void start(int members = 10, int presets = 30) {
        startDesktop();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_ = platform::Uuid::random();
        for (int i = 0; i < members; ++i) members_.push_back(platform::Uuid::random());
        for (int i = 0; i < presets; ++i) presets_.push_back(platform::Uuid::random());
        NibwiseOptions options;
        options.defaults = [this](platform::UserDefaults& d) {
            writePresetPanel(d);
            SettingsStore settings(&d);
            const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
            PresetGroup folder{folder_, "Folder", false, {}};
            for (std::size_t i = 0; i < members_.size(); ++i)
                folder.presets.push_back({members_[i], "Member " + std::to_string(i + 1), snapshot});
            std::vector<PresetListEntry> entries;
            if (!members_.empty()) entries.push_back(PresetListEntry::group(folder));
            for (std::size_t i = 0; i < presets_.size(); ++i)
                entries.push_back(PresetListEntry::preset({presets_[i], "Preset " + std::to_string(i + 1), snapshot}));
            PresetManager(&d).saveEntries(entries);
        };
        panel_ = startWithPanelDrawn(options);
        ASSERT_FALSE(panel_.isEmpty());
    }

    // The middle of the row shown `row` rows below the list's top with the list scrolled by
    // `offset` pixels, at `x` from the panel's left.
    QPoint rowPoint(int row, int x = kTitleX, int offset = 0) const {
        return panel_.topLeft() + QPoint(x, kListTop + row * kRowPitch - offset + 12);
    }
    // The hover buttons of the row whose middle lies at `y` show on screen.
    bool hoverButtonsAt(const QImage& shot, int y) const {
        return image::spread(shot, QRect(panel_.x() + 184, y - 6, 34, 12)) > 60;
    }
    // Wheel notches paced like a hand, the pointer where it is.
    void wheel(int notches, int button = 5) {
        for (int i = 0; i < notches; ++i) {
            x().click(x_pointer_, button);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The program is up and at rest, quits cleanly, and hands back what it stored.
    std::vector<PresetListEntry> expectUpIdleAndStored() {
        EXPECT_TRUE(nibwise().running()) << nibwise().log();
        if (!nibwise().running()) return {};
        const auto rest = cpuUseAtRest(3s);
        EXPECT_LT(rest.cpuSeconds, 0.15) << "the program keeps working after the pointer stopped";
        EXPECT_TRUE(nibwise().quit()) << nibwise().log();
        return PresetManager(&nibwise().storedDefaults()).loadEntries();
    }
    void movePointer(QPoint at) {
        x_pointer_ = at;
        x().movePointer(at);
    }

    QRect panel_;
    QPoint x_pointer_;
    platform::Uuid folder_;
    std::vector<platform::Uuid> members_;
    std::vector<platform::Uuid> presets_;
};

// The list's top level by id, and as text for a failure's message.
std::vector<platform::Uuid> topLevelIDs(const std::vector<PresetListEntry>& entries) {
    std::vector<platform::Uuid> ids;
    for (const auto& e : entries) ids.push_back(e.id());
    return ids;
}
std::string outline(const std::vector<PresetListEntry>& entries) {
    std::string text;
    for (const auto& e : entries)
        text += (e.isGroup() ? "[" + e.groupValue().name + " of " + std::to_string(e.groupValue().presets.size()) + "]"
                             : e.presetValue().title) + ", ";
    return text;
}

TEST_F(PresetListPointer, TheWheelOverTheListScrollsItAndTheHoverFollowsThePointer) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) return;
    // 30 notches 50 ms apart with the pointer on the fourth row in sight: down, then back up
    // and down again.
    const int pointerRow = 3;
    movePointer(rowPoint(pointerRow));
    wheel(30);
    wheel(12, 4);
    wheel(30);
    ASSERT_TRUE(nibwise().running()) << nibwise().log();
    // At the bottom the last row shows; only the row under the pointer shows its buttons.
    const int bottom = kRows * kRowPitch + 1 - kListHeight;
    const QImage shot = waitForScreen([&](const QImage& s) {
        return hoverButtonsAt(s, rowPoint(pointerRow).y()) && !hoverButtonsAt(s, rowPoint(pointerRow - 1).y()) &&
               !hoverButtonsAt(s, rowPoint(pointerRow + 1).y());
    }, 5s, "scrolled");
    for (int row = 0; row < 10; ++row) {
        const int y = panel_.y() + kListTop + row * kRowPitch + 12 - (bottom % kRowPitch);
        if (y > panel_.y() + kListTop + 4 && std::abs(y - rowPoint(pointerRow).y()) > kRowPitch / 2) {
            EXPECT_FALSE(hoverButtonsAt(shot, y)) << "a row the pointer left still shows its buttons at y " << y;
        }
    }
    const auto stored = expectUpIdleAndStored();
    EXPECT_EQ(stored.size(), 31u) << "the wheel changed the list";
}

TEST_F(PresetListPointer, TheDeleteButtonsOfAFoldersFirstMemberAndOfTheFolderRemoveThem) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) return;
    // The first member's "x", three times: each time the next member moves under the pointer
    // and shows its buttons without the pointer moving.
    movePointer(rowPoint(1));
    const QRect title(rowPoint(1) - QPoint(10, 8), QSize(70, 16));
    for (int i = 0; i < 3; ++i) {
        QImage before;
        ASSERT_TRUE(x().waitUntil([&] { return hoverButtonsAt(before = x().screenshot(), rowPoint(1).y()); }, 5s))
            << "no delete button on the first member (round " << i << ")";
        movePointer(rowPoint(1, kDeleteX));
        x().click(x_pointer_);
        ASSERT_TRUE(x().waitUntil([&] { return image::changed(before, x().screenshot(), title) > 20; }, 5s))
            << "the member stayed (round " << i << ")";
        ASSERT_TRUE(nibwise().running()) << nibwise().log();
    }
    const auto rest = cpuUseAtRest(3s);
    EXPECT_LT(rest.cpuSeconds, 0.15) << "the program keeps working after the pointer stopped";
    // Then the folder's own "x": its members stay, at the top level. The program is ended right
    // after the list shows the change: the change is stored all the same.
    movePointer(rowPoint(0));
    QImage before;
    ASSERT_TRUE(x().waitUntil([&] { return hoverButtonsAt(before = x().screenshot(), rowPoint(0).y()); }, 5s))
        << "no delete button on the folder";
    movePointer(rowPoint(0, kDeleteX));
    x().click(x_pointer_);
    ASSERT_TRUE(x().waitUntil([&] { return image::changed(before, x().screenshot(), title.translated(0, -kRowPitch)) > 20; }, 5s))
        << "the folder stayed";
    ASSERT_TRUE(nibwise().quit()) << nibwise().log();
    const auto stored = PresetManager(&nibwise().storedDefaults()).loadEntries();
    std::vector<platform::Uuid> expected(members_.begin() + 3, members_.end());
    expected.insert(expected.end(), presets_.begin(), presets_.end());
    EXPECT_EQ(topLevelIDs(stored), expected) << outline(stored);
}

// Rows that come under a pointer at rest show their buttons at once, without the pointer moving:
// a short list that grows under the pointer resting on "+", and a row dropped where the pointer
// lets go of it.
TEST_F(PresetListPointer, ARowThatComesUnderTheRestingPointerShowsItsButtonsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(start(0, 3));
    if (IsSkipped()) return;
    // Three rows: the buttons below the list lie 16 points below its last row's bottom; the new
    // preset's row takes their place.
    const QPoint newPreset = panel_.topLeft() + QPoint(kNewPresetButton.x(), kListTop + 3 * kRowPitch + 1 + 16);
    movePointer(newPreset);
    const QImage before = waitForScreen([&](const QImage& s) { return !hoverButtonsAt(s, rowPoint(3).y()); }, 5s);
    x().click(x_pointer_);
    const QImage grown = waitForScreen(
        [&](const QImage& s) { return image::changed(before, s, QRect(rowPoint(3) - QPoint(10, 8), QSize(70, 16))) > 20; },
        5s, "grown");
    ASSERT_GT(image::changed(before, grown, QRect(rowPoint(3) - QPoint(10, 8), QSize(70, 16))), 20)
        << "no new row under the pointer";
    EXPECT_TRUE(x().waitUntil([&] { return hoverButtonsAt(x().screenshot(), rowPoint(3).y()); }, 3s))
        << "the new row under the pointer shows no buttons until the pointer moves";
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(hoverButtonsAt(x().screenshot(), rowPoint(row).y())) << row;

    // "Preset 1" dragged by its title below "Preset 3" and let go there: the pointer now rests on
    // the dropped row, which shows its buttons.
    movePointer(rowPoint(0));
    x().pressButton();
    const QPoint to = rowPoint(3);
    for (int i = 1; i <= 20; ++i) {
        movePointer(rowPoint(0) + (to - rowPoint(0)) * i / 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    x().releaseButton();
    EXPECT_TRUE(x().waitUntil([&] { return hoverButtonsAt(x().screenshot(), to.y()); }, 3s))
        << "the row under the pointer after the drop shows no buttons until the pointer moves";
    const QImage dropped = screenshot("dropped");
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(hoverButtonsAt(dropped, rowPoint(row).y())) << row;
    const auto stored = expectUpIdleAndStored();
    ASSERT_EQ(stored.size(), 4u) << outline(stored);
    EXPECT_EQ(topLevelIDs(stored)[2], presets_[0]) << outline(stored);
}

// A drop after scrolling, the drag kept inside the panel or taken out of its window (where the
// platform's drag takes over) and brought back onto the list.
class PresetListDrop : public PresetListPointer, public ::testing::WithParamInterface<bool> {};

TEST_P(PresetListDrop, ARowDroppedAfterScrollingLandsWhereItWasDropped) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) return;
    movePointer(rowPoint(4));
    wheel(30);
    // At the bottom: the last row is "Preset 30" (row 40), "Preset 23" is row 33.
    const int bottom = kRows * kRowPitch + 1 - kListHeight;
    const QPoint from = rowPoint(40, kTitleX, bottom);
    const QPoint to = rowPoint(33, kTitleX, bottom);
    ASSERT_TRUE(x().waitUntil([&] { return hoverButtonsAt(x().screenshot(), rowPoint(4).y()); }, 5s));
    movePointer(from);
    x().pressButton();
    auto moveTo = [&](QPoint a, QPoint b, int steps) {
        for (int i = 1; i <= steps; ++i) {
            movePointer(a + (b - a) * i / steps);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    };
    if (GetParam()) {
        const QPoint outside(panel_.right() + 120, from.y());
        moveTo(from, outside, 20);
        ASSERT_TRUE(nibwise().waitForLog("Zeile aus dem Fenster gezogen", 5s)) << "the platform's drag did not start";
        moveTo(outside, to, 20);
    } else {
        moveTo(from, to, 20);
    }
    for (int i = 0; i < 5; ++i) {  // the hand settles over the target
        movePointer(to + QPoint(i % 2, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    x().releaseButton();
    ASSERT_TRUE(nibwise().running()) << nibwise().log();
    // The row under the pointer where the drop left it shows its buttons without the pointer moving.
    EXPECT_TRUE(x().waitUntil([&] { return hoverButtonsAt(x().screenshot(), to.y()); }, 3s))
        << "no buttons on the row under the pointer after the drop";
    // Then the wheel again over the list just rebuilt.
    wheel(5, 4);
    const auto stored = expectUpIdleAndStored();
    std::vector<platform::Uuid> expected{folder_};
    expected.insert(expected.end(), presets_.begin(), presets_.begin() + 22);
    expected.push_back(presets_[29]);
    expected.insert(expected.end(), presets_.begin() + 22, presets_.begin() + 29);
    EXPECT_EQ(topLevelIDs(stored), expected) << outline(stored);
}

INSTANTIATE_TEST_SUITE_P(InsideAndOutOfTheWindow, PresetListDrop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OutOfTheWindowAndBack" : "InsideThePanel";
                         });

TEST_F(PresetListPointer, ANewFolderAndANewPresetOnAListScrolledAwayComeIntoViewAndTheFolderTakesTheTypedName) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) return;
    movePointer(rowPoint(2));
    wheel(3);
    x().click(panel_.topLeft() + kNewFolderButton);
    // The new folder's header is the last row, at the bottom of the list in sight, in its name
    // field; typing names it.
    const int bottom = (kRows + 1) * kRowPitch + 1 - kListHeight;
    const QPoint header = rowPoint(kRows, kTitleX, bottom);
    const QImage shown = waitForScreen(
        [&](const QImage& s) { return image::spread(s, QRect(header - QPoint(40, 6), QSize(80, 12))) > 60; }, 5s,
        "new-folder");
    ASSERT_GT(image::spread(shown, QRect(header - QPoint(40, 6), QSize(80, 12))), 60) << "the new folder is not in view";
    x().typeText("Inks\n");
    // Back at the top, "+": the new preset's row comes into view at the bottom.
    movePointer(rowPoint(5));
    wheel(30, 4);
    const QImage top = waitForScreen([&](const QImage& s) { return hoverButtonsAt(s, rowPoint(5).y()); }, 5s);
    x().click(panel_.topLeft() + kNewPresetButton);
    const int end = (kRows + 2) * kRowPitch + 1 - kListHeight;
    const QRect added(rowPoint(kRows + 1, kTitleX, end) - QPoint(10, 8), QSize(70, 16));
    const QImage after = waitForScreen([&](const QImage& s) { return image::changed(top, s, added) > 20; }, 5s, "new-preset");
    EXPECT_GT(image::changed(top, after, added), 20) << "the new preset is not in view";
    const auto stored = expectUpIdleAndStored();
    ASSERT_EQ(stored.size(), 33u);
    ASSERT_TRUE(stored[31].isGroup());
    EXPECT_EQ(stored[31].groupValue().name, "Inks");
    EXPECT_EQ(stored.back().presetValue().title, "Preset 41");
}

}  // namespace
}  // namespace nw::e2e
