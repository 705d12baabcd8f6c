#include "presets/Document.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "presets/support/PresetFixtures.h"
#include "settings/SettingsStore.h"
#include "settings/support/SettingsTestSupport.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

namespace fs = std::filesystem;

class DocumentTest : public ::testing::Test {
protected:
    test::TempDefaults temp;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    PresetManager manager{&defaults};
    fs::path folder = fs::path(temp.configHome()) / "docs";

    void SetUp() override { fs::create_directories(folder); }

    PresetDataList three() {
        return {std::make_shared<PresetData>("one", test::uuid("AAAAAAAA-0000-4000-8000-000000000001"), test::samplePreset()),
                std::make_shared<PresetData>(std::nullopt, test::uuid("BBBBBBBB-0000-4000-8000-000000000002"), nullptr),
                std::make_shared<PresetData>("three", test::uuid("CCCCCCCC-0000-4000-8000-000000000003"),
                                             test::presetWithToggles({1}))};
    }

    std::vector<std::string> ids(const PresetDataList& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p->identifier.string());
        return out;
    }
};

TEST_F(DocumentTest, WrittenDocumentsReadBackAndAreAddedAfterTheStoredPresets) {
    Document out(&manager);
    out.presets = three();
    DocumentError error;
    const PresetDataList stored{std::make_shared<PresetData>("Inking steady", test::uuid("DDDDDDDD-0000-4000-8000-000000000004"), test::samplePreset()),
                                std::make_shared<PresetData>("Keep", test::uuid("EEEEEEEE-0000-4000-8000-000000000005"), nullptr)};
    for (const char* name : {"Presets.nwv3", "Nibwise-Presets.nwv4"}) {
        ASSERT_TRUE(out.writeToURL(folder / name, "com.quorvale.Nibwise-doc", &error)) << error.localizedDescription;
        ASSERT_TRUE(manager.saveLegacyPresets(stored));
        Document in(&manager);
        ASSERT_TRUE(in.readFromURL(folder / name, "com.quorvale.nibwise-doc", &error)) << error.localizedDescription;
        EXPECT_EQ(ids(in.presets), ids(out.presets)) << name;
        EXPECT_EQ(in.presets[0]->title, "one");
        EXPECT_EQ(in.presets[1]->preset, nullptr);
        // Nothing the user had is lost: the document's presets follow the stored ones.
        auto expected = ids(stored);
        for (const auto& id : ids(out.presets)) expected.push_back(id);
        EXPECT_EQ(ids(manager.legacyPresets()), expected) << name;
    }
    // No temporary files are left next to the documents.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2u);

    // An empty document reads and leaves the stored list as it is.
    Document empty(&manager);
    ASSERT_TRUE(empty.writeToURL(folder / "empty.nwv3", "", &error));
    const auto before = defaults.dataForKey(PresetManager::legacyPresetsKey);
    Document in(&manager);
    in.presets = three();
    ASSERT_TRUE(in.readFromURL(folder / "empty.nwv3", "", &error));
    EXPECT_TRUE(in.presets.empty());
    EXPECT_EQ(ids(manager.legacyPresets()).size(), stored.size() + 3);
    EXPECT_EQ(defaults.dataForKey(PresetManager::legacyPresetsKey), before);
}

// A name of tens of thousands of characters (beyond 32,767, the limit of a line edit; letters of
// two bytes) comes back whole from a document and from the stored list.
TEST_F(DocumentTest, ALongNameRoundTripsThroughADocumentAndTheStoredList) {
    std::string name;
    for (int i = 0; i < 35000; ++i) name += "\xC3\xA4";
    Document out(&manager);
    out.presets = {std::make_shared<PresetData>(name, platform::Uuid::random(), test::samplePreset())};
    DocumentError error;
    ASSERT_TRUE(out.writeToURL(folder / "long.nwv4", "", &error)) << error.localizedDescription;
    const auto read = Document::readPresetList(folder / "long.nwv4", &error);
    ASSERT_TRUE(read) << error.localizedDescription;
    ASSERT_EQ(read->size(), 1u);
    EXPECT_TRUE(read->at(0)->title == name);

    const platform::Uuid id = platform::Uuid::random();
    ASSERT_TRUE(manager.saveEntries({PresetListEntry::preset({id, name, {}})}));
    platform::UserDefaults::synchronizeAll();
    platform::UserDefaults::resetForTesting();
    const auto entries = PresetManager(&platform::UserDefaults::standard()).loadEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].presetValue().title == name);
}

