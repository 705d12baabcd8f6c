// Recording and stamps as a user meets them on a real desktop: a stroke recorded from the panel's
// recording section is kept in a file, armed as a stamp from the panel, its outline follows the
// mouse over another program's window, first sample under the pointer, and a click of the mouse
// places it there.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "e2e/support/DesktopTest.h"
#include "support/SanitizerSlowdown.h"
#include "e2e/support/RecordingFiles.h"
#include "platform/KeyCodes.h"
#include "platform/PropertyList.h"

namespace nw::e2e {
namespace {

constexpr QRgb kCanvasColour = qRgb(0x66, 0x66, 0x99);
// The pen's stroke (display coordinates).
constexpr QPoint kStrokeFrom(200, 300), kStrokeTo(500, 350);
// Places in the panel, from its top-left corner, with the recording section open at the top.
constexpr QPoint kRecordButton(47, 149), kStrokeMode(170, 149), kStampButton(47, 178);
// The trash button of the first recording's row in the list below the buttons.
constexpr QPoint kDeleteButton(214, 221);

// The events the applications got, from the program's last words ("... Striche verarbeitet, N
// Ereignisse an Anwendungen geliefert"); -1 when it did not say.
int eventsDelivered(const std::string& log) {
    static const std::string said = "Striche verarbeitet, ";
    const auto at = log.rfind(said);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + said.size());
}

// A recording as the recorder writes it, then changed as a file from elsewhere may be.
void writeChangedRecording(const std::filesystem::path& file, const std::function<void(RecordedSession&)>& change) {
    writeRecording(file, RecordMode::session, "2026-12-17T00:00:00Z");
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto session = RecordedSession::decodeFileText(text);
    ASSERT_TRUE(session);
    change(*session);
    std::ofstream(file, std::ios::trunc) << session->encodeFileText();
}

// Pixels of `region` that `is` holds for.
template <typename Predicate>
int pixels(const QImage& shot, const QRect& region, Predicate is) {
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (shot.rect().contains(x, y)) n += is(QColor(shot.pixel(x, y)));
    return n;
}
bool red(const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }
bool blue(const QColor& c) { return c.blue() > 180 && c.red() < 90; }

class RecordingOnDesktop : public DesktopTest {
protected:
    // A placed stamp or a replay sends its samples at their recorded pace (a stroke of these cases:
    // 40 samples at the simulated tablet's 200 a second, 0.2 s), which costs the program less than
    // a clock tick: to the processor's count it rests while it still sends, and nothing of it shows
    // outside the program before it ends. So five times the stroke's length first, then the rest
    // (a quit after the rest alone cut a stamp after 29 of its 41 events on a loaded machine).
    bool waitUntilPlayedOut() {
        std::this_thread::sleep_for(1s);
        return waitUntilIdle();
    }

