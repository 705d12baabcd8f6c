#include "platform/UserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyListBinary.h"
#include "platform/RunLoop.h"
#include "platform/XdgFolders.h"

namespace nw::platform {

namespace {

constexpr const char* kGlobalFileStem = ".GlobalPreferences";

std::string errnoText(int err) { return std::strerror(err); }

// Identity of a file as last seen, to tell whether someone else wrote it since.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// Stored values are shared and never changed in place (a write replaces the pointer): a save takes
// a snapshot of the whole domain by copying pointers, and encodes and writes it on another thread
// while the values go on changing.
using SharedValue = std::shared_ptr<const PropertyList>;
using ValueMap = std::map<std::string, SharedValue, std::less<>>;

struct LoadOutcome {
    ValueMap values;
    FileStamp stamp;
    bool unreadable = false;  // the file was there but could not be read (and was logged)
    bool blocked = false;     // an unreadable file is still in place: never save over it
    std::string why;          // why it could not be read
};

// Coalesced saves run here, one after another, so that the main thread never waits for a file.
// Never destroyed: a save may still run while the process exits (the exit hook waits for it).
DispatchQueue& writerQueue() {
    static DispatchQueue& queue = *new DispatchQueue("UserDefaults.writer");
    return queue;
}

// A value that was replaced. A large one is freed on the writer thread: giving back the pages of
// a long list (25 MB) takes the thread that frees it about 10 ms.
void letGo(SharedValue value) {
    constexpr std::size_t kLargeBytes = 1 << 20;
    if (value && value->isData() && value->asData().size() >= kLargeBytes)
        writerQueue().async([value = std::move(value)]() mutable { value.reset(); });
}

// Set by the exit hook: scheduled saves left on the writer thread do nothing from then on.
std::atomic<bool> gExiting{false};

// The program moves an unreadable file aside at its start; a tool that only looks leaves it.
std::atomic<bool> gKeepUnreadableFilesAside{true};

std::string timestampSuffix() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// The unreadable files met since the program last asked (UserDefaults::takeSetAsideFiles).
std::mutex gSetAsideMutex;
std::vector<UserDefaults::SetAsideFile> gSetAsideFiles;

void noteSetAside(UserDefaults::SetAsideFile file) {
    {
        std::lock_guard lock(gSetAsideMutex);
        gSetAsideFiles.push_back(std::move(file));
    }
    MainQueue::async([] { NotificationCenter::shared().post(UserDefaults::kDidSetAsideFileNotification); });
}

// Puts a file at "<path>.<what>-<time>", or "-2", "-3", ... after it when the name is taken, never
// replacing a file. `place` returns 0 when it took the name, EEXIST when the name is taken, another
// errno when it failed. The name taken; nothing, with errno set, when none was.
std::optional<std::string> placeBeside(const std::string& path, const char* what,
                                       const std::function<int(const std::string&)>& place) {
    const std::string base = path + "." + what + "-" + timestampSuffix();
    for (int n = 1; n < 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        const int err = place(target);
        if (err == 0) return target;
        errno = err;
        if (err != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Moves an unreadable file out of the way without replacing anything. Returns the new path.
std::optional<std::string> keepAside(const std::string& path) {
    return placeBeside(path, "corrupt", [&](const std::string& target) {
        return ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    });
}

// Reads the whole file. nullopt with `err` = 0 when it does not exist.
std::optional<std::string> readFile(const std::string& path, int& err, std::string& why) {
    err = 0;
    // Without O_NONBLOCK a FIFO put at the path would keep the open waiting for a writer; for a
    // regular file the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            err = errno;
            why = errnoText(err);
        }
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = EINVAL;
        why = S_ISFIFO(st.st_mode)  ? "not a regular file (a FIFO)"
              : S_ISDIR(st.st_mode) ? "not a regular file (a folder)"
                                    : "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > UserDefaults::kMaxFileBytes) {
        err = EFBIG;
        why = "file of " + std::to_string(st.st_size) + " bytes is larger than the limit";
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            why = errnoText(err);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > UserDefaults::kMaxFileBytes) {
            err = EFBIG;
            why = "file is larger than the limit";
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

LoadOutcome loadDomainFile(const std::string& domain, const std::string& path) {
    LoadOutcome out;
    if (path.empty()) return out;
    int err = 0;
    std::string why;
    out.stamp = stampOf(path);
    const auto bytes = readFile(path, err, why);
    if (!bytes && err == 0) {
        out.stamp = FileStamp{};
        return out;
    }
    if (bytes) {
        auto parsed = PropertyList::fromBytes(*bytes, UserDefaults::kMaxFileBytes);
        if (parsed && parsed->isDictionary()) {
            if (parsed.repairedStrings > 0)
                Log::error("[UserDefaults] Domäne " + domain + " in " + path + ": " +
                           std::to_string(parsed.repairedStrings) +
                           " Zeichenketten mit ungültigem UTF-8, fehlerhafte Bytes durch U+FFFD ersetzt");
            for (auto& [key, value] : parsed.value->mutableDictionary())
                out.values.insert_or_assign(key, std::make_shared<const PropertyList>(std::move(value)));
            return out;
        }
        why = parsed ? std::string("the top level is a ") + parsed->kindName() + ", not a dictionary" : parsed.error;
    }
    out.unreadable = true;
    out.why = why;
    if (!gKeepUnreadableFilesAside.load()) {
        // The caller tells, through loadFailure().
        out.blocked = true;
        return out;
    }
    const auto aside = keepAside(path);
    if (aside) {
        Log::error("[UserDefaults] Could not read domain " + domain + " from " + path + ": " + why + "; kept it as " +
                   *aside + " and starting with an empty domain");
        out.stamp = stampOf(path);
        noteSetAside({domain, path, why, *aside});
    } else {
        Log::error("[UserDefaults] Could not read domain " + domain + " from " + path + ": " + why +
                   "; could not move it aside (" + errnoText(errno) +
                   "), starting with an empty domain that will not be saved over it");
        out.blocked = true;
        noteSetAside({domain, path, why, {}});
    }
    return out;
}

bool makeDirectories(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder (owner only) and writes the file atomically; the file is readable by the
// owner only.
bool writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!makeDirectories(dir)) {
        why = "cannot create " + dir + ": " + errnoText(errno);
        return false;
    }
    const AtomicFileResult written = writeFileAtomically(path, bytes, AtomicFileOptions{.permissions = 0600});
    if (!written) why = written.message;
    return static_cast<bool>(written);
}

// Keeps the values a reader could not use in a file beside the domain's, those keys alone. Runs
// with the domain's I/O lock held, before the save that writes over them. Nothing when they are
// kept; else why not (logged unless it is `lastFailure` again).
std::optional<std::string> keepUnusableAside(const std::string& domain, const std::string& path,
                                             const ValueMap& unusable, const std::optional<std::string>& lastFailure) {
    std::vector<PlistDictionary::Entry> entries;
    std::string keys;
    for (const auto& [key, value] : unusable) {
        entries.emplace_back(key, *value);
        keys += (keys.empty() ? "" : ", ") + key;
    }
    const std::vector<std::uint8_t> bytes = PropertyList(PlistDictionary(std::move(entries))).toBinary();
    std::string why;
    const auto kept = placeBeside(path, "unused", [&](const std::string& target) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) return EEXIST;
        const AtomicFileResult written = writeFileAtomically(target, bytes, AtomicFileOptions{.permissions = 0600});
        why = written.message;
        return written.errorNumber;
    });
    if (kept) {
        Log::info("[UserDefaults] Nicht verwendbare Werte der Domäne " + domain + " vor dem Überschreiben aufbewahrt in " +
                  *kept + ": " + keys);
        return std::nullopt;
    }
    if (why.empty()) why = errnoText(errno);
    if (lastFailure != why)
        Log::error("[UserDefaults] Nicht verwendbare Werte der Domäne " + domain + " (" + keys +
                   ") konnten nicht neben " + path + " aufbewahrt werden: " + why +
                   "; gespeichert wird trotzdem, der nächste Speichervorgang versucht es wieder");
    return why;
}

// Holds an exclusive lock on the folder of a domain file while a process reads, merges and
// replaces the file, so that two processes saving the same domain never lose each other's
// changes. `create` makes the folder first (a save); without the folder there is nothing to
// merge and nothing is locked. A save holds it for a moment: a process that holds it longer than
// kPatience (stopped in its save, hung, or another user's where the folder is open to others) is
// not waited for; the save goes ahead without it, and the log says so.
class FolderLock {
public:
    static constexpr std::chrono::milliseconds kPatience{2000};

