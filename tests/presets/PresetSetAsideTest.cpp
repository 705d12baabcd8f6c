// Stored lists the program cannot keep whole (more presets than a list holds, bytes the reader
// refuses, as earlier builds wrote) are written aside as documents that import again, never lost;
// and no road of the store takes a list past the bound.
#include "presets/PresetSetAside.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/DispatchQueue.h"
#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "presets/support/PresetFixtures.h"
#include "support/TempDataHome.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

namespace fs = std::filesystem;

PresetDataList titled(std::size_t count, const std::string& prefix, std::shared_ptr<Preset> preset = nullptr) {
    PresetDataList list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(std::make_shared<PresetData>(prefix + std::to_string(i), platform::Uuid::random(), preset));
    return list;
}

std::vector<std::string> titles(const PresetDataList& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p->title.value_or(""));
    return out;
}

class PresetSetAsideTest : public ::testing::Test {
protected:
    test::TempDefaults temp;
    test::TempDataHome data;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    PresetManager manager{&defaults};
    fs::path folder = fs::path(temp.configHome()) / "docs";

    void SetUp() override { fs::create_directories(folder); }

    fs::path document(const std::string& name, const PresetDataList& presets) {
        Document d(&manager);
        d.presets = presets;
        EXPECT_TRUE(d.writeToURL(folder / name, "", nullptr));
        return folder / name;
    }
    // Every preset the set-aside files hold, in order; each file must import on its own.
    PresetDataList readBack(const SetAsideResult& files) {
        PresetDataList all;
        for (const auto& f : files.files) {
            DocumentError error;
            const auto list = Document::readPresetList(f, &error);
            EXPECT_TRUE(list) << f << ": " << error.localizedDescription;
            if (list) all.insert(all.end(), list->begin(), list->end());
        }
        return all;
    }
};

// A document opened over a stored older list that its reader refuses: the stored list goes aside
// first (as importable documents, or byte for byte when it is no list at all), the document's
// presets then make up the list, and the report says so. Where it cannot go aside, nothing
// changes and the read fails.
TEST_F(PresetSetAsideTest, ADocumentOverAnUnreadableStoredListSetsItAsideFirst) {
    const PresetDataList overlong = titled(kMaxPresetRecords + 1, "old ");
    const platform::PlistData overlongBytes = archivePresetList(overlong);
    const platform::PlistData garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    const fs::path doc = document("two.nwv3", titled(2, "doc "));
    struct Case {
        const char* name;
        platform::PlistData stored;
        std::size_t presetsAside;
        bool folderWritable;
    };
    const Case cases[] = {
        {"a list one preset too long", overlongBytes, kMaxPresetRecords + 1, true},
        {"bytes that are no archive", garbage, 0, true},
        {"a list too long, with nowhere to set it aside", overlongBytes, kMaxPresetRecords + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data.path() / "Nibwise");
        if (!c.folderWritable) {
            fs::create_directories(data.path());
            std::ofstream(data.path() / "Nibwise") << "a file where the folder would be";
        }
        defaults.set(PresetManager::legacyPresetsKey, c.stored);
        Document in(&manager);
        DocumentError error;
        const bool read = in.readFromURL(doc, "", &error);
        ASSERT_TRUE(in.setAside);
        EXPECT_EQ(in.setAside->list, "menuBar");
        EXPECT_EQ(in.setAside->presets, c.presetsAside);
        if (!c.folderWritable) {
            EXPECT_FALSE(read);
            EXPECT_NE(error.localizedDescription.find("stays stored"), std::string::npos) << error.localizedDescription;
            EXPECT_EQ(defaults.dataForKey(PresetManager::legacyPresetsKey), c.stored) << "nothing stored changes";
            fs::remove(data.path() / "Nibwise");
            continue;
        }
        ASSERT_TRUE(read) << error.localizedDescription;
        EXPECT_EQ(titles(manager.legacyPresets()), (std::vector<std::string>{"doc 0", "doc 1"}));
        ASSERT_TRUE(in.setAside->files) << in.setAside->files.error;
        if (c.presetsAside > 0) {
            EXPECT_EQ(in.setAside->files.files.size(), 2u);
            EXPECT_EQ(titles(readBack(in.setAside->files)), titles(overlong)) << "every preset, in order";
        } else {
            ASSERT_EQ(in.setAside->files.files.size(), 1u);
            std::ifstream kept(in.setAside->files.files[0], std::ios::binary);
            const platform::PlistData bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes, c.stored) << "kept byte for byte";
        }
        // Read again over the list now stored: nothing more goes aside.
        Document again(&manager);
        ASSERT_TRUE(again.readFromURL(doc, "", &error));
        EXPECT_FALSE(again.setAside);
    }
}