    // `beforeProgram` runs on the desktop before the program starts.
    NibwiseProcess& start(const std::function<void()>& beforeProgram = {}) {
        startDesktop();
        if (beforeProgram) beforeProgram();
        canvas_ = &startOtherProgram("Canvas", kCanvasColour, QRect(100, 100, 700, 500));
        trigger_ = (session().folder() / "pen-stroke").string();
        NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
            d.setBool("powerEnabled", true);
            d.setDouble("v4PanelPositionX", 900);
            d.setDouble("v4PanelPositionY", 20);
            d.setStringArray("v4ExpandedSections", {"recordingPlayback"});
            // Ctrl+Alt+R records a session and stops it.
            const auto modifiers = static_cast<std::int64_t>(platform::EventFlag::Control | platform::EventFlag::Option);
            d.set("GlobalShortcut_recordSession",
                  platform::PropertyList(platform::PlistDictionary{
                      {"keyCode", platform::PropertyList(std::int64_t{platform::KeyCode::R})},
                      {"modifierFlags", platform::PropertyList(modifiers)}}));
        });
        char stroke[64];
        std::snprintf(stroke, sizeof stroke, "%d,%d,%d,%d,", kStrokeFrom.x(), kStrokeFrom.y(), kStrokeTo.x(), kStrokeTo.y());
        options.arguments = {"--input=simulated:stroke=" + std::string(stroke) + trigger_};
        return startNibwise(options);
    }
    // The pen draws its stroke once; true when it has.
    bool draw() {
        std::filesystem::remove(trigger_ + ".done");
        std::FILE* file = std::fopen(trigger_.c_str(), "w");
        if (!file) return false;
        std::fclose(file);
        return x().waitUntil([&] { return std::filesystem::exists(trigger_ + ".done"); }, 10s);
    }
    // Starts the program and waits until its panel shows, still; that screen is kept in `shown`.
    void startWithThePanel(QImage* shown = nullptr, const std::function<void()>& beforeProgram = {}) {
        auto& nw = start(beforeProgram);
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        ASSERT_TRUE(panel) << nw.log();
        panel_ = *panel;
        const QImage still = waitForStillScreen(panel_.geometry, 300ms, 10s, "panel");
        if (shown) *shown = still;
    }
    QPoint at() const { return panel_.geometry.topLeft(); }
    // The Record and Replay (Stamp, Disarm) buttons.
    QRect buttons() const { return QRect(at() + QPoint(8, 135), QSize(100, 55)); }
    // Record and the pen's stroke: the recording runs on.
    void recordThePensStrokeWithoutStopping() {
        x().click(at() + kRecordButton);
        // The button turns red while recording.
        const auto recording = [&](const QImage& s) { return pixels(s, buttons(), red) > 100; };
        ASSERT_TRUE(recording(waitForScreen(recording, 5s, "recording"))) << "the Record button did not start a recording";
        ASSERT_TRUE(draw()) << "the pen did not draw";
    }
    // Record, the pen's stroke, Stop: the recording is written.
    void recordThePensStroke() {
        ASSERT_NO_FATAL_FAILURE(recordThePensStrokeWithoutStopping());
        x().click(at() + kRecordButton);
        ASSERT_TRUE(x().waitUntil([&] { return recordings() == 1; }, 10s)) << "no recording was written";
    }
    // Stroke mode, the pen's stroke recorded, then Stamp: armed.
    void recordAStrokeAndArmIt() {
        x().click(at() + kStrokeMode);
        waitForStillScreen(buttons(), 300ms, 5s);
        ASSERT_NO_FATAL_FAILURE(recordThePensStroke());
        waitForStillScreen(panel_.geometry, 300ms, 10s, "recorded");
        x().click(at() + kStampButton);
        ASSERT_TRUE(armed(waitForScreen([&](const QImage& s) { return armed(s); }, 5s, "armed"))) << "the Stamp button did not arm the recording";
    }
    // A file where the recordings folder belongs (which no permission lets through), then the
    // pen's stroke recorded by the shortcut: its file cannot be written.
    void recordByTheShortcutWhereNoFileCanGo() {
        // Exchanged in one step: the program, which watches the folder, makes it again as soon as
        // it goes (it lists it), before a file written after the removal could take its place.
        const auto file = folder().parent_path() / "not a folder";
        std::ofstream(file) << "not a folder";
        ASSERT_EQ(::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, folder().c_str(), RENAME_EXCHANGE), 0)
            << std::strerror(errno);
        std::filesystem::remove_all(file);
        x().pressKeys("ctrl+alt+r");
        const auto recording = [&](const QImage& s) { return pixels(s, buttons(), red) > 100; };
        ASSERT_TRUE(recording(waitForScreen(recording, 5s, "recording"))) << "the shortcut did not start a recording";
        ASSERT_TRUE(draw()) << "the pen did not draw";
        x().pressKeys("ctrl+alt+r");
        ASSERT_TRUE(nibwise().waitForLog("konnte nicht gespeichert werden", 10s)) << nibwise().log();
    }
    // The Stamp button reads "Disarm" on the accent colour.
    bool armed(const QImage& s) const { return pixels(s, buttons(), blue) > 100; }
    std::filesystem::path folder() { return session().folder() / "data" / "Nibwise" / "Recordings"; }
    // A desktop, `count` recordings in the program's folder ("r<i>.nwrec", the last the newest, every
    // other one a stroke recording), then the program over them, its panel at the top right with
    // the recording section open in it or not; once it rests, the panel in `panel_` as it settled.
    // The recordings' folder.
    // With `inkMarks`, the program notes where it draws its texts (shownNames()).
    std::filesystem::path startOverRecordings(int count, bool sectionOpen, bool inkMarks = false) {
        startDesktop();
        if (IsSkipped() || HasFatalFailure()) return {};
        const auto folder = this->folder();
        for (int i = 0; i < count; ++i) {
            char createdAt[32];
            std::snprintf(createdAt, sizeof createdAt, "2026-12-17T00:%02d:%02dZ", i / 60, i % 60);
            writeRecording(folder / ("r" + std::to_string(i) + ".nwrec"),
                           i % 2 ? RecordMode::stroke : RecordMode::session, createdAt);
        }
        NibwiseOptions options = withDefaults([sectionOpen](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 900);
            d.setDouble("v4PanelPositionY", 20);
            if (sectionOpen) d.setStringArray("v4ExpandedSections", {"recordingPlayback"});
        });
        auto& nw = startNibwise(inkMarks ? withInkMarks(options) : options);
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        EXPECT_TRUE(panel) << nw.log();
        if (!panel) return folder;
        panel_ = *panel;
        // The list is read and shown (the panel grows with it): then the program rests.
        EXPECT_TRUE(waitUntilIdle(Idle::program, 500ms, 30s)) << "the program did not come to rest over the list";
        panel_.geometry = x().settledGeometry(panel_.id);
        return folder;
    }
    // The name the list shows for the recording "r<i>.nwrec" of startOverRecordings().
    static QString shownName(int i) { return QString::asprintf("2026-12-17 00:%02d:%02d", i / 60, i % 60); }
    // The recordings' names the panel's last picture shows, by their place on the screen (top first).
    std::vector<std::pair<int, QRect>> shownRows() {
        std::vector<std::pair<int, QRect>> rows;
        QFile file(QString::fromStdString(inkMarksFile(panel_)));
        if (!file.open(QIODevice::ReadOnly)) return rows;
        static const QRegularExpression name(QStringLiteral("^2026-12-17 00:(\\d\\d):(\\d\\d)$"));
        for (const QJsonValue v : QJsonDocument::fromJson(file.readAll()).array()) {
            const QJsonObject m = v.toObject();
            QString drawn = m["what"].toString();
            drawn.remove(QChar(0x2068)).remove(QChar(0x2069));  // the name's isolates show nothing
            const auto match = name.match(drawn);
            if (m["role"].toString() != "text" || !match.hasMatch()) continue;
            const QRect at = QRectF(m["x"].toDouble(), m["y"].toDouble(), m["width"].toDouble(), m["height"].toDouble())
                                 .toAlignedRect()
                                 .translated(panel_.geometry.topLeft());
            rows.emplace_back(match.captured(1).toInt() * 60 + match.captured(2).toInt(), at);
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.top() < b.second.top(); });
        return rows;
    }
    // The recording whose row lies under `pointer` (its name above it in the row), with its name's
    // place; none when no row shows there.
    std::optional<std::pair<int, QRect>> rowUnder(QPoint pointer) {
        std::optional<std::pair<int, QRect>> found;
        for (const auto& row : shownRows())
            if (row.second.top() <= pointer.y() && pointer.y() - row.second.top() < 34) found = row;
        return found;
    }
    int recordings() {
        const auto folder = this->folder();
        int count = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            count += entry.path().extension() == ".nwrec";
        return count;
    }
    // Pixels unlike the canvas around the point `along` of the way from `from` to `to`.
    static int inkAlong(const QImage& shot, QPoint from, QPoint to, double along) {
        const QPoint at = from + (to - from) * along;
        return image::ink(shot, QRect(at - QPoint(4, 4), QSize(9, 9)), kCanvasColour);
    }
    std::string trigger_;
    OtherProgram* canvas_ = nullptr;
    XWindowInfo panel_;
};

