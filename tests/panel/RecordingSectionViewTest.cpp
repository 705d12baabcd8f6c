// The recording section and the power switch end to end: the real recorder and overlay
// controller on the simulated tablet, the manual clock and a temporary recordings folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/OverlayBridge.h"
#include "app/OverlayViewControllerFixture.h"
#include "panel/controls/SymbolButton.h"
#include "panel/main/MainPanelView.h"
#include "panel/main/PanelHeaderView.h"
#include "panel/main/PanelHost.h"
#include "panel/main/RecordingSectionView.h"
#include "platform/Log.h"
#include "platform/Semaphore.h"
#include "platform/input/PenSampleSource.h"
#include "platform/ui/PlainText.h"
#include "support/NamesSetApart.h"
#include "support/TempDataHome.h"
#include "support/UIActions.h"
#include "support/PanelClicks.h"

namespace nw {
namespace {

namespace MainQueue = platform::MainQueue;

class RecordingSectionTest : public test::OverlayControllerFixture {
protected:
    RecordingSectionTest() {
        PanelHost::shared() = PanelHost{};
        PanelHost::shared().overlayView = [this]() -> OverlayView* {
            return controller ? &controller->overlayView() : nullptr;
        };
        PanelHost::shared().setEventTapEnabled = [this](bool on) {
            if (!controller) return false;
            overlay_bridge::setEventTapEnabled(*controller, on);
            return true;
        };
    }
    ~RecordingSectionTest() override { PanelHost::shared() = PanelHost{}; }

    void drawStroke(platform::Point from, platform::Point to) {
        drive(platform::ScriptedPenSource::stroke(from, to, 40));
        MainQueue::drain();
    }
    // Waits (on the condition, not a time) until the view's reads and writes have come back and run.
    static void settle(RecordingSectionView& view) {
        ASSERT_TRUE(platform::RunLoop::runUntil([&] { return !view.isLoading() && !view.isSaving(); }, 10));
        MainQueue::drain();
    }
    void record(RecordingSectionView& view, RecordMode mode) {
        view.chooseMode(mode);
        MainQueue::drain();
        view.pressRecord();
        MainQueue::drain();
        ASSERT_TRUE(view.isRecording());
        EXPECT_EQ(view.recordButtonText(), "Stop");
        drawStroke({300, 300}, {500, 400});
        view.pressRecord();
        MainQueue::drain();
        settle(view);
    }

    // The section over the configured overlay, with one session recording listed.
    RecordingSectionView& showWithOneRecording() {
        configureEndToEnd();
        load();
        shown = std::make_unique<RecordingSectionView>(&recorder);
        settle(*shown);
        record(*shown, RecordMode::session);
        EXPECT_EQ(shown->recordings().size(), 1u);
        return *shown;
    }

    // The section in a scrolled view 300 pixels high, with one session recording listed.
    RecordingSectionView& scrolledWithOneRecording() {
        configureEndToEnd();
        load();
        scrolled = std::make_unique<QScrollArea>();
        scrolled->setWidgetResizable(true);
        scrolled->resize(240, 300);
        auto* view = new RecordingSectionView(&recorder);
        scrolled->setWidget(view);
        scrolled->show();
        settle(*view);
        record(*view, RecordMode::session);
        EXPECT_EQ(view->recordings().size(), 1u);
        return *view;
    }

