/*
 * Slides a plate of eight sliders open and closed beside the bar row as the pointer enters and
 * leaves tracked rectangles. The container view turns pointer events into delegate calls; the
 * container controller answers them by having the plate's controller animate, then resizes the
 * tracked rectangle to match. The view's slidersViewShown flag links the two: it blocks a second
 * opening and holds the focus back while the plate is open. The plate's direction is chosen from
 * the screen position on opening, and the tracked rectangle is derived from it afterwards.
 */
#include "legacy/MenuContainerView.h"

#include "legacy/LegacyArtwork.h"
#include "legacy/LegacyColors.h"
#include "legacy/LegacyFocus.h"
#include "legacy/MenuBarViewController.h"
#include "legacy/TrackingAreas.h"
#include "legacy/PullRadiusMark.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nw {

using platform::Rect;

using platform::UIEvent;


// ---- container view -----------------------------------------------------------------------------

MenuContainerView::MenuContainerView(const Rect& frame) : View(frame) {
    // A negative inset grows the rectangle: at the container's width of 772 it spans x -20 to 792
    // and y 147 to 237.
    focusTrackingAreaRect = Rect{0, 167, frame.size.width, 50}.insetBy(-20, -20);
    slidersPlateTrackingRect = kPlateRectClosed;
}

void MenuContainerView::updateTrackingAreas() {
    View::updateTrackingAreas();
    using legacy_tracking::kEnteredExitedMovedInKey;
    if (focusTrackingAreaRect)
        legacy_tracking::replace(*this, focusTrackingArea, *focusTrackingAreaRect, kEnteredExitedMovedInKey);
    if (slidersPlateTrackingRect)
        legacy_tracking::replace(*this, slidersPlateTrackingArea, *slidersPlateTrackingRect, kEnteredExitedMovedInKey);
}

void MenuContainerView::mouseEntered(UIEvent& event) {
    if (event.trackingArea && event.trackingArea == slidersPlateTrackingArea.get() && !slidersViewShown && delegate)
        delegate->showSlidersView();
}

void MenuContainerView::returnFocusUnlessBusy() {
    if (auto* bar = registeredMenuBar(); bar && (bar->isAnyToolPopoverShown() || bar->isDragging)) return;
    // An open plate counts as use of the bar. The focus is then handed back through
    // hideSlidersView, once the plate closes.
    if (slidersViewShown) return;
    LegacyFocus::shared().returnFocus(platform::UserDefaults::standard());
}

void MenuContainerView::mouseExited(UIEvent& event) {
    // Without this test an event with no area would match a tracking area that has not been
    // created yet, since both pointers would be null.
    if (!event.trackingArea) return;
    if (event.trackingArea == focusTrackingArea.get()) returnFocusUnlessBusy();
    if (event.trackingArea == slidersPlateTrackingArea.get() && slidersViewShown && delegate) delegate->hideSlidersView();
}

MenuSlidersView::MenuSlidersView(const Rect& frame) : View(frame) {
    // The sliders keep their full size while the plate's height animates, so clipping is what
    // hides the part of them outside a half-open plate.
    setClipsToBounds(true);
    setCornerRadius(7.5);
    setBackgroundColor(legacyColor(legacy_color::defaultColor));
}

void MenuSlidersView::draw(const Rect&) {
    if (pullRadiusMark) pullRadiusMark->drawIn(*this);
}

// ---- container controller -----------------------------------------------------------------------

std::shared_ptr<platform::View> MenuContainerViewController::loadView() {
    auto view = std::make_shared<MenuContainerView>(Rect{{0, 0}, kContainerSize});
    view->delegate = this;
    return view;
}

void MenuContainerViewController::viewWillAppear() {
    ViewController::viewWillAppear();
    // The child controllers get their appearance calls from here. The plate's controller depends
    // on viewDidAppear in particular, because that is where its sliders receive their delegate.
    if (menuBarViewController) menuBarViewController->viewWillAppear();
    if (menuSlidersViewController) menuSlidersViewController->viewWillAppear();
}

