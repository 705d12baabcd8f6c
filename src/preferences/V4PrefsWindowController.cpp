#include "preferences/V4PrefsWindowController.h"

#include <algorithm>
#include <cmath>

#include "platform/DispatchQueue.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Screen.h"
#include "preferences/V4PrefsWindow.h"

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
    // Centred on the main screen's visible area.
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
            const double* height = n.get<double>(kHeightKey);
            // Zero, negative and not-a-number heights are ignored (NaN fails the comparison).
            if (height && *height > 0) resize(*height);
        });
    view_->startReportingHeight();
}

V4PrefsWindowController::~V4PrefsWindowController() {
    if (window()) window()->setDelegate(nullptr);
}

void V4PrefsWindowController::resize(double h) {
    Window* w = window();
    if (!w) return;
    const Rect frame = w->frame();
    // The window's frame is its content rectangle here: the title bar belongs to the window
    // system, so there is no chrome to subtract.
    const double currentHeight = frame.height();
    std::shared_ptr<Screen> screen = w->screen();
    if (!screen) screen = Screen::mainScreen();
    const double chrome = 0;
    const double target = screen ? std::min(screen->visibleFrame().height() - chrome, h) : h;
    if (std::abs(currentHeight - target) <= 0.5) return;
    const double top = frame.maxY();
    double y = top - target;
    if (screen && screen->visibleFrame().minY() > y) y = screen->visibleFrame().minY();
    w->setFrame({frame.minX(), y, frame.width(), target}, true);
}

}  // namespace nw