    test::TempDataHome data;
    std::unique_ptr<RecordingSectionView> shown;
    std::unique_ptr<QScrollArea> scrolled;
};

TEST_F(RecordingSectionTest, RecordStampReplayAndDelete) {
    configureEndToEnd();
    load();
    RecordingSectionView view(&recorder);
    settle(view);
    EXPECT_TRUE(view.recordings().empty());
    EXPECT_EQ(view.replayButtonText(), "Replay");
    {
        platform::LogCapture log;
        view.pressReplayToggle();  // nothing to replay
        settle(view);
        EXPECT_FALSE(recorder.replaySession);
        // The log's line is German throughout, the recording it missed named too.
        EXPECT_TRUE(log.contains("keine lesbare Aufnahme zum Abspielen (die neueste Aufnahme)"));
    }

    record(view, RecordMode::stroke);
    ASSERT_EQ(view.recordings().size(), 1u);
    const auto& item = view.recordings().front();
    EXPECT_EQ(item.strokeCount, 1);
    EXPECT_GT(item.sampleCount, 0);
    EXPECT_EQ(view.rowTexts(), QStringList{QString("1 strokes · %1 pts").arg(item.sampleCount)});
    EXPECT_EQ(view.replayButtonText(), "Stamp");

    view.pressReplayToggle();
    settle(view);
    EXPECT_TRUE(recorder.stampArmed);
    EXPECT_EQ(view.replayButtonText(), "Disarm");
    view.pressReplayToggle();
    settle(view);
    EXPECT_FALSE(recorder.stampArmed);

    record(view, RecordMode::session);
    ASSERT_EQ(view.recordings().size(), 2u);
    EXPECT_EQ(view.recordings().front().mode, RecordMode::session);
    EXPECT_EQ(view.replayButtonText(), "Replay");
    view.playRow(0);
    settle(view);
    EXPECT_TRUE(recorder.replaySession);
    EXPECT_TRUE(controller->overlayView().stampInjecting);
    view.pressReplayToggle();  // stops the running replay
    MainQueue::drain();
    EXPECT_FALSE(controller->overlayView().stampInjecting);
    EXPECT_FALSE(recorder.replaySession);

    view.deleteRow(0);
    settle(view);
    view.deleteRow(0);
    settle(view);
    EXPECT_TRUE(view.recordings().empty());
}

// While a recording runs the recorder takes no session to hold, though one held before the start
// stays held: Replay and a row's play button then start nothing, rather than replaying that older
// session in place of the one picked. The button keeps its look.
TEST_F(RecordingSectionTest, PlayWhileRecordingStartsNothing) {
    RecordingSectionView& view = showWithOneRecording();
    auto& overlay = controller->overlayView();
    RecordedSession older;
    older.mode = RecordMode::session;
    older.name = "older";
    RecordedSample sample;
    sample.filteredX = sample.rawX = 600;
    sample.filteredY = sample.rawY = 200;
    sample.pressure = 0.5;
    older.strokes = {RecordedStroke{std::vector<RecordedSample>(5, sample), 0}};
    recorder.replay(older);
    view.pressRecord();
    MainQueue::drain();
    settle(view);
    ASSERT_TRUE(view.isRecording());
    ASSERT_EQ(recorder.replaySession, older);
    for (const bool byTheRow : {true, false}) {
        SCOPED_TRACE(byTheRow ? "its row" : "the Replay button");
        EXPECT_EQ(view.replayButtonText(), "Replay");
        byTheRow ? view.playRow(0) : view.pressReplayToggle();
        settle(view);
        EXPECT_FALSE(overlay.stampInjecting) << "a replay started while recording";
        EXPECT_EQ(recorder.replaySession, older);
        overlay.stopInjection();
    }
    view.pressRecord();
    MainQueue::drain();
    settle(view);
    EXPECT_FALSE(view.isRecording());
    EXPECT_EQ(recorder.replaySession, older);
}

// While a recording runs the mode picker takes no choice, and looks so: its segments' text is
// drawn fainter than when it takes one (the chosen segment keeps its plate).
TEST_F(RecordingSectionTest, TheModePickerLooksDisabledWhileRecording) {
    configureEndToEnd();
    load();
    RecordingSectionView view(&recorder);
    settle(view);
    view.resize(view.sizeHint());
    // The strongest ink of a segment's text against its own plate.
    const auto ink = [&](const QString& text) {
        for (auto* segment : view.findChildren<SymbolButton*>()) {
            if (segment->look().text != text) continue;
            const QImage shot = segment->grab().toImage();
            const QColor plate = shot.pixelColor(shot.width() - 2, shot.height() / 2);
            int strongest = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    strongest = std::max(strongest, std::abs(c.red() - plate.red()) + std::abs(c.green() - plate.green()) +
                                                        std::abs(c.blue() - plate.blue()));
                }
            return strongest;
        }
        ADD_FAILURE() << "no segment " << text.toStdString();
        return 0;
    };
    const int sessionIdle = ink("Session"), strokeIdle = ink("Stroke");
    view.pressRecord();
    MainQueue::drain();
    ASSERT_TRUE(view.isRecording());
    EXPECT_LT(ink("Session"), sessionIdle * 3 / 4) << "the chosen mode looks as it does when it can be changed";
    EXPECT_LT(ink("Stroke"), strokeIdle * 3 / 4) << "the other mode looks as if it could be chosen";
    view.pressRecord();
    settle(view);
    EXPECT_EQ(ink("Stroke"), strokeIdle);
}

// A recording file is read off the main thread: while it is read the panel goes on answering,
// says after a moment what it is loading, and plays the recording once it is there; the list
// keeps its rows while a new listing is read.
TEST_F(RecordingSectionTest, RecordingsAreReadOffTheMainThreadAndTheLoadingShows) {
    RecordingSectionView& view = showWithOneRecording();
    ASSERT_EQ(view.recordings().size(), 1u);
    const auto label = [&] { return view.findChild<QLabel*>("loading"); };
    ASSERT_TRUE(label());

    // The reader is busy (a large file, say) until the gate opens.
    platform::Semaphore gate;
    RecordingEngine::readerQueue().async([&] { gate.wait(); });
    view.playRow(0);
    platform::NotificationCenter::shared().post(RecordingEngine::didChangeNotification);
    MainQueue::drain();
    EXPECT_TRUE(view.isLoading());
    EXPECT_FALSE(recorder.replaySession) << "played before it was read";
    EXPECT_EQ(view.recordings().size(), 1u) << "the rows stay while the list is read again";
    EXPECT_TRUE(view.loadingText().isEmpty()) << "a quick read shows nothing";
    view.chooseMode(RecordMode::stroke);  // the panel answers meanwhile
    MainQueue::drain();
    EXPECT_EQ(view.mode(), RecordMode::stroke);

    clock.advance(RecordingSectionView::kLoadingIndicatorDelay);
    MainQueue::drain();
    // The recording's name set apart from the line.
    const QString name = RecordingSectionView::shownRecordingName(view.recordings()[0].name);
    EXPECT_EQ(view.loadingText(), "Loading " + platform::isolatedName(name) + "\u2026");
    EXPECT_TRUE(test::nameSetApart(label()->text(), name)) << label()->text().toStdString();
    EXPECT_FALSE(label()->isHidden());

    gate.signal();
    settle(view);
    EXPECT_FALSE(view.isLoading());
    EXPECT_TRUE(recorder.replaySession);
    EXPECT_TRUE(controller->overlayView().stampInjecting);
    EXPECT_TRUE(view.loadingText().isEmpty());
    EXPECT_TRUE(label()->isHidden());
    view.pressReplayToggle();
    MainQueue::drain();

    // A stop while a recording is still read: it is not played when it arrives.
    RecordingEngine::readerQueue().async([&] { gate.wait(); });
    view.playRow(0);
    MainQueue::drain();
    recorder.armStamp(*recorder.loadSession(std::nullopt));
    view.pressReplayToggle();  // disarms, and drops the pending read
    gate.signal();
    RecordingEngine::readerQueue().sync([] {});  // the read has ended and handed its result on
    MainQueue::drain();
    EXPECT_FALSE(recorder.replaySession);
    EXPECT_FALSE(controller->overlayView().stampInjecting);
}

// A replay asked for while the recording is read still starts when the section goes meanwhile
// (collapsed, or detached into a window of its own): the request was the user's. A stop pressed
// in the section shown again drops a read still pending.
TEST_F(RecordingSectionTest, AReplayAskedForStartsAlsoWhenTheSectionWentMeanwhile) {
    showWithOneRecording();
    platform::Semaphore gate;
    const auto readAndRun = [&] {
        gate.signal();
        RecordingEngine::readerQueue().sync([] {});  // the read has ended and handed its result on
        MainQueue::drain();
    };
    RecordingEngine::readerQueue().async([&] { gate.wait(); });
    shown->playRow(0);
    MainQueue::drain();
    shown.reset();  // the section collapsed
    readAndRun();
    EXPECT_TRUE(recorder.replaySession);
    EXPECT_TRUE(controller->overlayView().stampInjecting);
    controller->overlayView().stopInjection();
    recorder.clearReplay();

    shown = std::make_unique<RecordingSectionView>(&recorder);  // expanded again
    settle(*shown);
    RecordingEngine::readerQueue().async([&] { gate.wait(); });
    shown->playRow(0);
    MainQueue::drain();
    shown = std::make_unique<RecordingSectionView>(&recorder);  // detached: a view of its own
    recorder.armStamp(*recorder.loadSession(std::nullopt));
    shown->pressReplayToggle();  // disarms, and drops the pending read
    readAndRun();
    settle(*shown);
    EXPECT_FALSE(recorder.replaySession);
    EXPECT_FALSE(recorder.stampArmed);
    EXPECT_FALSE(controller->overlayView().stampInjecting);
}

// A row whose file was renamed or removed since the list was read (in a file manager): its play
// button finds nothing to play, and the list is read again, so that it shows the folder as it is.
TEST_F(RecordingSectionTest, ARowWhoseFileWentReadsTheListAgain) {
    RecordingSectionView& view = showWithOneRecording();
    const auto old = view.recordings().front().url;
    const auto renamed = old.parent_path() / "renamed.nwrec";
    std::filesystem::rename(old, renamed);
    view.playRow(0);
    settle(view);
    EXPECT_FALSE(recorder.replaySession);
    ASSERT_EQ(view.recordings().size(), 1u);
    EXPECT_EQ(view.recordings().front().url, renamed) << "the list still shows the file gone";
    std::filesystem::remove(renamed);
    view.playRow(0);
    settle(view);
    EXPECT_TRUE(view.recordings().empty());
}

// The list follows the recordings folder as a file manager or another program changes it, with
// nothing done in the panel: a file renamed, one copied in, one removed, and the whole folder
// removed and made again with a file in it.
TEST_F(RecordingSectionTest, TheListFollowsTheFolderAsOtherProgramsChangeIt) {
    RecordingSectionView& view = showWithOneRecording();
    const auto shows = [&](std::vector<std::string> names) {
        const bool followed = platform::RunLoop::runUntil([&] {
            std::vector<std::string> listed;
            for (const auto& item : view.recordings()) listed.push_back(item.url.filename().string());
            std::sort(listed.begin(), listed.end());
            return !view.isLoading() && listed == names;
        }, 10);
        MainQueue::drain();
        return followed;
    };
    const auto folder = view.recordings().front().url.parent_path();
    std::filesystem::rename(view.recordings().front().url, folder / "renamed.nwrec");
    EXPECT_TRUE(shows({"renamed.nwrec"})) << "a file renamed";
    std::filesystem::copy_file(folder / "renamed.nwrec", folder / "copy.nwrec");
    EXPECT_TRUE(shows({"copy.nwrec", "renamed.nwrec"})) << "a file copied in";
    std::filesystem::remove(folder / "renamed.nwrec");
    EXPECT_TRUE(shows({"copy.nwrec"})) << "a file removed";
    std::filesystem::rename(folder, folder.parent_path() / "Old Recordings");
    EXPECT_TRUE(shows({})) << "the folder moved away";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(folder.parent_path() / "Old Recordings" / "copy.nwrec", folder / "back.nwrec");
    EXPECT_TRUE(shows({"back.nwrec"})) << "a file in the folder made anew";

    // A file that comes after the new folder was read but before the program watches it.
    platform::Semaphore gate;
    RecordingEngine::readerQueue().async([&] { gate.wait(); });
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return view.isLoading(); }, 10)) << "the folder's removal went unseen";
    gate.signal();
    RecordingEngine::readerQueue().sync([] {});  // read (the folder made again, empty), not yet shown
    std::filesystem::copy_file(folder.parent_path() / "Old Recordings" / "copy.nwrec", folder / "late.nwrec");
    EXPECT_TRUE(shows({"late.nwrec"})) << "a file come before the watch began";
}

