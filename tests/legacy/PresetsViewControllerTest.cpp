// The bar's presets popover as a user meets it: it shows and edits the older preset list stored
// under "presets" (creating, renaming, reordering, removing, applying, importing and exporting are
// checked in the stored list and the bar) and leaves the panel browser's own list and active preset
// alone, applies a clicked row to the bar and the settings, sizes itself to its titles and rows,
// refuses drops that are not its own rows, and tells the user when an import or export fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>

#include "legacy/PresetButtonNew.h"
#include "legacy/PresetsViewController.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/DispatchQueue.h"
#include "platform/KeyedArchive.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/Pasteboard.h"
#include "presets/Document.h"
#include "presets/PresetListNotSaved.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "startup/AppDelegate.h"
#include "support/MenuBarFixture.h"
#include "support/NamesSetApart.h"

namespace nw {
namespace {

using platform::Point;
using platform::Rect;
namespace fs = std::filesystem;

class PresetsPopoverTest : public test::MenuBarFixture {
protected:
    PresetsPopoverTest() {
        platform::Alert::setTestResponder([this](const platform::Alert& alert) {
            alerts.push_back(alert.messageText() + " | " + alert.informativeText());
            EXPECT_TRUE(alert.activatesApplication()) << "shown behind the drawing application";
            return platform::kAlertFirstButton;
        });
    }
    ~PresetsPopoverTest() override {
        platform::Alert::setTestResponder(nullptr);
        platform::SavePanel::setTestResponder(nullptr);
        browser.reset();
    }

    PresetManager& store() { return AppCoordinator::shared().presets(); }

    // The panel's browser over the program's coordinator, as the panel shows it.
    PresetsSectionView& openBrowser() {
        if (!browser) browser = std::make_unique<PresetsSectionView>(&AppCoordinator::shared());
        browser->reloadEntries();
        return *browser;
    }
    // The stored older list's titles, in order.
    std::vector<std::string> legacyTitles() {
        std::vector<std::string> titles;
        for (const auto& p : store().legacyPresets()) titles.push_back(p->title.value_or(""));
        return titles;
    }
    // A preset of the bar's state added to the older list, as the bar captures it.
    platform::Uuid addLegacy(const std::string& title, bool averageOn) {
        if (!menuBar.bar) show();
        bar().positionAverage->activationState =
            averageOn ? MenuButton::ActivationState::Enabled : MenuButton::ActivationState::Disabled;
        bar().createPreset(title);
        return store().legacyPresets().back()->identifier;
    }
    void makeActive(const platform::Uuid& id, const std::string& title = "active") {
        store().setLastActivePreset(std::make_shared<PresetData>(title, id, nullptr));
    }
    std::vector<std::string> browserTitles() {
        std::vector<std::string> titles;
        for (const auto& e : openBrowser().entries())
            if (e.isPreset()) titles.push_back(e.presetValue().title);
        return titles;
    }
    // A preset of the settings as they are now, added by the browser's "+".
    platform::Uuid addInBrowser(bool averageOn) {
        settings().setPositionAverageEnabled(averageOn);
        settings().savePersistedSettings();
        openBrowser().addPreset();
        return openBrowser().entries().back().presetValue().id;
    }

    // Clicks the bar's presets button (the bar is shown first when it is not).
    PresetsViewController& openPopover() {
        if (!menuBar.bar) show();
        test::click(*bar().presetsButton);
        settle();
        auto c = std::dynamic_pointer_cast<PresetsViewController>(bar().presetsViewController.lock());
        EXPECT_TRUE(c) << "the popover shows the presets controller";
        controller = c;
        return *c;
    }
    // The pointer leaves the popover: it closes.
    void leavePopover() {
        controller->popupContainerViewMouseExited();
        settle();
    }
    Point rowPoint(int row, double dy = 0) {
        const Rect r = controller->tableView->rectOfRow(row);
        return {40, r.midY() + dy};
    }
    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        for (int row = 0; row < controller->tableView->numberOfRows(); ++row)
            titles.push_back(controller->cellAt(row)->title());
        return titles;
    }
    static void key(platform::TextField& field, int qtKey, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QApplication::sendEvent(field.hostedQtWidget(), &press);
    }
    static void type(platform::TextField& field, const std::string& text) {
        for (char c : text) key(field, Qt::Key_A, QString(QChar(c)));
    }
    platform::Window& popoverWindow() { return *bar().presetsPopOver->window(); }

