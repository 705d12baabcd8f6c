#pragma once
// The panel's preset section: the stored preset list as rows of presets and folders, applied with
// a click, renamed in place, deleted, reordered and moved into and out of folders by dragging,
// and a button row that imports, exports, adds a folder and adds a preset of the current setup.
//
// The view keeps a working copy of the stored list (`entries`); every operation edits the copy
// and then stores the whole list once. The rows are a PresetListModel; only the rows in sight
// have widgets, placed by row number and kept while their row stays (restyled in place, so
// hovering never replaces the widget under the pointer), so a single action costs the same on a
// list of thousands as on a short one.
// Main thread only.
#include <QBrush>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/main/PanelScrollMetrics.h"
#include "panel/presets/PresetListRow.h"
#include "panel/presets/PresetListModel.h"
#include "panel/presets/PresetTransferPayload.h"
#include "platform/NotificationCenter.h"
#include "platform/Uuid.h"
#include "platform/ui/Alert.h"
#include "presets/PresetData.h"
#include "presets/PresetListEntry.h"

class QHBoxLayout;
class QScrollArea;

namespace nw {

namespace platform {
class SavePanel;
class Timer;
}
class AppCoordinator;
class PresetManager;
class SettingsStore;
class SymbolButton;
struct PopupMenuEntry;

class PresetsSectionView final : public QWidget {
public:
    // Over the shared coordinator (its settings and preset store) unless given.
    explicit PresetsSectionView(AppCoordinator* coordinator = nullptr, QWidget* parent = nullptr);
    ~PresetsSectionView() override;

    // ---- view state (read by tests and screenshots) ----
    const std::vector<PresetListEntry>& entries() const { return entries_; }
    const std::optional<platform::Uuid>& selectedPresetID() const { return selectedPresetID_; }
    const std::optional<platform::Uuid>& hoveredID() const { return hoveredID_; }
    const std::optional<platform::Uuid>& hoveredGroupID() const { return hoveredGroupID_; }
    const std::optional<platform::Uuid>& editingID() const { return editingID_; }
    const std::string& editingName() const { return editingName_; }
    const std::optional<platform::Uuid>& dropTargetID() const { return dropTargetID_; }
    bool dropAtEnd() const { return dropAtEnd_; }
    const PanelScrollMetrics& scrollMetrics() const { return scroll_; }
    static constexpr int maxVisibleItems = 10;
    static constexpr double itemHeight = 28;  // only for the scroll area's height cap

    // Rows shown: one per top-level entry plus the members of every open folder.
    int visibleRowCount() const;
    bool needsScrolling() const { return visibleRowCount() > maxVisibleItems; }
    // The list-wide "settings differ from the selected preset's baseline".
    bool isModified() const;

    struct ThumbMetrics {
        double thumbOffset = 0;
        double thumbHeight = 0;
    };
    ThumbMetrics thumbMetrics() const;
    bool hasContentBelow() const;
    // The scrolling list's mask over `height` points: opaque where rows show, fading to clear over
    // 16 points at the top once scrolled more than a point, and at the bottom while more lies below.
    QBrush scrollFadeMask(double height) const;
    // A scroll-geometry report of the scrolling form: stored only when it differs.
    void reportScrollMetrics(const PanelScrollMetrics& metrics);

    // ---- the section ----
    void reloadEntries();
    void presetDidApply(const platform::Notification& notification);
    void showImportPanel();
    void showExportPanel();
    void addGroup();
    void addPreset();

    // ---- preset rows ----
    void setHoveredPreset(const PresetDataSnapshot& preset, bool hovering);
    void selectPreset(const PresetDataSnapshot& preset);
    void saveCurrentSettings(const PresetDataSnapshot& preset);
    void beginRename(const platform::Uuid& id);
    void deletePreset(const PresetDataSnapshot& preset);
    void replacePresetSnapshot(const platform::Uuid& id, const PresetSnapshot& snapshot);
    std::vector<PopupMenuEntry> presetContextMenu(const PresetDataSnapshot& preset, bool isModified);

