#include "preferences/ShortcutsManager.h"

#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "overlay/OverlayView.h"
#include "platform/Log.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/Window.h"
#include "preferences/ShortcutNames.h"
#include "recording/RecordingEngine.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace name = shortcut_name;

ShortcutsManager& ShortcutsManager::shared() {
    static ShortcutsManager* manager = [] {
        auto* m = new ShortcutsManager(AppCoordinator::shared(), RecordingEngine::shared(),
                                       platform::Shortcuts::shared());
        // Kept for the life of the manager; no action reads it, so a start without an installed
        // delegate (a test driving the start-up directly) only notes it.
        m->appDelegate_ = ApplicationHost::shared();
        if (!m->appDelegate_) platform::Log::info("[Shortcuts] ShortcutsManager ohne Anwendungs-Delegate angelegt");
        return m;
    }();
    return *manager;
}

ShortcutsManager::ShortcutsManager(AppCoordinator& coordinator, RecordingEngine& recorder,
                                   platform::Shortcuts& shortcuts)
    : coordinator_(coordinator), recorder_(recorder), shortcuts_(shortcuts),
      self_(std::make_shared<ShortcutsManager*>(this)) {}

ShortcutsManager::~ShortcutsManager() = default;

// ---- registration ---------------------------------------------------------------------------

void ShortcutsManager::onKeyUp(std::string_view shortcut, std::function<void(ShortcutsManager&)> action) {
    std::weak_ptr<ShortcutsManager*> weak = self_;
    shortcuts_.onKeyUp(shortcut, [weak, action = std::move(action)] {
        if (auto self = weak.lock()) action(**self);
    });
}

void ShortcutsManager::registerAllShortcuts() {
    if (registered_) return;
    registered_ = true;
    onKeyUp(name::togglePower, &ShortcutsManager::togglePower);
    onKeyUp(name::presetDown, [](ShortcutsManager& m) { m.coordinator_.stepPreset(true); });
    onKeyUp(name::presetUp, [](ShortcutsManager& m) { m.coordinator_.stepPreset(false); });
    onKeyUp(name::toggleHiding, &ShortcutsManager::toggleHiding);
    registerRulerShortcuts();
    registerPerspectiveShortcuts();
    registerGridShortcuts();
    onKeyUp(name::toggleHelperLines, &ShortcutsManager::toggleHelperLines);
    registerRecordingShortcuts();
}

void ShortcutsManager::registerRulerShortcuts() {
    for (int i = 0; i < static_cast<int>(name::rulers.size()); ++i)
        onKeyUp(name::rulers[i], [i](ShortcutsManager& m) { m.selectRuler(i); });
}

void ShortcutsManager::registerPerspectiveShortcuts() {
    for (int i = 0; i < static_cast<int>(name::perspective.size()); ++i)
        onKeyUp(name::perspective[i], [i](ShortcutsManager& m) { m.selectPerspective(i); });
}

void ShortcutsManager::registerGridShortcuts() {
    onKeyUp(name::toggleFrame, &ShortcutsManager::toggleFrame);
    onKeyUp(name::toggleGrid, &ShortcutsManager::toggleGrid);
    onKeyUp(name::toggleGridSnap, &ShortcutsManager::toggleGridSnap);
}

void ShortcutsManager::registerRecordingShortcuts() {
    onKeyUp(name::recordSession, [](ShortcutsManager& m) { m.record(RecordMode::session); });
    onKeyUp(name::replaySession, &ShortcutsManager::replaySession);
    onKeyUp(name::recordStrokes, [](ShortcutsManager& m) { m.record(RecordMode::stroke); });
    onKeyUp(name::replayStrokes, &ShortcutsManager::replayStrokes);
    onKeyUp(name::disarmRecording, &ShortcutsManager::disarmRecording);
}

// ---- actions --------------------------------------------------------------------------------

void ShortcutsManager::save() { coordinator_.settings.savePersistedSettings(); }

void ShortcutsManager::togglePower() {
    auto& s = coordinator_.settings;
    // The store re-judges the application filter while the power changes (with the power off
    // that clears the suspension).
    s.setPowerEnabled(!s.powerEnabled());
    s.updateActiveState();
    if (auto overlay = coordinator_.overlay()) overlay_bridge::setEventTapEnabled(*overlay, s.powerEnabled());
    save();
}

void ShortcutsManager::toggleHiding() {
    for (auto* window : platform::Window::windows()) {
        if (!window) continue;
        if (auto* panel = dynamic_cast<HideablePanel*>(window->windowController())) {
            panel->setPanelState(hideToggleTarget(panel->panelState(), panel->lastDockSide()));
            return;
        }
    }
}