TEST_F(RecordingOnDesktop, AStrokeRecordedInThePanelIsArmedAsAStampThatFollowsAndIsPlacedByTheMouse) {
    ASSERT_NO_FATAL_FAILURE(startWithThePanel());
    auto& nw = nibwise();
    ASSERT_NO_FATAL_FAILURE(recordAStrokeAndArmIt());

    // The mouse over the canvas: the outline lies with its first sample under the pointer.
    for (const QPoint pointer : {QPoint(300, 500), QPoint(250, 180)}) {
        x().movePointer(pointer + QPoint(3, 3));
        x().movePointer(pointer);
        const QPoint end = pointer + (kStrokeTo - kStrokeFrom);
        const auto shows = [&](const QImage& s) {
            return inkAlong(s, pointer, end, 0.25) > 3 && inkAlong(s, pointer, end, 0.5) > 3 && inkAlong(s, pointer, end, 0.75) > 3;
        };
        const QImage shot = waitForScreen(shows, 5s, "outline");
        EXPECT_TRUE(shows(shot)) << "no outline of the stamp from " << pointer.x() << ", " << pointer.y();
        EXPECT_EQ(inkAlong(shot, kStrokeFrom, kStrokeTo, 0.5), 0) << "an outline where the stroke was recorded";
    }

    // A click of the mouse places the stamp, also one right after a fast move that the outline has
    // not followed yet: the canvas below does not get the click, the applications get the stamp's
    // 40 samples as a press, drags and a release.
    x().click(QPoint(290, 220));
    ASSERT_TRUE(waitUntilPlayedOut());
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(canvas_->clickCount(), 0) << "the click went through to the program below";
    const std::string log = nw.log();
    const int delivered = eventsDelivered(log);
    ASSERT_GE(delivered, 0) << log;
    EXPECT_EQ(delivered, 42 + 41) << "events the applications got: the pen's stroke, then the stamp";
}

// An armed stamp whose file goes (its row's trash, or removed from outside) stays armed with the
// strokes it was armed with: the outline still follows the mouse and a click places all of it.
TEST_F(RecordingOnDesktop, AStampWhoseFileWasDeletedIsStillPlacedWhole) {
    ASSERT_NO_FATAL_FAILURE(startWithThePanel());
    auto& nw = nibwise();
    ASSERT_NO_FATAL_FAILURE(recordAStrokeAndArmIt());

    x().click(at() + kDeleteButton);
    ASSERT_TRUE(x().waitUntil([&] { return recordings() == 0; }, 10s)) << "the row's trash button left the file";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(armed(screenshot("deleted"))) << "the stamp was disarmed by the delete";

    const QPoint pointer(300, 500);
    x().movePointer(pointer + QPoint(3, 3));
    x().movePointer(pointer);
    const QPoint end = pointer + (kStrokeTo - kStrokeFrom);
    const auto shows = [&](const QImage& s) { return inkAlong(s, pointer, end, 0.5) > 3; };
    EXPECT_TRUE(shows(waitForScreen(shows, 5s, "outline"))) << "no outline of the stamp whose file went";
    x().click(pointer);
    ASSERT_TRUE(waitUntilPlayedOut());
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(canvas_->clickCount(), 0) << "the click went through to the program below";
    const std::string log = nw.log();
    ASSERT_GE(eventsDelivered(log), 0) << log;
    EXPECT_EQ(eventsDelivered(log), 42 + 41)
        << "events the applications got: the pen's stroke, then the stamp";
}

// A session recording: its row shows in the list, Replay plays it where it was drawn (the
// applications get its events a second time, nothing is armed), and the trash button of its row
// removes its file and the row.
TEST_F(RecordingOnDesktop, ASessionRecordedInThePanelIsReplayedAndItsRowDeletesItsFile) {
    QImage empty;
    ASSERT_NO_FATAL_FAILURE(startWithThePanel(&empty));
    auto& nw = nibwise();
    const QRect firstRow(at() + QPoint(12, 206), QSize(216, 30));
    ASSERT_NO_FATAL_FAILURE(recordThePensStroke());  // the mode stays Session
    const auto listed = [&](const QImage& s) { return image::changed(s, empty, firstRow) > 200; };
    const QImage withRow = waitForScreen(listed, 5s, "recorded");
    ASSERT_TRUE(listed(withRow)) << "the recording's row does not show in the list";

    x().click(at() + kStampButton);  // reads "Replay": the newest recording is a session
    ASSERT_TRUE(waitUntilPlayedOut());
    EXPECT_FALSE(pixels(screenshot("replayed"), buttons(), blue) > 100) << "a session recording was armed as a stamp";

    x().click(at() + kDeleteButton);
    EXPECT_TRUE(x().waitUntil([&] { return recordings() == 0; }, 10s)) << "the row's trash button left the file";
    const auto gone = [&](const QImage& s) { return image::changed(s, withRow, firstRow) > 200; };
    EXPECT_TRUE(gone(waitForScreen(gone, 5s, "deleted"))) << "the deleted recording's row still shows";
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(nw.quit());
    const std::string log = nw.log();
    const int delivered = eventsDelivered(log);
    ASSERT_GE(delivered, 0) << log;
    // The 40 samples recorded of the pen's stroke are replayed as a press, drags and a release.
    EXPECT_EQ(delivered, 42 + 41) << "events the applications got: the pen's stroke, then its replay";
}

