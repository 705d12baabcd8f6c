#include "hid/HIDDiagnosticsLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ManualClock.h"

namespace fs = std::filesystem;
using nw::DiagnosticsLogFiles;
using nw::HIDDiagnosticsLog;
using namespace nw::platform;

namespace {

// 2026-03-07 12:00:00 UTC
constexpr double kNoon = 1772884800.0;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines(const fs::path& p) {
    std::vector<std::string> out;
    std::istringstream in(readFile(p));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Write failures on demand.
class FlakyFiles final : public DiagnosticsLogFiles {
public:
    int failWrites = 0;  // the next n record writes fail
    bool failMoves = false;
    std::optional<std::string> write(int fd, const std::string& bytes) override {
        if (bytes == "\n") return DiagnosticsLogFiles::write(fd, bytes);
        if (failWrites > 0) {
            --failWrites;
            return std::string("No space left on device");
        }
        return DiagnosticsLogFiles::write(fd, bytes);
    }
    std::optional<std::string> move(const fs::path& from, const fs::path& to) override {
        if (failMoves) return std::string("Operation not permitted");
        return DiagnosticsLogFiles::move(from, to);
    }
};

class HIDDiagnosticsLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        dir = fs::temp_directory_path() / ("nw-hidlog-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", ""});
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<HIDDiagnosticsLog> make(bool configured = true, std::shared_ptr<DiagnosticsLogFiles> files = {}) {
        return std::make_unique<HIDDiagnosticsLog>(
            HIDDiagnosticsLog::Options{configured, dir, [] { return true; }, std::move(files)});
    }
    fs::path file(const std::string& day) const { return dir / ("corehid-" + day + ".log"); }

    fs::path dir;
    ManualClock clock{1000.0, kNoon};
    ScopedClockOverride useClock{clock};
    LogCapture capture;
};

}  // namespace

TEST_F(HIDDiagnosticsLogTest, UnconfiguredWritesOnlyTheSystemLog) {
    auto log = make(false);
    log->log("[CoreHID] Proxy aktiv", true);
    log->log("[CoreHID] nur Datei", false);
    log->flushAndWait();
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(capture.contains("[CoreHID] Proxy aktiv"));
    EXPECT_FALSE(capture.contains("nur Datei"));
    EXPECT_FALSE(log->currentURL());
}

TEST_F(HIDDiagnosticsLogTest, TheInputBackendsLinesReachTheFileToo) {
    auto log = make();
    log->followPlatformLines({"[Input] ", "[HID] "});
    Log::error("[Input] Keine Berechtigung für /dev/input/event7");
    Log::info("[HID] /dev/hidraw3 entfernt");
    Log::info("[Settings] nicht für diese Datei");
    log->flushAndWait();
    const std::string text = readFile(file("2026-03-07"));
    EXPECT_NE(text.find("[Input] Keine Berechtigung für /dev/input/event7"), std::string::npos);
    EXPECT_NE(text.find("[HID] /dev/hidraw3 entfernt"), std::string::npos);
    EXPECT_EQ(text.find("[Settings]"), std::string::npos);
    EXPECT_EQ(capture.count("[Input] Keine Berechtigung"), 1u) << "the system log has it once";
    log.reset();  // a log that goes takes its following along
    Log::info("[Input] nach dem Ende");
}

TEST_F(HIDDiagnosticsLogTest, ConfigurationFollowsBundleAndEnvironment) {
    unsetenv("HIDLOG_DISABLE");
    EXPECT_TRUE(HIDDiagnosticsLog::configuredForProcess());
    setenv("HIDLOG_DISABLE", "", 1);
    EXPECT_FALSE(HIDDiagnosticsLog::configuredForProcess());
    unsetenv("HIDLOG_DISABLE");
    Bundle::setMain({"org.example.Other", "", "", ""});
    EXPECT_FALSE(HIDDiagnosticsLog::configuredForProcess());
    Bundle::setMain({"", "", "", ""});
    EXPECT_FALSE(HIDDiagnosticsLog::configuredForProcess());
}

TEST_F(HIDDiagnosticsLogTest, LinesCarryTimeStampAndFileStartsWithHeader) {
    auto log = make();
    log->log("erste Zeile", false);
    clock.advance(0.25);
    log->log("zweite Zeile", true);
    log->flushAndWait();
    const auto l = lines(file("2026-03-07"));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].substr(0, 24), "2026-03-07 12:00:00.000 ");
    EXPECT_NE(l[0].find("=== Session start: Nibwise 4.0 (400), "), std::string::npos);
    EXPECT_NE(l[0].find(", useHIDVirtualDevice=1"), std::string::npos);
    EXPECT_EQ(l[1], "2026-03-07 12:00:00.000 erste Zeile");
    EXPECT_EQ(l[2], "2026-03-07 12:00:00.250 zweite Zeile");
    EXPECT_TRUE(capture.contains("zweite Zeile"));
    EXPECT_FALSE(capture.contains("erste Zeile"));
    EXPECT_EQ(log->currentURL(), file("2026-03-07"));
}

