// The panel's preset list as another tool or a hand left it in the settings: an entry that does
// not read, presets that share an id. The program starts with every readable preset in its list
// (the others set aside, an alert saying where, or kept stored where they cannot be), and each
// row acts on itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/support/DesktopTest.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

using namespace presetPanel;

class StoredPresetList : public DesktopTest {
protected:
    QPoint rowPoint(int row, int x = kTitleX) const { return panel_.topLeft() + QPoint(x, kListTop + row * kRowPitch + 12); }
    std::vector<std::string> storedTitles() {
        std::vector<std::string> out;
        for (const auto& e : PresetManager(&nibwise().storedDefaults()).loadEntries())
            out.push_back(e.isPreset() ? e.presetValue().title : "[" + e.groupValue().name + "]");
        return out;
    }
    std::string storedText() {
        const auto data = nibwise().storedDefaults().dataForKey(PresetManager::entriesKey);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    // Starts the desktop and the program over the panel's stored list as `store` writes it (given
    // a snapshot of the settings the program starts with); false where the case was skipped or no
    // panel came (then failed).
    bool startOverStoredList(std::function<void(platform::UserDefaults&, const PresetSnapshot&)> store) {
        startDesktop();
        if (IsSkipped() || HasFatalFailure()) return false;
        NibwiseOptions options;
        options.defaults = [store](platform::UserDefaults& d) {
            writePresetPanel(d);
            SettingsStore settings(&d);
            store(d, PresetSnapshot::capturePresetSnapshot(settings));
        };
        auto& nw = startNibwise(options);
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        EXPECT_TRUE(panel) << nw.log();
        if (!panel) return false;
        panel_ = panel->geometry;
        return true;
    }
    // Answers the program's alert with Return, once it has the keyboard.
    void answer(const XWindowInfo& alert) {
        x().waitUntil([&] { return x().isInside(x().inputFocus(), alert.id); }, 5s);
        screenshot("alert");
        x().pressKeys("Return");
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert.id); }, 5s)) << "the alert stayed";
    }
    // The row's delete button (shown once the pointer is on the row), and the save it makes.
    void deleteRow(int row, std::size_t storedAfter) {
        const QImage before = waitForStillScreen(panel_, 300ms, 5s, "list");
        x().movePointer(rowPoint(row));
        waitForScreen([&](const QImage& s) { return image::changed(s, before, panel_) > 30; }, 5s);
        x().click(rowPoint(row, kDeleteX));
        EXPECT_TRUE(x().waitUntil([&] { return storedTitles().size() == storedAfter; }, 10s)) << nibwise().log();
        screenshot("deleted");
    }
    static bool isAlert(const XWindowInfo& w) { return w.role.empty() && w.viewable; }
    std::filesystem::path setAsideFolder() { return session().folder() / "data" / "Nibwise" / "Set-Aside Presets"; }
    QRect panel_;
};

// A list of four in which the second entry's title is null and the fourth carries the first's
// id: the program starts with the first, third and fourth in its list and says that one entry was
// set aside; the fourth row's delete button deletes the fourth, not the first.
TEST_F(StoredPresetList, AnEntryThatDoesNotReadGoesAsideAndARowSharingAnIdDeletesItself) {
    const bool started = startOverStoredList([](platform::UserDefaults& d, const PresetSnapshot& snapshot) {
        const auto shared = platform::Uuid::random();
        auto json = PresetListEntry::listToJson({PresetListEntry::preset({shared, "Pencil", snapshot}),
                                                 PresetListEntry::preset({platform::Uuid::random(), "Broken", snapshot}),
                                                 PresetListEntry::preset({platform::Uuid::random(), "Charcoal", snapshot}),
                                                 PresetListEntry::preset({shared, "Ink", snapshot})});
        json[1]["preset"]["_0"]["title"] = platform::JsonValue();
        const std::string text = platform::encodeJsonCanonical(json);
        d.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));
    });
    if (!started) return;
    auto& nw = nibwise();
    // The alert says what went aside; Return answers it.
    const auto alert = nw.waitForWindow(isAlert);
    ASSERT_TRUE(alert) << nw.log();
    EXPECT_TRUE(nw.logContains("1 unlesbarer Eintrag beiseitegelegt")) << nw.log();
    answer(*alert);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(std::filesystem::exists(setAsideFolder() / "Panel presets (unreadable).json"));

    // Three rows; the third's delete button.
    deleteRow(2, 2);
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Pencil", "Charcoal"}));
}

