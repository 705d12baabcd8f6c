#include "panel/presets/PresetsSectionView.h"

#include <QCursor>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/AppCoordinator.h"
#include "app/PresetDocumentReports.h"
#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/PopupMenu.h"
#include "panel/controls/SymbolButton.h"
#include "panel/presets/PresetListRow.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Observable.h"
#include "platform/Timer.h"
#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/Window.h"
#include "presets/PresetListNotSaved.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Color;
using platform::Uuid;

namespace {

// Height of each fading band of the scrolling list, in points.
constexpr double kFadeBand = 16;

// The end drop strip: 1 point high, showing an insertion line while a drag is over it.
class EndDropStrip final : public QWidget {
public:
    explicit EndDropStrip(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setAcceptDrops(true);
    }
    bool lit = false;
    std::function<void(bool)> targeted;
    std::function<bool(const std::string&)> dropText;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!lit) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        PresetListRow::rowDropIndicator(p, 0, width());
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!e->mimeData()->hasText()) return e->ignore();
        e->acceptProposedAction();
        if (targeted) targeted(true);
    }
    void dragLeaveEvent(QDragLeaveEvent*) override {
        if (targeted) targeted(false);
    }
    void dropEvent(QDropEvent* e) override {
        if (dropText && dropText(e->mimeData()->text().toStdString())) e->acceptProposedAction();
        else e->ignore();
    }
};

// The scrolling list's position indicator: it only shows, it takes no input.
class ScrollbarThumb final : public QWidget {
public:
    explicit ScrollbarThumb(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(12);
    }
    PresetsSectionView::ThumbMetrics metrics;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF thumb((width() - 6) / 2.0, 3 + metrics.thumbOffset, 6, metrics.thumbHeight);
        QPainterPath path;
        path.addRoundedRect(thumb, 3, 3);
        p.fillPath(path, withAlpha(qt(Color::labelColor()), 0.35));
    }
};

SymbolButton::Look toolbarLook(const std::string& symbol, double pointSize, platform::FontWeight weight, QSize frame) {
    SymbolButton::Look look;
    look.symbol = symbol;
    look.pointSize = pointSize;
    look.weight = weight;
    look.tint = panelSecondaryText();
    look.frame = frame;
    return look;
}

// The label of the import and of the export button, from the symbol's name.
SymbolButton::Look toolbarIcon(const std::string& symbol) {
    return toolbarLook(symbol, 12, platform::FontWeight::semibold, {20, 24});
}

}  // namespace

PresetsSectionView::PresetsSectionView(AppCoordinator* coordinator, QWidget* parent)
    : QWidget(parent),
      coordinator_(coordinator ? *coordinator : AppCoordinator::shared()),
      settings_(coordinator_.settings),
      presets_(coordinator_.presets()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addSpacing(4);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFocusPolicy(Qt::NoFocus);  // as the panel's own: a click leaves the focus where it is
    scrollArea_->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
    listContent_ = new QWidget;
    listContent_->installEventFilter(this);
    auto* strip = new EndDropStrip(listContent_);
    strip->targeted = [this](bool on) { setDropAtEnd(on); };
    strip->dropText = [this](const std::string& text) { return dropOnEndZone(dropItems(text)); };
    endStrip_ = strip;
    scrollArea_->setWidget(listContent_);
    // setWidget turns the fill on; a filled widget would be painted past the panel's greying.
    listContent_->setAutoFillBackground(false);
    scrollArea_->verticalScrollBar()->installEventFilter(this);
    QObject::connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!revealing_) revealID_.reset();  // the user scrolls on
        layoutList();
    });
    // The list just grown to its scrolling height gets that height on the next layout of the
    // panel: a row brought into view before is brought into view again then. The pointer's
    // coming and going is followed there too.
    scrollArea_->viewport()->installEventFilter(this);
    column->addWidget(scrollArea_);
    thumb_ = new ScrollbarThumb(this);
    thumb_->hide();

    column->addLayout(actionBar());
    setWindowDragBlocker(this);

    applyObserver_ = platform::NotificationCenter::shared().addObserver(
        AppCoordinator::kPresetDidApplyNotification, {}, &platform::DispatchQueue::main(),
        [this](const platform::Notification& n) { presetDidApply(n); });
    reloadEntries();
}

