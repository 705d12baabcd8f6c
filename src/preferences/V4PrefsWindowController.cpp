#include "preferences/V4PrefsWindowController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/DispatchQueue.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Screen.h"
#include "preferences/V4PrefsWindow.h"
#include "settings/ScreenHelpers.h"

namespace nw {

using namespace platform;

namespace {
std::shared_ptr<V4PrefsWindowController>& sharedPrefsWindowController() {
    static auto* controller = new std::shared_ptr<V4PrefsWindowController>();  // never released
    return *controller;
}
}  // namespace

void V4PrefsWindowController::show() {
    auto& controller = sharedPrefsWindowController();
    if (controller && controller->window()) {
        controller->window()->makeKeyAndOrderFront();
        return;
    }
    controller = std::make_shared<V4PrefsWindowController>();
    controller->showWindow();
}

V4PrefsWindowController* V4PrefsWindowController::shared() { return sharedPrefsWindowController().get(); }

V4PrefsWindowController::V4PrefsWindowController() : V4PrefsWindowController(PrefsEnvironment::shared()) {}

V4PrefsWindowController::V4PrefsWindowController(const PrefsEnvironment& environment)
    : WindowController(std::make_shared<V4PrefsWindow>()) {
    Window& w = *window();
    w.setDelegate(this);

    view_ = std::make_shared<V4PrefsView>(environment);
    w.setContentView(view_);
    // Fitted to the first tab, then centred on the main screen's visible area. Centred at the
    // window's provisional height, it would hang down as far as that height was short of the tab's,
    // and a taller tab chosen next would not fit there: the window would move under the pointer.
    if (const double height = view_->measuredHeight(); height > 0) resize(height);
    if (auto screen = Screen::mainScreen()) {
        const Rect visible = screen->visibleFrame();
        const Rect f = w.frame();
        w.setFrameOrigin({std::round(visible.midX() - f.width() / 2), std::round(visible.midY() - f.height() / 2)});
    }

    // The colour panel opened from the preferences lies above them, takes the key when clicked,
    // shows on every space and stays when the program deactivates.
    auto& colors = ColorPanel::shared();
    colors.setLevel(w.level() + 1);
    colors.setBecomesKeyOnlyIfNeeded(false);
    colors.setCollectionBehavior(colors.collectionBehavior() | CollectionBehavior::canJoinAllSpaces);
    colors.setHidesOnDeactivate(false);

    std::weak_ptr<bool> alive = alive_;
    heightObserver_ = NotificationCenter::shared().addObserver(
        kContentSizeDidChangeNotification, {}, &DispatchQueue::main(), [this, alive](const Notification& n) {
            if (alive.expired()) return;
            // Any number will do, a whole one too; zero, negative and not-a-number heights are
            // ignored (NaN fails the comparison).
            std::optional<double> height;
            if (const double* real = n.get<double>(kHeightKey)) height = *real;
            else if (const std::int64_t* whole = n.get<std::int64_t>(kHeightKey)) height = static_cast<double>(*whole);
            if (height && *height > 0) resize(*height);
        });
    view_->startReportingHeight();
    screensBefore_ = screenFrames();
    screenObserver_ = NotificationCenter::shared().addObserver(
        kScreenParametersDidChangeNotification, {}, &DispatchQueue::main(), [this, alive](const Notification&) {
            if (!alive.expired()) followScreens();
        });
}

V4PrefsWindowController::~V4PrefsWindowController() {
    if (window()) window()->setDelegate(nullptr);
}

void V4PrefsWindowController::resize(double h) {
    Window* w = window();
    if (!w) return;
    requestedHeight_ = h;
    const Rect frame = w->frame();
    // The window's frame is its content rectangle; the title bar and borders are the window
    // manager's, as it reports them.
    const double currentHeight = frame.height();
    std::shared_ptr<Screen> screen = w->screen();
    if (!screen) screen = Screen::mainScreen();
    const platform::EdgeInsets decoration = decorationToFit(*w);
    const double chrome = decoration.top + decoration.bottom;
    const double target = screen ? std::min(screen->visibleFrame().height() - chrome, h) : h;
    if (std::abs(currentHeight - target) > 0.5) {
        const double top = frame.maxY();
        w->setFrame({frame.minX(), top - target, frame.width(), target}, true);
    }
    keepOnScreen();
}

void V4PrefsWindowController::keepOnScreen() {
    Window* w = window();
    if (!w) return;
    std::shared_ptr<Screen> screen = w->screen();
    if (!screen) screen = Screen::mainScreen();
    if (!screen) return;
    const Rect visible = screen->visibleFrame();
    const platform::EdgeInsets d = decorationToFit(*w);
    const Rect frame = w->frame();
    // The outer edges, decoration included.
    const double left = frame.minX() - d.left, right = frame.maxX() + d.right;
    const double bottom = frame.minY() - d.bottom, top = frame.maxY() + d.top;
    double dx = 0, dy = 0;
    if (right > visible.maxX()) dx = visible.maxX() - right;
    if (left + dx < visible.minX()) dx = visible.minX() - left;  // too wide: the left edge shows
    if (bottom < visible.minY()) dy = visible.minY() - bottom;
    if (top + dy > visible.maxY()) dy = visible.maxY() - top;  // too high: the title bar shows
    if (dx == 0 && dy == 0) return;
    w->setFrameOrigin({frame.minX() + dx, frame.minY() + dy});
}

void V4PrefsWindowController::followScreens() {
    const auto before = std::exchange(screensBefore_, screenFrames());
    colorPanelOntoScreens(before);
    Window* w = window();
    if (!w) return;
    // The whole window with its title bar, shown or closed (it opens again where it was).
    const platform::EdgeInsets d = decorationToFit(*w);
    const Rect frame = w->frame();
    const Rect outer{frame.minX() - d.left, frame.minY() - d.bottom, frame.width() + d.left + d.right,
                     frame.height() + d.top + d.bottom};
    const auto origin = partOriginOnScreens(outer, before);
    if (!origin) return;
    w->setFrameOrigin({origin->x + d.left, origin->y + d.bottom});
    // No taller than the screen it came onto.
    if (requestedHeight_ > 0) resize(requestedHeight_);
}

platform::EdgeInsets V4PrefsWindowController::decorationToFit(platform::Window& w) {
    // In whole points: the window lies at whole points, and at twice the scale a border of one
    // pixel (half a point) taken as less than it is put the frame's bottom a pixel below the screen.
    const platform::EdgeInsets exact = w.decorationInsets();
    const auto whole = [](double v) { return std::ceil(v - 1e-6); };
    const platform::EdgeInsets now{whole(exact.top), whole(exact.left), whole(exact.bottom), whole(exact.right)};
    const bool none = now.top == 0 && now.bottom == 0 && now.left == 0 && now.right == 0;
    if (w.isVisible() && !none) shownDecoration_ = now;
    return none ? shownDecoration_ : now;
}

void V4PrefsWindowController::windowDidChangeDecoration(platform::Window& w) {
    // A window manager takes its decoration away from a closed window: the window is not fitted
    // to that, or it would open again without room for its title bar.
    if (!w.isVisible()) return;
    // The height the content asked for is fitted again, now with the decoration's height.
    if (requestedHeight_ > 0) resize(requestedHeight_);
    else keepOnScreen();
}

}  // namespace nw