    std::unique_ptr<PresetsSectionView> browser;
    std::shared_ptr<PresetsViewController> controller;
    std::vector<std::string> alerts;
};

TEST_F(PresetsPopoverTest, TheStoredPresetsShowAndAClickedRowIsAppliedAndActive) {
    const auto first = addLegacy("Preset 1", true);
    const auto second = addLegacy("Preset 2", false);
    makeActive(second);
    auto& c = openPopover();
    ASSERT_TRUE(bar().presetsPopOver->isShown());
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Preset 1", "Preset 2"}));
    EXPECT_EQ(c.tableView->selectedRow(), 1) << "the active preset is selected as the popover appears";
    EXPECT_FALSE(bar().positionAverage->isOn());

    test::click(*c.tableView, rowPoint(0));
    EXPECT_EQ(c.tableView->selectedRow(), 0);
    EXPECT_TRUE(bar().positionAverage->isOn()) << "the bar follows the preset";
    EXPECT_TRUE(settings().positionAverageEnabled()) << "and so do the settings";
    EXPECT_TRUE(bar().presetsButton->isOn()) << "the bar shows an active preset";
    ASSERT_TRUE(store().lastActivePreset());
    EXPECT_EQ(store().lastActivePreset()->identifier, first);
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1", "Preset 2"})) << "applying changes no entry";

    // Only the selected row is marked and bold.
    EXPECT_FALSE(c.cellAt(0)->imageView->isHidden());
    EXPECT_TRUE(c.cellAt(1)->imageView->isHidden());
    EXPECT_TRUE(c.cellAt(0)->titleLabel->font().isBold());
    EXPECT_FALSE(c.cellAt(1)->titleLabel->font().isBold());
    EXPECT_TRUE(test::saveScreenshot(popoverWindow(), "legacy-presets-popover"));

    // Another active preset stored meanwhile is selected when the popover opens again.
    leavePopover();
    EXPECT_FALSE(bar().presetsPopOver->isShown());
    makeActive(second);
    openPopover();
    EXPECT_EQ(controller->tableView->selectedRow(), 1);
    EXPECT_EQ(store().lastActivePreset()->identifier, second);
}

// The panel changes the settings while an older preset is active: opening the bar's list to look
// at it shows the active preset marked and takes nothing back.
TEST_F(PresetsPopoverTest, OpeningTheListMarksTheActivePresetAndAppliesNothing) {
    addLegacy("Preset 1", false);
    const auto second = addLegacy("Preset 2", true);
    makeActive(second);
    settings().setPositionAverageEnabled(false);
    settings().savePersistedSettings();

    auto& c = openPopover();
    EXPECT_EQ(c.tableView->selectedRow(), 1);
    EXPECT_FALSE(c.cellAt(1)->imageView->isHidden()) << "the active preset is marked";
    EXPECT_FALSE(settings().positionAverageEnabled()) << "the panel's change stands";
    ASSERT_TRUE(store().lastActivePreset());
    EXPECT_EQ(store().lastActivePreset()->identifier, second);

    // A click still applies, also on the marked row once another was chosen.
    test::click(*c.tableView, rowPoint(0));
    test::click(*c.tableView, rowPoint(1));
    EXPECT_TRUE(settings().positionAverageEnabled());
    EXPECT_TRUE(bar().positionAverage->isOn());
}

TEST_F(PresetsPopoverTest, NewRenamedAndRemovedPresetsAreStoredInTheList) {
    addLegacy("Preset 1", false);
    auto& c = openPopover();
    // A new preset of the bar's state, its title open for typing.
    bar().positionAverage->activationState = MenuButton::ActivationState::Enabled;
    test::click(*c.newPresetButton);
    ASSERT_EQ(c.tableView->numberOfRows(), 2);
    EXPECT_EQ(c.tableView->selectedRow(), 1);
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1", ""}));
    const auto created = store().legacyPresets().back()->identifier;
    EXPECT_EQ(store().lastActivePreset()->identifier, created) << "the new preset is the active one";
    PresetCellView* cell = c.cellAt(1);
    ASSERT_TRUE(cell->isEditingTitle());
    type(*cell->titleLabel, "Mine");
    key(*cell->titleLabel, Qt::Key_Return);
    EXPECT_FALSE(cell->isEditingTitle());
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1", "Mine"}));
    const auto added = store().legacyPresets().back();
    ASSERT_TRUE(added->preset);
    EXPECT_EQ(added->preset->positionAverageToggle, 1) << "the new preset holds the bar's state";
    EXPECT_NE(added->identifier, created) << "a renamed preset is a new entry in the old one's place";
    EXPECT_EQ(store().lastActivePreset()->identifier, added->identifier);
    EXPECT_EQ(store().lastActivePreset()->title, "Mine");

    // A double click opens a title; Return stores it, Escape puts it back.
    cell = c.cellAt(0);
    const auto before = store().legacyPresets()[0]->identifier;
    test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 1);
    test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 2);
    ASSERT_TRUE(cell->isEditingTitle());
    key(*cell->titleLabel, Qt::Key_Backspace);
    type(*cell->titleLabel, "Ink");
    key(*cell->titleLabel, Qt::Key_Escape);
    EXPECT_FALSE(cell->isEditingTitle());
    EXPECT_EQ(cell->title(), "Preset 1");
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1", "Mine"}));
    test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 2);
    ASSERT_TRUE(cell->isEditingTitle());
    key(*cell->titleLabel, Qt::Key_Backspace);
    type(*cell->titleLabel, "Ink");
    // While a title is open the buttons wait.
    test::click(*c.newPresetButton);
    EXPECT_EQ(c.tableView->numberOfRows(), 2);
    key(*cell->titleLabel, Qt::Key_Return);
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Ink", "Mine"}));
    EXPECT_NE(store().legacyPresets()[0]->identifier, before);
    EXPECT_EQ(store().lastActivePreset()->title, "Ink") << "the renamed preset becomes the active one";

    // The remove icon shows while the pointer is over the row, and removes it.
    cell = c.cellAt(1);
    EXPECT_TRUE(cell->removeImageView->isHidden());
    platform::UIEvent entered = platform::UIEvent::mouse(platform::UIEventType::mouseEntered, Point{});
    cell->mouseEntered(entered);
    ASSERT_FALSE(cell->removeImageView->isHidden());
    test::click(*cell->removeImageView);
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Ink"}));
    EXPECT_EQ(c.tableView->numberOfRows(), 1);
    EXPECT_EQ(c.tableView->selectedRow(), 0);

    // A preset the bar captures meanwhile shows when the popover opens again.
    leavePopover();
    bar().createPreset("Captured");
    openPopover();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Ink", "Captured"}));
}

TEST_F(PresetsPopoverTest, DraggingARowReordersTheList) {
    std::vector<platform::Uuid> ids;
    for (const char* title : {"Preset 1", "Preset 2", "Preset 3"}) ids.push_back(addLegacy(title, false));
    makeActive(ids[0]);
    auto& c = openPopover();
    test::drag(*c.tableView, rowPoint(0), rowPoint(2, -8));  // the upper half of row 2: above it
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 2", "Preset 1", "Preset 3"}));
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Preset 2", "Preset 1", "Preset 3"}));
    EXPECT_EQ(store().legacyPresets()[0]->identifier, ids[1]) << "the entries move whole";
    EXPECT_EQ(c.tableView->selectedRow(), 1) << "the active preset stays selected where it went";
    test::drag(*c.tableView, rowPoint(0), rowPoint(2, 8));  // the lower half of the last row: below it
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1", "Preset 3", "Preset 2"}));
    // Pressing a row to drag it selects it: the dragged preset became the active one and stays selected.
    EXPECT_EQ(store().lastActivePreset()->identifier, ids[1]);
    EXPECT_EQ(c.tableView->selectedRow(), 2);

    // Of several dragged rows only the first moves.
    auto& board = platform::Pasteboard::drag();
    ASSERT_TRUE(c.writeRows(*c.tableView, {1, 2}, board));
    platform::DraggingInfo info;
    info.pasteboard = &board;
    info.source = c.tableView.get();
    EXPECT_TRUE(c.acceptDrop(*c.tableView, info, 0, platform::TableDropOperation::above));
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 3", "Preset 1", "Preset 2"}));
}

