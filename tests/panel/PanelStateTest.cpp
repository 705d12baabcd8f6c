// The panel's states, their stored form and the restore table.
#include <gtest/gtest.h>

#include "panel/main/PanelPersistence.h"
#include "panel/main/PanelState.h"
#include "platform/UserDefaults.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::UserDefaults;

// Hiding and showing are paired: floating goes with minimized, a docked panel with collapsed. A
// collapsed panel returns to its last side, or to the right if that is floating. The raw side is 1
// for left, 2 for right and 0 for none.
TEST(PanelState, HideToggleAndDockedSide) {
    struct Case {
        PanelState state, lastDockSide, toggled;
        std::int64_t sideRaw;
    } cases[] = {
        {PanelState::floating, PanelState::dockedLeft, PanelState::minimized, 0},
        {PanelState::dockedLeft, PanelState::dockedLeft, PanelState::collapsed, 1},
        {PanelState::dockedRight, PanelState::dockedRight, PanelState::collapsed, 2},
        {PanelState::collapsed, PanelState::dockedLeft, PanelState::dockedLeft, 1},
        {PanelState::collapsed, PanelState::floating, PanelState::dockedRight, 0},
        {PanelState::minimized, PanelState::dockedRight, PanelState::floating, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hideToggleTarget(c.state, c.lastDockSide), c.toggled) << rawValue(c.state);
        EXPECT_EQ(dockedSideRaw(c.state, c.lastDockSide), c.sideRaw) << rawValue(c.state);
    }
}

// A hidden panel is stored as the state it would come back to: minimized as 0 (floating),
// collapsed as its last side, or as 2 (right) when it has none.
TEST(PanelState, StoredValueNeverCollapsedOrMinimized) {
    EXPECT_EQ(storedPanelStateValue(PanelState::minimized, PanelState::dockedLeft), 0);
    EXPECT_EQ(storedPanelStateValue(PanelState::collapsed, PanelState::dockedLeft), 1);
    EXPECT_EQ(storedPanelStateValue(PanelState::collapsed, PanelState::floating), 2);
    EXPECT_EQ(storedPanelStateValue(PanelState::dockedRight, PanelState::dockedRight), 2);
    // Numbers outside the known states give an empty result; they are not moved to the nearest
    // state.
    EXPECT_FALSE(panelStateFromRaw(5));
    EXPECT_FALSE(panelStateFromRaw(-1));
}

TEST(PanelPersistence, RestoreTable) {
    struct Case {
        const char* name;
        // An empty optional leaves the key unwritten, which is not the same as storing 0: a
        // missing alignment restores to center, while a stored 0 restores to top.
        std::optional<std::int64_t> state, lastSide, alignment;
        std::optional<std::string> screen;
        PanelState expState, expLastSide;
        DockAlignment expAlignment;
        // The screen is stored as text and must read as a number from 1 to 4294967295, the largest
        // 32-bit value. One more, 4294967296, gives no screen instead of wrapping round to 0.
        std::optional<std::uint32_t> expScreen;
    } cases[] = {
        {"fresh", {}, {}, {}, {}, PanelState::floating, PanelState::floating, DockAlignment::center, {}},
        {"collapsed restores its side", 3, 1, {}, {}, PanelState::dockedLeft, PanelState::dockedLeft,
         DockAlignment::center, {}},
        {"collapsed without a side docks right", 3, 0, {}, {}, PanelState::dockedRight, PanelState::floating,
         DockAlignment::center, {}},
        {"minimized floats", 4, 2, 0, {}, PanelState::floating, PanelState::dockedRight, DockAlignment::top, {}},
        {"unknown state floats", 9, 9, 2, {}, PanelState::floating, PanelState::dockedRight, DockAlignment::bottom,
         {}},
        {"alignment 7 centres", 2, 2, 7, {}, PanelState::dockedRight, PanelState::dockedRight, DockAlignment::center,
         {}},
        {"+42 reads 42", 0, 0, {}, "+42", PanelState::floating, PanelState::floating, DockAlignment::center, 42},
        {"0 is no screen", 0, 0, {}, "0", PanelState::floating, PanelState::floating, DockAlignment::center, {}},
        {"negative is no screen", 0, 0, {}, "-3", PanelState::floating, PanelState::floating,
         DockAlignment::center, {}},
        {"letters are no screen", 0, 0, {}, "abc", PanelState::floating, PanelState::floating,
         DockAlignment::center, {}},
        {"leading zeros read as the number", 0, 0, {}, "000000000042", PanelState::floating, PanelState::floating,
         DockAlignment::center, 42},
        {"the largest display number", 0, 0, {}, "4294967295", PanelState::floating, PanelState::floating,
         DockAlignment::center, 4294967295u},
        {"past 32 bits is no screen", 0, 0, {}, "4294967296", PanelState::floating, PanelState::floating,
         DockAlignment::center, {}},
    };
    for (const auto& c : cases) {
        // Each row starts from its own defaults, because a value left by the row before would fill
        // in keys that this row means to be missing.
        test::TempDefaults temp;
        auto& d = UserDefaults::standard();
        if (c.state) d.setInteger(panel_defaults::kPanelState, *c.state);
        if (c.lastSide) d.setInteger(panel_defaults::kLastDockSide, *c.lastSide);
        if (c.alignment) d.setInteger(panel_defaults::kDockAlignment, *c.alignment);
        if (c.screen) d.setString(panel_defaults::kScreenID, *c.screen);
        const auto r = panel_defaults::restore(d);
        EXPECT_EQ(r.state, c.expState) << c.name;
        EXPECT_EQ(r.lastDockSide, c.expLastSide) << c.name;
        EXPECT_EQ(r.alignment, c.expAlignment) << c.name;
        EXPECT_EQ(r.preferredDisplayID, c.expScreen) << c.name;
    }
}

// Saving a collapsed panel whose last side is left writes 1 for both state and side, so the stored
// state is already the one to restore.
TEST(PanelPersistence, SaveWritesThePositionOnlyWhenGiven) {
    test::TempDefaults temp;
    auto& d = UserDefaults::standard();
    panel_defaults::save(d, PanelState::collapsed, PanelState::dockedLeft, DockAlignment::top, std::nullopt);
    EXPECT_EQ(d.integerForKey(panel_defaults::kPanelState), 1);
    EXPECT_EQ(d.integerForKey(panel_defaults::kLastDockSide), 1);
    EXPECT_EQ(d.integerForKey(panel_defaults::kDockAlignment), 0);
    // Asking for the key itself tells a position that was never written from one stored as 0.
    EXPECT_FALSE(d.contains(panel_defaults::kPositionX));
    // The second save goes to the same defaults and does pass a point, which reads back unchanged.
    panel_defaults::save(d, PanelState::floating, PanelState::dockedLeft, DockAlignment::top, platform::Point{300, 200});
    EXPECT_EQ(panel_defaults::storedPosition(d), platform::Point(300, 200));
    // Auto-collapse reads as on before this test has set its key; only the stored false turns it
    // off.
    EXPECT_TRUE(panel_defaults::isAutoCollapseEnabled(d));
    d.setBool(panel_defaults::kAutoCollapse, false);
    EXPECT_FALSE(panel_defaults::isAutoCollapseEnabled(d));
}

}  // namespace
}  // namespace nw
