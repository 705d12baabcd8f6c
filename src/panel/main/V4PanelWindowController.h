#pragma once
// The floating panel's window controller: it makes the panel window, hosts the main panel view
// in it and runs the panel's states (floating, docked left or right, collapsed to the notch
// handle, minimized to a 44 pt bar). It keeps the window inside its screen's visible frame,
// sizes it to the height the content reports, docks it when dragged to an edge, folds a docked
// panel away when the pointer has left it, and stores its state and place across launches.
//
// Frame changes the controller makes itself are bracketed by `isSliding`; every animation start
// or cancel advances `slideGeneration`, so a stale completion does nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "panel/main/HideablePanel.h"
#include "panel/main/PanelGeometry.h"
#include "panel/main/PanelState.h"
#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"

namespace nw {

class MainPanelView;
class PanelHostingView;
class SettingsStore;
class V4NotchView;
class V4PanelWindow;

namespace platform {
class Screen;
class UserDefaults;
}  // namespace platform

class V4PanelWindowController final : public platform::WindowController,
                                      public platform::WindowDelegate,
                                      public HideablePanel {
public:
    static constexpr const char* kContentSizeDidChangeNotification = "v4PanelContentSizeDidChange";
    static constexpr double kSlideDuration = 0.22;      // s, every slide and frame animation
    static constexpr double kAutoHideInterval = 0.15;   // s between pointer checks while docked

    // Over the shared settings and standard defaults unless given (tests pass their own).
    explicit V4PanelWindowController(SettingsStore* settings = nullptr, platform::UserDefaults* defaults = nullptr);
    ~V4PanelWindowController() override;

    // Brings the panel window front unless the panel is collapsed (the notch stands for it then).
    void showWindow() override;
    // The only way to change the state: does nothing for the current state.
    void setPanelState(PanelState state) override;

    PanelState panelState() const override { return panelState_; }
    PanelState lastDockSide() const override { return lastDockSide_; }
    DockAlignment dockAlignment() const { return dockAlignment_; }
    std::optional<std::uint32_t> preferredDisplayID() const { return preferredDisplayID_; }
    bool showsScrollGutter() const { return showsScrollGutter_; }
    bool isSliding() const { return isSliding_; }
    double lastKnownIdealHeight() const { return lastKnownIdealHeight_; }
    // Runs `then` once the panel has taken its content's height (at once where it has).
    void whenFittedToContent(std::function<void()> then);
    // Another of the program's windows that the floating panel, growing to its content, keeps
    // clear of (the older bar): the parts it shows, nothing while it is not shown. Where the panel
    // lies below or above one, the panel grows only up to its edge and its content scrolls beyond.
    void setKeepsClearOf(std::function<std::vector<platform::Rect>()> parts) { keepsClearOf_ = std::move(parts); }
    double panelWidth() const { return panel_geometry::panelWidth(showsScrollGutter_); }
    bool dockIndicatorArmed() const { return dockIndicatorArmed_; }
    std::optional<PanelState> dockIndicatorSide() const { return dockIndicatorSide_; }
    platform::Window* dockIndicatorWindow() const { return dockIndicatorWindow_.get(); }
    platform::Window* notchWindow() const { return notchWindow_.get(); }
    V4NotchView* notchView() const;
    bool hasAutoHideTimer() const { return autoHideTimer_ && autoHideTimer_->isValid(); }
    MainPanelView* mainPanelView() const { return mainPanel_; }
    PanelHostingView* hostingView() const { return hostingView_.get(); }
    int sizeToFitCount() const { return sizeToFitCount_; }

    // Queues one resize to the content; any number of calls in one turn give one resize.
    void scheduleSizeToFit();
    // (Re)starts the auto-collapse checks; with `requireApproach` the pointer must first come near.
    void restartAutoHideTimer(bool requireApproach);
    void stopAutoHideTimer();
    static bool isAutoCollapseEnabled(const platform::UserDefaults& defaults);

    // Window delegate.
    bool windowShouldClose(platform::Window& window) override;
    void windowDidMove(platform::Window& window) override;
    void windowDidEndDrag(platform::Window& window) override;

    // The screen the panel is laid out on (the preferred one when a notch fits there).
    std::shared_ptr<platform::Screen> targetScreen() const;
    void cancelSlide();
    void clampPanelIntoScreen();

private:
    void applyPanelState(std::shared_ptr<platform::Screen> screen);
    void updateContentAnchoring();
    void layoutFloating(const platform::Screen& screen);
    void layoutDocked(PanelState side, const platform::Screen& screen);
    void layoutMinimized(const platform::Screen& screen);
    void animateFrame(const platform::Rect& target, std::function<void()> completion = {});
    void slideContent(PanelState side, bool slideIn, std::function<void()> completion = {});
    void setFrameQuietly(const platform::Rect& frame);
    void performSizeToFit();
    bool updateScrollGutterFlag(const platform::Screen& screen);
    // The room the panel's height is fitted into: the screen's visible frame, less what lies
    // beyond the window it keeps clear of while floating.
    platform::Rect fittingRoom(const platform::Screen& screen) const;
    void refreshScrollGutter();
    void sizeFloatingWindowToContent();
    void autoHideTick();
    void installMinimizedHoverTracking();
    void removeMinimizedHoverTracking();
    void rememberScreen(const platform::Screen& screen);
    void savePanelState();
    void restorePanelState();
    // Installed once, by the constructor.
    void observeScreenChanges();
    void observeApplicationActivation();
    void showDockIndicator(PanelState side, const platform::Screen& screen);
    void removeDockIndicator();
    void installDragClampMonitors();
    void removeDragClampMonitors();
    void showNotch();
    void dropNotch();
    std::shared_ptr<platform::Screen> windowScreen() const;

    SettingsStore& settings_;
    platform::UserDefaults& defaults_;
    std::shared_ptr<V4PanelWindow> window_;
    std::shared_ptr<PanelHostingView> hostingView_;
    std::shared_ptr<platform::View> container_;
    MainPanelView* mainPanel_ = nullptr;

    PanelState panelState_ = PanelState::floating;
    DockAlignment dockAlignment_ = DockAlignment::center;
    PanelState lastDockSide_ = PanelState::dockedRight;
    PanelState previousState_ = PanelState::floating;
    std::optional<std::uint32_t> preferredDisplayID_;
    std::shared_ptr<platform::Window> notchWindow_;
    std::shared_ptr<V4NotchView> notchView_;
    bool contentCentred_ = false;

    double lastKnownIdealHeight_ = 0;
    std::function<void()> whenFitted_;
    std::function<std::vector<platform::Rect>()> keepsClearOf_;
    double pendingIdealHeight_ = 0;
    bool showsScrollGutter_ = false;
    bool gutterUpdatePending_ = false;
    bool sizeToFitScheduled_ = false;
    int sizeToFitCount_ = 0;
    // Placed at the stored place before the content's height was known: the first fit to the
    // content puts the window's bottom-left corner there (the window's first height may have
    // clamped it elsewhere), rather than keeping the top edge.
    std::optional<platform::Point> storedOriginToFit_;

    std::shared_ptr<platform::Window> dockIndicatorWindow_;
    std::optional<PanelState> dockIndicatorSide_;
    std::vector<int> indicatorMouseUpMonitors_;
    bool dockIndicatorArmed_ = true;
    std::vector<int> dragClampMonitors_;

    bool isSliding_ = false;
    std::uint64_t slideGeneration_ = 0;
    std::shared_ptr<platform::Animation> contentAnimation_;

    std::shared_ptr<platform::Timer> autoHideTimer_;
    bool dockAutoHideArmed_ = false;
    std::optional<platform::Rect> preMinimizeFrame_;
    // Where a running frame animation takes the window: the place to save while it is under way.
    std::optional<platform::Rect> frameAnimationTarget_;
    std::shared_ptr<platform::TrackingArea> minimizedTrackingArea_;
    int minimizedMouseMonitor_ = 0;

    platform::ObserverToken contentSizeObserver_;
    platform::ObserverToken hostingFrameObserver_;
    platform::ObserverToken screenChangeObserver_;
    platform::ObserverToken focusObserver_;
    // Held weakly by every deferred call, timer and monitor: they do nothing once the controller is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
