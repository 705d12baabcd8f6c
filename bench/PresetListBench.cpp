// Single actions on the panel's preset list at its bound of 5,000 presets (each holding the whole
// captured setup): apply, add, rename, delete, move, collapse a folder and the power switch, each
// with the store's save and the list brought up to date on screen. The time counted is the main
// thread's CPU time from the action until it is idle again with the save of the 15 MB defaults
// file written; each must stay under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchApplication.h"
#include "FilledSettings.h"
#include "PrivateDefaults.h"
#include "app/AppCoordinator.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/DispatchQueue.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace {

using nw::PresetListEntry;

// A stored list at the bound: a folder of 100 presets first, then the rest at the top level.
struct FullList {
    FullList() : settings(&nw::platform::UserDefaults::standard()), presets(&nw::platform::UserDefaults::standard()),
                 coordinator(settings) {
        coordinator.setPresetManager(&presets);
        settings.loadPersistedSettings();
        nw::bench::fill(settings);  // a setup as after a session of work: each preset about 3 KB
        const auto snapshot = nw::PresetSnapshot::capturePresetSnapshot(settings);
        std::vector<PresetListEntry> entries;
        nw::PresetGroup folder;
        folder.id = nw::platform::Uuid::random();
        folder.name = "Folder";
        for (int i = 0; i < 100; ++i)
            folder.presets.push_back({nw::platform::Uuid::random(), "In folder " + std::to_string(i), snapshot});
        entries.push_back(PresetListEntry::group(folder));
        for (std::size_t i = 100; i < nw::kMaxPresetRecords; ++i)
            entries.push_back(PresetListEntry::preset({nw::platform::Uuid::random(), "Preset " + std::to_string(i), snapshot}));
        presets.saveEntries(entries);
        view = std::make_unique<nw::PresetsSectionView>(&coordinator);
        view->resize(300, 400);
        view->show();
        settle();
    }
    ~FullList() {
        // Rows let go of are deleted on a later turn: that turn comes before the application goes.
        view.reset();
        nw::platform::MainQueue::drain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() {
        view->refresh();
        nw::platform::MainQueue::drain();
        QCoreApplication::processEvents();
    }
    nw::SettingsStore settings;
    nw::PresetManager presets;
    nw::AppCoordinator coordinator;
    std::unique_ptr<nw::PresetsSectionView> view;
};

enum class Action { apply, add, rename, remove, move, collapse, power };

// CPU time of the calling thread, in seconds: what the main thread spends, whatever else the
// machine runs meanwhile.
double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The save of the store's file that follows each action: the coalesced save is taken from the
// store's scheduler and run on a thread of its own, as the writer thread runs it, while the main
// thread turns its loop every millisecond and reads the store, as the panel does.
class SaveOffTheMainThread {
public:
    SaveOffTheMainThread() {
        nw::platform::UserDefaults::setFlushScheduler([this](double, std::function<void()> work) {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(work));
        });
    }
    ~SaveOffTheMainThread() { nw::platform::UserDefaults::setFlushScheduler({}); }