// A stroke recording from elsewhere may hold strokes without samples (the recorder writes none):
// one with no sample at all has nothing to place, and is not armed (the log says why), so that no
// "Disarm" stands for a stamp that no click places; strokes without samples before one that has
// some do not keep the stamp from being placed.
TEST_F(RecordingSectionTest, AStrokeRecordingIsArmedOnlyWithSamplesToPlace) {
    configureEndToEnd();
    load();
    drawStroke({300, 300}, {320, 310});  // the tap has seen the pen: it can post
    RecordedSample sample;
    sample.filteredX = sample.rawX = 100;
    sample.filteredY = sample.rawY = 100;
    sample.pressure = 0.5;
    struct Case {
        const char* name;
        std::vector<std::size_t> samplesPerStroke;
        bool placed;
    };
    const Case cases[] = {
        {"one stroke without samples", {0}, false},
        {"two strokes without samples", {0, 0}, false},
        {"a stroke without samples before one with", {0, 3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data.recordings());
        RecordedSession session;
        session.mode = RecordMode::stroke;
        session.name = "from elsewhere";
        for (const std::size_t n : c.samplesPerStroke)
            session.strokes.push_back(RecordedStroke{std::vector<RecordedSample>(n, sample), 0});
        data.writeRecordingFile("elsewhere.nwrec", session.encodeFileText());
        RecordingSectionView view(&recorder);
        settle(view);
        ASSERT_EQ(view.recordings().size(), 1u);
        platform::LogCapture log;
        for (const bool byTheRow : {true, false}) {
            byTheRow ? view.playRow(0) : view.pressReplayToggle();
            settle(view);
            EXPECT_EQ(view.stampArmed(), c.placed) << (byTheRow ? "its row" : "the Stamp button");
            EXPECT_EQ(controller->overlayView().startStampInjection({700, 400}), c.placed);
            controller->overlayView().stopInjection();
            if (!c.placed) {
                EXPECT_TRUE(log.contains("nichts zu setzen"));
            }
            recorder.clearReplay();
            MainQueue::drain();
        }
    }
}

// A change that leaves the list as it was (the mode picked, a recording started, a stamp armed)
// keeps the rows it shows: built anew at every change, a list of hundreds of recordings held the
// panel for seconds at each click.
TEST_F(RecordingSectionTest, AChangeThatLeavesTheListAsItWasKeepsItsRows) {
    RecordingSectionView& view = showWithOneRecording();
    // The rows shown, in list order (a row taken out is hidden at once and deleted once the click
    // is over).
    const auto rows = [&] {
        QList<QWidget*> shownRows;
        for (QWidget* row : view.findChildren<QWidget*>("recordingRow"))
            if (!row->isHidden()) shownRows.push_back(row);
        std::sort(shownRows.begin(), shownRows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return shownRows;
    };
    const auto before = rows();
    ASSERT_EQ(before.size(), 1);
    const auto first = view.recordings()[0].url;
    view.chooseMode(RecordMode::stroke);
    MainQueue::drain();
    settle(view);
    view.pressRecord();
    MainQueue::drain();
    settle(view);
    ASSERT_TRUE(view.isRecording());
    EXPECT_EQ(rows(), before) << "the rows were built anew for a list that did not change";
    view.pressRecord();  // nothing drawn: no file, the list stays
    MainQueue::drain();
    settle(view);
    EXPECT_EQ(rows(), before);

    // A change of the list builds only what changed: a second recording adds its row, a deleted
    // one takes its own; the other rows stay as they were, and their buttons act on their own
    // recordings wherever they now lie.
    record(view, RecordMode::session);
    ASSERT_EQ(view.recordings().size(), 2u);
    const auto two = rows();
    ASSERT_EQ(two.size(), 2);
    const std::size_t firstAt = view.recordings()[0].url == first ? 0 : 1;
    EXPECT_EQ(two[firstAt], before[0]) << "the first recording's row was built anew";
    auto buttons = two[1 - firstAt]->findChildren<SymbolButton*>();
    ASSERT_EQ(buttons.size(), 3);  // the mode icon, play, delete
    buttons[2]->click();
    MainQueue::drain();
    settle(view);
    ASSERT_EQ(view.recordings().size(), 1u);
    EXPECT_EQ(view.recordings()[0].url, first) << "the second row's trash deleted another recording";
    EXPECT_EQ(rows(), QList<QWidget*>{before[0]});
    before[0]->findChildren<SymbolButton*>()[2]->click();
    MainQueue::drain();
    settle(view);
    EXPECT_TRUE(view.recordings().empty()) << "the row now first deleted nothing";
    EXPECT_TRUE(rows().empty());
    const auto none = [&] {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == "No recordings yet") return !label->isHidden();
        return false;
    };
    EXPECT_TRUE(none()) << "an empty list says so";
    record(view, RecordMode::stroke);
    EXPECT_FALSE(none()) << "a list with a row says it is empty";
}

// A delete that cannot delete (here a folder took the file's place meanwhile) says so in the
// section's failure line, naming the recording and why, and the list shows what is left; the next
// delete that deletes takes the message away.
TEST_F(RecordingSectionTest, ADeleteThatFailsIsSaidInTheFailureLine) {
    RecordingSectionView& view = showWithOneRecording();
    record(view, RecordMode::stroke);
    ASSERT_EQ(view.recordings().size(), 2u);
    const auto blocked = view.recordings()[1].url;
    const QString name = RecordingSectionView::shownRecordingName(view.recordings()[1].name);
    std::filesystem::remove(blocked);
    std::filesystem::create_directories(blocked / "kept");
    view.deleteRow(1);
    settle(view);
    EXPECT_TRUE(test::nameSetApart(view.failureText(), name)) << view.failureText().toStdString();
    EXPECT_TRUE(view.failureText().contains("was not deleted: a folder stands in its place"))
        << view.failureText().toStdString();
    EXPECT_TRUE(std::filesystem::exists(blocked / "kept"));
    ASSERT_EQ(view.recordings().size(), 1u) << "the list does not show what is left";

    view.deleteRow(0);
    settle(view);
    EXPECT_TRUE(view.recordings().empty());
    EXPECT_TRUE(view.failureText().isEmpty()) << "a delete that deleted still shows the failure";
}

// A long list in the panel's scrolled view builds rows only for what is in sight: scrolled to its
// end, the rows there come, and a row's trash deletes its own recording.
TEST_F(RecordingSectionTest, ALongListBuildsTheRowsInSightAndTheirButtonsActOnTheirOwnRecordings) {
    RecordingSectionView* view = &scrolledWithOneRecording();
    ASSERT_EQ(view->recordings().size(), 1u);
    QScrollArea& scroller = *scrolled;
    const auto recorded = view->recordings()[0].url;
    constexpr int kRecordings = 300;
    for (int i = 1; i < kRecordings; ++i)
        std::filesystem::copy_file(recorded, recorded.parent_path() / ("copy" + std::to_string(i) + ".nwrec"));
    view->refresh();
    settle(*view);
    ASSERT_EQ(view->recordings().size(), std::size_t(kRecordings));
    const auto shownRows = [&] {
        QList<QWidget*> rows;
        for (QWidget* row : view->findChildren<QWidget*>("recordingRow"))
            if (!row->isHidden()) rows.push_back(row);
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return rows;
    };
    EXPECT_LT(shownRows().size(), 20) << "rows built for recordings out of sight";
    EXPECT_GT(view->height(), 300 * 20) << "the list is not as tall as its rows";

    scroller.verticalScrollBar()->setValue(scroller.verticalScrollBar()->maximum());
    MainQueue::drain();
    const auto atEnd = shownRows();
    ASSERT_FALSE(atEnd.isEmpty()) << "no rows in sight at the end of the list";
    EXPECT_LT(atEnd.size(), 20);
    const QPoint lastInViewport = atEnd.back()->mapTo(scroller.viewport(), QPoint(0, 0));
    EXPECT_TRUE(scroller.viewport()->rect().contains(lastInViewport)) << "the last row is not where the list ends";
    const auto last = view->recordings().back().url;
    auto buttons = atEnd.back()->findChildren<SymbolButton*>();
    ASSERT_EQ(buttons.size(), 3);  // the mode icon, play, delete
    buttons[2]->click();
    MainQueue::drain();
    settle(*view);
    ASSERT_EQ(view->recordings().size(), std::size_t(kRecordings - 1));
    EXPECT_FALSE(std::filesystem::exists(last)) << "the last row's trash deleted another recording";
    EXPECT_FALSE(shownRows().isEmpty()) << "the end of the list shows nothing after a delete";
}

// A list scrolled past its top keeps the rows in sight where they are when a recording comes above
// them (or goes): the scroll follows the rows, not the list's top.
TEST_F(RecordingSectionTest, AChangeAboveTheRowsInSightLeavesThemInTheirPlaces) {
    RecordingSectionView* view = &scrolledWithOneRecording();
    ASSERT_EQ(view->recordings().size(), 1u);
    QScrollArea& scroller = *scrolled;
    const auto recorded = view->recordings()[0].url;
    RecordedSession copy = *RecordingEngine::readSession(recorded);
    for (int i = 1; i < 100; ++i) {
        copy.name = "copy " + std::to_string(i);
        copy.createdAt -= std::chrono::seconds(1);
        std::ofstream(recorded.parent_path() / ("copy" + std::to_string(i) + ".nwrec")) << copy.encodeFileText();
    }
    view->refresh();
    settle(*view);
    ASSERT_EQ(view->recordings().size(), 100u);
    scroller.verticalScrollBar()->setValue(scroller.verticalScrollBar()->maximum() / 2);
    MainQueue::drain();
    // The first row in sight: its recording and its place in the viewport.
    const auto firstInSight = [&] {
        std::pair<QString, int> found{{}, 0};
        int best = INT_MAX;
        for (QWidget* row : view->findChildren<QWidget*>("recordingRow")) {
            const int top = row->mapTo(scroller.viewport(), QPoint(0, 0)).y();
            if (row->isHidden() || top < 0 || top >= best) continue;
            best = top;
            found = {row->findChild<QLabel*>("name")->toolTip(), top};
        }
        return found;
    };
    RecordedSession newer = *RecordingEngine::readSession(recorded);
    newer.createdAt += std::chrono::hours(1);
    newer.name = "newer";
    std::ofstream(recorded.parent_path() / "newer.nwrec") << newer.encodeFileText();
    const auto before = firstInSight();
    const int value = scroller.verticalScrollBar()->value();
    view->refresh();
    settle(*view);
    ASSERT_EQ(view->recordings().size(), 101u);
    EXPECT_EQ(view->recordings().front().name, "newer");
    EXPECT_GT(scroller.verticalScrollBar()->value(), value) << "the list kept its top, not its rows";
    EXPECT_EQ(firstInSight(), before);
    std::filesystem::remove(recorded.parent_path() / "newer.nwrec");
    view->refresh();
    settle(*view);
    EXPECT_EQ(scroller.verticalScrollBar()->value(), value);
    EXPECT_EQ(firstInSight(), before);
}

// Stopping a recording writes its file off the main thread: the panel answers meanwhile and says
// it is saving. Quitting then (a recording also being read) ends the recorder's thread first: the
// read is dropped and never plays, the file is written whole.
TEST_F(RecordingSectionTest, AStoppedRecordingIsSavedOffTheMainThreadAndQuittingWaitsForIt) {
    RecordingSectionView& view = showWithOneRecording();

    // The reader is busy (a large file, say) until the gate opens.
    platform::Semaphore gate;
    RecordingEngine::readerQueue().async([&] { gate.wait(); });
    view.playRow(0);
    view.pressRecord();
    MainQueue::drain();
    drawStroke({300, 300}, {500, 400});
    view.pressRecord();
    MainQueue::drain();
    EXPECT_FALSE(view.isRecording());
    EXPECT_EQ(view.recordButtonText(), "Record");
    EXPECT_TRUE(view.isSaving());
    view.chooseMode(RecordMode::stroke);  // the panel answers meanwhile
    MainQueue::drain();
    EXPECT_EQ(view.mode(), RecordMode::stroke);
    clock.advance(RecordingSectionView::kLoadingIndicatorDelay);
    MainQueue::drain();
    EXPECT_EQ(view.loadingText(), "Saving recording\u2026");
    EXPECT_FALSE(view.findChild<QLabel*>("loading")->isHidden());

    // Quit now: the program's end waits for the recorder's thread, which the gate lets go.
    std::thread opener([&] {
        while (!RecordingEngine::isFinishingBackgroundWork()) std::this_thread::yield();
        gate.signal();
    });
    recorder.finishBackgroundWork();
    opener.join();
    EXPECT_FALSE(recorder.isSaving());
    EXPECT_TRUE(recorder.unsavedSessions().empty());
    const auto files = RecordingEngine::listRecordings();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_GT(files.front().sampleCount, 0);
    MainQueue::drain();
    EXPECT_FALSE(recorder.replaySession) << "a read dropped at the end played";
    EXPECT_FALSE(controller->overlayView().stampInjecting);
    EXPECT_FALSE(view.isSaving());
}

// The recorder's names lose nothing of their date and time in the row; other names stay whole, on
// one line (a name from a file of elsewhere may hold a line feed or a tab).
TEST(RecordingRowName, ShowsTheDateAndTimeOfTheRecordersNames) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"stroke_2026-12-15_09-41-07", "2026-12-15 09:41:07"},
        {"session_2026-12-15_23-00-59_2", "2026-12-15 23:00:59 (2)"},
        {"session_2026-12-15_23-00-59_part3", "2026-12-15 23:00:59 part 3"},
        {"session_2026-12-15_23-00-59_2_part2", "2026-12-15 23:00:59 (2) part 2"},
        {"session_2026-12-15_23-00-59_part2_2", "2026-12-15 23:00:59 part 2 (2)"},
        {"My sketch", "My sketch"},
        {"stroke_2026-12-15", "stroke_2026-12-15"},
        {"session_2026-12-15_09-41-07_x", "session_2026-12-15_09-41-07_x"},
        {"two\nlines\tand <b>tags</b>", "two lines and <b>tags</b>"},
        {"\tstroke_2026-12-15_09-41-07\r\n", "2026-12-15 09:41:07"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordingSectionView::shownRecordingName(c.name).toStdString(), c.shown) << c.name;
}

