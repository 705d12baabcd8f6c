// The preset section's rows and folders: building them, selecting and applying a preset, saving
// the settings into it, deleting, collapsing folders and renaming in place.
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <string_view>
#include <utility>

#include "app/AppCoordinator.h"
#include "app/PresetDocumentReports.h"
#include "panel/controls/PopupMenu.h"
#include "panel/presets/PresetListRow.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/DispatchQueue.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Uuid;

namespace {

// The first preset with the id, at the top level or inside a folder.
const PresetDataSnapshot* findPreset(const std::vector<PresetListEntry>& entries, const Uuid& id) {
    for (const auto& e : entries) {
        if (e.isPreset()) {
            if (e.presetValue().id == id) return &e.presetValue();
            continue;
        }
        for (const auto& p : e.groupValue().presets)
            if (p.id == id) return &p;
    }
    return nullptr;
}

// Calls `edit` on the first preset with the id; false when there is none.
template <class Edit>
bool editPreset(std::vector<PresetListEntry>& entries, const Uuid& id, Edit&& edit) {
    for (auto& e : entries) {
        if (e.isPreset()) {
            if (e.presetValue().id != id) continue;
            edit(e.presetValue());
            return true;
        }
        for (auto& p : e.groupValue().presets)
            if (p.id == id) {
                edit(p);
                return true;
            }
    }
    return false;
}

// Spaces of every width (the no-break space, the ideographic space an input method types, ...)
// and tabs at both ends go; line breaks stay.
std::string trimmedName(const std::string& s) {
    static constexpr std::string_view kBlanks[] = {
        "\t", " ", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
        "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
    std::string_view t = s;
    const auto blankAt = [&](bool front) -> std::size_t {
        for (const auto b : kBlanks)
            if (front ? t.starts_with(b) : t.ends_with(b)) return b.size();
        return 0;
    };
    while (const std::size_t n = blankAt(true)) t.remove_prefix(n);
    while (const std::size_t n = blankAt(false)) t.remove_suffix(n);
    return std::string(t);
}

// Time between two tries to select the new name field's text, in seconds, and the last try.
constexpr double kSelectAllRetryDelay = 0.05;
constexpr int kLastSelectAllAttempt = 6;

}  // namespace

std::optional<std::size_t> PresetsSectionView::topLevelIndex(const Uuid& id) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id() == id) return i;
    return std::nullopt;
}

// ---- building --------------------------------------------------------------------------------

void PresetsSectionView::placeRows() {
    // Runs only inside layoutList(): showing, hiding and moving rows under the pointer sends them
    // enter and leave events at once, and a field that goes hands its focus on, and nothing they
    // set off may place the rows again while the row list is half rebuilt here.
    // The list is never taller in sight than its cap; what lies within it from the scrolled-to
    // top gets widgets, at most one more than the cap holds.
    const int top = scrollArea_->verticalScrollBar()->value();
    const auto range = model_.rowsWithin(top, int(maxVisibleItems * itemHeight));
    std::vector<PresetListRow*> rows;
    std::vector<PresetRowKey> keys;
    rows.reserve(range.end - range.first);
    keys.reserve(range.end - range.first);
    const int width = listContent_->width();
    for (std::size_t i = range.first; i < range.end; ++i) {
        const PresetRow& item = model_.rows()[i];
        PresetListRow* row = nullptr;
        for (std::size_t k = 0; k < rows_.size(); ++k)
            if (rows_[k] && builtKeys_[k] == item.key) {
                row = std::exchange(rows_[k], nullptr);
                break;
            }
        if (!row) row = makeRow(item.key);
        row->setGeometry(0, PresetListModel::rowTop(i), width, PresetListModel::kRowHeight);
        row->setLook(lookOf(item), editingName_);
        if (row->isHidden()) row->show();
        rows.push_back(row);
        keys.push_back(item.key);
    }
    // Rows gone from sight: their widgets go on a later turn (one may be handling an event now),
    // except the one being dragged, whose mouse events drive the drag while the list scrolls, the
    // one under a held button (a drag handed to the platform runs a nested event loop inside its
    // mouse event, where a later turn comes too early), and the one whose name is being typed,
    // whose field keeps the keyboard and the text. They stay where their row is, out of sight, or
    // hidden once their row is gone.
    QWidget* retired = nullptr;
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        auto* row = rows_[k];
        if (!row) continue;
        const bool held = (dragging_ && row->id() == dragPayload_.id) || row->isPressed();
        const bool edited = editingID_ == row->id() && row->nameField() && row->nameField()->isVisible();
        if (held || edited) {
            const auto i = model_.indexOf(row->id());
            const bool listed = i && model_.rows()[*i].key == builtKeys_[k];
            if (listed) row->setGeometry(0, PresetListModel::rowTop(*i), width, PresetListModel::kRowHeight);
            else if (held && !row->isHidden()) row->hide();
            if (listed || held) {
                rows.push_back(row);
                keys.push_back(builtKeys_[k]);
                continue;
            }
        }
        if (!retired) retired = new QWidget;
        row->dispose(retired);
    }
    if (retired) retired->deleteLater();
    rows_ = std::move(rows);
    builtKeys_ = std::move(keys);
    endStrip_->setGeometry(0, PresetListModel::rowTop(model_.size()), width, PresetListModel::kEndStripHeight);
}

