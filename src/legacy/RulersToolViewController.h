#pragma once
// The rulers popover of the older bar: five ruler tools (instant, one-point, two-point, bendy,
// circular) as buttons and the magnet slider. It keeps no state of its own: it loads the buttons
// and the slider from the user defaults, writes the chosen tool and the magnet strength back at
// once and tells its delegate (the bar), which switches the overlay's rulers.
//
// DetachedRulersToolViewController is the same popover in a torn-off window, with a close button.
#include <array>
#include <memory>

#include "legacy/DetachedToolViewController.h"
#include "legacy/LegacyStoryboard.h"
#include "legacy/MagnetiserSliderView.h"
#include "legacy/MenuButton.h"
#include "legacy/PopupContainerView.h"
#include "settings/ToolTypes.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class RulersToolViewControllerDelegate {
public:
    virtual ~RulersToolViewControllerDelegate() = default;
    // Enabled: the rulers go on with this tool; Disabled: they go off.
    virtual void rulersToolSelected(RulersToolType tool, MenuButton::ActivationState state) = 0;
    virtual void rulersToolPopoverMouseExited() = 0;
    virtual void rulersMagnetValueChanged(double value) = 0;
};

class RulersToolViewController : public ToolPopoverController,
                                 public MenuButtonDelegate,
                                 public PopupContainerViewDelegate,
                                 public MagnetiserSliderViewDelegate {
public:
    static constexpr const char* kToolTypeKey = "rulersToolType";
    static constexpr const char* kToggleKey = "rulersToggle";
    static constexpr const char* kMagnetKey = "rulersMagnetSlider";
    static constexpr platform::Size kContentSize{260, 96};

    explicit RulersToolViewController(platform::UserDefaults* defaults = nullptr);

    // Outlets, made with the view.
    std::shared_ptr<PopOverButton> instantRulerButton, onePointRulerButton, twoPointRulerButton, bendyRulerButton,
        circularRulerButton;
    std::shared_ptr<MagnetiserSliderView> magnetSliderView;
    RulersToolViewControllerDelegate* delegate = nullptr;  // the bar

    void attachBar(MenuBarViewController& menuBar) override;
    void viewDidLoad() override;
    virtual void setUpControls();
    void loadStateFromDefaults() override;
    void setToolButtonsEnabled(bool enabled) override;

    void didPressMenuButton(MenuButton& sender) override;
    void popupContainerViewMouseExited() override;
    void didChangeMagnetValue(double value) override;

    // The five buttons in the order of the ruler tools (Instant ... Circular).
    std::array<PopOverButton*, 5> toolButtons() const;

    // Lays the buttons and the slider out in `root`.
    void buildContent(platform::View& root);

protected:
    std::shared_ptr<platform::View> loadView() override;
    platform::UserDefaults& defaults() const { return *defaults_; }

private:
    platform::UserDefaults* defaults_;
};

class DetachedRulersToolViewController final : public DetachedToolViewController<RulersToolViewController> {
public:
    using DetachedToolViewController::DetachedToolViewController;
};

}  // namespace nw
