#pragma once
// The panel's "Grids" section: the Frame and Grid switches, the Frame card (placing the frame by
// filling the display, snapping to the front window or drawing it with the pen; its size; its
// paddings; its composition guide and pixel rulers) and the Grid card (cell size or divisions,
// sub-grid, line style, snapping). Every control writes the settings store and saves; the
// section also saves again whenever a watched frame or grid setting changes, whoever changed it.
//
// The widgets are built once and kept while the section exists, so a drag in one of its fields
// survives every change it causes; what the settings decide (lit tiles, shown rows, values and
// ranges) is brought up to date on the main-queue turn after a change.
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "settings/SettingsStore.h"

class QLabel;

namespace nw {

namespace platform {
class Screen;
}

class FramePersistHandlers;
class GridNewPersistHandlers;
class IntDragField;
class OverlayView;
class PopUpMenuButton;
class SectionTile;

class GridsSectionView final : public QWidget {
public:
    // The preset cell sizes of the Grid card, in points.
    static constexpr std::array<double, 6> kGridSizePresets{8, 16, 24, 32, 48, 64};

    GridsSectionView(bool isExpanded, SettingsStore& settings,
                     std::vector<double> gridSizePresets = {kGridSizePresets.begin(), kGridSizePresets.end()},
                     QWidget* parent = nullptr);
    ~GridsSectionView() override;

    // Lets the panel build this section's content.
    static void registerWithPanel();

    bool isExpanded() const { return isExpanded_; }

    // ---- switches and frame placement ----
    void toggleFrameEnabled();
    void toggleGridEnabled();
    void fillFrameToScreen();
    void snapFrameToFrontWindow();
    void armFrameDrawing();
    // The screen holding the largest part of the frame, else the one under the pointer, else the
    // main screen; none without screens.
    std::shared_ptr<platform::Screen> frameScreen() const;

    // Saves every setting, then refreshes the pen engine.
    void persist();

    // ---- grid ----
    void setGridSizeMode(std::int64_t mode);
    void toggleGridSnapping();
    void toggleGridStyle(bool wasDotted);
    void selectGridSizePreset(double size);

    // ---- padding ----
    void togglePaddingMode();
    void convertPaddings(std::int64_t from, std::int64_t to);

    // ---- composition guide ----
    void togglePixelRulers();
    void toggleGuideFlipH();
    void toggleGuideFlipV();
    void rotateGuide();

private:
    void build();
    QWidget* buildFrameCard();
    QWidget* buildGridCard();
    void refresh();
    void scheduleRefresh();
    OverlayView* overlayView() const;

    bool isExpanded_;
    SettingsStore& settings_;
    std::vector<double> gridSizePresets_;

    // Switch row.
    SectionTile* frameTile_ = nullptr;
    SectionTile* gridTile_ = nullptr;
    // Frame card.
    QWidget* frameCard_ = nullptr;
    IntDragField* widthField_ = nullptr;
    IntDragField* heightField_ = nullptr;
    QWidget* paddingRow2_ = nullptr;
    IntDragField* paddingHorizontal_ = nullptr;
    IntDragField* paddingVertical_ = nullptr;
    IntDragField* paddingLeft_ = nullptr;
    IntDragField* paddingTop_ = nullptr;
    IntDragField* paddingRight_ = nullptr;
    IntDragField* paddingBottom_ = nullptr;
    SectionTile* paddingModeButton_ = nullptr;
    PopUpMenuButton* guideMenu_ = nullptr;
    SectionTile* rulersTile_ = nullptr;
    QWidget* guideVariantRow_ = nullptr;
    PopUpMenuButton* variantMenu_ = nullptr;
    QWidget* guideOrientRow_ = nullptr;
    QLabel* orientLabel_ = nullptr;
    SectionTile* flipHTile_ = nullptr;
    SectionTile* flipVTile_ = nullptr;
    SectionTile* rotateTile_ = nullptr;
    QLabel* rotationLabel_ = nullptr;
    // Grid card.
    QWidget* gridCard_ = nullptr;
    SectionTile* pixelSegment_ = nullptr;
    SectionTile* divisionsSegment_ = nullptr;
    SectionTile* snapButton_ = nullptr;
    SectionTile* styleButton_ = nullptr;
    bool styleShownDotted_ = false;
    QWidget* presetsRow_ = nullptr;
    std::vector<SectionTile*> presetChips_;
    QWidget* pixelSizeRow_ = nullptr;
    IntDragField* cellSizeField_ = nullptr;
    IntDragField* pixelSubGridField_ = nullptr;
    QWidget* divisionsRow_ = nullptr;
    IntDragField* columnsField_ = nullptr;
    IntDragField* rowsField_ = nullptr;
    IntDragField* divisionsSubGridField_ = nullptr;

    std::unique_ptr<FramePersistHandlers> frameHandlers_;
    std::unique_ptr<GridNewPersistHandlers> gridHandlers_;
    bool refreshScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
