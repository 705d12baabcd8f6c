// Drag and drop in the preset list: the drag of a row through the drag pasteboard, the drop
// targets' rules and the moves they make in the list.
#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "panel/controls/PanelTokens.h"
#include "panel/presets/PresetListRow.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/Log.h"
#include "platform/ui/CompositingManager.h"
#include "platform/ui/PlainText.h"
#include "platform/Timer.h"
#include "platform/ui/Pasteboard.h"
#include "presets/PresetManager.h"

namespace nw {

using platform::Uuid;

namespace {

// Plain text longer than any payload of this list is not even parsed (a payload is about 120
// bytes plus its title), in bytes.
constexpr std::size_t kMaxPayloadText = 64 * 1024;

// The title on a rounded plate that follows the pointer while a row is dragged.
QWidget* dragPreview(const QString& title, const QFont& font) {
    // The label has no parent, so whoever calls this must delete it: beginRowDrag() keeps it in
    // dragPreviewWindow_, dragOutOfWindow() deletes it once it is grabbed.
    auto* label = new QLabel;
    platform::showPlainText(*label);
    label->setText(platform::isolatedName(title));  // set apart as the row shows it
    label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    // Without a compositing manager a see-through window shows black wherever it is see-through:
    // the plate is then opaque, the faint tint laid on the window background.
    const bool composed = platform::CompositingManager::isRunning();
    label->setAttribute(Qt::WA_TranslucentBackground, composed);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setFont(font);
    label->setContentsMargins(8, 4, 8, 4);
    setTokenStyleSheet(label, [composed] {
        const QColor tint = qt(platform::Color::labelColor());
        QColor plate = tint;
        plate.setAlphaF(0.06);
        if (!composed) {
            const QColor under = qt(platform::Color::windowBackgroundColor());
            // The same 6 percent tint, mixed by hand: a white background (1.0) under a black label
            // colour (0.0) gives 0.94 in each channel, as the see-through plate would show over
            // it.
            plate = QColor::fromRgbF(under.redF() * 0.94 + tint.redF() * 0.06, under.greenF() * 0.94 + tint.greenF() * 0.06,
                                     under.blueF() * 0.94 + tint.blueF() * 0.06);
        }
        // HexArgb keeps the alpha in the colour's name; the default form would drop it and turn
        // the faint tint into a solid plate of the label colour.
        return "QLabel { background: " + plate.name(QColor::HexArgb) + "; border-radius: 5px; }";
    });
    // Sizes the label to its text now, as no layout does it and dragOutOfWindow() grabs the label
    // without ever showing it.
    label->adjustSize();
    return label;
}

// A folder's name in the header's font, a preset's title in the row's.
QFont previewFont(PresetTransferPayload::Kind kind) {
    return kind == PresetTransferPayload::Kind::group ? panelLabelFont() : panelBodyFont();
}

}  // namespace

// ---- what a drop carries ---------------------------------------------------------------------

std::vector<PresetTransferPayload> PresetsSectionView::dropItems(const std::string& text) const {
    // Any process can put text on the pasteboard: only a payload naming an item of this very list
    // is taken, a preset by a preset's id and a folder by a top-level folder's id.
    if (text.size() > kMaxPayloadText) return {};
    auto payload = PresetTransferPayload::fromJsonText(text);
    if (!payload) return {};
    bool known = false;
    // Kind and id have to match together: a group payload with a preset's id stays unknown, and so
    // does a preset payload with a folder's id. Presets are looked for inside folders too,
    // collapsed or not.
    for (const auto& e : entries_) {
        if (e.isGroup()) {
            if (payload->kind == PresetTransferPayload::Kind::group && e.id() == payload->id) known = true;
            if (payload->kind == PresetTransferPayload::Kind::preset)
                for (const auto& p : e.groupValue().presets) known = known || p.id == payload->id;
        } else if (payload->kind == PresetTransferPayload::Kind::preset && e.id() == payload->id) {
            known = true;
        }
    }
    if (!known) {
        platform::Log::info("[Presets] Abgelegter Eintrag gehört nicht zur Liste, ignoriert");
        return {};
    }
    // At most one item ever comes back, which is why the drop methods look at items.front() alone
    // and take an empty vector as a drop that moves nothing.
    return {*payload};
}

// ---- the drag of a row -----------------------------------------------------------------------

void PresetsSectionView::beginRowDrag(const PresetTransferPayload& payload, const QPoint& globalPos) {
    auto& board = platform::Pasteboard::drag();
    board.declareTypes({platform::PasteboardType::string}, this);
    board.setString(payload.jsonText());
    // Has to be set before the moveRowDrag() call below, which returns at once while no drag is
    // on.
    dragging_ = true;
    dragSpot_ = {};
    // Kept for the whole drag: placeRows() knows the dragged row by its id, and dragOutOfWindow()
    // builds the platform drag from it.
    dragPayload_ = payload;
    delete dragPreviewWindow_;
    dragPreviewWindow_ = dragPreview(QString::fromStdString(payload.title), previewFont(payload.kind));
    dragPreviewWindow_->move(globalPos);
    dragPreviewWindow_->show();
    moveRowDrag(globalPos);
}

// Tries the targets in order: a visible row, the strip at the end, the place after the last row in
// view, and otherwise an empty spot. It changes nothing, so both the moves and the final drop can
// ask it.
PresetsSectionView::DropSpot PresetsSectionView::dropSpotAt(const QPoint& globalPos) const {
    // Only what is on screen takes a drop: a row scrolled out of the list's visible part is not
    // under the pointer, even where it would lie.
    const QWidget* viewport = scrollArea_->viewport();
    const QPoint inViewport = viewport->mapFromGlobal(globalPos);
    const bool across = inViewport.x() >= 0 && inViewport.x() < viewport->width();
    if (viewport->rect().contains(inViewport))
        for (auto* row : rows_)
            if (row->isVisible() && row->rect().contains(row->mapFromGlobal(globalPos))) return {row, false, nullptr};
    // The strip is 1 point high: the gap above it and the space below the last row count too,
    // while the strip itself is in view.
    const int stripTop = endStrip_->mapTo(viewport, QPoint(0, 0)).y();
    // With the strip at 300 in the viewport, pointer heights 296 to 308 hit it. That may reach a
    // little below the viewport, so the height is checked against the strip and only the x
    // position against the viewport.
    const QPoint inStrip = endStrip_->mapFromGlobal(globalPos);
    if (stripTop >= 0 && stripTop <= viewport->height() && across && inStrip.y() >= -4 && inStrip.y() <= 8)
        return {nullptr, true, nullptr};
    // Below the visible rows, within the section: after the last row in view.
    if (across && inViewport.y() >= viewport->height() && rect().contains(mapFromGlobal(globalPos))) {
        PresetListRow* last = nullptr;
        for (auto* row : rows_) {
            // A row counts as in view when its middle is: in a viewport 100 high, a row 20 high at
            // 85 (middle 95) counts, one at 92 (middle 102) does not. This also passes over a
            // dragged row's widget that placeRows() keeps at the end of rows_ after it has
            // scrolled out.
            const int middle = row->mapTo(viewport, QPoint(0, row->height() / 2)).y();
            if (row->isVisible() && middle >= 0 && middle < viewport->height()) last = row;
        }
        if (last) return {nullptr, false, last};
    }
    return {};
}

void PresetsSectionView::retarget(const DropSpot& spot) {
    // Pointer moves within one target stop here; without this each of them would refresh the list
    // through the setters below.
    if (spot == dragSpot_) return;
    // The old mark goes before the new one is set. setDropTarget(false, ...) clears the target
    // whatever its id, so the other way round would wipe the new mark. A spot after a row has no
    // mark of its own.
    if (dragSpot_.row) setDropTarget(false, dragSpot_.row->id());
    if (dragSpot_.endStrip) setDropAtEnd(false);
    dragSpot_ = spot;
    if (spot.row) setDropTarget(true, spot.row->id());
    if (spot.endStrip) setDropAtEnd(true);
}

// Gives -1 for up, 1 for down and 0 for no scrolling. The zones reach one band into the viewport
// and four bands out of it: with a band of 10 and a height of 200, y from -39 to 9 scrolls up and
// from 190 to 239 scrolls down.
int PresetsSectionView::autoScrollDirection(const QPoint& globalPos) const {
    if (!needsScrolling()) return 0;
    const QWidget* viewport = scrollArea_->viewport();
    const QPoint at = viewport->mapFromGlobal(globalPos);
    if (at.x() < 0 || at.x() >= viewport->width()) return 0;
    if (at.y() < kAutoScrollBand && at.y() > -kAutoScrollBand * 4) return -1;
    if (at.y() >= viewport->height() - kAutoScrollBand && at.y() < viewport->height() + kAutoScrollBand * 4) return 1;
    return 0;
}

void PresetsSectionView::autoScrollStep() {
    // A drag that has ended counts as no direction, so a late tick stops the timer instead of
    // scrolling.
    const int direction = dragging_ ? autoScrollDirection(dragPos_) : 0;
    auto* bar = scrollArea_->verticalScrollBar();
    const int before = bar->value();
    if (direction != 0) bar->setValue(before + direction * kAutoScrollStep);
    // The scroll bar clamps its value to its range, so an unchanged value means the list has
    // reached its end.
    if (direction == 0 || bar->value() == before) {
        stopAutoScroll();
        return;
    }
    // The rows have moved under a pointer that may be still, so the target is worked out again
    // without waiting for a mouse move.
    retarget(dropSpotAt(dragPos_));
}

void PresetsSectionView::stopAutoScroll() {
    if (autoScrollTimer_) autoScrollTimer_->invalidate();
    // moveRowDrag() takes an empty pointer to mean that no timer runs; a timer left here would
    // keep scrolling from starting again.
    autoScrollTimer_.reset();
}

void PresetsSectionView::moveRowDrag(const QPoint& globalPos) {
    if (!dragging_) return;
    // Stored for autoScrollStep(), which runs from the timer and has no event to take a position
    // from.
    dragPos_ = globalPos;
    // True means the platform's drag took over and has already finished; this drag's state and
    // preview are gone, so nothing below may run.
    if (dragOutOfWindow(globalPos)) return;
    if (dragPreviewWindow_) dragPreviewWindow_->move(globalPos + QPoint(4, 4));
    retarget(dropSpotAt(globalPos));
    if (autoScrollDirection(globalPos) != 0 && !autoScrollTimer_) {
        // The timer's callback holds a plain `this`. Once the view is gone alive_ has expired, and
        // the callback then only stops the timer without touching the view.
        std::weak_ptr<bool> alive = alive_;
        autoScrollTimer_ = platform::Timer::scheduled(kAutoScrollInterval, true, [this, alive](platform::Timer& timer) {
            if (alive.expired())
                timer.invalidate();
            else
                autoScrollStep();
        });
    }
}

void PresetsSectionView::endRowDrag(const QPoint& globalPos) {
    // After a hand-over to the platform the row may still report the end of its drag; dragging_ is
    // false by then and no second drop is made.
    if (!dragging_) return;
    // Cleared before the drop refreshes the list, since placeRows() holds on to the dragged row's
    // widget for as long as this is set.
    dragging_ = false;
    stopAutoScroll();
    delete dragPreviewWindow_;
    dragPreviewWindow_ = nullptr;
    // Worked out from the release point, not taken from dragSpot_, which belongs to the last move.
    const DropSpot spot = dropSpotAt(globalPos);
    dragSpot_ = {};
    const auto text = platform::Pasteboard::drag().stringForType();
    // The list's own drag goes through the same check as dropped text: the payload is read back
    // from the pasteboard and has to name an item that is still in the list.
    performDrop(spot, dropItems(text.value_or(std::string())));
}

bool PresetsSectionView::dragOutOfWindow(const QPoint& globalPos) {
    // Only a platform with drags between applications can hand the row on (the offscreen one
    // cannot); inside the window the list's own drag goes on.
    const QString platformName = QGuiApplication::platformName();
    if (platformName == "offscreen" || platformName == "minimal") return false;
    const QWidget* top = window();
    // The frame counts as inside, so a pointer over the title bar does not yet hand the row over.
    if (!top || top->frameGeometry().contains(globalPos)) return false;
    // The list's own drag is ended in full before exec() below, which runs a nested event loop:
    // mouse events arriving there find dragging_ false and are ignored by moveRowDrag() and
    // endRowDrag().
    dragging_ = false;
    stopAutoScroll();
    retarget({});
    delete dragPreviewWindow_;
    dragPreviewWindow_ = nullptr;
    platform::Log::info("[Presets] Zeile aus dem Fenster gezogen: Übergabe an das System-Ziehen");
    auto* mime = new QMimeData;
    mime->setText(QString::fromStdString(dragPayload_.jsonText()));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, so it is not deleted here.
    drag->setMimeData(mime);
    QWidget* preview = dragPreview(QString::fromStdString(dragPayload_.title), previewFont(dragPayload_.kind));
    drag->setPixmap(preview->grab());
    delete preview;
    // Runs until the drop; a drop on this list itself arrives through the rows' drop handlers.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    return true;
}

bool PresetsSectionView::performDrop(const DropSpot& spot, const std::vector<PresetTransferPayload>& items) {
    if (spot.endStrip) return dropOnEndZone(items);
    if (spot.afterRow) return dropAfterRow(items, spot.afterRow->id());
    // Released over no target: nothing moves, the list is only drawn afresh.
    if (!spot.row) {
        refresh();
        return false;
    }
    const Uuid id = spot.row->id();
    if (spot.row->kind() == PresetListRow::Kind::groupHeader) {
        const auto i = topLevelIndex(id);
        if (!i || !entries_[*i].isGroup()) return false;
        // A copy, because the move that follows erases and inserts in entries_, where a reference
        // would not stay with this folder.
        const PresetGroup group = entries_[*i].groupValue();
        return dropOnGroupHeader(items, group);
    }
    // A preset row is looked up at the top level and in folders; the flag passed on tells which,
    // as a folder may be dropped only beside a top-level preset.
    for (const auto& e : entries_) {
        if (e.isPreset() && e.id() == id) return dropOnPresetRow(items, e.presetValue(), false);
        if (e.isGroup())
            for (const auto& p : e.groupValue().presets)
                if (p.id == id) return dropOnPresetRow(items, p, true);
    }
    return false;
}

// Puts the item right below the given row. A preset goes after a folder member within that folder,
// to the front of an open folder that has members, or else after the top-level entry; a folder
// always lands at the top level.
bool PresetsSectionView::dropAfterRow(const std::vector<PresetTransferPayload>& items, Uuid lastVisible) {
    dropTargetID_.reset();
    dropAtEnd_ = false;
    // Where the row is: its top-level entry and, for a folder member, its place in the folder.
    struct Place {
        std::size_t entry = 0;
        // Empty when the row is the top-level entry itself, be it a preset or a folder's header.
        std::optional<std::size_t> member;
    };
    auto find = [&]() -> std::optional<Place> {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].id() == lastVisible) return Place{i, std::nullopt};
            if (!entries_[i].isGroup()) continue;
            const auto& members = entries_[i].groupValue().presets;
            for (std::size_t j = 0; j < members.size(); ++j)
                if (members[j].id == lastVisible) return Place{i, j};
        }
        return std::nullopt;
    };
    bool performed = false;
    // A row dropped below itself stays put. The row must also be found before anything is removed,
    // because the code below dereferences find() without a check.
    if (!items.empty() && items.front().id != lastVisible && find()) {
        const auto& item = items.front();
        if (item.kind == PresetTransferPayload::Kind::preset) {
            if (auto moved = removePreset(item.id)) {
                // Searched again, as the removal may have shifted the indexes. In A, B, C, D with
                // A dropped after C, C moves from 2 to 1 and A goes in at 2: B, C, A, D.
                const Place at = *find();
                auto& entry = entries_[at.entry];
                if (at.member) {
                    auto& members = entry.groupValue().presets;
                    members.insert(members.begin() + std::ptrdiff_t(*at.member + 1), std::move(*moved));
                } else if (entry.isGroup() && !entry.groupValue().collapsed && !entry.groupValue().presets.empty()) {
                    auto& members = entry.groupValue().presets;  // right below an open folder's header
                    members.insert(members.begin(), std::move(*moved));
                } else {
                    // Also the case for a collapsed or empty folder: the preset goes below the
                    // folder, not into it.
                    entries_.insert(entries_.begin() + std::ptrdiff_t(at.entry + 1), PresetListEntry::preset(std::move(*moved)));
                }
                save();
                performed = true;
            }
        } else if (const auto g = topLevelIndex(item.id); g && entries_[*g].isGroup() && find()->entry != *g) {
            // Reached only when the row is not in the dragged folder; otherwise the erase would
            // take the row along and the find() after it would come back empty.
            PresetListEntry folder = entries_[*g];
            entries_.erase(entries_.begin() + std::ptrdiff_t(*g));
            const Place at = *find();
            // The member index is left aside: below a member of another folder, the dragged folder
            // goes after that whole folder, as folders do not nest.
            entries_.insert(entries_.begin() + std::ptrdiff_t(at.entry + 1), std::move(folder));
            save();
            performed = true;
        }
    }
    // Needed even when nothing moved, to take away the marks cleared at the top.
    refresh();
    return performed;
}