    // ---- folders and renaming ----
    void setHoveredGroup(const platform::Uuid& id, bool hovering);
    void toggleGroupCollapsed(const platform::Uuid& id);
    void beginGroupRename(const platform::Uuid& id);
    void commitGroupRename(const platform::Uuid& id);
    void commitPresetRename(const platform::Uuid& id);
    void renamePreset(const platform::Uuid& id, const std::string& title);
    void cancelRename();
    void deleteGroup(const platform::Uuid& id);
    // The text typed into the inline name field.
    void setEditingName(std::string text) { editingName_ = std::move(text); }
    void scheduleSelectAll(int attempt);
    void trySelectAll(int attempt);

    // ---- drag and drop ----
    // Drop actions: true when the drop was performed. Only the first item counts.
    bool dropOnPresetRow(const std::vector<PresetTransferPayload>& items, const PresetDataSnapshot& target,
                         bool inGroup);
    bool dropOnGroupHeader(const std::vector<PresetTransferPayload>& items, const PresetGroup& group);
    bool dropOnEndZone(const std::vector<PresetTransferPayload>& items);
    void setDropTarget(bool targeted, const platform::Uuid& id);
    void setDropAtEnd(bool targeted);
    // Targets are taken by value: a caller may name them by a reference into the list that the
    // move reorders.
    bool movePreset(PresetTransferPayload item, platform::Uuid before);
    bool movePresetIntoGroup(PresetTransferPayload item, platform::Uuid group);
    bool moveGroup(PresetTransferPayload item, platform::Uuid before);
    bool movePresetToEnd(PresetTransferPayload item);
    bool moveGroupToEnd(PresetTransferPayload item);
    std::optional<PresetDataSnapshot> removePreset(platform::Uuid id);
    void insertPreset(PresetDataSnapshot preset, platform::Uuid before);
    // The items of a drop's plain text: the payload when the text decodes as one and names a
    // preset or a top-level folder of this list, nothing otherwise.
    std::vector<PresetTransferPayload> dropItems(const std::string& text) const;

    // ---- import and export ----
    // The records written for the list: every preset in list order, folders' members in place.
    PresetDataList exportRecords() const;
    void importPresets(platform::ModalResponse response, const std::vector<std::filesystem::path>& urls);
    void exportPresets(platform::ModalResponse response, const std::filesystem::path& url,
                       const PresetDataList& records);
    static void recenterOffscreenPoints(PresetSnapshot& snapshot);

