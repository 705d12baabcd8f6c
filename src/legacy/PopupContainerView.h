#pragma once
// The outer shells of the older interface's popovers and windows.
//
// PopupContainerView is the root view of a tool popover: painted in the interface's background
// colour, watching the pointer in an area that reaches 100 points beyond its edges, and asking its
// delegate (the popover's controller) to close the popover when the pointer has left. The
// subclasses decide when leaving counts: MenuPopupContainerView (and GridRulersContainerView) not
// while a press that began inside is under way - a drag on the background is how a popover is
// torn off - but a press ending outside does; PresetContainerView at every exit.
//
// PopupContainerViewDetached is the root view of a torn-off tool window: it gives the focus back
// to the drawing application when the pointer leaves it, unless the window is being dragged.
// MenuBarView is the root view of the bar row. Main thread only.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace nw {

class PullRadiusMark;

class PopupContainerViewDelegate {
public:
    virtual ~PopupContainerViewDelegate() = default;
    // The pointer has left the container while no drag was under way, or a click ended outside it.
    virtual void popupContainerViewMouseExited() = 0;
};

class PopupContainerView : public platform::View {
public:
    // How far the tracked area reaches beyond the container's frame (points).
    static constexpr double kTrackingOutset = 100;

    explicit PopupContainerView(const platform::Rect& frame);

    PopupContainerViewDelegate* delegate = nullptr;
    const std::shared_ptr<platform::TrackingArea>& trackingArea() const { return trackingArea_; }

    // Paints the container (and, when it sits in a frame view, that view) in the background colour.
    void applyBackground();
    void layout() override;
    void updateTrackingAreas() override;

private:
    std::shared_ptr<platform::TrackingArea> trackingArea_;
};

class MenuPopupContainerView : public PopupContainerView {
public:
    using PopupContainerView::PopupContainerView;
    bool isDragging = false;
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    void mouseExited(platform::UIEvent& event) override;
};

class GridRulersContainerView final : public MenuPopupContainerView {
public:
    using MenuPopupContainerView::MenuPopupContainerView;
};

class PresetContainerView : public PopupContainerView {
public:
    using PopupContainerView::PopupContainerView;
    void mouseExited(platform::UIEvent& event) override;
};

class PopupContainerViewDetached final : public platform::View {
public:
    explicit PopupContainerViewDetached(const platform::Rect& frame);
    const std::shared_ptr<platform::TrackingArea>& trackingArea() const { return trackingArea_; }
    platform::Rect trackingAreaRect;
    // Re-installs the tracking area on the current frame after every layout pass.
    void layout() override;
    void updateTrackingAreas() override;
    void mouseExited(platform::UIEvent& event) override;
    void viewDidMoveToWindow() override;

    // Presses, drags and releases on the background go to the window's controller.
    std::function<void(platform::UIEvent&)> onMouseDown, onMouseDragged, onMouseUp, onMouseMoved;
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;

private:
    std::shared_ptr<platform::TrackingArea> trackingArea_;
};

// The bar row's root view: flipped, rounded, painted in the background colour, with one fixed
// tracking rectangle (the band where the sliders plate opens).
class MenuBarView final : public platform::View {
public:
    static constexpr platform::Rect kTrackingAreaRect{142, 167, 401, 50};
    explicit MenuBarView(const platform::Rect& frame);
    bool isFlipped() const override { return true; }
    void updateTrackingAreas() override;
    const std::shared_ptr<platform::TrackingArea>& trackingArea() const { return trackingArea_; }

    // Presses, drags and releases that reach the bar's background go to its controller.
    std::function<void(platform::UIEvent&)> onMouseDown, onMouseDragged, onMouseUp, onMouseMoved;
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    void mouseMoved(platform::UIEvent& event) override;
    bool mouseDownCanMoveWindow() const override { return false; }
    // The pull circle over the row while the pull knob is held.
    std::shared_ptr<const PullRadiusMark> pullRadiusMark;
    void draw(const platform::Rect& dirtyRect) override;

private:
    std::shared_ptr<platform::TrackingArea> trackingArea_;
};

}  // namespace nw
