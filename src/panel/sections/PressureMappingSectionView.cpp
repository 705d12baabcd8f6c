/*
 * Builds a row of curve tiles and, below it, the editor for the stored curve kind, all from the
 * current settings. tapTile() changes and saves the settings but touches no widget; build() reads
 * them again and makes new widgets. The tile, row and editor pointers therefore describe the
 * latest build only, while hoveredType_ carries over from one build to the next. Two conversion
 * functions link the tile kinds to the stored kinds.
 */
#include "panel/sections/PressureMappingSectionView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "panel/controls/PanelTokens.h"
#include "panel/sections/BezierCurveCanvas.h"
#include "panel/sections/DrawCurveCanvas.h"
#include "panel/sections/LinearCurveCanvas.h"
#include "panel/sections/SectionCard.h"
#include "panel/sections/ToolTile.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace {

struct CurveTypeInfo {
    PressureCurveType type;
    std::string_view raw;
    std::string_view asset;
};
// info() indexes this table with the enum value, so the rows must keep the order of
// PressureCurveType. The parametric row has no tile but holds its place: without it, draw (3)
// would read past the end.
constexpr CurveTypeInfo kCurveTypes[] = {
    {PressureCurveType::linear, "Linear", "NWV4_PressLinear"},
    {PressureCurveType::bezier, "Bezier", "NWV4_PressBezier"},
    {PressureCurveType::parametric, "Parametric", ""},
    {PressureCurveType::draw, "Draw", "NWV4_PressDraw"},
};

const CurveTypeInfo& info(PressureCurveType type) { return kCurveTypes[static_cast<int>(type)]; }

}  // namespace

std::string_view rawValue(PressureCurveType type) { return info(type).raw; }

PressureCurveType curveTypeFor(PressureMapTransferType stored) {
    switch (stored) {
    case PressureMapTransferType::Linear: return PressureCurveType::linear;
    case PressureMapTransferType::Bezier: return PressureCurveType::bezier;
    case PressureMapTransferType::Graph: return PressureCurveType::draw;
    }
    // Reached only by a value that matches none of the enumerators, which then counts as linear.
    return PressureCurveType::linear;
}

std::optional<PressureMapTransferType> transferTypeFor(PressureCurveType type) {
    switch (type) {
    case PressureCurveType::linear: return PressureMapTransferType::Linear;
    case PressureCurveType::bezier: return PressureMapTransferType::Bezier;
    case PressureCurveType::draw: return PressureMapTransferType::Graph;
    case PressureCurveType::parametric: return std::nullopt;
    }
    return std::nullopt;
}

PressureMappingSectionView::PressureMappingSectionView(bool isExpanded, SettingsStore& settings, QWidget* parent)
    : SectionView(settings, isExpanded, parent) {
    // While the base constructor runs, calls do not reach this class's build(), so the first build
    // waits until here.
    rebuild();
}

// Gives null for parametric, which is not in kTiles, and for the other kinds while the tile row is
// not shown.
ToolTile* PressureMappingSectionView::tile(PressureCurveType type) const {
    for (int i = 0; i < 3; ++i)
        if (kTiles[i] == type) return tiles_[i];
    return nullptr;
}

void PressureMappingSectionView::tapTile(PressureCurveType type) {
    auto& s = settings();
    const auto stored = transferTypeFor(type);
    if (!stored) return;
    // Only the tile of the curve in use switches mapping off, and the stored kind stays as it is.
    // With mapping off and Bezier stored, a tap on the Bezier tile takes the other branch and
    // switches mapping on.
    if (s.pressureMapEnabled() && curveTypeFor(s.pressureMapType()) == type) {
        s.setPressureMapEnabled(false);
    } else {
        s.setPressureMapEnabled(true);
        s.setPressureMapType(*stored);
    }
    saveAndSync(s);
}

void PressureMappingSectionView::build(QVBoxLayout& column) {
    auto& s = settings();
    const bool enabled = s.pressureMapEnabled();
    const auto type = s.pressureMapType();
    // The blocks below may be skipped, so the pointers are cleared first; otherwise they would
    // still name widgets of the previous build.
    for (auto*& t : tiles_) t = nullptr;
    tileRow_ = editor_ = nullptr;

    // A collapsed section keeps its tiles while mapping is on; collapsed and off, it adds nothing
    // to the column.
    if (isExpanded() || enabled) {
        tileRow_ = new QWidget;
        auto* row = new QHBoxLayout(tileRow_);
        row->setSpacing(8);
        // With an editor below, the row gives up its bottom margin; without one it keeps 8.
        row->setContentsMargins(8, 0, 8, isExpanded() && enabled ? 0 : 8);
        for (int i = 0; i < 3; ++i) {
            const auto t = kTiles[i];
            ToolTile::Config c;
            c.asset = std::string(info(t).asset);
            c.toolTip = std::string(info(t).raw);
            c.isActive = enabled && curveTypeFor(type) == t;
            // Taken from the remembered type, so a tile rebuilt under a resting pointer starts out
            // hovered.
            c.isHovered = hoveredType_ == t;
            c.onTap = [this, t] { tapTile(t); };
            c.onHover = [this, t](bool h) {
                if (h) hoveredType_ = t;
                else if (hoveredType_ == t) hoveredType_.reset();
            };
            tiles_[i] = new ToolTile(std::move(c));
            row->addWidget(tiles_[i], 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        column.addWidget(tileRow_);
    }
    if (isExpanded() && enabled) {
        const QColor accent = panelAccentNow();
        auto persist = [this] { saveAndSync(settings()); };
        QWidget* canvas = nullptr;
        switch (type) {
        case PressureMapTransferType::Linear: canvas = new LinearCurveCanvas(s, accent, persist); break;
        case PressureMapTransferType::Bezier: canvas = new BezierCurveCanvas(s, accent, persist); break;
        case PressureMapTransferType::Graph: canvas = new DrawCurveCanvas(s, accent, persist); break;
        }
        auto* card = new SectionCard(canvas);
        card->setFixedHeight(int(kEditorHeight));
        editor_ = canvas;
        auto* holder = new QWidget;
        auto* pad = new QVBoxLayout(holder);
        pad->setContentsMargins(8, 0, 8, 8);
        pad->addWidget(card);
        // The holder is wider than the card by 8 on the left and right and deeper by 8 at the
        // bottom, and presses in that margin can still belong to a point near the edge. For an
        // editor that is not a PointCurveCanvas the cast gives null and no filter is installed.
        if (auto* points = dynamic_cast<PointCurveCanvas*>(canvas)) points->takeOverhangPresses(holder);
        column.addWidget(holder);
    }
}

}  // namespace nw
