/*
 * Builds the tab's left column and ties its controls to the settings. A typical control has three
 * ties: its action writes the property, a function in refreshers_ shows the property's value when
 * update() runs, and an observer saves after a change. Saving in the observer and not in the
 * action means that a change made elsewhere is saved as well. Three controls go further: Launch on
 * Startup may be refused and is then turned back, Dock Side asks the panel and shows what the
 * settings report, and the reset button reloads the settings from storage.
 */
#include "preferences/V4PrefsOptionsView.h"

#include <cstdio>

#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "panel/controls/PanelControls.h"
#include "panel/main/V4PanelWindowController.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "preferences/LaunchOnStartup.h"
#include "presets/PersistencyManager.h"
#include "settings/SettingsStore.h"

namespace nw {

using namespace platform;

namespace {
constexpr double kOptionsColumnSpacing = 20, kInset = 20;
constexpr double kDockLabelWidth = 78;  // pt, the line labels of "Dock & Window"
}  // namespace

V4PrefsOptionsView::V4PrefsOptionsView(SettingsStore& settings, AppCoordinator& coordinator)
    : settings_(settings), coordinator_(coordinator) {
    // generalSections() creates the controls and fills refreshers_, so it has to run before
    // refresh() and before the note below is written.
    auto left = generalSections();
    auto right = uiSection();
    setBody(std::make_shared<prefs::Columns>(left, right, kOptionsColumnSpacing, kInset, true));
    refresh();
    // The start sets the login item from the stored choice and may have failed (no launcher beside
    // the program): the switch keeps the choice, which every start applies again, and says under
    // it why the next login does otherwise.
    if (ApplicationHost::shared())
        if (const auto refused = LaunchOnStartup::check(settings_.launchOnStartup())) {
            controls_.launchOnStartupRefused->setText(refused->note());
            controls_.launchOnStartupRefused->setHidden(false);
        }
}

V4PrefsOptionsView::~V4PrefsOptionsView() = default;

// Order does not matter here: each function in the list shows a stored value in its own control.
void V4PrefsOptionsView::update() {
    for (const auto& refresh : refreshers_) refresh();
}

void V4PrefsOptionsView::save() { settings_.savePersistedSettings(); }

void V4PrefsOptionsView::redrawOverlay() {
    // Does nothing while there is no overlay.
    if (auto overlay = coordinator_.overlay()) overlay_bridge::redraw(*overlay);
}

// The property is captured by reference and must outlive this view. The refresher holds the box by
// plain pointer, so the caller has to keep the returned box for as long as refreshers_ may run;
// generalSections() stores it in controls_.
std::shared_ptr<Button> V4PrefsOptionsView::checkbox(const std::string& title, Observable<bool>& property,
                                                     std::function<void(bool)> didChange) {
    auto box = Button::makeCheckbox(title, [&property](Button& b) { property.set(b.state() == ControlState::on); });
    refreshers_.push_back([&property, raw = box.get()] { raw->setState(property.get() ? ControlState::on : ControlState::off); });
    // didChange runs from the property and not from the click, so it also covers changes made
    // outside this tab. It has to do the saving, as the click handler just sets the value.
    observe(onChange<bool>(property, [didChange = std::move(didChange)](const bool&, const bool& now) { didChange(now); }));
    return box;
}

// ---- General, Dock & Window -------------------------------------------------------------------

std::shared_ptr<platform::StackView> V4PrefsOptionsView::generalSections() {
    auto& c = controls_;
    auto& s = settings_;
    c.launchOnStartup = checkbox("Launch on Startup", s.launchOnStartupProperty(), [this](bool on) { launchOnStartupDidChange(on); });
    c.launchOnStartupRefused = prefs::caption("");
    c.launchOnStartupRefused->setHidden(true);
    c.deactivateOnEraser = checkbox("Deactivate on Eraser", s.deactivateOnEraserProperty(), [this](bool) { save(); });
    c.autoCollapse = checkbox("Auto-Collapse when Docked", s.v4AutoCollapseProperty(), [this](bool on) { autoCollapseDidChange(on); });

    c.dockSide = SegmentedControl::make({"Left", "Right"}, [this](SegmentedControl& control) {
        // Read before the next line puts the old selection back, or the user's choice would be
        // lost. If no panel takes the request, the control goes on showing the old side.
        const int chosen = control.selectedSegment();
        control.setSelectedSegment(dockSideSelection());  // the panel's state decides what shows
        setDockSideSelection(chosen);
    });
    c.dockSide->setFrameSize(c.dockSide->intrinsicSize());
    c.dockSide->setToolTip("Dock Side");
    refreshers_.push_back([this] { controls_.dockSide->setSelectedSegment(dockSideSelection()); });
    auto dockSideRow = prefs::line({prefs::lineLabel("Dock Side", kDockLabelWidth), c.dockSide});

    // The slider keeps no value of its own to save: it reads and writes the delay through the
    // binding, within 0.2 to 1.5 seconds, and the observer further down saves.
    auto* slider = new PanelSlider(PanelBinding<double>{[this] { return settings_.v4HoverExpandDelay(); },
                                                   [this](double v) { settings_.setV4HoverExpandDelay(v); }},
                                   {0.2, 1.5}, true, true);
    slider->setKeySteps({0.1, 0.5});  // the tenths of a second the value shows
    c.hoverDelaySlider = slider;
    c.hoverDelayValue = prefs::text("", Font::monospacedDigitSystem(11), Color::secondaryLabelColor(), false, 34);
    c.hoverDelayValue->setAlignment(TextAlignment::right);
    refreshers_.push_back([this] {
        char text[16];
        // One decimal is shown, so a delay of 0.86 reads "0.9s" while the setting keeps the exact
        // value. snprintf cuts off a longer text at the buffer's end.
        std::snprintf(text, sizeof text, "%.1fs", settings_.v4HoverExpandDelay());
        controls_.hoverDelayValue->setText(text);
        controls_.hoverDelaySlider->update();
    });
    observe(onChange<double>(s.v4HoverExpandDelayProperty(), [this](const double&, const double&) { save(); }));
    auto hoverDelayRow = prefs::line({prefs::lineLabel("Hover Delay", kDockLabelWidth),
                                      std::make_shared<prefs::FixedSizeView>(Size{150, 24}, slider), c.hoverDelayValue});

    c.rememberPosition = checkbox("Remember Window Position", s.v4RememberPositionProperty(), [this](bool) { save(); });
    c.reset = Button::make("Reset Tools to Defaults", [this](Button&) { resetToolsToDefaults(); });
    c.reset->setFont(Font::system(Font::smallSystemFontSize()));
    c.reset->setBordered(true);

    auto column = prefs::vstack(10, {prefs::heading("General"), c.launchOnStartup, c.launchOnStartupRefused, c.deactivateOnEraser, prefs::gap(8),
                                     prefs::heading("Dock & Window"), c.autoCollapse, dockSideRow, hoverDelayRow,
                                     c.rememberPosition, prefs::gap(4), c.reset, prefs::gap(8), virtualDeviceSection()});
    return column;
}

// Runs for every change of the setting, including the one it causes itself. When switching on is
// refused: the note appears, nothing is saved yet, and a queued step sets the property to false.
// That calls this method a second time with the flag set, which saves the false and returns.
void V4PrefsOptionsView::launchOnStartupDidChange(bool on) {
    auto& note = *controls_.launchOnStartupRefused;
    // Without this branch the turning back would call LaunchOnStartup::set() again, and a success
    // would hide the note that explains the refusal.
    if (turningLaunchOnStartupBack_) {
        save();  // the entry is already as the switch now says
        return;
    }
    // Without a running ApplicationHost the login item is left alone and the choice is simply
    // saved.
    const auto refused = ApplicationHost::shared() ? LaunchOnStartup::set(on) : std::nullopt;
    if (refused) {
        // The switch goes back to what the login does and says why under it.
        note.setText(refused->note());
        note.setHidden(false);
        // Turned back once this change has reached every observer of the setting.
        platform::MainQueue::async([this, alive = std::weak_ptr<bool>(alive_), on] {
            // The tab may have been closed before the queue reached this step.
            if (alive.expired()) return;
            // The flag covers just this one set(). It relies on the observers running inside the
            // call, before the flag is cleared again.
            turningLaunchOnStartupBack_ = true;
            settings_.launchOnStartupProperty().set(!on);
            turningLaunchOnStartupBack_ = false;
            // The box is set directly too, so it shows the turned-back value without waiting for
            // update().
            controls_.launchOnStartup->setState(on ? ControlState::off : ControlState::on);
        });
        return;
    }
    // Clears the note of an earlier refusal once a change has gone through.
    note.setHidden(true);
    save();
}

void V4PrefsOptionsView::autoCollapseDidChange(bool) {
    // The save writes "v4AutoCollapse", which the panel reads back below: the order matters.
    save();
    auto panel = coordinator_.v4PanelController.lock();
    if (!panel) return;
    // Decided from the stored value and not from the argument, so the timer follows the same
    // answer the panel gets from the defaults.
    if (V4PanelWindowController::isAutoCollapseEnabled(settings_.defaults()))
        panel->restartAutoHideTimer(false);
    else
        panel->stopAutoHideTimer();
}

int V4PrefsOptionsView::dockSideSelection() const {
    // Stored sides and segments are one apart: 1 (left) is segment 0 and 2 (right) is segment 1.
    // Anything else gives -1, which leaves both segments unselected.
    switch (settings_.v4DockedSideRaw()) {
    case 1: return 0;
    case 2: return 1;
    default: return -1;
    }
}

void V4PrefsOptionsView::setDockSideSelection(int value) {
    auto panel = coordinator_.v4PanelController.lock();
    if (!panel) return;
    // Expects 0 or 1, as the control delivers them; any value other than 0 docks to the right. The
    // setting is not written here.
    panel->setPanelState(value == 0 ? PanelState::dockedLeft : PanelState::dockedRight);
}

void V4PrefsOptionsView::resetToolsToDefaults() {
    // The order matters: the stored tool settings are reset first, then read into memory, then
    // saved. Saving before the reload would write the old values in memory back over the defaults.
    PersistencyManager::shared().resetToolSettings();
    settings_.loadPersistedSettings();
    save();
}

}  // namespace nw