// A document whose presets would take the stored list beyond what its reader takes is read, but
// not stored: the stored list stays whole and readable.
TEST_F(DocumentTest, ADocumentThatWouldOverfillTheStoredListIsRefused) {
    PresetDataList full;
    for (std::size_t i = 0; i < kMaxPresetRecords; ++i)
        full.push_back(std::make_shared<PresetData>("p", platform::Uuid::random(), nullptr));
    ASSERT_TRUE(manager.saveLegacyPresets(full));
    const auto stored = defaults.dataForKey(PresetManager::legacyPresetsKey);

    Document out(&manager);
    out.presets = three();
    DocumentError error;
    ASSERT_TRUE(out.writeToURL(folder / "more.nwv3", "", &error));
    Document in(&manager);
    EXPECT_FALSE(in.readFromURL(folder / "more.nwv3", "", &error));
    EXPECT_EQ(error.domain, Document::errorDomain);
    EXPECT_EQ(error.code, Document::notStoredCode);
    EXPECT_NE(error.localizedDescription.find("more.nwv3"), std::string::npos) << error.localizedDescription;
    EXPECT_TRUE(in.presets.empty());
    EXPECT_EQ(defaults.dataForKey(PresetManager::legacyPresetsKey), stored);
    EXPECT_EQ(manager.legacyPresets().size(), kMaxPresetRecords);
}

// A document of as many presets as a list holds, each the whole setup as the program captures it
// (every setting a preset carries set, the panel's export of them), makes up the older bar's list
// whole; the list reads back from the stored value, and one more preset is refused for its count.
// A stored value beyond what the reader takes is not read (a damaged or hostile value stays
// bounded).
TEST_F(DocumentTest, ADocumentOfAFullListOfCapturedPresetsMakesUpTheOlderList) {
    SettingsStore settings(&defaults);
    test::fillWithDistinctValues(settings);
    Document out(&manager);
    for (std::size_t i = 0; i < kMaxPresetRecords; ++i) {
        settings.setPositionPullSlider(double(i % 100) / 100.0);
        const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
        out.presets.push_back(std::make_shared<PresetData>("Preset " + std::to_string(i), platform::Uuid::random(),
                                                           snapshot.makeLegacyPreset()));
        out.presets.back()->fieldsBeyondRecord = snapshot.fieldsBeyondLegacy();
    }
    DocumentError error;
    ASSERT_TRUE(out.writeToURL(folder / "Full.nwv4", "", &error)) << error.localizedDescription;
    Document in(&manager);
    ASSERT_TRUE(in.readFromURL(folder / "Full.nwv4", "", &error)) << error.localizedDescription;
    ASSERT_EQ(in.presets.size(), kMaxPresetRecords);
    const auto stored = defaults.dataForKey(PresetManager::legacyPresetsKey);
    ASSERT_TRUE(stored);
    RecordProperty("storedListBytes", std::to_string(stored->size()));
    EXPECT_LE(stored->size() / kMaxPresetRecords, kMaxCapturedPresetArchiveBytes / 2)
        << "the bound leaves room for presets larger than these";
    EXPECT_GT(stored->size(), platform::UnarchiveOptions::kDefaultMaxBytes) << "larger than an archive's usual bound";
    std::string why;
    const auto read = unarchivePresetList(*stored, &why);
    ASSERT_TRUE(read) << why;
    ASSERT_EQ(read->size(), kMaxPresetRecords);
    EXPECT_EQ(ids(*read), ids(out.presets));
    ASSERT_TRUE(read->back()->preset && read->back()->preset->circularRulerPoints);
    EXPECT_EQ(read->back()->preset->circularRulerPoints->size(), 3u) << "each preset read whole";

    Document more(&manager);
    EXPECT_FALSE(more.readFromURL(folder / "Full.nwv4", "", &error));
    EXPECT_NE(error.localizedDescription.find("5000"), std::string::npos) << error.localizedDescription;
    EXPECT_EQ(defaults.dataForKey(PresetManager::legacyPresetsKey), stored);

    // A stored value one byte beyond the bound reads as no list, before anything is decoded.
    platform::PlistData beyond = *stored;
    beyond.resize(kMaxPresetListBytes + 1);
    EXPECT_FALSE(unarchivePresetList(beyond, &why));
    EXPECT_NE(why.find(std::to_string(kMaxPresetListBytes)), std::string::npos) << why;
}

