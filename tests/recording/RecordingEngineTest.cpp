#include "recording/RecordingEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Semaphore.h"
#include "support/TempDataHome.h"
#include "support/ManualTime.h"

namespace nw {
namespace {

namespace fs = std::filesystem;
using Status = StopRecordingResult::Status;

// Counts "RecordingEngineDidChange" posts.
struct PostCounter {
    int count = 0;
    platform::ObserverToken token = platform::NotificationCenter::shared().addObserver(
        RecordingEngine::didChangeNotification, {}, nullptr, [this](const platform::Notification&) { ++count; });
    int take() { return std::exchange(count, 0); }
};

class RecordingEngineTest : public ::testing::Test {
protected:
    test::TempDataHome data;
    test::ManualTime time;  // wall clock 2026-01-01 00:00:00 UTC
    RecordingEngine engine;
    PostCounter posts;

    // One stroke: pen-down at t0 (ms), then samples at the given times (ms).
    void drawStroke(double downMs, const std::vector<double>& sampleMs, double x = 10) {
        engine.beginStroke(downMs * 1e6);
        for (double t : sampleMs) engine.appendSample({x, x, x + 1, x + 1, 0.5, 0, 0, 999}, t * 1e6);
        engine.endStroke();
    }

    RecordedSession recordOne(RecordMode mode, double x = 10) {
        engine.startRecording(mode);
        drawStroke(0, {0, 8}, x);
        const StopRecordingResult r = engine.stopRecordingAndSave();
        EXPECT_EQ(r.status, Status::Saved) << r.error;
        return r.session.value_or(RecordedSession{});
    }
};

TEST_F(RecordingEngineTest, NamesFilesFromTheSessionName) {
    EXPECT_EQ(RecordingEngine::defaultSessionName(RecordMode::session), "session_2026-01-01_00-00-00");
    time.clock.setWallTime(1772370309.9);  // 2026-03-01 13:05:09.9 UTC
    EXPECT_EQ(RecordingEngine::defaultSessionName(RecordMode::stroke), "stroke_2026-03-01_13-05-09");

    const std::pair<const char*, const char*> names[] = {
        {"a/b:c", "a_b_c"}, {"", "recording"}, {"x//??y", "x____y"}, {"\\%*|\"<>", "_______"},
        {" keep spaces. ", " keep spaces. "}, {"ümlaut", "ümlaut"},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(RecordingEngine::sanitizedFileName(in), out) << in;

    RecordedSession s;
    s.strokes = {{{{}}, 0}};
    s.name = "a/b:c";
    EXPECT_EQ(RecordingEngine::writeSession(s), data.recordings() / "a_b_c.nwrec");
    s.name = "";
    EXPECT_EQ(RecordingEngine::writeSession(s), data.recordings() / "recording.nwrec");
    EXPECT_EQ(posts.count, 0);
}

TEST_F(RecordingEngineTest, ListingSkipsWhatIsNotAUsableRecording) {
    RecordedSession s;
    s.strokes = {{{{1, 1, 1, 1, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 0, 0, 4}}, 0}};
    const auto text = [&](std::int64_t version, const std::string& name, std::int64_t seconds) {
        RecordedSession t = s;
        t.version = version;
        t.name = name;
        t.createdAt = platform::DateTime(std::chrono::seconds(seconds));
        return t.encodeFileText();
    };
    data.writeRecordingFile("older.nwrec", text(2, "older", 1000));
    data.writeRecordingFile("renamed-on-disk.nwrec", text(2, "stored name", 3000));
    data.writeRecordingFile("v1.nwrec", text(1, "v1", 2000));
    data.writeRecordingFile("v0.nwrec", text(0, "v0", 1500));
    data.writeRecordingFile("upper.NWREC", text(2, "upper", 4000));
    data.writeRecordingFile("backup.nwrec.bak", text(2, "bak", 4000));
    data.writeRecordingFile(".hidden.nwrec", text(2, "hidden", 4000));
    data.writeRecordingFile("sub/inner.nwrec", text(2, "inner", 4000));
    data.writeRecordingFile("folder.nwrec/inner.nwrec", text(2, "in a folder named like a file", 4000));
    data.writeRecordingFile("too-new.nwrec", text(3, "too new", 4000));
    data.writeRecordingFile("garbage.nwrec", "not json");
    std::string fractional = text(2, "fractional", 4000);
    fractional.replace(fractional.find("Z\""), 1, ".250Z");
    data.writeRecordingFile("fractional.nwrec", fractional);
    data.writeRecordingFile("empty.nwrec", "{\"createdAt\":\"1970-01-01T00:08:20Z\",\"mode\":\"stroke\",\"name\":"
                                           "\"empty\",\"strokes\":[],\"version\":2}");

    platform::LogCapture log;
    const std::vector<RecordingItem> items = RecordingEngine::listRecordings();
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"stored name", "v1", "v0", "older", "empty"}));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].url, data.recordings() / "renamed-on-disk.nwrec");
    EXPECT_EQ(items[0].strokeCount, 1);
    EXPECT_EQ(items[0].sampleCount, 2);
    EXPECT_EQ(items[4].strokeCount, 0);
    EXPECT_EQ(items[4].mode, RecordMode::stroke);
    // Each recording file left out is named in the log with the reason, once per listing; the
    // files that are no recordings by their names stay unmentioned, and no file is touched.
    const std::pair<const char*, const char*> told[] = {
        {"too-new.nwrec", ": Version 3 einer neueren Programmversion; nicht in der Liste, die Datei bleibt unverändert"},
        {"garbage.nwrec", ": keine lesbare Aufnahme (beschädigt oder unvollständig); nicht in der Liste"},
        {"fractional.nwrec", ": keine lesbare Aufnahme"},
    };
    const auto logged = [&] {
        std::string text;
        for (const auto& r : log.records()) text += r.message + "\n";
        return text;
    };
    for (const auto& [file, why] : told)
        EXPECT_EQ(log.count("[Recording] " + std::string(file) + why), 1u) << file << "\n" << logged();
    EXPECT_EQ(log.count("[Recording] "), std::size(told)) << logged();
    EXPECT_EQ(test::readFile(data.recordings() / "garbage.nwrec"), "not json");
    log.clear();
    EXPECT_EQ(RecordingEngine::listRecordings().size(), 5u);
    EXPECT_EQ(log.count("[Recording] "), 0u) << "an unchanged file is told once: " << logged();
    EXPECT_FALSE(RecordingEngine::readSession(data.recordings() / "too-new.nwrec").has_value());

    // A removed folder is made again and lists empty.
    fs::remove_all(data.recordings());
    EXPECT_TRUE(RecordingEngine::listRecordings().empty());
    EXPECT_TRUE(fs::is_directory(data.recordings()));

    // A folder that cannot be listed (a file in its place) lists empty, and the log says why,
    // once until the listing works again.
    fs::remove_all(data.recordings());
    std::ofstream(data.recordings()) << "a file where the folder would be";
    log.clear();
    EXPECT_TRUE(RecordingEngine::listRecordings().empty());
    EXPECT_TRUE(RecordingEngine::listRecordings().empty());
    EXPECT_EQ(log.count("[Recording] Aufnahmeordner " + data.recordings().string() + " nicht lesbar"), 1u) << logged();
    fs::remove(data.recordings());
    EXPECT_TRUE(RecordingEngine::listRecordings().empty());
    ASSERT_TRUE(fs::is_directory(data.recordings())) << "made again, listed";
    fs::remove(data.recordings());
    std::ofstream(data.recordings()) << "again";
    EXPECT_TRUE(RecordingEngine::listRecordings().empty());
    EXPECT_EQ(log.count("[Recording] Aufnahmeordner "), 2u) << logged();
}

