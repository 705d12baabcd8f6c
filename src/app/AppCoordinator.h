#pragma once
// The hub of the main program: the one settings object and the engine's runtime state, weak
// references to the long-lived controllers, the bookkeeping that tells the virtual pen clone's
// events from other tablets', and the operations that push the settings into the overlay, the
// guide tools and the filter chain. Main thread only; created on first use, never released.
//
// The overlay controller registers itself in `overlayViewController` when its view loads; every
// operation here that touches the overlay does nothing while it is gone.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/SettingsStoreFollower.h"
#include "engine/AlgorithmState.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Uuid.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsStore.h"
#include "settings/ToolTypes.h"

namespace nw {

class OverlayViewController;
class PresetManager;
class ProxyReportPipeline;
class V4PanelWindowController;
class V4BetaChannelDelegate;
class V4UpdateWindowArbiter;
namespace platform {
class StandardUpdaterController;
}

class AppCoordinator final {
public:
    // Posted on the default centre after a preset was applied; object: the preset's UUID text.
    static constexpr const char* kPresetDidApplyNotification = "v4PresetDidApply";

    static AppCoordinator& shared();

    // A coordinator over its own settings (tests); shared() uses SettingsStore::shared().
    explicit AppCoordinator(SettingsStore& settings);
    ~AppCoordinator();
    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;

    // The software-update controller, created on first use with its updater started, the beta
    // delegate as the updater's delegate and the window arbiter as the user driver's; every later
    // access answers the same controller.
    platform::StandardUpdaterController& updaterController();

    // Makes every save of `settings` refresh the engine first and push the settings last, and
    // every power change re-judge the application filter.
    void installSettingsHooks();

    // ---- guide tools ----
    void normalizeBezierRulerPoints(const RulerPointList& points);
    void restoreRulers();
    void restorePerspective();
    // Panel edits of the vanishing points; positions in overlay view coordinates.
    void setPerspectivePointPosition(PerspectiveToolType tool, int index, platform::Point position, bool calculating);
    void setFourPointHighlight(PerspectiveToolType tool, int index, bool highlighted);
    void setPerspectivePointState(PerspectiveToolType tool, int index, bool dragging, bool released);

    // ---- presets ----
    void applyPreset(const platform::Uuid& id);
    void stepPreset(bool forward);
    // Where the presets come from (PresetManager::shared() unless replaced, for tests).
    PresetManager& presets();
    void setPresetManager(PresetManager* manager) { presets_ = manager; }

    // ---- settings, display ----
    void applySettings();
    void updateActiveDisplay();

    // ---- state ----
    std::weak_ptr<OverlayViewController> overlayViewController;
    // The older menu bar registers here to follow every push of the settings.
    std::weak_ptr<SettingsStoreFollower> storeFollower;
    std::weak_ptr<V4PanelWindowController> v4PanelController;
    bool applicationsIsActive = true;
    SettingsStore& settings;
    AlgorithmState algorithmState;
    bool penFilteringInProxy = false;
    std::int64_t proxiedTabletDeviceID = 0;
    std::int64_t proxiedTabletVendorID = 1386;   // 0x056A
    std::int64_t proxiedTabletProductID = 849;   // 0x0351
    std::set<std::int64_t> foreignTabletDeviceIDs;
    // The virtual-device model's filter while it runs: the tap asks it where the clone's pen
    // really was and teaches it the mapping the clone's pen lands with.
    std::weak_ptr<ProxyReportPipeline> proxyPipeline;
    std::int64_t proxiedTabletEventCount = 0;
    // The update binding's delegates, made with the coordinator and kept for its life.
    std::unique_ptr<V4UpdateWindowArbiter> updateWindowArbiter;
    std::unique_ptr<V4BetaChannelDelegate> betaChannelDelegate;

    // The overlay controller while it is registered.
    std::shared_ptr<OverlayViewController> overlay() const { return overlayViewController.lock(); }

private:
    void redrawOverlay();
    std::unique_ptr<platform::StandardUpdaterController> updater_;
    PresetManager* presets_ = nullptr;
    bool filterObserved_ = false;
};

// The application filter: judges the frontmost application (or the one the activation
// notification names) against the list and spreads the decision.
void updateAppSuspension(const platform::Notification* notification);
// Judges again the application judged last (the frontmost one when there is none): the list or
// the mode changed.
void rejudgeAppSuspension();
void setAppSuspension(bool suspended, const std::string& appName, SettingsStore& settings);

// True when the point lies in the frame of one of the screens (maximum edges outside).
bool isPointOnAnyScreen(platform::Point point);

}  // namespace nw
