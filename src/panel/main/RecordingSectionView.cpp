#include "panel/main/RecordingSectionView.h"

#include <utility>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "overlay/OverlayView.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/SymbolButton.h"
#include "panel/main/PanelHost.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/ui/PlainText.h"

namespace nw {

using platform::Color;

namespace {

constexpr int kRowSpacing = 4;  // between the list's rows

SymbolButton::Look pill(const std::string& symbol, const QString& text, bool emphasised, Color fill) {
    SymbolButton::Look look;
    look.symbol = symbol;
    look.text = text;
    look.pointSize = 11;
    look.font = panelBodyFont();
    look.padding = {8, 4, 8, 4};
    look.tint = emphasised ? panelOnAccent() : Color::secondaryLabelColor();
    look.fill = emphasised ? fill : Color::labelColor().withDynamicAlpha(0.06);
    look.cornerRadius = 6;
    return look;
}

SymbolButton::Look segment(const QString& text, bool selected, bool enabled) {
    SymbolButton::Look look;
    look.text = text;
    look.font = panelCaptionFont();
    look.pointSize = 0;
    look.padding = {6, 3, 8, 3};
    // The chosen segment's text in the primary text colour: on its darker plate the label colour
    // fell short of 4.5:1 in the dark appearance. Taking no choice (while recording), both faint.
    look.tint = !enabled ? Color::tertiaryLabelColor() : selected ? panelPrimaryText() : panelSecondaryText();
    look.fill = Color::labelColor().withDynamicAlpha(selected ? 0.14 : 0.04);
    look.cornerRadius = 5;
    return look;
}

// The text with every word wider than `width` cut in its middle: a wrapped line breaks only between
// words (at a space, or where a zero-width space allows it), so such a word ran past the label's
// right edge, the end of a folder's or file's name lost. Its start and end show; the tooltip
// holds it whole.
QString wordsCutToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != QLatin1Char(' ') && text[i] != QChar(0x200B)) continue;
        const QString word = text.mid(start, i - start);
        out += metrics.horizontalAdvance(word) > width ? metrics.elidedText(word, Qt::ElideMiddle, width) : word;
        if (i < text.size()) out += text[i];
        start = i + 1;
    }
    return out;
}

// A row's symbol: the mode icon at 10 pt, its buttons at 9.
SymbolButton::Look rowButton(const std::string& symbol, Color tint, double pointSize = 9) {
    SymbolButton::Look look;
    look.symbol = symbol;
    look.tint = tint;
    look.pointSize = pointSize;
    return look;
}

}  // namespace