// A recording whose file cannot be written is kept, and the section says so, whoever stopped it
// (its Stop, or a shortcut's stop on the recorder), whole at the section's width, until the kept
// strokes are written by a later stop.
TEST_F(RecordingSectionTest, AFailedSaveIsShownWholeUntilTheStrokesAreWritten) {
    // A data folder of a long name, which the message names and cannot break, and a recordings
    // folder that cannot be made: a file stands where it should be.
    ::setenv("XDG_DATA_HOME", (data.path() / "ADataFolderWhoseNameIsLongerThanTheLineOfTheMessageIsWide").c_str(), 1);
    const auto base = RecordingEngine::recordingsDirectory().parent_path();
    std::filesystem::remove_all(base / "Recordings");
    std::ofstream(base / "Recordings") << "not a folder";
    RecordingSectionView view(&recorder);
    view.setFixedWidth(240);
    view.show();
    const auto drawn = [&] {
        recorder.beginStroke(1e9);
        recorder.appendSample(RecordedSample{10, 10, 10, 10, 0.5, 0, 0, 0}, 1e9);
        recorder.appendSample(RecordedSample{20, 20, 20, 20, 0.5, 0, 0, 0}, 1.005e9);
        recorder.endStroke();
    };
    auto* failure = view.findChild<QLabel*>("failure");
    ASSERT_TRUE(failure);
    for (const bool byTheSection : {true, false}) {
        SCOPED_TRACE(byTheSection ? "the section's Stop" : "a stop elsewhere");
        if (byTheSection) view.pressRecord(); else recorder.startRecording(RecordMode::session);
        MainQueue::drain();
        drawn();
        if (byTheSection) view.pressRecord(); else recorder.stopRecordingAndSaveInBackground();
        settle(view);
        EXPECT_FALSE(view.saveError().empty());
        EXPECT_TRUE(view.recordings().empty());
        // As the panel sizes the section: by its size hint at its width.
        view.layout()->activate();
        view.setFixedHeight(view.sizeHint().height());
        view.layout()->activate();
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->height(), test::wrappedTextHeight(*failure)) << "the message is cut off or padded";
        EXPECT_TRUE(failure->text().contains("The strokes are kept."));
        // The folder's name, wider than the line, is cut in its middle, not at the label's edge;
        // the tooltip names it whole.
        for (const QString& word : failure->text().split(QRegularExpression(QStringLiteral("[ \u200B]"))))
            EXPECT_LE(failure->fontMetrics().horizontalAdvance(word), failure->contentsRect().width())
                << word.toStdString() << " runs past the label's edge";
        EXPECT_TRUE(failure->text().contains(QStringLiteral("ADataFolder"))) << failure->text().toStdString();
        EXPECT_TRUE(failure->text().contains(QChar(0x2026))) << failure->text().toStdString();
        EXPECT_TRUE(failure->toolTip().contains("/ADataFolderWhoseNameIsLongerThanTheLineOfTheMessageIsWide/"));
    }
    EXPECT_EQ(recorder.unsavedSessions().size(), 2u);
    view.pressRecord();  // the message stays while the kept strokes are unsaved
    MainQueue::drain();
    EXPECT_FALSE(view.saveError().empty());

    std::filesystem::remove(base / "Recordings");
    view.pressRecord();  // nothing drawn; the kept strokes are written
    settle(view);
    EXPECT_TRUE(recorder.unsavedSessions().empty());
    EXPECT_TRUE(view.saveError().empty());
    EXPECT_FALSE(failure->isVisible());
    EXPECT_EQ(view.recordings().size(), 2u);
}

TEST_F(RecordingSectionTest, PowerSwitchReachesTheTapAndTheProxyGateAndSurvivesARestart) {
    configureEndToEnd(false);
    load();
    MainPanelView panel(*settings);
    for (const bool on : {true, false, true}) {
        test::click(panel.header()->powerToggle());
        MainQueue::drain();
        EXPECT_EQ(settings->powerEnabled(), on);
        EXPECT_EQ(overlay_bridge::eventTapEnabled(*controller), on);
        EXPECT_EQ(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled), on);
        panel.rebuildNow();
    }
    SettingsStore restarted;
    restarted.loadPersistedSettings();
    EXPECT_TRUE(restarted.powerEnabled());
}

}  // namespace
}  // namespace nw
