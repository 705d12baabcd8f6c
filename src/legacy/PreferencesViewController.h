#pragma once
// The older interface's preferences: three pages of a tab view in a small window without a title
// bar, moved by dragging its background.
//
// The first page holds the switches ("launchOnStartup", "deactivateOnEraser",
// "automaticFocusSwitching", "showHelperLines"), the reset of the tool settings and the web-site
// link; the second the appearance, the indicator colour and opacity and the perspective ray
// count; the third thirteen recorders of global shortcuts (a warning about clashing shortcuts is
// shown once, the first time that page is chosen).
//
// The controller reads the stored settings once, when its view loads, and writes every change at
// once into the user defaults under the settings store's own keys, so that the newer preferences
// and the panel edit the same settings. After each write the settings store loads the stored
// values again (as after the bar's writes), so that nothing the store saves later undoes the
// change. What the overlay shows at once goes to the delegate. Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "app/ApplicationHost.h"
#include "legacy/MenuButton.h"
#include "platform/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/TabView.h"
#include "platform/ui/ViewController.h"

namespace nw {

class ApplicationHost;
class OverlayViewController;
class TextField;

namespace platform {
class Button;
class ColorWell;
class PopUpButton;
class Shortcuts;
class ShortcutRecorder;
class Slider;
class UserDefaults;
}  // namespace platform

// What the preferences pass on to the overlay.
class PreferencesViewControllerDelegate {
public:
    virtual ~PreferencesViewControllerDelegate() = default;
    virtual void deactivateOnEraserDidChange(bool deactivate) = 0;
    virtual void helperLinesDidChange() = 0;
    virtual void indicatorColorDidChange(const platform::Color& color) = 0;
    virtual void rayAmountDidChange() = 0;
};

// The overlay controller's side of the preferences: the eraser gate, the indicator colour and
// whole redraws.
class OverlayPreferencesDelegate final : public PreferencesViewControllerDelegate {
public:
    explicit OverlayPreferencesDelegate(std::shared_ptr<OverlayViewController> overlay) : overlay_(std::move(overlay)) {}
    void deactivateOnEraserDidChange(bool deactivate) override;
    void helperLinesDidChange() override;
    void indicatorColorDidChange(const platform::Color& color) override;
    void rayAmountDidChange() override;

private:
    std::shared_ptr<OverlayViewController> overlay_;
};

class PreferencesViewController final : public platform::ViewController,
                                        public platform::TabViewDelegate,
                                        public MenuButtonDelegate {
public:
    static constexpr platform::Size kContentSize{560, 330};
    // The page with the shortcut recorders.
    static constexpr int kShortcutsPage = 2;
    static constexpr const char* kShortcutsWarningShownKey = "afterFirstShortcutsEnter";
    static constexpr const char* kWebsiteURL = ApplicationHost::kWebsiteURL;
    // The ray counts of the ray pop-up, in its order.
    static constexpr std::array<int, 6> kRayCounts{16, 48, 64, 92, 184, 360};

    // A shortcut recorder's place: the name it records and the label beside it.
    struct ShortcutRow {
        std::string_view name;
        const char* label;
    };
    static const std::array<ShortcutRow, 13>& shortcutRows();

    // Over the standard defaults and the shared shortcut component unless given others (tests).
    explicit PreferencesViewController(platform::UserDefaults* defaults = nullptr, platform::Shortcuts* shortcuts = nullptr);
    ~PreferencesViewController() override;

    std::shared_ptr<PreferencesViewControllerDelegate> delegate;
    platform::Color indicatorColor = platform::Color::systemBlue();
    float indicatorAlpha = 1.0f;
    std::shared_ptr<ApplicationHost> appDelegate;

    // ---- outlets (made with the view) ----
    std::shared_ptr<platform::ColorWell> colorWell;
    std::shared_ptr<TextField> numberField;
    std::shared_ptr<platform::Button> launchOnStartupToggle, deactivateOnEraserToggle, autoFocusToggle,
        showHelperLinesToggle;
    std::shared_ptr<platform::TabView> tabView;
    // The recorders' hosts, in the order of shortcutRows().
    std::array<std::shared_ptr<platform::View>, 13> shortcutContainers;
    std::shared_ptr<MenuSmallButton> closeButton;
    std::shared_ptr<platform::PopUpButton> appearanceDropdownMenu, perspectivePointRaysDropdownMenu;
    // The controls without outlets: opacity (0...10), web site and reset.
    std::shared_ptr<platform::Slider> opacitySlider;
    std::shared_ptr<platform::Button> websiteButton, resetSettingsButton;

    // ---- window dragging ----
    std::optional<platform::Point> mouseWindowOffset;
    bool isDragging = false;

    void viewDidLoad() override;
    void setUpControls();
    void selectStoredRayAmount();
    void installShortcutRecorders();
    void embedRecorder(std::shared_ptr<platform::ShortcutRecorder> recorder, platform::View& container);
    platform::ShortcutRecorder* recorder(std::string_view name) const;

    // ---- actions ----
    void didToggleLaunchOnStartup(platform::Button& sender);
    void didToggleDeactivateOnEraser(platform::Button& sender);
    void didToggleAutoFocus(platform::Button& sender);
    void didToggleShowHelperLines(platform::Button& sender);
    void didChangeIndicatorColor(platform::ColorWell& sender);
    // `value` runs from 0 to 10.
    void didChangeIndicatorAlpha(double value);
    void didChangeUIAppearance(platform::PopUpButton& sender);
    void didChangePerspectiveVanishingpointAmount(platform::PopUpButton& sender);
    void didPressWebsiteLinkButton();
    void didPressResetSettingsButton();
    void showShortcutConflictAlert();

    // ---- tabs, close button, dragging ----
    void didSelect(platform::TabView& tabView, platform::TabViewItem& item) override;
    void didPressMenuButton(MenuButton& sender) override;
    void mouseDown(platform::UIEvent& event);
    void mouseDragged(platform::UIEvent& event);
    void mouseUp(platform::UIEvent& event);

    platform::UserDefaults& defaults() const { return *defaults_; }

protected:
    std::shared_ptr<platform::View> loadView() override;

private:
    std::shared_ptr<platform::View> makeGeneralPage(platform::Size size);
    std::shared_ptr<platform::View> makeAppearancePage(platform::Size size);
    std::shared_ptr<platform::View> makeShortcutsPage(platform::Size size);
    // The stored settings changed here: the settings store loads them again.
    void storedSettingsDidChange();
    // The well shows `indicatorColor` at the preferences' own opacity; the overlay gets the same.
    void showIndicatorColor();
    void showOpacity(double alpha);

    platform::UserDefaults* defaults_;
    platform::Shortcuts* shortcuts_;
    std::array<std::shared_ptr<platform::ShortcutRecorder>, 13> recorders_;
};

}  // namespace nw
