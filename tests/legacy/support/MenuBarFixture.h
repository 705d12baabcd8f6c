#pragma once
// The older menu bar as the program shows it: the application delegate with the shared
// coordinator and settings, an overlay controller over its own event system, and the bar's window
// made from the stored settings, on one fake 1440 x 900 screen with a 25-point menu bar, on the
// manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/AppCoordinator.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "engine/ProxyGateState.h"
#include "legacy/LegacyMenuBar.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "settings/SettingsStore.h"
#include "LegacyFixture.h"
#include "startup/AppDelegate.h"
#include "support/ManualTime.h"
#include "support/TempDefaults.h"

namespace nw::test {

class MenuBarFixture : public ::testing::Test {
protected:
    MenuBarFixture() {
        ensureQtApplication();
        // The program as installed, its login item's launcher beside it ("Launch on Startup").
        const std::filesystem::path bin = std::filesystem::path(temp.configHome()) / "bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin / "nwlauncher") << "#!/bin/sh\n";
        std::filesystem::permissions(bin / "nwlauncher", std::filesystem::perms::owner_all);
        platform::Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", (bin / "nibwise").string()});
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"}});
        platform::UIEvent::simulateMouseLocation(platform::Point{1400, 20});
        platform::UIEvent::simulatePressedMouseButtons(0u);
        ProxyGateState::shared().setFlag(&ProxyGateState::tapEnabled, true);
        settings().loadPersistedSettings();
        delegate = std::make_shared<AppDelegate>();
        AppDelegate::setApplicationDelegate(delegate);
        overlay = std::make_shared<OverlayViewController>(&AppCoordinator::shared(), &events);
        delegate->overlayViewController = overlay;
        AppCoordinator::shared().overlayViewController = overlay;
        (void)overlay->view();
        overlay->systemActions().terminateApplication = [this] { ++terminations; };
        overlay->systemActions().openURL = [](const std::string&) { return true; };
    }
    ~MenuBarFixture() override {
        if (menuBar.window) menuBar.window->orderOut();
        menuBar = {};
        delegate->menuViewController.reset();
        AppDelegate::setApplicationDelegate(nullptr);
        platform::MainQueue::drain();
        platform::UIEvent::simulateMouseLocation(std::nullopt);
        platform::UIEvent::simulatePressedMouseButtons(std::nullopt);
        platform::FakeScreens::uninstall();
        platform::Bundle::setMain(previousBundle_);
    }

    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    static SettingsStore& settings() { return AppCoordinator::shared().settings; }

    // Builds the bar and shows it (it applies the stored settings as it appears).
    MenuBarViewController& show() {
        menuBar = makeLegacyMenuBar(&defaults());
        menuBar.show();
        settle();
        return *menuBar.bar;
    }
    void settle() {
        platform::MainQueue::drain();
        time.advance(1.0);
        platform::MainQueue::drain();
    }
    MenuBarViewController& bar() { return *menuBar.bar; }
    OverlayView& overlayView() { return overlay->overlayView(); }
    GuideTools& tools() { return *overlay_bridge::guideTools(*overlay); }
    bool tapEnabled() { return overlay_bridge::eventTapEnabled(*overlay); }

    platform::BundleInfo previousBundle_ = platform::Bundle::main();
    TempDefaults temp;
    ManualTime time;
    platform::EventSystem events;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<OverlayViewController> overlay;
    LegacyMenuBar menuBar;
    int terminations = 0;
};

}  // namespace nw::test