PresetListRow* PresetsSectionView::makeRow(const PresetRowKey& key) {
    const Uuid id = key.id;
    PresetListRow::Actions a;
    // The row's preset or folder as it is when the action runs.
    auto presetNow = [this, id]() -> std::optional<PresetDataSnapshot> {
        if (const auto* p = findPreset(entries_, id)) return *p;
        return std::nullopt;
    };
    a.dragBegan = [this, id, isGroup = key.isGroup, presetNow](const QPoint& at) {
        PresetTransferPayload payload;
        payload.id = id;
        payload.kind = isGroup ? PresetTransferPayload::Kind::group : PresetTransferPayload::Kind::preset;
        if (isGroup) {
            if (const auto i = topLevelIndex(id)) payload.title = entries_[*i].groupValue().name;
        } else if (const auto p = presetNow()) {
            payload.title = p->title;
        }
        beginRowDrag(payload, at);
    };
    a.dragMoved = [this](const QPoint& at) { moveRowDrag(at); };
    a.dragEnded = [this](const QPoint& at) { endRowDrag(at); };
    a.dropTargeted = [this, id](bool on) { setDropTarget(on, id); };
    a.cancel = [this] { cancelRename(); };
    a.nameEdited = [this](const std::string& text) { setEditingName(text); };
    a.fieldShown = [this] { scheduleSelectAll(0); };
    if (key.isGroup) {
        a.hover = [this, id](bool inside) { setHoveredGroup(id, inside); };
        a.toggle = [this, id] { toggleGroupCollapsed(id); };
        a.rename = [this, id] { beginGroupRename(id); };
        a.remove = [this, id] { deleteGroup(id); };
        a.commit = [this, id] { commitGroupRename(id); };
        a.focusLost = [this, id] {
            if (editingID_ == id) commitGroupRename(id);
        };
        a.dropText = [this, id](const std::string& text) {
            const auto i = topLevelIndex(id);
            if (!i || !entries_[*i].isGroup()) return false;
            return dropOnGroupHeader(dropItems(text), entries_[*i].groupValue());
        };
    } else {
        auto withPreset = [presetNow](auto f) {
            return [presetNow, f] {
                if (const auto p = presetNow()) f(*p);
            };
        };
        a.hover = [this, presetNow](bool inside) {
            if (const auto p = presetNow()) setHoveredPreset(*p, inside);
        };
        a.click = withPreset([this](const PresetDataSnapshot& p) { selectPreset(p); });
        a.contextMenu = withPreset([this](const PresetDataSnapshot& p) {
            const bool modified = selectedPresetID_ == p.id && isModified();
            showPopupMenu(presetContextMenu(p, modified));
        });
        a.saveSettings = withPreset([this](const PresetDataSnapshot& p) { saveCurrentSettings(p); });
        a.rename = [this, id] { beginRename(id); };
        a.remove = withPreset([this](const PresetDataSnapshot& p) { deletePreset(p); });
        a.commit = [this, id] { commitPresetRename(id); };
        a.focusLost = [this, id] {
            if (editingID_ == id) commitPresetRename(id);
        };
        a.dropText = [this, presetNow, inGroup = key.inGroup](const std::string& text) {
            const auto p = presetNow();
            return p && dropOnPresetRow(dropItems(text), *p, inGroup);
        };
    }
    auto* row = new PresetListRow(key.isGroup ? PresetListRow::Kind::groupHeader : PresetListRow::Kind::preset, id,
                                  std::move(a), listContent_);
    return row;
}

// ---- preset rows -----------------------------------------------------------------------------

// Hover reports come from the window system while rows are shown, hidden and moved: they only
// note the row and restyle the rows on the next turn, never inside the layout that set them off.
void PresetsSectionView::setHoveredPreset(const PresetDataSnapshot& preset, bool hovering) {
    if (hovering)
        hoveredID_ = preset.id;
    else
        hoveredID_.reset();
    scheduleLayout();
}

void PresetsSectionView::selectPreset(const PresetDataSnapshot& preset) {
    const Uuid id = preset.id;
    selectedPresetID_ = id;
    // A row the stored list no longer holds: another program wrote over the list since it was
    // read. Read again, which sets what it wrote aside and stores the shown list again.
    if (!presets_.preset(id)) entries_ = presets_.loadEntries(reportSetAsidePresets);
    refresh();
    // The apply announces itself; the list then reloads and selects the preset.
    coordinator_.applyPreset(id);
}

void PresetsSectionView::saveCurrentSettings(const PresetDataSnapshot& preset) {
    const Uuid id = preset.id;
    settings_.loadPersistedSettings();
    replacePresetSnapshot(id, PresetSnapshot::capturePresetSnapshot(settings_));
    save();
    if (const auto stored = presets_.preset(id)) presets_.setLastActivePresetSnapshot(*stored);
    setBaselineFromCurrentSettings(id);
    refresh();
}

