#pragma once
// The bar's window content: the container view holds the bar row and the sliders plate.
//
// The container watches the pointer in two areas, both active only while its window is key. The
// focus area covers the bar row with a 20-point margin: leaving it while nothing of the bar is in
// use gives the focus back to the drawing application. The plate area covers the part of the row
// where the plate opens: entering it slides the plate open (downwards, or upwards when the bar
// sits too low on its screen), leaving the open plate closes it. Rectangles are in the container's
// flipped coordinates, the bar row at y 167...217.
#include <array>
#include <memory>
#include <optional>

#include "legacy/MenuSlider.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class MenuBarViewController;
class MenuSlidersViewController;
class PullRadiusMark;

class MenuContainerViewDelegate {
public:
    virtual ~MenuContainerViewDelegate() = default;
    virtual void showSlidersView() = 0;
    virtual void hideSlidersView() = 0;
};

class MenuContainerView final : public platform::View {
public:
    static constexpr platform::Rect kPlateRectClosed{142, 167, 401, 50};

    explicit MenuContainerView(const platform::Rect& frame);
    bool isFlipped() const override { return true; }

    std::shared_ptr<platform::TrackingArea> focusTrackingArea;
    std::optional<platform::Rect> focusTrackingAreaRect;
    std::shared_ptr<platform::TrackingArea> slidersPlateTrackingArea;
    std::optional<platform::Rect> slidersPlateTrackingRect;
    bool slidersViewShown = false;
    MenuContainerViewDelegate* delegate = nullptr;

    void updateTrackingAreas() override;
    void mouseEntered(platform::UIEvent& event) override;
    void mouseExited(platform::UIEvent& event) override;

private:
    void returnFocusUnlessBusy();
};

// The plate: rounded, painted in the background colour.
class MenuSlidersView final : public platform::View {
public:
    explicit MenuSlidersView(const platform::Rect& frame);
    // The pull circle over the plate (under its sliders) while the pull knob is held.
    std::shared_ptr<const PullRadiusMark> pullRadiusMark;
    void draw(const platform::Rect& dirtyRect) override;
};

class MenuContainerViewController final : public platform::ViewController, public MenuContainerViewDelegate {
public:
    // The bar's window size (points): room for the plate above and below the row.
    static constexpr platform::Size kContainerSize{772, 384};

    std::shared_ptr<MenuBarViewController> menuBarViewController;
    std::shared_ptr<MenuSlidersViewController> menuSlidersViewController;

    MenuContainerView& containerView();
    // The bar's and the plate's views live in the container: they appear and disappear with it.
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void showSlidersView() override;
    void hideSlidersView() override;

protected:
    std::shared_ptr<platform::View> loadView() override;
};

class MenuSlidersViewController final : public platform::ViewController {
public:
    enum class PositioningState { DownWards = 0, Upwards = 1 };
    static constexpr double kPlateX = 142, kPlateWidth = 401, kPlateHeight = 175;
    static constexpr double kAnimationDuration = 0.125;  // seconds

    // A running slide is stopped: its timer holds it (and it holds the timer), and each step
    // moves this controller's plate.
    ~MenuSlidersViewController() override;

    PositioningState positioningState = PositioningState::DownWards;
    MenuContainerViewController* container = nullptr;
    std::shared_ptr<MenuSlider> positionPullSlider, positionStringSlider, positionGravitySlider, positionAverageSlider,
        pressureBufferSlider, pressureAverageSlider, rotationAverageSlider, tiltAverageSlider;
    // The screen the plate's direction is judged against (the overlay's active screen).
    std::function<platform::Rect()> activeScreenFrame;
    // The bar's pull circle, drawn over the plate too (given before the view loads).
    std::shared_ptr<PullRadiusMark> pullRadiusMark;

    // The eight sliders in plate order.
    std::array<MenuSlider*, 8> sliders() const;

    void viewDidLoad() override;
    void viewDidAppear() override;
    void setUpSliders();
    void updatePositioningState();
    void animateSlidersView(bool show);
    // The plate shown open (not closed, not sliding) lies again on the side of the row that the
    // active screen has room on: below it, or above it where the bar hangs below the screen's bottom.
    void openTowardsTheScreen();

protected:
    std::shared_ptr<platform::View> loadView() override;

private:
    std::shared_ptr<platform::Animation> animation_;
};

}  // namespace nw
