// Single actions on the older bar's preset list at its bound of 5,000 presets (each holding a whole
// preset), through its presets popover: open the popover, apply a row, add, rename, delete and
// move a preset, each with the store's save and the table brought up to date. Each must answer
// within 50 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchApplication.h"
#include "FilledSettings.h"
#include "PrivateDefaults.h"
#include "legacy/PresetsViewController.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"
#include "presets/Preset.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsStore.h"

namespace {

using nw::platform::Rect;

// What the bar does with the list: a new preset goes after the stored ones through a store of its
// own (applying a preset to the bar and the overlay costs the same at any length of the list).
struct BarStandIn final : nw::PresetsViewControllerDelegate {
    std::shared_ptr<nw::Preset> captured;
    void presetSelected(const nw::Preset&) override {}
    bool newPresetRequested(const std::string& title) override {
        return nw::PresetManager(&nw::platform::UserDefaults::standard())
            .appendLegacyPreset(std::make_shared<nw::PresetData>(title, nw::platform::Uuid::random(), captured));
    }
    void presetsPopoverMouseExited() override {}
};

struct OlderList {
    OlderList() {
        nw::SettingsStore settings(&nw::platform::UserDefaults::standard());
        settings.loadPersistedSettings();
        // Every setting a preset carries set and guides placed, as after a session of edits.
        nw::bench::fill(settings);
        bar.captured = nw::PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset();
        // Each preset a whole one of its own, as the bar captures them: presets sharing one
        // object (or equal texts, such as the points' places) would be archived once and hide the
        // cost of a real list. About 5 KB of archive each, 25 MB for the list.
        nw::PresetDataList list;
        for (std::size_t i = 0; i < nw::kMaxPresetRecords; ++i) {
            settings.setPositionPullSlider(double(i % 100) / 100.0);
            auto points = nw::bench::rulerPoints(24);
            for (auto& p : points) p->position.x += double(i);
            settings.setBendyRulerPoints(points);
            settings.setCircularRulerPoints(nw::RulerPointList(points.begin(), points.begin() + 3));
            settings.setPerspectiveThreePointData(nw::RulerPointList(points.begin() + 3, points.begin() + 6));
            list.push_back(std::make_shared<nw::PresetData>(
                "Preset " + std::to_string(i), nw::platform::Uuid::random(),
                nw::PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset()));
        }
        nw::PresetManager(&nw::platform::UserDefaults::standard()).saveLegacyPresets(list);
        // Every store decodes the list anew, as the program's first opening of the popover does.
        nw::platform::UserDefaults::synchronizeAll();
        nw::platform::UserDefaults::resetForTesting();
    }
    ~OlderList() { close(); }
    // The popover's content in a window, as the bar shows it.
    nw::PresetsViewController& open() {
        controller = std::make_shared<nw::PresetsViewController>();
        controller->delegate = &bar;
        window = std::make_unique<nw::platform::Window>(Rect{100, 100, 220, 424}, nw::platform::WindowStyle::borderless);
        window->setContentViewController(controller);
        window->orderFront();
        return *controller;
    }
    void close() {
        if (window) window->orderOut();
        window.reset();
        controller.reset();
        nw::platform::MainQueue::drain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() {
        nw::platform::MainQueue::drain();
        QCoreApplication::processEvents();
    }
    BarStandIn bar;
    std::shared_ptr<nw::PresetsViewController> controller;
    std::unique_ptr<nw::platform::Window> window;
};

// open: the first opening after a start, which read the list ahead on another thread; openUnread:
// an opening before the list is read (it is read on another thread, the rows following).
enum class OlderAction { open, apply, add, rename, remove, move, openUnread };

void BM_OlderPresetListAction(benchmark::State& state) {
    nw::bench::application();
    const nw::bench::PrivateDefaults defaults;
    if (!defaults) {
        state.SkipWithError("no temporary folder");
        return;
    }
    OlderList list;
    const auto action = OlderAction(state.range(0));
    const bool opens = action == OlderAction::open || action == OlderAction::openUnread;
    if (!opens) list.open();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (opens) {
            list.close();
            // A store over the list decodes it once, whoever opens the popover first.
            nw::platform::UserDefaults::resetForTesting();
            if (action == OlderAction::open) {
                nw::PresetManager(&nw::platform::UserDefaults::standard()).readLegacyListAhead();
                nw::platform::DispatchQueue::global().sync([] {});
            }
        }
        auto* c = list.controller.get();
        if (c) {
            c->resetCells();
            // Each round starts at the bound minus one, so that adding is never refused.
            if (action == OlderAction::add && c->presetList().size() >= nw::kMaxPresetRecords)
                c->removePreset(*c->cellAt(int(c->presetList().size()) - 1));
        }
        const int middle = c ? int(c->presetList().size() / 2) : 0;
        if (action == OlderAction::rename) c->cellAt(middle)->setTitle("Renamed " + std::to_string(++round));
        list.settle();
        state.ResumeTiming();
        switch (action) {
        case OlderAction::open:
        case OlderAction::openUnread: list.open(); break;
        case OlderAction::apply: c->tableView->selectRowIndexes({middle}, false); break;
        case OlderAction::add: c->addNewPreset(); break;
        case OlderAction::rename: c->renamePreset(*c->cellAt(middle)); break;
        case OlderAction::remove: c->removePreset(*c->cellAt(middle)); break;
        case OlderAction::move: c->movePreset(std::size_t(middle), c->presetList().size()); break;
        }
        list.settle();
    }
    // The defaults file is written a moment after a change, on the main thread: what that write
    // of the whole domain costs, once.
    const auto flushStart = std::chrono::steady_clock::now();
    nw::platform::UserDefaults::synchronizeAll();
    state.counters["domainWrite_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - flushStart).count();
    static const char* olderNames[] = {"open", "apply", "add", "rename", "delete", "move", "open unread"};
    state.SetLabel(olderNames[state.range(0)]);
}
BENCHMARK(BM_OlderPresetListAction)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(10);

// The archive of the whole list alone, as every change stored it before.
void BM_OlderPresetListArchive(benchmark::State& state) {
    nw::bench::application();
    const nw::bench::PrivateDefaults defaults;
    OlderList list;
    const auto& presets = nw::PresetManager(&nw::platform::UserDefaults::standard()).legacyPresetList();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = nw::archivePresetList(presets).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_OlderPresetListArchive)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