// The bound holds on every road of the store, and a refusal changes nothing stored.
TEST_F(PresetSetAsideTest, NoRoadOfTheStoreTakesAListPastTheBound) {
    const PresetDataList full = titled(kMaxPresetRecords, "p ");
    ASSERT_TRUE(manager.saveLegacyPresets(full));
    const auto storedLegacy = defaults.dataForKey(PresetManager::legacyPresetsKey);
    std::string why;
    EXPECT_FALSE(manager.appendLegacyPreset(std::make_shared<PresetData>("one more", platform::Uuid::random(), nullptr), &why));
    EXPECT_NE(why.find("at most 5000"), std::string::npos) << why;
    Document in(&manager);
    DocumentError error;
    EXPECT_FALSE(in.readFromURL(document("one.nwv3", titled(1, "doc ")), "", &error));
    EXPECT_NE(error.localizedDescription.find("at most 5000"), std::string::npos) << error.localizedDescription;
    EXPECT_EQ(defaults.dataForKey(PresetManager::legacyPresetsKey), storedLegacy);

    std::vector<PresetListEntry> entries;
    for (std::size_t i = 0; i < kMaxPresetRecords; ++i)
        entries.push_back(PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), "e", {}}));
    ASSERT_TRUE(manager.saveEntries(entries));
    const auto storedEntries = defaults.dataForKey(PresetManager::entriesKey);
    PresetGroup group;
    group.id = platform::Uuid::random();
    group.presets.push_back(PresetDataSnapshot{platform::Uuid::random(), "in a folder", {}});
    entries.push_back(PresetListEntry::group(group));
    why.clear();
    EXPECT_FALSE(manager.saveEntries(entries, &why)) << "folders' members count";
    EXPECT_NE(why.find("5001"), std::string::npos) << why;
    EXPECT_EQ(defaults.dataForKey(PresetManager::entriesKey), storedEntries);
}

// A list's key holding a value of another kind than data (written by hand or with a defaults
// tool: the list's JSON as a string, a number) is read by no reader and would be replaced by the
// next save. It goes aside as it is stored, at the start and before the older bar's list grows,
// and the lists then start afresh.
TEST_F(PresetSetAsideTest, AValueOfAnotherKindUnderAListsKeyGoesAsideBeforeAnythingReplacesIt) {
    const PresetListEntry entry = PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), "typed", {}});
    const std::string json = platform::encodeJsonCanonical(PresetListEntry::listToJson({entry}));
    defaults.setString(PresetManager::entriesKey, json);
    defaults.setInteger(PresetManager::legacyPresetsKey, 7);

    const auto reports = manager.setAsideWhatCannotBeLoaded();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].list, "panel");
    EXPECT_NE(reports[0].reason.find("string"), std::string::npos) << reports[0].reason;
    ASSERT_TRUE(reports[0].files) << reports[0].files.error;
    EXPECT_EQ(reports[0].presets, 1u);
    EXPECT_EQ(titles(readBack(reports[0].files)), (std::vector<std::string>{"typed"})) << "importable again";
    EXPECT_EQ(test::readFile(PresetSetAside::folder() / "Panel presets (unreadable).json"), json)
        << "beside them, the text as it was stored";
    EXPECT_EQ(reports[1].list, "menuBar");
    ASSERT_TRUE(reports[1].files) << reports[1].files.error;
    const auto kept = platform::PropertyList::fromBytes(test::readFile(reports[1].files.files.at(0)));
    ASSERT_TRUE(kept) << kept.error;
    EXPECT_EQ(kept->asInt(), 7);
    EXPECT_FALSE(defaults.contains(PresetManager::entriesKey));
    EXPECT_FALSE(defaults.contains(PresetManager::legacyPresetsKey));
    EXPECT_TRUE(manager.setAsideWhatCannotBeLoaded().empty()) << "the next start finds nothing to set aside";

    // Written while the program runs: the older bar's next preset sets it aside first.
    defaults.setString(PresetManager::legacyPresetsKey, "my presets");
    std::optional<SetAsideReport> report;
    ASSERT_TRUE(manager.appendLegacyPreset(std::make_shared<PresetData>("new", platform::Uuid::random(), nullptr),
                                           nullptr, &report));
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->files) << report->files.error;
    EXPECT_EQ(test::readFile(report->files.files.at(0)), "my presets");
    EXPECT_EQ(titles(manager.legacyPresets()), (std::vector<std::string>{"new"}));

    // Met by the one-time migration of the flat list: set aside, then the flat list carried over.
    defaults.setBool(PresetManager::migratedToCodableKey, true);
    ASSERT_TRUE(manager.saveFlatPresets({entry.presetValue()}));
    defaults.setString(PresetManager::entriesKey, "hand-written");
    manager.migrateToEntries();
    ASSERT_EQ(manager.allPresets().size(), 1u);
    EXPECT_EQ(manager.allPresets()[0].title, "typed");
    EXPECT_EQ(test::readFile(PresetSetAside::folder() / "Panel presets (unreadable) 2.json"), "hand-written");
}