TEST_F(DocumentTest, FailedReadsChangeNothing) {
    manager.saveLegacyPresets(three());
    const auto stored = defaults.dataForKey(PresetManager::legacyPresetsKey);
    { std::ofstream(folder / "junk.nwv3") << "this is no archive"; }
    {
        const auto single = archivePresetData(three()[0]);
        std::ofstream(folder / "single.nwv3", std::ios::binary)
            .write(reinterpret_cast<const char*>(single.data()), static_cast<std::streamsize>(single.size()));
    }
    struct Case {
        const char* file;
        const char* domain;
        std::int64_t code;
        const char* description;
    };
    // Files that cannot be read are refused with the system's reason, never thrown about: a disk
    // or share that fails mid-read (/proc/self/mem fails at offset 0 with EIO), a folder, a pipe
    // that no one writes to (refused at once, not waited on).
    const fs::path pipe = folder / "pipe.nwv3";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(folder / "folder.nwv3");
    const Case cases[] = {
        {"/proc/self/mem", Document::posixErrorDomain, EIO, "Input/output error"},
        {"folder.nwv3", Document::posixErrorDomain, EISDIR, ""},
        {"pipe.nwv3", Document::posixErrorDomain, EINVAL, ""},
        {"missing.nwv3", Document::posixErrorDomain, ENOENT, ""},
        {"junk.nwv3", Document::coderErrorDomain, Document::coderReadCorruptCode, ""},
        {"single.nwv3", Document::errorDomain, -1, "Not a valid preset document: single.nwv3"},
    };
    for (const Case& c : cases) {
        Document doc(&manager);
        doc.presets = {three()[2]};
        DocumentError error;
        EXPECT_FALSE(doc.readFromURL(folder / c.file, "", &error)) << c.file;
        EXPECT_EQ(error.domain, c.domain) << c.file;
        EXPECT_EQ(error.code, c.code) << c.file;
        if (*c.description) {
            EXPECT_EQ(error.localizedDescription, c.description);
        }
        EXPECT_EQ(ids(doc.presets), ids({three()[2]})) << c.file;
        EXPECT_EQ(defaults.dataForKey(PresetManager::legacyPresetsKey), stored) << c.file;
    }
}