// Recordings dated before 1677 or after 2262 (beyond the nanosecond clock) are listed and load,
// in date order with the others.
TEST_F(RecordingEngineTest, RecordingsOfAnyYearAreListed) {
    RecordedSession s;
    s.strokes = {{{{1, 1, 1, 1, 1, 0, 0, 0}}, 0}};
    const auto write = [&](const std::string& name, const char* date) {
        s.name = name;
        std::string text = s.encodeFileText();
        const auto at = text.find("1970-01-01T00:00:00Z");
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, 20, date);
        data.writeRecordingFile(name + ".nwrec", text);
    };
    write("far future", "9999-12-31T23:59:59Z");
    write("first year", "0001-01-01T00:00:00Z");
    write("now", "2026-03-01T13:05:09Z");
    std::vector<std::string> files;
    for (const auto& item : RecordingEngine::listRecordings()) files.push_back(item.url.filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"far future.nwrec", "now.nwrec", "first year.nwrec"}));
    const auto loaded = engine.loadSession(std::nullopt);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(platform::formatIso8601Seconds(std::chrono::floor<std::chrono::seconds>(loaded->createdAt)),
              "9999-12-31T23:59:59Z");
}

// A file larger than any recording the program writes (a 1 GB sparse file, say) is refused by its
// size, before a byte of it is read; the recordings beside it are listed as ever.
TEST_F(RecordingEngineTest, AFileLargerThanAnyRecordingIsNotRead) {
    recordOne(RecordMode::session);
    const fs::path huge = data.writeRecordingFile("huge.nwrec", "{");
    fs::resize_file(huge, std::uintmax_t{1} << 30);
    platform::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RecordingEngine::listRecordings().size(), 1u);
    EXPECT_FALSE(RecordingEngine::readSession(huge).has_value());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
    EXPECT_TRUE(log.contains("[Recording] huge.nwrec: 1073741824 Bytes, mehr als eine Aufnahme haben kann"));
}

// A listing reads only what changed since the last one; the rows always follow the files.
TEST_F(RecordingEngineTest, ListingRereadsOnlyNewAndChangedFiles) {
    auto text = [](const char* name, int samples) {
        RecordedSession s;
        s.version = 1;  // every read of it logs its repair: the count of reads
        s.mode = RecordMode::session;
        s.name = name;
        RecordedStroke stroke;
        for (int i = 0; i < samples; ++i) stroke.samples.push_back({0, 0, 0, 0, 0, 0, 0, i ? 0.008 : 0});
        s.strokes = {stroke};
        return s.encodeFileText();
    };
    auto reads = [](platform::LogCapture& log) {
        std::size_t n = 0;
        for (const auto& r : log.records()) n += r.message.find("Version-1-Timing") != std::string::npos;
        return n;
    };
    auto rows = [] {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& item : RecordingEngine::listRecordings()) out.emplace_back(item.name, item.sampleCount);
        std::sort(out.begin(), out.end());
        return out;
    };
    using Rows = std::vector<std::pair<std::string, std::int64_t>>;
    const fs::path a = data.writeRecordingFile("a.nwrec", text("a", 3));
    const fs::path b = data.writeRecordingFile("b.nwrec", text("b", 3));
    data.writeRecordingFile("bad.nwrec", "not json");

    platform::LogCapture log;
    EXPECT_EQ(rows(), (Rows{{"a", 3}, {"b", 3}}));
    EXPECT_EQ(reads(log), 2u);
    EXPECT_EQ(rows(), (Rows{{"a", 3}, {"b", 3}}));
    EXPECT_EQ(reads(log), 2u);  // nothing changed: nothing read

    // Replaced as the program saves, at the same size and within the same tick of the clock.
    const auto stamp = fs::last_write_time(a);
    platform::writeFileAtomicallyOrThrow(a, text("A", 3));
    fs::last_write_time(a, stamp);
    // One removed, one added, and the unusable file becomes usable.
    fs::remove(b);
    data.writeRecordingFile("c.nwrec", text("c", 3));
    data.writeRecordingFile("bad.nwrec", text("good", 2));
    log.clear();
    EXPECT_EQ(rows(), (Rows{{"A", 3}, {"c", 3}, {"good", 2}}));
    EXPECT_EQ(reads(log), 3u);
}