    FolderLock(const std::string& filePath, bool create) {
        const auto slash = filePath.rfind('/');
        if (slash == std::string::npos) return;
        const std::string dir = filePath.substr(0, slash);
        if (create) makeDirectories(dir);
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
                Log::error("[UserDefaults] Der Ordner " + dir + " ist seit " + std::to_string(kPatience.count() / 1000) +
                           " s von einem anderen Prozess gesperrt (" + errnoText(errno) +
                           "): gespeichert wird ohne die Sperre");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// ---- The platform's lenient conversions ----

const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
}

bool stringTruth(const std::string& s) {
    const char* p = skipBlanks(s.c_str());
    if (*p == 'Y' || *p == 'y' || *p == 'T' || *p == 't') return true;
    if (*p == '+' || *p == '-') ++p;
    while (*p == '0') ++p;
    return *p >= '1' && *p <= '9';
}

std::int64_t stringInteger(const std::string& s) {
    const char* p = skipBlanks(s.c_str());
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) return 0;
    return static_cast<std::int64_t>(v);  // strtoll saturates on overflow
}

double stringDouble(const std::string& s) {
    const char* p = skipBlanks(s.c_str());
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    return end == p ? 0.0 : v;
}

std::int64_t truncatedInteger(double d) {
    if (std::isnan(d)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    if (d <= lo) return std::numeric_limits<std::int64_t>::min();
    if (d >= hi) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(d);
}

}  // namespace

// ---- Domain state ----

struct UserDefaults::Impl {
    bool persistent = true;
    std::string path;  // empty for memory-only domains

