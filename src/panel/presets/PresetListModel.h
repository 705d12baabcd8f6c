#pragma once
// The preset list as rows, without widgets: one row per top-level entry and one per member of an
// open folder, in list order, each with what its widget shows. The view makes widgets only for
// the rows in sight (at most maxVisibleItems and the one partly in view at each end) and places
// them by row number, so a single action on a list of thousands costs what it costs on ten.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Uuid.h"
#include "presets/PresetListEntry.h"

namespace nw {

struct PresetRowKey {
    platform::Uuid id;
    bool isGroup = false;
    bool inGroup = false;  // a member of an open folder
    friend bool operator==(const PresetRowKey&, const PresetRowKey&) = default;
};

struct PresetRow {
    PresetRowKey key;
    std::string title;       // the preset's title or the folder's name
    bool collapsed = false;  // folder headers
    friend bool operator==(const PresetRow&, const PresetRow&) = default;
};

class PresetListModel {
public:
    // Row pitch: a row of 24 points and the 4 points between rows, and the 1-point drop strip
    // after the last row.
    static constexpr int kRowHeight = 24;
    static constexpr int kRowPitch = 28;
    static constexpr int kEndStripHeight = 1;

    void setEntries(const std::vector<PresetListEntry>& entries);
    const std::vector<PresetRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    // The first row with the id, where it is shown.
    std::optional<std::size_t> indexOf(const platform::Uuid& id) const;

    // Geometry of the rows in the list's own coordinates (y down), in points.
    static int rowTop(std::size_t row) { return int(row) * kRowPitch; }
    int contentHeight() const { return int(rows_.size()) * kRowPitch + kEndStripHeight; }
    // The rows that lie at least partly within [top, top + height): [first, end).
    struct Range {
        std::size_t first = 0;
        std::size_t end = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    Range rowsWithin(int top, int height) const;

private:
    std::vector<PresetRow> rows_;
};

}  // namespace nw
