#pragma once
// User defaults: named domains of property-list values, one binary property-list file per domain
// at $XDG_CONFIG_HOME/nibwise/Preferences/<domain>.plist (XdgFolders::configHome: the home
// folder's .config when XDG_CONFIG_HOME is unset). `standard()` is the program's own domain;
// `global()` holds system-wide keys such as "AppleInterfaceStyle" and is consulted by every other
// domain for keys it lacks.
//
// Reads come from memory and are safe from any thread (the HID thread reads the developer
// switches). Writes change memory at once; the file is written later, coalesced: a change
// schedules one save through the flush scheduler (by default on a writer thread of its own, so
// that a large domain never stalls the main thread), synchronize() saves at once, and whatever is
// unsaved is saved when the process exits normally (after a save under way on the writer thread).
// A save writes a snapshot of the domain taken when it starts; saves run one at a time, so a later
// state is never overwritten by an earlier one. Saving is atomic (temporary
// file in the same folder, fsync, rename) and merges: under a lock on the folder (flock), the file
// is read again, the keys this process changed are applied on top of its current contents (what
// another process or the nwdefaults tool saved meanwhile), and the result is written. synchronize()
// without unsaved changes takes in a file that changed on disk.
//
// A file that cannot be read or parsed is logged, renamed to "<domain>.plist.corrupt-<time>" and
// the domain starts empty (a file that breaks while the program runs leaves the values in memory
// as they are); when it cannot be moved aside the domain is never saved over it. A value the
// program could not use is kept aside the same way before a save writes over it
// (setAsideBeforeWritingOver). A tool that only
// looks (nwdefaults) turns the moving off: the file stays as it is and is never saved over.
//
// Kinds stay apart: a stored Boolean, integer and real read back as what they are through
// objectForKey(); the typed getters convert the way the platform's defaults do (below).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"

namespace nw::platform {

class UserDefaults {
public:
    static constexpr const char* kStandardDomain = "com.quorvale.NibwiseV4";
    static constexpr const char* kGlobalDomain = "NSGlobalDomain";
    // Name of the change notification posted to NotificationCenter::shared() after the observers
    // of addObserver ran (object: the UserDefaults, user info "keys": the changed keys as a
    // std::vector<std::string>).
    static constexpr const char* kDidChangeNotification = "UserDefaultsDidChangeNotification";
    // Delay between the first unsaved change and the coalesced save.
    static constexpr double kFlushDelaySeconds = 0.5;
    // Larger files are treated as unreadable.
    static constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

    static UserDefaults& standard();
    static UserDefaults& global();
    // Any domain by name. A name that is not a plain file name (see isValidDomainName) gives a
    // domain that lives in memory only, with an error in the log.
    static UserDefaults& domain(std::string_view name);

    // Letters, digits and ". _ - +", 1 to 200 characters, not starting with a dot.
    static bool isValidDomainName(std::string_view name);
    // The folder of the domain files for the current environment.
    static std::string preferencesDirectory();
    // The file of a domain in that folder (the global domain's is ".GlobalPreferences.plist");
    // empty for an invalid name.
    static std::string domainFilePath(std::string_view name);
    // Domains with a file in the preferences folder, sorted (the global domain not included).
    static std::vector<std::string> persistentDomainNames();
    // Removes every key of the domain and its file.
    static bool removePersistentDomain(std::string_view name);
    // Saves every domain with unsaved changes, after any save under way on the writer thread
    // (what the exit hook runs). True when all saves succeeded.
    static bool synchronizeAll();
    // Whether an unreadable domain file is moved aside when a domain is loaded (the default), or
    // left where it is and never saved over. Set before the first domain is used.
    static void setKeepsUnreadableFilesAside(bool keep);
    // A domain file found unreadable on loading: where it was, why, and the name it was kept
    // under (empty when it could not be moved and stays in place, never saved over).
    struct SetAsideFile {
        std::string domain;
        std::string path;
        std::string why;
        std::string keptAs;
    };
    // The files set aside (or left in place unread) since the last call, oldest first: the
    // program tells the user once it shows.
    static std::vector<SetAsideFile> takeSetAsideFiles();
    // Posted to NotificationCenter::shared() on the main queue after a domain file was found
    // unreadable (at loading, or at a save, when another program broke it meanwhile):
    // takeSetAsideFiles() then says which.
    static constexpr const char* kDidSetAsideFileNotification = "UserDefaultsDidSetAsideFileNotification";

    // Runs `work` after `delaySeconds`; the default runs it on the writer thread.
    using FlushScheduler = std::function<void(double delaySeconds, std::function<void()> work)>;
    // Replaces the scheduler of coalesced saves (an empty function restores the default).
    static void setFlushScheduler(FlushScheduler scheduler);
    // Returns once the saves already handed to the writer thread have run (tests: a save that the
    // manual clock has made due is written before the test goes on).
    static void waitForHandedSaves();

    // Tests: every cached domain forgets unsaved changes and scheduled saves, then reloads from
    // the folder of the current environment (tests point XDG_CONFIG_HOME at a temporary folder
    // first). Domains stay valid objects, observers stay registered.
    static void resetForTesting();

    const std::string& name() const { return name_; }
    // The domain's file; empty for a memory-only domain.
    std::string filePath() const;
    // Why the domain's file could not be read when the domain was loaded; nothing when it was
    // read or there was none.
    std::optional<std::string> loadFailure() const;

