#pragma once
// The global shortcuts' actions: one key-up handler per shortcut name, registered once per process
// with the platform's shortcut component. Each action changes the settings (and saves them), steps
// the presets, hides or shows the floating panel, or drives the recorder and the overlay's replay.
// No action looks at the power switch or at a running stroke. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "panel/main/HideablePanel.h"
#include "panel/main/PanelState.h"
#include "recording/RecordedSession.h"

namespace nw {

class AppCoordinator;
class ApplicationHost;
class OverlayViewController;
class RecordingEngine;
namespace platform {
class Shortcuts;
}

class ShortcutsManager final {
public:
    // Over the shared coordinator, recorder and shortcut component; created on first use, never
    // released.
    static ShortcutsManager& shared();

    ShortcutsManager(AppCoordinator& coordinator, RecordingEngine& recorder, platform::Shortcuts& shortcuts);
    ~ShortcutsManager();
    ShortcutsManager(const ShortcutsManager&) = delete;
    ShortcutsManager& operator=(const ShortcutsManager&) = delete;

    // Registers the 23 handlers; later calls (the older bar calls it each time it is shown)
    // register nothing more, so one release runs one action.
    void registerAllShortcuts();

private:
    void registerRulerShortcuts();
    void registerPerspectiveShortcuts();
    void registerGridShortcuts();
    void registerRecordingShortcuts();
    void onKeyUp(std::string_view name, std::function<void(ShortcutsManager&)> action);

    void togglePower();
    void toggleHiding();
    void selectRuler(int raw);
    void selectPerspective(int raw);
    void toggleFrame();
    void toggleGrid();
    void toggleGridSnap();
    void toggleHelperLines();
    void record(RecordMode mode);
    void replaySession();
    void replayStrokes();
    void disarmRecording();
    void stopReplay(OverlayViewController& overlay);
    // Reads the newest recording of the mode off the main thread (a file may take seconds) and
    // hands it to `use` once it is there, unless a later replay or stop came first.
    void withNewestRecording(RecordMode mode,
                             std::function<void(ShortcutsManager&, OverlayViewController&, const RecordedSession&)> use);
    void save();

    AppCoordinator& coordinator_;
    RecordingEngine& recorder_;
    platform::Shortcuts& shortcuts_;
    std::shared_ptr<ApplicationHost> appDelegate_;  // held for the life of the manager, read by nothing
    // Handlers hold it weakly: a handler that outlives its manager does nothing.
    std::shared_ptr<ShortcutsManager*> self_;
    bool registered_ = false;
    std::uint64_t loadGeneration_ = 0;  // the newest replay or stop; older reads are dropped
};

}  // namespace nw
