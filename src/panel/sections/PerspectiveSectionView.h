#pragma once
// The perspective section: five tiles choose the overlay's perspective tool (precise angles, one
// to four vanishing points; the active tile switches perspective off, any other switches the
// rulers off). Expanded with perspective on, it shows the chosen tool's editor and the magnet
// row: for precise angles the angle preview, seven preset sets and six angle slots; for the
// vanishing-point tools a row per point, and for four points the axis lengths, the tilt and Bent
// Rays. Changes of the perspective settings, from here or elsewhere, are saved while the section
// is on screen.
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "panel/sections/SectionView.h"
#include "panel/sections/ToolTileSet.h"
#include "settings/Angle.h"
#include "settings/ToolTypes.h"

class QAbstractButton;
class QCheckBox;

namespace nw {

class AngleTextField;
class AngleVisualizationView;
class FourPointAxisEditor;
class FourPointTiltField;
class PointEditorRow;
class SymbolButton;

class PerspectiveSectionView final : public SectionView {
public:
    static std::string assetName(PerspectiveToolType tool);
    static std::string toolTip(PerspectiveToolType tool);

    PerspectiveSectionView(bool isExpanded, SettingsStore& settings, std::vector<PerspectiveToolType> perspectiveTypes,
                           QWidget* parent = nullptr);

    // ---- the user's actions ----
    void selectTool(PerspectiveToolType tool);
    // The slot's checkbox: on to Disabled, off to Enabled; saved.
    void togglePreciseAngle(int index);
    // Ends any field edit, then (on the next main-queue turn) puts the preset's six angles in
    // place and saves.
    void applyPreciseAnglePreset(int preset);

    // The stored angles when there are at least six, else six empty slots.
    AngleList currentAngles() const;
    // The slot whose field is focused or scrubbed (highlighted in the preview).
    std::optional<int> editingAngleIndex() const { return editingAngleIndex_; }

    // ---- the current build's parts (null or empty when not shown) ----
    ToolTile* tile(PerspectiveToolType tool) const { return tiles_.tile(tool); }
    QWidget* tileRow() const { return tileRow_; }
    QWidget* details() const { return details_; }
    QWidget* magnetRow() const { return magnetRow_; }
    AngleVisualizationView* anglePreview() const { return anglePreview_; }
    QAbstractButton* presetButton(int preset) const;
    SymbolButton* angleCheckbox(int index) const;
    AngleTextField* angleField(int index) const;
    const std::vector<PointEditorRow*>& pointRows() const { return pointRows_; }
    FourPointAxisEditor* axisEditor() const { return axisEditor_; }
    FourPointTiltField* tiltField() const { return tiltField_; }
    QCheckBox* bentRaysBox() const { return bentRaysBox_; }

protected:
    void build(QVBoxLayout& column) override;

private:
    QWidget* buildToolEditor(PerspectiveToolType tool);
    QWidget* buildPreciseAngles();
    QWidget* buildPointRows(PerspectiveToolType tool, int count);
    QWidget* buildFourPoint();
    void clearParts();
    // The angle parts follow the stored list in place, so a field being typed in keeps its focus.
    void refreshAngles();
    void setEditingAngleIndex(std::optional<int> index);
    void bentRaysChanged();

    std::vector<PerspectiveToolType> perspectiveTypes_;
    std::optional<int> editingAngleIndex_;

    ToolTileSet<PerspectiveToolType> tiles_;
    QWidget* tileRow_ = nullptr;
    QWidget* details_ = nullptr;
    QWidget* magnetRow_ = nullptr;
    AngleVisualizationView* anglePreview_ = nullptr;
    std::vector<QAbstractButton*> presetButtons_;
    std::vector<SymbolButton*> angleCheckboxes_;
    std::vector<AngleTextField*> angleFields_;
    std::vector<PointEditorRow*> pointRows_;
    FourPointAxisEditor* axisEditor_ = nullptr;
    FourPointTiltField* tiltField_ = nullptr;
    QCheckBox* bentRaysBox_ = nullptr;
};

}  // namespace nw
