// Drag and drop in the preset list: the drag of a row through the drag pasteboard, the drop
// targets' rules and the moves they make in the list.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "panel/controls/PanelTokens.h"
#include "panel/presets/PresetListRow.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/Log.h"
#include "platform/ui/Pasteboard.h"
#include "presets/PresetManager.h"

namespace nw {

using platform::Uuid;

namespace {

// Plain text longer than any payload of this list is not even parsed (a payload is about 120
// bytes plus its title), in bytes.
constexpr std::size_t kMaxPayloadText = 64 * 1024;

// The title on a rounded plate that follows the pointer while a row is dragged.
QWidget* makeDragPreview(const QString& title, const QFont& font) {
    auto* label = new QLabel(title);
    label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setFont(font);
    label->setContentsMargins(8, 4, 8, 4);
    setTokenStyleSheet(label, [] {
        QColor plate = qt(platform::Color::labelColor());
        plate.setAlphaF(0.06);
        return "QLabel { background: " + plate.name(QColor::HexArgb) + "; border-radius: 5px; }";
    });
    label->adjustSize();
    return label;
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
    return {*payload};
}

// ---- the drag of a row -----------------------------------------------------------------------

void PresetsSectionView::beginRowDrag(const PresetTransferPayload& payload, const QPoint& globalPos) {
    auto& board = platform::Pasteboard::drag();
    board.declareTypes({platform::PasteboardType::string}, this);
    board.setString(payload.jsonText());
    dragging_ = true;
    dragSpot_ = {};
    delete dragPreviewWindow_;
    dragPreviewWindow_ = makeDragPreview(QString::fromStdString(payload.title),
                                         payload.kind == PresetTransferPayload::Kind::group ? panelLabelFont()
                                                                                            : panelBodyFont());
    dragPreviewWindow_->move(globalPos);
    dragPreviewWindow_->show();
    moveRowDrag(globalPos);
}

PresetsSectionView::DropSpot PresetsSectionView::dropSpotAt(const QPoint& globalPos) const {
    for (auto* row : rows_)
        if (row->isVisible() && row->rect().contains(row->mapFromGlobal(globalPos))) return {row, false};
    // The strip is 1 point high: the gap above it and the space below the last row count too.
    const QPoint inStrip = endStrip_->mapFromGlobal(globalPos);
    if (inStrip.x() >= 0 && inStrip.x() < endStrip_->width() && inStrip.y() >= -4 && inStrip.y() <= 8)
        return {nullptr, true};
    return {};
}

void PresetsSectionView::retarget(const DropSpot& spot) {
    if (spot.row == dragSpot_.row && spot.endStrip == dragSpot_.endStrip) return;
    if (dragSpot_.row) setDropTarget(false, dragSpot_.row->id());
    if (dragSpot_.endStrip) setDropAtEnd(false);
    dragSpot_ = spot;
    if (spot.row) setDropTarget(true, spot.row->id());
    if (spot.endStrip) setDropAtEnd(true);
}

void PresetsSectionView::moveRowDrag(const QPoint& globalPos) {
    if (!dragging_) return;
    if (dragPreviewWindow_) dragPreviewWindow_->move(globalPos + QPoint(4, 4));
    retarget(dropSpotAt(globalPos));
}

void PresetsSectionView::endRowDrag(const QPoint& globalPos) {
    if (!dragging_) return;
    dragging_ = false;
    delete dragPreviewWindow_;
    dragPreviewWindow_ = nullptr;
    const DropSpot spot = dropSpotAt(globalPos);
    dragSpot_ = {};
    const auto text = platform::Pasteboard::drag().stringForType();
    performDrop(spot, dropItems(text.value_or(std::string())));
}

bool PresetsSectionView::performDrop(const DropSpot& spot, const std::vector<PresetTransferPayload>& items) {
    if (spot.endStrip) return dropOnEndZone(items);
    if (!spot.row) {
        refresh();
        return false;
    }
    const Uuid id = spot.row->id();
    if (spot.row->kind() == PresetListRow::Kind::groupHeader) {
        const auto i = topLevelIndex(id);
        if (!i || !entries_[*i].isGroup()) return false;
        const PresetGroup group = entries_[*i].groupValue();
        return dropOnGroupHeader(items, group);
    }
    for (const auto& e : entries_) {
        if (e.isPreset() && e.id() == id) return dropOnPresetRow(items, e.presetValue(), false);
        if (e.isGroup())
            for (const auto& p : e.groupValue().presets)
                if (p.id == id) return dropOnPresetRow(items, p, true);
    }
    return false;
}

// ---- targets ---------------------------------------------------------------------------------

void PresetsSectionView::setDropTarget(bool targeted, const Uuid& id) {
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
    const Uuid targetID = target.id;
    dropTargetID_.reset();
    bool performed = false;
    if (!items.empty() && items.front().id != targetID) {
        const auto& item = items.front();
        if (item.kind == PresetTransferPayload::Kind::preset)
            performed = movePreset(item, targetID);
        else if (!inGroup)
            performed = moveGroup(item, targetID);
    }
    refresh();
    return performed;
}

bool PresetsSectionView::dropOnGroupHeader(const std::vector<PresetTransferPayload>& items, const PresetGroup& group) {
    const Uuid groupID = group.id;
    dropTargetID_.reset();
    bool performed = false;
    if (!items.empty()) {
        const auto& item = items.front();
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
                members.erase(members.begin() + std::ptrdiff_t(i));
                return removed;
            }
    }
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
    entries_.push_back(PresetListEntry::preset(std::move(preset)));
}

bool PresetsSectionView::movePreset(PresetTransferPayload item, Uuid before) {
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
    const auto i = topLevelIndex(group);
    if (i && entries_[*i].isGroup()) {
        auto& folder = entries_[*i].groupValue();
        folder.presets.push_back(std::move(*moved));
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
    const auto j = topLevelIndex(before);
    entries_.insert(j ? entries_.begin() + std::ptrdiff_t(*j) : entries_.end(), std::move(folder));
    save();
    return true;
}

bool PresetsSectionView::movePresetToEnd(PresetTransferPayload item) {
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
    entries_.push_back(std::move(folder));
    save();
    return true;
}

}  // namespace nw
