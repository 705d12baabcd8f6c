#pragma once
// The recording and playback section: record and stop, choose session or stroke recordings,
// replay the newest recording or arm it as a stamp, and replay, stamp or delete any recording of
// the list. It mirrors the recorder's state and reloads on every "RecordingEngineDidChange".
//
// Recording files are read off the main thread (one may take a quarter of a gigabyte): the list
// keeps its rows until the new listing arrives, a recording to play is played once it has been
// read, and a read that takes longer than kLoadingIndicatorDelay says so beside the replay button.
// A stopped recording is written off the main thread too, and a write that takes as long says so
// there as well.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DispatchQueue.h"
#include "platform/FolderWatch.h"
#include "platform/NotificationCenter.h"
#include "recording/RecordingEngine.h"

class QLabel;
class QScrollArea;

namespace nw {

class SymbolButton;

class RecordingSectionView final : public QWidget {
public:
    // Over the shared recorder unless given (tests pass their own).
    explicit RecordingSectionView(RecordingEngine* engine = nullptr, QWidget* parent = nullptr);
    ~RecordingSectionView() override;

    // Mirrors of the recorder, changed only by refresh().
    bool isRecording() const { return isRecording_; }
    bool stampArmed() const { return stampArmed_; }
    RecordMode mode() const { return mode_; }
    const std::vector<RecordingItem>& recordings() const { return recordings_; }
    // Mirror of the recorder's saveFailure(): why a stopped recording kept unsaved (by this
    // section's Stop or another's, a shortcut's) could not be written; empty when none is kept.
    const std::string& saveError() const { return saveError_; }
    // Why the last delete asked for here did not delete its recording; empty when it did. Shown
    // in the failure line until the next delete or Record.
    const QString& deleteError() const { return deleteError_; }
    // The failure line as shown (empty while hidden).
    QString failureText() const;
    // A listing or a recording to play is being read.
    bool isLoading() const { return listing_ || loadingWhat_.has_value(); }
    // Mirror of the recorder's isSaving(): a stopped recording's file is being written.
    bool isSaving() const { return isSaving_; }
    // What the indicator says ("Saving recording…", "Loading recordings…"), empty while hidden:
    // whole (its tool-tip), or made to fit `width` pixels (its line).
    QString loadingText(int width = 0) const;
    static constexpr double kLoadingIndicatorDelay = 0.15;  // s: quicker reads show nothing
    static constexpr int kLoadingLineWidth = 180;            // px

    // The user's actions.
    void pressRecord();
    void chooseMode(RecordMode mode);
    void pressReplayToggle();
    void playRow(std::size_t index);
    void deleteRow(std::size_t index);

    // Texts as shown (tests and screenshots).
    QString recordButtonText() const;
    // A recording's name as its row shows it: a name the recorder gave ("stroke_2026-12-15_09-41-07",
    // "_2" and so on for more of the same second, "_part2" for a recording too large for one file)
    // as its date and time ("2026-12-15 09:41:07 (2)", "2026-12-15 09:41:07 part 2": the icon
    // tells the kind; "_part2_2", a part beside another of its name, "… part 2 (2)"); any other
    // name whole, cut at its end only where the row needs it.
    static QString shownRecordingName(const std::string& name);
    QString replayButtonText() const;
    QStringList rowTexts() const;
    SymbolButton* recordButton() const { return record_; }
    SymbolButton* replayButton() const { return replay_; }

    void refresh();

private:
    using SessionReader = std::function<void(std::function<void(std::optional<RecordedSession>)>)>;
    // The buttons, the picker and the failure line, then the rows of the list.
    void rebuild();
    void updateControls();
    // Fits the failure line's words to its width and gives it the height its wrapped text takes.
    void fitFailureText();
    void rebuildRows();
    // Gives the rows in the part of the list in sight their widgets (reusing those still showing
    // their recording) and lets the others go: a list of a thousand recordings builds a screenful.
    void placeRows();
    // Follows the panel's scrolling and every move or resize between the list and its viewport.
    void watchSight();
    // The row a change of the list keeps in its place on the screen: the one under the pointer,
    // else the first in sight once the list's top has scrolled away; none at the list's top, where
    // a new recording shows first.
    struct SightAnchor {
        std::filesystem::path url;
        std::size_t index = 0;  // its place in the list before the change
    };
    std::optional<SightAnchor> sightAnchor() const;
    // Scrolls so that the anchor's row (or, gone, the row that took its place) lies where it lay.
    void keepInSight(const SightAnchor& anchor);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QWidget* makeRow(const RecordingItem& item);
    void reloadRecordings();
    // Watches the recordings folder (anew when it was removed or replaced), so that the list
    // follows what a file manager or another program does there.
    void followFolder();
    // Reads a session through `read` and plays it once it is there, unless a later load or a stop
    // came first (of this section or of one shown since). The play is the user's: it starts also
    // when the section was collapsed or detached meanwhile and this view is gone. `what` names it
    // beside the replay button, `logged` in the log.
    void loadAndPlay(const QString& what, const std::string& logged, const SessionReader& read);
    void loadingChanged();
    static void play(RecordingEngine& engine, const RecordedSession& session);
    static void redrawOverlay();
    // Counts the loads to play and the stops, over every view of the section (main thread).
    static std::uint64_t& loadGeneration();

    RecordingEngine& engine_;
    bool isRecording_ = false;
    bool stampArmed_ = false;
    bool isSaving_ = false;
    RecordMode mode_ = RecordMode::session;
    std::vector<RecordingItem> recordings_;
    std::string saveError_;
    QString failureText_;  // the failure line before it is fitted to the label's width
    QString deleteError_;
    platform::ObserverToken changeObserver_;
    std::unique_ptr<platform::FolderWatch> folderWatch_;
    std::string folderWatchError_;  // logged once for as long as it stays
    bool listing_ = false;
    bool listAgain_ = false;  // a change came while listing_
    std::uint64_t listGeneration_ = 0;
    std::optional<QString> loadingWhat_;  // the name of what is being read to be played (empty: the newest)
    bool indicatorDue_ = false;
    platform::DispatchWorkItem indicatorDelay_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    SymbolButton* record_ = nullptr;
    SymbolButton* sessionSegment_ = nullptr;
    SymbolButton* strokeSegment_ = nullptr;
    SymbolButton* replay_ = nullptr;
    QLabel* loading_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* list_ = nullptr;
    QLabel* none_ = nullptr;  // "No recordings yet"
    // The rows built (those in sight), each with the recording it shows and its place in the list.
    struct BuiltRow {
        RecordingItem item;
        QWidget* widget = nullptr;
    };
    std::vector<BuiltRow> rows_;
    int rowHeight_ = 0;  // measured on the first row built
    bool placing_ = false;
    QScrollArea* scroller_ = nullptr;  // the panel's, when the section is in one
    std::vector<QPointer<QWidget>> watched_;  // the list's ancestors up to the scroller's viewport
};

}  // namespace nw