    mutable std::mutex mutex;  // guards everything below except ioMutex
    ValueMap values;
    std::set<std::string, std::less<>> dirty;  // keys changed (set or removed) since the last save
    FileStamp stamp;                           // the file as last read or written
    bool blocked = false;
    // Changes of other processes that saves on the writer thread read, not yet taken in on the
    // main thread, each with its save's change count.
    std::vector<std::pair<std::vector<std::pair<std::string, SharedValue>>, std::uint64_t>> readByWriter;
    // Values a reader could not use, by key, noted before they are written over; `unusableDue` once
    // a save wrote over one of them (they are all kept aside before the next file is written).
    // Those kept aside already, so that a value is kept once; why the last try failed, said once.
    ValueMap unusable;
    bool unusableDue = false;
    ValueMap keptAside;
    std::optional<std::string> keepAsideFailure;
    std::optional<std::string> loadFailure;    // why the file could not be read when first loaded
    // Why the last save failed, while saves keep failing: the log says it once, and again only
    // when the reason changes or a save succeeds.
    std::optional<std::string> saveFailure;
    bool flushScheduled = false;
    std::uint64_t generation = 0;  // bumped by resetForTesting so stale scheduled saves do nothing
    // Change counts: a key's is the count of its last change; keys without one have `allChanged`,
    // the count of the last time every value could have changed (a reset, the domain removed).
    std::map<std::string, std::uint64_t, std::less<>> keyChanges;
    std::uint64_t allChanged = nextChangeCount();  // never 0: a reader may use 0 for "unknown"
    void changedLocked(std::string_view key) { keyChanges.insert_or_assign(std::string(key), nextChangeCount()); }
    void allChangedLocked() {
        keyChanges.clear();
        allChanged = nextChangeCount();
    }
    // One count for all domains, so that a sum over two domains moves whenever either does.
    static std::uint64_t nextChangeCount() {
        static std::atomic<std::uint64_t> counter{0};
        return ++counter;
    }
    std::vector<std::pair<std::uint64_t, std::shared_ptr<ChangeHandler>>> observers;
    std::uint64_t nextObserverId = 1;
    struct Hold {
        std::uint64_t id;
        KeyPredicate names;
        std::shared_ptr<HeldWriteHandler> held;
    };
    std::vector<Hold> holds;
    std::uint64_t nextHoldId = 1;

    std::mutex ioMutex;  // one save or reload at a time; never held by readers
};

struct UserDefaults::Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<UserDefaults>, std::less<>> domains;
    FlushScheduler scheduler;
};

// Never destroyed: domains stay valid for threads and exit handlers that still use them.
UserDefaults::Registry& UserDefaults::registry() {
    static Registry& r = *new Registry();
    return r;
}

UserDefaults::UserDefaults(std::string name, bool persistent) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
    impl_->persistent = persistent;
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::isValidDomainName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-' || c == '+';
    });
}

std::string UserDefaults::preferencesDirectory() {
    // The config folder every other file of the user's follows (without HOME, the home folder of
    // the password database, never a shared folder another user could have made first).
    std::string base = XdgFolders::configHome().string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/nibwise/Preferences";
}

std::string UserDefaults::domainFilePath(std::string_view name) {
    if (name == kGlobalDomain) return preferencesDirectory() + "/" + kGlobalFileStem + ".plist";
    if (!isValidDomainName(name)) return {};
    return preferencesDirectory() + "/" + std::string(name) + ".plist";
}

std::string UserDefaults::filePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->path;
}

