#pragma once
// The one recorder of pen strokes, and the holder of the recording that is to be replayed or
// placed as a stamp. Main thread only; no lock.
//
// While a recording runs, the event-tap handlers call beginStroke(at:) at pen-down, appendSample()
// once per pen event and endStroke() at pen-up; stopRecordingAndSave() turns the strokes into a
// RecordedSession and writes its ".nwrec" file into the recordings folder (on the calling thread;
// stopRecordingAndSaveInBackground() writes it on the recorder's thread). Changes of the recording
// state, of the held session and of the files are announced with "RecordingEngineDidChange" on the
// default notification centre (no object):
//   startRecording      when a recording was started (after clearReplay's post if a stamp was armed)
//   stopRecordingAndSave  when a recording was running, after the write or when nothing was drawn
//   stopRecordingAndSaveInBackground  when a recording was running: at once (isSaving() is then
//                       true while a file is being written), and again when its write has ended
//   replay / armStamp   when the session was accepted
//   clearReplay         when something was held or armed
//   deleteRecording     always
// Nothing else posts.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DispatchQueue.h"
#include "recording/RecordedSession.h"
#include "recording/RecordingItem.h"

namespace nw {

// Outcome of stopping a recording. The session comes back only when its file was written: a
// caller that checks for a session must not report a lost recording as saved. A failed write keeps
// the session in the engine's unsavedSessions(), which later stops and the end of the program try
// again, so that nothing drawn is lost.
struct StopRecordingResult {
    enum class Status {
        NotRecording,     // no recording ran; nothing happened
        NothingRecorded,  // the recording ended without a stroke; no file
        Saved,            // session written to `file`
        WriteFailed,      // session built but its file could not be written (kept); see `error`
    };
    Status status = Status::NotRecording;
    std::optional<RecordedSession> session;  // Saved only
    std::filesystem::path file;              // Saved
    std::string error;                       // WriteFailed

    bool saved() const { return status == Status::Saved; }
};

class RecordingEngine final {
public:
    static constexpr const char* didChangeNotification = "RecordingEngineDidChange";
    static constexpr const char* fileExtension = "nwrec";
    static constexpr std::size_t reservedSampleCapacity = 16384;
    // The largest recording file read (about a million samples, over a quarter of an hour of pen
    // contact at 1 kHz) and, so that every file written reads back, the largest written.
    static constexpr std::uintmax_t maxFileBytes = std::uintmax_t{256} << 20;

    static RecordingEngine& shared();

    RecordingEngine();
    ~RecordingEngine();
    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;

    // ---- state (read by the overlay and the panel; the event-tap handlers may append directly) ----
    bool isRecording = false;
    RecordMode recordMode = RecordMode::session;  // kept after the recording stops
    bool strokeInProgress = false;
    std::vector<RecordedSample> currentStrokeSamples;  // room for reservedSampleCapacity samples
    std::vector<RecordedStroke> recordedStrokes;
    double lastSampleTimestampNanos = 0;
    double currentStrokeStartNanos = 0;
    double lastStrokeEndNanos = 0;
    bool havePreviousStrokeEnd = false;
    bool stampArmed = false;
    std::optional<RecordedSession> replaySession;
    // Changes are announced (didChangeNotification). Off for the program's abrupt end, when no
    // view may draw again: the process is ending inside the window system's loss.
    bool announcesChanges = true;