    // ---- Reading (this domain, then the global domain) ----
    std::optional<PropertyList> objectForKey(std::string_view key) const;
    // The stored value itself, shared rather than copied (values are never changed in place): a
    // reader of a large value pays nothing for it. Null when absent.
    std::shared_ptr<const PropertyList> sharedObjectForKey(std::string_view key) const;
    bool contains(std::string_view key) const;
    // Boolean as stored; a number is true when non-zero; a string is true when it starts with
    // "Y", "y", "T", "t" or a non-zero digit (after blanks, sign and leading zeros); otherwise false.
    bool boolForKey(std::string_view key) const;
    // Integer as stored; a real truncated toward zero; a Boolean as 0 or 1; a string's leading
    // integer; otherwise 0.
    std::int64_t integerForKey(std::string_view key) const;
    // Real or integer as a double; a Boolean as 0 or 1; a string's leading number; otherwise 0.
    double doubleForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const { return static_cast<float>(doubleForKey(key)); }
    // A string; a number or Boolean as its text ("1", "0.5"); nothing for other kinds.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // An array whose elements are all strings; nothing otherwise.
    std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
    std::optional<PlistData> dataForKey(std::string_view key) const;
    std::optional<PlistDate> dateForKey(std::string_view key) const;
    std::optional<PlistArray> arrayForKey(std::string_view key) const;
    std::optional<PlistDictionary> dictionaryForKey(std::string_view key) const;
    // This domain's own keys and values (without the global domain), keys sorted.
    PropertyList dictionaryRepresentation() const;
    // A number that grows whenever what a read of the key gives may have changed (a write, a
    // removal, a change read from the file, here or in the global domain) and stays otherwise:
    // a reader that decodes a large value keeps the decoded form until the number moves, without
    // comparing the stored bytes. Never 0.
    std::uint64_t changeCountForKey(std::string_view key) const;

    // ---- Values a reader cannot use ----
    // Notes that a reader could not use this domain's own value of the key as it stands (of
    // another kind, a record that does not decode) and will write another over it. The first save
    // that writes over a noted value first keeps every value noted so far, and those keys alone,
    // in "<file>.unused-<time>" beside the domain file (a property list, written atomically), and
    // the log names the file and the keys; a value is kept aside once. When that file cannot be
    // written the log says why and the save goes ahead; the next save tries again. A key held by
    // the global domain alone, or one another process changes meanwhile, is not kept. Reading code
    // calls it: no value changes.
    void setAsideBeforeWritingOver(std::string_view key) const;

    // ---- Writing ----
    // Stores the value; storing a value equal to the stored one changes nothing.
    void set(std::string_view key, PropertyList value);
    // The same for a value the caller shares: a large value is stored without a copy (the store
    // keeps the very object; it must never change). A value the store already holds equal is
    // kept as it was, so the caller's object is then not the one stored.
    void set(std::string_view key, std::shared_ptr<const PropertyList> value);
    void setBool(std::string_view key, bool value) { set(key, PropertyList(value)); }
    void setInteger(std::string_view key, std::int64_t value) { set(key, PropertyList(value)); }
    void setDouble(std::string_view key, double value) { set(key, PropertyList(value)); }
    void setString(std::string_view key, std::string_view value) { set(key, PropertyList(value)); }
    void setStringArray(std::string_view key, const std::vector<std::string>& values);
    void removeObjectForKey(std::string_view key);
    // Saves unsaved changes now and takes in changes another process saved to the file. True
    // when the domain's file is up to date (always true for a memory-only domain).
    bool synchronize();

    // ---- Change observation ----
    // Called on the thread that made the change (or on the thread that ran synchronize() for
    // changes read from the file), after the change, with no lock held, with the changed keys.
    using ChangeHandler = std::function<void(UserDefaults& defaults, const std::vector<std::string>& keys)>;
    struct ObserverToken {
        std::uint64_t id = 0;
        explicit operator bool() const { return id != 0; }
    };
    ObserverToken addObserver(ChangeHandler handler);
    void removeObserver(ObserverToken token);

    // ---- Held writes ----
    // A hold keeps the keys it names from being written: while it is in place, set() and
    // removeObjectForKey() of such a key change nothing and call `held` with the key instead (on
    // the writing thread, with no lock held), so that the holder can write the key itself later.
    // `names` runs under the domain's lock: it must not use the domain. The settings store holds
    // its own keys while it loads them.
    using KeyPredicate = std::function<bool(std::string_view key)>;
    using HeldWriteHandler = std::function<void(std::string_view key)>;
    struct HoldToken {
        std::uint64_t id = 0;
        explicit operator bool() const { return id != 0; }
    };
    HoldToken holdWrites(KeyPredicate names, HeldWriteHandler held);
    void endHold(HoldToken token);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

private:
    struct Impl;
    struct Registry;
    explicit UserDefaults(std::string name, bool persistent);
    static Registry& registry();
    static UserDefaults& lookup(std::string_view name);
    const PropertyList* findLocked(std::string_view key) const;  // caller holds the lock
    // The handler of a hold that names the key, if any (caller holds the lock).
    std::shared_ptr<HeldWriteHandler> holdForLocked(std::string_view key) const;
    void notify(const std::vector<std::string>& keys);
    // Stores a value whose key and text are valid UTF-8.
    void storeShared(std::string_view key, std::shared_ptr<const PropertyList> value);
    void scheduleFlush();
    // Saves with the domain's I/O lock held. On the writer thread, changes read from the file
    // are taken in on the main queue.
    bool saveLocked(bool onWriterThread);
    // Takes in values read from the file (null: removed there), except for keys changed here
    // after the change count `takenAt`, and tells the observers.
    void takeIn(const std::vector<std::pair<std::string, std::shared_ptr<const PropertyList>>>& external,
                std::uint64_t takenAt);
    // Takes in what saves on the writer thread read from the file and left for the main thread.
    void takeInReadByWriter();

    std::string name_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nw::platform