UserDefaults& UserDefaults::lookup(std::string_view name) {
    Registry& r = registry();
    // Unsaved changes are saved at exit. The log and the notification centre exist before the
    // hook is registered, so they outlive it.
    static std::once_flag exitHook;
    std::call_once(exitHook, [] {
        Log::debug("[UserDefaults] Preferences folder: " + preferencesDirectory());
        (void)NotificationCenter::shared();
        (void)writerQueue();
        std::atexit([] {
            gExiting = true;
            UserDefaults::synchronizeAll();
        });
    });
    std::lock_guard lock(r.mutex);
    if (auto it = r.domains.find(name); it != r.domains.end()) return *it->second;

    const bool persistent = name == kGlobalDomain || isValidDomainName(name);
    auto defaults = std::unique_ptr<UserDefaults>(new UserDefaults(std::string(name), persistent));
    if (persistent) {
        Impl& d = *defaults->impl_;
        d.path = domainFilePath(name);
        LoadOutcome loaded = loadDomainFile(defaults->name_, d.path);
        d.values = std::move(loaded.values);
        d.stamp = loaded.stamp;
        d.blocked = loaded.blocked;
        if (loaded.unreadable) d.loadFailure = loaded.why;
    } else {
        Log::error("[UserDefaults] \"" + std::string(name) + "\" is not a valid domain name; its values are kept in memory only");
    }
    UserDefaults& ref = *defaults;
    r.domains.emplace(std::string(name), std::move(defaults));
    return ref;
}

// Domains are never destroyed, so the two common ones are looked up once (the HID thread reads
// the standard domain without touching the registry).
UserDefaults& UserDefaults::standard() {
    static UserDefaults& d = lookup(kStandardDomain);
    return d;
}

UserDefaults& UserDefaults::global() {
    static UserDefaults& d = lookup(kGlobalDomain);
    return d;
}
UserDefaults& UserDefaults::domain(std::string_view name) { return lookup(name); }

std::vector<std::string> UserDefaults::persistentDomainNames() {
    std::vector<std::string> names;
    const std::string dir = preferencesDirectory();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    static constexpr std::string_view suffix = ".plist";
    while (const dirent* e = ::readdir(d)) {
        std::string_view file(e->d_name);
        if (file.size() <= suffix.size() || !file.ends_with(suffix)) continue;
        file.remove_suffix(suffix.size());
        if (isValidDomainName(file)) names.emplace_back(file);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool UserDefaults::removePersistentDomain(std::string_view name) {
    if (name != kGlobalDomain && !isValidDomainName(name)) return false;
    UserDefaults& defaults = domain(name);
    Impl& d = *defaults.impl_;
    std::vector<std::string> removed;
    bool ok = true;
    {
        std::lock_guard io(d.ioMutex);
        FolderLock folder(d.path, false);
        std::lock_guard lock(d.mutex);
        for (const auto& [key, value] : d.values) removed.push_back(key);
        d.values.clear();
        d.allChangedLocked();
        d.dirty.clear();
        d.unusable.clear();
        d.unusableDue = false;
        if (!d.blocked && ::unlink(d.path.c_str()) != 0 && errno != ENOENT) {
            Log::error("[UserDefaults] Could not remove " + d.path + ": " + errnoText(errno));
            ok = false;
        }
        d.stamp = stampOf(d.path);
    }
    if (!removed.empty()) defaults.notify(removed);
    return ok;
}

bool UserDefaults::synchronizeAll() {
    std::vector<UserDefaults*> all;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (auto& [name, defaults] : r.domains) all.push_back(defaults.get());
    }
    bool ok = true;
    for (UserDefaults* d : all) {
        if (!d->impl_->persistent) continue;
        // A save under way on the writer thread is waited for: its changes are not in `dirty`
        // any more, and the process must not end before they are on disk.
        std::lock_guard io(d->impl_->ioMutex);
        bool pending;
        {
            std::lock_guard lock(d->impl_->mutex);
            pending = !d->impl_->dirty.empty();
        }
        if (pending && !d->saveLocked(false)) ok = false;
    }
    return ok;
}

void UserDefaults::setFlushScheduler(FlushScheduler scheduler) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.scheduler = std::move(scheduler);
}

void UserDefaults::waitForHandedSaves() { writerQueue().sync([] {}); }

void UserDefaults::resetForTesting() {
    (void)takeSetAsideFiles();  // what the reload below sets aside is noted afresh
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [name, defaults] : r.domains) {
        Impl& d = *defaults->impl_;
        std::lock_guard io(d.ioMutex);
        std::lock_guard dl(d.mutex);
        d.values.clear();
        d.allChangedLocked();
        d.dirty.clear();
        d.flushScheduled = false;
        d.blocked = false;
        d.unusable.clear();
        d.unusableDue = false;
        d.keptAside.clear();
        d.keepAsideFailure.reset();
        d.stamp = FileStamp{};
        ++d.generation;
        if (!d.persistent) continue;
        d.path = domainFilePath(name);
        d.loadFailure.reset();
        d.saveFailure.reset();
        LoadOutcome loaded = loadDomainFile(name, d.path);
        d.values = std::move(loaded.values);
        d.stamp = loaded.stamp;
        d.blocked = loaded.blocked;
        if (loaded.unreadable) d.loadFailure = loaded.why;
    }
}

