// One drag event through the overlay's tap callback with every stage on: three position filters,
// pressure filter, curve and noise, tilt and rotation filters with noise, the guide dispatch, the
// grid test and a running recording.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "app/AppCoordinator.h"
#include "app/OverlayViewController.h"
#include "platform/ui/Updater.h"
#include "overlay/OverlayView.h"
#include "platform/Clock.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/Screen.h"
#include "recording/RecordingEngine.h"
#include "settings/ModulationConfiguration.h"
#include "settings/SettingsStore.h"
#include "settings/SmoothingSlotConfiguration.h"

// A running total: the benchmark reads it before and after a call and takes the difference, so its
// starting value does not matter.
long long nwbenchAllocationCount();

namespace {

using namespace nw;
using platform::Event;
using platform::EventField;
using platform::EventType;

// The benchmark library may run the benchmark function several times in one process, while Qt
// permits one application object, hence the early return. The object is not deleted and lasts
// until the process ends.
void ensureQtApplication() {
    if (QApplication::instance()) return;
    // A platform chosen by the caller is kept; otherwise the offscreen one lets the run work
    // without a display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication holds on to argc by reference and to the argv array, so these must outlive this
    // function.
    static int argc = 1;
    static char name[] = "nwbench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Fills the smoothing and modulation configurations locally and hands each to the store in one
// piece, so a slot changed after its set call would not reach the store.
void configureEveryStage(SettingsStore& settings) {
    SmoothingSlotConfiguration slotConfig;
    slotConfig.positionSlots = {SlotAssignment{FilterAlgorithmID::pull, 0.5, true},
                                SlotAssignment{FilterAlgorithmID::oneEuro, 0.2, true},
                                SlotAssignment{FilterAlgorithmID::kalman, 0.4, true}};
    slotConfig.pressureSlot = SlotAssignment{FilterAlgorithmID::pressureBuffer, 0.3, true};
    slotConfig.tiltSlot = SlotAssignment{FilterAlgorithmID::tiltAverage, 0.3, true};
    slotConfig.rotationSlot = SlotAssignment{FilterAlgorithmID::rotationAverage, 0.3, true};
    settings.setV4SmoothingSlots(slotConfig);
    settings.setPressureMapEnabled(true);
    settings.setPressureMapType(PressureMapTransferType::Bezier);
    ModulationConfiguration modulation;
    modulation.positionXY = ModulationSlot{ModulationSource::noise, ModulationMode::add, 0.2, true};
    modulation.pressure = ModulationSlot{ModulationSource::noise, ModulationMode::scale, 0.5, true};
    modulation.tilt = ModulationSlot{ModulationSource::grain, ModulationMode::add, 0.2, true};
    modulation.rotation = ModulationSlot{ModulationSource::noise, ModulationMode::add, 0.2, true};
    settings.setV4ModulationConfig(modulation);
    settings.setFrameEnabled(true);
    settings.setGridEnabled(true);
    settings.setGridSnapEnabled(true);
    settings.setPowerEnabled(true);
}

// Builds a fresh event whose x and type vary while pressure, tilt and rotation stay fixed. Its
// timestamp is read from the uptime clock at this moment, so successive events are spaced as the
// loop really runs, not at a fixed rate.
Event penEvent(EventType type, double x) {
    Event e = *Event::mouseEvent(type, {x, 700}, platform::MouseButton::Left);
    e.setIntegerValue(EventField::MouseSubtype, 1);
    e.setIntegerValue(EventField::TabletDeviceID, 17);
    e.setDoubleValue(EventField::TabletPressure, 0.6);
    e.setDoubleValue(EventField::TabletTiltX, 0.2);
    e.setDoubleValue(EventField::TabletTiltY, -0.1);
    e.setDoubleValue(EventField::TabletRotation, 45);
    e.setTimestamp(static_cast<std::uint64_t>(platform::Clock::current().uptimeNanoseconds()));
    return e;
}

void BM_TapCallbackStroke(benchmark::State& state) {
    ensureQtApplication();
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "Main"}});
    platform::EventSystem system;
    SettingsStore settings;
    AppCoordinator coordinator(settings);
    configureEveryStage(settings);
    // The coordinator was constructed before the stages were switched on, so its algorithm state
    // is brought up to date explicitly before the overlay controller is made.
    coordinator.algorithmState.syncFromSettings(settings);
    RecordingEngine recorder;
    auto controller = std::make_shared<OverlayViewController>(&coordinator, &system);
    controller->overlayView().setRecordingEngine(&recorder);
    controller->overlayView().setSettings(&settings);
    controller->gateFlags().setTapEnabled(true);
    // Recording starts before the first pen-down, so the whole first stroke falls inside the
    // session.
    recorder.startRecording(RecordMode::session);
    const auto proxy = controller->eventTap->proxy();

    // The pen goes down outside the frame, so the position filters run rather than the grid.
    double x = 900;
    auto down = penEvent(EventType::LeftMouseDown, x);
    // The callback is called directly, with no event posted through the system. This pen-down must
    // precede the loop, because the drags continue its stroke.
    controller->eventTapCallback(proxy, down.type(), down);
    std::size_t drags = 0;
    long long allocations = 0;  // in the callback (the pen's road), not in the stroke changes below
    for (auto _ : state) {
        x += 0.25;
        auto drag = penEvent(EventType::LeftMouseDragged, x);
        // Read after the drag event is built, so allocations made in penEvent are left out of the
        // count, although the time to build the event is part of the measured loop.
        const long long before = nwbenchAllocationCount();
        benchmark::DoNotOptimize(controller->eventTapCallback(proxy, drag.type(), drag));
        allocations += nwbenchAllocationCount() - before;
        if (++drags == RecordingEngine::reservedSampleCapacity / 2) {
            // A new stroke now and then keeps the recorder within its reserved room.
            state.PauseTiming();
            auto up = penEvent(EventType::LeftMouseUp, x);
            controller->eventTapCallback(proxy, up.type(), up);
            // Cleared between the pen-up and the next pen-down, so finished strokes do not pile up
            // over a long run.
            recorder.recordedStrokes.clear();
            // Each drag moves the pen 0.25, so 400 drags carry it from 900 to 1000; starting again
            // at 900 limits how far it travels.
            x = 900;
            auto again = penEvent(EventType::LeftMouseDown, x);
            controller->eventTapCallback(proxy, again.type(), again);
            drags = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    // kAvgIterations divides the total by the iterations: 500 allocations in 1000 drags are shown
    // as 0.5, so even a rare allocation leaves the counter above zero.
    state.counters["allocs_per_sample"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    // The controller is released here, while the fake screens are still installed and the
    // recorder, settings and coordinator it was given still exist.
    controller.reset();
    platform::FakeScreens::uninstall();
}
BENCHMARK(BM_TapCallbackStroke);

}  // namespace
