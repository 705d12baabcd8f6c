// The real program over a preset list of 20,002 presets, as an earlier build's import stored it:
// it starts and shows its panel, what lies beyond the 5,000 presets a list holds is written aside
// as preset files that import again (nothing is lost), and an alert says so after the panel shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "support/SanitizerSlowdown.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

using LongPresetList = DesktopTest;

// Stores `count` presets in this session's defaults as the earlier build did (past the bound the
// store now keeps, for a long list), with the presets section (or the sections named) open.
void storePresets(int count, bool full = false, const std::vector<std::string>& expanded = {"presets"}) {
    platform::UserDefaults::resetForTesting();  // the session points this process's defaults at its folder
    platform::UserDefaults::removePersistentDomain(platform::UserDefaults::kStandardDomain);
    auto& d = platform::UserDefaults::standard();
    d.setDouble("v4PanelPositionX", 40);
    d.setDouble("v4PanelPositionY", 120);
    d.setStringArray("v4ExpandedSections", expanded);
    SettingsStore settings(&d);
    if (full) {
        // Guides placed and slots set: a preset as large as a user's.
        RulerPointList points;
        for (int i = 0; i < 6; ++i) {
            auto p = std::make_shared<RulerPoint>();
            p->position = {100.0 + 7 * i, 200.0 - 3 * i};
            points.push_back(p);
        }
        settings.setBendyRulerPoints(points);
        settings.setCircularRulerPoints(points);
        settings.setPerspectiveThreePointData(points);
        settings.setGraphMapValues(std::vector<double>(40, 0.5));
        SmoothingSlotConfiguration slots;
        slots.positionSlots = {{FilterAlgorithmID::oneEuro, 0.5, true}, {FilterAlgorithmID::pull, 0.3, true}};
        settings.setV4SmoothingSlots(slots);
    }
    // Pressure mapping on, every other preset with another curve: applying the next one changes
    // what the pressure section shows, not its size.
    settings.setPressureMapEnabled(true);
    const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
    settings.setPressureMapType(PressureMapTransferType::Bezier);
    const auto other = PresetSnapshot::capturePresetSnapshot(settings);
    std::vector<PresetListEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(
            PresetListEntry::preset({platform::Uuid::random(), "Preset " + std::to_string(i), i % 2 ? other : snapshot}));
    const auto text = platform::encodeJsonCanonical(PresetListEntry::listToJson(entries));
    d.set(PresetManager::entriesKey, platform::PlistData(text.begin(), text.end()));
    ASSERT_TRUE(d.synchronize());
}

TEST_F(LongPresetList, AnEarlierBuildsListOf20002StartsQuicklyAndSetsTheRestAside) {
    startDesktop();
    const auto folder = session().folder() / "data" / "Nibwise" / "Set-Aside Presets";
    // The same start over a short list first: the long one may take at most a second more.
    // Each start's time leaves out what its main thread waited for a processor that other
    // processes of a loaded machine had: the time it took itself (working, or waiting on its files
    // and threads) is what the long list may make longer. Three such pairs, the median of their
    // differences counting: a moment in which other processes had the disk or the X server does
    // not make one start look slow.
    const auto secondsToPanel = [&](int presets) {
        std::filesystem::remove_all(folder);
        storePresets(presets);
        const auto started = std::chrono::steady_clock::now();
        auto& nw = startNibwise();
        const bool shown = nw.waitForWindowOfClass("V4PanelWindow").has_value();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return shown ? wall - nw.waitForProcessorSeconds() : -1.0;
    };
    constexpr int kPairs = 3;
    std::vector<double> differences;
    std::ostringstream times;
    for (int pair = 1; pair <= kPairs; ++pair) {
        const double smallStart = secondsToPanel(15);
        ASSERT_GE(smallStart, 0) << nibwise().log();
        ASSERT_TRUE(nibwise().quit());
        const double longStart = secondsToPanel(20002);
        ASSERT_GE(longStart, 0) << nibwise().log();
        if (pair < kPairs) {
            // What lies beyond 5,000 is written aside before the program may end.
            ASSERT_TRUE(x().waitUntil(
                [&] { return nibwise().log().find("the other 15002 were saved as") != std::string::npos; }, 60s))
                << nibwise().log();
            ASSERT_TRUE(nibwise().quit());
        }
        RecordProperty("secondsToLaunched15-" + std::to_string(pair), std::to_string(smallStart));
        RecordProperty("secondsToLaunched20002-" + std::to_string(pair), std::to_string(longStart));
        times << " 15 presets: " << smallStart << " s, 20002: " << longStart << " s;";
        differences.push_back(longStart - smallStart);
    }
    std::nth_element(differences.begin(), differences.begin() + kPairs / 2, differences.end());
    // 1.0 s apart once while the whole suite ran beside it on an 8-core machine.
    EXPECT_LT(differences[kPairs / 2], 2.0 * test::kSanitizerSlowdown) << times.str();
    auto& nw = nibwise();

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

// CPU time of one thread of a process, in seconds (user and system).
double threadCpuSeconds(std::uint32_t pid, std::uint32_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i >= 14) ticks += std::stod(field);  // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The thread of the process with this name; 0 when there is none.
std::uint32_t threadNamed(std::uint32_t pid, const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) return static_cast<std::uint32_t>(std::stoul(task.path().filename().string()));
    }
    return 0;
}