void PresetsSectionView::replacePresetSnapshot(const Uuid& id, const PresetSnapshot& snapshot) {
    settingsChanged_.push_back(id);
    editPreset(entries_, id, [&](PresetDataSnapshot& p) { p.preset = snapshot; });
}

void PresetsSectionView::deletePreset(const PresetDataSnapshot& preset) {
    const Uuid id = preset.id;  // `preset` may be the list's own element, which goes now
    const bool wasSelected = selectedPresetID_ == id;
    removePreset(id);
    if (wasSelected) {
        presets_.setActivePresetBaseline(std::nullopt);
        selectedPresetID_.reset();
        if (const auto active = presets_.lastActivePresetSnapshot(); active && active->id == id)
            presets_.setLastActivePresetSnapshot(std::nullopt);
    }
    save();
    refresh();
}

void PresetsSectionView::beginRename(const Uuid& id) {
    const auto stored = presets_.preset(id);
    if (!stored) return;
    editingName_ = stored->title;
    editingID_ = id;
    refresh();
}

std::vector<PopupMenuEntry> PresetsSectionView::presetContextMenu(const PresetDataSnapshot& preset, bool isModified) {
    std::vector<PopupMenuEntry> menu;
    auto save = PopupMenuEntry::item("Save current settings to this preset", false,
                                     [this, preset] { saveCurrentSettings(preset); });
    save.enabled = isModified;
    menu.push_back(std::move(save));
    menu.push_back(PopupMenuEntry::item("Rename", false, [this, id = preset.id] { beginRename(id); }));
    menu.push_back(PopupMenuEntry::separator());
    auto remove = PopupMenuEntry::item("Delete", false, [this, preset] { deletePreset(preset); });
    remove.destructive = true;
    menu.push_back(std::move(remove));
    return menu;
}

// ---- folders ---------------------------------------------------------------------------------

void PresetsSectionView::setHoveredGroup(const Uuid& id, bool hovering) {
    if (hovering)
        hoveredGroupID_ = id;
    else
        hoveredGroupID_.reset();
    scheduleLayout();
}

void PresetsSectionView::toggleGroupCollapsed(const Uuid& id) {
    const auto i = topLevelIndex(id);
    if (!i || !entries_[*i].isGroup()) return;
    auto& group = entries_[*i].groupValue();
    group.collapsed = !group.collapsed;
    save();
    refresh();
}

void PresetsSectionView::beginGroupRename(const Uuid& id) {
    const auto i = topLevelIndex(id);
    if (!i || !entries_[*i].isGroup()) return;
    editingName_ = entries_[*i].groupValue().name;
    editingID_ = id;
    refresh();
}

void PresetsSectionView::commitGroupRename(const Uuid& id) {
    const std::string name = trimmedName(editingName_);
    if (name.empty()) {
        editingID_.reset();
        refresh();
        return;
    }
    if (const auto i = topLevelIndex(id); i && entries_[*i].isGroup()) entries_[*i].groupValue().name = name;
    editingID_.reset();
    save();
    refresh();
}

void PresetsSectionView::commitPresetRename(const Uuid& id) {
    const std::string title = trimmedName(editingName_);
    if (title.empty()) {
        editingID_.reset();
        refresh();
        return;
    }
    renamePreset(id, title);
    editingID_.reset();
    save();
    refresh();
}

void PresetsSectionView::renamePreset(const Uuid& id, const std::string& title) {
    editPreset(entries_, id, [&](PresetDataSnapshot& p) { p.title = title; });
}

void PresetsSectionView::cancelRename() {
    editingID_.reset();
    refresh();
}

void PresetsSectionView::deleteGroup(const Uuid& id) {
    const auto i = topLevelIndex(id);
    if (!i || !entries_[*i].isGroup()) return;
    const auto members = entries_[*i].groupValue().presets;
    entries_.erase(entries_.begin() + std::ptrdiff_t(*i));
    std::vector<PresetListEntry> promoted;
    for (const auto& p : members) promoted.push_back(PresetListEntry::preset(p));
    entries_.insert(entries_.begin() + std::ptrdiff_t(*i), promoted.begin(), promoted.end());
    save();
    refresh();
}

// The field editor of the platform takes the focus a moment after the field appears; the text is
// selected once it has it (unless typing has begun), tried a few times and then given up.
void PresetsSectionView::scheduleSelectAll(int attempt) {
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::asyncAfter(kSelectAllRetryDelay, [this, alive, attempt] {
        if (!alive.expired()) trySelectAll(attempt);
    });
}

void PresetsSectionView::trySelectAll(int attempt) {
    auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (focused && isAncestorOf(focused)) {
        // Keys typed before the window system handed the panel the keyboard are kept.
        if (!focused->isModified()) focused->selectAll();
        return;
    }
    if (attempt >= kLastSelectAllAttempt || !editingID_) return;
    scheduleSelectAll(attempt + 1);
}

}  // namespace nw