// A row dropped into the gap above a row: the entry leaves its place first, so a gap below it
// counts one less; past the end it goes last; its own gaps leave the order as it was.
TEST_F(PresetsPopoverTest, ARowDroppedInAGapLandsThereCountedBeforeTheMove) {
    for (const char* title : {"A", "B", "C"}) addLegacy(title, false);
    const auto original = store().legacyPresets();
    auto& c = openPopover();
    struct Case {
        std::size_t from, to;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0, 2, {"B", "A", "C"}}, {0, 3, {"B", "C", "A"}}, {2, 0, {"C", "A", "B"}},
        {1, 1, {"A", "B", "C"}}, {1, 2, {"A", "B", "C"}}, {2, 3, {"A", "B", "C"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.from) + " to " + std::to_string(k.to));
        store().saveLegacyPresets(original);
        c.reloadPresetList();
        c.movePreset(k.from, k.to);
        EXPECT_EQ(legacyTitles(), k.order);
        EXPECT_EQ(rowTitles(), k.order);
    }
}

TEST_F(PresetsPopoverTest, OnlyThisListsOwnRowDragIsTaken) {
    addLegacy("Preset 1", false);
    addLegacy("Preset 2", false);
    auto& c = openPopover();
    using platform::ArchiveValue;
    auto archived = [](const ArchiveValue& root) { return *platform::KeyedArchiver::archivedData(root).data; };
    auto rowsArchive = [&](platform::IndexRanges ranges) {
        return archived(ArchiveValue::ArrayType{ArchiveValue(std::move(ranges))});
    };
    const char* type = PresetsViewController::kRowDragType;
    auto& board = platform::Pasteboard::drag();
    auto stranger = std::make_shared<platform::View>(Rect{0, 0, 10, 10});

    // Each case starts from the list's own drag of row 1, as the table writes it.
    struct Case {
        const char* name;
        std::function<void(platform::DraggingInfo&)> change;
    };
    const Case cases[] = {
        {"a drag that another view started", [&](platform::DraggingInfo& info) { info.source = stranger.get(); }},
        {"the same bytes written again by another process",
         [&](platform::DraggingInfo&) {
             const auto bytes = *board.dataForType(type);
             board.declareTypes({type});
             board.setData(bytes, type);
         }},
        {"the same bytes from another owner",
         [&](platform::DraggingInfo&) {
             const auto bytes = *board.dataForType(type);
             board.declareTypes({type}, stranger.get());
             board.setData(bytes, type);
         }},
        {"no keyed archive", [&](platform::DraggingInfo&) { board.setData({1, 2, 3}, type); }},
        {"a row beyond the list", [&](platform::DraggingInfo&) { board.setData(rowsArchive({{7, 1}}), type); }},
        {"no rows", [&](platform::DraggingInfo&) { board.setData(rowsArchive({}), type); }},
        {"an index set without its array", [&](platform::DraggingInfo&) {
             board.setData(archived(ArchiveValue(platform::IndexRanges{{0, 1}})), type);
         }},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(c.writeRows(*c.tableView, {1}, board)) << k.name;
        platform::DraggingInfo info;
        info.pasteboard = &board;
        info.source = c.tableView.get();
        k.change(info);
        EXPECT_FALSE(c.acceptDrop(*c.tableView, info, 0, platform::TableDropOperation::above)) << k.name;
        EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1", "Preset 2"})) << k.name;
    }
    // The list's own drag is taken.
    ASSERT_TRUE(c.writeRows(*c.tableView, {1}, board));
    platform::DraggingInfo own;
    own.pasteboard = &board;
    own.source = c.tableView.get();
    EXPECT_TRUE(c.acceptDrop(*c.tableView, own, 0, platform::TableDropOperation::above));
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 2", "Preset 1"}));
}