TEST_F(RecordingEngineTest, Version1FilesAreRepairedInMemoryOnEveryRead) {
    RecordedSession s;
    s.version = 1;
    s.mode = RecordMode::session;
    s.name = "old";
    s.strokes = {{{{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0.008}, {0, 0, 0, 0, 0, 0, 0, 0.009}}, 0},
                 {{{0, 0, 0, 0, 0, 0, 0, 0}}, 0.25}};
    const fs::path file = RecordingEngine::writeSession(s);
    const std::string stored = test::readFile(file);
    const std::string line =
        "[Recording] old.nwrec: Version-1-Timing repariert (dtMillis \u00d71000 \u2014 Wacom-\u00b5s-Bug vor 2026-09-16)";

    platform::LogCapture log;
    const auto read = RecordingEngine::readSession(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->version, 1);
    EXPECT_DOUBLE_EQ(read->strokes[0].samples[1].dtMillis, 8);
    EXPECT_DOUBLE_EQ(read->strokes[1].gapMillisBefore, 250);
    EXPECT_EQ(log.count(line), 1u);

    // Loading lists first, so the line appears twice more; the file itself is never rewritten.
    EXPECT_TRUE(engine.loadSession(RecordMode::session).has_value());
    EXPECT_EQ(log.count(line), 3u);
    EXPECT_EQ(test::readFile(file), stored);
    EXPECT_EQ(posts.count, 0);
}

TEST_F(RecordingEngineTest, StrokeTimingRules) {
    engine.startRecording(RecordMode::session);
    drawStroke(100, {100, 108, 104, 120});  // a time running backwards gives 0
    drawStroke(130, {});                     // no samples: dropped
    drawStroke(150, {150, 160});             // gap from the last stored sample (120)
    drawStroke(155, {155});                  // pen-down before the previous end: gap 0
    engine.beginStroke(200 * 1e6);
    engine.appendSample({}, 200 * 1e6);
    engine.beginStroke(300 * 1e6);  // a second pen-down continues the open stroke
    engine.appendSample({}, 210 * 1e6);
    const StopRecordingResult r = engine.stopRecordingAndSave();  // stores the open stroke
    engine.appendSample({}, 220 * 1e6);                            // after stopping: ignored
    engine.endStroke();

    ASSERT_EQ(r.status, Status::Saved);
    const auto& strokes = r.session->strokes;
    ASSERT_EQ(strokes.size(), 4u);
    const auto dts = [](const RecordedStroke& s) {
        std::vector<double> out;
        for (const auto& sample : s.samples) out.push_back(sample.dtMillis);
        return out;
    };
    EXPECT_EQ(dts(strokes[0]), (std::vector<double>{0, 8, 0, 16}));
    EXPECT_EQ(strokes[0].gapMillisBefore, 0);
    EXPECT_EQ(strokes[1].gapMillisBefore, 30);
    EXPECT_EQ(strokes[2].gapMillisBefore, 0);
    EXPECT_EQ(dts(strokes[3]), (std::vector<double>{0, 10}));
    EXPECT_EQ(strokes[3].gapMillisBefore, 45);  // from the end of the pen-down-before-end stroke (155)
    EXPECT_FALSE(engine.isRecording);
    EXPECT_FALSE(engine.strokeInProgress);
    EXPECT_GE(engine.currentStrokeSamples.capacity(), RecordingEngine::reservedSampleCapacity);
}

TEST_F(RecordingEngineTest, NotificationCountsOfEachOperation) {
    RecordedSession held;
    held.strokes = {{{{}}, 0}};

    EXPECT_EQ(engine.stopRecordingAndSave().status, Status::NotRecording);
    EXPECT_EQ(posts.take(), 0);

    engine.startRecording(RecordMode::stroke);
    EXPECT_EQ(posts.take(), 1);
    engine.startRecording(RecordMode::session);  // already recording: nothing, not even the mode
    EXPECT_EQ(engine.recordMode, RecordMode::stroke);
    EXPECT_EQ(posts.take(), 0);
    engine.replay(held);  // refused while recording
    EXPECT_FALSE(engine.replaySession.has_value());
    EXPECT_EQ(engine.stopRecordingAndSave().status, Status::NothingRecorded);
    EXPECT_EQ(posts.take(), 1);
    EXPECT_TRUE(RecordingEngine::listRecordings().empty());

    engine.replay(RecordedSession{});  // no strokes: refused
    EXPECT_EQ(posts.take(), 0);
    engine.clearReplay();  // nothing held
    EXPECT_EQ(posts.take(), 0);
    engine.replay(held);
    EXPECT_EQ(posts.take(), 1);
    engine.startRecording(RecordMode::session);  // a replay survives the start
    EXPECT_EQ(posts.take(), 1);
    EXPECT_TRUE(engine.replaySession.has_value());
    engine.stopRecordingAndSave();
    posts.take();

    engine.armStamp(held);
    EXPECT_TRUE(engine.stampArmed);
    EXPECT_EQ(posts.take(), 1);
    engine.startRecording(RecordMode::session);  // clears the stamp first
    EXPECT_EQ(posts.take(), 2);
    EXPECT_FALSE(engine.stampArmed);
    EXPECT_FALSE(engine.replaySession.has_value());
    engine.stopRecordingAndSave();
    posts.take();

    engine.replay(held);
    posts.take();
    engine.clearReplay();
    EXPECT_EQ(posts.take(), 1);
    EXPECT_FALSE(engine.replaySession.has_value());

    engine.deleteRecording(data.recordings() / "missing.nwrec");
    EXPECT_EQ(posts.take(), 1);

    engine.startRecording(RecordMode::session);
    posts.take();
    drawStroke(0, {0, 5});  // strokes and samples post nothing
    EXPECT_EQ(posts.take(), 0);
    const StopRecordingResult r = engine.stopRecordingAndSave();
    EXPECT_EQ(posts.take(), 1);
    ASSERT_TRUE(r.saved());
    EXPECT_TRUE(engine.loadSession(std::nullopt).has_value());
    EXPECT_EQ(posts.take(), 0);
    engine.deleteRecording(r.file);
    EXPECT_EQ(posts.take(), 1);
    EXPECT_FALSE(fs::exists(r.file));
}

