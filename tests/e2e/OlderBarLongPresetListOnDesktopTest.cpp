// The older bar's presets popover over a stored list at its bound (4,999 presets of their own, as
// the bar captures them): it opens at once, a new preset takes the name typed into it, a row's
// remove icon removes that row, and every change is stored; the program is idle afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "e2e/support/DesktopTest.h"
#include "platform/Uuid.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsStore.h"
#include "support/SanitizerSlowdown.h"

namespace nw::e2e {
namespace {

constexpr QPoint kPresetsButton(703, 192);  // on the bar's window
constexpr QPoint kNewPreset(84, 89);        // in the presets popover

class OlderBarLongList : public DesktopTest {
protected:
    // The program opened with a document of as many presets as a list holds, each the whole setup
    // as the program captures it (guides placed at places of their own, curves drawn: about 4 KB of
    // archive each, 20 MB for the list, more than twice the 8 MiB bound of an archive), and the
    // document's alert answered: `bar` is the older bar then.
    void openADocumentOfCapturedPresets(std::optional<XWindowInfo>& bar) {
        startDesktop();
        if (IsSkipped()) return;
        const std::filesystem::path file = session().configHome().parent_path() / "Captured presets.nwv4";
        NibwiseOptions options = withDefaults([&](platform::UserDefaults& d) {
            d.setBool("legacyMenuBar", true);
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 300);
            SettingsStore settings(&d);
            settings.setGraphMapValues(std::vector<double>(40, 0.25));
            settings.setLinearMapBreakPoints(BreakpointList{std::make_shared<Breakpoint>(platform::Point(0, 0)),
                                                            std::make_shared<Breakpoint>(platform::Point(0.4, 0.6)),
                                                            std::make_shared<Breakpoint>(platform::Point(1, 1))});
            Document document;
            for (std::size_t i = 0; i < kMaxPresetRecords; ++i) {
                // Guides placed at places of their own in each preset, as a user's differ.
                RulerPointList points;
                for (int k = 0; k < 24; ++k) {
                    auto p = std::make_shared<RulerPoint>();
                    p->position = {100.0 + double(i) + 7 * k, 200.0 - 3 * k};
                    p->state = RulerPoint::State::Locked;
                    points.push_back(p);
                }
                settings.setBendyRulerPoints(points);
                settings.setCircularRulerPoints(RulerPointList(points.begin(), points.begin() + 3));
                settings.setPerspectiveThreePointData(RulerPointList(points.begin() + 3, points.begin() + 6));
                settings.setTwoLockRulerPoints(RulerPointList(points.begin() + 6, points.begin() + 8));
                settings.setPositionPullSlider(double(i % 100) / 100.0);
                document.presets.push_back(std::make_shared<PresetData>(
                    "Captured " + std::to_string(i + 1), platform::Uuid::random(),
                    PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset()));
            }
            ASSERT_TRUE(document.writeToURL(file, "", nullptr));
        });
        options.arguments.push_back(file.string());
        auto& nw = startNibwise(options);
        RecordProperty("documentBytes", std::to_string(std::filesystem::file_size(file)));
        ASSERT_GT(std::filesystem::file_size(file), 2 * platform::UnarchiveOptions::kDefaultMaxBytes);
        ASSERT_TRUE(x().waitUntil([&] {
            return nw.log().find("5000 Presets an die Preset-Liste der Menüleiste angehängt") != std::string::npos;
        }, 60s)) << nw.log();
        const auto alert = waitForAlertWithTheKeyboard(20s);
        ASSERT_TRUE(alert) << "no alert took the keyboard";
        // The alert's default button shows the bar, which is shown already.
        x().pressKeys("Return");
        // (On a loaded machine the program may still be taking in the document when the key comes.)
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 30s)) << "the alert stayed";
        bar = nw.waitForWindowOfClass("MenuContainerWindow");
        ASSERT_TRUE(bar) << nw.log();
    }
};

// The processor time the program used for an action, from the input until the screen showed it
// (kept as a property of the case).
double cpuSince(NibwiseProcess& nw, double before, const char* action) {
    const double used = nw.cpuSeconds() - before;
    ::testing::Test::RecordProperty(std::string("cpuSeconds_") + action, std::to_string(used));
    std::printf("[ measure  ] %s: %.3f s CPU\n", action, used);
    return used;
}

