#pragma once
// The presets popover of the older menu bar: the stored preset list as a one-column table, and
// buttons that import a preset document, export the list to one and add a preset of the bar's
// current state. Clicking a row applies that preset to the bar and the overlay and makes it the
// active preset. A double click on a title renames the preset, the icon at the end of a row
// removes it, dragging a row reorders the list.
//
// The list is the older preset list stored under "presets", with its own active preset
// ("lastActivePreset"); the panel's preset browser keeps a list of its own that the popover
// neither reads nor changes. The controller keeps no copy: it reads the stored list through the
// preset store (which decodes it again only when the stored value changed) and stores every
// change whole, so a change by another writer (the bar's capture, an imported document) shows at
// the next reload. Rows get their cells as they come into sight, so a long list opens as quickly
// as a short one.
//
// The popover sizes itself to its titles (170 to 500 points wide) and its rows (the table at most
// 300 points high). DetachedPresetsViewController is the same list in a torn-off window: it keeps
// the window's size, has a close button and moves the window by its background.
//
// Work is split over the source files by topic: PresetsViewController.cpp (set-up, rows,
// selection, sizing, the buttons), PresetsViewControllerEditing.cpp (new, rename, remove, reorder,
// import, export). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "legacy/DetachedWindowDragging.h"
#include "legacy/LegacyStoryboard.h"
#include "legacy/MenuButton.h"
#include "legacy/PopupContainerView.h"
#include "legacy/PresetCellView.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "presets/PresetData.h"
#include "presets/PresetManager.h"

namespace nw::platform {
class Popover;
class UserDefaults;
}  // namespace nw::platform