// A delete that does not delete says why (and the log says so), posts all the same so that the
// list is read again, and leaves alone what stands in the recording's place: a folder is no
// recording, empty or not.
TEST_F(RecordingEngineTest, ADeleteThatFailsSaysWhyAndLeavesWhatStandsThere) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> replace;  // what becomes of the listed file before the delete
        const char* failure;                           // in the reason; empty: deleted
    };
    const Case cases[] = {
        {"a recording", [](const fs::path&) {}, ""},
        {"gone meanwhile", [](const fs::path& f) { fs::remove(f); }, "no longer there"},
        {"a folder in its place", [](const fs::path& f) { fs::remove(f); fs::create_directories(f / "kept"); },
         "a folder stands in its place"},
        {"an empty folder in its place", [](const fs::path& f) { fs::remove(f); fs::create_directory(f); },
         "a folder stands in its place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data.recordings());
        recordOne(RecordMode::session);
        const auto items = RecordingEngine::listRecordings();
        ASSERT_EQ(items.size(), 1u);
        const fs::path file = items.front().url;
        c.replace(file);
        const bool folder = fs::is_directory(file);
        posts.take();
        platform::LogCapture log;
        const std::string failure = engine.deleteRecording(file);
        EXPECT_EQ(posts.take(), 1);
        if (*c.failure == 0) {
            EXPECT_EQ(failure, "");
            EXPECT_FALSE(fs::exists(file));
            EXPECT_FALSE(log.contains("nicht gelöscht"));
            continue;
        }
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        EXPECT_TRUE(log.contains("nicht gelöscht: " + failure));
        EXPECT_EQ(fs::is_directory(file), folder) << "what stood there was removed";
        EXPECT_TRUE(RecordingEngine::listRecordings().empty());
    }
}

TEST_F(RecordingEngineTest, LoadsTheNewestRecordingOfTheWantedMode) {
    time.clock.setWallTime(1772370000);
    recordOne(RecordMode::stroke, 1);
    time.clock.setWallTime(1772370100);
    recordOne(RecordMode::session, 2);
    time.clock.setWallTime(1772370200);
    recordOne(RecordMode::session, 3);

    const auto stroke = engine.loadSession(RecordMode::stroke);
    ASSERT_TRUE(stroke.has_value());
    EXPECT_EQ(stroke->strokes[0].samples[0].rawX, 1);
    const auto newest = engine.loadSession(std::nullopt);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->strokes[0].samples[0].rawX, 3);
    EXPECT_EQ(newest->mode, RecordMode::session);
}

TEST_F(RecordingEngineTest, SavedSessionKeepsSubSecondTimeWhileItsFileHoldsWholeSeconds) {
    time.clock.setWallTime(1772370309.75);
    const RecordedSession saved = recordOne(RecordMode::session);
    EXPECT_EQ(saved.version, 2);
    EXPECT_EQ(saved.name, "session_2026-03-01_13-05-09");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(saved.createdAt.time_since_epoch()).count(),
              1772370309750);
    const auto read = RecordingEngine::readSession(data.recordings() / "session_2026-03-01_13-05-09.nwrec");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->createdAt, platform::DateTime(std::chrono::seconds(1772370309)));
    EXPECT_EQ(read->strokes, saved.strokes);
}

TEST_F(RecordingEngineTest, RecordingsStoppedInTheSameSecondAreAllKept) {
    recordOne(RecordMode::session, 1);
    recordOne(RecordMode::stroke, 2);
    const RecordedSession third = recordOne(RecordMode::session, 3);
    EXPECT_EQ(third.name, "session_2026-01-01_00-00-00_2");
    const RecordedSession fourth = recordOne(RecordMode::session, 4);
    EXPECT_EQ(fourth.name, "session_2026-01-01_00-00-00_3");

    const auto items = RecordingEngine::listRecordings();
    ASSERT_EQ(items.size(), 4u);
    std::vector<double> xs;
    for (const auto& item : items) xs.push_back(RecordingEngine::readSession(item.url)->strokes[0].samples[0].rawX);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{1, 2, 3, 4}));
}

// Whatever already stands at the name a stopped recording would take (a link that leads nowhere,
// one that leads to itself, which a lookup cannot even tell exists) is no recording, stays as it
// is, and the recording takes the next name.
TEST_F(RecordingEngineTest, WhatStandsAtARecordingsNameStaysAndTheRecordingTakesTheNext) {
    const struct {
        const char* what;
        const char* target;  // of the link at the name
    } cases[] = {{"a link that leads nowhere", "missing.nwrec"},
                 {"a link to itself", "session_2026-01-01_00-00-00.nwrec"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data.recordings());
        fs::create_directories(data.recordings());
        const fs::path link = data.recordings() / "session_2026-01-01_00-00-00.nwrec";
        fs::create_symlink(c.target, link);
        engine.startRecording(RecordMode::session);
        drawStroke(0, {0, 8});
        StopRecordingResult r;
        ASSERT_NO_THROW(r = engine.stopRecordingAndSave());
        ASSERT_EQ(r.status, Status::Saved) << r.error;
        EXPECT_EQ(r.file, data.recordings() / "session_2026-01-01_00-00-00_2.nwrec");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.target);
    }
}

