#include "panel/main/SectionDetachCoordinator.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "panel/main/PanelGeometry.h"
#include "panel/main/V4PanelWindow.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nw {

using namespace platform;
namespace pg = panel_geometry;

DetachableSectionWindow::DetachableSectionWindow(FeatureSection section)
    : Panel({0, 0, 240, 300}, WindowStyle::nonactivatingPanel), section_(section) {
    configureFloatingPanelWindow(*this);
    setTitle(std::string(nw::title(section)));
}

namespace {

// The panel's frame and the visible frame of its screen; none without a panel window.
std::optional<std::pair<Rect, Rect>> panelFrameAndScreen() {
    for (Window* candidate : Window::windows()) {
        if (!dynamic_cast<V4PanelWindow*>(candidate)) continue;
        const Rect p = candidate->frame();
        Rect visible = p;
        if (auto s = candidate->screen()) visible = s->visibleFrame();
        else if (auto m = Screen::mainScreen()) visible = m->visibleFrame();
        return std::pair{p, visible};
    }
    return std::nullopt;
}

// How far each further window put beside the panel at once lies below the one before.
constexpr double kCascadeStep = 24;

}  // namespace

SectionDetachCoordinator::SectionDetachCoordinator() {
    std::weak_ptr<bool> alive = alive_;
    screenChangeObserver_ = NotificationCenter::shared().addObserver(
        kScreenParametersDidChangeNotification, {}, &DispatchQueue::main(), [this, alive](const Notification&) {
            if (alive.expired() || windows_.empty()) return;
            // After this turn: the panel lays itself out on the screens first.
            MainQueue::async([this, alive] {
                if (!alive.expired()) placeWindowsForScreens();
            });
        });
}

SectionDetachCoordinator::~SectionDetachCoordinator() {
    for (int token : dragClampMonitors_) LocalEventMonitor::remove(token);
    for (auto& [section, w] : windows_) {
        w->setDelegate(nullptr);
        w->orderOut();
    }
}

DetachableSectionWindow* SectionDetachCoordinator::window(FeatureSection s) const {
    auto it = windows_.find(s);
    return it == windows_.end() ? nullptr : it->second.get();
}

void SectionDetachCoordinator::detach(FeatureSection section, std::shared_ptr<PanelHostingView> content) {
    if (isDetached(section)) return;
    auto w = std::make_shared<DetachableSectionWindow>(section);
    w->setContentView(content);
    installPanelDragGrip(content->content(), w.get());
    w->setDelegate(this);
    if (const auto panel = panelFrameAndScreen())
        w->setFrameOrigin(pg::detachedWindowOrigin(panel->first, panel->second, w->frame().size));
    w->orderFront();
    windows_[section] = w;
    rememberPlacement(section, *w);
    auto set = detachedSections.peek();
    set.insert(section);
    detachedSections.set(set);
    fitWindowToContent(section, false);
}

void SectionDetachCoordinator::reDock(FeatureSection section) {
    auto it = windows_.find(section);
    std::shared_ptr<DetachableSectionWindow> w;
    if (it != windows_.end()) {
        w = it->second;
        w->orderOut();
        w->setDelegate(nullptr);
        windows_.erase(it);
    }
    placements_.erase(section);
    auto set = detachedSections.peek();
    set.erase(section);
    detachedSections.set(set);
    // The window may be closing from its own event: release it after this turn.
    if (w) MainQueue::async([w] {});
}

void SectionDetachCoordinator::fitWindowToContent(FeatureSection section, bool animated) {
    std::weak_ptr<bool> alive = alive_;
    MainQueue::async([this, alive, section, animated] {
        if (alive.expired()) return;
        auto* w = window(section);
        auto* host = w ? dynamic_cast<PanelHostingView*>(w->contentView()) : nullptr;
        if (!host) return;
        // Never taller than its screen: the content scrolls in what the window shows of it.
        double fitting = host->fittingHeight();
        auto screen = w->screen();
        if (!screen) screen = Screen::mainScreen();
        if (screen) fitting = std::min(fitting, screen->visibleFrame().height());
        if (auto frame = pg::fittedToHeight(w->frame(), fitting)) {
            if (animated) {
                w->animateFrame(*frame, w->animationResizeTime(*frame), TimingFunction::easeInEaseOut());
            } else {
                w->setFrame(*frame, true, false);
                clampDetachedWindow(*w);  // grown down past the screen's bottom: up onto it
            }
        }
    });
}

