// The presets popover: set-up, rows, selection and applying, sizing, the buttons and closing.
#include "legacy/PresetsViewController.h"

#include <algorithm>

#include "legacy/LegacyArtwork.h"
#include "legacy/LegacyColors.h"
#include "legacy/MenuBarViewController.h"
#include "legacy/PresetButtonNew.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "presets/Preset.h"

namespace nw {

using platform::Rect;
using platform::Size;
using T = MenufunctionalityType;

namespace {

// The layout of the chrome around the table (points): kExtraHeight in all, from the top. The
// header row holds the title and, at its end, the import and export buttons; the new-preset
// button spans the bottom row.
constexpr double kTopMargin = 14;
constexpr double kHeaderHeight = 32;
constexpr double kHeaderGap = 12;
constexpr double kButtonGap = 16;
constexpr double kNewButtonHeight = 30;
constexpr double kBottomMargin = 20;
static_assert(kTopMargin + kHeaderHeight + kHeaderGap + kButtonGap + kNewButtonHeight + kBottomMargin ==
              PresetsViewController::kExtraHeight);
constexpr double kSideMargin = 12;
constexpr double kIconButton = 28;
constexpr double kIconGap = 4;
// Width of the view before the titles are measured.
constexpr double kInitialWidth = 220;

// The popover's title is part of its background: dragged by it, the popover tears off
// as it does when dragged by its empty parts.
class PopoverTitle final : public platform::TextField {
public:
    explicit PopoverTitle(const std::string& text) {
        setEditable(false);
        setSelectable(false);
        setBezeled(false);
        setStringValue(text);
    }
    bool mouseDownCanMoveWindow() const override { return true; }
};

// A click flips a menu button between on and off; the import and export buttons act and keep
// one look, the blue of the on state.
MenuButtonImageSet actionImages(const char* symbol) {
    auto set = legacyButtonImages(symbol, Size{kIconButton, kIconButton});
    set.none_off = set.none_on;
    set.hover_off = set.hover_on;
    set.pressed_off = set.pressed_on;
    return set;
}

// The length of a UTF-8 text in UTF-16 units, as the platform's strings count characters.
std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (const unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80) ++n;  // every lead byte starts a character
        if (byte >= 0xF0) ++n;           // outside the basic plane: two units
    }
    return n;
}

}  // namespace

PresetsViewController::PresetsViewController(platform::UserDefaults* defaults)
    : defaults_(defaults ? defaults : &platform::UserDefaults::standard()), presets_(defaults_) {}

PresetsViewController::~PresetsViewController() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void PresetsViewController::attachBar(MenuBarViewController& menuBar) {
    ToolPopoverController::attachBar(menuBar);
    delegate = &menuBar;
}

void PresetsViewController::reloadPresetList() {
    if (tableView) tableView->reloadData();
}

const PresetDataList& PresetsViewController::shownList() {
    std::function<void()> whenRead;
    if (!readingList_)
        whenRead = [this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) listWasRead();
        };
    bool current = true;
    const PresetDataList& list = presets_.legacyPresetListWithoutWaiting(std::move(whenRead), current);
    readingList_ = !current;
    return list;
}

void PresetsViewController::listWasRead() {
    readingList_ = false;
    presetListChanged();
}

void PresetsViewController::presetListChanged() {
    // While the list is read on another thread the rows show it as it was; the read's end shows
    // the stored one.
    if (!tableView || readingList_) return;
    // As the popover opens: the rows, its size, the end of the list in sight, the active preset.
    tableView->reloadData();
    updateSize();
    tableView->scrollRowToVisible(tableView->numberOfRows() - 1);
    selectActivePresetRow();
}

// ---- the view --------------------------------------------------------------------------------

std::shared_ptr<platform::View> PresetsViewController::loadView() {
    auto root = std::make_shared<PresetContainerView>(Rect{0, 0, kInitialWidth, kExtraHeight});
    buildContent(*root);
    return root;
}