void UserDefaults::setKeepsUnreadableFilesAside(bool keep) { gKeepUnreadableFilesAside = keep; }

std::vector<UserDefaults::SetAsideFile> UserDefaults::takeSetAsideFiles() {
    std::lock_guard lock(gSetAsideMutex);
    return std::exchange(gSetAsideFiles, {});
}

std::optional<std::string> UserDefaults::loadFailure() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->loadFailure;
}

// ---- Reading ----

const PropertyList* UserDefaults::findLocked(std::string_view key) const {
    auto it = impl_->values.find(key);
    return it == impl_->values.end() ? nullptr : it->second.get();
}

std::optional<PropertyList> UserDefaults::objectForKey(std::string_view key) const {
    {
        std::lock_guard lock(impl_->mutex);
        if (const PropertyList* v = findLocked(key)) return *v;
    }
    if (name_ != kGlobalDomain) return global().objectForKey(key);
    return std::nullopt;
}

std::shared_ptr<const PropertyList> UserDefaults::sharedObjectForKey(std::string_view key) const {
    {
        std::lock_guard lock(impl_->mutex);
        if (auto it = impl_->values.find(key); it != impl_->values.end()) return it->second;
    }
    if (name_ != kGlobalDomain) return global().sharedObjectForKey(key);
    return nullptr;
}

bool UserDefaults::contains(std::string_view key) const {
    {
        std::lock_guard lock(impl_->mutex);
        if (findLocked(key)) return true;
    }
    return name_ != kGlobalDomain && global().contains(key);
}

bool UserDefaults::boolForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v) return false;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool();
    case PlistKind::Integer: return v->asInt() != 0;
    case PlistKind::Real: return v->asDouble() != 0.0;
    case PlistKind::String: return stringTruth(v->asString());
    default: return false;
    }
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v) return 0;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool() ? 1 : 0;
    // Unsigned values above INT64_MAX saturate rather than wrap to negative numbers.
    case PlistKind::Integer: return v->isUnsignedInteger() ? std::numeric_limits<std::int64_t>::max() : v->asInt();
    case PlistKind::Real: return truncatedInteger(v->asDouble());
    case PlistKind::String: return stringInteger(v->asString());
    default: return 0;
    }
}

double UserDefaults::doubleForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v) return 0.0;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool() ? 1.0 : 0.0;
    case PlistKind::Integer:
    case PlistKind::Real: return *v->numberValue();
    case PlistKind::String: return stringDouble(v->asString());
    default: return 0.0;
    }
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::String: return v->asString();
    case PlistKind::Boolean:
    case PlistKind::Integer:
    case PlistKind::Real: return v->describe();
    default: return std::nullopt;
    }
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v || !v->isArray()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : v->asArray()) {
        if (!item.isString()) return std::nullopt;
        out.push_back(item.asString());
    }
    return out;
}

std::optional<PlistData> UserDefaults::dataForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v || !v->isData()) return std::nullopt;
    return v->asData();
}

std::optional<PlistDate> UserDefaults::dateForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v || !v->isDate()) return std::nullopt;
    return v->asDate();
}

std::optional<PlistArray> UserDefaults::arrayForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v || !v->isArray()) return std::nullopt;
    return v->asArray();
}

std::optional<PlistDictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (!v || !v->isDictionary()) return std::nullopt;
    return v->asDictionary();
}

PropertyList UserDefaults::dictionaryRepresentation() const {
    std::vector<PlistDictionary::Entry> entries;
    std::lock_guard lock(impl_->mutex);
    entries.reserve(impl_->values.size());
    for (const auto& [key, value] : impl_->values) entries.emplace_back(key, *value);
    return PropertyList(PlistDictionary(std::move(entries)));
}

std::uint64_t UserDefaults::changeCountForKey(std::string_view key) const {
    std::uint64_t count;
    {
        std::lock_guard lock(impl_->mutex);
        const auto it = impl_->keyChanges.find(key);
        count = it != impl_->keyChanges.end() ? it->second : impl_->allChanged;
    }
    if (UserDefaults& g = global(); &g != this) count += g.changeCountForKey(key);
    return count;
}

// ---- Values a reader cannot use ----