// ---- targets ---------------------------------------------------------------------------------

void PresetsSectionView::setDropTarget(bool targeted, const Uuid& id) {
    // The id matters only for setting; clearing removes the mark from whichever row has it.
    if (targeted)
        dropTargetID_ = id;
    else
        dropTargetID_.reset();
    refresh();
}

void PresetsSectionView::setDropAtEnd(bool targeted) {
    dropAtEnd_ = targeted;
    refresh();
}

bool PresetsSectionView::dropOnPresetRow(const std::vector<PresetTransferPayload>& items,
                                         const PresetDataSnapshot& target, bool inGroup) {
    // `target` may be an element of entries_, as performDrop() passes it, and the move shifts
    // those elements, so the id is copied first.
    const Uuid targetID = target.id;
    dropTargetID_.reset();
    bool performed = false;
    if (!items.empty() && items.front().id != targetID) {
        const auto& item = items.front();
        // A folder dropped on a folder member is refused: moveGroup() looks for its target at the
        // top level only and would send the folder to the end.
        if (item.kind == PresetTransferPayload::Kind::preset)
            performed = movePreset(item, targetID);
        else if (!inGroup)
            performed = moveGroup(item, targetID);
    }
    refresh();
    return performed;
}

bool PresetsSectionView::dropOnGroupHeader(const std::vector<PresetTransferPayload>& items, const PresetGroup& group) {
    // Copied for the same reason: a row's dropText action passes the folder straight out of
    // entries_.
    const Uuid groupID = group.id;
    dropTargetID_.reset();
    bool performed = false;
    if (!items.empty()) {
        const auto& item = items.front();
        // A folder dropped on a header goes before that folder; a preset goes into it as its last
        // member.
        performed = item.kind == PresetTransferPayload::Kind::group ? moveGroup(item, groupID)
                                                                    : movePresetIntoGroup(item, groupID);
    }
    refresh();
    return performed;
}

