/*
 * Flattens folders and presets into rows_, then answers lookups and geometry from that one vector,
 * so an index or range holds only until the next setEntries.
 */
#include "panel/presets/PresetListModel.h"

#include <algorithm>

namespace nw {

void PresetListModel::setEntries(const std::vector<PresetListEntry>& entries) {
    rows_.clear();
    for (const auto& e : entries) {
        if (e.isPreset()) {
            rows_.push_back({{e.id(), false, false}, e.presetValue().title, false});
            continue;
        }
        const auto& g = e.groupValue();
        rows_.push_back({{g.id, true, false}, g.name, g.collapsed});
        // Members of a collapsed folder get no row, so indexOf finds nothing for them.
        if (!g.collapsed)
            for (const auto& p : g.presets) rows_.push_back({{p.id, false, true}, p.title, false});
    }
}

std::optional<std::size_t> PresetListModel::indexOf(const platform::Uuid& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key.id == id) return i;
    return std::nullopt;
}

PresetListModel::Range PresetListModel::rowsWithin(int top, int height) const {
    if (rows_.empty() || height <= 0) return {};
    top = std::max(0, top);
    // With ten rows, top 30 and height 60 give first 30 / 28 = 1 and end 89 / 28 + 1 = 4: rows 1
    // to 3.
    const auto first = std::min(rows_.size(), std::size_t(top / kRowPitch));
    // The last row whose top lies above the end of the range.
    const auto end = std::min(rows_.size(), std::size_t((top + height - 1) / kRowPitch) + 1);
    return {first, std::max(first, end)};
}

}  // namespace nw