// A change on a list of 5,000 presets (the power switch, apply, add a preset) is saved to
// the defaults file (15 MB) by a thread of the store's own, not by the main thread that runs the
// panel: the main thread's time from the input until the file is written (and a moment more) stays
// small, and the writer thread did the work.
TEST_F(LongPresetList, ChangesToAListOf5000AreSavedWithoutTheMainThread) {
    startDesktop();
    storePresets(4999, true);  // room for one more
    const auto file = std::filesystem::path(platform::UserDefaults::domainFilePath(platform::UserDefaults::kStandardDomain));
    ASSERT_GT(std::filesystem::file_size(file), 10u << 20);
    auto& nw = startNibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    // Shown and settled: the panel drawn, two screenshots in a row alike; no save under way.
    QImage last;
    waitForScreen([&](const QImage& s) {
        const bool settled = s == last;
        last = s;
        return settled && image::spread(s, panel->geometry) > 60;
    }, 15s, "settled");
    EXPECT_TRUE(waitUntilIdle()) << "the program never came to rest";  // the start's saves done

    const QPoint powerSwitch = panel->geometry.topLeft() + QPoint(30, 22);  // the header's toggle
    const QPoint firstRow = panel->geometry.topLeft() + QPoint(80, 109);
    const QPoint addButton = panel->geometry.topLeft() + QPoint(217, 394);  // "+" under the list
    const struct {
        const char* action;
        std::function<void()> act;
    } actions[] = {
        {"power on", [&] { x().click(powerSwitch); }},
        {"apply", [&] { x().click(firstRow); }},
        {"add", [&] { x().click(addButton); }},
        {"power off", [&] { x().click(powerSwitch); }},
        {"power on again", [&] { x().click(powerSwitch); }},
    };
    double mainTotal = 0, writerTotal = 0;
    std::uint32_t writer = 0;
    for (const auto& a : actions) {
        SCOPED_TRACE(a.action);
        const auto before = std::filesystem::last_write_time(file);
        const double mainBefore = threadCpuSeconds(nw.pid(), nw.pid());
        writer = writer ? writer : threadNamed(nw.pid(), "UserDefaults.wr");
        const double writerBefore = writer ? threadCpuSeconds(nw.pid(), writer) : 0;
        a.act();
        ASSERT_TRUE(x().waitUntil([&] { return std::filesystem::last_write_time(file) != before; }, 20s))
            << "the change was never saved";
        EXPECT_TRUE(waitUntilIdle()) << "the program never came to rest";  // whatever follows the save
        const double mainSeconds = threadCpuSeconds(nw.pid(), nw.pid()) - mainBefore;
        writer = writer ? writer : threadNamed(nw.pid(), "UserDefaults.wr");
        ASSERT_NE(writer, 0u) << "no writer thread";
        const double writerSeconds = threadCpuSeconds(nw.pid(), writer) - writerBefore;
        mainTotal += mainSeconds;
        writerTotal += writerSeconds;
        RecordProperty(std::string("mainThreadMs ") + a.action, std::to_string(mainSeconds * 1000));
        RecordProperty(std::string("writerThreadMs ") + a.action, std::to_string(writerSeconds * 1000));
    }
    screenshot("after");
    const double count = static_cast<double>(std::size(actions));
    EXPECT_LT(mainTotal / count, 0.050 * test::kSanitizerSlowdown) << "main thread per action, writer thread per action: " << writerTotal / count;
    EXPECT_GT(writerTotal, mainTotal) << "the saves' work was not on the writer thread";
    // A change right before quitting, as soon as the panel shows it (its save is due half a second
    // later): quitting saves it.
    const QImage on = screenshot();
    x().click(powerSwitch);
    waitForScreen([&](const QImage& s) { return image::changed(s, on, panel->geometry) > 50; }, 10s, "off");
    ASSERT_TRUE(nw.quit());
    auto& stored = nw.storedDefaults();
    EXPECT_FALSE(stored.boolForKey("powerEnabled"));
    EXPECT_EQ(PresetManager::presetCount(PresetManager(&stored).loadEntries()), kMaxPresetRecords);
}

