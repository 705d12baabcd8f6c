// The Options tab's virtual-device section ("Beta™") and its UI section.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/OverlayViewController.h"
#include "hid/HIDDiagnosticsLog.h"
#include "panel/controls/PanelControls.h"
#include "panel/main/PanelHost.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/hid/HIDAccess.h"
#include "platform/input/InputBackendSelection.h"
#include "platform/input/InputDeviceAccess.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpenFailureAlert.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/PopUpButton.h"
#include "preferences/V4PrefsOptionsView.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"
#include "settings/ToolTypes.h"

namespace nw {

using namespace platform;

namespace {

constexpr double kUILabelWidth = 70;  // pt, the line labels of the UI section
// The width of a caption beside a small button in the left column (pt).
constexpr double kRowCaptionWidth = 190;
constexpr const char* kVirtualDeviceCaption =
    "Routes the pen through a virtual HID device for the kernel's Wacom driver; smoothing and pressure run in the "
    "device path. Needs a Wacom tablet on USB and access to /dev/hidraw* and /dev/uhid. Takes effect after a "
    "restart; while connecting, lift the pen off the tablet for a moment when asked. The pen becomes live a few "
    "seconds after connecting.";

// A folder as the user reads it: the home folder written "~".
std::string displayedPath(const std::filesystem::path& folder) {
    const std::string path = folder.string();
    const char* home = std::getenv("HOME");
    const std::string prefix = home && *home ? std::string(home) : std::string();
    if (!prefix.empty() && prefix != "/" && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path[prefix.size()] == '/')
        return "~" + path.substr(prefix.size());
    return path;
}

// A warning orange that keeps 4.5:1 against the window in both appearances.
Color orange() { return Color::dynamic(Color::sRGB(0.6, 0.3, 0.0), Color::sRGB(1.0, 0.7, 0.3)); }
Color green() { return Color::sRGB(0.204, 0.78, 0.349); }

std::shared_ptr<Button> smallButton(const std::string& title, std::function<void()> action) {
    auto b = Button::make(title, [action = std::move(action)](Button&) { action(); });
    b->setFont(Font::system(Font::smallSystemFontSize()));
    return b;
}

// The road the program's start named (its name: "evdev", "hidraw", "simulated"), empty where
// the preference chose it; and how it was named, as the user typed it ("--input=evdev").
std::string namedInputRoad() {
    const auto installed = platform::installedInputBackend();
    if (installed.namedBy.empty()) return {};
    return installed.selected.substr(0, installed.selected.find(':'));
}
std::string namedInputOption() {
    const auto installed = platform::installedInputBackend();
    return installed.namedBy + "=" + namedInputRoad();
}

bool phaseRuns(HIDVirtualDevicePhase phase) {
    return phase == HIDVirtualDevicePhase::connecting || phase == HIDVirtualDevicePhase::active;
}

std::string percent(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", value * 100);
    return text;
}

}  // namespace

Color V4PrefsOptionsView::accentBlue() { return Color::calibratedRGB(65.0 / 255.0, 165.0 / 255.0, 250.0 / 255.0, 1.0); }

// ---- Beta™ ------------------------------------------------------------------------------------

std::shared_ptr<platform::StackView> V4PrefsOptionsView::virtualDeviceSection() {
    auto& c = controls_;
    c.useHIDVirtualDevice = checkbox("Use HID Virtual Device", settings_.useHIDVirtualDeviceProperty(),
                                     [this](bool on) { useHIDVirtualDeviceDidChange(on); });
    c.diagnostics = prefs::text("", Font::system(10), Color::secondaryLabelColor(), true, kRowCaptionWidth);
    c.showLog = smallButton("Show Log", [this] { revealDiagnosticsLog(); });
    auto diagnosticsRow = prefs::line({c.diagnostics, c.showLog});

    auto symbol = std::make_shared<prefs::SymbolView>("exclamationmark.triangle.fill", 14, orange());
    c.openSettings = smallButton("Open System Settings", [this] { openInputMonitoringSettings(); });
    c.checkAgain = smallButton("Check again", [this] { recheckInputMonitoring(); });
    // This desktop has no settings pane for the permission: the text names the udev rule and
    // the group, and there is nothing for "Open System Settings" to open.
    c.openSettings->setHidden(true);
    c.inputMonitoringWarning = prefs::vstack(
        6, {prefs::line({symbol, prefs::text(InputDeviceAccess::guidance(), Font::system(10), Color::labelColor(), true,
                                             kRowCaptionWidth + 60)}),
            prefs::line({c.openSettings, c.checkAgain})});

    c.restartToEnableCaption = prefs::text("Takes effect after a restart.", prefs::captionFont(),
                                           Color::secondaryLabelColor(), true, kRowCaptionWidth - 60);
    c.restartToEnable = smallButton("Restart Nibwise now", [this] { relaunchApplication(); });
    c.restartToEnableRow = prefs::line({c.restartToEnableCaption, c.restartToEnable});
    c.restartToDisable = smallButton("Restart Nibwise now", [this] { relaunchApplication(); });
    c.restartToDisableRow = prefs::line({prefs::text("Switches back to standard mode after a restart.", prefs::captionFont(),
                                                     Color::secondaryLabelColor(), true, kRowCaptionWidth - 60),
                                         c.restartToDisable});
    c.namedInputNote = prefs::text("", prefs::captionFont(), Color::secondaryLabelColor(), true, kRowCaptionWidth);
    c.status = prefs::text("", Font::system(10), Color::secondaryLabelColor(), true);

    refreshers_.push_back([this] {
        auto& c = controls_;
        const bool on = settings_.useHIDVirtualDevice();
        const auto phase = settings_.hidVirtualDevicePhase();
        c.diagnostics->setText(diagnosticsLogCaption());
        c.diagnostics->setColor(diagnosticsLogError_ ? orange() : Color::secondaryLabelColor());
        // Missing rights stop the tablet on every road, not only the virtual device's.
        c.inputMonitoringWarning->setHidden(inputMonitoringGranted_);
        // A road named at start (--input, NW_INPUT) wins over this choice, and a restart keeps
        // it: where it is not the road the choice asks for, a restart would change nothing, and
        // the line says so in place of the button.
        const std::string named = namedInputRoad();
        const bool toEnable = on && inputMonitoringGranted_ && !phaseRuns(phase);
        const bool toDisable = !on && phaseRuns(phase);
        const bool enableBlocked = toEnable && !named.empty() && named != "hidraw";
        const bool disableBlocked = toDisable && named == "hidraw";
        c.restartToEnableRow->setHidden(!toEnable || enableBlocked);
        c.restartToEnableCaption->setText(phase == HIDVirtualDevicePhase::fallback ? "Restart to try again."
                                                                                   : "Takes effect after a restart.");
        c.restartToDisableRow->setHidden(!toDisable || disableBlocked);
        c.namedInputNote->setHidden(!enableBlocked && !disableBlocked);
        if (enableBlocked || disableBlocked)
            c.namedInputNote->setText("Started with " + namedInputOption() +
                                      ", which a restart keeps: start Nibwise without it " +
                                      (enableBlocked ? "to use the HID virtual device." : "to switch back to standard mode."));
        const auto& status = settings_.hidVirtualDeviceStatus();
        c.status->setText(status);
        c.status->setColor(phase == HIDVirtualDevicePhase::active ? green() : orange());
        c.status->setHidden(status.empty());
    });
    // Each time the section is shown: the permission and the log's last error are read afresh.
    recheckInputMonitoring();
    refreshDiagnosticsLogError();

    return prefs::vstack(10, {prefs::heading("Beta\u2122"), c.useHIDVirtualDevice, prefs::caption(kVirtualDeviceCaption),
                              diagnosticsRow, c.inputMonitoringWarning, c.restartToEnableRow, c.restartToDisableRow,
                              c.namedInputNote, c.status});
}

void V4PrefsOptionsView::useHIDVirtualDeviceDidChange(bool on) {
    save();  // stored for the next start; the running model does not change
    if (!on) return;
    recheckInputMonitoring();
    if (!inputMonitoringGranted_) (void)hid::HIDAccess::request();  // the warning stays until the next check
}

void V4PrefsOptionsView::recheckInputMonitoring() {
    inputMonitoringGranted_ = hid::HIDAccess::check() == hid::AccessStatus::granted;
    setNeedsUpdate();
}

void V4PrefsOptionsView::openInputMonitoringSettings() { (void)Workspace::shared().openURL(kInputMonitoringSettingsURL); }

std::string V4PrefsOptionsView::diagnosticsLogCaption() const {
    if (!diagnosticsLogError_)
        return "A diagnostics log is kept in " + isolatedName(displayedPath(HIDDiagnosticsLog::directory())) +
               ". Please attach it when reporting a problem.";
    return "The diagnostics log could not be written (" + *diagnosticsLogError_ + "). Check free disk space.";
}

void V4PrefsOptionsView::refreshDiagnosticsLogError() {
    diagnosticsLogError_ = HIDDiagnosticsLog::shared().lastError();  // waits for the log's queue
    setNeedsUpdate();
}

void V4PrefsOptionsView::revealDiagnosticsLog() {
    const auto folder = HIDDiagnosticsLog::directory();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto current = HIDDiagnosticsLog::shared().currentURL();
    (void)Workspace::shared().revealFile((current ? *current : folder).string(), showOpenFailure);
}

void V4PrefsOptionsView::relaunchApplication() {
    // The program is started again by its own path with the options it was started with (the
    // input it was told to use among them), through no shell; the new instance takes over once
    // this one has terminated normally.
    const auto started = restartProgram(Bundle::main().executablePath, Bundle::launchArguments());
    if (!started.started()) {
        Log::error("[Prefs] Relaunch-Helper konnte nicht starten: " + started.error + " — App bleibt offen");
        return;
    }
    if (auto& terminate = PanelHost::shared().terminate) terminate();
}

// ---- UI ---------------------------------------------------------------------------------------

std::shared_ptr<platform::StackView> V4PrefsOptionsView::colorGroup(const std::string& label, std::shared_ptr<ColorWell>& well,
                                                          std::function<void(const Color&)> pick, QWidget*& slider,
                                                          std::shared_ptr<prefs::Text>& value,
                                                          std::function<double()> getOpacity,
                                                          std::function<void(double)> setOpacity) {
    well = std::make_shared<ColorWell>(Rect{0, 0, 32, 24});
    well->setSupportsAlpha(false);  // the opacity has its own slider
    well->setAction([pick = std::move(pick)](ColorWell& w) { pick(w.color()); });
    auto colorRow = prefs::line({prefs::text(label, prefs::calloutFont(), Color::labelColor(), false, kUILabelWidth), well,
                                 std::make_shared<Spacer>()});
    auto* s = new PanelSlider(PanelBinding<double>{getOpacity, [setOpacity](double v) { setOpacity(v); }}, {0.1, 1.0}, true, true);
    s->setKeySteps({0.01, 0.1});  // the percent the value shows
    slider = s;
    value = prefs::text("", Font::monospacedDigitSystem(11), Color::secondaryLabelColor(), false, 34);
    value->setAlignment(TextAlignment::right);
    refreshers_.push_back([s, raw = value.get(), getOpacity] {
        raw->setText(percent(getOpacity()));
        s->update();
    });
    auto opacityRow = prefs::line({prefs::lineLabel("Opacity", kUILabelWidth),
                                   std::make_shared<prefs::FixedSizeView>(Size{140, 24}, s), value});
    auto group = prefs::vstack(5, {colorRow, opacityRow});
    // The colour panel leaves the well and its opacity in sight while the user chooses.
    well->setPanelKeepsClear(group);
    return group;
}

std::shared_ptr<platform::StackView> V4PrefsOptionsView::uiSection() {
    auto& c = controls_;
    auto& s = settings_;
    c.appearance = std::make_shared<PopUpButton>();
    c.appearance->addItem("System", 0);
    c.appearance->addItem("Light", 2);
    c.appearance->addItem("Dark", 1);
    c.appearance->setAction([this](PopUpButton& p) { setAppearance(p.selectedTag()); });
    refreshers_.push_back([this] {
        const int index = controls_.appearance->indexOfItemWithTag(int(settings_.skinMode()));
        controls_.appearance->selectItemAtIndex(index);
    });
    auto appearanceRow = prefs::line({prefs::lineLabel("Appearance", kUILabelWidth), c.appearance});

    auto indicator = colorGroup(
        "Indicator", c.indicatorWell, [this](const Color& color) { setIndicatorColor(color); }, c.indicatorOpacity,
        c.indicatorOpacityValue, [this] { return settings_.indicatorAlpha(); },
        [this](double v) { settings_.setIndicatorAlpha(v); });
    auto frame = colorGroup(
        "Frame", c.frameWell, [this](const Color& color) { setFrameColor(color); }, c.frameOpacity, c.frameOpacityValue,
        [this] { return settings_.frameAlpha(); }, [this](double v) { settings_.setFrameAlpha(v); });
    auto grid = colorGroup(
        "Grid", c.gridWell, [this](const Color& color) { setGridColor(color); }, c.gridOpacity, c.gridOpacityValue,
        [this] { return settings_.gridOpacity(); }, [this](double v) { settings_.setGridOpacity(v); });
    refreshers_.push_back([this] {
        controls_.indicatorWell->setColor(indicatorColor());
        controls_.frameWell->setColor(frameColor());
        controls_.gridWell->setColor(gridColor());
    });
    // Colour and opacity of the indicator go to the defaults and the overlay on every change.
    observe(onChange<std::optional<IndicatorColor>>(s.indicatorColorProperty(),
                                                    [this](const auto&, const auto&) { applyIndicatorColor(); }));
    observe(onChange<double>(s.indicatorAlphaProperty(), [this](const double&, const double&) { applyIndicatorColor(); }));
    observe(onChange<double>(s.frameAlphaProperty(), [this](const double&, const double&) { save(); }));
    observe(onChange<double>(s.gridOpacityProperty(), [this](const double&, const double&) { save(); }));

    c.showHelperLines = checkbox("Show Helper Lines", s.showHelperLinesProperty(), [this](bool) { showHelperLinesDidChange(); });
    c.rays = std::make_shared<PopUpButton>(Rect{0, 0, 80, 24});
    for (auto count : allRayCounts) c.rays->addItem(std::to_string(int(count)), int(count));
    c.rays->setAction([this](PopUpButton& p) { setRayCount(p.selectedTag()); });
    refreshers_.push_back([this] {
        const int shown = int(nearestRayCount(settings_.perspectiveRayAmount()));
        controls_.rays->selectItemAtIndex(controls_.rays->indexOfItemWithTag(shown));
    });
    // The menu keeps its 80 pt inside a holder of that size.
    auto raysHolder = std::make_shared<prefs::FixedSizeView>(Size{80, 24});
    raysHolder->addSubview(c.rays);
    auto raysRow = prefs::line({prefs::lineLabel("Rays", kUILabelWidth), raysHolder});
    auto helper = prefs::vstack(
        10, {prefs::gap(8), prefs::heading("Helper Lines"), c.showHelperLines, raysRow,
             prefs::caption("Number of guide rays drawn from a vanishing point. Applies to Perspective and the VP Ruler.")});

    return prefs::vstack(10, {prefs::heading("UI"), appearanceRow, prefs::gap(8), prefs::heading("Indicators"), indicator,
                              frame, grid, helper});
}

Color V4PrefsOptionsView::indicatorColor() const {
    if (const auto& stored = settings_.indicatorColor())
        return Color::calibratedRGB(stored->red, stored->green, stored->blue, stored->alpha);
    return accentBlue();
}

Color V4PrefsOptionsView::frameColor() const {
    return Color::sRGB(settings_.frameColorR(), settings_.frameColorG(), settings_.frameColorB(), 1);
}

Color V4PrefsOptionsView::gridColor() const {
    return Color::sRGB(settings_.gridColorR(), settings_.gridColorG(), settings_.gridColorB(), 1);
}

void V4PrefsOptionsView::setIndicatorColor(const Color& color) {
    const auto rgb = color.usingColorSpace(ColorSpace::calibratedRGB);
    if (!rgb) return;
    settings_.setIndicatorColor(
        ArchivedColor::calibratedRGB(rgb->redComponent(), rgb->greenComponent(), rgb->blueComponent(), rgb->alphaComponent()));
}

void V4PrefsOptionsView::applyIndicatorColor() {
    const Color color = indicatorColor();
    const double alpha = settings_.indicatorAlpha();
    // The whole colour is stored, not the one shown with the opacity; the opacity apart.
    auto& defaults = settings_.defaults();
    defaults.set("indicatorColor",
                 archiveSetting(ArchivedColor::calibratedRGB(color.redComponent(), color.greenComponent(),
                                                             color.blueComponent(), color.alphaComponent())));
    defaults.setDouble("indicatorAlpha", alpha);
    if (auto overlay = coordinator_.overlay()) overlay->setIndicatorColor(color.withAlphaComponent(alpha));
}

void V4PrefsOptionsView::assignComponents(const Color& picked, ComponentSetter red, ComponentSetter green,
                                          ComponentSetter blue) {
    // The components are taken in the device RGB space; a colour without that form changes none.
    if (auto rgb = picked.usingColorSpace(ColorSpace::deviceRGB)) {
        (settings_.*red)(rgb->redComponent());
        (settings_.*green)(rgb->greenComponent());
        (settings_.*blue)(rgb->blueComponent());
    }
    save();
}

void V4PrefsOptionsView::setFrameColor(const Color& picked) {
    assignComponents(picked, &SettingsStore::setFrameColorR, &SettingsStore::setFrameColorG, &SettingsStore::setFrameColorB);
}

void V4PrefsOptionsView::setGridColor(const Color& picked) {
    assignComponents(picked, &SettingsStore::setGridColorR, &SettingsStore::setGridColorG, &SettingsStore::setGridColorB);
}

void V4PrefsOptionsView::showHelperLinesDidChange() {
    save();
    redrawOverlay();
}

void V4PrefsOptionsView::setRayCount(int rayCount) {
    if (rayCount != settings_.perspectiveRayAmount()) settings_.setPerspectiveRayAmount(rayCount);
    save();
    coordinator_.algorithmState.syncFromSettings(settings_);
    redrawOverlay();
}

void V4PrefsOptionsView::setAppearance(int mode) {
    if (mode != settings_.skinMode()) settings_.setSkinMode(mode);
    save();
    if (auto delegate = ApplicationHost::shared()) delegate->applyAppearance(mode);
}

}  // namespace nw
