#pragma once
// The user's presets in the application's user defaults. Three generations of the list are kept
// side by side:
//   "presetEntriesV3"  JSON array of PresetListEntry: the current list (with folders)
//   "presetsV2"        JSON array of PresetDataSnapshot: the flat list of the previous generation
//   "presets"          keyed archive of a PresetData array: the legacy list (older popover
//                      interface, preset documents), with "lastActivePreset" (one PresetData)
// and the active preset: "lastActivePresetV2" (JSON PresetDataSnapshot) with its baseline, the
// canonical JSON of a capture taken right after it was applied ("v4ActivePresetBaseline", the
// preset's id in "v4ActivePresetBaselineID").
//
// Every read goes to the user defaults and every write replaces the stored value at once; the
// current list and the legacy list are decoded again only when their stored values changed (the
// defaults' change count of the key tells). Reads never report errors: a value that cannot be read counts as absent,
// and a current list some of whose entries do not read is the entries that do.
// A list that cannot be encoded (a number that is not finite) is never stored and never removes
// or replaces what is stored; the save says so and logs. An active preset that cannot be encoded
// leaves no active preset stored. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Uuid.h"
#include "presets/PresetData.h"
#include "presets/PresetDataSnapshot.h"
#include "presets/PresetListEntry.h"
#include "presets/PresetSetAside.h"

namespace nw {

namespace platform {
class UserDefaults;
}
class SettingsStore;

struct ActivePresetBaseline {
    platform::Uuid id;
    std::string data;  // canonical snapshot JSON
    friend bool operator==(const ActivePresetBaseline&, const ActivePresetBaseline&) = default;
};

// A stored list, or the part of it, that the store could not keep and wrote aside as files.
struct SetAsideReport {
    std::string list;         // which list: "panel" (the preset browser's) or "menuBar" (the older bar's)
    std::size_t presets = 0;  // presets set aside; 0 when the stored bytes could not be read at all
    std::size_t kept = 0;     // presets still in the list
    std::size_t unreadable = 0;  // entries that do not read (a wrong-typed or missing field), kept as their text
    std::string reason;       // why the stored list could not be kept as it was
    SetAsideResult files;     // where they went; its error says when they could not be written
    std::size_t restored = 0;  // presets of the list the program held, stored again in its place
};

class PresetManager {
public:
    static constexpr const char* entriesKey = "presetEntriesV3";
    static constexpr const char* flatPresetsKey = "presetsV2";
    static constexpr const char* lastActivePresetSnapshotKey = "lastActivePresetV2";
    static constexpr const char* baselineKey = "v4ActivePresetBaseline";
    static constexpr const char* baselineIDKey = "v4ActivePresetBaselineID";
    static constexpr const char* legacyPresetsKey = "presets";
    static constexpr const char* legacyLastActivePresetKey = "lastActivePreset";
    static constexpr const char* migratedToCodableKey = "presetsMigratedToCodable";
    static constexpr const char* migratedToEntriesKey = "presetsMigratedToEntries";

    // The single store over the standard user defaults.
    static PresetManager& shared();
    // A store over the given defaults (the standard ones when null). Tests make their own.
    explicit PresetManager(platform::UserDefaults* defaults = nullptr);
    PresetManager(const PresetManager&) = delete;
    PresetManager& operator=(const PresetManager&) = delete;
    virtual ~PresetManager() = default;

    // Position in the legacy list of the legacy active preset, as last set; not persisted.
    std::int64_t lastActivePresetIndex = 0;