void UserDefaults::setAsideBeforeWritingOver(std::string_view key) const {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (!d.persistent) return;
    const auto it = d.values.find(key);
    if (it == d.values.end()) return;  // nothing of this domain's: a write here loses nothing
    // Kept already: the same value (a real that is not a number included: alike by its encoding).
    const auto kept = d.keptAside.find(key);
    if (kept != d.keptAside.end() &&
        (kept->second == it->second || kept->second->toBinary() == it->second->toBinary()))
        return;
    d.unusable.insert_or_assign(std::string(key), it->second);
}

// ---- Writing ----

void UserDefaults::set(std::string_view key, PropertyList value) {
    // Keys and text are stored as UTF-8; bytes that are not are replaced by U+FFFD here, so that
    // what is kept is what the file will hold and read back.
    std::string repairedKey;
    if (!binary_plist::isValidUtf8(key)) {
        repairedKey = binary_plist::repairedUtf8(key);
        key = repairedKey;
        Log::error("[UserDefaults] Schlüssel mit ungültigem UTF-8 in Domäne " + name_ + " als \"" + repairedKey +
                   "\" gespeichert");
    }
    if (const std::size_t n = binary_plist::repairUtf8(value); n > 0)
        Log::error("[UserDefaults] Wert für \"" + std::string(key) + "\" in Domäne " + name_ + ": " + std::to_string(n) +
                   " Zeichenketten mit ungültigem UTF-8, fehlerhafte Bytes durch U+FFFD ersetzt");
    storeShared(key, std::make_shared<const PropertyList>(std::move(value)));
}

void UserDefaults::set(std::string_view key, std::shared_ptr<const PropertyList> value) {
    if (!value) return;
    // Data and numbers hold no text: shared as they are. Anything else goes through the repair.
    switch (value->kind()) {
    case PlistKind::Data:
    case PlistKind::Boolean:
    case PlistKind::Integer:
    case PlistKind::Real:
    case PlistKind::Date:
        if (binary_plist::isValidUtf8(key)) {
            storeShared(key, std::move(value));
            return;
        }
        break;
    default: break;
    }
    set(key, PropertyList(*value));
}

void UserDefaults::storeShared(std::string_view key, std::shared_ptr<const PropertyList> stored) {
    // The value held now is compared without the lock (a large value takes a while to compare,
    // and the writer thread must not wait for it meanwhile): it never changes in place.
    SharedValue current;
    {
        std::lock_guard lock(impl_->mutex);
        if (auto it = impl_->values.find(key); it != impl_->values.end()) current = it->second;
    }
    const bool same = current && (current == stored || *current == *stored);
    SharedValue replaced;
    {
        std::unique_lock lock(impl_->mutex);
        if (auto held = holdForLocked(key)) {
            lock.unlock();
            (*held)(key);
            return;
        }
        auto it = impl_->values.find(key);
        if (it != impl_->values.end()) {
            if (it->second == current && same) return;
            replaced = std::exchange(it->second, std::move(stored));
        } else {
            impl_->values.emplace(std::string(key), std::move(stored));
        }
        impl_->changedLocked(key);
        if (impl_->persistent) impl_->dirty.emplace(key);
    }
    current.reset();
    letGo(std::move(replaced));
    scheduleFlush();
    notify({std::string(key)});
}

void UserDefaults::setStringArray(std::string_view key, const std::vector<std::string>& values) {
    PlistArray a;
    a.reserve(values.size());
    for (const auto& s : values) a.emplace_back(s);
    set(key, PropertyList(std::move(a)));
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    {
        std::unique_lock lock(impl_->mutex);
        if (auto held = holdForLocked(key)) {
            lock.unlock();
            (*held)(key);
            return;
        }
        auto it = impl_->values.find(key);
        if (it == impl_->values.end()) return;
        impl_->values.erase(it);
        impl_->changedLocked(key);
        if (impl_->persistent) impl_->dirty.emplace(key);
    }
    scheduleFlush();
    notify({std::string(key)});
}

void UserDefaults::scheduleFlush() {
    std::uint64_t generation;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->persistent || impl_->flushScheduled) return;
        impl_->flushScheduled = true;
        generation = impl_->generation;
    }
    FlushScheduler scheduler;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        scheduler = r.scheduler;
    }
    // Domains live as long as the process, so the work may refer to this one directly. It runs
    // where the scheduler puts it: by default on the writer thread, never on the main thread.
    auto work = [this, generation] {
        if (gExiting) return;  // the exit hook saves what is left
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->generation != generation) return;
            impl_->flushScheduled = false;
        }
        std::lock_guard io(impl_->ioMutex);
        {
            // A reset while this waited for the file (tests) leaves it nothing to save.
            std::lock_guard lock(impl_->mutex);
            if (impl_->generation != generation) return;
        }
        saveLocked(writerQueue().isCurrent());
    };
    if (scheduler)
        scheduler(kFlushDelaySeconds, std::move(work));
    else
        writerQueue().asyncAfter(kFlushDelaySeconds, std::move(work));
}

