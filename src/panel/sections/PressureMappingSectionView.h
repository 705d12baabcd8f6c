#pragma once
// The pressure-mapping section: three tiles switch mapping on with a curve kind (or off, on the
// active tile), and while the section is expanded and mapping is on, the editor of the chosen
// curve sits below them in a card. Every click and every finished curve edit saves the settings
// and refreshes the pen engine.
#include <optional>
#include <string_view>

#include "panel/sections/SectionView.h"
#include "settings/PressureMapTransferType.h"

namespace nw {

class ToolTile;

enum class PressureCurveType { linear, bezier, parametric, draw };

std::string_view rawValue(PressureCurveType type);
// The tile shown for a stored curve kind.
PressureCurveType curveTypeFor(PressureMapTransferType stored);
// The stored kind a tile chooses; none for parametric, which is never offered.
std::optional<PressureMapTransferType> transferTypeFor(PressureCurveType type);

class PressureMappingSectionView final : public SectionView {
public:
    static constexpr double kEditorHeight = 118;  // pt
    static constexpr PressureCurveType kTiles[3] = {PressureCurveType::linear, PressureCurveType::bezier,
                                                    PressureCurveType::draw};

    PressureMappingSectionView(bool isExpanded, SettingsStore& settings, QWidget* parent = nullptr);

    // The tap rule of the tile of `type`.
    void tapTile(PressureCurveType type);
    // The current build's parts (none while not shown).
    ToolTile* tile(PressureCurveType type) const;
    QWidget* editor() const { return editor_; }
    QWidget* tileRow() const { return tileRow_; }

protected:
    void build(QVBoxLayout& column) override;

private:
    std::optional<PressureCurveType> hoveredType_;
    ToolTile* tiles_[3] = {};
    QWidget* tileRow_ = nullptr;
    QWidget* editor_ = nullptr;
};

}  // namespace nw