// A session recording from elsewhere whose first stroke has no samples (the recorder writes none):
// Replay plays the stroke that has them, where it was drawn.
TEST_F(RecordingOnDesktop, ASessionWhoseFirstStrokeHasNoSamplesIsReplayed) {
    ASSERT_NO_FATAL_FAILURE(startWithThePanel(nullptr, [&] {
        writeChangedRecording(folder() / "session_2026-12-17_00-00-00.nwrec", [](RecordedSession& session) {
            session.strokes.insert(session.strokes.begin(), RecordedStroke{});
        });
    }));
    auto& nw = nibwise();
    ASSERT_TRUE(waitUntilIdle());
    x().click(at() + kStampButton);  // reads "Replay": the newest recording is a session
    ASSERT_TRUE(waitUntilPlayedOut());
    ASSERT_TRUE(nw.quit());
    const std::string log = nw.log();
    const int delivered = eventsDelivered(log);
    ASSERT_GE(delivered, 0) << log;
    // The recording's ten samples: a press, nine drags and a release.
    EXPECT_EQ(delivered, 11) << log;
}

// The program stopped (as the session's end stops it) while a replayed stroke holds the pen's
// button down: the applications get the stroke's release before it goes, not a button left held.
TEST_F(RecordingOnDesktop, AQuitDuringAReplayReleasesTheReplayedStroke) {
    ASSERT_NO_FATAL_FAILURE(startWithThePanel(nullptr, [&] {
        // One stroke of 30 s: 600 samples 50 ms apart, back and forth over the canvas.
        writeChangedRecording(folder() / "session_2026-12-17_00-00-00.nwrec", [](RecordedSession& session) {
            auto& samples = session.strokes.front().samples;
            const RecordedSample first = samples.front();
            samples.clear();
            for (int i = 0; i < 600; ++i) {
                RecordedSample s = first;
                s.rawX = s.filteredX = 200.0 + (i % 100) * 3;
                s.dtMillis = i ? 50.0 : 0.0;
                samples.push_back(s);
            }
        });
    }));
    auto& nw = nibwise();
    ASSERT_TRUE(waitUntilIdle());
    x().click(at() + kStampButton);  // reads "Replay": the newest recording is a session
    // Well into the stroke, far from its end.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(nw.quit()) << nw.log();
    const std::string log = nw.log();
    const auto end = log.rfind("Striche verarbeitet, ");
    ASSERT_NE(end, std::string::npos) << log;
    const int delivered = std::atoi(log.c_str() + end + std::string("Striche verarbeitet, ").size());
    ASSERT_GT(delivered, 5) << "the replay had not begun\n" << log;
    ASSERT_LT(delivered, 600) << "the replay had ended before the quit\n" << log;
    EXPECT_NE(log.find("linke Taste oben", end), std::string::npos) << "the applications were left with the button held\n"
                                                                   << log;
}

// A row's trash that cannot delete its recording (its file made immutable, which holds against
// root too) says so under the replay button, as a failed save does, and the log says why; the
// row stays with its file. Once the file can go, the trash deletes it and the message goes.
TEST_F(RecordingOnDesktop, ADeleteThatCannotDeleteSaysSo) {
    QImage empty;
    ASSERT_NO_FATAL_FAILURE(startWithThePanel(&empty));
    auto& nw = nibwise();
    const QRect firstRow(at() + QPoint(12, 206), QSize(216, 30));
    ASSERT_NO_FATAL_FAILURE(recordThePensStroke());
    const auto listed = [&](const QImage& s) { return image::changed(s, empty, firstRow) > 200; };
    ASSERT_TRUE(listed(waitForScreen(listed, 5s, "recorded"))) << "the recording's row does not show in the list";
    ASSERT_TRUE(waitUntilIdle());
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) file = entry.path();
    const auto immutable = [&](bool on) {
        return std::system(("chattr " + std::string(on ? "+i" : "-i") + " '" + file.string() + "' 2>/dev/null").c_str()) == 0;
    };
    if (!immutable(true)) GTEST_SKIP() << "chattr +i does not take on this file system";
    struct Release {
        std::function<bool(bool)> set;
        ~Release() { set(false); }
    } release{immutable};

    x().click(at() + kDeleteButton);
    ASSERT_TRUE(nw.waitForLog("nicht gelöscht: Operation not permitted", 10s)) << nw.log();
    ASSERT_TRUE(waitUntilIdle());
    panel_.geometry = x().settledGeometry(panel_.id);
    const QRect message(at() + QPoint(8, 190), QSize(230, 40));
    const auto says = [&](const QImage& s) { return pixels(s, message, red) > 30; };
    EXPECT_TRUE(says(waitForScreen(says, 5s, "not-deleted"))) << "the panel does not say that the recording was not deleted";
    EXPECT_EQ(recordings(), 1);

    // The row lies below the message now: its trash, once the file can go.
    ASSERT_TRUE(immutable(false));
    const QImage shown = screenshot("before-delete");
    int trashY = 0;
    for (int y = message.bottom(); y < at().y() + panel_.geometry.height() - 10 && !trashY; ++y)
        if (pixels(shown, QRect(at().x() + 210, y, 8, 1), [](const QColor& c) { return c.value() < 110; }) > 2) trashY = y + 4;
    ASSERT_GT(trashY, 0) << "no row below the message";
    x().click(QPoint(at().x() + 214, trashY));
    EXPECT_TRUE(x().waitUntil([&] { return recordings() == 0; }, 10s)) << "the trash did not delete the file once it could go";
    ASSERT_TRUE(waitUntilIdle());
    const auto quiet = [&](const QImage& s) { return pixels(s, message, red) < 5; };
    EXPECT_TRUE(quiet(waitForScreen(quiet, 5s, "deleted"))) << "the message stays after the delete went through";
    ASSERT_TRUE(nw.quit()) << nw.log();
}

