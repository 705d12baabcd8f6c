/*
 * Shows a row of ruler tiles and turns taps into settings changes. selectTool() only writes
 * settings; the callbacks registered in the constructor save them when the ruler switch, the tool
 * or the magnet value changes. Two tools also have a menu: a ray count goes into the settings,
 * while a curve form goes straight to the overlay's guide tools. build() makes the tiles, and the
 * magnet row when it applies, from the settings as they are at that moment.
 */
#include "panel/sections/RulersSectionView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "panel/main/PanelHost.h"
#include "panel/sections/MagnetRow.h"
#include "panel/sections/ToolTile.h"
#include "settings/SettingsStore.h"

namespace nw {

using R = RulersToolType;

namespace {

struct RulerInfo {
    const char* asset;
    const char* toolTip;
};
// Indexed by the enum value in assetName() and toolTip(), so the rows must follow the order of
// RulersToolType, and a new tool needs its row at the matching position.
constexpr RulerInfo kRulers[] = {
    {"NWV4_RulerInstant", "Instant"},   {"NWV4_RulerOnePoint", "Vanishing Point"}, {"NWV4_RulerTwoPoint", "Linear"},
    {"NWV4_RulerBendy", "Bezier"},      {"NWV4_RulerCircular", "Circular"},        {"NWV4_RulerForm", "Form"},
};

}  // namespace

std::string RulersSectionView::assetName(R tool) { return kRulers[static_cast<int>(tool)].asset; }
std::string RulersSectionView::toolTip(R tool) { return kRulers[static_cast<int>(tool)].toolTip; }

RulersSectionView::RulersSectionView(bool isExpanded, SettingsStore& settings, std::vector<R> rulerTypes,
                                     QWidget* parent)
    : SectionView(settings, isExpanded, parent), rulerTypes_(std::move(rulerTypes)) {
    // Whoever changes the ruler settings while the section is shown, they are saved and reach the
    // engine and the overlay.
    auto persist = [&settings] { saveAndSync(settings); };
    // The callback holds a reference to the settings and not to the section, so the settings
    // object has to outlive these registrations.
    onChange(settings.rulersEnabledProperty(), persist);
    onChange(settings.rulersToolTypeProperty(), persist);
    onChange(settings.rulersMagnetSliderProperty(), persist);
    rebuild();
}

void RulersSectionView::selectTool(R tool) {
    auto& s = settings();
    // A tap on the active tile switches the rulers off and keeps the stored tool, so the setting
    // still names the last ruler used.
    if (s.rulersEnabled() && s.rulersToolType() == tool) {
        s.setRulersEnabled(false);
        return;
    }
    // One guide at a time: a ruler switches the perspective guides and grid snapping off.
    s.setPerspectiveEnabled(false);
    s.setGridSnapEnabled(false);
    // This comes after the two switches above, so whatever reacts to the rulers going on finds the
    // perspective guides and grid snapping already off.
    s.setRulersEnabled(true);
    s.setRulersToolType(tool);
}

void RulersSectionView::chooseRayCount(RayCount count) {
    auto& s = settings();
    const auto n = static_cast<std::int64_t>(rayCountId(count));
    // An unchanged count is not written again, but the save below runs either way. It is called
    // directly because the ray amount is not among the properties the constructor watches.
    if (s.perspectiveRayAmount() != n) s.setPerspectiveRayAmount(n);
    s.savePersistedSettings();
}

void RulersSectionView::chooseForm(BurmesterForm form) {
    const auto& overlayView = PanelHost::shared().overlayView;
    // The host may have no overlay callback, the callback may return no view, and the view may
    // have no guide tools. In each case the choice is dropped without a change.
    OverlayView* view = overlayView ? overlayView() : nullptr;
    if (!view) return;
    auto* tools = GuideTools::of(*view);
    if (!tools) return;
    // The form is kept in the overlay's tools and not in the settings, so nothing is saved here
    // and the redraw has to be requested by hand.
    tools->formRuler.form = form;
    tools->formRuler.reset(*view);
    view->requestRedraw();
}

std::vector<PopupMenuEntry> RulersSectionView::toolMenu(R tool) {
    std::vector<PopupMenuEntry> entries;
    if (tool == R::OnePoint) {
        entries = {PopupMenuEntry::header("Rays"), PopupMenuEntry::separator()};
        for (auto count : allRayCounts)
            entries.push_back(PopupMenuEntry::item(std::to_string(rayCountId(count)), false,
                                                   [this, count] { chooseRayCount(count); }));
    } else if (tool == R::Form) {
        entries = {PopupMenuEntry::header("Burmester Curve"), PopupMenuEntry::separator()};
        for (auto form : allBurmesterForms)
            entries.push_back(PopupMenuEntry::item("Burmester " + std::to_string(static_cast<int>(form) + 1), false,
                                                   [this, form] { chooseForm(form); }));
    }
    return entries;
}

void RulersSectionView::build(QVBoxLayout& column) {
    auto& s = settings();
    const bool enabled = s.rulersEnabled();
    const auto current = s.rulersToolType();
    // The tiles and the magnet row of the previous build are forgotten first. The magnet row is
    // optional, so its pointer has to be null when the block at the end is skipped.
    tiles_.clear();
    magnetRow_ = nullptr;

    tileRow_ = new QWidget;
    auto* row = new QHBoxLayout(tileRow_);
    row->setSpacing(8);
    row->setContentsMargins(8, 8, 8, isExpanded() && enabled ? 0 : 8);
    for (auto tool : rulerTypes_) {
        // These are the two tools for which toolMenu() returns entries. A tool given a menu there
        // has to be added here too, or its tile will not offer it.
        const bool hasMenu = tool == R::OnePoint || tool == R::Form;
        ToolTile::Config c;
        c.asset = assetName(tool);
        c.toolTip = toolTip(tool);
        // While the rulers are off no tile is active, even though the settings still hold a tool.
        c.isActive = enabled && current == tool;
        c.onTap = [this, tool] { selectTool(tool); };
        if (hasMenu) {
            c.onLongPress = [this, tool] { showPopupMenu(toolMenu(tool)); };
            // The entries are made when the menu is asked for and not during the build.
            c.contextMenu = [this, tool] { return toolMenu(tool); };
        }
        row->addWidget(tiles_.add(tool, std::move(c)), 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    column.addWidget(tileRow_);

    if (isExpanded() && enabled) {
        (void)s.rulersMagnetSlider();  // a change made elsewhere redraws the row
        // Reads and writes go straight to the settings, and the constructor's callback on the
        // magnet value does the saving, so the setter here needs no save of its own.
        magnetRow_ = magnet::row({[this] { return settings().rulersMagnetSlider(); },
                                  [this](double v) { settings().setRulersMagnetSlider(v); }},
                                 enabled);
        column.addWidget(magnetRow_);
    }
}

}  // namespace nw