TEST_F(PresetsPopoverTest, ExportAddsTheExtensionOnlyWhenMissingAndImportAppendsToTheList) {
    addLegacy("Preset 1", true);
    const auto second = addLegacy("Preset 2", false);
    makeActive(second);
    auto& c = openPopover();
    const fs::path folder = fs::path(temp.configHome()) / "exports";
    fs::create_directories(folder);
    fs::path chosen;
    platform::SavePanel::setTestResponder([&](const platform::SavePanel&) {
        return std::optional<std::vector<fs::path>>(std::vector<fs::path>{chosen});
    });
    struct Case {
        const char* typed;
        const char* written;
    };
    for (const auto& k : {Case{"plain", "plain.nwv3"}, Case{"named.nwv3", "named.nwv3"}, Case{"upper.NWV3", "upper.NWV3"},
                          Case{"other.txt", "other.txt.nwv3"}}) {
        chosen = folder / k.typed;
        test::click(*c.exportButton);
        EXPECT_TRUE(fs::exists(folder / k.written)) << k.typed << (alerts.empty() ? "" : ": " + alerts.back());
        EXPECT_FALSE(fs::exists(folder / (std::string(k.written) + ".nwv3"))) << k.typed;
    }
    const auto exported = Document::readPresetList(folder / "plain.nwv3", nullptr);
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->size(), 2u);
    EXPECT_EQ((*exported)[0]->title, "Preset 1");
    ASSERT_TRUE((*exported)[0]->preset);
    EXPECT_EQ((*exported)[0]->preset->positionAverageToggle, 1);
    EXPECT_TRUE(alerts.empty());

    EXPECT_EQ((*exported)[1]->identifier, second);
    EXPECT_TRUE(alerts.empty());

    // A document's presets follow the stored ones, identifiers and all; the active preset stays,
    // and the alert says how many were added.
    Document one;
    const auto imported = platform::Uuid::random();
    one.presets = {std::make_shared<PresetData>("Imported", imported, (*exported)[1]->preset),
                   std::make_shared<PresetData>(std::nullopt, platform::Uuid::random(), nullptr)};
    ASSERT_TRUE(one.writeToURL(folder / "one.nwv3", PresetsViewController::kWriteTypeName, nullptr));
    chosen = folder / "one.nwv3";
    test::click(*c.importButton);
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1", "Preset 2", "Imported", ""}));
    EXPECT_EQ(store().legacyPresets()[2]->identifier, imported);
    EXPECT_FALSE(store().legacyPresets()[3]->preset) << "an entry without settings is kept as the document has it";
    EXPECT_EQ(c.tableView->numberOfRows(), 4);
    EXPECT_DOUBLE_EQ(popoverWindow().frame().size.height, 4 * 24 + PresetsViewController::kExtraHeight)
        << "the popover grows to its imported rows";
    EXPECT_EQ(store().lastActivePreset()->identifier, second);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].substr(0, alerts[0].find(" | ")), "2 presets added");
    EXPECT_NE(alerts[0].find("one.nwv3"), std::string::npos) << alerts[0];
    alerts.clear();

    // An empty list exports as a document with an empty array.
    store().saveLegacyPresets({});
    chosen = folder / "empty";
    test::click(*c.exportButton);
    const auto none = Document::readPresetList(folder / "empty.nwv3", nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(PresetsPopoverTest, AFailedImportOrExportIsToldAndLeavesTheListAsItWas) {
    addLegacy("Preset 1", false);
    auto& c = openPopover();
    const fs::path folder = fs::path(temp.configHome()) / "files";
    fs::create_directories(folder);
    std::ofstream(folder / "garbage.nwv3") << "not a preset document";
    std::ofstream(folder / "Old \u202Exyz.nwv3") << "not a preset document";
    fs::path chosen;
    platform::SavePanel::setTestResponder([&](const platform::SavePanel&) {
        return std::optional<std::vector<fs::path>>(std::vector<fs::path>{chosen});
    });
    struct Case {
        const char* name;
        MenuButton* button;
        fs::path chosen;
        const char* message;
    };
    const Case cases[] = {
        {"import of a file that is no preset document", c.importButton.get(), folder / "garbage.nwv3",
         "The presets could not be imported."},
        {"import of a file named with an override", c.importButton.get(), folder / "Old \u202Exyz.nwv3",
         "The presets could not be imported."},
        {"import of a missing file", c.importButton.get(), folder / "missing.nwv3", "The presets could not be imported."},
        {"import of a folder", c.importButton.get(), folder, "The presets could not be imported."},
        {"export into a missing folder", c.exportButton.get(), folder / "nowhere" / "x", "The presets could not be exported."},
    };
    for (const auto& k : cases) {
        alerts.clear();
        chosen = k.chosen;
        test::click(*k.button);
        ASSERT_EQ(alerts.size(), 1u) << k.name;
        EXPECT_EQ(alerts[0].rfind(k.message, 0), 0u) << k.name << ": " << alerts[0];
        // The file's name leads its line, set apart: an override in it never turns the reason.
        if (k.button == c.importButton.get()) {
            EXPECT_TRUE(test::nameSetApart(alerts[0], k.chosen.filename().string())) << k.name;
        }
        EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1"})) << k.name;
        EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Preset 1"})) << k.name;
    }
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

// With the list at its bound, the bar's new preset and its Import are refused with a message that
// says so, and nothing stored changes (no row is opened for a title either).
TEST_F(PresetsPopoverTest, AtTheBoundNewAndImportAreRefusedAndNothingStoredChanges) {
    addLegacy("Preset 1", false);
    auto& c = openPopover();
    PresetDataList full;
    for (std::size_t i = 0; i < kMaxPresetRecords; ++i)
        full.push_back(std::make_shared<PresetData>("P" + std::to_string(i), platform::Uuid::random(), nullptr));
    ASSERT_TRUE(store().saveLegacyPresets(full));
    const auto stored = defaults().objectForKey(PresetManager::legacyPresetsKey);
    const fs::path file = fs::path(temp.configHome()) / "one.nwv3";
    Document one;
    one.presets = {std::make_shared<PresetData>("extra", platform::Uuid::random(), nullptr)};
    ASSERT_TRUE(one.writeToURL(file, PresetsViewController::kWriteTypeName, nullptr));
    platform::SavePanel::setTestResponder([&](const platform::SavePanel&) {
        return std::optional<std::vector<fs::path>>(std::vector<fs::path>{file});
    });
    const struct {
        const char* road;
        MenuButton* button;
        const char* message;
    } roads[] = {
        {"new preset", c.newPresetButton.get(), "No preset was added"},
        {"import", c.importButton.get(), "The presets could not be imported."},
    };
    for (const auto& r : roads) {
        alerts.clear();
        test::click(*r.button);
        ASSERT_EQ(alerts.size(), 1u) << r.road;
        EXPECT_EQ(alerts[0].rfind(r.message, 0), 0u) << r.road << ": " << alerts[0];
        EXPECT_NE(alerts[0].find("at most 5000"), std::string::npos) << r.road << ": " << alerts[0];
        EXPECT_EQ(defaults().objectForKey(PresetManager::legacyPresetsKey), stored) << r.road;
    }
    for (int row = 0; row < std::min(3, c.tableView->numberOfRows()); ++row) {
        if (auto* cell = c.cellAt(row)) {
            EXPECT_FALSE(cell->isEditingTitle()) << "no title opened after a refusal";
        }
    }
}

TEST_F(PresetsPopoverTest, ThePopoverFitsItsTitlesAndRows) {
    addLegacy("Preset 1", false);
    auto& c = openPopover();
    auto wanted = [](const std::string& title) {
        return platform::measureText(title, platform::Font::boldSystem(15)).width + 100;
    };
    EXPECT_NEAR(popoverWindow().frame().size.width, std::clamp(wanted("Preset 1"), 170.0, 500.0), 0.5);
    EXPECT_DOUBLE_EQ(popoverWindow().frame().size.height, 24 + PresetsViewController::kExtraHeight);
    const double centre = popoverWindow().frame().midX();
    auto retitle = [&](const std::string& title) {
        auto* cell = c.cellAt(0);
        test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 2);
        ASSERT_TRUE(cell->isEditingTitle());
        key(*cell->titleLabel, Qt::Key_Backspace);
        type(*cell->titleLabel, title);
        key(*cell->titleLabel, Qt::Key_Return);
    };
    struct Case {
        std::string title;
        double width;
    };
    const Case cases[] = {
        {"A", PresetsViewController::kMinFittedWidth},  // a short title: the narrowest popover
        {"A long title for a preset", std::min(500.0, wanted("A long title for a preset"))},
        {std::string(80, 'W'), PresetsViewController::kMaxFittedWidth},
    };
    for (const auto& k : cases) {
        retitle(k.title);
        EXPECT_NEAR(popoverWindow().frame().size.width, k.width, 0.5) << k.title;
        EXPECT_NEAR(popoverWindow().frame().midX(), centre, 1.0) << "it stays below its button: " << k.title;
    }
    EXPECT_NE(c.cellAt(0)->titleLabel->stringValue(), std::string(80, 'W')) << "the row shortens the title";
    EXPECT_EQ(c.cellAt(0)->title(), std::string(80, 'W'));
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{std::string(80, 'W')}));

    // Twenty rows: the table area stops at 300 points and scrolls.
    for (int i = 0; i < 19; ++i) addLegacy("Preset", false);
    leavePopover();
    openPopover();
    EXPECT_DOUBLE_EQ(controller->tableViewHeightConstraint.constant, PresetsViewController::kMaxTableHeight);
    EXPECT_DOUBLE_EQ(popoverWindow().frame().size.height, 300 + PresetsViewController::kExtraHeight);
    EXPECT_TRUE(test::saveScreenshot(popoverWindow(), "legacy-presets-popover-long"));
}

