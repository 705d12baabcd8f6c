#include "recording/RecordingEngine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/XdgFolders.h"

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

// Set while the program ends: the recorder's thread drops the reads not yet started and breaks
// off the one in progress (its result is not used).
std::atomic<bool> readsStopping{false};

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
    std::string folderError;  // why the folder could not be listed last time; empty when it could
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

void RecordingEngine::post() const {
    if (announcesChanges) platform::NotificationCenter::shared().post(didChangeNotification);
}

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

// A stopped recording's file being written on the recorder's thread. The thread fills in the
// outcome; the main thread reads it only after the hand-back to the main queue or the thread's end.
struct RecordingEngine::WriteJob {
    RecordingEngine* engine = nullptr;  // none once the engine is gone (main thread)
    // Kept recordings tried again first, each under a name settled on the main thread; those that
    // still fail stay here with the reason, the others go.
    struct Retry {
        RecordedSession session;
        std::filesystem::path file;
        std::string error;
    };
    std::vector<Retry> retries;
    bool hasSession = false;            // the stopped recording's own file is written too
    RecordedSession session;            // moved out when it was written
    std::filesystem::path file;
    StopRecordingResult result;
    bool completed = false;  // taken in by the engine
    std::function<void(const StopRecordingResult&)> done;
};

RecordingEngine::~RecordingEngine() {
    for (auto& job : pendingWrites_) job->engine = nullptr;
}

std::optional<RecordedSession> RecordingEngine::endRecording() {
    if (strokeInProgress && !currentStrokeSamples.empty()) storeOpenStroke();
    strokeInProgress = false;
    isRecording = false;
    std::vector<RecordedStroke> strokes = std::move(recordedStrokes);
    recordedStrokes.clear();
    currentStrokeSamples.clear();
    if (strokes.empty()) return std::nullopt;
    RecordedSession session;
    session.version = RecordedSession::currentVersion;
    session.mode = recordMode;
    session.strokes = std::move(strokes);
    session.createdAt = now();
    session.name = uniqueSessionName(recordMode);
    return session;
}

StopRecordingResult RecordingEngine::stopRecordingAndSave() {
    StopRecordingResult result;
    if (!isRecording) return result;
    // Older recordings first, so that they keep the names of their own stop times.
    retryUnsavedSessions();
    std::optional<RecordedSession> session = endRecording();
    if (!session) {
        result.status = StopRecordingResult::Status::NothingRecorded;
        post();
        return result;
    }
    try {
        result.file = writeSession(*session);
        result.status = StopRecordingResult::Status::Saved;
        result.session = std::move(session);
    } catch (const std::exception& e) {
        result.status = StopRecordingResult::Status::WriteFailed;
        result.error = e.what();
        keepUnsaved(std::move(*session), result.error);
    }
    post();
    return result;
}

void RecordingEngine::stopRecordingAndSaveInBackground(std::function<void(const StopRecordingResult&)> done) {
    if (!isRecording) {
        if (done) done({});
        return;
    }
    // The kept recordings are written again on the recorder's thread too (each may take seconds
    // to encode), older first: their names are settled here, before the new one takes its own.
    auto job = std::make_shared<WriteJob>();
    job->engine = this;
    pendingWrites_.push_back(job);
    for (auto& kept : unsavedSessions_) {
        WriteJob::Retry retry{std::move(kept), {}, {}};
        retry.file = freeFileFor(retry.session);
        job->retries.push_back(std::move(retry));
    }
    unsavedSessions_.clear();
    std::optional<RecordedSession> session = endRecording();
    if (session) {
        job->hasSession = true;
        job->file = fileForSessionName(session->name);
        job->session = std::move(*session);
        job->done = std::move(done);
    }
    if (!session && job->retries.empty()) {
        pendingWrites_.pop_back();
    } else {
        // Queued before the announcement: the listing that it starts is read after the files are there.
        readerQueue().async([job] {
            for (auto& retry : job->retries) {
                try {
                    writeSessionTo(retry.session, retry.file);
                } catch (const std::exception& e) {
                    retry.error = e.what();
                }
            }
            if (job->hasSession) {
                try {
                    writeSessionTo(job->session, job->file);
                    job->result.status = StopRecordingResult::Status::Saved;
                    job->result.file = job->file;
                } catch (const std::exception& e) {
                    job->result.status = StopRecordingResult::Status::WriteFailed;
                    job->result.error = e.what();
                }
            }
            platform::MainQueue::async([job] {
                if (job->engine) job->engine->completeWrite(job);
            });
        });
    }
    post();
    if (!session) {
        StopRecordingResult result;
        result.status = StopRecordingResult::Status::NothingRecorded;
        if (done) done(result);
    }
}

