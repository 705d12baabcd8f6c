/*
 * Shows a short status message in a floating panel near the top of a screen, fading it in and out.
 * show stores text and tone, builds the panel on first use, places it on the tablet's screen and
 * may schedule hide; hide fades the panel and then takes it off the screen. Both must run on the
 * main thread and abort otherwise. Delayed work holds a weak reference to alive_, so it does
 * nothing once the object is gone, and hideGeneration_ tells a finished fade-out whether it is
 * still the latest.
 */
#include "hid/HIDStatusHUD.h"

#include <cmath>
#include <cstdlib>

#include "hid/HIDStatusHUDView.h"
#include "hid/ProxyReportPipeline.h"
#include "platform/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nw {

using platform::Rect;

namespace {
void requireMainThread() {
    if (!platform::isMainThread()) std::abort();  // a programming error: callers queue onto main first
}
}  // namespace

HIDStatusHUD& HIDStatusHUD::shared() {
    static HIDStatusHUD* instance = new HIDStatusHUD();
    return *instance;
}

HIDStatusHUD::HIDStatusHUD() = default;

// Clears the flag before anything else, so that a callback set off by the cancelling below already
// finds the object dead.
HIDStatusHUD::~HIDStatusHUD() {
    *alive_ = false;
    hideWorkItem_.cancel();
    if (fade_) fade_->cancel();
    if (panel_) panel_->orderOut();
}

bool HIDStatusHUD::isVisible() const { return panel_ && panel_->isVisible(); }

// A new message replaces the old one and its timer, so the earlier duration cannot cut the new
// text short.
void HIDStatusHUD::show(const std::string& text, Tone tone, std::optional<double> duration) {
    requireMainThread();
    hideWorkItem_.cancel();
    hideWorkItem_ = {};
    ++hideGeneration_;  // a fade-out still running now leaves the window on the screen
    model_.text = text;
    model_.tone = tone;
    auto& panel = makePanelIfNeeded();
    // Looked up once a message: finding it works out (and logs) the tablet's display mapping.
    auto screen = targetScreen();
    positionPanel(panel, screen);
    // A hidden panel starts fully transparent; one still visible, even halfway through fading out,
    // keeps its alpha and brightens from there.
    if (!panel.isVisible()) panel.setAlphaValue(0);
    panel.orderFrontRegardless();
    animateAlpha(1.0, fadeInSeconds, {});
    // Once more after this turn's work, when the content has settled.
    platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_), screen = std::move(screen)] {
        const auto alive = weak.lock();
        if (alive && *alive && panel_ && panel_->isVisible()) positionPanel(*panel_, screen);
    });
    // Without a duration the message stays until hide or the next show.
    if (!duration) return;
    hideWorkItem_ = platform::DispatchWorkItem([this, weak = std::weak_ptr<bool>(alive_)] {
        const auto alive = weak.lock();
        if (alive && *alive) hide();
    });
    platform::MainQueue::asyncAfter(*duration, hideWorkItem_);
}

void HIDStatusHUD::hide() {
    requireMainThread();
    hideWorkItem_.cancel();
    hideWorkItem_ = {};
    if (!panel_ || !panel_->isVisible()) return;
    // If hide takes number 5 and a show follows, the counter stands at 6, so the completion of the
    // old fade no longer matches and leaves the panel in place.
    const std::uint64_t generation = ++hideGeneration_;
    animateAlpha(0.0, fadeOutSeconds, [this, weak = std::weak_ptr<bool>(alive_), generation] {
        const auto alive = weak.lock();
        if (alive && *alive && hideGeneration_ == generation && panel_) panel_->orderOut();
    });
}

// Needs an existing panel: show creates it beforehand and hide returns early without one. A
// fade-in stopped at 0.4 and turned toward 0 passes 0.2 at half progress.
void HIDStatusHUD::animateAlpha(double target, double duration, std::function<void()> completion) {
    // A new fade starts from wherever the running one got to.
    if (fade_) fade_->cancel();
    const double from = panel_->alphaValue();
    fade_ = platform::Animation::start(
        duration, platform::TimingFunction::easeInEaseOut(),
        [this, weak = std::weak_ptr<bool>(alive_), from, target](double progress) {
            const auto alive = weak.lock();
            if (alive && *alive && panel_) panel_->setAlphaValue(from + (target - from) * progress);
        },
        std::move(completion));
}

platform::Panel& HIDStatusHUD::makePanelIfNeeded() {
    if (panel_) return *panel_;
    using namespace platform;
    auto panel = std::make_shared<Panel>(Rect(0, 0, initialWidth, initialHeight), WindowStyle::nonactivatingPanel);
    panel->setOpaque(false);
    panel->setBackgroundColor(Color::clear());
    panel->setHasShadow(true);
    panel->setLevel(WindowLevel::overlay);
    panel->setCollectionBehavior(CollectionBehavior::canJoinAllSpaces | CollectionBehavior::fullScreenAuxiliary);
    panel->setFloatingPanel(true);
    panel->setHidesOnDeactivate(false);
    // Clicks go through to whatever lies beneath the message.
    panel->setIgnoresMouseEvents(true);
    panel->setBecomesKeyOnlyIfNeeded(true);
    panel->setContentView(std::make_shared<HIDStatusHUDView>(model_));
    panel_ = std::move(panel);
    return *panel_;
}

// Layout comes before measuring, so that the size fits the current text. Without a given screen
// the main one serves, then the first in the list; with no screen at all the frame stays as it is.
void HIDStatusHUD::positionPanel(platform::Panel& panel, std::shared_ptr<platform::Screen> screen) {
    using namespace platform;
    View* content = panel.contentView();
    if (!content) return;
    content->setNeedsLayout();
    content->layoutSubtreeIfNeeded();
    const Size size = fittingSize(*content);
    if (!screen) screen = Screen::mainScreen();
    if (!screen) {
        const auto all = Screen::screens();
        if (all.empty()) return;
        screen = all.front();
    }
    const Rect visible = screen->visibleFrame();
    // The y value is the lower edge, as y grows upward: the top of the visible frame less the
    // panel's height and the margin.
    panel.setFrame(Rect(visible.midX() - size.width / 2, visible.maxY() - size.height - topMargin, size.width,
                        size.height),
                   true);
}

// With a primary screen 1080 high, a 900 high display directly below it has y 1080 in display
// space and 1080 - (1080 + 900) = -900 in screen space.
std::shared_ptr<platform::Screen> HIDStatusHUD::targetScreen() {
    using namespace platform;
    const TabletDisplayMapping tablet = ProxyReportPipeline::computeDisplayMapping();
    const auto screens = Screen::screens();
    const double primaryHeight = screens.empty() ? 0 : screens.front()->frame().height();
    // Display space (y down from the primary's top) to screen space (y up from its bottom).
    const Rect t(tablet.origin.x, primaryHeight - (tablet.origin.y + tablet.size.height), tablet.size.width,
                 tablet.size.height);
    for (const auto& screen : screens) {
        const Rect frame = screen->frame();
        // Overlap alone could also fit a neighbouring screen, so the horizontal centres must lie
        // less than 2 units apart as well. No match gives null, and positionPanel then chooses.
        if (frame.intersects(t) && std::fabs(frame.midX() - t.midX()) < 2) return screen;
    }
    return nullptr;
}

}  // namespace nw
