// What the Frame and Grid section's controls do: each writes the settings store (or arms the
// overlay) and saves.
#include <limits>

#include "overlay/FrameInteraction.h"
#include "overlay/OverlayView.h"
#include "panel/main/PanelHost.h"
#include "panel/sections/GridsSectionView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"

namespace nw {

using platform::Rect;
using platform::Screen;

OverlayView* GridsSectionView::overlayView() const {
    const auto& view = PanelHost::shared().overlayView;
    return view ? view() : nullptr;
}

void GridsSectionView::persist() {
    settings_.savePersistedSettings();
    if (const auto& syncEngine = settings_.hooks().syncEngine) syncEngine(settings_);
}

// ---- switches and frame placement ----------------------------------------------------------------

void GridsSectionView::toggleFrameEnabled() {
    settings_.setFrameEnabled(!settings_.frameEnabled());
    persist();
}

void GridsSectionView::toggleGridEnabled() {
    settings_.setGridEnabled(!settings_.gridEnabled());
    persist();
}

std::shared_ptr<Screen> GridsSectionView::frameScreen() const {
    const Rect frame(settings_.frameBoundsOrigin(), settings_.frameBoundsSize());
    const auto screens = Screen::screens();
    std::shared_ptr<Screen> best;
    double bestArea = 0;
    for (const auto& screen : screens) {
        const auto display = screen->displayNumber();
        if (!display) continue;
        const Rect overlap = frame.intersection(Screen::displayBounds(*display));
        if (overlap.isNull()) continue;
        const double area = overlap.width() * overlap.height();
        // On equal parts the display listed first keeps the frame.
        if (!best || area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best) return best;
    const platform::Point pointer = platform::UIEvent::mouseLocation();
    for (const auto& screen : screens)
        if (screen->frame().contains(pointer)) return screen;
    if (auto main = Screen::mainScreen()) return main;
    return screens.empty() ? nullptr : screens.front();
}

void GridsSectionView::fillFrameToScreen() {
    if (auto* view = overlayView()) cancelFrameDrawing(*view);
    const auto screen = frameScreen();
    if (!screen) return;
    // The usable area's inset from the screen's left and top edges (screen coordinates, y up),
    // laid onto the display's bounds (display coordinates, y down).
    const Rect full = screen->frame(), usable = screen->visibleFrame();
    const double dx = usable.minX() - full.minX();
    const double dy = full.maxY() - usable.maxY();
    const Rect display = Screen::displayBounds(screen->displayNumber().value_or(Screen::mainDisplayNumber()));
    settings_.setFrameBoundsOrigin({display.minX() + dx, display.minY() + dy});
    settings_.setFrameBoundsSize({usable.width(), usable.height()});
    persist();
}

void GridsSectionView::snapFrameToFrontWindow() {
    // The overlay saves when it moved the frame.
    if (auto* view = overlayView()) fitFrameToFrontWindow(*view);
}

void GridsSectionView::armFrameDrawing() {
    if (auto* view = overlayView()) nw::armFrameDrawing(*view);
}

// ---- grid ------------------------------------------------------------------------------------------

void GridsSectionView::setGridSizeMode(std::int64_t mode) {
    if (settings_.gridSizeMode() == mode) return;
    settings_.setGridSizeMode(mode);
    persist();
}

void GridsSectionView::selectGridSizePreset(double size) {
    settings_.setGridSize(size);
    persist();
}

void GridsSectionView::toggleGridStyle(bool wasDotted) {
    settings_.setGridStyle(wasDotted ? 0 : 1);
    persist();
}

void GridsSectionView::toggleGridSnapping() {
    const bool on = !settings_.gridSnapEnabled();
    settings_.setGridSnapEnabled(on);
    if (on) {
        // The grid owns the pen's position while it snaps: rulers and position smoothing would
        // pull it off the lattice. Switching snapping off restores neither.
        settings_.setRulersEnabled(false);
        if (auto slots = settings_.v4SmoothingSlots()) {
            for (auto& slot : slots->positionSlots) slot.enabled = false;
            settings_.setV4SmoothingSlots(std::move(slots));
        }
    }
    persist();
}

// ---- padding ---------------------------------------------------------------------------------------

void GridsSectionView::togglePaddingMode() {
    const std::int64_t from = settings_.framePaddingMode();
    const std::int64_t to = from == 1 ? 0 : 1;
    settings_.setFramePaddingMode(to);
    convertPaddings(from, to);
    persist();
}

void GridsSectionView::convertPaddings(std::int64_t from, std::int64_t to) {
    using Axis = SettingsStore::PaddingAxis;
    if (from == 1 && to == 0) {
        // Each pair keeps its sum, so both halves fit together; written one by one, the first
        // would be clamped against the other's old value.
        const double horizontal = (settings_.framePaddingLeft() + settings_.framePaddingRight()) / 2;
        const double vertical = (settings_.framePaddingTop() + settings_.framePaddingBottom()) / 2;
        settings_.setFramePaddingPair(Axis::horizontal, horizontal, horizontal);
        settings_.setFramePaddingPair(Axis::vertical, vertical, vertical);
    } else if (from == 0 && to == 1) {
        settings_.setFramePaddingRight(settings_.framePaddingLeft());
        settings_.setFramePaddingBottom(settings_.framePaddingTop());
    }
}

// ---- composition guide -----------------------------------------------------------------------------

void GridsSectionView::togglePixelRulers() {
    settings_.setFrameShowRulers(!settings_.frameShowRulers());
    persist();
}

void GridsSectionView::toggleGuideFlipH() {
    settings_.setFrameGuideFlipH(!settings_.frameGuideFlipH());
    persist();
}

void GridsSectionView::toggleGuideFlipV() {
    settings_.setFrameGuideFlipV(!settings_.frameGuideFlipV());
    persist();
}

void GridsSectionView::rotateGuide() {
    // Remainders keep the dividend's sign, so -90 steps to 0 and -370 to -280. Only a stored
    // rotation near the integer limit, which would overflow when 90 is added, is reduced first.
    const std::int64_t rotation = settings_.frameGuideRotation();
    const std::int64_t base = rotation > std::numeric_limits<std::int64_t>::max() - 90 ? rotation % 360 : rotation;
    settings_.setFrameGuideRotation((base + 90) % 360);
    persist();
}

}  // namespace nw