// A value set aside at one start that is still stored at the next (the defaults could not be
// written, or the program ended before they were) is not kept once more at every start: the file
// that holds its bytes is named again. Another value gets a file of its own.
TEST_F(PresetSetAsideTest, TheSameValueFoundAgainAtTheNextStartIsNotSetAsideTwice) {
    const auto starts = [&](const std::string& stored) {
        defaults.setString(PresetManager::entriesKey, stored);
        const auto reports = PresetManager(&defaults).setAsideWhatCannotBeLoaded();
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_TRUE(!reports.empty() && reports[0].files) << (reports.empty() ? "" : reports[0].files.error);
        return reports.empty() ? std::vector<fs::path>{} : reports[0].files.files;
    };
    const auto first = starts("garbage");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(starts("garbage"), first);
    EXPECT_EQ(starts("garbage"), first);
    const auto other = starts("other garbage");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(other, first);
    EXPECT_EQ(test::readFile(other[0]), "other garbage");
    EXPECT_EQ(test::readFile(first[0]), "garbage");
    std::size_t files = 0;
    for (const auto& f : fs::directory_iterator(PresetSetAside::folder())) files += f.is_regular_file();
    EXPECT_EQ(files, 2u);

    // Documents: the same presets set aside again are the documents already there.
    const auto records = titled(3, "kept ");
    const SetAsideResult once = PresetSetAside::writeDocuments(records, "Beyond");
    ASSERT_TRUE(once) << once.error;
    const SetAsideResult twice = PresetSetAside::writeDocuments(records, "Beyond");
    ASSERT_TRUE(twice) << twice.error;
    EXPECT_EQ(twice.files, once.files);
    EXPECT_EQ(titles(readBack(twice)), titles(records));
}

