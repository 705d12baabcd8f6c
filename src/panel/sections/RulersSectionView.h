#pragma once
// The rulers section: six tiles choose the overlay's ruler (the active one switches rulers off),
// and while expanded with rulers on, the magnet row sets how strongly the pen is pulled onto it.
// Holding (or right-clicking) the vanishing-point ruler chooses the number of guide rays, the
// Form ruler its French-curve template. Changes of the ruler settings, from here or elsewhere,
// are saved while the section is on screen.
#include <optional>
#include <string>
#include <vector>

#include "panel/controls/PopupMenu.h"
#include "panel/sections/SectionView.h"
#include "panel/sections/ToolTileSet.h"
#include "settings/ToolTypes.h"

namespace nw {

class RulersSectionView final : public SectionView {
public:
    static std::string assetName(RulersToolType tool);
    static std::string toolTip(RulersToolType tool);

    RulersSectionView(bool isExpanded, SettingsStore& settings, std::vector<RulersToolType> rulerTypes,
                      QWidget* parent = nullptr);

    // The user's actions.
    void selectTool(RulersToolType tool);
    void chooseRayCount(RayCount count);
    void chooseForm(BurmesterForm form);
    // The hold and context menu of a tool; empty for tools without one.
    std::vector<PopupMenuEntry> toolMenu(RulersToolType tool);

    // The current build's parts.
    ToolTile* tile(RulersToolType tool) const { return tiles_.tile(tool); }
    QWidget* tileRow() const { return tileRow_; }
    QWidget* magnetRow() const { return magnetRow_; }

protected:
    void build(QVBoxLayout& column) override;

private:
    std::vector<RulersToolType> rulerTypes_;
    ToolTileSet<RulersToolType> tiles_;
    QWidget* tileRow_ = nullptr;
    QWidget* magnetRow_ = nullptr;
};

}  // namespace nw