// The popover wears the program's appearance (Preferences' light or dark): opened in each, and
// switched each way while it is shown, its background is light or dark with it and every title
// and glyph on it reads against that background.
TEST_F(PresetsPopoverTest, ThePopoverFollowsTheProgramsAppearance) {
    struct ProgramAppearance {
        AppDelegate& app;
        ~ProgramAppearance() { app.applyAppearance(0); }  // back to the desktop's
    } restore{*delegate};
    addLegacy("Soft pencil", false);
    makeActive(addLegacy("Ink", true));
    // The commonest colour of the picture: the popover's own background.
    auto background = [](const QImage& image) {
        std::map<QRgb, int> count;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y)];
        return QColor(std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first);
    };
    auto expectAppearance = [&](bool dark, const char* name) {
        settle();
        const auto picture = test::readWindow(popoverWindow());
        test::writeScreenshot(picture.image, name);
        const int lightness = background(picture.image).lightness();
        if (dark) EXPECT_LT(lightness, 90) << name;
        else EXPECT_GT(lightness, 200) << name;
        EXPECT_TRUE(test::isReadable(picture)) << name;
        EXPECT_TRUE(test::findReading(picture, "Soft pencil")) << name << ": the titles are among what was read";
    };
    constexpr std::int64_t kDark = 1, kLight = 2;  // the "skinMode" values
    delegate->applyAppearance(kLight);
    openPopover();
    expectAppearance(false, "legacy-presets-popover-light");
    leavePopover();
    delegate->applyAppearance(kDark);
    openPopover();
    expectAppearance(true, "legacy-presets-popover-dark");
    // Switched while it is shown.
    delegate->applyAppearance(kLight);
    expectAppearance(false, "legacy-presets-popover-dark-switched");
    delegate->applyAppearance(kDark);
    expectAppearance(true, "legacy-presets-popover-dark-switched-back");
}

TEST_F(PresetsPopoverTest, TheTornOffWindowKeepsItsSizeAndClosesByItsButton) {
    addLegacy("Preset 1", false);
    makeActive(addLegacy("Preset 2", true));
    openPopover();
    ASSERT_TRUE(bar().presetsPopOver->detach());
    auto window = bar().presetsPopOver->detachedWindow();
    ASSERT_TRUE(window);
    auto c = std::dynamic_pointer_cast<DetachedPresetsViewController>(bar().presetsViewController.lock());
    ASSERT_TRUE(c);
    settle();
    EXPECT_EQ(c->tableView->numberOfRows(), 2);
    EXPECT_EQ(c->tableView->selectedRow(), 1);
    const platform::Size size = window->frame().size;
    EXPECT_DOUBLE_EQ(size.height, bar().presetsPopOver->contentSize().height + 40) << "torn off 40 points higher";
    EXPECT_TRUE(test::saveScreenshot(*window, "legacy-presets-window"));

    // A press on a button never drags the window; one on the background does, and the window
    // keeps the size it was torn off at (higher than its rows need) under the hand.
    using platform::UIEventType;
    test::sendMouse(*c->importButton, UIEventType::leftMouseDown, test::centerOf(*c->importButton));
    EXPECT_FALSE(c->dragging.isDraggingWindow);
    test::sendMouse(*c->importButton, UIEventType::leftMouseUp, test::centerOf(*c->importButton));
    platform::View& root = *c->view();
    const Point press{4, 58};  // between the new-preset button and the table
    test::sendMouse(root, UIEventType::leftMouseDown, press);
    ASSERT_TRUE(c->dragging.isDraggingWindow);
    platform::UIEvent::simulateMouseLocation(Point{600, 400});
    test::sendMouse(root, UIEventType::leftMouseDragged, press);
    test::sendMouse(root, UIEventType::leftMouseUp, press);
    platform::UIEvent::simulateMouseLocation(std::nullopt);
    const Point pressInWindow = root.convertPointToView(press, nullptr);
    EXPECT_EQ(window->frame().origin, (Point{600 - pressInWindow.x, 400 - pressInWindow.y}));
    EXPECT_EQ(window->frame().size, size) << "the drag resized the window";
    EXPECT_FALSE(c->dragging.isDraggingWindow);

    // New presets and renames leave the window as it is; the table follows the window.
    test::click(*c->newPresetButton);
    auto* cell = c->cellAt(2);
    ASSERT_TRUE(cell && cell->isEditingTitle());
    type(*cell->titleLabel, std::string(60, 'W'));
    key(*cell->titleLabel, Qt::Key_Return);
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Preset 1", "Preset 2", std::string(60, 'W')}));
    EXPECT_DOUBLE_EQ(window->frame().size.width, size.width);

    test::click(*c->dragging.closeButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PresetsPopoverTest, AnEmptyListAStaleActivePresetScrollingAndAnOpenTitle) {
    // An active preset that is in no list: an empty list shows no rows and selects nothing.
    const auto stale = platform::Uuid::random();
    makeActive(stale, "gone");
    auto& empty = openPopover();
    EXPECT_EQ(empty.tableView->numberOfRows(), 0);
    EXPECT_EQ(empty.tableView->selectedRow(), -1);
    EXPECT_DOUBLE_EQ(popoverWindow().frame().size.height, PresetsViewController::kExtraHeight);
    leavePopover();

    // With rows, the first one is selected, applied and becomes the active preset.
    for (int i = 0; i < 15; ++i) addLegacy("Preset " + std::to_string(i + 1), i == 0);
    makeActive(stale, "gone");
    bar().positionAverage->activationState = MenuButton::ActivationState::Disabled;
    auto& c = openPopover();
    EXPECT_EQ(c.tableView->selectedRow(), 0);
    EXPECT_TRUE(bar().positionAverage->isOn());
    EXPECT_EQ(store().lastActivePreset()->identifier, store().legacyPresets()[0]->identifier);

    // Scrolling hides the remove icon that the pointer showed.
    auto* cell = c.cellAt(14);
    platform::UIEvent entered = platform::UIEvent::mouse(platform::UIEventType::mouseEntered, Point{});
    cell->mouseEntered(entered);
    ASSERT_FALSE(cell->removeImageView->isHidden());
    c.clipView->scrollToOffsetY(0);
    EXPECT_TRUE(cell->removeImageView->isHidden());

    // While a title is open, import and export do nothing.
    int panels = 0;
    platform::SavePanel::setTestResponder([&](const platform::SavePanel&) {
        ++panels;
        return std::optional<std::vector<fs::path>>();
    });
    cell = c.cellAt(0);
    test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 2);
    ASSERT_TRUE(cell->isEditingTitle());
    test::click(*c.importButton);
    test::click(*c.exportButton);
    EXPECT_EQ(panels, 0);
    key(*cell->titleLabel, Qt::Key_Return);
    test::click(*c.exportButton);
    EXPECT_EQ(panels, 1) << "and once the title is closed they open their panels";
}

