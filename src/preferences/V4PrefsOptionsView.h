#pragma once
// The Options tab, two columns: on the left "General", "Dock & Window" and the virtual-device
// section "Beta™"; on the right the UI section (appearance, indicator, frame and grid colours and
// opacities, helper lines, ray count). Every control edits a settings property in place and the
// change is saved at once, except the Dock Side, which only asks the panel to dock, and the
// indicator colour and opacity, written straight into the user defaults and handed to the
// overlay. Change observers run for every later change of their value, from here or elsewhere,
// never for the value shown first. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "preferences/PrefsLayout.h"

class QWidget;

namespace nw {

class AppCoordinator;
class SettingsStore;
namespace platform {
class Button;
class ColorWell;
class PopUpButton;
class SegmentedControl;
}  // namespace platform

class V4PrefsOptionsView final : public prefs::TabView {
public:
    static constexpr const char* kInputMonitoringSettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
    // The indicator colour while none is stored (65, 165, 250 of 255).
    static platform::Color accentBlue();

    V4PrefsOptionsView(SettingsStore& settings, AppCoordinator& coordinator);
    ~V4PrefsOptionsView() override;

    // ---- General, Dock & Window ----
    void launchOnStartupDidChange(bool on);
    void autoCollapseDidChange(bool on);
    // 0 Left, 1 Right, -1 none (floating or minimized).
    int dockSideSelection() const;
    void setDockSideSelection(int value);
    void resetToolsToDefaults();

    // ---- Beta™ ----
    void useHIDVirtualDeviceDidChange(bool on);
    void recheckInputMonitoring();
    void openInputMonitoringSettings();
    std::string diagnosticsLogCaption() const;
    void refreshDiagnosticsLogError();
    void revealDiagnosticsLog();
    void relaunchApplication();
    bool inputMonitoringGranted() const { return inputMonitoringGranted_; }
    const std::optional<std::string>& diagnosticsLogError() const { return diagnosticsLogError_; }

    // ---- UI ----
    void applyIndicatorColor();
    void showHelperLinesDidChange();
    // The colour wells' write side: a picked colour.
    void setIndicatorColor(const platform::Color& color);
    void setFrameColor(const platform::Color& color);
    void setGridColor(const platform::Color& color);
    void setRayCount(int rayCount);
    void setAppearance(int mode);
    platform::Color indicatorColor() const;
    platform::Color frameColor() const;
    platform::Color gridColor() const;

    // What the tab shows (tests drive these as a user would).
    struct Controls {
        std::shared_ptr<platform::Button> launchOnStartup, deactivateOnEraser, autoCollapse, rememberPosition, reset;
        std::shared_ptr<platform::SegmentedControl> dockSide;
        QWidget* hoverDelaySlider = nullptr;
        std::shared_ptr<prefs::Text> hoverDelayValue;
        std::shared_ptr<platform::Button> useHIDVirtualDevice, showLog, openSettings, checkAgain, restartToEnable,
            restartToDisable;
        std::shared_ptr<prefs::Text> diagnostics, restartToEnableCaption, namedInputNote, status;
        std::shared_ptr<prefs::Text> launchOnStartupRefused;  // under the switch: why it stays off
        std::shared_ptr<View> inputMonitoringWarning, restartToEnableRow, restartToDisableRow;
        std::shared_ptr<platform::PopUpButton> appearance, rays;
        std::shared_ptr<platform::ColorWell> indicatorWell, frameWell, gridWell;
        QWidget *indicatorOpacity = nullptr, *frameOpacity = nullptr, *gridOpacity = nullptr;
        std::shared_ptr<prefs::Text> indicatorOpacityValue, frameOpacityValue, gridOpacityValue;
        std::shared_ptr<platform::Button> showHelperLines;
    };
    const Controls& controls() const { return controls_; }

protected:
    void update() override;

private:
    std::shared_ptr<platform::StackView> generalSections();
    std::shared_ptr<platform::StackView> virtualDeviceSection();
    std::shared_ptr<platform::StackView> uiSection();
    std::shared_ptr<platform::StackView> colorGroup(const std::string& label, std::shared_ptr<platform::ColorWell>& well,
                                          std::function<void(const platform::Color&)> pick, QWidget*& slider,
                                          std::shared_ptr<prefs::Text>& value, std::function<double()> getOpacity,
                                          std::function<void(double)> setOpacity);
    std::shared_ptr<platform::Button> checkbox(const std::string& title, platform::Observable<bool>& property,
                                               std::function<void(bool)> didChange);
    using ComponentSetter = void (SettingsStore::*)(double);
    void assignComponents(const platform::Color& picked, ComponentSetter red, ComponentSetter green, ComponentSetter blue);
    void save();
    void redrawOverlay();
    void observe(platform::Subscription subscription) { observers_.push_back(std::move(subscription)); }

    SettingsStore& settings_;
    AppCoordinator& coordinator_;
    bool inputMonitoringGranted_ = true;
    std::optional<std::string> diagnosticsLogError_;
    Controls controls_;
    std::vector<std::function<void()>> refreshers_;  // run by update(): each control shows its value
    std::vector<platform::Subscription> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool turningLaunchOnStartupBack_ = false;  // the switch set back to what the login does
};

}  // namespace nw