void MenuContainerViewController::viewDidAppear() {
    ViewController::viewDidAppear();
    if (menuBarViewController) menuBarViewController->viewDidAppear();
    if (menuSlidersViewController) menuSlidersViewController->viewDidAppear();
}

void MenuContainerViewController::viewWillDisappear() {
    ViewController::viewWillDisappear();
    if (menuBarViewController) menuBarViewController->viewWillDisappear();
    if (menuSlidersViewController) menuSlidersViewController->viewWillDisappear();
}

// The cast holds because loadView creates a MenuContainerView and nothing else.
MenuContainerView& MenuContainerViewController::containerView() { return static_cast<MenuContainerView&>(*view()); }

void MenuContainerViewController::showSlidersView() {
    // Must come before the rectangle below is chosen: animating open refreshes positioningState,
    // which decides whether the tracked area extends up or down.
    if (menuSlidersViewController) menuSlidersViewController->animateSlidersView(true);
    auto& v = containerView();
    v.slidersViewShown = true;
    const bool upwards = menuSlidersViewController &&
                         menuSlidersViewController->positioningState == MenuSlidersViewController::PositioningState::Upwards;
    // Covers the row and the open plate together, y 167 to 384 downwards or 0 to 217 upwards, so
    // moving the pointer from the row onto the plate does not count as leaving and close it.
    v.slidersPlateTrackingRect = Rect{142, upwards ? 0.0 : 167.0, 401, 217};
    v.updateTrackingAreas();
}

void MenuContainerViewController::hideSlidersView() {
    if (menuSlidersViewController) menuSlidersViewController->animateSlidersView(false);
    auto& v = containerView();
    v.slidersViewShown = false;
    v.slidersPlateTrackingRect = MenuContainerView::kPlateRectClosed;
    v.updateTrackingAreas();
    // Comes after the flag is cleared. If the pointer left the focus area while the plate was
    // open, returnFocusUnlessBusy did nothing, so the bar is asked again here.
    if (menuBarViewController) menuBarViewController->returnFocusIfPointerOutside();
}

// ---- the plate ----------------------------------------------------------------------------------

std::shared_ptr<platform::View> MenuSlidersViewController::loadView() {
    auto plate = std::make_shared<MenuSlidersView>(Rect{kPlateX, 209, kPlateWidth, kPlateHeight});
    if (pullRadiusMark) {
        plate->pullRadiusMark = pullRadiusMark;
        pullRadiusMark->addView(plate);
    }
    // Eight sliders under the eight stage buttons of the row (50 points apart), 140 points long.
    std::array<std::shared_ptr<MenuSlider>*, 8> outlets{&positionPullSlider,    &positionStringSlider,
                                                        &positionGravitySlider, &positionAverageSlider,
                                                        &pressureBufferSlider,  &pressureAverageSlider,
                                                        &rotationAverageSlider, &tiltAverageSlider};
    // The pull slider is two-dimensional: dragged sideways it previews the pull radius.
    for (std::size_t i = 0; i < outlets.size(); ++i) {
        // The last slider (i = 7) runs from x 365.5 to 385.5, which leaves 15.5 points at the
        // right of the 401-point plate, the same as at the left.
        const Rect frame{15.5 + 50.0 * static_cast<double>(i), 22, 20, 140};
        std::shared_ptr<MenuSlider> slider =
            i == 0 ? std::make_shared<MenuSlider2D>(frame) : std::make_shared<MenuSlider>(frame);
        // Both images have one size because the cell places the pressed knob by the size of the
        // normal one.
        slider->setKnobImages(legacyKnobImage({18, 12}, false), legacyKnobImage({18, 12}, true));
        plate->addSubview(slider);
        *outlets[i] = slider;
    }
    return plate;
}

// The pointers do not own the sliders and are null until loadView has run, so callers test each
// one.
std::array<MenuSlider*, 8> MenuSlidersViewController::sliders() const {
    return {positionPullSlider.get(),   positionStringSlider.get(),  positionGravitySlider.get(),
            positionAverageSlider.get(), pressureBufferSlider.get(), pressureAverageSlider.get(),
            rotationAverageSlider.get(), tiltAverageSlider.get()};
}

void MenuSlidersViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setUpSliders();
}

void MenuSlidersViewController::setUpSliders() {
    view()->setFrame(Rect{kPlateX, positioningState == PositioningState::Upwards ? 175.0 : 209.0, kPlateWidth,
                          kPlateHeight});
    // Matched to sliders() by index, so both lists must keep the same order: index 4, for example,
    // gives pressureBufferSlider the type PressureBuffer.
    const MenufunctionalityType kinds[] = {
        MenufunctionalityType::PositionPull,    MenufunctionalityType::PositionString,
        MenufunctionalityType::PositionGravity, MenufunctionalityType::PositionAverage,
        MenufunctionalityType::PressureBuffer,  MenufunctionalityType::PressureAverage,
        MenufunctionalityType::RotationSmooth,  MenufunctionalityType::TiltSmooth};
    const auto all = sliders();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]) all[i]->type = kinds[i];
}

// With no container or no bar the delegate becomes null, and the sliders then move without
// reporting.
void MenuSlidersViewController::viewDidAppear() {
    MenuBarViewController* bar = container ? container->menuBarViewController.get() : nullptr;
    for (auto* slider : sliders())
        if (slider) slider->delegate = bar;
}

void MenuSlidersViewController::updatePositioningState() {
    // Without a window or a screen to compare with, the last direction stays in force.
    if (!container || !container->view()->window() || !activeScreenFrame) return;
    const Rect onScreen = container->view()->convertRectToScreen(container->view()->bounds());
    const Rect screen = activeScreenFrame();
    // Screen y grows upwards, and the container's lower edge is also the lower edge of a plate
    // opened downwards (209 + 175 = 384). With the screen's bottom at 0, a container at -40 opens
    // upwards; one at exactly 0 still opens downwards.
    positioningState = screen.minY() > onScreen.minY() ? PositioningState::Upwards : PositioningState::DownWards;
}

void MenuSlidersViewController::openTowardsTheScreen() {
    // Height 0 is how a finished closing slide leaves the plate. A running slide is left alone
    // because its steps would overwrite the frame set here.
    if (!view() || view()->frame().size.height <= 0 || (animation_ && animation_->isRunning())) return;
    updatePositioningState();
    const bool up = positioningState == PositioningState::Upwards;
    view()->setFrame(Rect{kPlateX, up ? 0.0 : 209.0, kPlateWidth, kPlateHeight});
}

MenuSlidersViewController::~MenuSlidersViewController() {
    if (animation_) animation_->cancel();
}

void MenuSlidersViewController::animateSlidersView(bool show) {
    // Closing keeps the current direction, so the plate folds back towards the edge it opened
    // from.
    if (show) updatePositioningState();
    const bool up = positioningState == PositioningState::Upwards;
    Rect start{kPlateX, 209, kPlateWidth, 0}, end{kPlateX, 209, kPlateWidth, kPlateHeight};
    if (up) {
        start = Rect{kPlateX, 175, kPlateWidth, 0};
        end = Rect{kPlateX, 0, kPlateWidth, kPlateHeight};
    }
    if (!show) std::swap(start, end);
    // Two running slides would both set the plate's frame. The new one begins at its own start
    // rectangle, wherever the stopped one had got to.
    if (animation_) animation_->cancel();
    auto* plate = view();
    plate->setFrame(start);
    plate->setNeedsDisplay();
    animation_ = platform::Animation::start(
        kAnimationDuration, platform::TimingFunction::easeInEaseOut(), [plate, start, end](double t) {
            // Top edge and height change together. Opening upwards at t = 0.5 gives y 87.5 and
            // height 87.5, so the lower edge stays at 175 by the row; downwards, y stays at 209
            // and only the height grows.
            plate->setFrame(Rect{start.minX(), start.minY() + (end.minY() - start.minY()) * t, start.size.width,
                                 start.size.height + (end.size.height - start.size.height) * t});
            plate->layoutSubtreeIfNeeded();
        });
}

}  // namespace nw
