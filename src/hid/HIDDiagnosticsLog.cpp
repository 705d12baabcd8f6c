/*
 * Turns queued text lines into time-stamped records in a daily file and keeps working when the
 * disk refuses. log stamps a line on the calling thread and hands it to the serial queue, where
 * writeLine checks whether the open file still serves, reopens it if not, and sends header,
 * notices and text through writeRecord. Failures to open or write meet in recordFailure, which
 * closes the file and sets a waiting time, so a later writeLine starts again with openFile. The
 * shared State has no lock, so code that touches it must run on the queue.
 */
#include "hid/HIDDiagnosticsLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/XdgFolders.h"

namespace nw {
namespace fs = std::filesystem;
namespace Log = platform::Log;

namespace {

std::string errnoText(int err) { return std::strerror(err); }

std::tm localTime(double date) {
    // Rounding down instead of toward zero keeps times before 1970 in their own second: -0.5
    // becomes -1, not 0.
    const std::time_t secs = static_cast<std::time_t>(std::floor(date));
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm;
}

std::string dayString(double date) {
    const std::tm tm = localTime(date);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string timeStamp(double date) {
    // Whole milliseconds, truncated; a microsecond of slack keeps 12:00:00.25 from reading as .249.
    const auto totalMillis = static_cast<std::int64_t>(std::floor(date * 1000.0 + 1e-3));
    // Rounds down for negative totals too, so millis stays within 0 to 999: a total of -1 gives
    // second -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const std::int64_t secs = totalMillis >= 0 ? totalMillis / 1000 : (totalMillis - 999) / 1000;
    const int millis = static_cast<int>(totalMillis - secs * 1000);
    const std::tm tm = localTime(static_cast<double>(secs));
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, millis);
    return out;
}

// "yyyy-MM-dd" as that day's local midnight; nothing when the text is no such date.
std::optional<double> parseDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Checked digit by digit because atoi would accept signs and blanks and stop quietly at a
    // letter.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::atoi(text.substr(0, 4).c_str()) - 1900;
    tm.tm_mon = std::atoi(text.substr(5, 2).c_str()) - 1;
    tm.tm_mday = std::atoi(text.substr(8, 2).c_str());
    // Lets mktime find out for itself whether summer time applies on that day.
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) return std::nullopt;
    // mktime shifts an impossible date instead of refusing it: 2023-02-30 comes back as 2 March.
    // Comparing month and day with the values kept here turns such text away.
    const int month = tm.tm_mon, mday = tm.tm_mday;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_mon != month || tm.tm_mday != mday) return std::nullopt;
    return static_cast<double>(t);
}

}  // namespace

// ---- real files --------------------------------------------------------------------------

std::optional<std::string> DiagnosticsLogFiles::createDirectories(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return ec.message();
    if (!fs::is_directory(dir, ec)) return std::string("Not a directory");
    return std::nullopt;
}

// Only a regular file is written: a FIFO nobody reads would hold the opening (and every quit
// waiting for the log) without end, a device would take the lines. The file is its user's alone:
// it names the documents opened and the applications used.
std::optional<std::string> DiagnosticsLogFiles::openForAppend(const fs::path& file, int& fd) {
    // O_NONBLOCK makes a FIFO without a reader fail at once with ENXIO; one that has a reader does
    // open and is turned away by the fstat check below. The mode 0600 counts only when the file is
    // created here, an existing file keeps its permissions.
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return errno == ENXIO ? std::string("Not a regular file") : errnoText(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return std::string("Not a regular file");
    }
    (void)::fcntl(fd, F_SETFL, O_APPEND);  // writes wait for the disk again
    return std::nullopt;
}

