#pragma once
// The modulation section: six target tiles (position X, Y, XY, pressure, tilt, rotation) over the
// engine's modulation set-up. A click switches a target's slot (a new one is noise, scale, 50 %),
// a sideways drag sets its amount, a hold or a right click chooses noise or grain; while expanded
// every enabled slot has an amount row, the pressure row with its mode button. Every edit writes
// the whole configuration, saves the settings and hands it to the engine.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "panel/controls/PopupMenu.h"
#include "panel/sections/SectionView.h"
#include "settings/ModulationConfiguration.h"

namespace nw {

class AlgorithmToggleButton;
class SymbolButton;

class ModulationSectionView final : public SectionView {
public:
    static std::string title(ModulationTarget target);
    static std::string caption(ModulationTarget target);
    static std::string title(ModulationSource source);
    static std::string_view symbolName(ModulationSource source);
    static std::string title(ModulationMode mode);
    static ModulationMode nextMode(ModulationMode mode);
    static constexpr const char* kModeHelp = "Mode (tap to cycle): Scale \u2192 Add \u2192 Replace";

    ModulationSectionView(bool isExpanded, SettingsStore& settings, QWidget* parent = nullptr);

    std::optional<ModulationSlot> slot(ModulationTarget target) const;
    // The tile's text: the target's title, after the source and an arrow when it has a slot.
    std::string tileLabel(ModulationTarget target) const;

    // The user's actions.
    void setSlotEnabled(bool enabled, ModulationTarget target);
    void setAmount(double amount, ModulationTarget target);
    void chooseSource(ModulationSource source, ModulationTarget target);
    void clearTarget(ModulationTarget target);
    void setMode(ModulationMode mode, ModulationTarget target);
    // Stores the configuration, saves the settings and refreshes the engine.
    void saveModulation(ModulationConfiguration configuration);

    std::vector<PopupMenuEntry> sourceMenu(ModulationTarget target);
    void showSourceMenu(ModulationTarget target);

    // The current build's parts.
    AlgorithmToggleButton* tile(ModulationTarget target) const { return tiles_[std::size_t(target)]; }
    const std::vector<std::pair<ModulationTarget, QWidget*>>& amountRows() const { return rows_; }
    SymbolButton* modeButton() const { return modeButton_; }

protected:
    void build(QVBoxLayout& column) override;

private:
    ModulationConfiguration current() const;
    std::array<AlgorithmToggleButton*, 6> tiles_{};
    std::vector<std::pair<ModulationTarget, QWidget*>> rows_;
    SymbolButton* modeButton_ = nullptr;
};

}  // namespace nw