    // ---- the current list ----
    std::vector<PresetListEntry> loadEntries() const;
    // The same for a view that saves what it shows (the preset browser). A stored list that no
    // longer reads whole (another program truncated it or wrote over it while this one ran) would
    // read as empty, and the view's next save would replace it: it is written aside as at start,
    // and where none of it stays, the list this store last read or saved is stored again, so that
    // nothing it held is lost either. `setAside` then runs on the main queue with the reports.
    // Where it cannot be written aside, the view gets the entries that read (or, when none of the
    // stored value reads, the list this store held) and the user is told once, not at every read.
    std::vector<PresetListEntry> loadEntries(std::function<void(std::vector<SetAsideReport>)> setAside);
    // False (stored list kept, reason logged and in `why`) when the list cannot be encoded or
    // holds more than kMaxPresetRecords presets. Nothing of the stored list that does not read is
    // written over before it is set aside: its entries that do not read are kept at the end of
    // the list saved, and a stored value of which nothing reads is written aside first; where it
    // cannot be, the save is refused.
    bool saveEntries(const std::vector<PresetListEntry>& entries, std::string* why = nullptr);
    // As saveEntries, but an entry stored before (since the last save or read) is written again
    // as it was stored unless its id, title or name, folder state, members or, for the presets
    // named in `settingsChanged`, their settings changed: a single edit of a long list encodes
    // the entries it touched, not the whole list. A caller that changes a preset's settings
    // names it there.
    bool saveEntriesReusing(const std::vector<PresetListEntry>& entries,
                            const std::vector<platform::Uuid>& settingsChanged, std::string* why = nullptr);
    // Presets of the list, folders' members counted.
    static std::size_t presetCount(const std::vector<PresetListEntry>& entries);
    // The one text every road that would take a list past the bound shows.
    static std::string listFullMessage(std::size_t inList, std::size_t adding);
    // At start-up, before anything reads the lists: what is stored beyond what the program loads
    // (a current list of more than kMaxPresetRecords presets, one that does not decode, an older
    // bar's list larger than its reader takes, as earlier builds could write) is written aside as
    // preset documents and taken out of the stored lists, so that loading and saving stay quick
    // and nothing is lost. A list whose rest cannot be written aside stays stored as it is.
    std::vector<SetAsideReport> setAsideWhatCannotBeLoaded();
    // The same for the program's start: the lists are trimmed before it returns (what goes aside
    // is first kept as its JSON text), the documents are made on another thread, and `done` runs
    // on the main queue with the reports once they are there (not at all when nothing was set
    // aside).
    void setAsideWhatCannotBeLoaded(std::function<void(std::vector<SetAsideReport>)> done);
    // Presets of the list in order, each folder's presets in its place.
    std::vector<PresetDataSnapshot> allPresets() const;
    // The first preset with the id, inside open or closed folders too.
    std::optional<PresetDataSnapshot> preset(const platform::Uuid& id) const;
    // Opens the first closed folder holding the id and saves the list; nothing otherwise.
    void expandGroup(const platform::Uuid& presetID);

    // ---- the active preset ----
    std::optional<PresetDataSnapshot> lastActivePresetSnapshot() const;
    // None removes the key. A preset that cannot be encoded removes it too (the one stored before
    // is not the active one), logged, and gives false.
    bool setLastActivePresetSnapshot(const std::optional<PresetDataSnapshot>& preset);
    // Present only when both keys are there and the id text is a UUID.
    std::optional<ActivePresetBaseline> activePresetBaseline() const;
    // None removes both keys.
    void setActivePresetBaseline(const std::optional<ActivePresetBaseline>& baseline);
    // The baseline of the preset with this id from a capture of the settings as they are now (just
    // applied or saved); both keys go when the capture cannot be encoded.
    void setActivePresetBaseline(const platform::Uuid& id, const SettingsStore& settings);
    // True when a baseline for this id exists and a fresh capture of the settings differs from it
    // in any byte. False without a baseline, for another id, or when the capture cannot be encoded.
    bool isPresetModified(const platform::Uuid& id, const SettingsStore& settings) const;