TEST_F(RecordingEngineTest, AFailedWriteReturnsNoSessionKeepsItAndTriesAgain) {
    // The recordings folder cannot be made: a plain file stands in its place.
    fs::create_directories(data.path() / "Nibwise");
    { std::ofstream(data.recordings()) << "in the way"; }

    platform::LogCapture log;
    engine.startRecording(RecordMode::session);
    drawStroke(0, {0, 5, 9});
    const StopRecordingResult r = engine.stopRecordingAndSave();
    EXPECT_EQ(r.status, Status::WriteFailed);
    EXPECT_FALSE(r.saved());
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(r.session.has_value());  // nothing for a caller to take as saved
    EXPECT_EQ(posts.take(), 2);           // start and stop
    EXPECT_TRUE(log.contains("[Recording]"));
    ASSERT_EQ(engine.unsavedSessions().size(), 1u);
    EXPECT_EQ(engine.unsavedSessions()[0].sampleCount(), 3u);
    EXPECT_EQ(engine.saveFailure(), r.error);  // what the panel shows, whoever stopped it

    // The next stop tries the kept one first; still failing, both are kept and each is logged.
    time.clock.setWallTime(1767225600 + 60);  // a minute later: a name of its own
    engine.startRecording(RecordMode::stroke);
    drawStroke(0, {0, 4});
    EXPECT_EQ(engine.stopRecordingAndSave().status, Status::WriteFailed);
    EXPECT_TRUE(log.contains("konnte wieder nicht gespeichert werden"));
    ASSERT_EQ(engine.unsavedSessions().size(), 2u);
    EXPECT_EQ(engine.saveUnsavedSessions(), 2u);  // the program's end: still failing
    posts.take();

    // Once the folder can be made, a stop writes the kept ones along with its own, in one post.
    fs::remove(data.recordings());
    engine.startRecording(RecordMode::session);
    engine.stopRecordingAndSave();  // nothing drawn this time
    EXPECT_EQ(posts.take(), 2);
    EXPECT_TRUE(engine.unsavedSessions().empty());
    EXPECT_TRUE(engine.saveFailure().empty());
    std::vector<std::int64_t> samples;
    for (const auto& item : RecordingEngine::listRecordings()) samples.push_back(item.sampleCount);
    std::sort(samples.begin(), samples.end());
    EXPECT_EQ(samples, (std::vector<std::int64_t>{2, 3}));
}

TEST_F(RecordingEngineTest, KeptSessionsAreWrittenWhenAskedWithoutARecording) {
    fs::create_directories(data.path() / "Nibwise");
    { std::ofstream(data.recordings()) << "in the way"; }
    engine.startRecording(RecordMode::session);
    drawStroke(0, {0, 5, 9});
    engine.stopRecordingAndSave();
    posts.take();

    fs::remove(data.recordings());
    EXPECT_EQ(engine.saveUnsavedSessions(), 0u);
    EXPECT_EQ(posts.take(), 1);
    ASSERT_EQ(RecordingEngine::listRecordings().size(), 1u);
    EXPECT_EQ(engine.saveUnsavedSessions(), 0u);  // nothing left: no post
    EXPECT_EQ(posts.take(), 0);
}

TEST_F(RecordingEngineTest, WritesLeaveNoTemporaryFilesBehind) {
    recordOne(RecordMode::session);
    RecordedSession bad;
    bad.name = "bad";
    bad.strokes = {{{{std::nan(""), 0, 0, 0, 0, 0, 0, 0}}, 0}};
    EXPECT_THROW(RecordingEngine::writeSession(bad), std::exception);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data.recordings())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"session_2026-01-01_00-00-00.nwrec"}));
}

// Threads of this process by the name the recorder gives its own.
int recorderThreads() {
    int n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        n += name == "nw.recordings";
    }
    return n;
}

// Holds the recorder's thread (a long read, say) until released.
struct HeldRecorderThread {
    platform::Semaphore gate;
    platform::Semaphore running;
    HeldRecorderThread() {
        RecordingEngine::readerQueue().async([this] {
            running.signal();
            gate.wait();
        });
        running.wait();
    }
    // Lets it go once the program's end has begun waiting for it, and waits for that end.
    void finishWith(RecordingEngine& engine) {
        std::thread opener([this] {
            while (!RecordingEngine::isFinishingBackgroundWork()) std::this_thread::yield();
            gate.signal();
        });
        engine.finishBackgroundWork();
        opener.join();
    }
};

// A stop without waiting: the recording ends at once, its file is written on the recorder's
// thread, and a second stop within the same second (its first file not written yet) takes a name
// of its own instead of writing over it.
TEST_F(RecordingEngineTest, AStopInTheBackgroundEndsAtOnceAndWritesOnTheRecordersThread) {
    std::vector<StopRecordingResult> outcomes;
    {
        platform::Semaphore gate;
        RecordingEngine::readerQueue().async([&] { gate.wait(); });
        for (double x : {10.0, 20.0}) {
            engine.startRecording(RecordMode::session);
            drawStroke(0, {0, 8, 16}, x);
            engine.stopRecordingAndSaveInBackground([&](const StopRecordingResult& r) { outcomes.push_back(r); });
            EXPECT_FALSE(engine.isRecording);
            EXPECT_TRUE(engine.isSaving());
        }
        EXPECT_EQ(posts.take(), 4);  // each start and each stop, before anything is written
        EXPECT_TRUE(RecordingEngine::listRecordings().empty());
        gate.signal();
        RecordingEngine::readerQueue().sync([] {});
        platform::MainQueue::drain();
    }
    EXPECT_FALSE(engine.isSaving());
    EXPECT_EQ(posts.take(), 2);  // each written file
    ASSERT_EQ(outcomes.size(), 2u);
    const fs::path expected[] = {data.recordings() / "session_2026-01-01_00-00-00.nwrec",
                                 data.recordings() / "session_2026-01-01_00-00-00_2.nwrec"};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(outcomes[i].status, Status::Saved) << outcomes[i].error;
        EXPECT_EQ(outcomes[i].file, expected[i]);
        ASSERT_TRUE(outcomes[i].session);
        const auto read = RecordingEngine::readSession(expected[i]);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, *outcomes[i].session);
        EXPECT_EQ(read->strokes.at(0).samples.at(0).rawX, i == 0 ? 10 : 20);
    }

    // Nothing drawn: answered at once, no file.
    engine.startRecording(RecordMode::stroke);
    std::optional<StopRecordingResult> empty;
    engine.stopRecordingAndSaveInBackground([&](const StopRecordingResult& r) { empty = r; });
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, Status::NothingRecorded);
    EXPECT_FALSE(engine.isSaving());
}