void ShortcutsManager::selectRuler(int raw) {
    auto& s = coordinator_.settings;
    const auto tool = static_cast<RulersToolType>(raw);
    if (s.rulersToolType() == tool && s.rulersEnabled()) {
        s.setRulersEnabled(false);
    } else {
        s.setRulersToolType(tool);
        s.setRulersEnabled(true);
        if (s.perspectiveEnabled()) s.setPerspectiveEnabled(false);
    }
    save();
}

void ShortcutsManager::selectPerspective(int raw) {
    auto& s = coordinator_.settings;
    const auto tool = static_cast<PerspectiveToolType>(raw);
    if (s.perspectiveToolType() == tool && s.perspectiveEnabled()) {
        s.setPerspectiveEnabled(false);
    } else {
        s.setPerspectiveToolType(tool);
        s.setPerspectiveEnabled(true);
        if (s.rulersEnabled()) s.setRulersEnabled(false);
    }
    save();
}

void ShortcutsManager::toggleFrame() {
    coordinator_.settings.setFrameEnabled(!coordinator_.settings.frameEnabled());
    save();
}

void ShortcutsManager::toggleGrid() {
    coordinator_.settings.setGridEnabled(!coordinator_.settings.gridEnabled());
    save();
}

void ShortcutsManager::toggleGridSnap() {
    auto& s = coordinator_.settings;
    s.setGridSnapEnabled(!s.gridSnapEnabled());
    if (s.gridSnapEnabled()) {
        // Snapping owns the position: the rulers and the position smoothing step aside. Switching
        // snapping off again restores neither.
        s.setRulersEnabled(false);
        if (auto config = s.v4SmoothingSlots()) {
            for (auto& slot : config->positionSlots) slot.enabled = false;
            s.setV4SmoothingSlots(config);
        }
    }
    save();
    coordinator_.algorithmState.syncFromSettings(s);
}

void ShortcutsManager::toggleHelperLines() {
    coordinator_.settings.setShowHelperLines(!coordinator_.settings.showHelperLines());
    save();
    if (auto overlay = coordinator_.overlay()) overlay_bridge::redraw(*overlay);
}

void ShortcutsManager::record(RecordMode mode) {
    // Either name stops a running recording, whatever its mode; its file is written off the main
    // thread (a failed write stays with the recorder, which the panel shows).
    if (recorder_.isRecording)
        recorder_.stopRecordingAndSaveInBackground();
    else
        recorder_.startRecording(mode);
}

void ShortcutsManager::stopReplay(OverlayViewController& overlay) {
    ++loadGeneration_;
    auto& view = overlay_bridge::overlayView(overlay);
    view.stopInjection();
    recorder_.clearReplay();
    view.stampHoverPoint.reset();
    overlay_bridge::redraw(overlay);
}

void ShortcutsManager::replaySession() {
    auto overlay = coordinator_.overlay();
    if (!overlay) return;
    auto& view = overlay_bridge::overlayView(*overlay);
    if (recorder_.stampArmed || view.stampInjecting) return stopReplay(*overlay);
    withNewestRecording(RecordMode::session, [](ShortcutsManager& self, OverlayViewController& overlay,
                                                const RecordedSession& session) {
        auto& view = overlay_bridge::overlayView(overlay);
        self.recorder_.replay(session);
        // Refused while a recording runs: what the recorder still holds is an older session.
        if (self.recorder_.replaySession != session) return;
        view.stampHoverPoint.reset();
        if (!view.startSessionReplay()) self.recorder_.clearReplay();
        overlay_bridge::redraw(overlay);
    });
}

void ShortcutsManager::withNewestRecording(
    RecordMode mode, std::function<void(ShortcutsManager&, OverlayViewController&, const RecordedSession&)> use) {
    const auto generation = ++loadGeneration_;
    std::weak_ptr<ShortcutsManager*> weak = self_;
    RecordingEngine::loadSessionInBackground(mode, [weak, generation, use = std::move(use)](std::optional<RecordedSession> session) {
        const auto self = weak.lock();
        if (!self || !*self || (*self)->loadGeneration_ != generation || !session) return;
        if (auto overlay = (*self)->coordinator_.overlay()) use(**self, *overlay, *session);
    });
}

void ShortcutsManager::replayStrokes() {
    auto overlay = coordinator_.overlay();
    if (!overlay) return;
    // Only an armed stamp counts here, not a running injection.
    if (recorder_.stampArmed) return stopReplay(*overlay);
    withNewestRecording(RecordMode::stroke, [](ShortcutsManager& self, OverlayViewController& overlay,
                                               const RecordedSession& session) {
        const auto stamp = RecordingEngine::stampToArm(session);
        if (!stamp) return;
        overlay_bridge::overlayView(overlay).stopInjection();
        self.recorder_.armStamp(*stamp);
        overlay_bridge::redraw(overlay);
    });
}

void ShortcutsManager::disarmRecording() {
    if (auto overlay = coordinator_.overlay()) stopReplay(*overlay);
}

}  // namespace nw