void PresetsViewController::buildContent(platform::View& root) {
    headerLabel = std::make_shared<PopoverTitle>("Presets");
    headerLabel->setFont(platform::Font::boldSystem(14));
    headerLabel->setTextColor(legacyColor(legacy_color::defaultTextColor));
    root.addSubview(headerLabel);

    clipView = std::make_shared<platform::ScrollView>(Rect{});
    clipView->setDocumentFollowsWidth(true);
    tableView = std::make_shared<platform::TableView>(Rect{});
    clipView->setDocumentView(tableView);
    root.addSubview(clipView);

    importButton = std::make_shared<MenuButton>(Rect{0, 0, kIconButton, kIconButton});
    importButton->images = actionImages("square.and.arrow.down");
    exportButton = std::make_shared<MenuButton>(Rect{0, 0, kIconButton, kIconButton});
    exportButton->images = actionImages("square.and.arrow.up");
    newPresetButton = std::make_shared<PresetButtonNew>(Rect{0, 0, kInitialWidth, kNewButtonHeight}, "New Preset");
    for (auto* button : {importButton.get(), exportButton.get()}) button->updateImage();
    root.addSubview(importButton);
    root.addSubview(exportButton);
    root.addSubview(newPresetButton);
}

void PresetsViewController::layoutContent() {
    if (!isViewLoaded()) return;
    const Rect b = view()->bounds();
    const double tableHeight = tableViewHeightConstraint.isActive
                                   ? tableViewHeightConstraint.constant
                                   : std::max(0.0, b.size.height - kExtraHeight);
    const double top = b.maxY() - kTopMargin;
    const double headerY = top - kHeaderHeight;
    const double exportX = b.maxX() - kSideMargin - kIconButton;
    const double importX = exportX - kIconGap - kIconButton;
    const double iconY = headerY + (kHeaderHeight - kIconButton) / 2;
    exportButton->setFrame(Rect{exportX, iconY, kIconButton, kIconButton});
    importButton->setFrame(Rect{importX, iconY, kIconButton, kIconButton});
    const double titleX = std::max(kSideMargin, headerLeadingInset);
    headerLabel->setFrame(Rect{titleX, headerY + (kHeaderHeight - 22) / 2, std::max(0.0, importX - kIconGap - titleX), 22});
    const double tableTop = headerY - kHeaderGap;
    clipView->setFrame(Rect{0, tableTop - tableHeight, b.size.width, tableHeight});
    newPresetButton->setFrame(
        Rect{kSideMargin, kBottomMargin, std::max(0.0, b.size.width - 2 * kSideMargin), kNewButtonHeight});
}

void PresetsViewController::viewDidLoad() {
    ToolPopoverController::viewDidLoad();
    setUpControls();
    // The view follows its window; its parts follow the view.
    view()->setPostsFrameChangedNotifications(true);
    frameObserver_ = platform::NotificationCenter::shared().addObserver(
        platform::kViewFrameDidChangeNotification, static_cast<const void*>(view()), nullptr,
        [this](const platform::Notification&) { layoutContent(); });
    // The popover opens at the size its list asks for.
    const double fitting = std::min(double(shownList().size()) * kRowHeight, kMaxTableHeight);
    tableViewHeightConstraint.constant = fitting;
    Rect frame = view()->frame();
    frame.size.height = fitting + kExtraHeight;
    view()->setFrame(frame);
    fitWidthToTitles();
    layoutContent();
}

void PresetsViewController::setUpControls() {
    if (auto* container = dynamic_cast<PresetContainerView*>(view())) container->delegate = this;
    tableView->setDelegate(this);
    tableView->setDataSource(this);
    tableView->setRowSpacing(0);
    tableView->setRowHeight(kRowHeight);
    // The cells show the selection themselves.
    tableView->setHighlightsSelection(false);
    tableView->registerForDraggedTypes({kRowDragType});
    clipView->setOnScroll([this](const platform::ScrollMetrics&) { tableViewDidScroll(); });
    importButton->delegate = this;
    importButton->type = T::ImportPresets;
    exportButton->delegate = this;
    exportButton->type = T::ExportPresets;
    newPresetButton->delegate = this;
    newPresetButton->type = T::NewPreset;
    openPanel = std::make_unique<platform::OpenPanel>();
    savePanel = std::make_unique<platform::SavePanel>();
    clipView->setBackgroundColor(std::nullopt);
}

void PresetsViewController::viewDidAppear() {
    ToolPopoverController::viewDidAppear();
    tableView->reloadData();
    updateSize();
    tableView->scrollRowToVisible(tableView->numberOfRows() - 1);
    selectActivePresetRow();
}