    // ---- widgets (tests and screenshots) ----
    PresetListRow* rowFor(const platform::Uuid& id) const;
    QWidget* endDropStrip() const { return endStrip_; }
    SymbolButton* importButton() const { return importButton_; }
    SymbolButton* exportButton() const { return exportButton_; }
    SymbolButton* addGroupButton() const { return addGroupButton_; }
    SymbolButton* addPresetButton() const { return addPresetButton_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    // Brings the widgets up to the view state now (otherwise on the next turn of the main queue).
    void refresh();

    // The drag of a row, driven by the row's mouse events (positions global, in Qt pixels). Near
    // an edge of the scrolling list (or beyond it) the list scrolls while the drag rests there; a
    // drop below the visible rows lands after the last visible one. A drag that leaves the
    // program's window becomes the platform's drag of the row's JSON text, which other
    // applications take as plain text (where the platform has drags between applications).
    void beginRowDrag(const PresetTransferPayload& payload, const QPoint& globalPos);
    void moveRowDrag(const QPoint& globalPos);
    void endRowDrag(const QPoint& globalPos);
    bool isDragging() const { return dragging_; }
    // The drop below the visible rows: the first item goes right after the row with this id (a
    // folder after the top-level entry that holds it). True when performed.
    bool dropAfterRow(const std::vector<PresetTransferPayload>& items, platform::Uuid lastVisible);
    // Height of the band along each edge of the scrolling list where a drag scrolls it, in points,
    // and how far it scrolls per step (every kAutoScrollInterval seconds).
    static constexpr int kAutoScrollBand = 16;
    static constexpr int kAutoScrollStep = 6;
    static constexpr double kAutoScrollInterval = 1.0 / 60.0;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The button row under the list (it makes the four buttons).
    QHBoxLayout* actionBar();
    PresetListRow* makeRow(const PresetRowKey& key);
    // Gives the rows in sight their widgets (reusing those whose row is still in sight), places
    // and restyles them, and lets go of the others. Only inside layoutList().
    void placeRows();
    PresetListRow::Look lookOf(const PresetRow& row) const;
    // The model from the entries, then the layout. Never runs inside a layout: asked for there,
    // it runs once the layout is done.
    void updateModel();
    // Sizes the list and places its rows. Whatever a layout sets off (the enter and leave events
    // of rows shown, hidden or moved under the pointer, focus moving out of a field that goes)
    // never lays the list out again inside it: what it asks for is done right after.
    void layoutList();
    void layoutListOnce();
    void paintDropLine();
    void scheduleRefresh();
    // A layout on a later turn of the main queue: hover changes restyle the rows this way.
    void scheduleLayout();
    // The row under the pointer, from where the rows now lie (a scroll moves rows under a pointer
    // that stands still, and the window system reports no enter or leave for that).
    void followPointer();
    // The new row in sight (scrolled to the least distance).
    void scrollRowIntoView(const platform::Uuid& id);
    void revealRow();
    // Stores the list; false (and the user told, once for each reason, or every time with
    // `tellAgain`) when the store refused it.
    bool save(bool tellAgain = false);
    void setBaselineFromCurrentSettings(const platform::Uuid& id);
    std::optional<std::size_t> topLevelIndex(const platform::Uuid& id) const;
    void showAlert(const std::string& message, const std::string& informative) const;
    // The drop target under a global position, or the end strip (null id) or nothing.
    struct DropSpot {
        PresetListRow* row = nullptr;
        bool endStrip = false;
        PresetListRow* afterRow = nullptr;  // below the visible rows: after this one
        bool operator==(const DropSpot&) const = default;
    };
    DropSpot dropSpotAt(const QPoint& globalPos) const;
    // -1 above the scrolling list's top band, 1 below its bottom band, 0 elsewhere or when the
    // list does not scroll.
    int autoScrollDirection(const QPoint& globalPos) const;
    void autoScrollStep();
    void stopAutoScroll();
    // Hands the drag to the platform when it leaves the window; true when it did.
    bool dragOutOfWindow(const QPoint& globalPos);
    void retarget(const DropSpot& spot);
    bool performDrop(const DropSpot& spot, const std::vector<PresetTransferPayload>& items);

    AppCoordinator& coordinator_;
    SettingsStore& settings_;
    PresetManager& presets_;

    // View state.
    std::vector<PresetListEntry> entries_;
    std::optional<platform::Uuid> selectedPresetID_;
    std::optional<platform::Uuid> hoveredID_;
    std::optional<platform::Uuid> hoveredGroupID_;
    std::optional<platform::Uuid> editingID_;
    std::string editingName_;
    std::optional<platform::Uuid> dropTargetID_;
    std::optional<platform::Uuid> paintedDropTarget_;  // whose insertion line the list last drew
    bool dropAtEnd_ = false;
    PanelScrollMetrics scroll_;

    platform::ObserverToken applyObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool refreshScheduled_ = false;
    bool layoutScheduled_ = false;
    bool layingOut_ = false;     // inside layoutList() or placeRows()
    bool layoutAgain_ = false;   // a layout was asked for inside one
    bool modelAgain_ = false;    // a refresh was asked for inside a layout
    std::optional<platform::Uuid> revealID_;  // a new row brought into view, until the list has its height
    bool revealing_ = false;
    bool pointerOnList_ = false;  // over the list's visible part
    bool settingsTracked_ = false;
    bool dragging_ = false;
    DropSpot dragSpot_;
    PresetTransferPayload dragPayload_;
    QPoint dragPos_;
    std::shared_ptr<platform::Timer> autoScrollTimer_;
    QWidget* dragPreviewWindow_ = nullptr;
    std::unique_ptr<platform::SavePanel> panel_;  // the open or save panel on screen

    // Presets whose settings changed since the last save (the store encodes them anew).
    std::vector<platform::Uuid> settingsChanged_;
    // Why the last save was refused (the user was told); empty once a save went through.
    std::string unsavedReason_;
    PresetListModel model_;
    bool modified_ = false;  // as last worked out by refresh()
    // The widgets of the rows in sight, in row order, with the keys they were made for.
    std::vector<PresetListRow*> rows_;
    std::vector<PresetRowKey> builtKeys_;
    QWidget* listContent_ = nullptr;
    QWidget* endStrip_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* thumb_ = nullptr;
    SymbolButton* importButton_ = nullptr;
    SymbolButton* exportButton_ = nullptr;
    SymbolButton* addGroupButton_ = nullptr;
    SymbolButton* addPresetButton_ = nullptr;
};

}  // namespace nw