// A recording that cannot be saved (here a file stands where the recordings folder belongs, which
// no permission lets through) says so in the panel, whether the panel's Stop or the shortcut ended
// it, for as long as its strokes are kept unsaved; the next stop, once the folder can take files
// again, writes them beside the new recording and the message goes.
TEST_F(RecordingOnDesktop, ARecordingThatCannotBeSavedSaysSoUntilItsStrokesAreWritten) {
    ASSERT_NO_FATAL_FAILURE(startWithThePanel());
    auto& nw = nibwise();
    const auto message = [&] { return QRect(at() + QPoint(8, 190), QSize(230, 40)); };
    const auto says = [&](const QImage& s) { return pixels(s, message(), red) > 30; };
    ASSERT_NO_FATAL_FAILURE(recordByTheShortcutWhereNoFileCanGo());
    // The panel grows by the message.
    ASSERT_TRUE(waitUntilIdle());
    panel_.geometry = x().settledGeometry(panel_.id);
    EXPECT_TRUE(says(waitForScreen(says, 5s, "failed"))) << "the panel does not say that the recording was not saved";

    std::filesystem::remove(folder());
    std::filesystem::create_directories(folder());
    ASSERT_NO_FATAL_FAILURE(recordThePensStrokeWithoutStopping());
    EXPECT_TRUE(says(screenshot("recording"))) << "the message went while the strokes are still unsaved";
    x().click(at() + kRecordButton);
    EXPECT_TRUE(x().waitUntil([&] { return recordings() == 2; }, 10s)) << "the kept strokes were not written";
    const auto quiet = [&](const QImage& s) { return pixels(s, message(), red) < 5; };
    EXPECT_TRUE(quiet(waitForScreen(quiet, 5s, "saved"))) << "the message stays after the strokes were written";
    ASSERT_TRUE(nw.quit()) << nw.log();
}

// A recording that the recordings folder still does not take when the program quits is not lost:
// it goes into a folder of its own, which the log names, and the next start takes it into the
// recordings folder, where the panel lists it.
TEST_F(RecordingOnDesktop, ARecordingUnsavedAtTheQuitIsListedAfterTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(startWithThePanel());
    auto& nw = nibwise();
    ASSERT_NO_FATAL_FAILURE(recordByTheShortcutWhereNoFileCanGo());
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_TRUE(nw.logContains("Unsaved Recordings/session_")) << "the log does not say where the strokes went\n"
                                                                  << nw.log();

    std::filesystem::remove(folder());
    auto& next = startNibwise(withInkMarks(withDefaults([](platform::UserDefaults& d) {
        d.setStringArray("v4ExpandedSections", {"recordingPlayback"});
    })));
    EXPECT_TRUE(x().waitUntil([&] { return recordings() == 1; }, 10s)) << "the strokes were lost\n" << next.log();
    EXPECT_TRUE(next.waitForLog("in den Aufnahmeordner geholt", 10s)) << next.log();
    const auto panel = next.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << next.log();
    // Its row, named by the date and time of the stop ("session_2026-12-17_06-31-16" shows as
    // "2026-12-17 06:31:16").
    std::optional<RecordedSession> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        kept = RecordedSession::decodeFileText(std::string(std::istreambuf_iterator<char>(std::ifstream(entry.path()).rdbuf()), {}));
    ASSERT_TRUE(kept) << "the recording taken back does not read";
    QString shown = QString::fromStdString(kept->name).mid(QString("session_").size());
    shown[10] = ' ';
    shown[13] = shown[16] = ':';
    EXPECT_TRUE(x().waitUntil([&] {
        return textOnScreen(inkMarksFile(*panel), x().settledGeometry(panel->id), shown).has_value();
    }, 10s)) << "the panel does not list the recording " << shown.toStdString();
    ASSERT_TRUE(next.quit()) << next.log();
}