// A document named with a line break (its path logged as it is opened) forges no line of the file.
TEST_F(HIDDiagnosticsLogTest, ALineStaysOneLineWhateverItsTextHolds) {
    auto log = make();
    log->log("[PresetManager] Preset-Dokument nicht geöffnet (/tmp/a\n2026-03-07 12:00:00.000 [App] gefälscht\r.nwv4)", false);
    log->flushAndWait();
    const auto l = lines(file("2026-03-07"));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1], "2026-03-07 12:00:00.000 [PresetManager] Preset-Dokument nicht geöffnet "
                    "(/tmp/a\\n2026-03-07 12:00:00.000 [App] gefälscht\\r.nwv4)");
}

TEST_F(HIDDiagnosticsLogTest, MidnightStartsANewFileWithItsOwnHeader) {
    clock.setWallTime(kNoon + 12 * 3600 - 0.001);
    auto log = make();
    log->log("vor Mitternacht", false);
    clock.setWallTime(kNoon + 12 * 3600);
    log->log("nach Mitternacht", false);
    log->flushAndWait();
    const auto before = lines(file("2026-03-07"));
    const auto after = lines(file("2026-03-08"));
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[1], "2026-03-07 23:59:59.999 vor Mitternacht");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0].find("=== Session start"), std::string::npos);
    EXPECT_EQ(after[1], "2026-03-08 00:00:00.000 nach Mitternacht");
}

TEST_F(HIDDiagnosticsLogTest, RotatesOnlyAboveTheLimitAndKeepsOneRotatedFile) {
    // Measure what the header and one line take in a fresh file.
    std::int64_t firstTwo = 0;
    {
        auto probe = make();
        probe->log("x", false);
        probe->flushAndWait();
        firstTwo = static_cast<std::int64_t>(fs::file_size(file("2026-03-07")));
        fs::remove_all(dir);
    }
    fs::create_directories(dir);
    fs::resize_file((std::ofstream(file("2026-03-07")), file("2026-03-07")),
                    HIDDiagnosticsLog::rotationBytes - firstTwo);
    auto log = make();
    log->log("x", false);  // exactly at the limit: no rotation
    log->flushAndWait();
    EXPECT_FALSE(fs::exists(dir / "corehid-2026-03-07.1.log"));
    log->log("y", false);  // above: written, then rotated
    log->flushAndWait();
    ASSERT_TRUE(fs::exists(dir / "corehid-2026-03-07.1.log"));
    EXPECT_EQ(fs::file_size(file("2026-03-07")), 0u);
    log->log("z", false);
    log->flushAndWait();
    auto fresh = lines(file("2026-03-07"));
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_NE(fresh[0].find("=== Session start"), std::string::npos);
}

TEST_F(HIDDiagnosticsLogTest, FailedRotationLogsOnceAndKeepsAppendingWithoutSecondHeader) {
    auto files = std::make_shared<FlakyFiles>();
    files->failMoves = true;
    fs::create_directories(dir);
    fs::resize_file((std::ofstream(file("2026-03-07")), file("2026-03-07")), HIDDiagnosticsLog::rotationBytes);
    auto log = make(true, files);
    log->log("a", false);
    log->log("b", false);
    log->flushAndWait();
    EXPECT_EQ(capture.count("[HIDLog] Größenrotation fehlgeschlagen"), 1u);
    const auto content = readFile(file("2026-03-07"));
    EXPECT_EQ(content.find("=== Session start"), content.rfind("=== Session start"));
    EXPECT_NE(content.find(" b\n"), std::string::npos);
}

TEST_F(HIDDiagnosticsLogTest, VanishedFileIsRecreatedWithNotice) {
    auto log = make();
    log->log("eins", false);
    log->flushAndWait();
    fs::remove(file("2026-03-07"));
    clock.advance(1.0);
    log->log("zwei", false);
    log->flushAndWait();
    const auto l = lines(file("2026-03-07"));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_NE(l[0].find("=== Session start"), std::string::npos);
    EXPECT_EQ(l[1], "2026-03-07 12:00:01.000 === Log-Datei war verschwunden (gelöscht/verschoben), neu angelegt");
    EXPECT_EQ(l[2], "2026-03-07 12:00:01.000 zwei");
}

