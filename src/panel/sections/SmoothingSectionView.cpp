/*
 * Shows six smoothing slots as tiles and, while expanded, a strength row for each enabled one.
 * Edits from tiles, sliders and menu entries meet in setAssignment, which writes the whole
 * configuration to the store and saves it. The store's change then makes SectionView run build
 * again, so the actions do not touch the widgets themselves. Position slots live in a list without
 * gaps, while pressure, tilt and rotation each have a field of their own.
 */
#include "panel/sections/SmoothingSectionView.h"

#include <QVBoxLayout>

#include "panel/controls/FeatureSection.h"
#include "panel/controls/PanelControls.h"
#include "panel/sections/SlotSectionParts.h"
#include "settings/SettingsStore.h"

namespace nw {

using A = FilterAlgorithmID;
using Slot = SmoothingSectionView::Slot;
using Kind = Slot::Kind;

const std::array<Slot, 6> SmoothingSectionView::kSlots{Slot::position(0), Slot::position(1), Slot::position(2),
                                                       Slot::pressure(),  Slot::tilt(),      Slot::rotation()};

namespace {

struct PositionAsset {
    A algorithm;
    const char* asset;
};
// Covers the same algorithms as the position list in algorithms(); one added there without an
// entry here would get no asset name.
constexpr PositionAsset kPositionAssets[] = {
    {A::oneEuro, "NWV4_SmoothAdapter"},      {A::kalman, "NWV4_SmoothSketcher"}, {A::emaHolt, "NWV4_SmoothCoaster"},
    {A::savitzkyGolay, "NWV4_SmoothTracer"}, {A::springDamper, "NWV4_SmoothDamper"},
    {A::pull, "NWV4_SmoothTracker"},         {A::runningAverage, "NWV4_SmoothBlender"},
};

}  // namespace

std::optional<FilterAlgorithmID> SmoothingSectionView::SmoothingSlot::defaultAlgorithm() const {
    switch (kind) {
    // A position slot has no default, so setEnabled(true) on an empty one changes nothing and an
    // algorithm has to be chosen from the menu.
    case Kind::position: return std::nullopt;
    case Kind::pressure: return A::pressureBuffer;
    case Kind::tilt: return A::tiltAverage;
    case Kind::rotation: return A::rotationAverage;
    }
    return std::nullopt;
}

std::string SmoothingSectionView::title(Slot slot) {
    switch (slot.kind) {
    case Kind::position: return "Position " + std::to_string(slot.index + 1);
    case Kind::pressure: return "Pressure";
    case Kind::tilt: return "Tilt";
    case Kind::rotation: return "Rotation";
    }
    return {};
}

std::string SmoothingSectionView::caption(Slot slot) {
    switch (slot.kind) {
    case Kind::position: return std::to_string(slot.index + 1);
    case Kind::pressure: return "P";
    case Kind::tilt: return "T";
    case Kind::rotation: return "R";
    }
    return {};
}

// The lists are static, so the returned reference stays valid. Their order is the menu's order,
// and for pressure, tilt and rotation the first entry is also the default algorithm.
const std::vector<FilterAlgorithmID>& SmoothingSectionView::algorithms(Slot slot) {
    static const std::vector<A> position{A::oneEuro,      A::kalman, A::emaHolt,       A::savitzkyGolay,
                                         A::springDamper, A::pull,   A::runningAverage};
    static const std::vector<A> pressure{A::pressureBuffer, A::runningAverage, A::emaHolt,
                                         A::savitzkyGolay,  A::shoelaceA,      A::shoelaceB};
    static const std::vector<A> tilt{A::tiltAverage, A::emaHolt, A::savitzkyGolay, A::oneEuro};
    static const std::vector<A> rotation{A::rotationAverage, A::emaHolt, A::savitzkyGolay};
    switch (slot.kind) {
    case Kind::position: return position;
    case Kind::pressure: return pressure;
    case Kind::tilt: return tilt;
    case Kind::rotation: return rotation;
    }
    return position;
}

// Only position slots have an asset per algorithm; the others show one asset whatever filter is
// set. An empty slot has none.
std::optional<std::string> SmoothingSectionView::assetName(Slot slot, std::optional<FilterAlgorithmID> algorithm) {
    if (!algorithm) return std::nullopt;
    switch (slot.kind) {
    case Kind::position:
        for (const auto& a : kPositionAssets)
            if (a.algorithm == *algorithm) return a.asset;
        return std::nullopt;
    case Kind::pressure: return "NWV4_SmoothPressure";
    case Kind::tilt: return "NWV4_SmoothTilt";
    case Kind::rotation: return "NWV4_SmoothRotation";
    }
    return std::nullopt;
}

SmoothingSectionView::SmoothingSectionView(bool isExpanded, SettingsStore& settings, QWidget* parent)
    : SectionView(settings, isExpanded, parent) {
    // Has to run here and not in the base constructor, where the call to build() would not yet
    // reach this class.
    rebuild();
}

std::optional<SlotAssignment> SmoothingSectionView::assignment(Slot slot) const {
    const auto& config = settings().v4SmoothingSlots();
    if (!config) return std::nullopt;
    switch (slot.kind) {
    case Kind::position:
        // The list may be shorter than three: with one stored filter, indices 1 and 2 read as
        // empty slots.
        if (slot.index >= 0 && std::size_t(slot.index) < config->positionSlots.size())
            return config->positionSlots[std::size_t(slot.index)];
        return std::nullopt;
    case Kind::pressure: return config->pressureSlot;
    case Kind::tilt: return config->tiltSlot;
    case Kind::rotation: return config->rotationSlot;
    }
    return std::nullopt;
}

void SmoothingSectionView::setEnabled(bool enabled, Slot slot) {
    if (auto a = assignment(slot)) {
        a->enabled = enabled;
        setAssignment(a, slot);
    } else if (enabled) {
        if (auto algorithm = slot.defaultAlgorithm()) setAssignment(SlotAssignment{*algorithm, 0.5, true}, slot);
    }
}

void SmoothingSectionView::setStrength(double strength, Slot slot) {
    if (auto a = assignment(slot)) {
        a->sliderValue = strength;
        setAssignment(a, slot);
    }
}

// A slot that is already filled keeps its strength and its enabled state, so choosing another
// filter for a switched-off slot does not switch it on. An empty slot starts at 0.5 and enabled.
void SmoothingSectionView::chooseAlgorithm(FilterAlgorithmID algorithm, Slot slot) {
    auto a = assignment(slot);
    if (a) a->algorithmID = algorithm;
    else a = SlotAssignment{algorithm, 0.5, true};
    setAssignment(a, slot);
}

void SmoothingSectionView::clearSlot(Slot slot) { setAssignment(std::nullopt, slot); }

void SmoothingSectionView::setAssignment(std::optional<SlotAssignment> a, Slot slot) {
    // The grid rule below also applies to a strength change of an enabled position slot. Disabling
    // or clearing the slot does not turn grid snapping back on.
    auto& s = settings();
    // An enabled position filter and the grid lattice would both move the pen: the filter wins.
    if (slot.kind == Kind::position && a && a->enabled) s.setGridSnapEnabled(false);
    // The whole configuration is copied, one slot in it replaced, and the copy stored, so the
    // other slots keep their values. With nothing stored yet it starts from a default
    // configuration.
    auto config = s.v4SmoothingSlotsProperty().peek().value_or(SmoothingSlotConfiguration{});
    switch (slot.kind) {
    case Kind::pressure: config.pressureSlot = a; break;
    case Kind::tilt: config.tiltSlot = a; break;
    case Kind::rotation: config.rotationSlot = a; break;
    case Kind::position: {
        auto& list = config.positionSlots;
        const auto n = std::size_t(std::max(slot.index, 0));
        if (!a) {
            // Later filters move down: with two stored, clearing Position 1 turns the former
            // Position 2 into Position 1.
            if (n < list.size()) list.erase(list.begin() + std::ptrdiff_t(n));
        } else if (n < list.size()) {
            list[n] = *a;
        } else {
            // With one filter stored, a choice made on the third tile (index 2) lands at index 1
            // and shows on the second tile.
            list.push_back(*a);  // no gaps: the first empty tile takes it
        }
        break;
    }
    }
    s.setV4SmoothingSlots(std::move(config));
    saveAndSync(s);
}

std::vector<PopupMenuEntry> SmoothingSectionView::algorithmMenu(Slot slot) {
    std::vector<PopupMenuEntry> entries;
    const auto& list = algorithms(slot);
    if (list.empty()) return entries;
    // The tick compares only the algorithm, so a switched-off slot still shows its filter as
    // chosen.
    const auto current = assignment(slot);
    entries.push_back(PopupMenuEntry::header(title(slot)));
    entries.push_back(PopupMenuEntry::separator());
    for (auto algorithm : list)
        entries.push_back(PopupMenuEntry::item(std::string(displayName(algorithm)),
                                               current && current->algorithmID == algorithm,
                                               [this, algorithm, slot] { chooseAlgorithm(algorithm, slot); }));
    if (slot.kind == Kind::position && current) {
        entries.push_back(PopupMenuEntry::separator());
        entries.push_back(PopupMenuEntry::item("Empty Slot", false, [this, slot] { clearSlot(slot); }));
    }
    return entries;
}

void SmoothingSectionView::showAlgorithmMenu(Slot slot) { showPopupMenu(algorithmMenu(slot)); }

void SmoothingSectionView::build(QVBoxLayout& column) {
    // The row pointers belong to the previous body, which rebuild() has already hidden and passed
    // to deleteLater.
    rows_.clear();
    std::array<QWidget*, 6> tiles{};
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        const Slot slot = kSlots[i];
        // This read goes through the store's getter inside the tracked build, which is what makes
        // a later change rebuild the section.
        const auto a = assignment(slot);
        const std::optional<A> algorithm = a ? std::optional<A>(a->algorithmID) : std::nullopt;
        AlgorithmToggleButton::Config c;
        if (algorithm) c.symbolName = std::string(symbolName(*algorithm));
        c.assetName = assetName(slot, algorithm);
        c.label = algorithm ? std::string(displayName(*algorithm)) : std::string();
        c.caption = caption(slot);
        c.onLongPress = [this, slot] { showAlgorithmMenu(slot); };
        // The bindings read the store when drawn, so a drag shows its value before the rebuild.
        c.isActive = {[this, slot] {
                          const auto now = assignment(slot);
                          return now && now->enabled;
                      },
                      [this, slot](bool v) { setEnabled(v, slot); }};
        PanelBinding<double> strength{[this, slot] {
                                          const auto now = assignment(slot);
                                          // The 0.5 for an empty slot matches the strength a new
                                          // assignment receives.
                                          return now ? slot_section::shownStrength(now->sliderValue) : 0.5;
                                      },
                                      [this, slot](double v) { setStrength(v, slot); }};
        c.sliderValue = strength;
        auto* tile = new AlgorithmToggleButton(std::move(c));
        slot_section::attachContextMenu(tile, [this, slot] { return algorithmMenu(slot); });
        tiles_[i] = tile;
        tiles[i] = tile;
        if (isExpanded() && a && a->enabled) {
            const QString label = QString::fromStdString(caption(slot) + " \u00B7 " + std::string(displayName(*algorithm)));
            rows_.emplace_back(slot, slot_section::strengthRow(label, 76, strength, 26));
        }
    }
    column.addWidget(slot_section::tileRow(tiles, isExpanded()));
    if (!rows_.empty()) {
        std::vector<QWidget*> rows;
        for (const auto& [slot, row] : rows_) rows.push_back(row);
        column.addWidget(slot_section::rowsColumn(rows));
    }
}

}  // namespace nw