    struct Outcome {
        double saveSeconds = 0;        // the save, on its thread (wall time)
        double mainBusySeconds = 0;    // the main thread's work meanwhile (its CPU time)
        double longestReadSeconds = 0; // the longest read of the store meanwhile (wall time)
    };
    Outcome saveWhileTheMainThreadRuns() {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            work.swap(pending_);
        }
        Outcome out;
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread writer([&] {
            for (auto& w : work) w();
            out.saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            done = true;
        });
        auto& defaults = nw::platform::UserDefaults::standard();
        while (!done) {
            const double busy = threadSeconds();
            const auto read = std::chrono::steady_clock::now();
            (void)defaults.boolForKey("powerEnabled");
            (void)defaults.changeCountForKey(nw::PresetManager::entriesKey);
            out.longestReadSeconds = std::max(
                out.longestReadSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - read).count());
            nw::platform::MainQueue::drain();
            QCoreApplication::processEvents();
            out.mainBusySeconds += threadSeconds() - busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        writer.join();
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

void BM_PresetListAction(benchmark::State& state) {
    nw::bench::application();
    const nw::bench::PrivateDefaults defaults;
    if (!defaults) {
        state.SkipWithError("no temporary folder");
        return;
    }
    SaveOffTheMainThread saves;
    FullList list;
    auto& view = *list.view;
    const auto action = Action(state.range(0));
    int round = 0;
    double saveTotal = 0, readLongest = 0;
    for (auto _ : state) {
        // Each round starts at the bound minus one, so that adding is never refused.
        if (action == Action::add && nw::PresetManager::presetCount(view.entries()) >= nw::kMaxPresetRecords)
            view.deletePreset(view.entries().back().presetValue());
        const auto middle = view.entries()[view.entries().size() / 2].presetValue();
        const auto folderID = view.entries().front().id();
        if (action == Action::rename) {
            view.beginRename(middle.id);
            view.setEditingName("Renamed " + std::to_string(++round));
        }
        list.settle();
        saves.saveWhileTheMainThreadRuns();  // the preparation's own saves, not counted

        // From the action until the main thread is idle again with the save written: its CPU time.
        const double start = threadSeconds();
        switch (action) {
        case Action::apply: view.selectPreset(middle); break;
        case Action::add: view.addPreset(); break;
        case Action::rename: view.commitPresetRename(middle.id); break;
        case Action::remove: view.deletePreset(middle); break;
        case Action::move: view.movePresetToEnd({middle.id, middle.title, nw::PresetTransferPayload::Kind::preset}); break;
        case Action::collapse: view.toggleGroupCollapsed(folderID); break;
        case Action::power: list.settings.setPowerEnabled(!list.settings.powerEnabled()); break;
        }
        list.settle();
        const double acted = threadSeconds() - start;
        const auto saved = saves.saveWhileTheMainThreadRuns();
        state.SetIterationTime(acted + saved.mainBusySeconds);
        saveTotal += saved.saveSeconds;
        readLongest = std::max(readLongest, saved.longestReadSeconds);
    }
    // The save itself, on the writer thread: what the main thread no longer waits for; and the
    // longest the main thread waited to read the store while a save ran.
    state.counters["writerSave_ms"] = 1000 * saveTotal / static_cast<double>(state.iterations());
    state.counters["longestReadDuringSave_ms"] = 1000 * readLongest;
    static const char* names[] = {"apply", "add", "rename", "delete", "move", "collapse", "power switch"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_PresetListAction)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace

namespace {

// The start of the program over a stored list of 20,002 presets, as an earlier build's import
// wrote it: the store sets aside what lies beyond the bound (the documents of it are made on
// another thread, not timed), and the panel's preset list shows. The goal is under a second.
void BM_StartUpWithAnEarlierBuildsLongList(benchmark::State& state) {
    nw::bench::application();
    for (auto _ : state) {
        state.PauseTiming();
        {
            const nw::bench::PrivateDefaults defaults;
            char pattern[] = "/tmp/nwbench-data-XXXXXX";
            if (!defaults || !::mkdtemp(pattern)) {
                state.SkipWithError("no temporary folder");
                return;
            }
            ::setenv("XDG_DATA_HOME", pattern, 1);
            nw::SettingsStore settings(&nw::platform::UserDefaults::standard());
            nw::PresetManager presets(&nw::platform::UserDefaults::standard());
            settings.loadPersistedSettings();
            const auto snapshot = nw::PresetSnapshot::capturePresetSnapshot(settings);
            std::vector<PresetListEntry> entries;
            for (int i = 0; i < 20002; ++i)
                entries.push_back(PresetListEntry::preset({nw::platform::Uuid::random(), "Preset " + std::to_string(i), snapshot}));
            const auto text = nw::platform::encodeJsonCanonical(PresetListEntry::listToJson(entries));
            nw::platform::UserDefaults::standard().set(nw::PresetManager::entriesKey,
                                                        nw::platform::PlistData(text.begin(), text.end()));
            nw::platform::UserDefaults::synchronizeAll();
            nw::platform::UserDefaults::resetForTesting();
            state.ResumeTiming();

            // What the start does: the defaults read from their file, the set-aside, the panel.
            const auto t0 = std::chrono::steady_clock::now();
            nw::SettingsStore started(&nw::platform::UserDefaults::standard());
            started.loadPersistedSettings();
            const auto t1 = std::chrono::steady_clock::now();
            nw::PresetManager store(&nw::platform::UserDefaults::standard());
            bool reported = false;
            store.setAsideWhatCannotBeLoaded([&](std::vector<nw::SetAsideReport>) { reported = true; });
            const auto t2 = std::chrono::steady_clock::now();
            state.counters["settingsRead_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
            state.counters["setAside_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
            nw::AppCoordinator coordinator(started);
            coordinator.setPresetManager(&store);
            auto view = std::make_unique<nw::PresetsSectionView>(&coordinator);
            view->resize(300, 400);
            view->show();
            nw::platform::MainQueue::drain();
            QCoreApplication::processEvents();

            state.PauseTiming();
            // The documents of what was set aside are made meanwhile, off the main thread.
            const auto waitStart = std::chrono::steady_clock::now();
            while (!reported && std::chrono::steady_clock::now() - waitStart < std::chrono::seconds(60))
                nw::platform::MainQueue::drain();
            if (!reported) state.SkipWithError("the set-aside presets were never reported");
            view.reset();
            nw::platform::MainQueue::drain();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            std::filesystem::remove_all(pattern);
            ::unsetenv("XDG_DATA_HOME");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpWithAnEarlierBuildsLongList)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
