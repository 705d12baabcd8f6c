#include "recording/RecordingEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace nw {

namespace {

platform::DateTime now() {
    const std::chrono::duration<double> sinceEpoch(platform::wallClockTime());
    return platform::DateTime(std::chrono::duration_cast<platform::DateTime::duration>(sinceEpoch));
}

// Milliseconds between two nanosecond times; 0 when negative or not a number.
double millisBetween(double laterNanos, double earlierNanos) {
    const double ms = (laterNanos - earlierNanos) / 1e6;
    return (std::isnan(ms) || ms < 0) ? 0 : ms;
}

std::filesystem::path dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share";
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

// What tells one version of a file from another without reading it. An atomic replace gives a
// new inode, a write in place a new change time (which no one can set back), so a file rewritten
// within the same tick of the modification time and at the same size is still seen as changed.
struct FileStamp {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanos = 0;
    std::int64_t changedNanos = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::optional<FileStamp> regularFileStamp(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    constexpr std::int64_t nanosPerSecond = 1000000000;
    return FileStamp{static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * nanosPerSecond + info.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(info.st_ctim.tv_sec) * nanosPerSecond + info.st_ctim.tv_nsec};
}

// The outcome of the last reading of each file of the recordings folder (unusable files too, so
// that they are not read again either), so that listing unchanged files costs a folder scan.
struct ListedFile {
    FileStamp stamp;
    std::optional<RecordingItem> item;  // none: the file is not a usable recording
};

struct ListingCache {
    std::mutex lock;
    std::filesystem::path folder;  // another folder (XDG_DATA_HOME changed) starts over
    std::unordered_map<std::string, ListedFile> files;
};

ListingCache& listingCache() {
    static ListingCache* cache = new ListingCache();
    return *cache;
}

std::optional<RecordingItem> itemOf(const std::filesystem::path& file) {
    auto session = RecordingEngine::readSession(file);
    if (!session) return std::nullopt;
    return RecordingItem{file,
                         std::move(session->name),
                         session->createdAt,
                         session->mode,
                         static_cast<std::int64_t>(session->strokes.size()),
                         static_cast<std::int64_t>(session->sampleCount())};
}

}  // namespace

RecordingEngine& RecordingEngine::shared() {
    static RecordingEngine* engine = new RecordingEngine();
    return *engine;
}

RecordingEngine::RecordingEngine() { currentStrokeSamples.reserve(reservedSampleCapacity); }

void RecordingEngine::post() const { platform::NotificationCenter::shared().post(didChangeNotification); }

// ---- recording ------------------------------------------------------------------------------------

void RecordingEngine::startRecording(RecordMode mode) {
    if (isRecording) return;
    if (stampArmed) clearReplay();
    recordMode = mode;
    recordedStrokes.clear();
    currentStrokeSamples.clear();
    strokeInProgress = false;
    havePreviousStrokeEnd = false;
    isRecording = true;
    post();
}

void RecordingEngine::beginStroke(double timestampNanos) {
    if (!isRecording || strokeInProgress) return;
    currentStrokeSamples.clear();
    strokeInProgress = true;
    currentStrokeStartNanos = timestampNanos;
    lastSampleTimestampNanos = timestampNanos;
}

void RecordingEngine::appendSample(RecordedSample sample, double timestampNanos) {
    if (!isRecording || !strokeInProgress) return;
    sample.dtMillis = currentStrokeSamples.empty() ? 0 : millisBetween(timestampNanos, lastSampleTimestampNanos);
    lastSampleTimestampNanos = timestampNanos;
    currentStrokeSamples.push_back(sample);
}

void RecordingEngine::storeOpenStroke() {
    RecordedStroke stroke;
    stroke.gapMillisBefore = havePreviousStrokeEnd ? millisBetween(currentStrokeStartNanos, lastStrokeEndNanos) : 0;
    stroke.samples.assign(currentStrokeSamples.begin(), currentStrokeSamples.end());
    recordedStrokes.push_back(std::move(stroke));
    lastStrokeEndNanos = lastSampleTimestampNanos;
    havePreviousStrokeEnd = true;
}

void RecordingEngine::endStroke() {
    if (!isRecording || !strokeInProgress) return;
    strokeInProgress = false;
    if (currentStrokeSamples.empty()) return;
    storeOpenStroke();
    currentStrokeSamples.clear();
}

StopRecordingResult RecordingEngine::stopRecordingAndSave() {
    StopRecordingResult result;
    if (!isRecording) return result;
    if (strokeInProgress && !currentStrokeSamples.empty()) storeOpenStroke();
    strokeInProgress = false;
    isRecording = false;
    std::vector<RecordedStroke> strokes = std::move(recordedStrokes);
    recordedStrokes.clear();
    currentStrokeSamples.clear();
    // Older recordings first, so that they keep the names of their own stop times.
    retryUnsavedSessions();
    if (strokes.empty()) {
        result.status = StopRecordingResult::Status::NothingRecorded;
        post();
        return result;
    }

    RecordedSession session;
    session.version = RecordedSession::currentVersion;
    session.mode = recordMode;
    session.strokes = std::move(strokes);
    session.createdAt = now();
    session.name = uniqueSessionName(recordMode);
    try {
        result.file = writeSession(session);
        result.status = StopRecordingResult::Status::Saved;
        result.session = std::move(session);
    } catch (const std::exception& e) {
        result.status = StopRecordingResult::Status::WriteFailed;
        result.error = e.what();
        platform::Log::error("[Recording] Aufnahme \"" + session.name +
                             "\" konnte nicht gespeichert werden, sie bleibt im Speicher: " + result.error);
        unsavedSessions_.push_back(std::move(session));
    }
    post();
    return result;
}

std::size_t RecordingEngine::saveUnsavedSessions() {
    if (retryUnsavedSessions()) post();
    return unsavedSessions_.size();
}

bool RecordingEngine::retryUnsavedSessions() {
    if (unsavedSessions_.empty()) return false;
    std::vector<RecordedSession> stillUnsaved;
    bool savedAny = false;
    for (auto& session : unsavedSessions_) {
        // Another recording may have taken the name since.
        if (std::filesystem::exists(fileForSessionName(session.name))) {
            std::string base = session.name;
            for (int n = 2; std::filesystem::exists(fileForSessionName(session.name)); ++n)
                session.name = base + "_" + std::to_string(n);
        }
        try {
            writeSession(session);
            savedAny = true;
        } catch (const std::exception& e) {
            platform::Log::error("[Recording] Aufnahme \"" + session.name +
                                 "\" konnte wieder nicht gespeichert werden: " + e.what());
            stillUnsaved.push_back(std::move(session));
        }
    }
    unsavedSessions_ = std::move(stillUnsaved);
    return savedAny;
}

// ---- the held session -----------------------------------------------------------------------------

namespace {

std::optional<RecordedSession> newestSession(const std::vector<RecordingItem>& items, std::optional<RecordMode> mode) {
    for (const RecordingItem& item : items) {
        if (mode && item.mode != *mode) continue;
        return RecordingEngine::readSession(item.url);
    }
    return std::nullopt;
}

// Runs `read` on the reader thread and hands its result to `done` on the main queue.
template <class Result>
void inBackground(std::function<Result()> read, std::function<void(Result)> done) {
    RecordingEngine::readerQueue().async([read = std::move(read), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(read());
        platform::MainQueue::async([result, done = std::move(done)] { done(std::move(*result)); });
    });
}

}  // namespace

std::optional<RecordedSession> RecordingEngine::loadSession(std::optional<RecordMode> mode) const {
    return newestSession(listRecordings(), mode);
}

platform::DispatchQueue& RecordingEngine::readerQueue() {
    static platform::DispatchQueue* queue = new platform::DispatchQueue("nw.recordings");  // lives as long as the process
    return *queue;
}

void RecordingEngine::loadSessionInBackground(std::optional<RecordMode> mode,
                                              std::function<void(std::optional<RecordedSession>)> done) {
    inBackground<std::optional<RecordedSession>>(
        [folder = recordingsDirectory(), mode] { return newestSession(listRecordingsIn(folder), mode); },
        std::move(done));
}

void RecordingEngine::listRecordingsInBackground(std::function<void(std::vector<RecordingItem>)> done) {
    inBackground<std::vector<RecordingItem>>([folder = recordingsDirectory()] { return listRecordingsIn(folder); },
                                             std::move(done));
}

void RecordingEngine::readSessionInBackground(std::filesystem::path file,
                                              std::function<void(std::optional<RecordedSession>)> done) {
    inBackground<std::optional<RecordedSession>>([file = std::move(file)] { return readSession(file); },
                                                 std::move(done));
}

void RecordingEngine::setReplaySession(const RecordedSession& session, bool armed) {
    if (session.strokes.empty() || isRecording) return;
    replaySession = session;
    stampArmed = armed;
    post();
}

void RecordingEngine::clearReplay() {
    if (!stampArmed && !replaySession) return;
    replaySession.reset();
    stampArmed = false;
    post();
}

void RecordingEngine::deleteRecording(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    post();
}

// ---- files ----------------------------------------------------------------------------------------

std::filesystem::path RecordingEngine::recordingsDirectory() {
    const std::filesystem::path dir = dataHome() / "Nibwise" / "Recordings";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string RecordingEngine::defaultSessionName(RecordMode mode) {
    const std::time_t t = static_cast<std::time_t>(std::floor(platform::wallClockTime()));
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return std::string(rawValue(mode)) + "_" + stamp;
}

std::string RecordingEngine::sanitizedFileName(std::string_view name) {
    static constexpr std::string_view forbidden = "/\\:?%*|\"<>";
    std::string out(name);
    for (char& c : out)
        if (forbidden.find(c) != std::string_view::npos) c = '_';
    return out.empty() ? "recording" : out;
}

std::filesystem::path RecordingEngine::fileForSessionName(std::string_view name) {
    return recordingsDirectory() / (sanitizedFileName(name) + "." + fileExtension);
}

std::string RecordingEngine::uniqueSessionName(RecordMode mode) {
    const std::string base = defaultSessionName(mode);
    std::string name = base;
    for (int n = 2; std::filesystem::exists(fileForSessionName(name)); ++n) name = base + "_" + std::to_string(n);
    return name;
}

std::filesystem::path RecordingEngine::writeSession(const RecordedSession& session) {
    const std::string text = session.encodeFileText();
    if (text.size() > maxFileBytes)
        throw std::length_error("the recording would take " + std::to_string(text.size()) + " bytes, more than the " +
                                std::to_string(maxFileBytes) + " a recording file may take");
    const std::filesystem::path file = fileForSessionName(session.name);
    platform::writeFileAtomicallyOrThrow(file, text);
    return file;
}

std::optional<RecordedSession> RecordingEngine::readSession(const std::filesystem::path& file) {
    // Only regular files (a folder named like a recording is not one); the size comes from the
    // file system, not from seeking, and a file that cannot be held in memory is not usable.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    if (size > maxFileBytes) {
        platform::Log::error("[Recording] " + file.filename().string() + ": " + std::to_string(size) +
                             " Bytes, mehr als eine Aufnahme haben kann (" + std::to_string(maxFileBytes) +
                             "), nicht gelesen");
        return std::nullopt;
    }
    std::string text;
    try {
        text.resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    std::optional<RecordedSession> session;
    try {
        session = RecordedSession::decodeFileText(text);
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory while decoding
    }
    if (!session || session->version >= 3) return std::nullopt;
    if (session->repairVersion1Timing())
        platform::Log::info("[Recording] " + file.filename().string() +
                            ": Version-1-Timing repariert (dtMillis \u00d71000 \u2014 Wacom-\u00b5s-Bug vor 2026-09-16)");
    return session;
}

std::vector<RecordingItem> RecordingEngine::listRecordings() { return listRecordingsIn(recordingsDirectory()); }

std::vector<RecordingItem> RecordingEngine::listRecordingsIn(const std::filesystem::path& folder) {
    std::vector<RecordingItem> items;
    auto& cache = listingCache();
    std::lock_guard guard(cache.lock);
    if (cache.folder != folder) {
        cache.files.clear();
        cache.folder = folder;
    }
    std::unordered_map<std::string, ListedFile> seen;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        cache.files.clear();
        return items;
    }
    const std::string extension = std::string(".") + fileExtension;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::filesystem::path& path = it->path();
        const std::string filename = path.filename().string();
        if (filename.empty() || filename.front() == '.') continue;
        if (path.extension() != extension) continue;
        const auto stamp = regularFileStamp(path);
        if (!stamp) continue;
        ListedFile listed;
        if (auto known = cache.files.find(filename); known != cache.files.end() && known->second.stamp == *stamp)
            listed = std::move(known->second);
        else
            listed = ListedFile{*stamp, itemOf(path)};
        if (listed.item) items.push_back(*listed.item);
        seen.emplace(filename, std::move(listed));
    }
    cache.files = std::move(seen);  // removed files are forgotten
    std::sort(items.begin(), items.end(),
              [](const RecordingItem& a, const RecordingItem& b) { return a.createdAt > b.createdAt; });
    return items;
}

}  // namespace nw