// The program's end while the recorder's thread is busy: the reads it was asked for never run or
// hand anything back, the file being written is finished, and the thread is gone before the
// program goes on to its end. A read asked for afterwards (the next test) gets a thread anew.
TEST_F(RecordingEngineTest, TheEndOfTheProgramDropsReadsFinishesWritesAndEndsTheThread) {
    const RecordedSession older = recordOne(RecordMode::stroke);
    time.clock.setWallTime(1767225600 + 60);
    int handedBack = 0;
    std::optional<StopRecordingResult> outcome;
    {
        HeldRecorderThread held;
        EXPECT_EQ(recorderThreads(), 1);
        RecordingEngine::readSessionInBackground(data.recordings() / (older.name + ".nwrec"),
                                                 [&](std::optional<RecordedSession>) { ++handedBack; });
        RecordingEngine::listRecordingsInBackground([&](std::vector<RecordingItem>) { ++handedBack; });
        engine.startRecording(RecordMode::session);
        drawStroke(0, {0, 8, 16});
        engine.stopRecordingAndSaveInBackground([&](const StopRecordingResult& r) { outcome = r; });
        held.finishWith(engine);
    }
    EXPECT_EQ(recorderThreads(), 0);
    EXPECT_FALSE(engine.isSaving());
    ASSERT_TRUE(outcome) << "the write's outcome is taken in without the main loop";
    EXPECT_EQ(outcome->status, Status::Saved) << outcome->error;
    platform::MainQueue::drain();
    EXPECT_EQ(handedBack, 0);
    const auto written = RecordingEngine::readSession(outcome->file);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->sampleCount(), 3u);

    // Broken-off reads leave the listing as it was: both files, once a new thread reads them.
    std::vector<RecordingItem> listed;
    RecordingEngine::listRecordingsInBackground([&](std::vector<RecordingItem> items) { listed = std::move(items); });
    RecordingEngine::readerQueue().sync([] {});
    platform::MainQueue::drain();
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(recorderThreads(), 1);
}

// A write that fails while the program ends is kept for the program's last try.
TEST_F(RecordingEngineTest, AWriteThatFailsAtTheEndIsKeptForTheLastTry) {
    fs::create_directories(data.path() / "Nibwise");
    { std::ofstream(data.recordings()) << "in the way"; }
    {
        HeldRecorderThread held;
        engine.startRecording(RecordMode::session);
        drawStroke(0, {0, 5, 9});
        engine.stopRecordingAndSaveInBackground();
        held.finishWith(engine);
    }
    ASSERT_EQ(engine.unsavedSessions().size(), 1u);
    fs::remove(data.recordings());
    EXPECT_EQ(engine.saveUnsavedSessions(), 0u);
    ASSERT_EQ(RecordingEngine::listRecordings().size(), 1u);
    EXPECT_EQ(RecordingEngine::listRecordings()[0].sampleCount, 3);
}

// Points an environment variable elsewhere for one scope.
struct ScopedVariable {
    const char* name;
    std::optional<std::string> was;
    ScopedVariable(const char* n, const fs::path& value) : name(n) {
        if (const char* v = std::getenv(n)) was = v;
        ::setenv(n, value.c_str(), 1);
    }
    ~ScopedVariable() { was ? (void)::setenv(name, was->c_str(), 1) : (void)::unsetenv(name); }
};