RecordingSectionView::RecordingSectionView(RecordingEngine* engine, QWidget* parent)
    : QWidget(parent), engine_(engine ? *engine : RecordingEngine::shared()) {
    isRecording_ = engine_.isRecording;
    stampArmed_ = engine_.stampArmed;
    mode_ = engine_.recordMode;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto* recordRow = new QHBoxLayout;
    recordRow->setSpacing(6);
    record_ = new SymbolButton({}, [this] { pressRecord(); }, this);
    recordRow->addWidget(record_);
    sessionSegment_ = new SymbolButton({}, [this] { chooseMode(RecordMode::session); }, this);
    strokeSegment_ = new SymbolButton({}, [this] { chooseMode(RecordMode::stroke); }, this);
    auto* picker = new QHBoxLayout;
    picker->setSpacing(1);
    picker->addWidget(sessionSegment_);
    picker->addWidget(strokeSegment_);
    recordRow->addLayout(picker);
    recordRow->addStretch(1);
    column->addLayout(recordRow);

    auto* replayRow = new QHBoxLayout;
    replay_ = new SymbolButton({}, [this] { pressReplayToggle(); }, this);
    replayRow->addWidget(replay_);
    loading_ = new QLabel(this);
    loading_->setObjectName("loading");
    loading_->setFont(panelCaptionFont());
    setTokenStyleSheet(loading_, [] { return tokenColorCss(Color::secondaryLabelColor()); });
    loading_->hide();
    replayRow->addWidget(loading_);
    replayRow->addStretch(1);
    column->addLayout(replayRow);

    failure_ = new QLabel(this);
    failure_->setObjectName("failure");
    failure_->setFont(panelCaptionFont());
    failure_->setWordWrap(true);
    setTokenStyleSheet(failure_, [] { return tokenColorCss(panelFailureText()); });
    // Its height follows its width (see fitFailureText).
    failure_->installEventFilter(this);
    column->addWidget(failure_);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    setTokenStyleSheet(divider, [] { return "background: " + qt(Color::separatorColor()).name(QColor::HexArgb); });
    column->addWidget(divider);

    list_ = new QWidget(this);
    list_->installEventFilter(this);
    column->addWidget(list_);

    changeObserver_ = platform::NotificationCenter::shared().addObserver(
        RecordingEngine::didChangeNotification, {}, &platform::DispatchQueue::main(), [this](const platform::Notification&) { refresh(); });
    none_ = new QLabel("No recordings yet", list_);
    none_->setFont(panelCaptionFont());
    // Quieter than a row's name, yet it must read: the secondary text colour.
    setTokenStyleSheet(none_, [] { return tokenColorCss(panelSecondaryText()); });
    rebuildRows();
    refresh();
}

RecordingSectionView::~RecordingSectionView() {
    for (const auto& w : watched_)
        if (w) w->removeEventFilter(this);
    *alive_ = false;
    indicatorDelay_.cancel();
}

void RecordingSectionView::refresh() {
    isRecording_ = engine_.isRecording;
    stampArmed_ = engine_.stampArmed;
    isSaving_ = engine_.isSaving();
    saveError_ = engine_.saveFailure();
    if (!isRecording_) mode_ = engine_.recordMode;
    // The rows follow the list read below, and only when it changed: built anew at every change, a
    // list of hundreds of recordings held the panel for seconds at each click.
    updateControls();
    reloadRecordings();
}

void RecordingSectionView::reloadRecordings() {
    // One listing at a time, and one more after it for whatever changed meanwhile: another
    // program moving 1,000 files in woke the watch hundreds of times, each wake-up a listing of
    // the whole folder queued behind the others (seconds of work for a single result).
    if (listing_) {
        listAgain_ = true;
        return;
    }
    const auto generation = ++listGeneration_;
    listing_ = true;
    loadingChanged();
    RecordingEngine::listRecordingsInBackground([this, alive = alive_, generation](std::vector<RecordingItem> items) {
        if (!*alive || generation != listGeneration_) return;
        listing_ = false;
        // Only the newest listing counts: this one may miss a file written since it began.
        if (std::exchange(listAgain_, false)) {
            reloadRecordings();
            return;
        }
        if (items != recordings_) {
            // A recording added or gone above the rows in sight leaves the user's rows where they
            // are, the one under the pointer included.
            const auto anchor = sightAnchor();
            recordings_ = std::move(items);
            rebuild();
            if (anchor) keepInSight(*anchor);
        }
        loadingChanged();
        followFolder();
    });
}

void RecordingSectionView::followFolder() {
    const auto folder = RecordingEngine::recordingsDirectory();
    if (folderWatch_ && folderWatch_->isWatching() && folderWatch_->folder() == folder) return;
    // Never from within the watch's own call: the listing it starts comes back on a later turn.
    folderWatch_ = std::make_unique<platform::FolderWatch>(folder, std::string(".") + RecordingEngine::fileExtension,
                                                           [this] { reloadRecordings(); });
    if (folderWatch_->error() != folderWatchError_ && !folderWatch_->error().empty())
        platform::Log::error("[Recording] Aufnahmeordner " + folder.string() + " wird nicht beobachtet (" +
                             folderWatch_->error() + "); Änderungen von außen zeigen sich erst bei der nächsten Änderung hier");
    folderWatchError_ = folderWatch_->error();
    // What came between the listing and the watch's start (the folder made anew by it, and
    // another program quick to fill it) is seen by one more listing, of files already read.
    if (folderWatch_->isWatching()) reloadRecordings();
}

