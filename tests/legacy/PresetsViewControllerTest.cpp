// The bar's presets popover as a user meets it: it shows and edits the same stored presets as the
// panel's preset browser (creating, renaming, reordering, removing, applying, importing and
// exporting there shows in the browser's list, and the browser's edits show here), applies a
// clicked row to the bar and the settings, sizes itself to its titles and rows, refuses drops that
// are not its own rows, and tells the user when an import or export fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>

#include "legacy/PresetButtonNew.h"
#include "legacy/PresetsViewController.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/KeyedArchive.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/Pasteboard.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "support/MenuBarFixture.h"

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

TEST_F(PresetsPopoverTest, TheBrowsersPresetsShowAndAClickedRowIsAppliedEverywhere) {
    const auto first = addInBrowser(true);
    addInBrowser(false);  // the browser makes it the active preset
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
    platform::MainQueue::drain();
    EXPECT_EQ(openBrowser().selectedPresetID(), first) << "the browser selects what the popover applied";
    EXPECT_FALSE(openBrowser().isModified()) << "and takes the applied settings as the preset's own";
    ASSERT_TRUE(store().lastActivePreset());
    EXPECT_EQ(store().lastActivePreset()->identifier, first);

    // Only the selected row is marked and bold.
    EXPECT_FALSE(c.cellAt(0)->imageView->isHidden());
    EXPECT_TRUE(c.cellAt(1)->imageView->isHidden());
    EXPECT_TRUE(c.cellAt(0)->titleLabel->font().isBold());
    EXPECT_FALSE(c.cellAt(1)->titleLabel->font().isBold());
    EXPECT_TRUE(test::saveScreenshot(popoverWindow().grabImage(), "legacy-presets-popover"));

    // The reverse: the browser applies the other preset; the popover opened again selects it.
    leavePopover();
    EXPECT_FALSE(bar().presetsPopOver->isShown());
    openBrowser().selectPreset(openBrowser().entries()[1].presetValue());
    openPopover();
    EXPECT_EQ(controller->tableView->selectedRow(), 1);
}

TEST_F(PresetsPopoverTest, NewRenamedAndRemovedPresetsShowInTheBrowser) {
    addInBrowser(false);
    auto& c = openPopover();
    // A new preset of the bar's state, its title open for typing.
    bar().positionAverage->activationState = MenuButton::ActivationState::Enabled;
    test::click(*c.newPresetButton);
    ASSERT_EQ(c.tableView->numberOfRows(), 2);
    EXPECT_EQ(c.tableView->selectedRow(), 1);
    PresetCellView* cell = c.cellAt(1);
    ASSERT_TRUE(cell->isEditingTitle());
    type(*cell->titleLabel, "Mine");
    key(*cell->titleLabel, Qt::Key_Return);
    EXPECT_FALSE(cell->isEditingTitle());
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 1", "Mine"}));
    const auto added = store().allPresets().back();
    EXPECT_TRUE(added.preset.positionAverageEnabled) << "the new preset holds the bar's state";
    EXPECT_EQ(store().lastActivePresetSnapshot()->id, added.id);

    // A double click opens a title; Return stores it, Escape puts it back.
    cell = c.cellAt(0);
    test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 1);
    test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 2);
    ASSERT_TRUE(cell->isEditingTitle());
    key(*cell->titleLabel, Qt::Key_Backspace);
    type(*cell->titleLabel, "Ink");
    key(*cell->titleLabel, Qt::Key_Escape);
    EXPECT_FALSE(cell->isEditingTitle());
    EXPECT_EQ(cell->title(), "Preset 1");
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 1", "Mine"}));
    test::click(*cell->titleLabel, test::centerOf(*cell->titleLabel), 0, 2);
    ASSERT_TRUE(cell->isEditingTitle());
    key(*cell->titleLabel, Qt::Key_Backspace);
    type(*cell->titleLabel, "Ink");
    // While a title is open the buttons wait.
    test::click(*c.newPresetButton);
    EXPECT_EQ(c.tableView->numberOfRows(), 2);
    key(*cell->titleLabel, Qt::Key_Return);
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Ink", "Mine"}));

    // The remove icon shows while the pointer is over the row, and removes it.
    cell = c.cellAt(1);
    EXPECT_TRUE(cell->removeImageView->isHidden());
    platform::UIEvent entered = platform::UIEvent::mouse(platform::UIEventType::mouseEntered, Point{});
    cell->mouseEntered(entered);
    ASSERT_FALSE(cell->removeImageView->isHidden());
    test::click(*cell->removeImageView);
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Ink"}));
    EXPECT_EQ(c.tableView->numberOfRows(), 1);
    EXPECT_EQ(c.tableView->selectedRow(), 0) << "the removed active preset gives way to the first row";

    // The reverse: the browser renames and adds; the popover opened again shows it.
    leavePopover();
    const auto ink = openBrowser().entries()[0].presetValue().id;
    openBrowser().beginRename(ink);
    openBrowser().setEditingName("Ink 2");
    openBrowser().commitPresetRename(ink);
    addInBrowser(true);
    openPopover();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Ink 2", "Preset 2"}));
}

TEST_F(PresetsPopoverTest, DraggingARowReordersTheBrowsersList) {
    for (int i = 0; i < 3; ++i) addInBrowser(false);
    auto& c = openPopover();
    const auto second = c.rows().record(1)->identifier;
    test::drag(*c.tableView, rowPoint(0), rowPoint(2, -8));  // the upper half of row 2: above it
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 2", "Preset 1", "Preset 3"}));
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Preset 2", "Preset 1", "Preset 3"}));
    EXPECT_EQ(store().allPresets()[0].id, second);
    test::drag(*c.tableView, rowPoint(0), rowPoint(2, 8));  // the lower half of the last row: below it
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 1", "Preset 3", "Preset 2"}));

    // The reverse: the browser moves the last preset to the top.
    leavePopover();
    const auto entries = openBrowser().entries();
    PresetTransferPayload moved{entries[2].presetValue().id, entries[2].presetValue().title};
    openBrowser().movePreset(moved, entries[0].presetValue().id);
    openPopover();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Preset 2", "Preset 1", "Preset 3"}));
}

