#pragma once
// The sections shown in windows of their own: one floating window per detached section, placed
// beside the panel, kept inside its screen when dragged, hidden while the program is suspended
// for the frontmost application. Nothing of it is stored: every section starts in the panel.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "overlay/OwnWindows.h"
#include "panel/controls/FeatureSection.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "platform/ui/Window.h"

namespace nw {

class PanelHostingView;

class DetachableSectionWindow final : public platform::Panel, public OwnWindow {
public:
    explicit DetachableSectionWindow(FeatureSection section);
    FeatureSection section() const { return section_; }
    OwnWindowKind ownWindowKind() const override { return OwnWindowKind::detachedSection; }
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    bool acceptsMouseMovedEvents() const override { return true; }
    void setAcceptsMouseMovedEvents(bool) override {}

private:
    FeatureSection section_;
};

class SectionDetachCoordinator final : public platform::WindowDelegate {
public:
    static constexpr const char* kSectionWindowDidCloseNotification = "sectionWindowDidClose";

    SectionDetachCoordinator();
    ~SectionDetachCoordinator() override;
    SectionDetachCoordinator(const SectionDetachCoordinator&) = delete;
    SectionDetachCoordinator& operator=(const SectionDetachCoordinator&) = delete;

    // Observers hear every detach and re-dock.
    platform::Observable<std::set<FeatureSection>> detachedSections;

    bool isDetached(FeatureSection s) const { return detachedSections.peek().count(s) > 0; }
    DetachableSectionWindow* window(FeatureSection s) const;

    // Opens the section's window with the hosting view as content (nothing when already detached).
    void detach(FeatureSection section, std::shared_ptr<PanelHostingView> content);
    // Closes and forgets the section's window; posts nothing.
    void reDock(FeatureSection section);
    // On the next main-queue turn: the window's height follows its content, top edge kept.
    void fitWindowToContent(FeatureSection section, bool animated);
    void setDetachedWindowsHidden(bool hidden);

    bool windowShouldClose(platform::Window& window) override;
    void windowDidMove(platform::Window& window) override;

private:
    void clampDetachedWindow(platform::Window& window);
    void installDetachedDragClampMonitors();
    // Where a window was put (beside the panel, or by the hand's drag): its screen, and whether it
    // lay over the panel. A window manager moving it when that screen goes or shrinks changes neither.
    struct Placement {
        std::uint32_t screen = 0;
        bool overPanel = false;
    };
    void rememberPlacement(FeatureSection section, const platform::Window& window);
    // After the screens changed and the panel was laid out again: a window whose screen is gone, or
    // that came over the panel, goes beside the panel again (the next ones a little lower); the
    // others are kept inside their screens.
    void placeWindowsForScreens();

    std::map<FeatureSection, std::shared_ptr<DetachableSectionWindow>> windows_;
    std::map<FeatureSection, Placement> placements_;
    platform::ObserverToken screenChangeObserver_;
    std::vector<int> dragClampMonitors_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