namespace nw {

class Preset;

class PresetsViewControllerDelegate {
public:
    virtual ~PresetsViewControllerDelegate() = default;
    // Applies the preset to the bar and the overlay (the bar shows an active preset).
    virtual void presetSelected(const Preset& preset) = 0;
    // Captures the bar's state as a new preset with this title at the end of the list.
    // False when no preset was added (the delegate has told the user why).
    virtual bool newPresetRequested(const std::string& title) = 0;
    // The pointer left the popover: it closes unless it is torn off.
    virtual void presetsPopoverMouseExited() = 0;
};

class PresetsViewController : public ToolPopoverController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public MenuButtonDelegate,
                              public PopupContainerViewDelegate,
                              public PresetCellViewDelegate {
public:
    static constexpr double kRowHeight = 24.0;
    // Cells kept for rows to come: more than the rows in sight of a torn-off list on a tall screen.
    static constexpr std::size_t kKeptCells = 128;
    static constexpr double kMaxWindowWidth = 10000;
    // The popover's height beyond its table (points): header, margins and the button row.
    static constexpr double kExtraHeight = 124;
    static constexpr double kMaxTableHeight = 300;
    // Titles are measured in the bold system font of this size, plus the margin, to fit the width.
    static constexpr double kTitleMeasureFontSize = 15;
    static constexpr double kTitleWidthMargin = 100;
    static constexpr double kMaxFittedWidth = 500;
    static constexpr double kMinFittedWidth = 170;
    // The pasteboard type of a row being dragged: a keyed archive of [index set of the rows].
    static constexpr const char* kRowDragType = "dragAndDropRowIdentifier";
    // Preset documents get this extension on export.
    static constexpr const char* kDocumentExtension = "nwv3";
    static constexpr const char* kWriteTypeName = "com.quorvale.Nibwise-doc";
    static constexpr const char* kReadTypeName = "com.quorvale.nibwise-doc";

    // Over the standard user defaults unless given.
    explicit PresetsViewController(platform::UserDefaults* defaults = nullptr);
    ~PresetsViewController() override;

    // ---- outlets (made with the view) ----
    // The table area's height: its constant follows the table while it is active.
    struct HeightConstraint {
        double constant = 0;
        bool isActive = true;
    } tableViewHeightConstraint;
    std::shared_ptr<platform::TableView> tableView;
    // The table's scroll view (its clip view on the platform this was first written for).
    std::shared_ptr<platform::ScrollView> clipView;
    std::shared_ptr<MenuButton> exportButton, importButton, newPresetButton;
    std::shared_ptr<platform::TextField> headerLabel;

    PresetsViewControllerDelegate* delegate = nullptr;  // the bar; outlives the controller's use
    std::unique_ptr<platform::OpenPanel> openPanel;
    std::unique_ptr<platform::SavePanel> savePanel;

    void attachBar(MenuBarViewController& menuBar) override;
    void reloadPresetList() override;
    void presetListChanged() override;

    // ---- lifecycle ----
    void viewDidLoad() override;
    void viewDidAppear() override;
    virtual void setUpControls();
    virtual void fitWindowHeightToTable();
    virtual void updateSize();
    virtual void updateTableHeight();
    virtual void fitWidthToTitles();
    void selectActivePresetRow();
    void resetCells();
    // Lays the header, the table area and the buttons out in the view's bounds.
    virtual void layoutContent();

    // ---- the list ----
    // The stored list as it is now (empty when absent or unreadable), read here when it must be.
    const PresetDataList& presetList() const { return presets_.legacyPresetList(); }
    // The list the rows show: row i shows entry i. The stored list, except while a long one is
    // read on another thread (the first opening after a start, a list another program rewrote):
    // then the list as this popover last showed it (none the first time), the rows following
    // once it is read. Changes by row wait until then (they would hit another preset).
    const PresetDataList& shownList();
    bool isReadingList() const { return readingList_; }
    // The cell of a row, made when needed; null outside the list.
    PresetCellView* cellAt(int row);
    // Each cell made so far (rows not yet in sight have none).
    template <class F>
    void forEachCell(F&& f) {
        if (!tableView) return;
        for (int row = 0, n = tableView->numberOfRows(); row < n; ++row)
            if (auto* cell = dynamic_cast<PresetCellView*>(tableView->viewAtRow(row, false))) f(*cell);
    }
    // Whether some cell's title is open for typing (new, import, export, drag and removal wait).
    bool isEditingTitle();

    // ---- table ----
    int numberOfRows(platform::TableView& table) override;
    double heightOfRow(platform::TableView& table, int row) override;
    std::shared_ptr<platform::View> viewForRow(platform::TableView& table, int row) override;
    void selectionDidChange(platform::TableView& table) override;
    void tableViewDidScroll();
    bool writeRows(platform::TableView& table, const std::vector<int>& rows, platform::Pasteboard& board) override;
    platform::DragOperation validateDrop(platform::TableView& table, const platform::DraggingInfo& info,
                                         int proposedRow, platform::TableDropOperation op) override;
    bool acceptDrop(platform::TableView& table, const platform::DraggingInfo& info, int row,
                    platform::TableDropOperation op) override;

    // ---- buttons and container ----
    void didPressMenuButton(MenuButton& sender) override;
    void popupContainerViewMouseExited() override;

    // ---- editing the list ----
    void addNewPreset();
    void openImportPanel();
    void importChosenFiles(platform::ModalResponse response);
    void openExportPanel();
    void exportToChosenFile(platform::ModalResponse response);
    // The file an export writes for the chosen path: the extension is added when it is missing.
    static std::filesystem::path exportPath(const std::filesystem::path& chosen);
    void movePreset(std::size_t from, std::size_t to);
    void presetCellDidEndEditing(PresetCellView& cell) override;
    void presetCellDidPressRemove(PresetCellView& cell) override;
    void renamePreset(PresetCellView& cell);
    void removePreset(PresetCellView& cell);

protected:
    std::shared_ptr<platform::View> loadView() override;
    // Makes the header, the table in its scroll view and the buttons in `root`.
    void buildContent(platform::View& root);
    // Resizes the window: through the popover while attached, directly otherwise.
    void setWindowFrame(const platform::Rect& frame);
    // The row of a cell in the table, or none.
    std::optional<int> rowOf(const PresetCellView& cell) const;
    // Tells the user that an import or export failed (the list is as it was).
    void reportFailure(const std::string& message, const std::string& informative) const;
    // Tells the user that the store refused the changed list (`why`): the change is gone, the
    // rows show the stored list.
    void reportListNotSaved(const std::string& why) const;
    platform::UserDefaults& defaults() const { return *defaults_; }
    // Room left before the title in the header (a torn-off window's close button sits there).
    double headerLeadingInset = 0;

private:
    platform::UserDefaults* defaults_;
    mutable PresetManager presets_;
    platform::ObserverToken frameObserver_;
    // The pasteboard's change count when this list last started a drag (none: no drag of ours).
    std::optional<int> dragChangeCount_;
    // The stored list is being read on another thread; listWasRead() follows.
    bool readingList_ = false;
    // The active preset's row is being selected to mark it: the settings may have changed since it
    // was applied (in the panel, say), and looking at the list takes nothing back.
    bool markingActiveRow_ = false;
    void listWasRead();
    // The cells made for rows, taken again for rows once the table let them go (a change of the
    // list makes the rows in sight anew: a cell made costs more than the rest of such a change).
    std::vector<std::shared_ptr<PresetCellView>> cells_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class DetachedPresetsViewController final : public PresetsViewController {
public:
    using PresetsViewController::PresetsViewController;
    DetachedWindowDragging dragging;

    void viewDidLoad() override;
    void viewDidAppear() override;
    void didPressMenuButton(MenuButton& sender) override;
    // The torn-off window keeps the size the user gives it.
    void updateSize() override {}
    void updateTableHeight() override {}
    void fitWidthToTitles() override {}
    // The close button stays at the top left.
    void layoutContent() override;

protected:
    std::shared_ptr<platform::View> loadView() override;
};

}  // namespace nw