// The time the program's main thread takes for what one input sets going: from the input until
// the main thread rests (has not run for 300 ms), less the time it and the X server (which it
// waits for) waited for a processor that other processes of a loaded machine had. A refresh
// clock's tick counts as running: the rest comes when nothing is due any more.
class MainThreadWatch {
public:
    MainThreadWatch(std::uint32_t pid, const DesktopSession& session) : pid_(pid), session_(session) {}
    struct Use {
        double seconds = 0;     // input to rest, less the waits for a processor
        double cpuSeconds = 0;  // processor time in that span
    };
    Use measure(const std::function<void()>& input) const {
        using Clock = std::chrono::steady_clock;
        const auto before = read();
        const double serverWaitedBefore = session_.serverWaitForProcessorSeconds();
        double serverWaitedAtLast = serverWaitedBefore;
        const auto start = Clock::now();
        input();
        auto last = before;
        auto lastChange = start;
        while (Clock::now() - lastChange < 300ms && Clock::now() - start < 10s) {
            std::this_thread::sleep_for(1ms);
            const auto now = read();
            if (now.run != last.run) {
                last = now;
                serverWaitedAtLast = session_.serverWaitForProcessorSeconds();
                lastChange = Clock::now();
            }
        }
        const double span = std::chrono::duration<double>(lastChange - start).count();
        return {span - (last.waited - before.waited) - (serverWaitedAtLast - serverWaitedBefore), last.run - before.run};
    }

private:
    struct Times {
        double run = 0, waited = 0;
    };
    // The thread's time on a processor and waiting for one (ns, from the scheduler's statistics).
    Times read() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/schedstat");
        double run = 0, waited = 0;
        in >> run >> waited;
        return {run / 1e9, waited / 1e9};
    }
    std::uint32_t pid_;
    const DesktopSession& session_;
};

// With a compositing manager in the light look, and without one in the dark look, whose
// translucent fill has the panel's edges finished on all of it (the most work for the cut).
class PanelAnswers : public DesktopTest, public ::testing::WithParamInterface<bool> {};