void RecordingEngine::completeWrite(const std::shared_ptr<WriteJob>& job) {
    if (job->completed) return;
    job->completed = true;
    std::erase(pendingWrites_, job);
    // Still unsaved, in their order: before the recording stopped with them.
    std::vector<RecordedSession> stillUnsaved;
    for (auto& retry : job->retries) {
        if (retry.error.empty()) continue;
        platform::Log::error("[Recording] Aufnahme \"" + retry.session.name +
                             "\" konnte wieder nicht gespeichert werden: " + retry.error);
        saveFailure_ = retry.error;
        stillUnsaved.push_back(std::move(retry.session));
    }
    unsavedSessions_.insert(unsavedSessions_.begin(), std::make_move_iterator(stillUnsaved.begin()),
                            std::make_move_iterator(stillUnsaved.end()));
    if (job->hasSession) {
        if (job->result.saved())
            job->result.session = std::move(job->session);
        else
            keepUnsaved(std::move(job->session), job->result.error);
    }
    if (unsavedSessions_.empty()) saveFailure_.clear();
    post();
    if (job->done) job->done(job->result);
}

void RecordingEngine::keepUnsaved(RecordedSession session, const std::string& error) {
    platform::Log::error("[Recording] Aufnahme \"" + session.name +
                         "\" konnte nicht gespeichert werden, sie bleibt im Speicher: " + error);
    saveFailure_ = error.empty() ? std::string("the file could not be written") : error;
    unsavedSessions_.push_back(std::move(session));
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
        freeFileFor(session);
        try {
            writeSession(session);
            savedAny = true;
        } catch (const std::exception& e) {
            platform::Log::error("[Recording] Aufnahme \"" + session.name +
                                 "\" konnte wieder nicht gespeichert werden: " + e.what());
            saveFailure_ = e.what();
            stillUnsaved.push_back(std::move(session));
        }
    }
    unsavedSessions_ = std::move(stillUnsaved);
    if (unsavedSessions_.empty()) saveFailure_.clear();
    return savedAny;
}

std::vector<std::filesystem::path> RecordingEngine::setAsideFolders() {
    std::vector<std::filesystem::path> folders{platform::XdgFolders::stateHome() / "Nibwise" / "Unsaved Recordings"};
    // Only an absolute one, as every XDG folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        folders.push_back(std::filesystem::path(runtime) / "Nibwise" / "Unsaved Recordings");
    return folders;
}

namespace {

// A file of the folder that no file there has yet: `stem`.nwrec, else `stem`_2.nwrec and so on.
std::filesystem::path freeFileIn(const std::filesystem::path& folder, const std::string& stem) {
    const std::string extension = std::string(".") + RecordingEngine::fileExtension;
    std::filesystem::path file = folder / (stem + extension);
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(file, ec)); ++n)
        file = folder / (stem + "_" + std::to_string(n) + extension);
    return file;
}

}  // namespace

std::size_t RecordingEngine::setAsideUnsavedSessions() {
    std::vector<RecordedSession> lost;
    for (RecordedSession& session : unsavedSessions_) {
        std::string failures;
        bool kept = false;
        for (const auto& folder : setAsideFolders()) {
            try {
                std::error_code ec;
                std::filesystem::create_directories(folder, ec);
                const auto file = freeFileIn(folder, sanitizedFileName(session.name));
                writeSessionTo(session, file);
                platform::Log::error("[Recording] Aufnahme \"" + session.name + "\" abgelegt in " + file.string() +
                                     "; der nächste Start holt sie in den Aufnahmeordner");
                kept = true;
                break;
            } catch (const std::exception& e) {
                failures += std::string(failures.empty() ? "" : "; ") + e.what();
            }
        }
        if (!kept) {
            platform::Log::error("[Recording] Aufnahme \"" + session.name + "\" geht verloren, kein Ordner nimmt sie: " +
                                 failures);
            lost.push_back(std::move(session));
        }
    }
    unsavedSessions_ = std::move(lost);
    return unsavedSessions_.size();
}