// A recording that the recordings folder still does not take when the program ends is written
// into the state folder, else the session's runtime folder (another file system here, as the
// memory-backed one is), and the next start takes it back into the recordings folder beside a
// file of the same name. Where no folder takes it, the log says it is lost.
TEST_F(RecordingEngineTest, ARecordingUnsavedAtTheEndIsSetAsideAndTakenBackAtTheNextStart) {
    std::string runtimeTemplate = "/dev/shm/nw-runtime-XXXXXX";
    ASSERT_TRUE(::mkdtemp(runtimeTemplate.data()));
    const fs::path runtime = runtimeTemplate;
    ScopedVariable stateHome("XDG_STATE_HOME", data.path() / "state");
    ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime);
    const fs::path inState = data.path() / "state" / "Nibwise" / "Unsaved Recordings";
    const fs::path inRuntime = runtime / "Nibwise" / "Unsaved Recordings";
    struct Case {
        const char* what;
        bool stateTakesIt, runtimeTakesIt;
    };
    for (const Case c : {Case{"the state folder", true, true}, Case{"the runtime folder", false, true},
                         Case{"no folder", false, false}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data.path() / "state");
        fs::remove_all(runtime / "Nibwise");
        fs::create_directories(data.path() / "state");
        if (!c.stateTakesIt) std::ofstream(data.path() / "state" / "Nibwise") << "in the way";
        if (!c.runtimeTakesIt) std::ofstream(runtime / "Nibwise") << "in the way";
        fs::remove_all(data.path() / "Nibwise");
        fs::create_directories(data.path() / "Nibwise");
        { std::ofstream(data.recordings()) << "in the way"; }

        platform::LogCapture log;
        engine.startRecording(RecordMode::session);
        drawStroke(0, {0, 5, 9});
        ASSERT_EQ(engine.stopRecordingAndSave().status, Status::WriteFailed);
        const std::string name = engine.unsavedSessions().at(0).name;
        // The program's end: the last try fails too.
        ASSERT_EQ(engine.saveUnsavedSessions(), 1u);
        EXPECT_EQ(engine.setAsideUnsavedSessions(), c.runtimeTakesIt ? 0u : 1u);
        const fs::path setAside = (c.stateTakesIt ? inState : inRuntime) / (name + ".nwrec");
        if (!c.runtimeTakesIt) {
            EXPECT_TRUE(log.contains("geht verloren"));
            continue;
        }
        EXPECT_TRUE(fs::exists(setAside));
        EXPECT_TRUE(log.contains(setAside.string())) << "the log names where it went";

        // The next start: the recordings folder takes files again, one of the same name among them.
        fs::remove(data.recordings());
        const RecordedSession other = recordOne(RecordMode::session, 99);
        ASSERT_EQ(other.name + ".nwrec", setAside.filename().string());
        EXPECT_TRUE(engine.unsavedSessions().empty()) << "set aside, it is no longer the recorder's to write";
        EXPECT_EQ(RecordingEngine::takeBackSetAsideRecordings(), 1u);
        EXPECT_FALSE(fs::exists(setAside));
        const auto items = RecordingEngine::listRecordings();
        ASSERT_EQ(items.size(), 2u);
        std::vector<std::int64_t> samples{items[0].sampleCount, items[1].sampleCount};
        std::sort(samples.begin(), samples.end());
        EXPECT_EQ(samples, (std::vector<std::int64_t>{2, 3})) << "both recordings of that name are kept";
        EXPECT_EQ(RecordingEngine::takeBackSetAsideRecordings(), 0u);  // nothing twice
    }
    fs::remove_all(runtime);
}