// The store refuses a list whose archive its reader would not take. Near that bound a rename that
// lengthens a title is refused: the stored list stays as it was, the rows show it (the typed title
// goes back), the active preset stays the stored one and the user is told, at each refused change.
// Changes that fit go on being stored, and once one makes room the long title is stored too.
TEST_F(PresetsPopoverTest, AChangeTheStoreRefusesIsToldAndTheRowsShowTheStoredList) {
    show();
    PresetDataList list{std::make_shared<PresetData>("A", platform::Uuid::random(), nullptr),
                        std::make_shared<PresetData>("B", platform::Uuid::random(), nullptr)};
    // Fillers up to 2000 bytes below the reader's bound (the last one's title takes what is left).
    const std::size_t room = 2000, target = kMaxPresetListBytes - room;
    const auto addFillers = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            list.push_back(std::make_shared<PresetData>("F" + std::to_string(list.size()) + std::string(20000, 'f'),
                                                        platform::Uuid::random(), nullptr));
    };
    addFillers(900);
    std::size_t size = archivePresetList(list).size();
    addFillers((target - size) / (size / 900) - 1);
    size = archivePresetList(list).size();
    ASSERT_LT(size, target);
    list.back()->title->append(target - size, 'f');
    ASSERT_EQ(archivePresetList(list).size(), target);
    ASSERT_TRUE(store().saveLegacyPresets(list));
    const auto idA = list[0]->identifier;
    makeActive(idA, "A");
    const std::string longTitle = "Long " + std::string(2 * room, 'l');
    auto& c = openPopover();
    ASSERT_FALSE(c.isReadingList());

    // The first three titles (a long one by its length) and the length of the list.
    const auto shorten = [](const std::string& t) { return t.size() > 20 ? std::to_string(t.size()) + " chars" : t; };
    const auto storedHead = [&] {
        std::vector<std::string> head;
        const auto stored = store().legacyPresets();
        for (std::size_t i = 0; i < std::min<std::size_t>(3, stored.size()); ++i)
            head.push_back(shorten(stored[i]->title.value_or("")));
        head.push_back("of " + std::to_string(stored.size()));
        return head;
    };
    const auto rowsHead = [&] {
        std::vector<std::string> head;
        for (int row = 0; row < 3; ++row) head.push_back(shorten(c.cellAt(row)->title()));
        head.push_back("of " + std::to_string(c.tableView->numberOfRows()));
        return head;
    };
    const auto rename = [&](int row) {
        auto* cell = c.cellAt(row);
        cell->setTitle(longTitle);
        c.presetCellDidEndEditing(*cell);
    };
    const std::string fillerTitle = std::to_string(list[2]->title->size()) + " chars";
    const std::string all = "of " + std::to_string(list.size()), fewer = "of " + std::to_string(list.size() - 1);
    const std::string longShown = std::to_string(longTitle.size()) + " chars";
    const struct {
        const char* edit;
        std::function<void()> act;
        bool refused;
        std::vector<std::string> head;
    } edits[] = {
        {"rename A longer", [&] { rename(0); }, true, {"A", "B", fillerTitle, all}},
        {"move A below B", [&] { c.movePreset(0, 2); }, false, {"B", "A", fillerTitle, all}},
        {"rename A longer again", [&] { rename(1); }, true, {"B", "A", fillerTitle, all}},
        {"remove a filler", [&] { c.removePreset(*c.cellAt(2)); }, false, {"B", "A", fillerTitle, fewer}},
        {"rename A longer with room", [&] { rename(1); }, false, {"B", longShown, fillerTitle, fewer}},
    };
    std::size_t told = 0;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit);
        const auto before = defaults().objectForKey(PresetManager::legacyPresetsKey);
        e.act();
        EXPECT_EQ(storedHead(), e.head);
        EXPECT_EQ(rowsHead(), e.head) << "the rows show the stored list";
        if (e.refused) {
            ++told;
            EXPECT_EQ(defaults().objectForKey(PresetManager::legacyPresetsKey), before) << "the stored list as it was";
            EXPECT_EQ(store().lastActivePreset()->identifier, idA) << "the active preset is the stored one";
            EXPECT_EQ(c.tableView->selectedRow(), e.head[0] == "A" ? 0 : 1) << "and its row stays marked";
        }
        ASSERT_EQ(alerts.size(), told) << "each refused change is told, nothing else";
        if (e.refused) {
            EXPECT_EQ(alerts.back().rfind(std::string(kPresetListNotSavedMessage) + " | ", 0), 0u) << alerts.back();
            EXPECT_NE(alerts.back().find("bytes, more than"), std::string::npos) << "and why: " << alerts.back();
        }
    }
    EXPECT_EQ(store().lastActivePreset()->title, longTitle) << "the stored rename makes its preset the active one";
}