std::size_t RecordingEngine::takeBackSetAsideRecordings() {
    std::size_t taken = 0;
    const std::string extension = std::string(".") + fileExtension;
    std::filesystem::path recordings;
    for (const auto& folder : setAsideFolders()) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != extension || it->path().filename().string().front() == '.') continue;
            // Only a file of its own: a link moved would list its target twice or lead nowhere.
            std::error_code kindError;
            if (std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), kindError)))
                files.push_back(it->path());
            else
                platform::Log::error("[Recording] " + it->path().string() +
                                     " ist keine Aufnahmedatei des Programms (keine gewöhnliche Datei); sie bleibt dort");
        }
        if (files.empty()) continue;
        if (recordings.empty()) recordings = recordingsDirectory();
        for (const auto& from : files) {
            const auto to = freeFileIn(recordings, from.stem().string());
            // A hard link takes no name already there; a folder on another file system (the
            // runtime folder) is copied instead.
            std::string failure;
            if (::link(from.c_str(), to.c_str()) != 0) {
                if (errno != EXDEV && errno != EPERM) {
                    failure = std::strerror(errno);
                } else {
                    std::ifstream in(from, std::ios::binary);
                    std::ostringstream bytes;
                    bytes << in.rdbuf();
                    const auto written = in ? platform::writeFileAtomically(to, bytes.str())
                                            : platform::AtomicFileResult{EIO, "nicht lesbar"};
                    if (!written) failure = written.message;
                }
            }
            if (!failure.empty()) {
                platform::Log::error("[Recording] Abgelegte Aufnahme " + from.string() +
                                     " nicht in den Aufnahmeordner geholt (" + failure + "); sie bleibt dort");
                continue;
            }
            if (std::filesystem::remove(from, ec); ec) {
                // Kept in both places, every start would take it back once more.
                std::error_code undone;
                std::filesystem::remove(to, undone);
                platform::Log::error("[Recording] Abgelegte Aufnahme " + from.string() +
                                     " nicht in den Aufnahmeordner geholt (ihr Ordner gibt sie nicht her: " +
                                     ec.message() + "); sie bleibt dort");
                continue;
            }
            platform::Log::notice("[Recording] Abgelegte Aufnahme " + from.string() + " in den Aufnahmeordner geholt: " +
                                  to.filename().string());
            ++taken;
        }
    }
    return taken;
}

void RecordingEngine::takeBackSetAsideRecordingsInBackground() {
    readerQueue().async([] {
        if (takeBackSetAsideRecordings() == 0) return;
        platform::MainQueue::async([] { platform::NotificationCenter::shared().post(didChangeNotification); });
    });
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
        if (readsStopping.load()) return;
        auto result = std::make_shared<Result>(read());
        if (readsStopping.load()) return;  // broken off: not a result
        platform::MainQueue::async([result, done = std::move(done)] { done(std::move(*result)); });
    });
}

}  // namespace

std::optional<RecordedSession> RecordingEngine::loadSession(std::optional<RecordMode> mode) const {
    return newestSession(listRecordings(), mode);
}

namespace {
// Main thread. Made on first use; ended (and joined) by finishBackgroundWork().
std::unique_ptr<platform::DispatchQueue>& readerQueueSlot() {
    static auto* slot = new std::unique_ptr<platform::DispatchQueue>();  // outlives every static destructor
    return *slot;
}
}  // namespace

platform::DispatchQueue& RecordingEngine::readerQueue() {
    auto& slot = readerQueueSlot();
    if (!slot) slot = std::make_unique<platform::DispatchQueue>("nw.recordings");
    return *slot;
}

void RecordingEngine::finishBackgroundWork() {
    if (auto& slot = readerQueueSlot()) {
        readsStopping = true;
        slot.reset();  // runs what is queued (reads return at once, writes finish), then joins
        readsStopping = false;
    }
    // The thread has ended: the outcomes of its writes are complete, whether or not their
    // hand-back to the main queue has run (after the main loop it never would).
    while (!pendingWrites_.empty()) completeWrite(pendingWrites_.front());
}

bool RecordingEngine::isFinishingBackgroundWork() { return readsStopping.load(); }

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

