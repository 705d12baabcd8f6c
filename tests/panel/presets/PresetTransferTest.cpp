// Preset files through the section's import and export buttons: the files the export writes, the
// older documents, hostile files, and the alerts that report each outcome.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/AppCoordinator.h"
#include "overlay/support/QtTestApplication.h"
#include "panel/controls/SymbolButton.h"
#include "panel/presets/PresetsSectionView.h"
#include "panel/support/PanelClicks.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Updater.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "presets/PresetListNotSaved.h"
#include "presets/PresetSetAside.h"
#include "settings/SettingsStore.h"
#include "support/BinaryPlistBuilder.h"
#include "support/NamesSetApart.h"
#include "support/TempDataHome.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistUid;
using platform::PropertyList;
using platform::Uuid;

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Titles with each preset's canonical settings, the ids left out: what an import must reproduce.
std::vector<std::string> contents(const std::vector<PresetListEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        if (e.isPreset()) out.push_back(e.presetValue().title + " " + e.presetValue().preset.canonicalSnapshotData().value_or("?"));
        else
            for (const auto& p : e.groupValue().presets) out.push_back(p.title + " " + p.preset.canonicalSnapshotData().value_or("?"));
    }
    return out;
}

class PresetTransferTest : public ::testing::Test {
protected:
    PresetTransferTest()
        : settings(&platform::UserDefaults::standard()), presets(&platform::UserDefaults::standard()),
          coordinator(settings) {
        test::ensureQtApplication();
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"}});
        coordinator.setPresetManager(&presets);
        folder = fs::path(temp.configHome()) / "files";
        fs::create_directories(folder);
        platform::Alert::setTestResponder([this](const platform::Alert& a) {
            alerts.push_back(a.messageText() + " | " + a.informativeText());
            EXPECT_EQ(a.style(), platform::AlertStyle::informational);
            EXPECT_EQ(a.buttons(), std::vector<std::string>{"OK"});
            EXPECT_TRUE(a.activatesApplication()) << "shown behind the drawing application";
            return platform::kAlertFirstButton;
        });
        platform::SavePanel::setTestResponder([this](const platform::SavePanel& panel) {
            panels.push_back(panel.title());
            return chosen;
        });
        view = std::make_unique<PresetsSectionView>(&coordinator);
    }
    ~PresetTransferTest() override {
        view.reset();
        platform::Alert::setTestResponder({});
        platform::SavePanel::setTestResponder({});
        platform::FakeScreens::uninstall();
    }

    // A list of two presets with different settings, a collapsed folder with one and an empty folder.
    void makeList() {
        settings.setPositionPullSlider(0.25);
        view->addPreset();
        settings.setPositionPullSlider(0.75);
        settings.setRulersEnabled(true);
        settings.savePersistedSettings();
        view->addPreset();
        const Uuid second = view->entries().back().id();
        view->addGroup();
        view->cancelRename();
        const PresetGroup folder = view->entries().back().groupValue();
        view->addGroup();
        view->cancelRename();
        view->dropOnGroupHeader({{second, "", PresetTransferPayload::Kind::preset}}, folder);
        view->toggleGroupCollapsed(folder.id);
        view->addPreset();
    }
    void exportTo(const fs::path& file) {
        chosen = std::vector<fs::path>{file};
        test::click(view->exportButton());
    }
    void importFrom(std::vector<fs::path> files) {
        chosen = std::move(files);
        test::click(view->importButton());
    }
    std::optional<platform::PlistData> storedList() const {
        return platform::UserDefaults::standard().dataForKey(PresetManager::entriesKey);
    }

    test::TempDefaults temp;
    SettingsStore settings;
    PresetManager presets;
    AppCoordinator coordinator;
    std::unique_ptr<PresetsSectionView> view;
    fs::path folder;
    std::optional<std::vector<fs::path>> chosen;
    std::vector<std::string> alerts;
    std::vector<std::string> panels;
};