void RecordingSectionView::loadAndPlay(const QString& what, const std::string& logged, const SessionReader& read) {
    const auto generation = ++loadGeneration();
    loadingWhat_ = what;
    loadingChanged();
    read([this, alive = alive_, engine = &engine_, generation, logged](std::optional<RecordedSession> session) {
        if (generation != loadGeneration()) return;
        if (*alive) {
            loadingWhat_.reset();
            loadingChanged();
        }
        auto& overlayView = PanelHost::shared().overlayView;
        if (!session) {
            // Gone or changed since it was listed (or there is none): nothing to play, and the
            // list is read again to show the folder as it is now (a file renamed or removed).
            platform::Log::notice("[Recording] keine lesbare Aufnahme zum Abspielen (" + logged + ")");
            if (*alive) reloadRecordings();
            return;
        }
        if (overlayView && overlayView()) play(*engine, *session);
    });
}

std::uint64_t& RecordingSectionView::loadGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

void RecordingSectionView::loadingChanged() {
    if (!isLoading() && !isSaving_) {
        indicatorDelay_.cancel();
        indicatorDelay_ = {};
        indicatorDue_ = false;
    } else if (!indicatorDue_ && !indicatorDelay_) {
        indicatorDelay_ = platform::MainQueue::asyncAfter(kLoadingIndicatorDelay, [this, alive = alive_] {
            if (!*alive) return;
            indicatorDelay_ = {};
            indicatorDue_ = true;
            loadingChanged();
        });
    }
    const QString text = loadingText();
    loading_->setText(loading_->fontMetrics().elidedText(loadingText(kLoadingLineWidth), Qt::ElideRight, kLoadingLineWidth));
    loading_->setToolTip(text);
    loading_->setVisible(!text.isEmpty());
}

QString RecordingSectionView::loadingText(int width) const {
    if (!indicatorDue_) return {};
    // The file being written matters more than a listing: it is the user's work.
    if (isSaving_) return QStringLiteral("Saving recording\u2026");
    if (!isLoading()) return {};
    if (!loadingWhat_) return QStringLiteral("Loading recordings\u2026");
    if (loadingWhat_->isEmpty()) return QStringLiteral("Loading the newest recording\u2026");
    // The recording's name set apart from the line; cut in its middle, as its row cuts it, where
    // the line would not fit (cutting the line would take the name's closing mark with it).
    const QString before = QStringLiteral("Loading "), after = QStringLiteral("\u2026");
    QString name = *loadingWhat_;
    if (width > 0) {
        const QFontMetrics metrics = loading_->fontMetrics();
        name = metrics.elidedText(name, Qt::ElideMiddle, std::max(0, width - metrics.horizontalAdvance(before + after)));
    }
    return before + platform::isolatedName(name) + after;
}

QString RecordingSectionView::shownRecordingName(const std::string& name) {
    static const QRegularExpression stamped(
        QStringLiteral("^(?:session|stroke)_(\\d{4}-\\d{2}-\\d{2})_(\\d{2})-(\\d{2})-(\\d{2})(?:_(\\d+))?(?:_part(\\d+))?(?:_(\\d+))?$"));
    // One line, whatever a file from elsewhere holds: a line feed made the row two lines high.
    const QString whole = QString::fromStdString(platform::singleLineName(name));
    const auto match = stamped.match(whole);
    if (!match.hasMatch()) return whole;
    QString shown = match.captured(1) + ' ' + match.captured(2) + ':' + match.captured(3) + ':' + match.captured(4);
    if (match.hasCaptured(5)) shown += QStringLiteral(" (") + match.captured(5) + ')';
    if (match.hasCaptured(6)) shown += QStringLiteral(" part ") + match.captured(6);
    // A part that took a free name beside another recording's part of the same name.
    if (match.hasCaptured(7)) shown += QStringLiteral(" (") + match.captured(7) + ')';
    return shown;
}