// A long list opens as a short one does: the rows get their cells as they come into sight (the
// popover shows about a dozen), and the rows out of sight are still the list's, to select, scroll
// to, rename and remove.
TEST_F(PresetsPopoverTest, ALongListMakesCellsForTheRowsInSightOnly) {
    show();
    const auto captured = bar().capturePreset();
    PresetDataList list;
    for (int i = 0; i < 2000; ++i)
        list.push_back(std::make_shared<PresetData>("Preset " + std::to_string(i), platform::Uuid::random(), captured));
    ASSERT_TRUE(store().saveLegacyPresets(list));
    makeActive(list[1990]->identifier);
    auto& c = openPopover();
    auto cellsMade = [&] {
        int made = 0;
        c.forEachCell([&](PresetCellView&) { ++made; });
        return made;
    };
    ASSERT_EQ(c.tableView->numberOfRows(), 2000);
    EXPECT_EQ(c.tableView->selectedRow(), 1990) << "the active preset is selected";
    // It opens at the top and scrolls to the end: two views' worth of cells.
    EXPECT_LE(cellsMade(), 30) << "the popover's table shows about a dozen rows";
    ASSERT_NE(c.tableView->viewAtRow(1999, false), nullptr) << "the end of the list is in sight";
    EXPECT_EQ(c.cellAt(1999)->title(), "Preset 1999");
    EXPECT_TRUE(test::saveScreenshot(popoverWindow(), "legacy-presets-popover-long")) << "the rows in sight read";
    EXPECT_EQ(c.tableView->viewAtRow(1000, false), nullptr);
    const int opened = cellsMade();
    EXPECT_FALSE(c.isEditingTitle());
    c.resetCells();
    EXPECT_EQ(cellsMade(), opened) << "asking whether a title is open and closing titles make no cells";

    // Scrolled to the middle, the rows there have their cells; a click there applies the preset.
    const double middle = c.tableView->rectOfRow(1000).minY();
    c.clipView->scrollToOffsetY(middle);
    ASSERT_NE(c.tableView->viewAtRow(1000, false), nullptr);
    EXPECT_EQ(c.cellAt(1000)->title(), "Preset 1000");
    test::click(*c.tableView, rowPoint(1002));
    EXPECT_EQ(store().lastActivePreset()->identifier, list[1002]->identifier);
    EXPECT_TRUE(c.cellAt(1002)->titleLabel->font().isBold()) << "the cell shows its row's selection";

    // Renaming and removing rows in sight store the whole list.
    c.cellAt(1001)->setTitle("Renamed");
    c.renamePreset(*c.cellAt(1001));
    platform::UIEvent entered = platform::UIEvent::mouse(platform::UIEventType::mouseEntered, Point{});
    c.cellAt(1000)->mouseEntered(entered);
    ASSERT_FALSE(c.cellAt(1000)->removeImageView->isHidden());
    c.removePreset(*c.cellAt(1000));
    const auto stored = legacyTitles();
    ASSERT_EQ(stored.size(), 1999u);
    EXPECT_EQ(stored[1000], "Renamed");
    EXPECT_EQ(stored[1001], "Preset 1002");
    EXPECT_EQ(stored.back(), "Preset 1999");
    EXPECT_LE(cellsMade(), 60);
    // The rows in sight are made again after a change (from cells the table let go): each shows
    // its own row's title, no remove icon and its title closed, also after a move that leaves the
    // remove icons as they are.
    c.cellAt(1001)->mouseEntered(entered);
    c.movePreset(1001, 1003);
    const auto moved = legacyTitles();
    EXPECT_EQ(moved[1002], "Preset 1002");
    int shown = 0;
    for (int row = 0; row < c.tableView->numberOfRows(); ++row)
        if (auto* cell = dynamic_cast<PresetCellView*>(c.tableView->viewAtRow(row, false))) {
            SCOPED_TRACE(row);
            ++shown;
            EXPECT_EQ(cell->title(), moved[std::size_t(row)]);
            EXPECT_TRUE(cell->removeImageView->isHidden());
            EXPECT_FALSE(cell->isEditingTitle());
        }
    EXPECT_GT(shown, 5);
}