TEST_F(PresetTransferTest, ExportAndImportRoundTrip) {
    makeList();
    const fs::path file = folder / "Mine.nwv4";
    exportTo(file);
    EXPECT_EQ(panels, std::vector<std::string>{"Export Presets (.nwv4)"});
    ASSERT_EQ(alerts, std::vector<std::string>{"3 Preset(s) exportiert | Gespeichert als \u2068Mine.nwv4\u2069."});
    // The file is the preset container: PresetData records in list order, folders flattened.
    const std::string written = readBytes(file);
    const auto records = unarchivePresetList(platform::PlistData(written.begin(), written.end()));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[0]->title, "Preset 1");
    EXPECT_EQ((*records)[1]->title, "Preset 2");
    EXPECT_EQ((*records)[1]->identifier, view->entries()[1].groupValue().presets[0].id);

    // Import into an empty list: the same titles with new ids at the top level.
    const auto original = view->entries();
    presets.saveEntries({});
    view->reloadEntries();
    alerts.clear();
    importFrom({file});
    EXPECT_EQ(panels.back(), "Import Presets (.nwv3 / .nwv4)");
    EXPECT_EQ(alerts, std::vector<std::string>{"3 Preset(s) importiert | Die Presets wurden als Top-Level-Eintraege hinzugefuegt."});
    ASSERT_EQ(view->entries().size(), 3u);
    for (const auto& e : view->entries()) EXPECT_TRUE(e.isPreset());
    EXPECT_EQ(view->entries()[0].presetValue().title, "Preset 1");
    EXPECT_NE(view->entries()[1].id(), original[1].groupValue().presets[0].id);
    EXPECT_EQ(contents(presets.loadEntries()), contents(view->entries()));

    // Export of the imported list and a second import reproduce the list byte for byte.
    const auto firstImport = contents(view->entries());
    const fs::path again = folder / "Again.nwv4";
    exportTo(again);
    presets.saveEntries({});
    view->reloadEntries();
    importFrom({again});
    EXPECT_EQ(contents(view->entries()), firstImport);
    // The settings survive the trip.
    EXPECT_NE(firstImport[0], firstImport[1]);

    // Importing the same file again adds a second set.
    importFrom({again});
    EXPECT_EQ(view->entries().size(), 6u);
}

// The store refuses to save (another program wrote a value nothing reads over the list, and there
// is no folder to set it aside in): the presets show in the list, but the import is reported as
// the failure it is, at every import, and never as a success.
// The files' names in the result alerts are set apart from the sentence and from each other: a
// right-to-left override in one turns its own letters only, never the words or names after it.
TEST_F(PresetTransferTest, AFilesNameInTheResultAlertsTurnsNothingAfterIt) {
    makeList();
    const std::string exported = "Mine \u202Eabc.nwv4", refused = "Old \u202Exyz.nwv4";
    exportTo(folder / exported);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(test::nameSetApart(alerts[0], exported)) << "export";
    std::ofstream(folder / refused) << "not an archive";
    std::ofstream(folder / "Notes.nwv4") << "not an archive";
    alerts.clear();
    importFrom({folder / refused, folder / "Notes.nwv4"});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(test::nameSetApart(alerts[0], refused)) << "import";
    EXPECT_TRUE(test::nameSetApart(alerts[0], std::string("Notes.nwv4"))) << "import";
}

TEST_F(PresetTransferTest, AnImportWhoseSaveIsRefusedIsReportedAsAFailureOnly) {
    makeList();
    const fs::path good = folder / "Good.nwv4";
    exportTo(good);
    const fs::path text = folder / "Notes.nwv4";
    writeBytes(text, "just text");
    test::TempDataHome data;
    const fs::path inTheWay = PresetSetAside::folder();
    fs::create_directories(inTheWay.parent_path());
    std::ofstream(inTheWay) << "a file where the folder belongs";
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(PresetManager::entriesKey, "written by another program");

    const std::string refused = std::string(kPresetListNotSavedMessage) + " | ";
    const struct {
        std::vector<fs::path> files;
        std::vector<std::string> alertStarts;
    } cases[] = {
        {{good}, {refused}},
        {{good}, {refused}},  // the same reason again: still told, as nothing else reports the import
        {{good, text}, {refused, "Import teilweise fehlgeschlagen | 3 Preset(s) importiert.\nFehler bei: \u2068Notes.nwv4\u2069"}},
        {{text}, {"Import teilweise fehlgeschlagen | 0 Preset(s) importiert.\nFehler bei: \u2068Notes.nwv4\u2069"}},
    };
    std::size_t shown = view->entries().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.size());
        alerts.clear();
        importFrom(c.files);
        ASSERT_EQ(alerts.size(), c.alertStarts.size()) << (alerts.empty() ? "" : alerts.front());
        for (std::size_t i = 0; i < alerts.size(); ++i)
            EXPECT_EQ(alerts[i].rfind(c.alertStarts[i], 0), 0u) << alerts[i];
        EXPECT_TRUE(defaults.objectForKey(PresetManager::entriesKey)->isString()) << "nothing was stored";
        shown += c.files.front() == good ? 3 : 0;
        EXPECT_EQ(view->entries().size(), shown) << "the list shown keeps the imported presets";
    }

    // Once the store takes the list again, the import reports its success, and everything shown is stored.
    fs::remove(inTheWay);
    alerts.clear();
    importFrom({good});
    EXPECT_EQ(alerts, std::vector<std::string>{"3 Preset(s) importiert | Die Presets wurden als Top-Level-Eintraege hinzugefuegt."});
    EXPECT_EQ(contents(presets.loadEntries()), contents(view->entries()));
    EXPECT_EQ(view->entries().size(), shown + 3);
}