// A current list of 20,002 presets (as an earlier build's import wrote): the first 5,000 stay, in
// their folders, the rest go aside as documents that import again, and the next start finds
// nothing more to do. A list that does not decode goes aside byte for byte.
TEST_F(PresetSetAsideTest, AtStartUpWhatALongStoredListHoldsBeyondTheBoundGoesAside) {
    const auto snapshot = test::fullSnapshot();
    std::vector<PresetListEntry> entries;
    PresetGroup folder;
    folder.id = platform::Uuid::random();
    folder.name = "cut through";
    for (std::size_t i = 0; i < 4998; ++i)
        entries.push_back(PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), "p" + std::to_string(i), snapshot}));
    for (int i = 0; i < 4; ++i)
        folder.presets.push_back(PresetDataSnapshot{platform::Uuid::random(), "f" + std::to_string(i), snapshot});
    entries.push_back(PresetListEntry::group(folder));
    for (std::size_t i = 0; i < 14996; ++i)
        entries.push_back(PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), "q" + std::to_string(i), snapshot}));
    PresetGroup emptied = folder;
    emptied.id = platform::Uuid::random();
    entries.push_back(PresetListEntry::group(emptied));
    ASSERT_EQ(PresetManager::presetCount(entries), 20002u);
    const auto text = platform::encodeJsonCanonical(PresetListEntry::listToJson(entries));
    defaults.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));

    const auto reports = manager.setAsideWhatCannotBeLoaded();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].list, "panel");
    EXPECT_EQ(reports[0].kept, kMaxPresetRecords);
    EXPECT_EQ(reports[0].presets, 15002u);
    ASSERT_TRUE(reports[0].files) << reports[0].files.error;
    const auto loaded = manager.loadEntries();
    EXPECT_EQ(PresetManager::presetCount(loaded), kMaxPresetRecords);
    ASSERT_EQ(loaded.size(), 4999u) << "the folder cut through stays with its first two members, the emptied one goes";
    EXPECT_EQ(loaded.back().groupValue().presets.size(), 2u);
    const auto aside = readBack(reports[0].files);
    ASSERT_EQ(aside.size(), 15002u);
    EXPECT_EQ(aside.front()->title, "f2");
    EXPECT_EQ(aside.back()->title, "f3") << "the emptied folder's members come last, in list order";
    ASSERT_TRUE(aside.front()->preset);
    // Beside the documents, the list's own text of them: what only the panel's list holds (its
    // folders, its newer settings) is kept too.
    const auto kept = PresetSetAside::folder() / "Panel presets not loaded.json";
    ASSERT_TRUE(fs::exists(kept));
    const auto keptText = test::readFile(kept);
    const auto keptEntries = platform::decodeJson(keptText, PresetListEntry::listFromJson);
    ASSERT_TRUE(keptEntries);
    EXPECT_EQ(PresetManager::presetCount(*keptEntries), 15002u);
    EXPECT_TRUE(manager.setAsideWhatCannotBeLoaded().empty()) << "the next start finds nothing to set aside";

    const std::string broken = "[{\"preset\": not json";
    defaults.set(PresetManager::entriesKey, platform::PlistData(broken.begin(), broken.end()));
    const auto again = manager.setAsideWhatCannotBeLoaded();
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].files.files.size(), 1u);
    EXPECT_EQ(test::readFile(again[0].files.files[0]), broken);
    EXPECT_FALSE(defaults.dataForKey(PresetManager::entriesKey));
}

// A list within the bound stays as it is stored, however its writer ordered the keys or spaced
// the text: only what the program cannot load goes aside.
TEST_F(PresetSetAsideTest, AListWithinTheBoundIsLeftAsStored) {
    const PresetListEntry entry = PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), "kept", {}});
    std::string text = platform::encodeJsonCanonical(entry.toJson());
    text.insert(1, "\"_comment\": \"written elsewhere\", ");
    const PresetListEntry other = PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), "kept too", {}});
    const std::string list = "[ " + text + " ,\n " + platform::encodeJsonCanonical(other.toJson()) + " ]";
    defaults.set(PresetManager::entriesKey, platform::PlistData(list.begin(), list.end()));
    ASSERT_EQ(manager.loadEntries().size(), 2u) << "the reader takes it";
    EXPECT_TRUE(manager.setAsideWhatCannotBeLoaded().empty());
    EXPECT_EQ(defaults.dataForKey(PresetManager::entriesKey), platform::PlistData(list.begin(), list.end()));
    EXPECT_FALSE(fs::exists(PresetSetAside::folder()));
}

