// The real program over a preset list of 20,002 presets, as an earlier build's import stored it:
// it starts and shows its panel, what lies beyond the 5,000 presets a list holds is written aside
// as preset files that import again (nothing is lost), and an alert says so after the panel shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "e2e/support/DesktopTest.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

using LongPresetList = DesktopTest;

// Stores `count` presets in this session's defaults as the earlier build did (past the bound the
// store now keeps, for a long list), with the presets section open.
void storePresets(int count) {
    platform::UserDefaults::resetForTesting();  // the session points this process's defaults at its folder
    platform::UserDefaults::removePersistentDomain(platform::UserDefaults::kStandardDomain);
    auto& d = platform::UserDefaults::standard();
    d.setDouble("v4PanelPositionX", 40);
    d.setDouble("v4PanelPositionY", 120);
    d.setStringArray("v4ExpandedSections", {"presets"});
    SettingsStore settings(&d);
    const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
    std::vector<PresetListEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(PresetListEntry::preset({platform::Uuid::random(), "Preset " + std::to_string(i), snapshot}));
    const auto text = platform::encodeJsonCanonical(PresetListEntry::listToJson(entries));
    d.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));
    ASSERT_TRUE(d.synchronize());
}

TEST_F(LongPresetList, AnEarlierBuildsListOf20002StartsQuicklyAndSetsTheRestAside) {
    startDesktop();
    // The same start over a short list first: the long one may take at most a second more.
    storePresets(15);
    auto started = std::chrono::steady_clock::now();
    auto* small = &startNibwise();
    ASSERT_TRUE(small->waitForWindowOfClass("V4PanelWindow")) << small->log();
    const double smallStart = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(small->quit());

    storePresets(20002);
    started = std::chrono::steady_clock::now();
    auto& nw = startNibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const double longStart = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("secondsToLaunched15", std::to_string(smallStart));
    RecordProperty("secondsToLaunched20002", std::to_string(longStart));
    EXPECT_LT(longStart - smallStart, 1.0) << "15 presets: " << smallStart << " s, 20002: " << longStart << " s";

    // The alert follows once the files are written; it says what was not loaded.
    ASSERT_TRUE(x().waitUntil([&] { return nw.log().find("the other 15002 were saved as") != std::string::npos; }, 60s))
        << nw.log();
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.viewable && w.role.empty() && x().isInside(x().inputFocus(), w.id);
    }, 10s);
    ASSERT_TRUE(alert) << "no alert took the keyboard";
    waitForScreen([&](const QImage& s) { return image::spread(s, alert->geometry) > 60; }, 10s, "alert");
    x().pressKeys("Return");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";
    const auto folder = session().folder() / "data" / "Nibwise" / "Set-Aside Presets";
    std::size_t aside = 0;
    EXPECT_TRUE(std::filesystem::exists(folder / "Panel presets not loaded.json")) << "the list's own text of them";
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".nwv4") continue;
        DocumentError error;
        const auto list = Document::readPresetList(file.path(), &error);
        ASSERT_TRUE(list) << file.path() << ": " << error.localizedDescription;
        aside += list->size();
    }
    EXPECT_EQ(aside, 15002u);
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(PresetManager::presetCount(PresetManager(&nw.storedDefaults()).loadEntries()), kMaxPresetRecords);
}

}  // namespace
}  // namespace nw::e2e