TEST_F(PresetTransferTest, OlderDocumentsImport) {
    // An older list (XML, older keys, one record without a preset) and a document of this program.
    const fs::path older = folder / "Older.nwv3";
    fs::copy_file(fs::path(NW_SOURCE_DIR) / "tests/presets/fixtures/older-preset-list.plist", older);
    settings.setPositionPullSlider(0.4);
    Document document(&presets);
    document.presets.push_back(std::make_shared<PresetData>(std::nullopt, Uuid::random(),
                                                            PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset()));
    const fs::path saved = folder / "Saved.nwv3";
    ASSERT_TRUE(document.writeToURL(saved, "nwv3", nullptr));
    importFrom({older, saved});
    std::vector<std::string> titles;
    for (const auto& e : presets.loadEntries()) titles.push_back(e.presetValue().title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Old Ink", "Untitled", "Untitled"}));
    EXPECT_EQ(alerts, std::vector<std::string>{"3 Preset(s) importiert | Die Presets wurden als Top-Level-Eintraege hinzugefuegt."});
    EXPECT_DOUBLE_EQ(presets.loadEntries()[2].presetValue().preset.positionPullSlider, 0.4);
}

TEST_F(PresetTransferTest, HostileFilesLeaveTheListAlone) {
    makeList();
    const fs::path good = folder / "Good.nwv4";
    exportTo(good);
    const std::string bytes = readBytes(good);

    // A class name of the same length keeps every offset of the binary property list intact.
    std::string foreign = bytes;
    const auto at = foreign.find("PresetData");
    ASSERT_NE(at, std::string::npos);
    foreign.replace(at, 10, "NSURLEvil!");
    const PlistDictionary arrayClass{{"$classes", PlistArray{PropertyList("NSArray"), PropertyList("NSObject")}},
                                     {"$classname", "NSArray"}};
    const PropertyList cyclic = PlistDictionary{
        {"$version", 100000},
        {"$archiver", "NSKeyedArchiver"},
        {"$top", PlistDictionary{{"root", PlistUid{1}}}},
        {"$objects", PlistArray{PropertyList("$null"),
                                PlistDictionary{{"NS.objects", PlistArray{PlistUid{1}}}, {"$class", PlistUid{2}}},
                                arrayClass}}};
    const auto cyclicBytes = cyclic.toBinary();

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases{
        {"truncated.nwv4", [&](const fs::path& p) { writeBytes(p, bytes.substr(0, bytes.size() / 2)); }},
        {"foreign-class.nwv4", [&](const fs::path& p) { writeBytes(p, foreign); }},
        {"cyclic.nwv4", [&](const fs::path& p) { writeBytes(p, std::string(cyclicBytes.begin(), cyclicBytes.end())); }},
        {"huge.nwv4", [&](const fs::path& p) {
             // Past the bound without writing the bytes: the size alone must refuse it.
             writeBytes(p, bytes);
             fs::resize_file(p, kMaxPresetFileBytes + 1);
         }},
        {"text.nwv3", [&](const fs::path& p) { writeBytes(p, "just some words\n"); }},
        {"missing.nwv4", [](const fs::path&) {}},
    };
    const auto before = storedList();
    ASSERT_TRUE(before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / c.name;
        c.make(file);
        alerts.clear();
        platform::LogCapture log;
        importFrom({file});
        // Each named in the alert, and in the log with the reason it was refused.
        EXPECT_EQ(alerts, std::vector<std::string>{std::string("Import teilweise fehlgeschlagen | 0 Preset(s) importiert.\n"
                                                               "Fehler bei: ") + platform::isolatedName(std::string(c.name))});
        EXPECT_TRUE(log.contains(std::string("Import von ") + c.name + " fehlgeschlagen: "));
        EXPECT_EQ(storedList(), before);
        EXPECT_EQ(view->entries().size(), 4u);  // two presets, two folders
    }

    // Good files among bad ones still come in, in file order; the bad ones are named.
    alerts.clear();
    importFrom({good, folder / "truncated.nwv4", good, folder / "cyclic.nwv4"});
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "Import teilweise fehlgeschlagen | 6 Preset(s) importiert.\nFehler bei: \u2068truncated.nwv4\u2069, \u2068cyclic.nwv4\u2069"});
    EXPECT_EQ(presets.loadEntries().size(), 10u);
}

