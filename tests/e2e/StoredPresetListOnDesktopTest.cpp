// The panel's preset list as another tool or a hand left it in the settings: an entry that does
// not read, presets that share an id. The program starts with every readable preset in its list
// (the others set aside, an alert saying where), and each row acts on itself.
#include <gtest/gtest.h>

#include <filesystem>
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
    QRect panel_;
};

// A list of four in which the second entry's title is null and the fourth carries the first's
// id: the program starts with the first, third and fourth in its list and says that one entry was
// set aside; the fourth row's delete button deletes the fourth, not the first.
TEST_F(StoredPresetList, AnEntryThatDoesNotReadGoesAsideAndARowSharingAnIdDeletesItself) {
    startDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    NibwiseOptions options;
    options.defaults = [](platform::UserDefaults& d) {
        writePresetPanel(d);
        SettingsStore settings(&d);
        const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
        const auto shared = platform::Uuid::random();
        auto json = PresetListEntry::listToJson({PresetListEntry::preset({shared, "Pencil", snapshot}),
                                                 PresetListEntry::preset({platform::Uuid::random(), "Broken", snapshot}),
                                                 PresetListEntry::preset({platform::Uuid::random(), "Charcoal", snapshot}),
                                                 PresetListEntry::preset({shared, "Ink", snapshot})});
        json[1]["preset"]["_0"]["title"] = platform::JsonValue();
        const std::string text = platform::encodeJsonCanonical(json);
        d.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));
    };
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    panel_ = panel->geometry;
    // The alert says what went aside; Return answers it.
    const auto alert = nw.waitForWindow([](const XWindowInfo& w) { return w.role.empty() && w.viewable; });
    ASSERT_TRUE(alert) << nw.log();
    EXPECT_TRUE(nw.logContains("1 unlesbarer Eintrag beiseitegelegt")) << nw.log();
    x().waitUntil([&] { return x().isInside(x().inputFocus(), alert->id); }, 5s);
    screenshot("alert");
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";
    const auto folder = session().folder() / "data" / "Nibwise" / "Set-Aside Presets";
    EXPECT_TRUE(std::filesystem::exists(folder / "Panel presets (unreadable).json"));

    // Three rows; the third's delete button.
    const QImage before = waitForStillScreen(panel_, 300ms, 5s, "list");
    x().movePointer(rowPoint(2));
    waitForScreen([&](const QImage& s) { return image::changed(s, before, panel_) > 30; }, 5s);
    x().click(rowPoint(2, kDeleteX));
    x().waitUntil([&] { return storedTitles().size() == 2; }, 10s);
    screenshot("deleted");
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Pencil", "Charcoal"}));
}

// Another program writes over the stored list while Nibwise runs. The list's next read (a preset
// applied from it) sets what was written aside, says so in an alert, and the list the panel showed
// is stored again: neither is lost.
TEST_F(StoredPresetList, AListWrittenOverWhileRunningGoesAsideAndTheShownListIsKept) {
    startDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    NibwiseOptions options;
    options.defaults = [](platform::UserDefaults& d) {
        writePresetPanel(d);
        SettingsStore settings(&d);
        const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
        PresetManager(&d).saveEntries({PresetListEntry::preset({platform::Uuid::random(), "Pencil", snapshot}),
                                       PresetListEntry::preset({platform::Uuid::random(), "Charcoal", snapshot})});
    };
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    panel_ = panel->geometry;
    waitForStillScreen(panel_, 300ms, 5s, "list");

    auto& stored = nibwise().storedDefaults();
    stored.set(PresetManager::entriesKey, platform::PlistData{'g', 'a', 'r', 'b', 'l', 'e', 'd'});
    ASSERT_TRUE(stored.synchronize());

    // Each apply saves the settings, which takes in what the other program wrote; a later apply
    // reads the list again.
    auto alertShown = [](const XWindowInfo& w) { return w.role.empty() && w.viewable; };
    std::optional<XWindowInfo> alert;
    for (int i = 0; i < 8 && !alert; ++i) {
        x().click(rowPoint(i % 2));
        alert = nw.waitForWindow(alertShown, 1500ms);
    }
    ASSERT_TRUE(alert) << nw.log();
    EXPECT_TRUE(nw.logContains("Die zuletzt gelesene Presetliste (2 Presets) ist wieder gespeichert")) << nw.log();
    screenshot("alert");
    x().waitUntil([&] { return x().isInside(x().inputFocus(), alert->id); }, 5s);
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Pencil", "Charcoal"}));
    const auto aside = session().folder() / "data" / "Nibwise" / "Set-Aside Presets" / "Panel presets (unreadable).json";
    std::ifstream in(aside);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "garbled");
}

}  // namespace
}  // namespace nw::e2e
