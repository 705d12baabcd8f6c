/*
 * Builds a row of six target tiles and, while expanded, an amount row for each enabled slot. An
 * edit copies the stored configuration with current(), changes one slot in the copy and hands the
 * whole to saveModulation(), which stores, saves and syncs it. The controls' closures hold the
 * target and look its slot up again when called, so they act on what is stored then, not on what
 * the build saw.
 */
#include "panel/sections/ModulationSectionView.h"

#include <QVBoxLayout>

#include "panel/controls/PanelControls.h"
#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/SymbolButton.h"
#include "panel/sections/SlotSectionParts.h"
#include "settings/SettingsStore.h"

namespace nw {

using T = ModulationTarget;

namespace {

// Both tables are indexed by the enumerator's value, so their order must match ModulationTarget; a
// new target needs an entry in each, and room in tiles_.
constexpr const char* kTargetTitles[] = {"Position X", "Position Y", "Position XY", "Pressure", "Tilt", "Rotation"};
constexpr const char* kTargetCaptions[] = {"X", "Y", "XY", "P", "T", "R"};

ModulationSlot newSlot(ModulationSource source) { return {source, ModulationMode::scale, 0.5, true}; }

}  // namespace

std::string ModulationSectionView::title(ModulationTarget t) { return kTargetTitles[std::size_t(t)]; }
std::string ModulationSectionView::caption(ModulationTarget t) { return kTargetCaptions[std::size_t(t)]; }
std::string ModulationSectionView::title(ModulationSource s) { return s == ModulationSource::noise ? "Noise" : "Grain"; }
std::string_view ModulationSectionView::symbolName(ModulationSource s) {
    return s == ModulationSource::noise ? "waveform.path" : "circle.grid.3x3.fill";
}

std::string ModulationSectionView::title(ModulationMode m) {
    switch (m) {
    case ModulationMode::scale: return "Scale";
    case ModulationMode::add: return "Add";
    case ModulationMode::replace: return "Replace";
    }
    // Reached only by a value outside the three modes, which gets an empty title.
    return {};
}

ModulationMode ModulationSectionView::nextMode(ModulationMode m) {
    switch (m) {
    case ModulationMode::scale: return ModulationMode::add;
    case ModulationMode::add: return ModulationMode::replace;
    case ModulationMode::replace: return ModulationMode::scale;
    }
    return ModulationMode::scale;
}

ModulationSectionView::ModulationSectionView(bool isExpanded, SettingsStore& settings, QWidget* parent)
    : SectionView(settings, isExpanded, parent) {
    // Called from here because build() is virtual: during the base class's constructor this
    // class's version could not run yet.
    rebuild();
}

// A working copy for an edit. With nothing stored it starts from a default configuration, so the
// first edit creates one.
ModulationConfiguration ModulationSectionView::current() const {
    return settings().v4ModulationConfigProperty().peek().value_or(ModulationConfiguration{});
}

// Empty in two cases: no configuration is stored, or the target has no slot in it.
std::optional<ModulationSlot> ModulationSectionView::slot(ModulationTarget target) const {
    const auto& config = settings().v4ModulationConfig();
    if (!config) return std::nullopt;
    return config->slot(target);
}

std::string ModulationSectionView::tileLabel(ModulationTarget target) const {
    const auto s = slot(target);
    return s ? title(s->source) + " \u2192 " + title(target) : title(target);
}

// Switching off keeps the slot with its source, mode and amount, so switching on again brings them
// back. Switching on an empty target creates a noise slot at 0.5; switching off an empty one
// changes no slot but still saves.
void ModulationSectionView::setSlotEnabled(bool enabled, ModulationTarget target) {
    auto config = current();
    // A reference into the local copy, so the slot has to be changed before the copy is moved into
    // saveModulation().
    auto& s = config.slot(target);
    if (s) s->enabled = enabled;
    else if (enabled) s = newSlot(ModulationSource::noise);
    saveModulation(std::move(config));
}

// Dragging the slider of an empty target neither creates a slot nor saves. The amount is stored as
// given, with no clamping at this point.
void ModulationSectionView::setAmount(double amount, ModulationTarget target) {
    auto config = current();
    auto& s = config.slot(target);
    if (!s) return;
    s->amount = amount;
    saveModulation(std::move(config));
}

// An existing slot changes its source alone: a disabled slot stays disabled and keeps its mode and
// amount. An empty target gets a new, enabled slot.
void ModulationSectionView::chooseSource(ModulationSource source, ModulationTarget target) {
    auto config = current();
    auto& s = config.slot(target);
    if (s) s->source = source;
    else s = newSlot(source);
    saveModulation(std::move(config));
}

// Unlike switching off, this discards source, mode and amount; the next switch-on starts again
// with noise, scale and 0.5.
void ModulationSectionView::clearTarget(ModulationTarget target) {
    auto config = current();
    config.slot(target).reset();
    saveModulation(std::move(config));
}

void ModulationSectionView::setMode(ModulationMode mode, ModulationTarget target) {
    auto config = current();
    auto& s = config.slot(target);
    if (!s) return;
    s->mode = mode;
    saveModulation(std::move(config));
}

void ModulationSectionView::saveModulation(ModulationConfiguration configuration) {
    // Stored before the save, since saveAndSync() is given nothing but the settings to work from.
    settings().setV4ModulationConfig(std::move(configuration));
    saveAndSync(settings());
}

std::vector<PopupMenuEntry> ModulationSectionView::sourceMenu(ModulationTarget target) {
    const auto s = slot(target);
    std::vector<PopupMenuEntry> entries{PopupMenuEntry::header(title(target)), PopupMenuEntry::separator()};
    for (auto source : allModulationSources)
        entries.push_back(PopupMenuEntry::item(title(source), s && s->source == source,
                                               [this, source, target] { chooseSource(source, target); }));
    // Without a slot there is nothing to empty, so the menu ends after the sources.
    if (s) {
        entries.push_back(PopupMenuEntry::separator());
        entries.push_back(PopupMenuEntry::item("Empty Slot", false, [this, target] { clearTarget(target); }));
    }
    return entries;
}

void ModulationSectionView::showSourceMenu(ModulationTarget target) { showPopupMenu(sourceMenu(target)); }

void ModulationSectionView::build(QVBoxLayout& column) {
    // Rows and mode button exist in some builds only, so the pointers of the build before are
    // dropped here. tiles_ needs no reset, as the loop below gives each target a new tile.
    rows_.clear();
    modeButton_ = nullptr;
    std::array<QWidget*, 6> tiles{};
    for (auto target : allModulationTargets) {
        const auto s = slot(target);
        AlgorithmToggleButton::Config c;
        if (s) c.symbolName = std::string(symbolName(s->source));
        c.label = tileLabel(target);
        c.caption = caption(target);
        c.onLongPress = [this, target] { showSourceMenu(target); };
        // Looks the slot up on each call rather than using s, which is a snapshot from the time of
        // the build.
        c.isActive = {[this, target] {
                          const auto now = slot(target);
                          return now && now->enabled;
                      },
                      [this, target](bool v) { setSlotEnabled(v, target); }};
        // An empty target reads 0.5, the amount a new slot starts with, so the slider does not
        // jump when the slot is created. The tile and the amount row share this binding and so
        // show and set the same value.
        PanelBinding<double> amount{[this, target] {
                                   const auto now = slot(target);
                                   return now ? slot_section::shownStrength(now->amount) : 0.5;
                               },
                               [this, target](double v) { setAmount(v, target); }};
        c.sliderValue = amount;
        auto* tile = new AlgorithmToggleButton(std::move(c));
        // Passed as a function, so the menu's entries are made from the slot as it is when the
        // menu is asked for.
        slot_section::attachContextMenu(tile, [this, target] { return sourceMenu(target); });
        tiles_[std::size_t(target)] = tile;
        tiles[std::size_t(target)] = tile;
        // The tile is already in place; the rest of the loop makes the amount row, which a
        // collapsed section and an empty or disabled slot go without.
        if (!(isExpanded() && s && s->enabled)) continue;
        QWidget* trailing = nullptr;
        // The mode can be changed from the pressure row alone; the other rows get a null trailing
        // widget.
        if (target == T::pressure) {
            SymbolButton::Look look;
            look.text = QString::fromStdString(title(s->mode));
            look.font = panelCaptionFont();
            look.pointSize = 0;
            look.padding = {6, 2, 6, 2};
            look.tint = panelPrimaryText();
            look.fill = panelPrimaryText().withDynamicAlpha(0.08);
            look.cornerRadius = 4;
            // The next mode of the one stored now: two clicks before the next build still step twice.
            modeButton_ = new SymbolButton(look, [this] {
                if (const auto now = slot(T::pressure)) setMode(nextMode(now->mode), T::pressure);
            });
            modeButton_->setFixedWidth(52);
            modeButton_->setToolTip(kModeHelp);
            setWindowDragBlocker(modeButton_);
            trailing = modeButton_;
        }
        const QString label = QString::fromStdString(caption(target) + " \u00B7 " + title(s->source));
        rows_.emplace_back(target, slot_section::strengthRow(label, 64, amount, 24, trailing));
    }
    column.addWidget(slot_section::tileRow(tiles, isExpanded()));
    if (!rows_.empty()) {
        std::vector<QWidget*> rows;
        for (const auto& [target, row] : rows_) rows.push_back(row);
        column.addWidget(slot_section::rowsColumn(rows));
    }
}

}  // namespace nw