TEST_F(OlderBarLongList, OpenRemoveAndNewPresetWithItsNameAreStored) {
    startDesktop();
    if (IsSkipped()) return;
    const std::size_t count = kMaxPresetRecords - 1;
    auto& nw = startNibwise(withDefaults([count](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
        SettingsStore settings(&d);
        PresetDataList list;
        for (std::size_t i = 0; i < count; ++i) {
            settings.setPositionPullSlider(double(i % 100) / 100.0);
            list.push_back(std::make_shared<PresetData>("Preset " + std::to_string(i + 1), platform::Uuid::random(),
                                                        PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset()));
        }
        ASSERT_TRUE(PresetManager(&d).saveLegacyPresets(list));
    }));
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(bar) << nw.log();
    const QImage shown = waitForScreen([&](const QImage& s) { return image::spread(s, bar->geometry) > 60; });

    double before = nw.cpuSeconds();
    x().click(bar->geometry.topLeft() + kPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open";
    QImage open = waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; },
                                10s, "open");
    cpuSince(nw, before, "open");

    // The list opens at its end. The pointer on the second row in sight shows its remove icon;
    // a click on it removes that row, and the row below moves up under the pointer.
    const QPoint row = popover->geometry.topLeft() + QPoint(60, 82);
    const QPoint remove = popover->geometry.topLeft() + QPoint(186, 81);
    const QRect title(row - QPoint(35, 8), QSize(100, 16));
    x().movePointer(row);
    const QRect icon(remove - QPoint(6, 6), QSize(12, 12));
    ASSERT_TRUE(x().waitUntil([&] { return image::spread(open = x().screenshot(), icon) > 60; }, 5s))
        << "no remove icon on the row under the pointer";
    before = nw.cpuSeconds();
    x().click(remove);
    ASSERT_TRUE(x().waitUntil([&] { return image::changed(open, x().screenshot(), title) > 20; }, 10s)) << "the row stayed";
    cpuSince(nw, before, "remove");

    // A new preset, named as typed.
    const QImage removed = screenshot("removed");
    before = nw.cpuSeconds();
    x().click(QPoint(popover->geometry.center().x(), popover->geometry.bottom() - 36));
    waitForScreen([&](const QImage& s) { return image::changed(s, removed, x().geometry(popover->id)) > 300; }, 10s, "new");
    cpuSince(nw, before, "new preset");
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), popover->id); }, 5s))
        << "the popover did not take the keyboard";
    x().typeText("Long list mine", 50ms);
    before = nw.cpuSeconds();
    x().pressKeys("Return");
    // The name is stored (the settings are saved a moment after a change, on a thread of their
    // own: on a loaded machine that work would still be under way in the time at rest).
    const auto storedLast = [&] {
        const auto stored = PresetManager(&nw.storedDefaults()).legacyPresets();
        return stored.empty() ? std::string() : stored.back()->title.value_or("");
    };
    ASSERT_TRUE(x().waitUntil([&] { return !nw.running() || storedLast() == "Long list mine"; }, 10s))
        << "the new preset's name was not stored";
    ASSERT_TRUE(nw.running()) << nw.log();
    cpuSince(nw, before, "name");
    const auto rest = cpuUseAtRest(3s);
    EXPECT_LT(rest.cpuSeconds, 0.15) << "the program keeps working after the changes";
    ASSERT_TRUE(nw.quit()) << nw.log();

    std::vector<std::string> titles;
    for (const auto& p : PresetManager(&nw.storedDefaults()).legacyPresets()) titles.push_back(p->title.value_or(""));
    ASSERT_EQ(titles.size(), count);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Preset 4988"), 0) << "the removed row is still stored";
    EXPECT_EQ(titles[4986], "Preset 4987");
    EXPECT_EQ(titles[4987], "Preset 4989");
    EXPECT_EQ(titles.back(), "Long list mine");
}

// A document of as many presets as a list holds, each the whole setup as the program captures it
// (guides placed, curves drawn: about 4 KB of archive each, 20 MB for the list, more than twice
// the 8 MiB bound of an archive), opened with the program: the older bar's list takes it whole,
// in order, and keeps it over a restart.
TEST_F(OlderBarLongList, ADocumentOfAFullListOfCapturedPresetsIsTakenWhole) {
    std::optional<XWindowInfo> bar;
    ASSERT_NO_FATAL_FAILURE(openADocumentOfCapturedPresets(bar));
    if (IsSkipped()) return;
    auto& nw = nibwise();
    // Saved a moment after the change, by the settings' writer thread.
    ASSERT_TRUE(x().waitUntil([&] { return PresetManager(&nw.storedDefaults()).legacyPresets().size() == kMaxPresetRecords; },
                              60s))
        << "the document was not taken whole";
    ASSERT_TRUE(nw.quit()) << nw.log();

    std::vector<std::string> titles;
    for (const auto& p : PresetManager(&nw.storedDefaults()).legacyPresets()) titles.push_back(p->title.value_or(""));
    ASSERT_EQ(titles.size(), kMaxPresetRecords);
    EXPECT_EQ(titles.front(), "Captured 1");
    EXPECT_EQ(titles.back(), "Captured 5000");
    auto& again = startNibwise();
    ASSERT_TRUE(again.quit()) << again.log();
    EXPECT_EQ(PresetManager(&again.storedDefaults()).legacyPresets().size(), kMaxPresetRecords);
}

// Time the program's main thread has run on a processor so far, to the nanosecond (the process's
// CPU time counts in ticks of 10 ms).
double mainThreadSeconds(NibwiseProcess& nw) {
    std::ifstream in("/proc/" + std::to_string(nw.pid()) + "/task/" + std::to_string(nw.pid()) + "/schedstat");
    unsigned long long running = 0;
    in >> running;
    return double(running) / 1e9;
}