std::optional<RecordedSession> RecordingEngine::stampToArm(const RecordedSession& session) {
    RecordedSession stamp = session;
    std::erase_if(stamp.strokes, [](const RecordedStroke& stroke) { return stroke.samples.empty(); });
    if (stamp.strokes.empty()) {
        platform::Log::notice("[Recording] \"" + session.name + "\" hat keine Stiftprobe, nichts zu setzen; nicht scharf gestellt");
        return std::nullopt;
    }
    return stamp;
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

std::string RecordingEngine::deleteRecording(const std::filesystem::path& file) {
    // unlink, not remove: a folder that took the file's name is not the recording, and goes
    // nowhere (remove took an empty one).
    std::string failure;
    if (::unlink(file.c_str()) != 0)
        failure = errno == ENOENT ? std::string("the file is no longer there")
                  : errno == EISDIR ? std::string("a folder stands in its place")
                                    : std::string(std::strerror(errno));
    if (!failure.empty())
        platform::Log::error("[Recording] Aufnahme " + file.string() + " nicht gelöscht: " + failure);
    post();
    return failure;
}

// ---- files ----------------------------------------------------------------------------------------

std::filesystem::path RecordingEngine::recordingsDirectory() {
    const std::filesystem::path dir = platform::XdgFolders::dataHome() / "Nibwise" / "Recordings";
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

bool RecordingEngine::isNameTaken(const std::string& name) const {
    // A file still being written is not on the disk yet, and may already have this second's name.
    const auto file = fileForSessionName(name);
    // Anything standing there counts, a link too (even one that leads nowhere or to itself): the
    // write would replace it. Where the folder cannot be looked into, the name is free; the write
    // then fails and keeps the recording.
    const auto standing = [](const std::filesystem::path& path) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    };
    // A recording of that name in parts, its first part deleted, still holds its other parts' names.
    return standing(file) || standing(fileForSessionName(name + "_part2")) || std::any_of(pendingWrites_.begin(), pendingWrites_.end(), [&](const auto& job) {
               return (job->hasSession && job->file == file) ||
                      std::any_of(job->retries.begin(), job->retries.end(), [&](const auto& r) { return r.file == file; });
           });
}

std::string RecordingEngine::uniqueSessionName(RecordMode mode) const {
    const std::string base = defaultSessionName(mode);
    std::string name = base;
    for (int n = 2; isNameTaken(name); ++n) name = base + "_" + std::to_string(n);
    return name;
}

std::filesystem::path RecordingEngine::freeFileFor(RecordedSession& session) const {
    // Another recording may have taken the name since.
    const std::string base = session.name;
    for (int n = 2; isNameTaken(session.name); ++n) session.name = base + "_" + std::to_string(n);
    return fileForSessionName(session.name);
}

std::filesystem::path RecordingEngine::writeSession(const RecordedSession& session) {
    const std::filesystem::path file = fileForSessionName(session.name);
    writeSessionTo(session, file);
    return file;
}

namespace {

// The session's samples cut in two halves, each a session of its own: between strokes where
// there are several, else within its one stroke. Each half's first stroke has no gap before it,
// as the first stroke of every session, and a stroke's second half begins as a stroke does.
std::pair<RecordedSession, RecordedSession> halves(const RecordedSession& session) {
    RecordedSession first = session, second = session;
    first.strokes.clear();
    second.strokes.clear();
    if (session.strokes.size() >= 2) {
        const std::size_t half = session.sampleCount() / 2;
        std::size_t seen = 0;
        for (const RecordedStroke& stroke : session.strokes) {
            const bool early = first.strokes.empty() || (seen + stroke.samples.size() <= half &&
                                                         first.strokes.size() + 1 < session.strokes.size());
            (early && second.strokes.empty() ? first : second).strokes.push_back(stroke);
            seen += stroke.samples.size();
        }
    } else {
        const RecordedStroke& stroke = session.strokes.front();
        const auto middle = stroke.samples.begin() + static_cast<std::ptrdiff_t>(stroke.samples.size() / 2);
        first.strokes.push_back({{stroke.samples.begin(), middle}, stroke.gapMillisBefore});
        second.strokes.push_back({{middle, stroke.samples.end()}, 0});
        second.strokes.front().samples.front().dtMillis = 0;
    }
    second.strokes.front().gapMillisBefore = 0;
    return {std::move(first), std::move(second)};
}

// Writes `session` under `name` (the first part) or as the next part, cut in halves as long as
// its file would take more than `limit`; the files written are added to `written`.
void writeWithin(RecordedSession session, const std::string& name, const std::filesystem::path& file,
                 std::uintmax_t limit, std::vector<std::filesystem::path>& written) {
    const int part = static_cast<int>(written.size()) + 1;
    session.name = part == 1 ? name : name + "_part" + std::to_string(part);
    const std::string text = session.encodeFileText();
    if (text.size() <= limit) {
        // The parts follow the first file's name, which may differ from the session's (a set-aside
        // recording under a free name): named after the session, they replaced the parts of
        // another recording of that name.
        const std::filesystem::path target =
            part == 1 ? file
                      : file.parent_path() / (file.stem().string() + "_part" + std::to_string(part) + "." +
                                              RecordingEngine::fileExtension);
        platform::writeFileAtomicallyOrThrow(target, text);
        written.push_back(target);
        return;
    }
    if (session.sampleCount() < 2)
        throw std::length_error("a part of the recording would take " + std::to_string(text.size()) +
                                " bytes, more than the " + std::to_string(limit) + " a recording file may take");
    auto [first, second] = halves(session);
    writeWithin(std::move(first), name, file, limit, written);
    writeWithin(std::move(second), name, file, limit, written);
}

}  // namespace

std::vector<std::filesystem::path> RecordingEngine::writeSessionTo(const RecordedSession& session,
                                                                   const std::filesystem::path& file,
                                                                   std::uintmax_t limit) {
    std::vector<std::filesystem::path> written;
    try {
        writeWithin(session, session.name, file, limit, written);
    } catch (...) {
        // All or nothing: the session stays whole for the next try.
        std::error_code ec;
        for (const auto& part : written) std::filesystem::remove(part, ec);
        throw;
    }
    if (written.size() > 1)
        platform::Log::notice("[Recording] Aufnahme \"" + session.name + "\" größer als eine Datei fassen kann, in " +
                              std::to_string(written.size()) + " Teilen gespeichert");
    return written;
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
    // A file that is no usable recording is left as it is and said so: the list shows it no more,
    // and the log tells why.
    const auto unusable = [&](const std::string& why) {
        platform::Log::error("[Recording] " + file.filename().string() + ": " + why +
                             "; nicht in der Liste, die Datei bleibt unverändert");
        return std::nullopt;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return unusable(std::string("nicht lesbar (") + std::strerror(errno) + ")");
    // In pieces of 8 MB, so that a reader told to stop does so within one.
    constexpr std::size_t piece = std::size_t{8} << 20;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        if (readsStopping.load(std::memory_order_relaxed)) return std::nullopt;
        const std::size_t n = std::min(piece, text.size() - at);
        if (!in.read(text.data() + at, static_cast<std::streamsize>(n))) return unusable("nicht ganz lesbar");
    }
    std::optional<RecordedSession> session;
    try {
        session = RecordedSession::decodeFileText(text, &readsStopping);
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory while decoding
    }
    if (readsStopping.load(std::memory_order_relaxed)) return std::nullopt;
    if (!session) return unusable("keine lesbare Aufnahme (beschädigt oder unvollständig)");
    if (session->version >= 3)
        return unusable("Version " + std::to_string(session->version) + " einer neueren Programmversion");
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
        cache.folderError.clear();
    }
    std::unordered_map<std::string, ListedFile> seen;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        cache.files.clear();
        // Told once: the list is asked for at every change, and it stays empty until this ends.
        if (cache.folderError != ec.message()) {
            cache.folderError = ec.message();
            platform::Log::error("[Recording] Aufnahmeordner " + folder.string() + " nicht lesbar (" + ec.message() +
                                 "); keine Aufnahmen in der Liste");
        }
        return items;
    }
    cache.folderError.clear();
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
        // Broken off: the file may be usable after all; what is known stays as it was.
        if (readsStopping.load()) return {};
        if (listed.item) items.push_back(*listed.item);
        seen.emplace(filename, std::move(listed));
    }
    cache.files = std::move(seen);  // removed files are forgotten
    std::sort(items.begin(), items.end(),
              [](const RecordingItem& a, const RecordingItem& b) { return a.createdAt > b.createdAt; });
    return items;
}

}  // namespace nw