QHBoxLayout* PresetsSectionView::actionBar() {
    // The four buttons at the trailing edge: import, export, new folder and new preset.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 4);
    bar->setSpacing(2);
    bar->addStretch(1);
    importButton_ = new SymbolButton(toolbarIcon("square.and.arrow.down"), [this] { showImportPanel(); }, this);
    exportButton_ = new SymbolButton(toolbarIcon("square.and.arrow.up"), [this] { showExportPanel(); }, this);
    addGroupButton_ = new SymbolButton(toolbarLook("NWV4_AddFolder", 18, platform::FontWeight::regular, {20, 24}),
                                       [this] { addGroup(); }, this);
    auto plus = toolbarLook("plus", 9, platform::FontWeight::bold, {20, 20});
    plus.fill = Color::labelColor().withDynamicAlpha(0.06);
    plus.cornerRadius = 10;
    addPresetButton_ = new SymbolButton(plus, [this] { addPreset(); }, this);
    bar->addWidget(importButton_);
    bar->addWidget(exportButton_);
    bar->addWidget(addGroupButton_);
    bar->addSpacing(6);
    bar->addWidget(addPresetButton_);
    return bar;
}

PresetsSectionView::~PresetsSectionView() {
    *alive_ = false;
    stopAutoScroll();
    delete dragPreviewWindow_;
}

// ---- derived values --------------------------------------------------------------------------

int PresetsSectionView::visibleRowCount() const {
    int rows = 0;
    for (const auto& e : entries_) {
        ++rows;
        if (e.isGroup() && !e.groupValue().collapsed) rows += int(e.groupValue().presets.size());
    }
    return rows;
}

bool PresetsSectionView::isModified() const {
    return selectedPresetID_ && presets_.isPresetModified(*selectedPresetID_, settings_);
}

PresetsSectionView::ThumbMetrics PresetsSectionView::thumbMetrics() const {
    const double ratio = scroll_.contentHeight <= 1 ? 1.0 : std::min(1.0, scroll_.viewportHeight / scroll_.contentHeight);
    const double scrollable = std::max(1.0, scroll_.contentHeight - scroll_.viewportHeight);
    ThumbMetrics m;
    m.thumbHeight = std::max(20.0, ratio * scroll_.viewportHeight);
    m.thumbOffset = scroll_.offsetY / scrollable * (scroll_.viewportHeight - m.thumbHeight);
    return m;
}

QBrush PresetsSectionView::scrollFadeMask(double height) const {
    // Opaque shows the rows: they fade out over a band at an edge only while more of the list
    // lies beyond it.
    const double h = std::max(1.0, height);
    QLinearGradient mask(0, 0, 0, h);
    const double band = std::min(0.5, kFadeBand / h);
    mask.setColorAt(0, scroll_.offsetY > 1 ? Qt::transparent : Qt::black);
    mask.setColorAt(band, Qt::black);
    mask.setColorAt(1 - band, Qt::black);
    mask.setColorAt(1, hasContentBelow() ? Qt::transparent : Qt::black);
    return QBrush(mask);
}

bool PresetsSectionView::hasContentBelow() const {
    return scroll_.contentHeight > scroll_.viewportHeight &&
           scroll_.offsetY < scroll_.contentHeight - scroll_.viewportHeight - 1;
}

void PresetsSectionView::reportScrollMetrics(const PanelScrollMetrics& metrics) {
    if (metrics == scroll_) return;
    scroll_ = metrics;
}

// ---- loading and following applies -----------------------------------------------------------

void PresetsSectionView::reloadEntries() {
    entries_ = presets_.loadEntries(reportSetAsidePresets);
    if (const auto active = presets_.lastActivePresetSnapshot()) selectedPresetID_ = active->id;
    refresh();
}

void PresetsSectionView::presetDidApply(const platform::Notification& notification) {
    const auto* text = std::get_if<std::string>(&notification.object);
    const auto id = text ? Uuid::fromString(*text) : std::nullopt;
    if (!id) return;
    entries_ = presets_.loadEntries(reportSetAsidePresets);
    selectedPresetID_ = *id;
    refresh();
}