TEST_F(HIDDiagnosticsLogTest, BackOffCountsLostLinesAndResumesWithNotice) {
    auto files = std::make_shared<FlakyFiles>();
    files->failWrites = 1;
    auto log = make(true, files);
    log->log("verloren", false);  // header write fails: failure 1/5
    clock.advance(30);
    log->log("auch verloren", false);  // inside the back-off
    clock.advance(30);
    log->log("wieder da", false);
    log->flushAndWait();
    EXPECT_TRUE(capture.contains("[HIDLog] Datei-Log write-Fehler 1/5, neuer Versuch in 60 s (No space left on device)"));
    const std::string content = readFile(file("2026-03-07"));
    // The failed header ended in nothing; the reopen writes a bare line feed first.
    const auto l = lines(file("2026-03-07"));
    ASSERT_EQ(l.size(), 4u) << content;
    EXPECT_EQ(l[0], "");
    EXPECT_NE(l[1].find("=== Session start"), std::string::npos);
    EXPECT_EQ(l[2], "2026-03-07 12:01:00.000 === Log fortgesetzt: 2 Zeilen verworfen (letzter Fehler: write: No space left on device)");
    EXPECT_EQ(l[3], "2026-03-07 12:01:00.000 wieder da");
    EXPECT_FALSE(log->lastError());
}

TEST_F(HIDDiagnosticsLogTest, FiveFailuresSwitchTheFileLogOff) {
    auto files = std::make_shared<FlakyFiles>();
    files->failWrites = 100;
    auto log = make(true, files);
    for (int i = 0; i < 5; ++i) {
        log->log("zeile", false);
        clock.advance(60);
    }
    log->flushAndWait();
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(capture.contains("write-Fehler " + std::to_string(i) + "/5, neuer Versuch in 60 s")) << i;
    EXPECT_TRUE(capture.contains("[HIDLog] Datei-Log endgültig abgeschaltet nach 5 Fehlschlägen (write: No space left on device)"));
    EXPECT_FALSE(log->currentURL());
    files->failWrites = 0;
    log->log("nie mehr", false);
    log->flushAndWait();
    EXPECT_EQ(readFile(file("2026-03-07")).find("nie mehr"), std::string::npos);
}

// Something other than a file where the day's log goes (a FIFO nobody reads, a folder) is refused
// at once: opening a FIFO to write waits for a reader without end, and the quit waits for the log.
// The lines still reach the system log. The log file the program makes is for its user only: it
// names the documents opened and the applications used.
TEST_F(HIDDiagnosticsLogTest, NothingButAFileIsWrittenAtTheLogsPlaceAndTheFileIsPrivate) {
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path day = file("2026-03-07");
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(day.c_str(), 0600), 0);
        else
            fs::create_directories(day);
        auto log = make();
        log->log("[CoreHID] trotzdem im Systemlog", true);
        auto flushed = std::async(std::launch::async, [&] { log->flushAndWait(); });
        if (flushed.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the blocked writer go, so the case can end.
            const int reader = ::open(day.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            flushed.wait();
            if (reader >= 0) ::close(reader);
            ADD_FAILURE() << "the log waited on the " << kind << " at its place";
        }
        EXPECT_TRUE(capture.contains("[CoreHID] trotzdem im Systemlog"));
        EXPECT_TRUE(capture.contains("[HIDLog] Datei-Log open-Fehler 1/5")) << kind;
        EXPECT_FALSE(log->currentURL());
        log.reset();
    }
    fs::remove_all(dir);
    auto log = make();
    log->log("privat", false);
    log->flushAndWait();
    struct stat st {};
    ASSERT_EQ(::stat(file("2026-03-07").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HIDDiagnosticsLogTest, PrunesDatedFilesOlderThanAWeekOnly) {
    fs::create_directories(dir);
    for (const char* name : {"corehid-2026-02-20.log", "corehid-2026-02-20.1.log", "corehid-2026-03-01.log",
                             "corehid-notes.txt", "corehid-latest.log", "other.log"})
        std::ofstream(dir / name) << "x\n";
    auto log = make();
    log->log("start", false);
    log->flushAndWait();
    EXPECT_FALSE(fs::exists(dir / "corehid-2026-02-20.log"));
    EXPECT_FALSE(fs::exists(dir / "corehid-2026-02-20.1.log"));
    for (const char* kept : {"corehid-2026-03-01.log", "corehid-notes.txt", "corehid-latest.log", "other.log"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
}