bool PresetsSectionView::dropOnEndZone(const std::vector<PresetTransferPayload>& items) {
    dropAtEnd_ = false;
    bool performed = false;
    if (!items.empty()) {
        const auto& item = items.front();
        performed = item.kind == PresetTransferPayload::Kind::preset ? movePresetToEnd(item) : moveGroupToEnd(item);
    }
    refresh();
    return performed;
}

// ---- moves -----------------------------------------------------------------------------------

std::optional<PresetDataSnapshot> PresetsSectionView::removePreset(Uuid id) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].isPreset() && entries_[i].id() == id) {
            // Copied out before the erase, which destroys the element or moves its neighbours over
            // it.
            PresetDataSnapshot removed = entries_[i].presetValue();
            entries_.erase(entries_.begin() + std::ptrdiff_t(i));
            return removed;
        }
    for (auto& e : entries_) {
        if (!e.isGroup()) continue;
        auto& members = e.groupValue().presets;
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].id == id) {
                PresetDataSnapshot removed = members[i];
                // A folder that loses its last member stays in the list, empty.
                members.erase(members.begin() + std::ptrdiff_t(i));
                return removed;
            }
    }
    // Nothing was removed; the callers then leave the list as it is and do not save.
    return std::nullopt;
}

void PresetsSectionView::insertPreset(PresetDataSnapshot preset, Uuid before) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].isPreset() && entries_[i].id() == before) {
            entries_.insert(entries_.begin() + std::ptrdiff_t(i), PresetListEntry::preset(std::move(preset)));
            return;
        }
    for (auto& e : entries_) {
        if (!e.isGroup()) continue;
        auto& members = e.groupValue().presets;
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].id == before) {
                members.insert(members.begin() + std::ptrdiff_t(i), std::move(preset));
                return;
            }
    }
    // `before` names no preset in the list: the preset, already taken out of its old place, goes
    // to the end so that it is not lost.
    entries_.push_back(PresetListEntry::preset(std::move(preset)));
}