void PresetsSectionView::showEvent(QShowEvent*) {
    // Every appearance starts from the stored list.
    reloadEntries();
}

void PresetsSectionView::hideEvent(QHideEvent*) {
    pointerOnList_ = false;
    hoveredID_.reset();
    hoveredGroupID_.reset();
}

// ---- adding ----------------------------------------------------------------------------------

bool PresetsSectionView::save(bool tellAgain) {
    // Entries the store wrote before are written as they were unless they changed: a single
    // edit of a long list encodes only what it touched.
    std::string why;
    if (presets_.saveEntriesReusing(entries_, settingsChanged_, &why)) {
        settingsChanged_.clear();
        unsavedReason_.clear();
        return true;
    }
    // The list shown keeps the change and every later change tries again; what changed stays
    // noted until a save goes through, so that it is encoded anew then. The user hears of it
    // once for each reason, not at every click.
    if (tellAgain || why != unsavedReason_) {
        unsavedReason_ = why;
        showAlert(kPresetListNotSavedMessage, presetListNotSavedText(why, UnsavedChange::keptShown));
    }
    return false;
}

void PresetsSectionView::setBaselineFromCurrentSettings(const Uuid& id) { presets_.setActivePresetBaseline(id, settings_); }

void PresetsSectionView::addPreset() {
    const std::size_t count = PresetManager::presetCount(entries_);
    if (count >= kMaxPresetRecords) {
        platform::Log::error("[Presets] Neues Preset abgelehnt: die Liste hält schon " + std::to_string(count) +
                             " Presets");
        showAlert("No preset was added", PresetManager::listFullMessage(count, 1));
        return;
    }
    settings_.loadPersistedSettings();
    PresetDataSnapshot preset;
    preset.preset = PresetSnapshot::capturePresetSnapshot(settings_);
    preset.id = Uuid::random();
    preset.title = "Preset " + std::to_string(count + 1);
    entries_.push_back(PresetListEntry::preset(preset));
    selectedPresetID_ = preset.id;
    save();
    presets_.setLastActivePresetSnapshot(preset);
    setBaselineFromCurrentSettings(preset.id);
    refresh();
    scrollRowIntoView(preset.id);
}

void PresetsSectionView::addGroup() {
    // The name being typed into another row is kept: the new folder's name field takes the
    // keyboard from it, which would otherwise end that rename without its name.
    if (const auto editing = editingID_) {
        const auto i = topLevelIndex(*editing);
        if (i && entries_[*i].isGroup()) commitGroupRename(*editing);
        else commitPresetRename(*editing);
    }
    PresetGroup group;
    group.id = Uuid::random();
    group.name = "New Group";
    entries_.push_back(PresetListEntry::group(group));
    editingName_ = group.name;
    editingID_ = group.id;
    save();
    refresh();
    scrollRowIntoView(group.id);
}

void PresetsSectionView::scrollRowIntoView(const Uuid& id) {
    revealID_ = id;
    revealRow();
}

void PresetsSectionView::revealRow() {
    if (!revealID_ || !needsScrolling()) return;
    const auto i = model_.indexOf(*revealID_);
    if (!i) return;
    auto* bar = scrollArea_->verticalScrollBar();
    const int top = PresetListModel::rowTop(*i);
    const int bottom = *i + 1 == model_.size() ? model_.contentHeight() : top + PresetListModel::kRowHeight;
    const int height = scrollArea_->viewport()->height();
    int value = bar->value();
    if (bottom > value + height) value = bottom - height;
    if (top < value) value = top;
    revealing_ = true;
    bar->setValue(value);
    revealing_ = false;
}

// ---- the panels ------------------------------------------------------------------------------

void PresetsSectionView::showImportPanel() {
    auto panel = std::make_unique<platform::OpenPanel>();
    panel->setTitle("Import Presets (.nwv3 / .nwv4)");
    panel->setAllowedFileTypes({"nwv3", "nwv4"});
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseDirectories(false);
    panel->setCanChooseFiles(true);
    panel->setLevel(platform::WindowLevel::floating);
    platform::SavePanel* shown = panel.get();
    panel_ = std::move(panel);
    std::weak_ptr<bool> alive = alive_;
    shown->begin([this, alive, shown](platform::ModalResponse response) {
        if (!alive.expired()) importPresets(response, shown->urls());
    });
}