// A long list of recordings under a hand: the start over it, a mode picked and a recording deleted
// each leave the program idle at once (the rows were built anew at every change: 1,000 recordings
// held the panel 3.6 s at a click and 4.3 s at a delete), a row's trash deletes that row's file
// only, and the wheel scrolls through the list with its rows showing wherever it stops.
TEST_F(RecordingOnDesktop, ALongListOfRecordingsAnswersAModePickedAndADeleteAtOnce) {
    constexpr int kRecordings = 1000;
    const auto folder = startOverRecordings(kRecordings, true);
    if (IsSkipped() || HasFailure()) return;
    auto& nw = nibwise();
    const QImage listed = waitForStillScreen(panel_.geometry, 300ms, 10s, "listed");
    // Rows are built for what is in sight only: every row built took the start 1.35 s of CPU; the
    // start as it should be takes 0.45-0.55 s, up to 0.7 s among the suite's other cases.
    EXPECT_LT(nw.cpuSeconds(), 1.0 * test::kSanitizerSlowdown) << "the start over the list took the program that long";
    ASSERT_GT(image::ink(listed, QRect(at() + QPoint(12, 206), QSize(216, 30)), listed.pixel(at() + QPoint(10, 200)), 40), 50)
        << "the recordings are not listed";

    double before = nw.cpuSeconds();
    x().click(at() + kStrokeMode);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_LT(nw.cpuSeconds() - before, 1.0 * test::kSanitizerSlowdown) << "picking a mode took the program that long";

    const auto newest = folder / ("r" + std::to_string(kRecordings - 1) + ".nwrec");
    before = nw.cpuSeconds();
    x().click(at() + kDeleteButton);
    ASSERT_TRUE(x().waitUntil([&] { return !std::filesystem::exists(newest); }, 10s)) << "the first row's trash left its file";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_LT(nw.cpuSeconds() - before, 1.0 * test::kSanitizerSlowdown) << "deleting a recording took the program that long";
    EXPECT_EQ(recordings(), kRecordings - 1) << "the trash deleted more than its row's file";
    screenshot("deleted");

    // The wheel over the list scrolls the panel through it: rows show wherever it stops, and back
    // at the top the first row's trash deletes the newest recording left.
    const QPoint overList = at() + QPoint(120, 260);
    x().movePointer(overList);
    const auto wheel = [&](int notches, int button) {
        for (int i = 0; i < notches; ++i) {
            x().click(overList, button);
            std::this_thread::sleep_for(50ms);
        }
    };
    before = nw.cpuSeconds();
    wheel(20, 5);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_LT(nw.cpuSeconds() - before, 1.0 * test::kSanitizerSlowdown) << "scrolling through the list took the program that long";
    const QImage scrolled = waitForStillScreen(panel_.geometry, 300ms, 10s, "scrolled");
    const QRect lower(at() + QPoint(12, panel_.geometry.height() - 90), QSize(216, 70));
    EXPECT_GT(image::ink(scrolled, lower, scrolled.pixel(at() + QPoint(10, panel_.geometry.height() - 95)), 40), 50)
        << "no rows where the wheel stopped";
    wheel(60, 4);
    ASSERT_TRUE(waitUntilIdle());
    const auto secondNewest = folder / ("r" + std::to_string(kRecordings - 2) + ".nwrec");
    x().click(at() + kDeleteButton);
    ASSERT_TRUE(x().waitUntil([&] { return !std::filesystem::exists(secondNewest); }, 10s))
        << "the first row's trash back at the top left its file";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(recordings(), kRecordings - 2);
    screenshot("scrolled-back");

    // The scrollbar's thumb dragged far down: the rows there show.
    x().drag(at() + QPoint(246, 62), at() + QPoint(246, 600));
    ASSERT_TRUE(waitUntilIdle());
    const QImage dragged = waitForStillScreen(panel_.geometry, 300ms, 10s, "dragged");
    EXPECT_GT(image::ink(dragged, lower, dragged.pixel(at() + QPoint(10, panel_.geometry.height() - 95)), 40), 50)
        << "no rows where the scrollbar stopped";
    EXPECT_EQ(recordings(), kRecordings - 2);
    ASSERT_TRUE(nw.quit()) << nw.log();
}