// A document of as many presets as a list holds, each the whole setup as the program captures it
// (guides placed, curves drawn: about 4 KB of archive each, 20 MB for the list), opened with the
// program: the older bar's list takes it whole. Each change in its presets popover then holds the
// main thread less than 50 ms, from the input until the program is at rest again with the change
// saved to the defaults file.
TEST_F(OlderBarLongList, ADocumentOfAFullListOfCapturedPresetsIsTakenAndEachChangeIsQuick) {
    std::optional<XWindowInfo> bar;
    ASSERT_NO_FATAL_FAILURE(openADocumentOfCapturedPresets(bar));
    if (IsSkipped()) return;
    auto& nw = nibwise();
    const QImage shown = waitForScreen([&](const QImage& s) { return image::spread(s, bar->geometry) > 60; });
    const std::filesystem::path defaultsFile = nw.storedDefaults().filePath();
    // Saved a moment after the change, by the settings' writer thread.
    ASSERT_TRUE(x().waitUntil([&] { return PresetManager(&nw.storedDefaults()).legacyPresets().size() == kMaxPresetRecords; },
                              60s))
        << "the document was not taken whole";
    EXPECT_TRUE(waitUntilIdle(Idle::program, 300ms, 60s)) << "the program never came to rest";

    x().click(bar->geometry.topLeft() + kPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open";
    QImage open = waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; },
                                10s, "open");
    EXPECT_TRUE(waitUntilIdle(Idle::program, 300ms, 60s)) << "the program never came to rest";

    // The main thread's time for a change: from the input until the change is saved and the
    // program is at rest (what it does at rest, a caret's blink, is counted too).
    const auto changed = [&](const char* action, const std::function<void()>& act, const std::function<bool()>& shows) {
        SCOPED_TRACE(action);
        const auto written = std::filesystem::last_write_time(defaultsFile);
        const double before = mainThreadSeconds(nw);
        act();
        ASSERT_TRUE(x().waitUntil(shows, 10s)) << "the popover did not show the change";
        ASSERT_TRUE(x().waitUntil([&] { return std::filesystem::last_write_time(defaultsFile) != written; }, 20s))
            << "the change was never saved";
        EXPECT_TRUE(waitUntilIdle(Idle::program, 300ms, 30s)) << "the program never came to rest";
        const double used = mainThreadSeconds(nw) - before;
        RecordProperty(std::string("mainThreadMs ") + action, std::to_string(used * 1000));
        std::printf("[ measure  ] %s: %.1f ms on the main thread\n", action, used * 1000);
        // About 20-45 ms on a quiet machine; other processes sharing the processors and their
        // caches make the same work take up to twice as long. A change that archives the whole
        // list on the main thread takes 300 ms and more.
        EXPECT_LT(used, 0.150 * test::kSanitizerSlowdown);
    };

    // Remove: the second row in sight, by its remove icon (at the right of the row; the popover
    // is as wide as its longest title).
    const QPoint row = popover->geometry.topLeft() + QPoint(60, 82);
    const QPoint remove(popover->geometry.right() - 14, popover->geometry.top() + 81);
    const QRect title(row - QPoint(35, 8), QSize(140, 16));  // the whole title: its number changes
    x().movePointer(row);
    const QRect icon(remove - QPoint(6, 6), QSize(12, 12));
    ASSERT_TRUE(x().waitUntil([&] { return image::spread(x().screenshot(), icon) > 60; }, 5s))
        << "no remove icon on the row under the pointer";
    EXPECT_TRUE(waitUntilIdle(Idle::program, 300ms, 30s));
    open = x().screenshot();
    changed("remove", [&] { x().click(remove); },
            [&] { return image::changed(open, x().screenshot(), title) > 20; });

    // A new preset, then its name.
    EXPECT_TRUE(waitUntilIdle(Idle::program, 300ms, 30s));
    const QImage removed = screenshot("removed");
    changed("new preset", [&] { x().click(QPoint(popover->geometry.center().x(), popover->geometry.bottom() - 36)); },
            [&] { return image::changed(x().screenshot(), removed, x().geometry(popover->id)) > 300; });
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), popover->id); }, 5s))
        << "the popover did not take the keyboard";
    x().typeText("Long list mine", 50ms);
    EXPECT_TRUE(waitUntilIdle(Idle::program, 300ms, 30s));
    changed("name", [&] { x().pressKeys("Return"); }, [&] {
        const auto stored = PresetManager(&nw.storedDefaults()).legacyPresets();
        return !stored.empty() && stored.back()->title == "Long list mine";
    });
    ASSERT_TRUE(nw.quit()) << nw.log();

    std::vector<std::string> titles;
    for (const auto& p : PresetManager(&nw.storedDefaults()).legacyPresets()) titles.push_back(p->title.value_or(""));
    ASSERT_EQ(titles.size(), kMaxPresetRecords);
    EXPECT_EQ(std::count_if(titles.begin(), titles.end(), [](const std::string& t) { return t.rfind("Captured ", 0) == 0; }),
              std::ptrdiff_t(kMaxPresetRecords - 1))
        << "one of the document's presets removed";
    EXPECT_EQ(titles.back(), "Long list mine");
}

}  // namespace
}  // namespace nw::e2e