bool PresetsSectionView::movePreset(PresetTransferPayload item, Uuid before) {
    // Without this the preset would be removed, then not be found as its own target, and end up
    // last.
    if (item.id == before) return false;
    auto moved = removePreset(item.id);
    if (!moved) return false;
    insertPreset(std::move(*moved), before);
    save();
    return true;
}

bool PresetsSectionView::movePresetIntoGroup(PresetTransferPayload item, Uuid group) {
    if (item.id == group) return false;
    auto moved = removePreset(item.id);
    if (!moved) return false;
    // Looked up after the removal: a top-level preset taken from above the folder moves it up by
    // one, say from 2 to 1.
    const auto i = topLevelIndex(group);
    if (i && entries_[*i].isGroup()) {
        auto& folder = entries_[*i].groupValue();
        folder.presets.push_back(std::move(*moved));
        // Opens the folder so that the preset just dropped can be seen in it.
        folder.collapsed = false;
    } else {
        entries_.push_back(PresetListEntry::preset(std::move(*moved)));
    }
    save();
    return true;
}

bool PresetsSectionView::moveGroup(PresetTransferPayload item, Uuid before) {
    if (item.id == before) return false;
    const auto i = topLevelIndex(item.id);
    if (!i || !entries_[*i].isGroup()) return false;
    PresetListEntry folder = entries_[*i];
    entries_.erase(entries_.begin() + std::ptrdiff_t(*i));
    // Found again after the erase: moving F before G in F, A, G leaves A, G with G at 1, which
    // gives A, F, G. When `before` is not at the top level the folder goes to the end.
    const auto j = topLevelIndex(before);
    entries_.insert(j ? entries_.begin() + std::ptrdiff_t(*j) : entries_.end(), std::move(folder));
    save();
    return true;
}

bool PresetsSectionView::movePresetToEnd(PresetTransferPayload item) {
    // Takes the preset out of a folder as well, so a drop on the end strip is also a way to move a
    // member to the top level.
    auto moved = removePreset(item.id);
    if (!moved) return false;
    entries_.push_back(PresetListEntry::preset(std::move(*moved)));
    save();
    return true;
}

bool PresetsSectionView::moveGroupToEnd(PresetTransferPayload item) {
    const auto i = topLevelIndex(item.id);
    if (!i || !entries_[*i].isGroup()) return false;
    PresetListEntry folder = entries_[*i];
    entries_.erase(entries_.begin() + std::ptrdiff_t(*i));
    // A folder that was already last comes back to the same place; this still saves and counts as
    // a move.
    entries_.push_back(std::move(folder));
    save();
    return true;
}

}  // namespace nw
