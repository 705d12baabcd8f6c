#pragma once
// The pressure-curve popover: three buttons choose the curve kind and switch the pressure map on
// and off at the same time, a tab view shows the chosen kind's editor, and every choice and edit
// goes to the delegate (the bar), which passes it on to the overlay and its own button. The
// controller writes the chosen kind to "pressureMapType" and saves all three curves when the bar
// closes the popover.
//
// DetachedPressureMapViewController is the same controller in a torn-off window, with a close
// button and window dragging by the background.
#include <memory>

#include "legacy/DetachedWindowDragging.h"
#include "legacy/LegacyStoryboard.h"
#include "legacy/MenuButton.h"
#include "legacy/MenuTabView.h"
#include "legacy/PopupContainerView.h"
#include "legacy/BezierMapView.h"
#include "legacy/PressureMapView.h"
#include "settings/PressureMapTransferType.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class PressureMapViewControllerDelegate {
public:
    virtual ~PressureMapViewControllerDelegate() = default;
    // The chosen kind, and whether the pressure map is now on (Enabled) or off.
    virtual void pressureMapTypeSelected(PressureMapTransferType type, MenuButton::ActivationState state) = 0;
    virtual void linearMapDidChange(const BreakpointList& points) = 0;
    virtual void bezierMapDidChange(const BreakpointList& points, const HandleList& handles) = 0;
    virtual void graphMapDidChange(const std::vector<double>& values) = 0;
    // The popover's container asks to be closed.
    virtual void pressureMapPopoverMouseExited() = 0;
};

class PressureMapViewController : public ToolPopoverController,
                                  public MenuButtonDelegate,
                                  public PressureMapViewDelegate,
                                  public PopupContainerViewDelegate {
public:
    static constexpr const char* kPressureMapTypeKey = "pressureMapType";
    static constexpr const char* kPressureMapToggleKey = "pressureMapToggle";
    // The popover's content size (points).
    static constexpr platform::Size kContentSize{224, 270};

    explicit PressureMapViewController(platform::UserDefaults* defaults = nullptr);

    PressureMapViewControllerDelegate* delegate = nullptr;
    void attachBar(MenuBarViewController& menuBar) override;

    // Outlets, made with the view.
    std::shared_ptr<MenuTabView> tabView;
    std::shared_ptr<PopOverButton> linearMapButton, bezierMapButton, drawMapButton;
    std::shared_ptr<LinearMapView> linearTransferView;
    std::shared_ptr<BezierMapView> bezierTransferView;
    std::shared_ptr<GraphMapView> graphTransferView;

    void viewDidLoad() override;
    virtual void setUp();
    virtual void resetMapButtons();
    // The buttons and the tab from "pressureMapToggle" and "pressureMapType".
    virtual void selectStoredMapType();
    virtual void saveAllMaps();
    void loadStateFromDefaults() override { selectStoredMapType(); }

    void didPressMenuButton(MenuButton& sender) override;
    void linearMapDidChange(const BreakpointList& points) override;
    void bezierMapDidChange(const BreakpointList& points, const HandleList& handles) override;
    void graphMapDidChange(const std::vector<double>& values) override;
    void popupContainerViewMouseExited() override;

protected:
    std::shared_ptr<platform::View> loadView() override;
    // Lays the buttons and the editors out in `root`.
    void buildContent(platform::View& root);
    platform::UserDefaults& defaults() const { return *defaults_; }

private:
    platform::UserDefaults* defaults_;
};

class DetachedPressureMapViewController final : public PressureMapViewController {
public:
    using PressureMapViewController::PressureMapViewController;
    DetachedWindowDragging dragging;
    void viewDidLoad() override;
    void didPressMenuButton(MenuButton& sender) override;

protected:
    std::shared_ptr<platform::View> loadView() override;
};

}  // namespace nw