    // ---- recording ----
    void startRecording(RecordMode mode);
    StopRecordingResult stopRecordingAndSave();
    // The same stop, without waiting for the file: the recording ends at once and its file (a long
    // recording takes seconds to encode and write) is written on the recorder's thread, after the
    // reads already asked for; `done` gets the outcome on the main queue. A failed write keeps the
    // session in unsavedSessions(), as the stop above does. The recordings kept unsaved are tried
    // again there too, before it (also when nothing was drawn).
    void stopRecordingAndSaveInBackground(std::function<void(const StopRecordingResult&)> done = {});
    // A stopped recording's file is still being written.
    bool isSaving() const { return !pendingWrites_.empty(); }
    // Pen-down time in nanoseconds. Only while recording with no stroke open.
    void beginStroke(double timestampNanos);
    // Appends one sample to the open stroke (only while recording with a stroke open). dtMillis is
    // computed here from the time: 0 for the first sample, and for a time that runs backwards.
    // Does not allocate until the stroke outgrows the reserved room.
    void appendSample(RecordedSample sample, double timestampNanos);
    void endStroke();

    // Recordings whose file could not be written, oldest first. saveUnsavedSessions() tries them
    // again (every stop of a recording does so first, and the program at its end), logs each that
    // still fails, posts when one was written, and returns how many are still unsaved.
    const std::vector<RecordedSession>& unsavedSessions() const { return unsavedSessions_; }
    std::size_t saveUnsavedSessions();
    // The program's end, after the last try: each recording still unsaved is written into the
    // first of setAsideFolders() that takes it, where the next start finds it; the log says where,
    // or that it is lost when no folder takes it. Those set aside are no longer kept; returns how
    // many are lost.
    std::size_t setAsideUnsavedSessions();
    // Where recordings go that the recordings folder did not take at the program's end, in the
    // order tried: "Nibwise/Unsaved Recordings" in the user's state folder, then in the session's
    // runtime folder ($XDG_RUNTIME_DIR: in memory, it has room when the disk is full).
    static std::vector<std::filesystem::path> setAsideFolders();
    // The start: moves the recordings set aside into the recordings folder, each under a name no
    // file there has, and logs each; one that cannot be moved stays for a later start. Returns how
    // many came. Any thread.
    static std::size_t takeBackSetAsideRecordings();
    // The same on the recorder's thread, before the reads asked for later; posts when one came.
    static void takeBackSetAsideRecordingsInBackground();
    // Why the last write of a kept recording failed, for as long as one is kept unsaved (empty once
    // every one is written), whoever stopped it: the panel shows it.
    const std::string& saveFailure() const { return saveFailure_; }

    // ---- the held session ----
    // The newest recording (of the mode, when given), read from its file; posts nothing.
    std::optional<RecordedSession> loadSession(std::optional<RecordMode> mode) const;
    // The same, read off the main thread (see "reading off the main thread").
    static void loadSessionInBackground(std::optional<RecordMode> mode,
                                        std::function<void(std::optional<RecordedSession>)> done);
    // What arming `session` as a stamp places: its strokes that have samples. A file from elsewhere
    // may hold strokes without one (the recorder writes none): they place nothing, and a first one
    // kept every click from placing the stamp. None (logged) when no stroke has a sample: a stamp
    // of nothing is not armed.
    static std::optional<RecordedSession> stampToArm(const RecordedSession& session);
    void replay(const RecordedSession& session) { setReplaySession(session, false); }
    void armStamp(const RecordedSession& session) { setReplaySession(session, true); }
    // Refused (no change, no post) for a session without strokes or while recording.
    void setReplaySession(const RecordedSession& session, bool stampArmed);
    void clearReplay();
    // Removes the recording's file and posts, whether or not it went. Returns why it did not go
    // (logged), empty when it did: a file gone already, a folder standing in its place (left as
    // it is: it is no recording), a folder or file system that lets nothing go.
    std::string deleteRecording(const std::filesystem::path& file);