// ---- rows --------------------------------------------------------------------------------------

int PresetsViewController::numberOfRows(platform::TableView&) { return int(shownList().size()); }

double PresetsViewController::heightOfRow(platform::TableView&, int) { return kRowHeight; }

std::shared_ptr<platform::View> PresetsViewController::viewForRow(platform::TableView& table, int row) {
    if (auto* w = view()->window()) w->setMaxSize(Size{kMaxWindowWidth, table.contentHeight() + kExtraHeight});
    // A cell the table let go, as a new one would be (its title closed, no remove icon shown);
    // never one whose title is open for typing.
    const Rect frame{0, 0, table.bounds().size.width, kRowHeight};
    std::shared_ptr<PresetCellView> cell;
    for (const auto& kept : cells_)
        if (!kept->superview() && !kept->isEditingTitle()) {
            cell = kept;
            cell->setFrame(frame);
            cell->removeImageView->setHidden(true);
            break;
        }
    if (!cell) {
        cell = std::make_shared<PresetCellView>(frame);
        if (cells_.size() < kKeptCells) cells_.push_back(cell);
    }
    const auto& list = shownList();
    cell->setTitle(row >= 0 && std::size_t(row) < list.size() ? list[std::size_t(row)]->title.value_or("") : "");
    cell->delegate = this;
    return cell;
}

PresetCellView* PresetsViewController::cellAt(int row) {
    return tableView ? dynamic_cast<PresetCellView*>(tableView->viewAtRow(row, true)) : nullptr;
}

bool PresetsViewController::isEditingTitle() {
    bool editing = false;
    forEachCell([&](PresetCellView& cell) { editing = editing || cell.isEditingTitle(); });
    return editing;
}

std::optional<int> PresetsViewController::rowOf(const PresetCellView& cell) const {
    if (!tableView) return std::nullopt;
    for (int row = 0; row < tableView->numberOfRows(); ++row)
        if (tableView->viewAtRow(row, false) == &cell) return row;
    return std::nullopt;
}

// ---- selection and applying ----------------------------------------------------------------------

void PresetsViewController::selectionDidChange(platform::TableView& table) {
    const int row = table.selectedRow();
    if (row < 0) return;
    // The preset of the row clicked, as the row shows it.
    const auto& list = shownList();
    const auto record = std::size_t(row) < list.size() ? list[std::size_t(row)] : nullptr;
    if (delegate && record && !markingActiveRow_) {
        if (record->preset) delegate->presetSelected(*record->preset);
        else platform::Log::error("[Presets] Das gewaehlte Preset hat keine Einstellungen; nichts angewendet");
    }
    forEachCell([](PresetCellView& cell) {
        cell.updateSelectionLook();
        cell.setNeedsDisplay();
    });
    if (record) presets_.setLastActivePreset(record);
}

void PresetsViewController::selectActivePresetRow() {
    const auto active = presets_.lastActivePreset();
    if (!active) return;
    const auto& list = shownList();
    const auto match = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<PresetData>& entry) {
        return entry->identifier.string() == active->identifier.string();
    });
    // Where the active preset is gone, the first row is chosen and applied.
    const int row = match == list.end() ? 0 : int(match - list.begin());
    markingActiveRow_ = match != list.end();
    tableView->selectRowIndexes({row}, false);
    markingActiveRow_ = false;
}

void PresetsViewController::resetCells() {
    forEachCell([](PresetCellView& cell) {
        cell.removeImageView->setHidden(true);
        cell.disableEditing();
    });
}

void PresetsViewController::tableViewDidScroll() {
    forEachCell([](PresetCellView& cell) { cell.removeImageView->setHidden(true); });
}

// ---- buttons and closing -------------------------------------------------------------------------

void PresetsViewController::didPressMenuButton(MenuButton& sender) {
    if (isEditingTitle()) return;
    if (!sender.type) return;
    switch (*sender.type) {
    case T::NewPreset: addNewPreset(); break;
    case T::ExportPresets: openExportPanel(); break;
    case T::ImportPresets: openImportPanel(); break;
    default: break;
    }
}

void PresetsViewController::popupContainerViewMouseExited() {
    if (delegate) delegate->presetsPopoverMouseExited();
}

// ---- sizing --------------------------------------------------------------------------------------