void RecordingSectionView::rebuild() {
    updateControls();
    rebuildRows();
}

void RecordingSectionView::updateControls() {
    record_->setLook(isRecording_ ? pill("stop.fill", "Stop", true, Color::sRGB(0.84, 0.0, 0.08))
                                  : pill("record.circle", "Record", false, {}));
    sessionSegment_->setLook(segment("Session", mode_ == RecordMode::session, !isRecording_));
    strokeSegment_->setLook(segment("Stroke", mode_ == RecordMode::stroke, !isRecording_));
    sessionSegment_->setEnabled(!isRecording_);
    strokeSegment_->setEnabled(!isRecording_);
    replay_->setLook(stampArmed_ ? pill("xmark.circle", "Disarm", true, panelAccent())
                                 : pill("play.circle", replayButtonText(), false, {}));
    QString failure = saveError_.empty() ? QString()
                                         : QString::fromStdString("Saving failed: " + saveError_ +
                                                                  ". The strokes are kept.");
    if (!deleteError_.isEmpty()) failure += (failure.isEmpty() ? "" : " ") + deleteError_;
    // A path wraps after any of its slashes.
    failureText_ = failure;
    failureText_.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    failure_->setToolTip(failure);
    failure_->setVisible(!failure.isEmpty());
    fitFailureText();
}

void RecordingSectionView::rebuildRows() {
    // A row that shows a recording as it still is stays where it is in sight; the others go, and
    // rows come for the new ones in sight: a recording recorded or deleted builds one row at most.
    placeRows();
    updateGeometry();
}

void RecordingSectionView::placeRows() {
    if (placing_) return;
    placing_ = true;
    const int count = int(recordings_.size());
    const int width = list_->width();
    none_->setVisible(count == 0);
    if (count == 0) {
        list_->setFixedHeight(none_->sizeHint().height());
        none_->setGeometry(0, 0, width, none_->sizeHint().height());
    }
    if (count > 0 && rowHeight_ == 0) {
        QWidget* first = makeRow(recordings_.front());
        rowHeight_ = std::max(1, first->sizeHint().height());
        rows_.push_back({recordings_.front(), first});
    }
    const int pitch = rowHeight_ + kRowSpacing;
    if (count > 0) list_->setFixedHeight(count * pitch - kRowSpacing);
    // The part of the list in the panel's viewport (all of it where nothing scrolls it).
    QRect sight = list_->rect();
    if (scroller_) sight &= QRect(list_->mapFrom(scroller_->viewport(), QPoint(0, 0)), scroller_->viewport()->size());
    int first = 0, end = 0;
    if (count > 0 && !sight.isEmpty()) {
        first = std::clamp(sight.top() / pitch, 0, count);
        end = std::clamp(sight.bottom() / pitch + 1, first, count);
    }
    std::unordered_map<std::filesystem::path::string_type, std::size_t> built;
    for (std::size_t k = 0; k < rows_.size(); ++k) built.emplace(rows_[k].item.url.native(), k);
    std::vector<BuiltRow> placed;
    placed.reserve(std::size_t(end - first));
    for (int i = first; i < end; ++i) {
        const auto& item = recordings_[std::size_t(i)];
        QWidget* row = nullptr;
        if (const auto known = built.find(item.url.native()); known != built.end()) {
            auto& was = rows_[known->second];
            if (was.widget && was.item == item) std::swap(row, was.widget);
        }
        if (!row) row = makeRow(item);
        row->setGeometry(0, i * pitch, width, rowHeight_);
        if (row->isHidden()) row->show();
        placed.push_back({item, row});
    }
    for (auto& [item, row] : rows_) {
        // A row's button may be the one being clicked: let Qt delete the row after the click.
        if (!row) continue;
        row->hide();
        row->deleteLater();
    }
    rows_ = std::move(placed);
    placing_ = false;
}