// At the program's start the list is trimmed at once (what goes aside is kept as its text until
// then) and the documents are made on another thread; the report follows on the main queue.
TEST_F(PresetSetAsideTest, AtStartTheListIsTrimmedAtOnceAndTheDocumentsFollow) {
    std::vector<PresetListEntry> entries;
    for (std::size_t i = 0; i < kMaxPresetRecords + 3; ++i)
        entries.push_back(PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), "p" + std::to_string(i), {}}));
    const auto text = platform::encodeJsonCanonical(PresetListEntry::listToJson(entries));
    defaults.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));

    std::optional<std::vector<SetAsideReport>> reported;
    manager.setAsideWhatCannotBeLoaded([&](std::vector<SetAsideReport> reports) { reported = std::move(reports); });
    EXPECT_EQ(PresetManager::presetCount(manager.loadEntries()), kMaxPresetRecords) << "trimmed before it returns";
    // The other thread's work is real work on files: wait for its report, within a bound.
    const auto start = std::chrono::steady_clock::now();
    while (!reported && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        platform::MainQueue::drain();
        std::this_thread::yield();
    }
    ASSERT_TRUE(reported);
    ASSERT_EQ(reported->size(), 1u);
    EXPECT_EQ((*reported)[0].presets, 3u);
    ASSERT_EQ((*reported)[0].files.files.size(), 1u);
    EXPECT_EQ((*reported)[0].files.files[0].extension(), ".nwv4");
    EXPECT_EQ(titles(readBack((*reported)[0].files)), (std::vector<std::string>{"p5000", "p5001", "p5002"}));
}

// Entries of a stored list that do not read (a null or wrong-typed field, an entry that is no
// record) go aside as their text, each at its list's start; the others stay loaded in their
// order, and the next save keeps them. A list read whole is left alone.
TEST_F(PresetSetAsideTest, EntriesThatDoNotReadGoAsideAndTheOthersStay) {
    auto preset = [](const std::string& title) {
        return PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), title, {}});
    };
    PresetGroup folder{platform::Uuid::random(), "Inks", false, {}};
    folder.presets.push_back(PresetDataSnapshot{platform::Uuid::random(), "in folder", {}});
    auto json = PresetListEntry::listToJson({preset("first"), preset("null title"), PresetListEntry::group(folder),
                                             preset("id a number"), PresetListEntry::group(folder), preset("last")});
    json[1]["preset"]["_0"]["title"] = platform::JsonValue();
    json[3]["preset"]["_0"]["id"] = 42;
    json[4]["group"]["_0"]["collapsed"] = "no";
    json.push_back(platform::JsonValue());
    const std::string text = platform::encodeJsonCanonical(json);
    defaults.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));

    const auto reports = manager.setAsideWhatCannotBeLoaded();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].unreadable, 4u);
    EXPECT_EQ(reports[0].kept, 3u);
    EXPECT_NE(reports[0].reason.find("entry 2"), std::string::npos) << reports[0].reason;
    ASSERT_EQ(reports[0].files.files.size(), 1u);
    const auto aside = platform::decodeJson(test::readFile(reports[0].files.files[0]),
                                            [](const platform::JsonDecoder& d) { return d.value(); });
    ASSERT_TRUE(aside);
    EXPECT_EQ(*aside, platform::JsonValue::array({json[1], json[3], json[4], json[6]})) << "kept as they were stored";

    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& e : manager.loadEntries()) out.push_back(e.isPreset() ? e.presetValue().title : e.groupValue().name);
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "Inks", "last"}));
    auto entries = manager.loadEntries();
    entries.push_back(preset("new"));
    ASSERT_TRUE(manager.saveEntries(entries));
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "Inks", "last", "new"})) << "a save keeps what was loaded";
    EXPECT_TRUE(manager.setAsideWhatCannotBeLoaded().empty()) << "a list that reads stays as it is";
}

