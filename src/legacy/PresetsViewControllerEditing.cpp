// The presets popover's changes to the list: a new preset of the bar's state, renaming and
// removing from a row, reordering by dragging a row, importing a preset document and exporting
// the list to one. Each reads the stored list, changes it and stores it whole; a list the store
// refuses leaves the stored one as it was, the rows show that one and the user is told why.
#include <algorithm>
#include <cctype>

#include "app/PresetDocumentReports.h"
#include "legacy/PresetsViewController.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/Uuid.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "presets/Document.h"
#include "presets/PresetListNotSaved.h"

namespace nw {

using platform::ArchiveValue;

namespace {

bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// Runs of consecutive rows, as an index set holds them.
platform::IndexRanges indexRanges(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    platform::IndexRanges ranges;
    for (int row : rows) {
        if (row < 0) continue;
        const auto index = std::uint64_t(row);
        if (!ranges.empty() && ranges.back().location + ranges.back().length == index) ++ranges.back().length;
        else if (ranges.empty() || ranges.back().location + ranges.back().length < index) ranges.push_back({index, 1});
    }
    return ranges;
}

// The lowest index of a drag payload: an archive whose root is an array holding an index set.
std::optional<std::uint64_t> firstDraggedIndex(const platform::PlistData& data) {
    platform::UnarchiveOptions options;
    options.allowedClasses = {platform::archive_class::Array, platform::archive_class::IndexSet};
    const auto result = platform::KeyedUnarchiver::unarchive(data, options);
    if (!result) return std::nullopt;
    const auto* array = result.value->asArray();
    if (!array || array->empty()) return std::nullopt;
    const auto* ranges = array->front().asIndexSet();
    if (!ranges) return std::nullopt;
    std::optional<std::uint64_t> lowest;
    for (const auto& range : *ranges)
        if (range.length > 0 && (!lowest || range.location < *lowest)) lowest = range.location;
    return lowest;
}

}  // namespace

// ---- new, rename, remove -------------------------------------------------------------------------

void PresetsViewController::addNewPreset() {
    if (delegate && !delegate->newPresetRequested("")) return;
    tableView->reloadData();
    updateSize();
    resetCells();
    fitWindowHeightToTable();
    const int last = int(presetList().size()) - 1;
    if (last < 0) return;
    tableView->scrollRowToVisible(last);
    tableView->selectRowIndexes({last}, false);
    if (auto* cell = cellAt(last)) cell->enableEditing();
}

void PresetsViewController::presetCellDidEndEditing(PresetCellView& cell) { renamePreset(cell); }

void PresetsViewController::presetCellDidPressRemove(PresetCellView& cell) { removePreset(cell); }

void PresetsViewController::renamePreset(PresetCellView& cell) {
    if (isReadingList()) return;  // the rows show the list as it was
    const auto row = rowOf(cell);
    auto list = presetList();
    if (!row || std::size_t(*row) >= list.size()) return;
    // The renamed preset is a new entry in the old one's place: new identifier, same settings.
    auto& entry = list[std::size_t(*row)];
    entry = std::make_shared<PresetData>(cell.title(), platform::Uuid::random(), entry->preset);
    std::string why;
    const bool stored = presets_.saveLegacyPresets(list, &why);
    if (stored) {
        presets_.setLastActivePreset(entry);
    } else {
        // The row shows the stored title again; the active preset stays the one stored.
        tableView->reloadData();
        selectActivePresetRow();
    }
    fitWidthToTitles();
    if (auto* w = view()->window()) w->makeFirstResponder(tableView.get());
    if (!stored) reportListNotSaved(why);
}

void PresetsViewController::removePreset(PresetCellView& cell) {
    if (isEditingTitle() || isReadingList()) return;
    const auto row = rowOf(cell);
    auto list = presetList();
    if (!row || std::size_t(*row) >= list.size()) return;
    list.erase(list.begin() + *row);
    std::string why;
    const bool stored = presets_.saveLegacyPresets(list, &why);
    tableView->reloadData();
    updateSize();
    selectActivePresetRow();
    resetCells();
    fitWindowHeightToTable();
    if (!stored) reportListNotSaved(why);
}

// ---- reordering ------------------------------------------------------------------------------------

bool PresetsViewController::writeRows(platform::TableView&, const std::vector<int>& dragged, platform::Pasteboard& board) {
    if (isEditingTitle() || isReadingList()) return false;
    resetCells();
    fitWindowHeightToTable();
    const auto archive = platform::KeyedArchiver::archivedData(ArchiveValue::ArrayType{ArchiveValue(indexRanges(dragged))});
    if (!archive) return false;
    dragChangeCount_ = board.declareTypes({kRowDragType}, this);
    return board.setData(*archive.data, kRowDragType);
}

platform::DragOperation PresetsViewController::validateDrop(platform::TableView& table, const platform::DraggingInfo&,
                                                            int proposedRow, platform::TableDropOperation) {
    table.setDropRow(proposedRow, platform::TableDropOperation::above);
    return platform::DragOperations::move;
}

bool PresetsViewController::acceptDrop(platform::TableView&, const platform::DraggingInfo& info, int row,
                                       platform::TableDropOperation) {
    // Only a drag this list started itself carries one of its own row numbers.
    const auto* board = info.pasteboard;
    if (!board || info.source != tableView.get() || board->owner() != this || !dragChangeCount_ ||
        board->changeCount() != *dragChangeCount_) {
        platform::Log::error("[Presets] Abgelegte Zeile stammt nicht aus dieser Liste; ignoriert");
        return false;
    }
    const std::size_t count = presetList().size();
    const auto data = board->dataForType(kRowDragType);
    const std::uint64_t from = data ? firstDraggedIndex(*data).value_or(count) : count;
    if (from >= count || row < 0 || std::size_t(row) > count) {
        platform::Log::error("[Presets] Abgelegte Zeile ist kein Eintrag dieser Liste; ignoriert");
        return false;
    }
    movePreset(std::size_t(from), std::size_t(row));
    return true;
}

void PresetsViewController::movePreset(std::size_t from, std::size_t to) {
    if (isReadingList()) return;
    auto list = presetList();
    if (from >= list.size()) return;
    auto moving = list[from];
    list.erase(list.begin() + std::ptrdiff_t(from));
    // The gap `to` was counted before the move; past the shortened list the entry goes last.
    if (to > list.size()) list.push_back(std::move(moving));
    else list.insert(list.begin() + std::ptrdiff_t(from < to ? to - 1 : to), std::move(moving));
    std::string why;
    const bool stored = presets_.saveLegacyPresets(list, &why);
    tableView->reloadData();
    selectActivePresetRow();
    if (!stored) reportListNotSaved(why);
}

// ---- import and export -----------------------------------------------------------------------------

void PresetsViewController::openImportPanel() {
    if (openPanel->isVisible()) return;
    openPanel->setTitle("Load file...");
    openPanel->setLevel(platform::WindowLevel::floating);
    openPanel->setCanChooseFiles(true);
    openPanel->setCanChooseDirectories(true);
    openPanel->setCanCreateDirectories(true);
    openPanel->begin([this](platform::ModalResponse response) { importChosenFiles(response); });
}

void PresetsViewController::importChosenFiles(platform::ModalResponse response) {
    if (response != platform::kModalResponseOK) return;
    std::string failures;
    bool added = false;
    for (const auto& url : openPanel->urls()) {
        // The document's presets come after the stored ones, as for a document opened with the
        // program; the list stays within its bound (a document that does not fit is refused).
        std::string reason;
        if (!openPresetDocumentForUser(url, presets_, &reason)) {
            if (!failures.empty()) failures += '\n';
            failures.append(platform::isolatedName(url.filename().string())).append(": ").append(reason);
            continue;
        }
        added = true;
    }
    // The rows, the popover's size to them and the new rows in sight, as for a document opened
    // with the program.
    if (added) presetListChanged();
    if (!failures.empty()) reportFailure("The presets could not be imported.", failures);
}

void PresetsViewController::openExportPanel() {
    if (savePanel->isVisible()) return;
    savePanel->setLevel(platform::WindowLevel::floating);
    savePanel->setMessage("Please select a location to save the file.");
    savePanel->setAllowsOtherFileTypes(true);
    savePanel->setExtensionHidden(true);
    savePanel->setTitle("Saving file...");
    savePanel->setCanCreateDirectories(true);
    savePanel->begin([this](platform::ModalResponse response) { exportToChosenFile(response); });
}

std::filesystem::path PresetsViewController::exportPath(const std::filesystem::path& chosen) {
    if (sameTextIgnoringCase(chosen.extension().string(), std::string(".") + kDocumentExtension)) return chosen;
    std::filesystem::path path = chosen;
    path += std::string(".") + kDocumentExtension;
    return path;
}

void PresetsViewController::exportToChosenFile(platform::ModalResponse response) {
    if (response != platform::kModalResponseOK || savePanel->url().empty()) return;
    const auto path = exportPath(savePanel->url());
    Document document(&presets_);
    document.presets = presetList();
    DocumentError error;
    if (document.writeToURL(path, kWriteTypeName, &error)) return;
    platform::Log::error("[Presets] Export nach " + path.string() + " fehlgeschlagen: " + error.localizedDescription);
    reportFailure("The presets could not be exported.",
                  platform::isolatedName(path.filename().string()) + ": " + error.localizedDescription);
}

void PresetsViewController::reportListNotSaved(const std::string& why) const {
    reportFailure(kPresetListNotSavedMessage, presetListNotSavedText(why, UnsavedChange::dropped));
}

void PresetsViewController::reportFailure(const std::string& message, const std::string& informative) const {
    platform::Alert alert;
    alert.setStyle(platform::AlertStyle::warning);
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButton("OK");
    alert.setLevel(platform::WindowLevel::floating);
    alert.setActivatesApplication(true);
    alert.runModal();
}

}  // namespace nw