std::optional<RecordingSectionView::SightAnchor> RecordingSectionView::sightAnchor() const {
    if (!scroller_ || rows_.empty() || rowHeight_ == 0) return std::nullopt;
    const int pitch = rowHeight_ + kRowSpacing;
    QWidget* viewport = scroller_->viewport();
    const int listTop = list_->mapTo(viewport, QPoint(0, 0)).y();
    const QPoint pointer = list_->mapFromGlobal(QCursor::pos());
    const BuiltRow* anchor = nullptr;
    if (viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos())) && list_->rect().contains(pointer)) {
        for (const auto& row : rows_)
            if (row.widget && row.widget->geometry().adjusted(0, 0, 0, kRowSpacing).contains(pointer)) anchor = &row;
    }
    if (!anchor && listTop < 0) {
        for (const auto& row : rows_)
            if (row.widget && listTop + row.widget->y() >= 0) {
                anchor = &row;
                break;
            }
    }
    if (!anchor) return std::nullopt;
    return SightAnchor{anchor->item.url, std::size_t(anchor->widget->y() / pitch)};
}

void RecordingSectionView::keepInSight(const SightAnchor& anchor) {
    if (!scroller_ || recordings_.empty() || rowHeight_ == 0) return;
    std::size_t index = std::min(anchor.index, recordings_.size() - 1);  // gone: the row now in its place
    for (std::size_t i = 0; i < recordings_.size(); ++i)
        if (recordings_[i].url == anchor.url) index = i;
    if (index == anchor.index) return;
    // By the rows that came or went above it: the layouts between the list and the scroller place
    // the list anew over several turns, and their places meanwhile are not the ones they settle on.
    QScrollBar* bar = scroller_->verticalScrollBar();
    const int value = bar->value() + (int(index) - int(anchor.index)) * (rowHeight_ + kRowSpacing);
    // The scroll range grows with the list once the layouts have taken its new height.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (value <= bar->maximum()) {
        bar->setValue(value);
        return;
    }
    platform::MainQueue::async([alive = alive_, value, bar = QPointer<QScrollBar>(bar)] {
        if (*alive && bar) bar->setValue(value);
    });
}

void RecordingSectionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchSight();
    placeRows();
}

void RecordingSectionView::watchSight() {
    for (const auto& w : watched_)
        if (w) w->removeEventFilter(this);
    watched_.clear();
    scroller_ = nullptr;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if ((scroller_ = qobject_cast<QScrollArea*>(w))) break;
    if (!scroller_) return;
    // Scrolling moves the scroller's content; a section opened or closed above moves this one.
    for (QWidget* w = this; w && w != scroller_->viewport(); w = w->parentWidget()) watched_.emplace_back(w);
    watched_.emplace_back(scroller_->viewport());
    for (const auto& w : watched_) w->installEventFilter(this);
}

void RecordingSectionView::fitFailureText() {
    // The panel sizes the section by its size hint, which gives a wrapped label the height of a
    // guessed width: a message of four lines was cut to three, its first and last line halved
    // (or, guessed narrower, stood between blank lines). The label's own height for a width counts
    // its minimum height in, so the text is measured here.
    const QMargins margins = failure_->contentsMargins();
    const int width = failure_->width() - margins.left() - margins.right();
    failure_->setText(width > 0 ? wordsCutToWidth(failureText_, failure_->fontMetrics(), width) : failureText_);
    if (failure_->text().isEmpty() || width <= 0) return;
    const QRect text = failure_->fontMetrics().boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX),
                                                            Qt::TextWordWrap | int(failure_->alignment()),
                                                            failure_->text());
    const int height = text.height() + margins.top() + margins.bottom();
    if (height != failure_->minimumHeight() || height != failure_->maximumHeight()) failure_->setFixedHeight(height);
}