    // ---- the legacy list (keyed archives) ----
    // The stored list, decoded once per change of the stored value (a long list takes a while to
    // decode). Its presets are shared with the store: a caller changes a list by replacing its
    // entries, never an entry in place.
    PresetDataList legacyPresets() const { return legacyPresetList(); }
    // The same without a copy; valid until the next read or write through this store.
    const PresetDataList& legacyPresetList() const;
    // Reads the stored list on another thread, so that its first use (the older bar's presets
    // popover) finds it read. A change stored meanwhile is read anew at that use. A use while
    // the reading is under way waits for it rather than read the list again.
    void readLegacyListAhead() const;
    // The stored list when it is there without waiting (`current` true): read already for the
    // stored value as it is now, or short enough to read at once (an archive of at most
    // kLegacyListReadAtOnceBytes). Otherwise the list as it was (as this store, else any store
    // over these defaults, last read it; empty when none did) and `current` false: the stored
    // one is read on another thread (joining a reading under way) and `whenRead`, when given,
    // runs on the main queue once it is.
    static constexpr std::size_t kLegacyListReadAtOnceBytes = 256 * 1024;  // about 5 ms of reading
    const PresetDataList& legacyPresetListWithoutWaiting(std::function<void()> whenRead, bool& current) const;
    // How many stored lists this process has read so far, on any thread (tests, benchmarks).
    static std::uint64_t legacyListsRead();
    // False (stored list kept, `why` says why, logged) for a list the reader would refuse: more
    // than kMaxPresetRecords presets, or an archive larger than the unarchiver takes.
    bool saveLegacyPresets(const PresetDataList& presets, std::string* why = nullptr);
    // False as appendLegacyPresets.
    bool appendLegacyPreset(std::shared_ptr<PresetData> preset, std::string* why = nullptr,
                            std::optional<SetAsideReport>* setAside = nullptr);
    // The presets after the stored ones, saved once; false as saveLegacyPresets. A stored list
    // that cannot be read (one an earlier build wrote, a damaged value) is first written aside
    // (`setAside` says where) and the presets then make up the list; when it cannot be written
    // aside nothing is stored and `why` says so.
    bool appendLegacyPresets(const PresetDataList& presets, std::string* why = nullptr,
                             std::optional<SetAsideReport>* setAside = nullptr);
    std::shared_ptr<PresetData> lastActivePreset() const;
    // With a value also sets lastActivePresetIndex (its position in the legacy list, else 0);
    // null removes the key and leaves the index.
    void setLastActivePreset(const std::shared_ptr<PresetData>& preset);

    // ---- the flat list and the one-time migrations ----
    std::vector<PresetDataSnapshot> loadFlatPresets() const;
    // False (stored list kept, logged) when the list cannot be encoded. Virtual so that a test can
    // make the first migration's save fail: the archive reader refuses every value that could.
    virtual bool saveFlatPresets(const std::vector<PresetDataSnapshot>& presets);
    // Legacy archives -> flat JSON list (and the active preset); once, marked by its key. A failed
    // save leaves the marker unset so that the next start tries again.
    void migrateToCodable();
    // Flat list -> entries, unless entries exist already; once, marked by its key. Runs only after
    // migrateToCodable has completed (its marker is set), so a retried first migration is always
    // followed by this one.
    void migrateToEntries();

    platform::UserDefaults& defaults() const { return *defaults_; }

private:
    // Writes the unreadable stored legacy list (or a value of another kind under its key) aside and
    // removes it; nothing when it was readable (then `readable` receives it) or absent. False when
    // it could not be written aside (then it stays stored).
    bool setAsideUnreadableLegacyList(std::optional<SetAsideReport>& report, PresetDataList* readable = nullptr);
    // A list's key holding a value of another kind than data (written by hand or with a defaults
    // tool) is read by no reader, and the next save would replace it: it is written aside as it
    // is stored (a string's text as it stands, anything else as a property list) and removed.
    // Nothing when the key holds data or nothing; the report says where it went, or why it stays.
    std::optional<SetAsideReport> setAsideValueOfAnotherKind(const char* key, const char* list, std::string_view stem,
                                                             std::string_view textExtension);
    template <class Encode>
    bool storeJson(const char* key, Encode&& encode, const char* what);
    // The current list as stored now, decoded: from the cache while the stored bytes are still
    // the ones it was decoded from or saved as, so that a long list is decoded once, not at every
    // read. Any other write of the key (another store, a defaults tool) has other bytes.
    const std::vector<PresetListEntry>& currentEntries() const;