void PresetsViewController::setWindowFrame(const Rect& frame) {
    auto* w = view()->window();
    if (!w) return;
    if (popover && !popover->isDetached() && popover->window() == w) {
        // The popover places its own window: moving it by hand would tear it off.
        popover->setContentSize(frame.size);
        if (popover->isShown() && bar && bar->presetsButton)
            popover->show(bar->presetsButton->bounds(), *bar->presetsButton, platform::RectEdge::minY);
        return;
    }
    w->setFrame(frame, true);
}

void PresetsViewController::updateSize() {
    fitWidthToTitles();
    updateTableHeight();
}

void PresetsViewController::fitWidthToTitles() {
    std::string longest;
    for (const auto& record : shownList()) {
        const std::string title = record->title.value_or("");
        if (characterCount(title) > characterCount(longest)) longest = title;
    }
    const double desired =
        platform::measureText(longest, platform::Font::boldSystem(kTitleMeasureFontSize)).width + kTitleWidthMargin;
    // Before the view is in a window the view itself takes the width (the popover opens at it).
    auto* w = view()->window();
    const Rect frame = w ? w->frame() : view()->frame();
    double width;
    if (desired > frame.size.width) width = std::min(kMaxFittedWidth, desired);
    else if (desired < frame.size.width) width = std::max(kMinFittedWidth, desired);
    else return;
    if (!w) {
        view()->setFrameSize(Size{width, frame.size.height});
        return;
    }
    setWindowFrame(Rect{frame.origin.x - (width - frame.size.width) / 2, frame.origin.y, width, frame.size.height});
}

void PresetsViewController::updateTableHeight() {
    const double fitting = tableView->contentHeight();
    tableViewHeightConstraint.constant = fitting < kMaxTableHeight ? fitting : kMaxTableHeight;
    // The window follows the table area, its top edge staying where it is.
    const double height = tableViewHeightConstraint.constant + kExtraHeight;
    if (auto* w = view()->window(); w && w->frame().size.height != height) {
        const Rect f = w->frame();
        setWindowFrame(Rect{f.origin.x, f.maxY() - height, f.size.width, height});
    }
    layoutContent();
}

void PresetsViewController::fitWindowHeightToTable() {
    const double height = tableView->contentHeight() + kExtraHeight;
    auto* w = view()->window();
    if (!w) return;
    w->setMaxSize(Size{kMaxWindowWidth, height});
    const Rect f = w->frame();
    if (f.size.height > height)
        setWindowFrame(Rect{f.origin.x, f.origin.y + (tableView->rowHeight() - 6), f.size.width, height});
}

// ---- torn off ---------------------------------------------------------------------------------------

std::shared_ptr<platform::View> DetachedPresetsViewController::loadView() {
    auto root = std::make_shared<PopupContainerViewDetached>(Rect{0, 0, kInitialWidth, kExtraHeight});
    buildContent(*root);
    dragging.install(*root, [this] {
        return std::vector<const platform::View*>{exportButton.get(), importButton.get(), newPresetButton.get()};
    });
    headerLeadingInset = 4 + DetachedWindowDragging::kCloseButtonSize.width + 4;  // beside the close button
    return root;
}

void DetachedPresetsViewController::viewDidLoad() {
    PresetsViewController::viewDidLoad();
    dragging.closeButton->delegate = this;
    dragging.closeButton->type = T::CloseWindow;
    // The table follows the window.
    tableViewHeightConstraint.isActive = false;
    layoutContent();
}

void DetachedPresetsViewController::layoutContent() {
    PresetsViewController::layoutContent();
    if (!dragging.closeButton) return;
    const Size size = DetachedWindowDragging::kCloseButtonSize;
    dragging.closeButton->setFrame(Rect{4, view()->bounds().maxY() - size.height - 2, size.width, size.height});
}

void DetachedPresetsViewController::viewDidAppear() {
    tableView->reloadData();
    tableView->scrollRowToVisible(tableView->numberOfRows() - 1);
    selectActivePresetRow();
}

void DetachedPresetsViewController::didPressMenuButton(MenuButton& sender) {
    PresetsViewController::didPressMenuButton(sender);
    if (sender.type == T::CloseWindow)
        if (auto* w = view()->window()) w->close();
}

}  // namespace nw