TEST_F(DocumentTest, WriteFailuresAreReported) {
    Document doc(&manager);
    doc.presets = three();
    DocumentError error;
    EXPECT_FALSE(doc.writeToURL(folder / "no-such-folder" / "x.nwv3", "", &error));
    EXPECT_EQ(error.domain, Document::posixErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
    // A directory in the way of the file.
    fs::create_directories(folder / "taken.nwv3");
    EXPECT_FALSE(doc.writeToURL(folder / "taken.nwv3", "", &error));
    EXPECT_TRUE(fs::is_directory(folder / "taken.nwv3"));

    EXPECT_FALSE(doc.dataOfType("", &error).has_value());
    EXPECT_EQ(error.domain, Document::osStatusErrorDomain);
    EXPECT_EQ(error.code, -4);
    EXPECT_FALSE(doc.readFromData(archivePresetList(three()), "", &error));
    EXPECT_EQ(error.code, -4);
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// What the older record cannot hold (smoothing slots, modulation, frame, grid, composition guide)
// travels beside the records in the same file: this build reads it back, a reader of the
// container alone (an earlier build) reads the same records as before, and earlier files read
// with nothing beside them.
TEST_F(DocumentTest, FieldsBeyondTheRecordTravelBesideItAndEarlierReadersSkipThem) {
    const PresetSnapshot full = test::fullSnapshot();
    const std::string beyond = full.fieldsBeyondLegacy();
    ASSERT_FALSE(beyond.empty());
    for (const char* field : {"v4SmoothingSlots", "v4ModulationConfig", "frameBoundsSize", "gridSize", "frameGuideType"})
        EXPECT_NE(beyond.find(std::string("\"") + field + "\""), std::string::npos) << field;
    EXPECT_NE(test::canonical(PresetSnapshot::fromLegacyPreset(*full.makeLegacyPreset())), test::canonical(full))
        << "the record alone loses them";
    EXPECT_EQ(test::canonical(PresetSnapshot::fromLegacyPreset(*full.makeLegacyPreset(), beyond)), test::canonical(full));
    EXPECT_EQ(PresetSnapshot::fromLegacyPreset(*test::samplePreset()).fieldsBeyondLegacy(), "")
        << "a preset the record holds whole carries nothing";

    PresetDataList list = three();
    list[0]->fieldsBeyondRecord = beyond;
    const auto file = archivePresetFile(list);
    const auto earlier = archivePresetList(list);
    ASSERT_GT(file.size(), earlier.size());

    // The container is the one an earlier build writes; the fields are one key beside it.
    auto withFields = platform::PropertyList::fromBytes(file);
    ASSERT_TRUE(withFields);
    platform::PropertyList container = *withFields;
    EXPECT_TRUE(container.mutableDictionary().erase(kPresetFieldsKey));
    EXPECT_EQ(container, *platform::PropertyList::fromBytes(earlier));

    const auto olderReader = unarchivePresetList(file);
    ASSERT_TRUE(olderReader);
    EXPECT_EQ(ids(*olderReader), ids(list));
    EXPECT_EQ((*olderReader)[0]->fieldsBeyondRecord, "");

    const auto back = unarchivePresetFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(ids(*back), ids(list));
    EXPECT_EQ((*back)[0]->fieldsBeyondRecord, beyond);
    EXPECT_EQ((*back)[2]->fieldsBeyondRecord, "");
    const auto older = unarchivePresetFile(earlier);
    ASSERT_TRUE(older);
    EXPECT_EQ(ids(*older), ids(list));
    EXPECT_EQ((*older)[0]->fieldsBeyondRecord, "");

    // Fields that do not read leave the record's own snapshot; fields carried for another
    // identifier are not taken.
    EXPECT_EQ(test::canonical(PresetSnapshot::fromLegacyPreset(*full.makeLegacyPreset(), "{\"gridSize\":\"big\"}")),
              test::canonical(PresetSnapshot::fromLegacyPreset(*full.makeLegacyPreset())));
    {
        // One damaged field among them (another kind, a nested value that does not read) leaves
        // only itself out: the others come back, and the log names the ones left out.
        platform::JsonValue damaged = platform::JsonValue::object();
        damaged["gridSize"] = "big";
        damaged["frameBoundsSize"] = platform::JsonValue::array({640, 480});
        damaged["v4ModulationConfig"] = platform::JsonValue{{"tilt", platform::JsonValue{{"source", "noise"}}}};
        damaged["v4SmoothingSlots"] = full.v4SmoothingSlots->toJson();
        damaged["snapshotVersion"] = 1;
        platform::LogCapture log;
        const PresetSnapshot read =
            PresetSnapshot::fromLegacyPreset(*full.makeLegacyPreset(), platform::encodeJsonCanonical(damaged));
        EXPECT_FALSE(read.gridSize.has_value());
        EXPECT_FALSE(read.v4ModulationConfig.has_value());
        EXPECT_EQ(read.frameBoundsSize, (platform::Size{640, 480}));
        ASSERT_TRUE(read.v4SmoothingSlots.has_value());
        EXPECT_EQ(read.v4SmoothingSlots->toJson(), full.v4SmoothingSlots->toJson());
        EXPECT_EQ(read.snapshotVersion, 1);
        EXPECT_EQ(log.count("[PresetManager] "), 1u);
        EXPECT_TRUE(log.contains("(\"gridSize\", \"v4ModulationConfig\")"));
    }
    // A list longer than an archived preset may hold (a file made to stall whatever draws it)
    // leaves its field to the record, as the archive reader does; the other fields are taken.
    platform::JsonValue many = platform::JsonValue::array();
    for (std::size_t i = 0; i <= Preset::maxListCount; ++i) many.push_back(platform::JsonValue::array({1.0 * i, 2.0}));
    platform::JsonValue overlong = platform::JsonValue::object();
    overlong["bezierRulerHandlebars"] = many;
    overlong["gridSize"] = 33;
    platform::LogCapture log;
    const PresetSnapshot bounded =
        PresetSnapshot::fromLegacyPreset(*full.makeLegacyPreset(), platform::encodeJsonCanonical(overlong));
    EXPECT_FALSE(bounded.bezierRulerHandlebars.has_value());
    EXPECT_EQ(bounded.gridSize, 33.0);
    EXPECT_EQ(log.count("[PresetManager] "), 1u);
    auto moved = *withFields;
    (*moved.mutableDictionary().find(kPresetFieldsKey)->mutableArray()[0].get("identifier")) = std::string("someone else");
    const auto movedBytes = moved.toBinary();
    const auto misplaced = unarchivePresetFile(platform::PlistData(movedBytes.begin(), movedBytes.end()));
    ASSERT_TRUE(misplaced);
    EXPECT_EQ((*misplaced)[0]->fieldsBeyondRecord, "");
}

}  // namespace
}  // namespace nw