void PresetsSectionView::showExportPanel() {
    PresetDataList records = exportRecords();
    if (records.empty()) {
        showAlert("No presets to export", "Create at least one preset first.");
        return;
    }
    auto panel = std::make_unique<platform::SavePanel>();
    panel->setTitle("Export Presets (.nwv4)");
    panel->setAllowedFileTypes({"nwv4"});
    panel->setNameFieldStringValue("Nibwise-Presets.nwv4");
    panel->setCanCreateDirectories(true);
    panel->setLevel(platform::WindowLevel::floating);
    platform::SavePanel* shown = panel.get();
    panel_ = std::move(panel);
    std::weak_ptr<bool> alive = alive_;
    // The records are those of the moment the panel opened.
    shown->begin([this, alive, shown, records = std::move(records)](platform::ModalResponse response) {
        if (!alive.expired()) exportPresets(response, shown->url(), records);
    });
}

void PresetsSectionView::showAlert(const std::string& message, const std::string& informative) const {
    platform::Alert alert;
    alert.setStyle(platform::AlertStyle::informational);
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButton("OK");
    // The panel does not take the keyboard: the program comes forward for the answer.
    alert.setActivatesApplication(true);
    alert.runModal();
}

// ---- widgets ---------------------------------------------------------------------------------

PresetListRow* PresetsSectionView::rowFor(const Uuid& id) const {
    for (auto* row : rows_)
        if (row->id() == id) return row;
    return nullptr;
}

void PresetsSectionView::scheduleRefresh() {
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::async([this, alive] {
        if (alive.expired() || !refreshScheduled_) return;
        refresh();
    });
}

void PresetsSectionView::scheduleLayout() {
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::async([this, alive] {
        if (alive.expired() || !layoutScheduled_) return;
        layoutList();
    });
}

void PresetsSectionView::refresh() {
    refreshScheduled_ = false;
    if (layingOut_) {
        modelAgain_ = true;
        return;
    }
    updateModel();
    layoutList();
}

void PresetsSectionView::updateModel() {
    // The modified flag reads every setting a preset carries: a change of any of them refreshes
    // the list once. One tracking at a time; it ends with the change it reports.
    bool modified = false;
    if (!settingsTracked_ && selectedPresetID_) {
        settingsTracked_ = true;
        std::weak_ptr<bool> alive = alive_;
        platform::ObservationTracking::track([&] { modified = isModified(); },
                                             [this, alive] {
                                                 if (alive.expired()) return;
                                                 settingsTracked_ = false;
                                                 scheduleRefresh();
                                             });
    } else {
        modified = isModified();
    }
    modified_ = modified;
    model_.setEntries(entries_);
}

PresetListRow::Look PresetsSectionView::lookOf(const PresetRow& row) const {
    const Uuid& id = row.key.id;
    PresetListRow::Look look;
    look.title = QString::fromStdString(row.title);
    look.inGroup = row.key.inGroup;
    look.selected = selectedPresetID_ == id;
    look.modified = look.selected && modified_;
    look.hovered = row.key.isGroup ? hoveredGroupID_ == id : hoveredID_ == id;
    look.editing = editingID_ == id;
    look.dropTarget = dropTargetID_ == id;
    look.collapsed = row.collapsed;
    return look;
}

void PresetsSectionView::layoutList() {
    if (layingOut_) {
        layoutAgain_ = true;
        return;
    }
    layoutScheduled_ = false;
    layingOut_ = true;
    // What a pass sets off is done in the next; a list that keeps asking (it should not) goes on
    // at the next turn of the main queue instead of looping here.
    constexpr int kMaxPasses = 4;
    for (int pass = 0;; ++pass) {
        layoutAgain_ = false;
        if (std::exchange(modelAgain_, false)) updateModel();
        layoutListOnce();
        if (!layoutAgain_ && !modelAgain_) break;
        if (pass + 1 == kMaxPasses) {
            if (modelAgain_) scheduleRefresh();
            else scheduleLayout();
            break;
        }
    }
    layingOut_ = false;
}