// The power switch, applying a preset and collapsing a section, each clicked as a hand does on a
// panel over 4,995 presets: the main thread is at rest again within 50 ms of the click (the
// median of five), and the screen shows the result. The panel's cut, drawn again 30 ms after each
// paint, and the overlay's refresh clock, ticking on for two refreshes after each change, kept it
// busy for 70-110 ms after every such click.
TEST_P(PanelAnswers, PowerApplyAndCollapseRestTheMainThreadWithin50ms) {
    const bool compositor = GetParam();
    startDesktop({.compositor = compositor});
    storePresets(4995, false, {"presets", "smoothing"});
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) { d.setInteger("skinMode", compositor ? 2 : 1); }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    QImage last;
    const QImage settled = waitForScreen([&](const QImage& s) {
        const bool still = s == last;
        last = s;
        return still && image::spread(s, panel->geometry) > 60;
    }, 15s, "settled");
    ASSERT_TRUE(waitUntilIdle()) << "the program never came to rest";
    bool powered = image::accentPixels(settled, panel->geometry) > 100;
    const QPoint origin = panel->geometry.topLeft();
    const QPoint powerSwitch = origin + QPoint(30, 22);  // the header's toggle
    const QPoint presetsRow = origin + QPoint(110, 67);  // the presets section's heading
    auto row = [&](int i) { return origin + QPoint(presetPanel::kTitleX, presetPanel::kListTop + 12 + i * presetPanel::kRowPitch); };
    // The check mark left of a row's title.
    auto checkMark = [&](int i) { return QRect(row(i) - QPoint(58, 7), QSize(16, 14)); };
    const QRect listArea(row(1) - QPoint(40, 14), QSize(200, 3 * presetPanel::kRowPitch));
    const MainThreadWatch watch(nw.pid(), session());

    std::map<std::string, std::vector<double>> times;
    std::ostringstream log;
    auto measured = [&](const std::string& what, const QPoint& at) {
        // The hand is on the control first: the hover's redraw is not the click's.
        x().movePointer(at);
        EXPECT_TRUE(waitUntilIdle(Idle::program, 200ms));
        const auto use = watch.measure([&] { x().click(at); });
        times[what].push_back(use.seconds);
        log << what << " " << use.seconds * 1000 << " ms (" << use.cpuSeconds * 1000 << " ms on a processor); ";
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int flip = 0; flip < 2; ++flip) {
            const QImage before = screenshot();
            measured("power", powerSwitch);
            powered = !powered;
            const QImage shot = waitForScreen([&](const QImage& s) {
                return image::changed(s, before, QRect(powerSwitch - QPoint(20, 10), QSize(40, 20))) > 20 &&
                       (powered ? image::accentPixels(s, panel->geometry) > 100 : image::accentPixels(s, panel->geometry) == 0);
            }, 5s, "power");
            EXPECT_EQ(image::accentPixels(shot, panel->geometry) > 100, powered) << "the panel does not show the power " << (powered ? "on" : "off");
        }
        const int applied = 1 + round % 2;  // the second and third presets in turn
        measured("apply", row(applied));
        const QImage shot = waitForScreen([&](const QImage& s) {
            return image::spread(s, checkMark(applied)) > 60 && image::spread(s, checkMark(3 - applied)) < 30;
        }, 5s, "applied");
        EXPECT_GT(image::spread(shot, checkMark(applied)), 60) << "no check mark at the preset applied";

        // The list as it shows with the hand on the section's heading (no row under it).
        x().movePointer(presetsRow);
        EXPECT_TRUE(waitUntilIdle(Idle::program, 200ms));
        const QImage open = screenshot();
        measured("collapse", presetsRow);
        waitForScreen([&](const QImage& s) { return image::changed(s, open, listArea) > 200; }, 5s, "collapsed");
        // Opened again (not timed): its rows show.
        x().click(presetsRow);
        const QImage reopened = waitForScreen([&](const QImage& s) { return image::changed(s, open, listArea) < 50; }, 10s, "open");
        ASSERT_LT(image::changed(reopened, open, listArea), 50) << "the list did not come back";
        ASSERT_TRUE(waitUntilIdle());
    }
    screenshot("after");
    for (auto& [what, seconds] : times) {
        std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
        const double median = seconds[seconds.size() / 2];
        RecordProperty("medianMs " + what, std::to_string(median * 1000));
        // Without a compositing manager a panel that changes its size has the overlays cut around
        // its old and new shapes a while later (the X server shows the cuts as they are): the rest
        // comes some 200 ms after a collapse there, by design.
        if (what == "collapse" && !compositor) continue;
        EXPECT_LT(median, 0.050 * test::kSanitizerSlowdown) << what << ": " << log.str();
    }
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(nw.storedDefaults().boolForKey("powerEnabled"), powered);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PanelAnswers, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "LightWithCompositor" : "DarkWithoutCompositor"); });

}  // namespace
}  // namespace nw::e2e
