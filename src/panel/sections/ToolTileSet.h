#pragma once
// The tiles of one build of a section's tile row, by tool, and the tile under the pointer, which
// outlives the builds (a rebuild under the pointer keeps the hover look).
#include <optional>
#include <utility>
#include <vector>

#include "panel/sections/ToolTile.h"

namespace nw {

template <class Tool>
class ToolTileSet {
public:
    // Forgets the tiles of the previous build (the hovered tool stays).
    void clear() { tiles_.clear(); }
    // A tile for the tool that keeps the hover bookkeeping; `config.onHover` is replaced.
    ToolTile* add(Tool tool, ToolTile::Config config) {
        config.isHovered = hovered_ == tool;
        config.onHover = [this, tool](bool h) {
            if (h) hovered_ = tool;
            else if (hovered_ == tool) hovered_.reset();
        };
        auto* tile = new ToolTile(std::move(config));
        tiles_.emplace_back(tool, tile);
        return tile;
    }
    ToolTile* tile(Tool tool) const {
        for (const auto& [t, tile] : tiles_)
            if (t == tool) return tile;
        return nullptr;
    }
    std::optional<Tool> hovered() const { return hovered_; }

private:
    std::vector<std::pair<Tool, ToolTile*>> tiles_;
    std::optional<Tool> hovered_;
};

}  // namespace nw