TEST_F(PresetsPopoverTest, ThePopoversEditsLeaveTheBrowsersListAndActivePresetAlone) {
    const auto browserFirst = addInBrowser(true);
    addInBrowser(false);
    openBrowser().selectPreset(openBrowser().entries()[0].presetValue());
    platform::MainQueue::drain();
    const char* keys[] = {PresetManager::entriesKey, PresetManager::flatPresetsKey,
                          PresetManager::lastActivePresetSnapshotKey, PresetManager::baselineKey,
                          PresetManager::baselineIDKey};
    std::vector<std::optional<platform::PropertyList>> stored;
    for (const char* k : keys) stored.push_back(defaults().objectForKey(k));
    ASSERT_TRUE(stored[0]);

    addLegacy("Older 1", false);
    addLegacy("Older 2", true);
    auto& c = openPopover();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Older 1", "Older 2"})) << "only the older list shows";
    test::click(*c.tableView, rowPoint(0));  // apply
    test::click(*c.newPresetButton);         // new, then rename
    type(*c.cellAt(2)->titleLabel, "Older 3");
    key(*c.cellAt(2)->titleLabel, Qt::Key_Return);
    test::drag(*c.tableView, rowPoint(0), rowPoint(2, 8));  // reorder
    auto* cell = c.cellAt(0);
    platform::UIEvent entered = platform::UIEvent::mouse(platform::UIEventType::mouseEntered, Point{});
    cell->mouseEntered(entered);
    test::click(*cell->removeImageView);  // remove
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Older 3", "Older 1"}));
    const fs::path file = fs::path(temp.configHome()) / "older.nwv3";
    platform::SavePanel::setTestResponder([&](const platform::SavePanel&) {
        return std::optional<std::vector<fs::path>>(std::vector<fs::path>{file});
    });
    test::click(*c.exportButton);
    test::click(*c.importButton);
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Older 3", "Older 1", "Older 3", "Older 1"}));
    platform::MainQueue::drain();

    for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(defaults().objectForKey(keys[i]), stored[i]) << keys[i];
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 1", "Preset 2"}));
    EXPECT_EQ(openBrowser().selectedPresetID(), browserFirst);
    ASSERT_EQ(alerts.size(), 1u) << "the import's own report, nothing else";
    EXPECT_EQ(alerts[0].substr(0, alerts[0].find(" | ")), "2 presets added");
}

// A save elsewhere while a title is being typed (the panel, a shortcut) leaves the list alone:
// the title stays open with what was typed, and Return stores it.
TEST_F(PresetsPopoverTest, ATitleBeingTypedSurvivesASaveElsewhere) {
    addLegacy("Preset 1", false);
    auto& c = openPopover();
    PresetCellView* cell = c.cellAt(0);
    test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 2);
    ASSERT_TRUE(cell->isEditingTitle());
    key(*cell->titleLabel, Qt::Key_Backspace);
    type(*cell->titleLabel, "Ink");
    settings().setGridOpacity(0.8);
    settings().savePersistedSettings();
    settle();
    ASSERT_EQ(c.cellAt(0), cell) << "the row was not made again";
    EXPECT_TRUE(cell->isEditingTitle());
    key(*cell->titleLabel, Qt::Key_Return);
    EXPECT_EQ(legacyTitles(), (std::vector<std::string>{"Ink"}));
}

// A long list the popover has not read: the first opening after a start, while the list is read
// ahead on another thread, and an opening after another program rewrote the list. The list is read
// once, off the main thread: the popover opens at once with the list as it was, shows the stored
// one when it is read, and does no change by row meanwhile.
TEST_F(PresetsPopoverTest, ALongListIsReadOnceOffTheMainThreadAndShowsWhenRead) {
    show();
    // The bound's worth of presets, each a whole one of its own (as the benchmark of the list's
    // actions makes them), stored as another program writes them (the popover's store never saw
    // them).
    const auto storeElsewhere = [&](const std::string& prefix) {
        PresetDataList list;
        for (std::size_t i = 0; i < kMaxPresetRecords; ++i)
            list.push_back(std::make_shared<PresetData>(
                prefix + std::to_string(i), platform::Uuid::random(),
                PresetSnapshot::capturePresetSnapshot(settings()).makeLegacyPreset()));
        const auto archive = archivePresetList(list);
        ASSERT_GT(archive.size(), PresetManager::kLegacyListReadAtOnceBytes);
        defaults().set(PresetManager::legacyPresetsKey, platform::PropertyList(archive));
    };
    // The background queue waits until released, so that each opening comes before the reading ends.
    const auto holdBackground = [] {
        auto gate = std::make_shared<std::promise<void>>();
        platform::DispatchQueue::global().async([held = gate->get_future().share()] { held.wait(); });
        return gate;
    };
    const auto release = [&](const std::shared_ptr<std::promise<void>>& gate) {
        gate->set_value();
        platform::DispatchQueue::global().sync([] {});
        settle();
    };
    const int bound = int(kMaxPresetRecords);

    // The list as this program last read it.
    ASSERT_TRUE(store().saveLegacyPresets({std::make_shared<PresetData>("Before", platform::Uuid::random(), nullptr)}));
    storeElsewhere("First ");
    auto gate = holdBackground();
    store().readLegacyListAhead();  // as the start does
    std::uint64_t reads = PresetManager::legacyListsRead();
    auto& first = openPopover();
    EXPECT_TRUE(first.isReadingList());
    ASSERT_EQ(first.tableView->numberOfRows(), 1) << "the list as it was shows meanwhile";
    EXPECT_EQ(first.cellAt(0)->title(), "Before");
    release(gate);
    EXPECT_FALSE(first.isReadingList());
    ASSERT_EQ(first.tableView->numberOfRows(), bound) << "the rows follow once the list is read";
    EXPECT_EQ(first.cellAt(bound - 1)->title(), "First 4999") << "the end of the list in sight";
    EXPECT_EQ(PresetManager::legacyListsRead(), reads + 1) << "read once, by the reading ahead";

    leavePopover();
    storeElsewhere("Second ");
    gate = holdBackground();
    reads = PresetManager::legacyListsRead();
    auto& again = openPopover();
    EXPECT_TRUE(again.isReadingList());
    ASSERT_EQ(again.tableView->numberOfRows(), bound) << "the list as it was shows meanwhile";
    EXPECT_EQ(again.cellAt(bound - 1)->title(), "First 4999");
    again.removePreset(*again.cellAt(bound - 1));
    again.movePreset(0, 3);
    release(gate);
    ASSERT_EQ(again.tableView->numberOfRows(), bound);
    EXPECT_EQ(again.cellAt(bound - 1)->title(), "Second 4999");
    const auto stored = legacyTitles();
    ASSERT_EQ(stored.size(), kMaxPresetRecords) << "no change by row while the rows showed the list as it was";
    EXPECT_EQ(stored.front(), "Second 0");
    EXPECT_EQ(PresetManager::legacyListsRead(), reads + 1) << "read once, off the main thread";
    // Once read, rows change the list again.
    again.removePreset(*again.cellAt(bound - 1));
    EXPECT_EQ(legacyTitles().size(), kMaxPresetRecords - 1);
}

}  // namespace
}  // namespace nw