bool RecordingSectionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == failure_ && event->type() == QEvent::Resize) fitFailureText();
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        (watched == list_ || std::find(watched_.begin(), watched_.end(), watched) != watched_.end()))
        placeRows();
    if (event->type() == QEvent::ParentChange && std::find(watched_.begin(), watched_.end(), watched) != watched_.end()) {
        // Taken out of the panel (detached): watched anew when shown again, all of it in sight till then.
        for (const auto& w : watched_)
            if (w && w != watched) w->removeEventFilter(this);
        watched_.clear();
        scroller_ = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* RecordingSectionView::makeRow(const RecordingItem& item) {
    auto* row = new QWidget(list_);
    row->setObjectName("recordingRow");
    row->setAttribute(Qt::WA_StyledBackground);
    setTokenStyleSheet(row, [] {
        return "#recordingRow { background: " + qt(Color::labelColor().withAlphaComponent(0.04)).name(QColor::HexArgb) +
               "; border-radius: 5px; }";
    });
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(6, 3, 6, 3);
    h->setSpacing(6);
    const bool stroke = item.mode == RecordMode::stroke;
    auto* icon = new SymbolButton(rowButton(stroke ? "scribble.variable" : "waveform", Color::secondaryLabelColor(), 10),
                                  {}, row);
    icon->setEnabled(false);
    h->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(row);
    platform::showPlainText(*name);
    name->setFont(panelCaptionFont());
    // Cut in the middle, so that both its start and its end show; the full name on hover.
    name->setText(platform::isolatedName(name->fontMetrics().elidedText(shownRecordingName(item.name), Qt::ElideMiddle, 150)));
    name->setToolTip(platform::plainToolTip(QString::fromStdString(item.name)));
    name->setObjectName("name");
    texts->addWidget(name);
    auto* counts = new QLabel(QString("%1 strokes · %2 pts").arg(item.strokeCount).arg(item.sampleCount), row);
    counts->setObjectName("counts");
    counts->setFont(panelCaptionFont());
    // Quieter than the name, yet read as a text: the secondary colour, as "No recordings yet".
    setTokenStyleSheet(counts, [] { return tokenColorCss(panelSecondaryText()); });
    texts->addWidget(counts);
    h->addLayout(texts);
    h->addStretch(1);
    // The row's place in the list is found at the click: the rows before it may have gone since.
    const auto at = [this, url = item.url]() -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < recordings_.size(); ++i)
            if (recordings_[i].url == url) return i;
        return std::nullopt;
    };
    auto* play = new SymbolButton(rowButton("play.fill", Color::labelColor()), [this, at] {
        if (const auto i = at()) playRow(*i);
    }, row);
    play->setToolTip(stroke ? "Stamp" : "Replay");
    h->addWidget(play);
    auto* trash = new SymbolButton(rowButton("trash", Color::secondaryLabelColor()), [this, at] {
        if (const auto i = at()) deleteRow(*i);
    }, row);
    trash->setToolTip("Delete");
    h->addWidget(trash);
    return row;
}

QString RecordingSectionView::failureText() const { return failure_->isHidden() ? QString() : failure_->toolTip(); }

QString RecordingSectionView::recordButtonText() const { return isRecording_ ? "Stop" : "Record"; }

QString RecordingSectionView::replayButtonText() const {
    if (stampArmed_) return "Disarm";
    return !recordings_.empty() && recordings_.front().mode == RecordMode::stroke ? "Stamp" : "Replay";
}

QStringList RecordingSectionView::rowTexts() const {
    QStringList out;
    for (const auto& item : recordings_)
        out << QString("%1 strokes · %2 pts").arg(item.strokeCount).arg(item.sampleCount);
    return out;
}