// A long list scrolled halfway keeps its place when it changes: the trash of the row under the
// pointer takes that row and the next one moves up under the pointer, and a recording that comes
// or goes above the rows in sight (moved in or removed by another program) leaves the row under
// the pointer where it is (the list jumped back to its top at every change).
TEST_F(RecordingOnDesktop, ALongListKeepsTheRowUnderThePointerWhenItChanges) {
    constexpr int kRecordings = 1000;
    const auto folder = startOverRecordings(kRecordings, true, true);
    if (IsSkipped() || HasFailure()) return;
    auto& nw = nibwise();
    const QPoint overList = at() + QPoint(120, 300);
    x().movePointer(overList);
    for (int i = 0; i < 20; ++i) {
        x().click(overList, 5);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(waitUntilIdle());
    waitForStillScreen(panel_.geometry, 300ms, 10s, "scrolled");
    const auto hovered = rowUnder(overList);
    ASSERT_TRUE(hovered) << "no row under the pointer";
    const int k = hovered->first;
    ASSERT_LT(k, kRecordings - 20) << "the wheel did not scroll the list";

    // The hovered row's trash (at the right of its name's line, below it).
    const QPoint trash(at().x() + 214, hovered->second.bottom() + 2);
    x().movePointer(trash);
    ASSERT_TRUE(waitUntilIdle());
    x().click(trash);
    const auto file = [&](int i) { return folder / ("r" + std::to_string(i) + ".nwrec"); };
    ASSERT_TRUE(x().waitUntil([&] { return !std::filesystem::exists(file(k)); }, 10s)) << "the row's trash left its file";
    const auto stays = [&](int expected, const char* what) {
        std::optional<std::pair<int, QRect>> under;
        x().waitUntil([&] {
            waitUntilIdle();
            under = rowUnder(trash);
            return under && under->first == expected;
        }, 5s);
        screenshot(what);
        ASSERT_TRUE(under) << what << ": no row under the pointer";
        EXPECT_EQ(under->first, expected) << what << ": the list did not keep its place (" << shownName(expected).toStdString()
                                          << " expected under the pointer, " << shownName(under->first).toStdString()
                                          << " there)";
        EXPECT_NEAR(under->second.top(), hovered->second.top(), 2) << what << ": the row moved";
    };
    ASSERT_NO_FATAL_FAILURE(stays(k - 1, "deleted"));

    // A newer recording moved in from outside lies above the rows in sight.
    const auto staging = session().folder() / "staging";
    writeRecording(staging / "newer.nwrec", RecordMode::session, "2026-12-17T00:59:59Z");
    std::filesystem::rename(staging / "newer.nwrec", folder / "newer.nwrec");
    ASSERT_NO_FATAL_FAILURE(stays(k - 1, "moved-in"));
    // And the newest removed from outside.
    std::filesystem::remove(file(kRecordings - 1));
    ASSERT_NO_FATAL_FAILURE(stays(k - 1, "removed"));
    EXPECT_EQ(recordings(), kRecordings - 1);
    ASSERT_TRUE(nw.quit()) << nw.log();
}

// Another program moves 1,000 recordings into the folder at once, then removes them all: the
// program follows with a few listings, not one per change (each a scan of the whole folder and,
// in view, rows built anew), and lists them all, then none.
TEST_F(RecordingOnDesktop, AFloodOfChangesFromAnotherProgramIsFollowedWithoutAListingForEach) {
    constexpr int kRecordings = 1000;
    const auto folder = startOverRecordings(0, true);
    if (IsSkipped() || HasFailure()) return;
    auto& nw = nibwise();
    const auto staging = session().folder() / "staging";
    for (int i = 0; i < kRecordings; ++i) {
        char createdAt[32];
        std::snprintf(createdAt, sizeof createdAt, "2026-12-17T00:%02d:%02dZ", i / 60, i % 60);
        writeRecording(staging / ("r" + std::to_string(i) + ".nwrec"), RecordMode::session, createdAt);
    }
    const QImage empty = waitForStillScreen(panel_.geometry, 300ms, 10s, "empty");
    const QRect firstRows(at() + QPoint(12, 206), QSize(216, 30));
    const QRgb background = empty.pixel(at() + QPoint(10, 200));

    double before = nw.cpuSeconds();
    for (int i = 0; i < kRecordings; ++i) {
        const auto name = "r" + std::to_string(i) + ".nwrec";
        std::filesystem::rename(staging / name, folder / name);
    }
    ASSERT_TRUE(waitUntilIdle(Idle::program, 500ms, 30s)) << "the program did not come to rest";
    const double moving = nw.cpuSeconds() - before;
    const QImage listed = waitForStillScreen(panel_.geometry, 300ms, 10s, "flooded");
    EXPECT_GT(image::ink(listed, firstRows, background, 40), 50) << "the recordings moved in are not listed";

    before = nw.cpuSeconds();
    for (int i = 0; i < kRecordings; ++i) std::filesystem::remove(folder / ("r" + std::to_string(i) + ".nwrec"));
    ASSERT_TRUE(waitUntilIdle(Idle::program, 500ms, 30s)) << "the program did not come to rest";
    const double removing = nw.cpuSeconds() - before;
    screenshot("cleared");
    EXPECT_LT(x().settledGeometry(panel_.id).height(), 500) << "rows stay for recordings removed";
    std::fprintf(stderr, "moving in: %.2f s, removing: %.2f s of CPU\n", moving, removing);
    EXPECT_LT(moving, 1.0 * test::kSanitizerSlowdown) << "following 1,000 recordings moved in took the program that long";
    EXPECT_LT(removing, 1.0 * test::kSanitizerSlowdown) << "following 1,000 recordings removed took the program that long";
    ASSERT_TRUE(nw.quit()) << nw.log();
}

// The recording section torn off the panel over a long list: its window opens at once (a row was
// built for each of 1,000 recordings: over a second), within the screen (it grew to the list's
// height, far past the screen's bottom), and its rows answer as the panel's: the wheel scrolls
// through the list with rows wherever it stops, a row's trash deletes that row's file only, the
// scrollbar's thumb dragged down shows the rows there.
TEST_F(RecordingOnDesktop, ADetachedRecordingSectionOverALongListOpensAtOnceWithinTheScreenAndScrolls) {
    constexpr int kRecordings = 1000;
    const auto folder = startOverRecordings(kRecordings, false);
    if (IsSkipped() || HasFailure()) return;
    auto& nw = nibwise();

    // Detached by its row's context menu ("Detach", its first item).
    const double before = nw.cpuSeconds();
    x().click(at() + QPoint(60, 104), 3);
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
    ASSERT_TRUE(menu) << "no context menu on the recording row";
    ASSERT_TRUE(chooseMenuItem(*menu));
    const auto detached = nw.waitForWindowOfClass("DetachableSectionWindow");
    ASSERT_TRUE(detached) << nw.log();
    ASSERT_TRUE(waitUntilIdle(Idle::program, 500ms, 30s)) << "the program did not come to rest over the list";
    // A row built for each recording took over a second; the detach as it should be takes about
    // 0.4 s, more among the suite's other cases.
    EXPECT_LT(nw.cpuSeconds() - before, 0.9 * test::kSanitizerSlowdown) << "detaching the section over the list took the program that long";
    const QRect window = x().settledGeometry(detached->id);
    const QRect screen(QPoint(0, 0), x().screenSize());
    EXPECT_TRUE(screen.contains(window)) << "the window lies off the screen: " << window.x() << ", " << window.y() << ", "
                                         << window.width() << " x " << window.height();
    const QPoint w = window.topLeft();
    const QImage listed = waitForStillScreen(window, 300ms, 10s, "detached");
    const QPoint blank = w + QPoint(10, 40);
    const QRect firstRows(w + QPoint(12, 110), QSize(206, 60));
    ASSERT_GT(image::ink(listed, firstRows, listed.pixel(blank), 40), 50) << "the recordings are not listed";

    // The wheel over the list scrolls through it.
    const QPoint overList = w + QPoint(120, window.height() / 2);
    x().movePointer(overList);
    const auto wheel = [&](int notches, int button) {
        for (int i = 0; i < notches; ++i) {
            x().click(overList, button);
            std::this_thread::sleep_for(50ms);
        }
    };
    wheel(20, 5);
    ASSERT_TRUE(waitUntilIdle());
    const QRect lower(w + QPoint(12, window.height() - 80), QSize(206, 60));
    const QImage scrolled = waitForStillScreen(window, 300ms, 10s, "scrolled");
    EXPECT_NE(scrolled.copy(window), listed.copy(window)) << "the wheel did not scroll the list";
    EXPECT_GT(image::ink(scrolled, lower, scrolled.pixel(blank), 40), 50) << "no rows where the wheel stopped";

    // Back at the top the first row's trash deletes the newest recording.
    wheel(60, 4);
    ASSERT_TRUE(waitUntilIdle());
    const QPoint firstRowTrash = w + QPoint(214, 136);
    const auto newest = folder / ("r" + std::to_string(kRecordings - 1) + ".nwrec");
    x().click(firstRowTrash);
    ASSERT_TRUE(x().waitUntil([&] { return !std::filesystem::exists(newest); }, 10s)) << "the first row's trash left its file";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(recordings(), kRecordings - 1) << "the trash deleted more than its row's file";
    screenshot("deleted");

    // The scrollbar's thumb dragged far down: the rows there show.
    const QImage top = waitForStillScreen(window, 300ms, 10s);
    x().drag(w + QPoint(window.width() - 5, 60), w + QPoint(window.width() - 5, window.height() - 40));
    ASSERT_TRUE(waitUntilIdle());
    const QImage dragged = waitForStillScreen(window, 300ms, 10s, "dragged");
    EXPECT_NE(dragged.copy(window), top.copy(window)) << "the scrollbar's thumb did not scroll the list";
    EXPECT_GT(image::ink(dragged, lower, dragged.pixel(blank), 40), 50) << "no rows where the scrollbar stopped";
    EXPECT_EQ(recordings(), kRecordings - 1);

    ASSERT_TRUE(nw.quit()) << nw.log();
}

// The X server goes away while a recording runs (the session's end on many desktops): Qt ends
// the program at once, and the recording is kept on the way out, without a crash.
TEST_F(RecordingOnDesktop, TheXServerGoingAwayKeepsTheRunningRecording) {
    ASSERT_NO_FATAL_FAILURE(startWithThePanel());
    auto& nw = nibwise();
    ASSERT_NO_FATAL_FAILURE(recordThePensStrokeWithoutStopping());
    ASSERT_TRUE(waitUntilIdle());
    others_.clear();
    session().endServer();
    auto ended = [&] { return !nw.running(); };
    for (int i = 0; i < 100 && !ended(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(ended()) << "the program hangs without its X server\n" << nw.log();
    EXPECT_LT(nw.exitStatus().value_or(255), 128) << "ended by a signal\n" << nw.log();
    EXPECT_EQ(recordings(), 1) << "the running recording was lost\n" << nw.log();
    EXPECT_TRUE(nw.logContains("Laufende Aufnahme beim Beenden gespeichert")) << nw.log();
}

// The program ended by a signal while a recording runs and a change waits to be saved: Ctrl-C in
// its terminal, the session's end, the terminal closed. It ends in order, status 0, and keeps both.
class ProgramEndedWhileRecording : public RecordingOnDesktop, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramEndedWhileRecording, KeepsTheRecordingAndTheLastChange) {
    ASSERT_NO_FATAL_FAILURE(startWithThePanel());
    auto& nw = nibwise();
    ASSERT_NO_FATAL_FAILURE(recordThePensStrokeWithoutStopping());
    ASSERT_TRUE(waitUntilIdle());
    const QImage before = screenshot("before");
    // The power shortcut (installed at the first start) turns the power off; its save waits a
    // moment to gather further changes, and the signal comes within it.
    x().pressKeys("super+alt+shift+h");
    const auto greyed = [&](const QImage& s) { return image::changed(s, before, panel_.geometry) > 500; };
    ASSERT_TRUE(greyed(waitForScreen(greyed, 5s, "power-off"))) << "the power shortcut did not turn the power off";
    ASSERT_TRUE(nw.quit(10s, GetParam())) << "the program did not end in order: " << nw.exitStatus().value_or(-1)
                                          << "\n" << nw.log();
    EXPECT_EQ(recordings(), 1) << "the running recording was lost\n" << nw.log();
    EXPECT_TRUE(nw.logContains("Laufende Aufnahme beim Beenden gespeichert")) << nw.log();
    EXPECT_FALSE(nw.storedDefaults().boolForKey("powerEnabled")) << "the change made just before the end was lost";
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndedWhileRecording, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
                         });

}  // namespace
}  // namespace nw::e2e