void PresetsSectionView::followPointer() {
    // Only while the pointer is over the list; elsewhere the rows' enter and leave reports stand.
    // A drag has no hover.
    auto* viewport = scrollArea_->viewport();
    if (dragging_ || !pointerOnList_ || !isVisible()) return;
    std::optional<Uuid> preset;
    std::optional<Uuid> group;
    const QPoint at = viewport->mapFromGlobal(QCursor::pos());
    if (viewport->rect().contains(at)) {
        const int y = at.y() + scrollArea_->verticalScrollBar()->value();
        const auto i = std::size_t(std::max(0, y) / PresetListModel::kRowPitch);
        if (i < model_.size() && y - PresetListModel::rowTop(i) < PresetListModel::kRowHeight) {
            const auto& key = model_.rows()[i].key;
            (key.isGroup ? group : preset) = key.id;
        }
    }
    hoveredID_ = preset;
    hoveredGroupID_ = group;
}

void PresetsSectionView::layoutListOnce() {
    const bool scrolling = needsScrolling();
    const int content = model_.contentHeight();
    const int cap = int(maxVisibleItems * itemHeight);
    if (listContent_->height() != content || listContent_->minimumHeight() != content) listContent_->setFixedHeight(content);
    scrollArea_->setFixedHeight(scrolling ? std::min(content, cap) : content);
    followPointer();
    placeRows();
    if (paintedDropTarget_ != dropTargetID_) {
        paintedDropTarget_ = dropTargetID_;
        listContent_->update();
    }
    auto* strip = static_cast<EndDropStrip*>(endStrip_);
    if (strip->lit != dropAtEnd_) {
        strip->lit = dropAtEnd_;
        strip->update();
    }
    if (!scrolling) {
        thumb_->hide();
        if (scrollArea_->graphicsEffect()) scrollArea_->setGraphicsEffect(nullptr);
        return;
    }
    auto* bar = scrollArea_->verticalScrollBar();
    reportScrollMetrics(PanelScrollMetrics{double(bar->value()), double(content),
                                           double(scrollArea_->viewport()->height())});
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(scrollArea_->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        effect->setOpacity(1);
        scrollArea_->setGraphicsEffect(effect);
    }
    effect->setOpacityMask(scrollFadeMask(scrollArea_->height()));
    auto* thumb = static_cast<ScrollbarThumb*>(thumb_);
    thumb->metrics = thumbMetrics();
    const QRect area = scrollArea_->geometry();
    thumb->setGeometry(area.right() - thumb->width() + 1, area.top(), thumb->width(), area.height());
    thumb->show();
    thumb->raise();
    thumb->update();
}

void PresetsSectionView::paintDropLine() {
    // The line of a drop before a preset row, in the gap above the row (the first row's at the
    // list's top edge). A folder header outlines itself.
    if (!dropTargetID_) return;
    const PresetListRow* row = rowFor(*dropTargetID_);
    if (!row || row->kind() != PresetListRow::Kind::preset || row->isHidden()) return;
    QPainter p(listContent_);
    p.setRenderHint(QPainter::Antialiasing);
    PresetListRow::rowDropIndicator(p, std::max(0.0, row->y() - PresetListRow::kInsertionLineRise),
                                      listContent_->width());
}

bool PresetsSectionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listContent_) {
        // Inside a layout, the layout places the rows once the list has its size.
        if (event->type() == QEvent::Resize && !layingOut_) layoutList();
        if (event->type() == QEvent::Paint) paintDropLine();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == scrollArea_->viewport()) {
        // The viewport never moves under the pointer: its enter and leave reports say truly
        // whether the pointer is over the list.
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            pointerOnList_ = event->type() == QEvent::Enter;
            scheduleLayout();
        }
        if (event->type() == QEvent::Resize && revealID_) {
            revealRow();
            revealID_.reset();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) scheduleRefresh();
    return QWidget::eventFilter(watched, event);
}

}  // namespace nw