// Loops because the system may take fewer bytes than offered: if 60 of 100 are accepted, the next
// round offers the other 40. A signal just repeats the round. An error can therefore leave the
// first part of a record in the file.
std::optional<std::string> DiagnosticsLogFiles::write(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errnoText(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

// rename replaces an existing target in one step but cannot cross file systems; rotate passes two
// names in the same folder.
std::optional<std::string> DiagnosticsLogFiles::move(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errnoText(errno);
    return std::nullopt;
}

// ---- the log -----------------------------------------------------------------------------

struct HIDDiagnosticsLog::State {
    // -1 while no file is open; writeLine takes that as the sign to open one.
    int fd = -1;
    std::string currentDay;
    std::optional<fs::path> currentURL;
    // Size of the open file, including what it held before it was opened; compared with
    // rotationBytes.
    std::int64_t bytesWritten = 0;
    // Belongs to the open file, not to the process: openFile clears it, so a new day, a rotation
    // or a reopening brings another header line.
    bool headerWritten = false;
    bool fileDisabled = false;
    // Until this time lines are dropped without touching the disk. Cleared by the next record
    // written, not by a mere opening.
    std::optional<double> retryAfter;
    int consecutiveFailures = 0;
    int droppedLines = 0;
    std::optional<std::string> lastError;
    // Stops further rotation attempts after a failed rename, which would otherwise be repeated
    // with each line over the limit. A new day clears it.
    bool rotationFailed = false;
    double nextExistenceCheck = -INFINITY;
};

fs::path HIDDiagnosticsLog::directory() {
    static const fs::path dir = platform::XdgFolders::stateHome() / "Nibwise" / "Logs";
    return dir;
}

bool HIDDiagnosticsLog::configuredForProcess() {
    const std::string id = platform::Bundle::main().identifier;
    return id.rfind("com.quorvale.", 0) == 0 && std::getenv("HIDLOG_DISABLE") == nullptr;
}

HIDDiagnosticsLog& HIDDiagnosticsLog::shared() {
    // Created on first use and never deleted, so code that still logs while the process ends finds
    // it alive.
    static HIDDiagnosticsLog* instance = new HIDDiagnosticsLog(Options{
        configuredForProcess(), directory(),
        [] { return platform::UserDefaults::standard().boolForKey("useHIDVirtualDevice"); }, {}});
    return *instance;
}

HIDDiagnosticsLog::HIDDiagnosticsLog(Options options)
    : configured_(options.configured),
      directory_(std::move(options.directory)),
      useHIDVirtualDevice_(std::move(options.useHIDVirtualDevice)),
      files_(options.files ? std::move(options.files) : std::make_shared<DiagnosticsLogFiles>()),
      state_(std::make_unique<State>()),
      queue_("com.quorvale.nibwise.hidlog") {}

HIDDiagnosticsLog::~HIDDiagnosticsLog() {
    // The follower goes first, so that no further platform line is queued through this object. The
    // sync below then waits behind the lines already queued before it closes the file.
    if (following_) platform::Log::setLineFollower({}, {});
    queue_.sync([this] {
        flush();
        closeHandle();
    });
}

void HIDDiagnosticsLog::log(std::string text, bool force) {
    if (!force && !configured_) return;
    // Taken before queueing, so a line delayed behind slow disk work still carries the time it was
    // logged, and also goes into the file of that day.
    const double date = platform::Clock::current().wallTime();
    queue_.async([this, text = std::move(text), force, date] {
        if (force) Log::notice(text);
        if (configured_) writeLine(text, date);
    });
}

void HIDDiagnosticsLog::followPlatformLines(std::vector<std::string> tags) {
    // The line has reached the system log already: the file only.
    following_ = true;
    platform::Log::setLineFollower(std::move(tags), [this](const std::string& line) { log(line, false); });
}

void HIDDiagnosticsLog::flush() {
    if (state_->fd >= 0) ::fsync(state_->fd);
}

void HIDDiagnosticsLog::flushAndWait() {
    queue_.sync([this] { flush(); });
}

std::optional<fs::path> HIDDiagnosticsLog::currentURL() {
    std::optional<fs::path> url;
    queue_.sync([&] { url = state_->currentURL; });
    return url;
}

std::optional<std::string> HIDDiagnosticsLog::lastError() {
    std::optional<std::string> error;
    queue_.sync([&] { error = state_->lastError; });
    return error;
}

void HIDDiagnosticsLog::closeHandle() {
    if (state_->fd >= 0) ::close(state_->fd);
    state_->fd = -1;
}

// Asks for the useHIDVirtualDevice setting anew for each header; an empty callback counts as 0.
std::string HIDDiagnosticsLog::headerLine() const {
    const platform::BundleInfo bundle = platform::Bundle::main();
    const bool virtualDevice = useHIDVirtualDevice_ && useHIDVirtualDevice_();
    return "=== Session start: Nibwise " + (bundle.shortVersion.empty() ? std::string("?") : bundle.shortVersion) +
           " (" + (bundle.version.empty() ? std::string("?") : bundle.version) + "), " +
           platform::operatingSystemVersionString() + ", pid " + std::to_string(::getpid()) +
           ", useHIDVirtualDevice=" + (virtualDevice ? "1" : "0");
}

// Writes in a fixed order: header, notice of a vanished file, notice of dropped lines, then the
// text. The first record that fails ends the call and the text counts as dropped; it is not kept
// for a later try.
void HIDDiagnosticsLog::writeLine(const std::string& text, double date) {
    State& s = *state_;
    if (s.fileDisabled) return;
    const std::string day = dayString(date);
    if (day != s.currentDay) s.rotationFailed = false;
    const bool vanished = existenceCheckSaysVanished(date);
    // Copied now because a header written successfully below clears lastError, and the notice
    // about dropped lines still has to name the cause.
    const std::optional<std::string> errorBefore = s.lastError;

    // A new day, a closed file or a vanished one leads to opening. The waiting time is tested only
    // here, since a failure always closes the file.
    if (!(day == s.currentDay && s.fd >= 0 && !vanished)) {
        if (s.retryAfter && date < *s.retryAfter) {
            ++s.droppedLines;
            return;
        }
        openFile(day, date);
        if (s.fd < 0) {
            ++s.droppedLines;
            return;
        }
        // End a line that a failure may have cut off; its own failure does not matter.
        if (s.droppedLines > 0) (void)files_->write(s.fd, "\n");
    }
    if (!s.headerWritten) {
        s.headerWritten = true;
        if (!writeRecord(headerLine(), date)) {
            ++s.droppedLines;
            return;
        }
    }
    if (vanished && !writeRecord("=== Log-Datei war verschwunden (gelöscht/verschoben), neu angelegt", date)) {
        ++s.droppedLines;
        return;
    }
    if (s.droppedLines > 0) {
        const int n = s.droppedLines;
        // Reset before the notice is written and put back if that fails, plus one for the current
        // text: with 3 lines dropped before, the count becomes 4.
        s.droppedLines = 0;
        const std::string notice = "=== Log fortgesetzt: " + std::to_string(n) + " Zeilen verworfen (letzter Fehler: " +
                                   errorBefore.value_or("?") + ")";
        if (!writeRecord(notice, date)) {
            s.droppedLines = n + 1;
            return;
        }
    }
    if (!writeRecord(text, date)) {
        ++s.droppedLines;
        return;
    }
    // Tested after writing, so a file can pass the limit by its last records but no record is
    // split between two files.
    if (s.fd >= 0 && s.bytesWritten > rotationBytes && !s.rotationFailed) rotate(date);
}

// A file deleted or renamed under an open descriptor still accepts writes, so its path has to be
// looked up. This happens at most once a second to spare the disk a query per line.
bool HIDDiagnosticsLog::existenceCheckSaysVanished(double date) {
    State& s = *state_;
    if (!s.currentURL || s.fd < 0 || date < s.nextExistenceCheck) return false;
    s.nextExistenceCheck = date + 1.0;
    std::error_code ec;
    return !fs::exists(*s.currentURL, ec);
}

// Day, path and size are taken over only after the opening succeeded. On failure fd stays -1,
// which is how writeLine learns of it.
void HIDDiagnosticsLog::openFile(const std::string& day, double date) {
    State& s = *state_;
    closeHandle();
    s.headerWritten = false;
    if (auto err = files_->createDirectories(directory_)) {
        recordFailure("open", *err, date);
        return;
    }
    const fs::path url = directory_ / ("corehid-" + day + ".log");
    int fd = -1;
    if (auto err = files_->openForAppend(url, fd)) {
        recordFailure("open", *err, date);
        return;
    }
    // A file opened for appending starts at offset 0, so seeking to the end yields the size
    // already there. Without it a restart would begin counting toward the rotation limit from
    // zero.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    s.bytesWritten = end < 0 ? 0 : static_cast<std::int64_t>(end);
    s.fd = fd;
    s.currentDay = day;
    s.currentURL = url;
    s.nextExistenceCheck = date + 1.0;
    prune();
}

// Needs an open file. One successful record ends a run of failures, so only failures in a row
// count toward switching off; on failure the file is already closed when this returns.
bool HIDDiagnosticsLog::writeRecord(const std::string& text, double date) {
    State& s = *state_;
    const std::string record = timeStamp(date) + " " + platform::Log::oneLine(text) + "\n";
    if (auto err = files_->write(s.fd, record)) {
        recordFailure("write", *err, date);
        return false;
    }
    s.bytesWritten += static_cast<std::int64_t>(record.size());
    s.consecutiveFailures = 0;
    s.lastError.reset();
    s.retryAfter.reset();
    return true;
}

// Renames corehid-2024-05-01.log to corehid-2024-05-01.1.log and opens a fresh file under the old
// name. An earlier .1.log of that day is removed first, so one older part per day remains.
void HIDDiagnosticsLog::rotate(double date) {
    State& s = *state_;
    if (!s.currentURL) return;
    closeHandle();
    fs::path rotated = *s.currentURL;
    rotated.replace_extension("1.log");
    std::error_code ec;
    fs::remove(rotated, ec);
    if (auto err = files_->move(*s.currentURL, rotated)) {
        s.rotationFailed = true;
        Log::error("[HIDLog] Größenrotation fehlgeschlagen, Datei wächst bis zum Tageswechsel weiter (" + *err + ")");
        openFile(s.currentDay, date);
        // The same file goes on after the failed rename, so it needs no second header.
        if (s.fd >= 0) s.headerWritten = true;
        return;
    }
    openFile(s.currentDay, date);
}

void HIDDiagnosticsLog::recordFailure(const char* operation, const std::string& error, double date) {
    State& s = *state_;
    closeHandle();
    ++s.consecutiveFailures;
    s.lastError = std::string(operation) + ": " + error;
    // With a limit of 5, failures 1 to 4 each set a wait of 60 s: one at second 100 drops lines
    // until second 160. The fifth switches the file log off for the life of this object.
    if (s.consecutiveFailures < maximumFailures) {
        s.retryAfter = date + retrySeconds;
        char line[512];
        std::snprintf(line, sizeof line, "[HIDLog] Datei-Log %s-Fehler %d/%d, neuer Versuch in %.0f s (%s)", operation,
                      s.consecutiveFailures, maximumFailures, retrySeconds, error.c_str());
        Log::error(line);
        return;
    }
    s.fileDisabled = true;
    s.currentURL.reset();
    Log::error("[HIDLog] Datei-Log endgültig abgeschaltet nach " + std::to_string(s.consecutiveFailures) +
               " Fehlschlägen (" + operation + ": " + error + ")");
}

// Runs after each successful opening. The age comes from the day in the name, not from the file's
// own times: on 10 May at 15:00 the cutoff is 3 May 15:00, so the file of 3 May goes and that of 4
// May stays.
void HIDDiagnosticsLog::prune() {
    std::error_code ec;
    fs::directory_iterator it(directory_, ec);
    if (ec) return;
    const double cutoff = platform::Clock::current().wallTime() - pruneAgeSeconds;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("corehid-", 0) != 0) continue;
        // The ten characters after the prefix, so rotated .1.log files age the same way. A name
        // without a valid date there is left alone.
        const auto day = parseDay(name.substr(8, 10));
        if (day && *day < cutoff) {
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    }
}

void hidLog(std::string line) { HIDDiagnosticsLog::shared().log(std::move(line), true); }

}  // namespace nw