TEST_F(PresetTransferTest, ExportFailuresAndCancelling) {
    // Nothing to export: only empty folders.
    view->addGroup();
    view->cancelRename();
    test::click(view->exportButton());
    EXPECT_EQ(alerts, std::vector<std::string>{"No presets to export | Create at least one preset first."});
    EXPECT_TRUE(panels.empty());

    makeList();
    // Cancelled panels do nothing.
    alerts.clear();
    chosen.reset();
    test::click(view->exportButton());
    test::click(view->importButton());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(panels.size(), 2u);

    // A target that cannot be replaced: the failure is reported and what was there stays.
    const fs::path blocked = folder / "Blocked.nwv4";
    fs::create_directories(blocked / "inside");
    exportTo(blocked);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Export fehlgeschlagen | ", 0), 0u) << alerts[0];
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // A folder that does not exist.
    alerts.clear();
    exportTo(folder / "no-such-folder" / "x.nwv4");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Export fehlgeschlagen | ", 0), 0u) << alerts[0];

    // An existing file is replaced whole, and no temporary file is left beside it.
    const fs::path file = folder / "Presets.nwv4";
    writeBytes(file, "old contents");
    alerts.clear();
    exportTo(file);
    EXPECT_EQ(alerts, std::vector<std::string>{"3 Preset(s) exportiert | Gespeichert als \u2068Presets.nwv4\u2069."});
    EXPECT_TRUE(unarchivePresetList([&] {
        const auto b = readBytes(file);
        return platform::PlistData(b.begin(), b.end());
    }()));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".Presets", 0), 0u) << entry.path();
}

TEST_F(PresetTransferTest, OffscreenPointSetsComeBackToTheFirstScreen) {
    auto point = [](double x, double y) {
        auto p = std::make_shared<RulerPoint>();
        p->position = {x, y};
        return p;
    };
    PresetSnapshot s;
    s.twoLockRulerPoints = RulerPointList{point(5000, 4000), point(5100, 4050)};
    s.bendyRulerPoints = RulerPointList{point(100, 100), point(9000, 9000)};  // first point on screen
    s.oneLockRulerPoint = point(-300, 20);
    s.perspectiveTwoPointData = RulerPointList{};
    PresetsSectionView::recenterOffscreenPoints(s);
    EXPECT_EQ((*s.twoLockRulerPoints)[0]->position, platform::Point(720, 450));
    EXPECT_EQ((*s.twoLockRulerPoints)[1]->position, platform::Point(820, 500));
    EXPECT_EQ((*s.bendyRulerPoints)[1]->position, platform::Point(9000, 9000));
    EXPECT_EQ(s.oneLockRulerPoint->position, platform::Point(720, 450));

    platform::FakeScreens::install({});
    s.twoLockRulerPoints = RulerPointList{point(5000, 4000)};
    PresetsSectionView::recenterOffscreenPoints(s);
    EXPECT_EQ((*s.twoLockRulerPoints)[0]->position, platform::Point(5000, 4000));
}