TEST_F(PresetsPopoverTest, OnlyThisListsOwnRowDragIsTaken) {
    for (int i = 0; i < 2; ++i) addInBrowser(false);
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
        EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 1", "Preset 2"})) << k.name;
    }
    // The list's own drag is taken.
    ASSERT_TRUE(c.writeRows(*c.tableView, {1}, board));
    platform::DraggingInfo own;
    own.pasteboard = &board;
    own.source = c.tableView.get();
    EXPECT_TRUE(c.acceptDrop(*c.tableView, own, 0, platform::TableDropOperation::above));
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 2", "Preset 1"}));
}

TEST_F(PresetsPopoverTest, ExportAddsTheExtensionOnlyWhenMissingAndImportReplacesTheList) {
    addInBrowser(true);
    addInBrowser(false);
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

    // A document of one preset replaces the list, in the popover and the browser.
    Document one;
    one.presets = {std::make_shared<PresetData>("Imported", platform::Uuid::random(), (*exported)[1]->preset)};
    ASSERT_TRUE(one.writeToURL(folder / "one.nwv3", PresetsViewController::kWriteTypeName, nullptr));
    chosen = folder / "one.nwv3";
    test::click(*c.importButton);
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Imported"}));
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Imported"}));
    EXPECT_TRUE(alerts.empty());

    // The reverse: the browser's export reads back here.
    openBrowser().exportPresets(platform::kModalResponseOK, folder / "browser.nwv4", openBrowser().exportRecords());
    alerts.clear();  // the browser tells of its export
    chosen = folder / "browser.nwv4";
    test::click(*c.importButton);
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Imported"}));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PresetsPopoverTest, AFailedImportOrExportIsToldAndLeavesTheListAsItWas) {
    addInBrowser(false);
    auto& c = openPopover();
    const fs::path folder = fs::path(temp.configHome()) / "files";
    fs::create_directories(folder);
    std::ofstream(folder / "garbage.nwv3") << "not a preset document";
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
        EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 1"})) << k.name;
        EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Preset 1"})) << k.name;
    }
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

TEST_F(PresetsPopoverTest, ThePopoverFitsItsTitlesAndRows) {
    addInBrowser(false);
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
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{std::string(80, 'W')}));

    // Twenty rows: the table area stops at 300 points and scrolls.
    for (int i = 0; i < 19; ++i) addInBrowser(false);
    leavePopover();
    openPopover();
    EXPECT_DOUBLE_EQ(controller->tableViewHeightConstraint.constant, PresetsViewController::kMaxTableHeight);
    EXPECT_DOUBLE_EQ(popoverWindow().frame().size.height, 300 + PresetsViewController::kExtraHeight);
    EXPECT_TRUE(test::saveScreenshot(popoverWindow().grabImage(), "legacy-presets-popover-long"));
}

TEST_F(PresetsPopoverTest, TheTornOffWindowKeepsItsSizeAndClosesByItsButton) {
    addInBrowser(false);
    addInBrowser(true);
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
    EXPECT_TRUE(test::saveScreenshot(window->grabImage(), "legacy-presets-window"));

    // New presets and renames leave the window as it is; the table follows the window.
    test::click(*c->newPresetButton);
    auto* cell = c->cellAt(2);
    ASSERT_TRUE(cell && cell->isEditingTitle());
    type(*cell->titleLabel, std::string(60, 'W'));
    key(*cell->titleLabel, Qt::Key_Return);
    EXPECT_EQ(browserTitles(), (std::vector<std::string>{"Preset 1", "Preset 2", std::string(60, 'W')}));
    EXPECT_DOUBLE_EQ(window->frame().size.width, size.width);

    // A press on a button never drags the window; one on the background does.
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
    const Point pressInWindow = root.convertPointToView(press, nullptr);
    EXPECT_EQ(window->frame().origin, (Point{600 - pressInWindow.x, 400 - pressInWindow.y}));
    EXPECT_FALSE(c->dragging.isDraggingWindow);

    test::click(*c->dragging.closeButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PresetsPopoverTest, AnEmptyListAStaleActivePresetScrollingAndAnOpenTitle) {
    // An active preset that is in no list: an empty list shows no rows and selects nothing.
    PresetDataSnapshot stale;
    stale.id = platform::Uuid::random();
    stale.title = "gone";
    store().setLastActivePresetSnapshot(stale);
    auto& empty = openPopover();
    EXPECT_EQ(empty.tableView->numberOfRows(), 0);
    EXPECT_EQ(empty.tableView->selectedRow(), -1);
    EXPECT_DOUBLE_EQ(popoverWindow().frame().size.height, PresetsViewController::kExtraHeight);
    leavePopover();

    // With rows, the first one is selected, applied and becomes the active preset.
    for (int i = 0; i < 15; ++i) addInBrowser(i == 0);
    store().setLastActivePresetSnapshot(stale);
    bar().positionAverage->activationState = MenuButton::ActivationState::Disabled;
    auto& c = openPopover();
    EXPECT_EQ(c.tableView->selectedRow(), 0);
    EXPECT_TRUE(bar().positionAverage->isOn());
    EXPECT_EQ(store().lastActivePresetSnapshot()->id, store().allPresets()[0].id);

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

}  // namespace
}  // namespace nw