void SectionDetachCoordinator::setDetachedWindowsHidden(bool hidden) {
    for (auto& [section, w] : windows_) hidden ? w->orderOut() : w->orderFront();
}

bool SectionDetachCoordinator::windowShouldClose(Window& window) {
    auto* detached = dynamic_cast<DetachableSectionWindow*>(&window);
    if (!detached) return true;
    const FeatureSection section = detached->section();
    NotificationCenter::shared().post(kSectionWindowDidCloseNotification, {},
                                      {{"section", std::string(rawValue(section))}});
    reDock(section);
    return false;
}

void SectionDetachCoordinator::windowDidMove(Window& window) {
    if (!dynamic_cast<DetachableSectionWindow*>(&window)) return;
    if (UIEvent::pressedMouseButtons() & MouseButtonMask::left)
        installDetachedDragClampMonitors();
    else
        clampDetachedWindow(window);
}

void SectionDetachCoordinator::installDetachedDragClampMonitors() {
    if (!dragClampMonitors_.empty()) return;
    std::weak_ptr<bool> alive = alive_;
    dragClampMonitors_.push_back(LocalEventMonitor::add(eventMaskFor(UIEventType::leftMouseUp), [this, alive](UIEvent& e) {
        if (alive.expired()) return std::optional<UIEvent>(e);
        MainQueue::async([this, alive] {
            if (alive.expired()) return;
            for (int token : dragClampMonitors_) LocalEventMonitor::remove(token);
            dragClampMonitors_.clear();
            for (auto& [section, w] : windows_) {
                clampDetachedWindow(*w);
                rememberPlacement(section, *w);
            }
        });
        return std::optional<UIEvent>(e);
    }));
}

void SectionDetachCoordinator::rememberPlacement(FeatureSection section, const Window& window) {
    const auto screen = Screen::screenWithMostOf(window.frame());
    const auto panel = panelFrameAndScreen();
    placements_[section] = {screen ? screen->displayNumber().value_or(0) : 0,
                            panel && window.frame().intersects(panel->first)};
}

void SectionDetachCoordinator::placeWindowsForScreens() {
    const auto screens = Screen::screens();
    const auto panel = panelFrameAndScreen();
    int besidePanel = 0;
    for (auto& [section, w] : windows_) {
        const auto placed = placements_.find(section);
        const bool screenGone = placed != placements_.end() && std::none_of(screens.begin(), screens.end(), [&](const auto& s) {
                                    return s->displayNumber() == placed->second.screen;
                                });
        if (!screenGone) clampDetachedWindow(*w);
        // Kept inside a smaller screen (by the window manager or here), it may have come over the panel.
        const bool overPanel = panel && w->frame().intersects(panel->first) &&
                               !(placed != placements_.end() && placed->second.overPanel);
        if (panel && (screenGone || overPanel)) {
            Point origin = pg::detachedWindowOrigin(panel->first, panel->second, w->frame().size);
            origin.y = std::max(panel->second.minY(), origin.y - kCascadeStep * besidePanel++);
            w->setFrameOrigin(origin);
        }
        rememberPlacement(section, *w);
    }
}

void SectionDetachCoordinator::clampDetachedWindow(Window& window) {
    const Rect f = window.frame();
    std::vector<std::shared_ptr<Screen>> touching;
    for (const auto& s : Screen::screens())
        if (s->visibleFrame().intersects(f)) touching.push_back(s);
    if (touching.size() >= 2) return;
    auto screen = touching.empty() ? window.screen() : touching.front();
    if (!screen) screen = Screen::mainScreen();
    if (!screen) return;
    if (auto origin = pg::clampedWindowOrigin(f, screen->visibleFrame())) window.setFrameOrigin(*origin);
}

}  // namespace nw