// The stored list damaged while the program runs (another program truncated it, wrote text over
// it or a value of another kind): the view's next read sets it aside as the start does and says
// so, and the list the store held is stored again, so that neither is lost. A list damaged in
// part keeps what reads; an empty list is no damage.
TEST_F(PresetSetAsideTest, AListDamagedWhileRunningGoesAsideAtTheNextReadAndTheHeldListStays) {
    auto preset = [](const std::string& title) {
        return PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), title, {}});
    };
    auto titlesOf = [](const std::vector<PresetListEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.isPreset() ? e.presetValue().title : e.groupValue().name);
        return out;
    };
    const std::vector<std::string> held{"one", "two"};
    struct Case {
        const char* name;
        std::function<void(platform::UserDefaults&, const std::string& stored)> damage;
        std::vector<std::string> after;  // what the read then gives
        std::size_t restored;            // presets stored again in the list's place
    };
    const Case cases[] = {
        {"truncated", [](auto& d, const std::string& s) {
             d.set(PresetManager::entriesKey, platform::PlistData(s.begin(), s.begin() + long(s.size() / 2)));
         }, held, 2},
        {"garbage", [](auto& d, const std::string&) {
             d.set(PresetManager::entriesKey, platform::PlistData{0x00, 'x', 0xFF});
         }, held, 2},
        {"a string", [](auto& d, const std::string& s) { d.setString(PresetManager::entriesKey, s); }, held, 2},
        {"one entry broken", [&](auto& d, const std::string&) {
             auto json = PresetListEntry::listToJson({preset("theirs"), preset("broken")});
             json[1]["preset"]["_0"]["title"] = 7;
             const std::string text = platform::encodeJsonCanonical(json);
             d.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));
         }, {"theirs"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(PresetSetAside::folder());
        PresetManager store{&defaults};
        ASSERT_TRUE(store.saveEntries({preset("one"), preset("two")}));
        ASSERT_EQ(titlesOf(store.loadEntries()), held);
        const auto stored = defaults.dataForKey(PresetManager::entriesKey);
        c.damage(defaults, std::string(stored->begin(), stored->end()));
        const auto damaged = defaults.sharedObjectForKey(PresetManager::entriesKey);

        std::vector<SetAsideReport> told;
        EXPECT_EQ(titlesOf(store.loadEntries([&](std::vector<SetAsideReport> r) { told = std::move(r); })), c.after);
        platform::MainQueue::drain();
        ASSERT_EQ(told.size(), 1u) << "the user is told";
        ASSERT_TRUE(told[0].files) << told[0].files.error;
        EXPECT_EQ(told[0].restored, c.restored);
        ASSERT_FALSE(told[0].files.files.empty());
        const std::string aside = test::readFile(told[0].files.files.back());
        if (c.restored == 0) {
            EXPECT_NE(aside.find("\"title\":7"), std::string::npos) << aside;
        } else if (damaged->isData()) {
            EXPECT_EQ(aside, std::string(damaged->asData().begin(), damaged->asData().end())) << "kept byte for byte";
        }
        EXPECT_EQ(titlesOf(PresetManager(&defaults).loadEntries()), c.after) << "stored so";

        // Read again: nothing more to set aside.
        told.clear();
        EXPECT_EQ(titlesOf(store.loadEntries([&](std::vector<SetAsideReport> r) { told = std::move(r); })), c.after);
        platform::MainQueue::drain();
        EXPECT_TRUE(told.empty());
    }

    // An empty list is a list.
    PresetManager store{&defaults};
    ASSERT_TRUE(store.saveEntries({}));
    bool toldAgain = false;
    EXPECT_TRUE(store.loadEntries([&](std::vector<SetAsideReport>) { toldAgain = true; }).empty());
    platform::MainQueue::drain();
    EXPECT_FALSE(toldAgain);
}

// The ways the set-aside folder cannot be written: the folder and what stands in its way, undone
// by removing the program's data folder.
struct Blocker {
    const char* name;
    std::function<void(const fs::path& folder)> block;
    bool failsForRoot = true;  // root writes into a folder without write access all the same
};
const Blocker kBlockers[] = {
    {"a file in the folder's place", [](const fs::path& f) {
         fs::create_directories(f.parent_path());
         std::ofstream(f) << "not a folder";
     }},
    {"a file in its parent's place", [](const fs::path& f) {
         fs::create_directories(f.parent_path().parent_path());
         std::ofstream(f.parent_path()) << "not a folder";
     }},
    {"a link to itself", [](const fs::path& f) {
         fs::create_directories(f.parent_path());
         fs::create_symlink(f, f);
     }},
    {"a folder without write access", [](const fs::path& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec);
     }, false},
};

std::vector<std::string> titlesOf(const std::vector<PresetListEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.isPreset() ? e.presetValue().title : e.groupValue().name);
    return out;
}