bool UserDefaults::synchronize() {
    if (!impl_->persistent) return true;
    bool ok;
    {
        std::lock_guard io(impl_->ioMutex);
        ok = saveLocked(false);
    }
    // A save of the writer thread may have read another process's change just before (and left
    // this save nothing new to read): the caller sees it too.
    if (isMainThread()) takeInReadByWriter();
    return ok;
}

void UserDefaults::takeInReadByWriter() {
    std::vector<std::pair<std::vector<std::pair<std::string, std::shared_ptr<const PropertyList>>>, std::uint64_t>> batches;
    {
        std::lock_guard lock(impl_->mutex);
        batches.swap(impl_->readByWriter);
    }
    // Oldest first; a newer value taken in before keeps its place (its change count is newer).
    for (const auto& [external, takenAt] : batches) takeIn(external, takenAt);
}

bool UserDefaults::saveLocked(bool onWriterThread) {
    Impl& d = *impl_;
    std::string lockPath;
    bool willSave;
    {
        std::lock_guard lock(d.mutex);
        lockPath = d.path;
        willSave = !d.dirty.empty();
    }
    FolderLock folder(lockPath, willSave);

    // The state to save: the values as they are now (pointers, copied in an instant) and the keys
    // changed since the last save. What changes from here on is saved by the next save.
    std::set<std::string, std::less<>> saving;
    FileStamp known;
    std::string path;
    bool blocked;
    ValueMap snapshot;
    std::uint64_t takenAt;
    ValueMap unusable;  // kept aside before the file is written
    std::optional<std::string> keepAsideFailure;
    {
        std::lock_guard lock(d.mutex);
        saving.swap(d.dirty);
        known = d.stamp;
        path = d.path;
        blocked = d.blocked;
        snapshot = d.values;
        takenAt = Impl::nextChangeCount();
        // A noted value this save writes over (storeShared replaces a value only by another one).
        for (const auto& [key, value] : d.unusable) {
            const auto mine = snapshot.find(key);
            if (saving.count(key) && (mine == snapshot.end() || mine->second != value)) d.unusableDue = true;
        }
        if (d.unusableDue) unusable = d.unusable;
        keepAsideFailure = d.keepAsideFailure;
    }

    // Take in what another process saved since we last read or wrote the file. A save always
    // reads the file again (file time stamps are too coarse to tell two quick saves apart); an
    // unreadable file contributes nothing and what is in memory stays. The file and the snapshot
    // are compared without the lock: readers and writers of the domain never wait for it.
    ValueMap merged;
    std::vector<std::pair<std::string, SharedValue>> external;  // null: removed in the file
    if (blocked || !saving.empty() || stampOf(path) != known) {
        LoadOutcome disk = loadDomainFile(name_, path);
        if (disk.unreadable) {
            merged = snapshot;
        } else {
            merged = std::move(disk.values);
            for (const auto& [key, value] : merged) {
                if (saving.count(key)) continue;
                auto mine = snapshot.find(key);
                if (mine == snapshot.end() || !(*mine->second == *value)) external.emplace_back(key, value);
            }
            for (const auto& [key, value] : snapshot)
                if (!saving.count(key) && !merged.count(key)) external.emplace_back(key, nullptr);
            for (const auto& key : saving) {
                auto mine = snapshot.find(key);
                if (mine == snapshot.end())
                    merged.erase(key);
                else
                    merged.insert_or_assign(key, mine->second);
            }
        }
        std::lock_guard lock(d.mutex);
        d.stamp = disk.stamp;
        d.blocked = blocked = disk.blocked;
    }
    snapshot.clear();

    bool ok = true;
    if (!saving.empty()) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        {
            std::vector<PlistDictionary::Entry> entries;
            entries.reserve(merged.size());
            for (const auto& [key, value] : merged) entries.emplace_back(key, *value);
            const PropertyList whole{PlistDictionary(std::move(entries))};
            bytes = whole.toBinary();
            // The file is replaced only by one that reads back.
            const auto back = PropertyList::fromBytes(bytes, kMaxFileBytes);
            if (!back || !back->isDictionary() || back->size() != whole.size()) {
                why = "the written property list would not read back (" + (back ? std::string("keys collide") : back.error) + ")";
                bytes.clear();
            }
        }
        if (blocked) {
            why = "the unreadable file could not be moved aside";
            ok = false;
        } else if (bytes.empty()) {
            ok = false;
        } else {
            if (!unusable.empty()) {
                keepAsideFailure = keepUnusableAside(name_, path, unusable, keepAsideFailure);
                std::lock_guard lock(d.mutex);
                d.keepAsideFailure = keepAsideFailure;
                d.unusableDue = keepAsideFailure.has_value();
                if (!keepAsideFailure) {
                    for (const auto& [key, value] : unusable) {
                        // A value noted again meanwhile waits for a save that writes over it.
                        if (const auto it = d.unusable.find(key); it != d.unusable.end() && it->second == value)
                            d.unusable.erase(it);
                        d.keptAside.insert_or_assign(key, value);
                    }
                }
            }
            ok = writeAtomically(path, bytes, why);
        }
        std::lock_guard lock(d.mutex);
        if (ok) {
            d.stamp = stampOf(path);
            if (d.saveFailure) Log::info("[UserDefaults] Saved domain " + name_ + " to " + path + " again, every change kept");
            d.saveFailure.reset();
        } else {
            d.dirty.insert(saving.begin(), saving.end());
            if (d.saveFailure != why)
                Log::error("[UserDefaults] Could not save domain " + name_ + " to " + path + ": " + why +
                           "; the changes stay in memory and go with the next save that succeeds");
            d.saveFailure = why;
        }
    }
    if (!external.empty()) {
        // Observers hear of changes read from the file on the main thread when the save ran on
        // the writer thread; a synchronize on the main thread takes them in before it returns.
        if (onWriterThread) {
            {
                std::lock_guard lock(d.mutex);
                d.readByWriter.emplace_back(std::move(external), takenAt);
            }
            MainQueue::async([this] { takeInReadByWriter(); });
        } else {
            takeIn(external, takenAt);
        }
    }
    return ok;
}