void RecordingSectionView::pressRecord() {
    deleteError_.clear();
    if (!engine_.isRecording) {
        engine_.startRecording(mode_);
        return;
    }
    // A long recording takes seconds to write: the panel goes on answering and says it is saving.
    // A failed write is not "nothing recorded": the recorder keeps the session and says why, which
    // the refresh at its announcement shows.
    engine_.stopRecordingAndSaveInBackground();
}

void RecordingSectionView::chooseMode(RecordMode mode) {
    if (mode == mode_ || engine_.isRecording) return;
    mode_ = mode;
    engine_.recordMode = mode;
    platform::NotificationCenter::shared().post(RecordingEngine::didChangeNotification);
}

void RecordingSectionView::redrawOverlay() {
    auto& overlayView = PanelHost::shared().overlayView;
    OverlayView* overlay = overlayView ? overlayView() : nullptr;
    if (!overlay) return;
    overlay->refreshArea = overlay->bounds();
    overlay->setNeedsDisplayInRect(overlay->bounds());
}

void RecordingSectionView::pressReplayToggle() {
    auto& overlayView = PanelHost::shared().overlayView;
    OverlayView* overlay = overlayView ? overlayView() : nullptr;
    if (!overlay) return;
    if (engine_.stampArmed || overlay->stampInjecting) {
        // A recording still being read is not played after this stop.
        ++loadGeneration();
        loadingWhat_.reset();
        loadingChanged();
        overlay->stopInjection();
        engine_.clearReplay();
        overlay->stampHoverPoint.reset();
        redrawOverlay();
        return;
    }
    // The log names the recording as the list shows it; with none listed, in the log's own words.
    const QString newest = recordings_.empty() ? QString() : shownRecordingName(recordings_.front().name);
    loadAndPlay(newest, newest.isEmpty() ? std::string("die neueste Aufnahme") : newest.toStdString(),
                [](auto done) { RecordingEngine::loadSessionInBackground(std::nullopt, std::move(done)); });
}

void RecordingSectionView::playRow(std::size_t index) {
    if (index >= recordings_.size()) return;
    auto& overlayView = PanelHost::shared().overlayView;
    if (!overlayView || !overlayView()) return;
    const RecordingItem& item = recordings_[index];
    const QString name = shownRecordingName(item.name);
    loadAndPlay(name, name.toStdString(),
                [url = item.url](auto done) { RecordingEngine::readSessionInBackground(url, std::move(done)); });
}

void RecordingSectionView::play(RecordingEngine& engine, const RecordedSession& session) {
    OverlayView* overlay = PanelHost::shared().overlayView();
    if (session.mode == RecordMode::stroke) {
        const auto stamp = RecordingEngine::stampToArm(session);
        if (!stamp) return;
        overlay->stopInjection();
        engine.armStamp(*stamp);
    } else {
        engine.replay(session);
        // Refused (while a recording runs, or without strokes): what the recorder still holds is
        // an older session, not the one picked, and nothing is played.
        if (engine.replaySession != session) return;
        overlay->stampHoverPoint.reset();
        if (!overlay->startSessionReplay()) engine.clearReplay();
    }
    redrawOverlay();
}

void RecordingSectionView::deleteRow(std::size_t index) {
    if (index >= recordings_.size()) return;
    // The engine's announcement rebuilds the list: copy the path out of it first.
    const auto url = recordings_[index].url;
    const QString name = shownRecordingName(recordings_[index].name);
    const std::string failure = engine_.deleteRecording(url);
    // The list read again at the announcement shows what is left; a row that stays, or one that
    // goes though its file did not, is said here.
    deleteError_ = failure.empty() ? QString()
                                   : QStringLiteral("\u201C%1\u201D was not deleted: %2.")
                                         .arg(platform::isolatedName(name), QString::fromStdString(failure));
    updateControls();
}

}  // namespace nw