    // ---- files ----
    // "Nibwise/Recordings" in the user's data folder (platform::XdgFolders::dataHome()), created
    // first; creation errors are ignored.
    static std::filesystem::path recordingsDirectory();
    // "session_" or "stroke_" and the local time of the platform clock, "yyyy-MM-dd_HH-mm-ss".
    static std::string defaultSessionName(RecordMode mode);
    // Each of / \ : ? % * | " < > becomes "_"; an empty name gives "recording".
    static std::string sanitizedFileName(std::string_view name);
    // The file a session of this name is written to.
    static std::filesystem::path fileForSessionName(std::string_view name);
    // Writes the session's file atomically, replacing a file of the same name. Throws
    // platform::JsonError (a value that is not finite) or platform::AtomicFileError. A session
    // whose file would pass maxFileBytes (which would not read back) is written in parts that each
    // take less, in recording order, a stroke cut where it must: the first part in the session's
    // file, the others beside it named "<name>_part2", "<name>_part3"... (after the first file's
    // name where that is another, writeSessionTo). Where one part cannot be written, none stays.
    // Returns the first file.
    static std::filesystem::path writeSession(const RecordedSession& session);
    // The same, to a given file, with a given limit (tests); returns every file written.
    static std::vector<std::filesystem::path> writeSessionTo(const RecordedSession& session,
                                                             const std::filesystem::path& file,
                                                             std::uintmax_t limit = maxFileBytes);
    // Every usable recording file of the folder, newest first. Never fails. A file is read only
    // when it is new or changed (inode, size, modification or change time) since the last listing;
    // an unchanged one, usable or not, keeps the row it gave then.
    static std::vector<RecordingItem> listRecordings();
    // The listing of a given folder (which is not created); any thread.
    static std::vector<RecordingItem> listRecordingsIn(const std::filesystem::path& folder);
    // One file: read, decode, refuse versions of 3 and above, repair version-1 timing (logged).
    // A file larger than maxFileBytes is refused (logged) before it is read.
    static std::optional<RecordedSession> readSession(const std::filesystem::path& file);

    // ---- reading off the main thread ----
    // A recording file may take up to maxFileBytes, seconds to read and decode: these read on the
    // recorder's reader thread and hand the result to `done` on the main queue, in the order they
    // were asked. The recordings folder is found (and made) on the calling thread.
    static void listRecordingsInBackground(std::function<void(std::vector<RecordingItem>)> done);
    static void readSessionInBackground(std::filesystem::path file,
                                        std::function<void(std::optional<RecordedSession>)> done);
    // The reader thread's serial queue (tests hold it, or wait for it with sync()). Main thread;
    // after finishBackgroundWork() the next use starts a new thread.
    static platform::DispatchQueue& readerQueue();

    // The end of the program, before anything static goes: ends the recorder's thread. Reads not
    // yet started are dropped (their `done` never runs) and one in progress stops early; every
    // file being written is finished. A write that failed is then among unsavedSessions(), so that
    // the last saveUnsavedSessions() tries it again. Main thread.
    void finishBackgroundWork();
    // finishBackgroundWork() is waiting for the thread. Any thread.
    static bool isFinishingBackgroundWork();

private:
    struct WriteJob;
    void post() const;
    void storeOpenStroke();
    // Ends the recording; the session of what was drawn, none when nothing was.
    std::optional<RecordedSession> endRecording();
    // Writes what it can of unsavedSessions_; true when it wrote one.
    bool retryUnsavedSessions();
    // Takes in a write that has ended: its failures join unsavedSessions_. Once per job.
    void completeWrite(const std::shared_ptr<WriteJob>& job);
    // The name for a session stopped now that no existing file nor file being written uses.
    std::string uniqueSessionName(RecordMode mode) const;
    // A file of that name is on the disk or being written.
    bool isNameTaken(const std::string& name) const;
    // Renames a kept session ("_2" and on) until its file is free; returns that file.
    std::filesystem::path freeFileFor(RecordedSession& session) const;

    // Keeps a session whose file could not be written, and why.
    void keepUnsaved(RecordedSession session, const std::string& error);

    std::vector<RecordedSession> unsavedSessions_;
    std::string saveFailure_;
    std::vector<std::shared_ptr<WriteJob>> pendingWrites_;  // oldest first
};

}  // namespace nw