PresetListEntry titledEntry(const std::string& title) {
    return PresetListEntry::preset(PresetDataSnapshot{platform::Uuid::random(), title, {}});
}

// Entries that do not read, where the set-aside folder cannot be written: they stay stored, the
// others load, the user is told once (at the start, not again at the panel's reads), and saves
// keep them after the list until a later start sets them aside.
TEST_F(PresetSetAsideTest, EntriesThatCannotGoAsideStayStoredThroughSavesUntilTheyCan) {
    auto json = PresetListEntry::listToJson({titledEntry("first"), titledEntry("broken"), titledEntry("last")});
    json[1]["preset"]["_0"]["title"] = platform::JsonValue();
    const std::string damaged = platform::encodeJsonCanonical(json);
    const std::string broken = platform::encodeJsonCanonical(json[1]);
    auto storedText = [&] {
        const auto data = defaults.dataForKey(PresetManager::entriesKey);
        return data ? std::string(data->begin(), data->end()) : std::string();
    };
    const fs::path nibwise = data.path() / "Nibwise";
    for (const auto& c : kBlockers) {
        SCOPED_TRACE(c.name);
        if (!c.failsForRoot && ::geteuid() == 0) continue;
        fs::remove_all(nibwise);
        c.block(PresetSetAside::folder());
        defaults.set(PresetManager::entriesKey, platform::PlistData(damaged.begin(), damaged.end()));

        PresetManager store{&defaults};
        const auto reports = store.setAsideWhatCannotBeLoaded();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].files);
        EXPECT_NE(reports[0].files.error.find(nibwise.string()), std::string::npos)
            << "where it was tried: " << reports[0].files.error;
        EXPECT_EQ(reports[0].unreadable, 1u);
        EXPECT_EQ(reports[0].kept, 2u);
        EXPECT_EQ(storedText(), damaged) << "nothing stored changes";

        bool toldAgain = false;
        auto tell = [&](std::vector<SetAsideReport>) { toldAgain = true; };
        auto entries = store.loadEntries(tell);
        EXPECT_EQ(titlesOf(entries), (std::vector<std::string>{"first", "last"}));
        entries.push_back(titledEntry("new"));
        ASSERT_TRUE(store.saveEntriesReusing(entries, {}));
        EXPECT_NE(storedText().find(broken), std::string::npos) << "the save dropped it: " << storedText();
        EXPECT_EQ(titlesOf(store.loadEntries(tell)), (std::vector<std::string>{"first", "last", "new"}));
        EXPECT_EQ(titlesOf(PresetManager(&defaults).loadEntries()), (std::vector<std::string>{"first", "last", "new"}));
        platform::MainQueue::drain();
        EXPECT_FALSE(toldAgain) << "told at every read";

        std::error_code ignored;  // a folder that is there again takes write access back, for its removal
        fs::permissions(PresetSetAside::folder(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(nibwise);
        const auto later = PresetManager(&defaults).setAsideWhatCannotBeLoaded();
        ASSERT_EQ(later.size(), 1u);
        ASSERT_TRUE(later[0].files) << later[0].files.error;
        EXPECT_EQ(later[0].kept, 3u);
        EXPECT_EQ(test::readFile(later[0].files.files.at(0)), "[" + broken + "]");
        EXPECT_EQ(storedText().find(broken), std::string::npos);
        EXPECT_EQ(titlesOf(PresetManager(&defaults).loadEntries()), (std::vector<std::string>{"first", "last", "new"}));
    }
}

