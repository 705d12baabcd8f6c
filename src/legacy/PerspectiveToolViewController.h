#pragma once
// The perspective popover of the older bar: four tools (precise angles, one-, two- and
// three-point perspective), one tab each, and the magnet slider. The precise-angles tab edits the
// set of angles with six toggleable angle boxes, shows it in a preview and offers seven preset
// sets as tiles; the perspective tabs place the vanishing points by number, as offsets from the
// centre of the active screen.
//
// The popover keeps no state of its own: it loads its controls from the user defaults, writes
// every change back at once and tells its delegate (the bar), which moves the overlay's points and
// switches its tools. DetachedPerspectiveToolViewController is the same popover in a torn-off
// window, with a close button.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "legacy/DetachedToolViewController.h"
#include "legacy/GridRulersViewDefault.h"
#include "legacy/LegacyStoryboard.h"
#include "legacy/MagnetiserSliderView.h"
#include "legacy/MenuButton.h"
#include "legacy/MenuTabView.h"
#include "legacy/PerspectivePointView.h"
#include "legacy/PopupContainerView.h"
#include "legacy/PreciseAnglesDisplayView.h"
#include "legacy/ToggleableNumberBox.h"
#include "settings/Angle.h"
#include "settings/ToolTypes.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class PerspectiveToolViewControllerDelegate {
public:
    virtual ~PerspectiveToolViewControllerDelegate() = default;
    // Enabled: the perspective tools go on with this tool; Disabled: they go off.
    virtual void perspectiveToolSelected(PerspectiveToolType tool, MenuButton::ActivationState state) = 0;
    virtual void perspectiveToolPopoverMouseExited() = 0;
    virtual void perspectiveMagnetValueChanged(double value) = 0;
    // The popover's working set itself (the same objects), after an edit of the user's.
    virtual void preciseAnglesChanged(const AngleList& angles) = 0;
    // The same, as the popover shows the stored set again (opening, a reload): nothing was edited.
    virtual void preciseAnglesShown(const AngleList& angles) = 0;
    // Points in the overlay view's coordinates.
    virtual void onePointVanishingPointMoved(platform::Point to, bool isDragging) = 0;
    virtual void twoPointVanishingPointMoved(platform::Point to, int index, bool isDragging) = 0;
    virtual void threePointVanishingPointMoved(platform::Point to, int index, bool isDragging) = 0;
    virtual void onePointVanishingPointHighlighted(MenuButton::InteractionState interaction,
                                                   MenuButton::ActivationState activation) = 0;
    virtual void twoPointVanishingPointHighlighted(MenuButton::InteractionState interaction,
                                                   MenuButton::ActivationState activation, int index) = 0;
    virtual void threePointVanishingPointHighlighted(MenuButton::InteractionState interaction,
                                                     MenuButton::ActivationState activation, int index) = 0;
};

class PerspectiveToolViewController : public ToolPopoverController,
                                      public MenuButtonDelegate,
                                      public PerspectivePointViewDelegate,
                                      public MagnetiserSliderViewDelegate,
                                      public PopupContainerViewDelegate,
                                      public ToggleableNumberBoxDelegate,
                                      public GridRulersViewDefaultDelegate {
public:
    static constexpr const char* kToolTypeKey = "perspectiveToolType";
    static constexpr const char* kToggleKey = "perspectiveToggle";
    static constexpr const char* kMagnetKey = "perspectiveMagnetSlider";
    static constexpr const char* kPreciseAnglesKey = "perspectivePreciseAnglesData";
    static constexpr const char* kPointKeys[3] = {"perspectiveOnePointData", "perspectiveTwoPointData",
                                                  "perspectiveThreePointData"};
    static constexpr platform::Size kContentSize{300, 246};

    explicit PerspectiveToolViewController(platform::UserDefaults* defaults = nullptr);

    // Outlets, made with the view.
    std::shared_ptr<MenuTabView> tabView;
    std::shared_ptr<PopOverButton> preciseAnglesButton, onePointPerspectiveButton, twoPointPerspectiveButton,
        threePointPerspectiveButton;
    std::shared_ptr<PerspectivePointView> onePointPerspectivePointView_1;
    std::shared_ptr<PerspectivePointView> twoPointPerspectivePointView_1, twoPointPerspectivePointView_2;
    std::shared_ptr<PerspectivePointView> threePointPerspectivePointView_1, threePointPerspectivePointView_2,
        threePointPerspectivePointView_3;
    std::array<std::shared_ptr<ToggleableNumberBox>, 6> box;
    std::optional<std::vector<ToggleableNumberBox*>> boxes;
    std::shared_ptr<PreciseAnglesDisplayView> rulersView;
    std::array<std::shared_ptr<GridRulersViewDefault>, GridRulersViewDefault::kPresetCount> defaultTile;
    std::optional<std::vector<GridRulersViewDefault*>> defaults;
    std::shared_ptr<MagnetiserSliderView> magnetSliderView;
    PerspectiveToolViewControllerDelegate* delegate = nullptr;  // the bar

    void attachBar(MenuBarViewController& menuBar) override;
    void viewDidLoad() override;

    virtual void setUpControls();
    virtual void setUpPreciseAnglesTab();
    virtual void setUpOnePointTab();
    virtual void setUpTwoPointTab();
    virtual void setUpThreePointTab();
    virtual void resetToolButtons();
    void loadStateFromDefaults() override;
    virtual void showAngles(const AngleList& angles);
    virtual void saveAngles();
    virtual void loadOnePointPerspective();
    virtual void loadTwoPointPerspective();
    virtual void loadThreePointPerspective();
    void setToolButtonsEnabled(bool enabled) override;

    void didPressMenuButton(MenuButton& sender) override;
    void perspectivePointView(PerspectivePointView& sender, double x, double y, bool isDragging) override;
    void perspectivePointView(PerspectivePointView& sender, MenuButton::InteractionState interaction,
                              MenuButton::ActivationState activation) override;
    void didChangeMagnetValue(double value) override;
    void popupContainerViewMouseExited() override;
    void didChangeValue(std::optional<double> value, ToggleableNumberBox& sender) override;
    void didChangeState(GridRulersAngleState state, ToggleableNumberBox& sender) override;
    void didSelectDefault(GridRulersViewDefault& tile) override;

    // The four buttons in the order of the tools (precise angles ... three-point).
    std::array<PopOverButton*, 4> toolButtons() const;
    // The decimal form of an angle in the boxes: shortest round trip, always with a fraction.
    static std::string angleText(double degrees);

    // Lays the buttons, the tabs and the slider out in `root`.
    void buildContent(platform::View& root);

protected:
    std::shared_ptr<platform::View> loadView() override;
    platform::UserDefaults& userDefaults() const { return *defaults_; }

private:
    void loadStoredAngles();
    void loadTab(int tool);
    // Fills the editors of a tool from its stored points (point k to editor k).
    void loadPoints(const char* key, const std::vector<PerspectivePointView*>& editors);
    // The tool (1...3) and the point index of an editor.
    std::optional<std::pair<int, int>> editorPlace(const PerspectivePointView& editor) const;
    std::optional<int> boxIndex(const ToggleableNumberBox& sender) const;

    platform::UserDefaults* defaults_;
    // The stored set is being shown: what the boxes report while it is, is no edit.
    bool showingStoredAngles_ = false;
};

class DetachedPerspectiveToolViewController final : public DetachedToolViewController<PerspectiveToolViewController> {
public:
    using DetachedToolViewController::DetachedToolViewController;
};

}  // namespace nw
