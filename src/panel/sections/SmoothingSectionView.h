#pragma once
// The smoothing section: six slot tiles (three position slots, pressure, tilt, rotation) over the
// engine's slot configuration. A click switches a slot, a sideways drag sets its strength, a hold
// or a right click chooses its algorithm; while expanded every enabled slot has a strength row.
// Every edit writes the whole configuration, saves the settings and rebuilds the engine's chain.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "panel/controls/PopupMenu.h"
#include "panel/sections/SectionView.h"
#include "settings/FilterAlgorithmID.h"
#include "settings/SlotAssignment.h"

namespace nw {

class AlgorithmToggleButton;

class SmoothingSectionView final : public SectionView {
public:
    struct SmoothingSlot {
        enum class Kind { position, pressure, tilt, rotation };
        Kind kind = Kind::position;
        int index = 0;  // position slots only: 0, 1 or 2
        friend bool operator==(const SmoothingSlot&, const SmoothingSlot&) = default;

        static SmoothingSlot position(int n) { return {Kind::position, n}; }
        static SmoothingSlot pressure() { return {Kind::pressure, 0}; }
        static SmoothingSlot tilt() { return {Kind::tilt, 0}; }
        static SmoothingSlot rotation() { return {Kind::rotation, 0}; }
        // The algorithm an empty pressure, tilt or rotation slot gets when switched on.
        std::optional<FilterAlgorithmID> defaultAlgorithm() const;
    };
    using Slot = SmoothingSlot;
    static const std::array<Slot, 6> kSlots;

    static std::string title(Slot slot);
    static std::string caption(Slot slot);
    static const std::vector<FilterAlgorithmID>& algorithms(Slot slot);
    static std::optional<std::string> assetName(Slot slot, std::optional<FilterAlgorithmID> algorithm);

    SmoothingSectionView(bool isExpanded, SettingsStore& settings, QWidget* parent = nullptr);

    std::optional<SlotAssignment> assignment(Slot slot) const;

    // The user's actions.
    void setEnabled(bool enabled, Slot slot);
    void setStrength(double strength, Slot slot);
    void chooseAlgorithm(FilterAlgorithmID algorithm, Slot slot);
    void clearSlot(Slot slot);
    // The only write path: the whole configuration, then save and engine refresh.
    void setAssignment(std::optional<SlotAssignment> assignment, Slot slot);

    // The chooser's entries, and the chooser popped up at the pointer.
    std::vector<PopupMenuEntry> algorithmMenu(Slot slot);
    void showAlgorithmMenu(Slot slot);

    // The current build's parts.
    AlgorithmToggleButton* tile(std::size_t i) const { return tiles_[i]; }
    const std::vector<std::pair<Slot, QWidget*>>& strengthRows() const { return rows_; }

protected:
    void build(QVBoxLayout& column) override;

private:
    std::array<AlgorithmToggleButton*, 6> tiles_{};
    std::vector<std::pair<Slot, QWidget*>> rows_;
};

}  // namespace nw