// A stored value of which nothing reads, damaged while the program runs, where the set-aside
// folder cannot be written: the panel keeps the list it showed, the user is told once, and no
// save replaces the value until it could be set aside; then it is, byte for byte.
TEST_F(PresetSetAsideTest, AValueOfWhichNothingReadsIsReplacedOnlyOnceItIsSetAside) {
    struct Case {
        const char* name;
        std::function<void(platform::UserDefaults&)> damage;
        std::string aside;  // the set-aside file's text
    };
    const Case cases[] = {
        {"garbage", [](auto& d) { d.set(PresetManager::entriesKey, platform::PlistData{'g', 'a', 'r', 'b'}); }, "garb"},
        {"truncated", [](auto& d) { d.set(PresetManager::entriesKey, platform::PlistData{'[', '{', '"'}); }, "[{\""},
        {"a string", [](auto& d) { d.setString(PresetManager::entriesKey, "typed by hand"); }, "typed by hand"},
    };
    const fs::path nibwise = data.path() / "Nibwise";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(nibwise);
        PresetManager store{&defaults};
        ASSERT_TRUE(store.saveEntries({titledEntry("one"), titledEntry("two")}));
        ASSERT_EQ(store.loadEntries().size(), 2u);
        kBlockers[0].block(PresetSetAside::folder());
        c.damage(defaults);
        const auto damaged = defaults.sharedObjectForKey(PresetManager::entriesKey);

        std::vector<std::vector<SetAsideReport>> told;
        auto tell = [&](std::vector<SetAsideReport> r) { told.push_back(std::move(r)); };
        EXPECT_EQ(titlesOf(store.loadEntries(tell)), (std::vector<std::string>{"one", "two"})) << "the list shown stays";
        EXPECT_EQ(titlesOf(store.loadEntries(tell)), (std::vector<std::string>{"one", "two"}));
        platform::MainQueue::drain();
        ASSERT_EQ(told.size(), 1u) << "told once";
        ASSERT_EQ(told[0].size(), 1u);
        EXPECT_FALSE(told[0][0].files);

        std::string why;
        EXPECT_FALSE(store.saveEntries({titledEntry("one"), titledEntry("two"), titledEntry("three")}, &why));
        EXPECT_NE(why.find("could not be saved aside"), std::string::npos) << why;
        EXPECT_EQ(defaults.sharedObjectForKey(PresetManager::entriesKey)->toXml(), damaged->toXml()) << "written over";

        fs::remove_all(nibwise);
        ASSERT_TRUE(store.saveEntries({titledEntry("one"), titledEntry("two"), titledEntry("three")}, &why)) << why;
        EXPECT_EQ(test::readFile(PresetSetAside::folder() / "Panel presets (unreadable).json"), c.aside);
        EXPECT_EQ(titlesOf(PresetManager(&defaults).loadEntries()), (std::vector<std::string>{"one", "two", "three"}));
    }
}

// Ids that more than one preset or folder carries: the later ones get ids of their own, the first
// keeps its id, and nothing else of the list changes.
TEST_F(PresetSetAsideTest, RepeatedIdsAreMadeTheirOwnKeepingTheFirst) {
    const auto once = platform::Uuid::random();
    const auto folderID = platform::Uuid::random();
    PresetGroup folder{folderID, "Inks", true, {}};
    folder.presets.push_back(PresetDataSnapshot{once, "member", {}});
    folder.presets.push_back(PresetDataSnapshot{folderID, "member with the folder's id", {}});
    const std::vector<PresetListEntry> entries{
        PresetListEntry::preset(PresetDataSnapshot{once, "first", {}}),
        PresetListEntry::preset(PresetDataSnapshot{once, "second", {}}), PresetListEntry::group(folder),
        PresetListEntry::group(folder)};
    ASSERT_TRUE(manager.saveEntries(entries));

    EXPECT_TRUE(manager.setAsideWhatCannotBeLoaded().empty());
    const auto loaded = manager.loadEntries();
    ASSERT_EQ(loaded.size(), 4u);
    std::vector<std::string> names;
    std::set<platform::Uuid> ids;
    std::size_t count = 0;
    for (const auto& e : loaded) {
        names.push_back(e.isPreset() ? e.presetValue().title : e.groupValue().name);
        ids.insert(e.id());
        ++count;
        if (e.isGroup())
            for (const auto& p : e.groupValue().presets) {
                names.push_back(p.title);
                ids.insert(p.id);
                ++count;
            }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "Inks", "member", "member with the folder's id", "Inks",
                                               "member", "member with the folder's id"}));
    EXPECT_EQ(ids.size(), count) << "every preset and folder has an id of its own";
    EXPECT_EQ(loaded[0].id(), once);
    EXPECT_EQ(loaded[2].id(), folderID);
    EXPECT_TRUE(loaded[3].groupValue().collapsed);
}

}  // namespace
}  // namespace nw