void UserDefaults::takeIn(const std::vector<std::pair<std::string, std::shared_ptr<const PropertyList>>>& external,
                          std::uint64_t takenAt) {
    Impl& d = *impl_;
    std::vector<std::string> changed;
    {
        std::lock_guard lock(d.mutex);
        for (const auto& [key, value] : external) {
            // A key changed here after the save's snapshot keeps its newer value (the next save
            // writes it), and so does one whose value is already the file's.
            const auto count = d.keyChanges.find(key);
            if ((count != d.keyChanges.end() ? count->second : d.allChanged) > takenAt) continue;
            auto it = d.values.find(key);
            if (!value) {
                if (it == d.values.end()) continue;
                d.values.erase(it);
            } else if (it == d.values.end()) {
                d.values.emplace(key, value);
            } else {
                if (*it->second == *value) continue;
                it->second = value;
            }
            d.changedLocked(key);
            d.unusable.erase(key);  // another program wrote over it: not this one's to keep
            changed.push_back(key);
        }
    }
    if (!changed.empty()) notify(changed);
}

// ---- Observation ----

UserDefaults::ObserverToken UserDefaults::addObserver(ChangeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    const std::uint64_t id = impl_->nextObserverId++;
    impl_->observers.emplace_back(id, std::make_shared<ChangeHandler>(std::move(handler)));
    return ObserverToken{id};
}

void UserDefaults::removeObserver(ObserverToken token) {
    std::lock_guard lock(impl_->mutex);
    auto& obs = impl_->observers;
    obs.erase(std::remove_if(obs.begin(), obs.end(), [&](const auto& o) { return o.first == token.id; }), obs.end());
}

UserDefaults::HoldToken UserDefaults::holdWrites(KeyPredicate names, HeldWriteHandler held) {
    std::lock_guard lock(impl_->mutex);
    const std::uint64_t id = impl_->nextHoldId++;
    impl_->holds.push_back({id, std::move(names), std::make_shared<HeldWriteHandler>(std::move(held))});
    return HoldToken{id};
}

void UserDefaults::endHold(HoldToken token) {
    std::lock_guard lock(impl_->mutex);
    auto& holds = impl_->holds;
    holds.erase(std::remove_if(holds.begin(), holds.end(), [&](const auto& h) { return h.id == token.id; }), holds.end());
}

std::shared_ptr<UserDefaults::HeldWriteHandler> UserDefaults::holdForLocked(std::string_view key) const {
    for (const auto& hold : impl_->holds)
        if (hold.names(key)) return hold.held;
    return nullptr;
}

void UserDefaults::notify(const std::vector<std::string>& keys) {
    std::vector<std::shared_ptr<ChangeHandler>> handlers;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& o : impl_->observers) handlers.push_back(o.second);
    }
    for (const auto& h : handlers) (*h)(*this, keys);
    NotificationCenter::shared().post(kDidChangeNotification, static_cast<const void*>(this), UserInfo{{"keys", keys}});
}

}  // namespace nw::platform