    struct PendingSetAside {
        platform::PlistData json;  // the presets set aside, as a JSON list of entries
        SetAsideReport report;     // its files: the text file, then the documents made of it
    };
    std::vector<SetAsideReport> prepareSetAside(std::optional<PendingSetAside>& pending);
    // prepareSetAside with the documents made on this thread, the reports logged.
    std::vector<SetAsideReport> setAsideAtOnce();
    // The stored list's bytes, which do not read as a list, written aside unchanged; the key is
    // removed once they are.
    SetAsideReport setAsideListBytes(const platform::PlistData& data, const std::string& error);
    // What of the stored list does not read (after reading it): none of it, some entries (the
    // others are the list), or the whole stored value.
    enum class StoredDamage { none, entries, whole };
    StoredDamage storedDamage() const;
    // The entries that read, or `held` where nothing of the stored value does.
    std::vector<PresetListEntry> heldOrRead(const std::vector<PresetListEntry>& held) const;
    // Entries of the stored list that do not read (a field null or of another kind, written by
    // hand or by another tool) would make the whole list read as empty, and the next save would
    // drop every preset: they are written aside as their text, the others stay. Nothing when
    // every entry reads; the report says where they went, or why the list stays as stored.
    std::optional<SetAsideReport> setAsideUnreadableEntries();
    // An id that more than one preset or folder of the stored list carries (written by hand, by
    // another tool or carried over from an older list) names only the first of them to every
    // operation: a rename or delete of another one would change the first. The later ones get
    // ids of their own; the first keeps its id, so the last applied preset stays what it was.
    void giveRepeatedIdsTheirOwn();
    static void convertSetAside(PendingSetAside& pending);
    bool storeEntries(const std::vector<PresetListEntry>& entries, const std::vector<platform::Uuid>* settingsChanged,
                      std::string* why);
    struct EntriesCache {
        std::uint64_t changeCount = 0;  // the key's change count the bytes were read or stored at; 0: unknown
        // The stored value the entries were read from or saved as (shared with the defaults, no
        // copy of the bytes).
        std::shared_ptr<const platform::PropertyList> stored;
        std::vector<PresetListEntry> entries;
        // The stored text of each top-level entry, in list order (shared between saves, so that
        // an entry that did not change costs no copy); empty when it could not be told apart
        // (then every entry is encoded at the next save).
        std::vector<std::shared_ptr<const std::string>> texts;
        // The stored texts of the entries that do not read, in list order: stored again after
        // the others by every save until they are set aside.
        std::vector<std::shared_ptr<const std::string>> unreadable;
    };
    mutable std::optional<EntriesCache> entriesCache_;
    // The key's change count at which the stored list could not be set aside (0: never): a read
    // of the same value does not try again, nor tell the user again. A save that keeps the
    // entries that do not read carries it over.
    std::uint64_t setAsideFailedAt_ = 0;
public:
    // The older bar's list as decoded at the stored value's change count. Stores over the same
    // defaults share the latest one (the bar and its popover each have a store).
    struct LegacyArchiveEdits;
    struct LegacyCache {
        std::uint64_t changeCount = 0;
        PresetDataList presets;
        std::string error;  // why the stored value could not be read; empty when it was (or is absent)
        // The stored archive as the next change edits it (made at the first change); let go
        // of as soon as an edit starts, so that no store edits a file that was not stored.
        mutable std::shared_ptr<LegacyArchiveEdits> edits;
    };

private:
    // The archive of the list from the stored one: the presets it holds already are kept as they
    // were archived, only new ones are archived. Nothing when it cannot be made so (then the list
    // is archived whole); `edits` receives the editor that made it.
    std::shared_ptr<const platform::PropertyList> editedLegacyArchive(const PresetDataList& presets,
                                                                      std::shared_ptr<LegacyArchiveEdits>& edits);
    static LegacyCache decodeLegacyList(std::uint64_t changeCount, const std::optional<platform::PlistData>& data);
    // After the list was archived whole: its editor is opened on another thread and joins the
    // cache of that stored value, so that the next change edits it in place.
    void openEditsAhead(std::uint64_t changeCount) const;
    // Reads the stored value of this change count on another thread and publishes it.
    void startReadingLegacyList(std::uint64_t changeCount, std::optional<platform::PlistData> data) const;
    mutable std::shared_ptr<const LegacyCache> legacyCache_;

    platform::UserDefaults* defaults_;
};

}  // namespace nw