// What the set-aside folder holds besides the program's own files is taken back only as a file of
// its own: a link there (to a recording already listed, or by a relative path that would lead
// elsewhere once moved) stays where it is, and a recording the folder does not let go (a folder
// the user may not change) is not taken back at every start, one more copy each time.
TEST_F(RecordingEngineTest, OnlyFilesTheSetAsideFolderLetsGoAreTakenBackOnce) {
    ScopedVariable stateHome("XDG_STATE_HOME", data.path() / "state");
    ScopedVariable runtimeDir("XDG_RUNTIME_DIR", data.path() / "no-runtime");
    const fs::path setAside = data.path() / "state" / "Nibwise" / "Unsaved Recordings";
    const RecordedSession listed = recordOne(RecordMode::session, 4);
    const fs::path listedFile = RecordingEngine::fileForSessionName(listed.name);
    struct Case {
        const char* what;
        std::function<void()> place;
        bool folderLetsGo;
    };
    const Case cases[] = {
        {"a link to a listed recording", [&] { fs::create_symlink(listedFile, setAside / "linked.nwrec"); }, true},
        {"a relative link", [&] { fs::create_symlink("../../../Nibwise/Recordings/" + listedFile.filename().string(),
                                                     setAside / "relative.nwrec"); }, true},
        {"a folder that lets nothing go", [&] { fs::copy_file(listedFile, setAside / "kept.nwrec"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data.path() / "state");
        fs::create_directories(setAside);
        c.place();
        if (!c.folderLetsGo) {
            fs::permissions(setAside, fs::perms::owner_write, fs::perm_options::remove);
            if (std::ofstream(setAside / "probe")) {  // a superuser changes it all the same
                fs::permissions(setAside, fs::perms::owner_all, fs::perm_options::add);
                continue;
            }
        }
        platform::LogCapture log;
        for (int start = 0; start < 3; ++start) RecordingEngine::takeBackSetAsideRecordings();
        fs::permissions(setAside, fs::perms::owner_all, fs::perm_options::add);
        const auto items = RecordingEngine::listRecordings();
        ASSERT_EQ(items.size(), 1u) << "listed once, whatever the set-aside folder holds";
        EXPECT_EQ(items[0].url, listedFile);
        EXPECT_EQ(std::distance(fs::directory_iterator(setAside), fs::directory_iterator()), 1)
            << "what was not taken back stays";
        EXPECT_TRUE(log.contains("bleibt dort")) << "the log says why it stays";
    }
}

// A recording whose file would pass the size a recording file may take (it would not read back,
// and every later stop tried it again in vain) is written in parts that each take less, its
// strokes in order, a stroke cut where one alone is too large; a part that cannot be written
// leaves none.
TEST_F(RecordingEngineTest, ARecordingTooLargeForOneFileIsWrittenInParts) {
    const auto session = [](std::vector<std::size_t> strokeSamples) {
        RecordedSession s;
        s.name = "session_2026-01-01_00-00-00";
        double x = 0;
        for (std::size_t n : strokeSamples) {
            RecordedStroke stroke;
            stroke.gapMillisBefore = s.strokes.empty() ? 0 : 40;
            for (std::size_t i = 0; i < n; ++i, ++x) stroke.samples.push_back({x, x, x, x, 0.5, 0, 0, i ? 5.0 : 0.0});
            s.strokes.push_back(stroke);
        }
        return s;
    };
    struct Case {
        const char* what;
        std::vector<std::size_t> strokes;
        double share;  // of the whole file's size that a part may take
    };
    for (const Case& c : {Case{"between strokes", {40, 40, 40, 40}, 0.4}, Case{"within its one stroke", {200}, 0.3},
                          Case{"a long stroke among short ones", {5, 300, 5}, 0.2}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data.recordings());
        const RecordedSession whole = session(c.strokes);
        const auto limit = static_cast<std::uintmax_t>(double(whole.encodeFileText().size()) * c.share);
        const fs::path file = RecordingEngine::fileForSessionName(whole.name);
        const auto files = RecordingEngine::writeSessionTo(whole, file, limit);
        ASSERT_GE(files.size(), 2u);
        EXPECT_EQ(files.front(), file);
        std::vector<double> xs;
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_LE(fs::file_size(files[i]), limit);
            const auto part = RecordingEngine::readSession(files[i]);
            ASSERT_TRUE(part);
            EXPECT_EQ(part->name, i == 0 ? whole.name : whole.name + "_part" + std::to_string(i + 1));
            EXPECT_EQ(files[i].filename().string(), part->name + ".nwrec");
            EXPECT_EQ(part->strokes.front().gapMillisBefore, 0);
            for (const auto& stroke : part->strokes) {
                EXPECT_EQ(stroke.samples.front().dtMillis, 0);
                for (const auto& sample : stroke.samples) xs.push_back(sample.rawX);
            }
        }
        ASSERT_EQ(xs.size(), whole.sampleCount()) << "samples lost";
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(xs[i], double(i)) << "out of order";
        EXPECT_EQ(RecordingEngine::listRecordings().size(), files.size());
    }

    // Written under a free name beside another recording of its name (as a recording set aside
    // at the end is), its parts follow that name and leave the other recording's parts alone; a
    // new recording does not take a name whose parts are still there.
    fs::remove_all(data.recordings());
    {
        const RecordedSession whole = session({40, 40, 40, 40});
        const auto other = RecordingEngine::fileForSessionName(whole.name + "_part2");
        fs::create_directories(other.parent_path());
        std::ofstream(other) << "another recording's part";
        const fs::path free = other.parent_path() / (whole.name + "_2.nwrec");
        const auto files = RecordingEngine::writeSessionTo(whole, free, whole.encodeFileText().size() * 2 / 5);
        ASSERT_GE(files.size(), 2u);
        EXPECT_EQ(files[1].filename().string(), whole.name + "_2_part2.nwrec");
        std::ifstream in(other);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another recording's part");
    }
    fs::remove_all(data.recordings());
    {
        const std::string base = RecordingEngine::defaultSessionName(RecordMode::session);
        fs::create_directories(data.recordings());
        std::ofstream(RecordingEngine::fileForSessionName(base + "_part2")) << "left of an earlier recording";
        engine.startRecording(RecordMode::session);
        drawStroke(0, {0, 8});
        const StopRecordingResult r = engine.stopRecordingAndSave();
        ASSERT_TRUE(r.saved()) << r.error;
        EXPECT_EQ(r.session->name, base + "_2");
    }

    // The second part's place is taken by a folder: nothing is written, the session stays whole.
    fs::remove_all(data.recordings());
    const RecordedSession whole = session({40, 40, 40, 40});
    fs::create_directories(data.recordings() / (whole.name + "_part2.nwrec"));
    EXPECT_THROW(RecordingEngine::writeSessionTo(whole, RecordingEngine::fileForSessionName(whole.name),
                                                 whole.encodeFileText().size() * 2 / 5),
                 std::exception);
    EXPECT_TRUE(RecordingEngine::listRecordings().empty());
    EXPECT_FALSE(fs::exists(RecordingEngine::fileForSessionName(whole.name)));
}

// Kept recordings are tried again where the stop writes its own file, on the recorder's thread
// (a long one took seconds of the main thread at every stop), each under its own name: a new
// recording of the same second takes another.
TEST_F(RecordingEngineTest, KeptRecordingsAreWrittenAgainOnTheRecordersThread) {
    fs::create_directories(data.path() / "Nibwise");
    { std::ofstream(data.recordings()) << "in the way"; }
    engine.startRecording(RecordMode::session);
    drawStroke(0, {0, 5, 9});
    ASSERT_EQ(engine.stopRecordingAndSave().status, Status::WriteFailed);
    fs::remove(data.recordings());

    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "a recording stopped" : "a stop with nothing drawn");
        if (!drawn) {
            const fs::path aside = data.path() / "aside";
            fs::rename(data.recordings(), aside);
            { std::ofstream(data.recordings()) << "in the way"; }
            engine.startRecording(RecordMode::session);
            drawStroke(0, {0, 5, 9, 12});
            engine.stopRecordingAndSave();
            fs::remove(data.recordings());
            fs::rename(aside, data.recordings());
        }
        ASSERT_EQ(engine.unsavedSessions().size(), 1u);
        {
            const std::size_t before = RecordingEngine::listRecordings().size();
            platform::Semaphore gate;
            RecordingEngine::readerQueue().async([&] { gate.wait(); });
            engine.startRecording(RecordMode::session);
            if (drawn) drawStroke(0, {0, 8});
            engine.stopRecordingAndSaveInBackground();
            EXPECT_TRUE(engine.isSaving());
            EXPECT_EQ(RecordingEngine::listRecordings().size(), before) << "written on the main thread";
            gate.signal();
            RecordingEngine::readerQueue().sync([] {});
            platform::MainQueue::drain();
        }
        EXPECT_FALSE(engine.isSaving());
        EXPECT_TRUE(engine.unsavedSessions().empty());
        EXPECT_TRUE(engine.saveFailure().empty());
    }
    std::vector<std::pair<std::string, std::int64_t>> files;
    for (const auto& item : RecordingEngine::listRecordings())
        files.emplace_back(item.url.filename().string(), item.sampleCount);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::pair<std::string, std::int64_t>>{{"session_2026-01-01_00-00-00.nwrec", 3},
                                                                         {"session_2026-01-01_00-00-00_2.nwrec", 2},
                                                                         {"session_2026-01-01_00-00-00_3.nwrec", 4}}));
}

}  // namespace
}  // namespace nw