void writeData(const fs::path& p, const platform::PlistData& bytes) {
    writeBytes(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A small file whose list refers to one record thousands of times: the program's export writes a
// record once, so the repeats are read once or the file is refused, quickly either way.
TEST_F(PresetTransferTest, RepeatedRecordsImportOnceOrNotAtAllAndQuickly) {
    view->show();
    const auto preset = PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset();
    const auto one = archivePresetList({std::make_shared<PresetData>("Again", Uuid::random(), preset)});
    for (const std::size_t references : {1'000u, 20'000u, 200'000u}) {
        SCOPED_TRACE(references);
        const fs::path file = folder / ("repeated-" + std::to_string(references) + ".nwv4");
        writeData(file, test::withRootArrayRepeated(one, references));
        const std::size_t before = view->entries().size();
        alerts.clear();
        const auto start = std::chrono::steady_clock::now();
        importFrom({file});
        view->refresh();
        EXPECT_LT(secondsSince(start), 5.0);  // well under 1 s alone; room for a parallel run
        ASSERT_EQ(alerts.size(), 1u);
        if (view->entries().size() == before + 1) {
            EXPECT_EQ(view->entries().back().presetValue().title, "Again");
            EXPECT_EQ(alerts[0], "1 Preset(s) importiert | Die Presets wurden als Top-Level-Eintraege hinzugefuegt.");
        } else {
            EXPECT_EQ(view->entries().size(), before);
            EXPECT_EQ(alerts[0], "Import teilweise fehlgeschlagen | 0 Preset(s) importiert.\nFehler bei: " +
                                     platform::isolatedName(file.filename().string()));
        }
    }
    EXPECT_LE(view->entries().size(), 3u);
}

// Distinct presets import and show in linear time, up to what the list holds; a file that would
// take the list beyond that is refused whole and the alert says why.
TEST_F(PresetTransferTest, ManyPresetsImportQuicklyUpToWhatTheListHolds) {
    view->resize(240, 400);
    view->show();
    const auto preset = PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset();
    auto file = [&](const std::string& name, std::size_t count) {
        PresetDataList records;
        for (std::size_t i = 0; i < count; ++i)
            records.push_back(std::make_shared<PresetData>("P" + std::to_string(i), Uuid::random(), preset));
        writeData(folder / name, archivePresetList(records));
        return folder / name;
    };
    const fs::path many = file("many.nwv4", 2000);
    const auto start = std::chrono::steady_clock::now();
    importFrom({many});
    view->refresh();
    QApplication::processEvents();
    // About 0.8 s measured on a busy machine; the bound leaves room for a suite run in parallel
    // while still catching the quadratic row building (minutes for this list).
    EXPECT_LT(secondsSince(start), 5.0);
    ASSERT_EQ(view->entries().size(), 2000u);
    EXPECT_EQ(view->visibleRowCount(), 2000);
    // Only the rows in sight have widgets; scrolled to the end, the last one has.
    EXPECT_NE(view->rowFor(view->entries().front().id()), nullptr);
    EXPECT_EQ(view->rowFor(view->entries().back().id()), nullptr);
    view->scrollArea()->verticalScrollBar()->setValue(view->scrollArea()->verticalScrollBar()->maximum());
    view->refresh();
    EXPECT_NE(view->rowFor(view->entries().back().id()), nullptr);
    EXPECT_EQ(view->rowFor(view->entries().front().id()), nullptr);

    // Up to the bound, and not one more.
    const fs::path rest = file("rest.nwv4", kMaxPresetRecords - 2000);
    const fs::path extra = file("extra.nwv4", 1);
    alerts.clear();
    importFrom({rest, extra});
    EXPECT_EQ(view->entries().size(), kMaxPresetRecords);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Import teilweise fehlgeschlagen | " + std::to_string(kMaxPresetRecords - 2000) +
                             " Preset(s) importiert.\nFehler bei: \u2068extra.nwv4\u2069\nDie Liste fasst höchstens " +
                             std::to_string(kMaxPresetRecords) + " Presets.");
    EXPECT_EQ(presets.loadEntries().size(), kMaxPresetRecords);
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// At the bound every road of the panel that adds presets is refused with a message and leaves
// what is stored alone, moves still work, and the full list (each preset the whole captured setup)
// exports to a file that imports again whole.
// A setup as after a session of work: guides placed, curves drawn, slots, modulation, frame and
// grid set.
void fillSetup(SettingsStore& s) {
    auto points = [](int count) {
        RulerPointList list;
        for (int i = 0; i < count; ++i) {
            auto p = std::make_shared<RulerPoint>();
            p->position = {100.0 + 7 * i, 200.0 - 3 * i};
            p->state = RulerPoint::State::Locked;
            list.push_back(p);
        }
        return list;
    };
    s.setPositionPullSlider(0.25);
    s.setGraphMapValues(std::vector<double>(40, 0.5));
    s.setLinearMapBreakPoints(BreakpointList{std::make_shared<Breakpoint>(platform::Point(0, 0)),
                                             std::make_shared<Breakpoint>(platform::Point(0.4, 0.6)),
                                             std::make_shared<Breakpoint>(platform::Point(1, 1))});
    s.setOneLockRulerPoint(points(1).front());
    s.setTwoLockRulerPoints(points(2));
    s.setBendyRulerPoints(points(6));
    s.setCircularRulerPoints(points(3));
    s.setBezierRulerPoints(points(4));
    s.setPerspectiveOnePointData(points(1));
    s.setPerspectiveTwoPointData(points(2));
    s.setPerspectiveThreePointData(points(3));
    s.setPerspectiveFourPointData(points(4));
    SmoothingSlotConfiguration slots;
    slots.positionSlots = {{FilterAlgorithmID::oneEuro, 0.5, true}, {FilterAlgorithmID::pull, 0.3, true}};
    slots.pressureSlot = SlotAssignment{FilterAlgorithmID::pressureBuffer, 0.5, true};
    s.setV4SmoothingSlots(slots);
    ModulationConfiguration modulation;
    modulation.pressure = ModulationSlot{ModulationSource::noise, ModulationMode::scale, 0.2, true};
    s.setV4ModulationConfig(modulation);
    s.setFrameEnabled(true);
    s.setFrameBoundsSize(platform::Size(640, 480));
    s.setGridEnabled(true);
    s.setGridSize(24);
    s.savePersistedSettings();
}

TEST_F(PresetTransferTest, AtTheBoundAddingIsRefusedAndTheFullListExportsAndImportsAgain) {
    fillSetup(settings);
    const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
    ASSERT_FALSE(snapshot.fieldsBeyondLegacy().empty());
    std::vector<PresetListEntry> entries;
    for (std::size_t i = 0; i < kMaxPresetRecords; ++i)
        entries.push_back(PresetListEntry::preset({Uuid::random(), "P" + std::to_string(i), snapshot}));
    ASSERT_TRUE(presets.saveEntries(entries));
    view->reloadEntries();
    const auto stored = storedList();

    const fs::path one = folder / "one.nwv4";
    {
        Document d(&presets);
        d.presets = {std::make_shared<PresetData>("extra", Uuid::random(), snapshot.makeLegacyPreset())};
        ASSERT_TRUE(d.writeToURL(one, "", nullptr));
    }
    const struct {
        const char* road;
        std::function<void()> act;
        const char* message;
    } roads[] = {
        {"the + button", [&] { test::click(view->addPresetButton()); }, "No preset was added"},
        {"import", [&] { importFrom({one}); }, "Import teilweise fehlgeschlagen"},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        alerts.clear();
        r.act();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].rfind(r.message, 0), 0u) << alerts[0];
        EXPECT_NE(alerts[0].find("5000"), std::string::npos) << alerts[0];
        EXPECT_EQ(storedList(), stored) << "nothing stored changes";
        EXPECT_EQ(PresetManager::presetCount(view->entries()), kMaxPresetRecords);
    }
    // Moving counts no preset twice.
    const auto first = view->entries().front().presetValue();
    EXPECT_TRUE(view->movePresetToEnd({first.id, first.title, PresetTransferPayload::Kind::preset}));
    EXPECT_EQ(presets.loadEntries().back().id(), first.id);

    alerts.clear();
    const fs::path backup = folder / "Backup.nwv4";
    exportTo(backup);
    ASSERT_EQ(alerts, std::vector<std::string>{"5000 Preset(s) exportiert | Gespeichert als \u2068Backup.nwv4\u2069."});
    // Larger than the older reader's bound (which refused lists of about 2,400 such presets).
    EXPECT_GT(fs::file_size(backup), platform::UnarchiveOptions::kDefaultMaxBytes);
    RecordProperty("exportBytes", std::to_string(fs::file_size(backup)));
    const auto exported = contents(view->entries());
    presets.saveEntries({});
    view->reloadEntries();
    alerts.clear();
    importFrom({backup});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("5000 Preset(s) importiert", 0), 0u) << alerts[0];
    EXPECT_EQ(PresetManager::presetCount(presets.loadEntries()), kMaxPresetRecords);
    // Every setting of every preset came back.
    EXPECT_EQ(contents(presets.loadEntries()), exported);
}

}  // namespace
}  // namespace nw
