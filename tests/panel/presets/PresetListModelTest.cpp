// The preset list's rows without widgets: which rows a list shows, in which order, and which of
// them lie in sight for a scroll position.
#include "panel/presets/PresetListModel.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

using platform::Uuid;

PresetDataSnapshot rowPreset(const std::string& title) { return {Uuid::random(), title, {}}; }

PresetListEntry rowFolder(const std::string& name, bool collapsed, std::vector<PresetDataSnapshot> members) {
    PresetGroup g;
    g.id = Uuid::random();
    g.name = name;
    g.collapsed = collapsed;
    g.presets = std::move(members);
    return PresetListEntry::group(std::move(g));
}

// "P title", "F name" (closed "F+ name"), members indented.
std::vector<std::string> rowOutline(const PresetListModel& model) {
    std::vector<std::string> out;
    for (const auto& r : model.rows())
        out.push_back(std::string(r.key.inGroup ? "  " : "") + (r.key.isGroup ? (r.collapsed ? "F+ " : "F ") : "P ") +
                      r.title);
    return out;
}

TEST(PresetListModelTest, RowsFollowTheListWithOpenFoldersMembersInPlace) {
    const struct {
        const char* name;
        std::vector<PresetListEntry> entries;
        std::vector<std::string> rows;
    } cases[] = {
        {"empty", {}, {}},
        {"top level only", {PresetListEntry::preset(rowPreset("A")), PresetListEntry::preset(rowPreset("B"))}, {"P A", "P B"}},
        {"an open folder between presets",
         {PresetListEntry::preset(rowPreset("A")), rowFolder("Inks", false, {rowPreset("B"), rowPreset("C")}),
          PresetListEntry::preset(rowPreset("D"))},
         {"P A", "F Inks", "  P B", "  P C", "P D"}},
        {"a closed folder hides its members",
         {rowFolder("Inks", true, {rowPreset("B"), rowPreset("C")}), PresetListEntry::preset(rowPreset("D"))}, {"F+ Inks", "P D"}},
        {"an empty open folder", {rowFolder("Empty", false, {})}, {"F Empty"}},
    };
    for (const auto& c : cases) {
        PresetListModel model;
        model.setEntries(c.entries);
        EXPECT_EQ(rowOutline(model), c.rows) << c.name;
        EXPECT_EQ(model.contentHeight(), int(c.rows.size()) * 28 + 1) << c.name;
    }
    // A member is found at its row; a closed folder's member has none.
    const auto open = rowFolder("Inks", false, {rowPreset("B")});
    const auto closed = rowFolder("Shut", true, {rowPreset("C")});
    PresetListModel model;
    model.setEntries({open, closed});
    EXPECT_EQ(model.indexOf(open.groupValue().presets[0].id), 1u);
    EXPECT_EQ(model.indexOf(closed.id()), 2u);
    EXPECT_FALSE(model.indexOf(closed.groupValue().presets[0].id));
}

TEST(PresetListModelTest, OnlyTheRowsWithinTheVisiblePartAreInSight) {
    std::vector<PresetListEntry> entries;
    for (int i = 0; i < 5000; ++i) entries.push_back(PresetListEntry::preset(rowPreset("P" + std::to_string(i))));
    PresetListModel model;
    model.setEntries(entries);
    const struct {
        int top, height;
        PresetListModel::Range range;
    } cases[] = {
        {0, 280, {0, 10}},            // ten rows of 28 points exactly
        {14, 280, {0, 11}},           // half a row scrolled: one more partly in sight
        {28 * 2500, 280, {2500, 2510}},
        {28 * 4995, 280, {4995, 5000}},  // the end: nothing past the last row
        {-20, 280, {0, 10}},          // an overscroll above the top
        {0, 0, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(model.rowsWithin(c.top, c.height), c.range) << c.top << "+" << c.height;
    model.setEntries({});
    EXPECT_EQ(model.rowsWithin(0, 280), (PresetListModel::Range{0, 0}));
}

}  // namespace
}  // namespace nw
