// The global monitor: the space bar, hover of the guides, the screen under the pointer and the
// preview of an armed stamp, from the pointer and key events of other applications, and the
// double clicks of a mouse that went to them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/AppCoordinator.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "recording/RecordingEngine.h"
#include "settings/ScreenHelpers.h"

namespace nw {

using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::Point;

namespace {

constexpr std::uint16_t kSpaceKeyCode = platform::KeyCode::Space;

bool isSpaceKey(const Event& event) { return event.characters() == " " || event.keyCode() == kSpaceKeyCode; }

}  // namespace

void OverlayViewController::handleGlobalEvent(const Event& event) {
    auto& view = overlayView();
    if (event.type() == EventType::KeyDown && isSpaceKey(event)) view.isHoldingDownSpaceBar = true;
    if (event.type() == EventType::KeyUp && isSpaceKey(event)) view.isHoldingDownSpaceBar = false;

    const Point location = pointerLocation();
    const bool overPanel = isPointerOverPanelWindows();
    if (gateFlags().tapEnabled() && !overPanel) {
        // Both hover at every pointer event, strokes' drags included, and each asks for the tools'
        // layer. With a vanishing-point tool shown before and after, that layer shows the stroke's
        // dot alone, which no hover moves: it is not recorded again for them.
        const bool layersPending = view.layersRedrawPending();
        const auto shownBefore = view.displayState;
        rulerAnchorAtCursor(location);
        perspectiveHover(location);
        if (!layersPending && view.displayState == shownBefore) view.withdrawDotOnlyToolRedraw();
        view.guideTools().updateFrameHover(view, location);
    }
    trackActiveScreen(location);

    const auto& engine = view.recordingEngine();
    if (engine.stampArmed && !overPanel && !view.stampInjecting && coordinator().settings.powerEnabled()) {
        const auto& screen = view.activeScreen();
        const platform::Rect frame = screen ? screen->frame() : platform::Rect::zero();
        const Point p{location.x - frame.minX(), location.y - frame.minY()};
        if (!view.stampHoverPoint || std::hypot(view.stampHoverPoint->x - p.x, view.stampHoverPoint->y - p.y) > 0.5) {
            view.stampHoverPoint = p;
            view.requestToolRedraw();
        }
    } else if (!view.stampInjecting && view.stampHoverPoint) {
        view.stampHoverPoint.reset();
        view.requestToolRedraw();
    }
}

void OverlayViewController::handleObservedPress(const Event& event) {
    // The pen's presses go through the tap; a double click of the pen near the bendy ruler never
    // reaches another program.
    if (event.type() != EventType::LeftMouseDown || event.integerValue(EventField::MouseClickState) != 2 ||
        event.integerValue(EventField::MouseSubtype) == static_cast<std::int64_t>(platform::MouseSubtype::TabletPoint))
        return;
    // The gates of the tap: the power off, or the program in front set aside, leaves the guides alone.
    if (!gateFlags().tapEnabled() || gateFlags().appSuspended() || isEventPointOverPanelWindows(event.location())) return;
    auto& view = overlayView();
    auto* tools = GuideTools::of(view);
    if (!tools || view.stampInjecting || view.recordingEngine().stampArmed) return;
    const Point p = view.globalToView(event.location());
    // Where the overlay takes the mouse, the click came through it and the tools had it already.
    std::vector<platform::Rect> taken;
    tools->handleAreas(view, taken);
    for (const auto& area : taken)
        if (area.contains(p)) return;
    tools->rulerDoubleClickedAt(view, p);
}

void OverlayViewController::trackActiveScreen(Point point) {
    const auto& screens = platform::Screen::screenList();  // called for every drag: no copy
    // The last screen holding the point, looked at in place: the pointer mostly stays on the
    // screen the guides show on, and then nothing is copied.
    const std::shared_ptr<platform::Screen>* under = nullptr;
    for (const auto& screen : screens)
        if (mouseInRect(point, screen->frame())) under = &screen;
    if (under && overlayView().activeScreen() == *under) {
        if (activeScreen != *under) activeScreen = *under;
        return;
    }
    std::shared_ptr<platform::Screen> candidate = under ? *under : nullptr;
    if (!candidate) {
        if (activeScreen && std::find(screens.begin(), screens.end(), activeScreen) != screens.end())
            candidate = activeScreen;
        else if (auto main = platform::Screen::mainScreen())
            candidate = main;
        else if (!screens.empty())
            candidate = screens.front();
        else
            candidate = activeScreen;
    }
    if (overlayView().activeScreen() == candidate) {
        activeScreen = candidate;
        return;
    }
    showOnScreen(candidate);
}

void OverlayViewController::showOnScreen(std::shared_ptr<platform::Screen> screen) {
    activeScreen = std::move(screen);
    auto& view = overlayView();
    view.setActiveScreen(activeScreen);
    view.requestRedraw();
    auto* tools = GuideTools::of(view);
    if (tools && tools->currentPerspectiveEnabled) {
        const platform::Rect area = overlay_bridge::activeScreenRectInView(*this);
        auto& points = tools->vanishingPoints;
        points.updateOffscreenHandle(points.onePointVanishingPoint, points.onePointEdgeHandle, area);
        points.updateTwoPointEdgeHandles(area);
        points.updateThreePointEdgeHandles(area);
        // The four-point figure's too: a point beyond the new screen's edge needs its handle there.
        points.updateFourPointDerivedPoints(area);
    }
}

}  // namespace nw