// The same list where the set-aside folder cannot be made (a file stands in its place): the alert
// says the entry could not be saved aside, where and why; the panel lists the presets that read,
// and a save (a delete) keeps the entry stored, unchanged, for a later start.
TEST_F(StoredPresetList, AnEntryThatCannotGoAsideStaysStoredAndTheOthersAreListed) {
    const auto folder = std::make_shared<std::filesystem::path>();
    const bool started = startOverStoredList([this, folder](platform::UserDefaults& d, const PresetSnapshot& snapshot) {
        *folder = setAsideFolder();
        std::filesystem::create_directories(folder->parent_path());
        std::ofstream(*folder) << "a file where the folder would be";
        auto json = PresetListEntry::listToJson({PresetListEntry::preset({platform::Uuid::random(), "Pencil", snapshot}),
                                                 PresetListEntry::preset({platform::Uuid::random(), "Broken", snapshot}),
                                                 PresetListEntry::preset({platform::Uuid::random(), "Charcoal", snapshot})});
        json[1]["preset"]["_0"]["title"] = platform::JsonValue();
        const std::string text = platform::encodeJsonCanonical(json);
        d.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));
    });
    if (!started) return;
    auto& nw = nibwise();
    const std::string broken = "\"title\":null";
    ASSERT_NE(storedText().find(broken), std::string::npos);
    const auto alert = nw.waitForWindow(isAlert);
    ASSERT_TRUE(alert) << nw.log();
    EXPECT_TRUE(nw.logContains("could not be saved aside (cannot create a temporary file in " + folder->string()))
        << nw.log();
    EXPECT_TRUE(nw.logContains("stays stored with the list, unchanged")) << nw.log();
    answer(*alert);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(nw.waitForWindow(isAlert, 1s)) << "told again as the panel read the list";

    // Two rows, Pencil and Charcoal: the second's delete button.
    deleteRow(1, 1);
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Pencil"}));
    EXPECT_NE(storedText().find(broken), std::string::npos) << "the save dropped it: " << storedText();
    EXPECT_TRUE(std::filesystem::is_regular_file(*folder));
}

// Another program writes over the stored list while Nibwise runs. The list's next read (a preset
// applied from it) sets what was written aside, says so in an alert, and the list the panel showed
// is stored again: neither is lost.
TEST_F(StoredPresetList, AListWrittenOverWhileRunningGoesAsideAndTheShownListIsKept) {
    const bool started = startOverStoredList([](platform::UserDefaults& d, const PresetSnapshot& snapshot) {
        PresetManager(&d).saveEntries({PresetListEntry::preset({platform::Uuid::random(), "Pencil", snapshot}),
                                       PresetListEntry::preset({platform::Uuid::random(), "Charcoal", snapshot})});
    });
    if (!started) return;
    auto& nw = nibwise();
    waitForStillScreen(panel_, 300ms, 5s, "list");

    auto& stored = nibwise().storedDefaults();
    stored.set(PresetManager::entriesKey, platform::PlistData{'g', 'a', 'r', 'b', 'l', 'e', 'd'});
    ASSERT_TRUE(stored.synchronize());

    // Each apply saves the settings, which takes in what the other program wrote; a later apply
    // reads the list again.
    std::optional<XWindowInfo> alert;
    for (int i = 0; i < 8 && !alert; ++i) {
        x().click(rowPoint(i % 2));
        alert = nw.waitForWindow(isAlert, 1500ms);
    }
    ASSERT_TRUE(alert) << nw.log();
    EXPECT_TRUE(nw.logContains("Die zuletzt gelesene Presetliste (2 Presets) ist wieder gespeichert")) << nw.log();
    answer(*alert);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Pencil", "Charcoal"}));
    std::ifstream in(setAsideFolder() / "Panel presets (unreadable).json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "garbled");
}

}  // namespace
}  // namespace nw::e2e
