#pragma once
// A panel over its own settings and defaults on one fake 1440 x 900 screen (visible frame
// 0, 0, 1440, 875), on the manual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <memory>

#include "overlay/support/QtTestApplication.h"
#include "panel/main/MainPanelView.h"
#include "panel/main/PanelHost.h"
#include "panel/main/V4PanelWindowController.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "settings/SettingsStore.h"
#include "recording/RecordingEngine.h"
#include "support/ManualTime.h"
#include "support/TempDataHome.h"
#include "support/TempDefaults.h"

namespace nw::test {

class PanelFixture : public ::testing::Test {
protected:
    static constexpr platform::Rect kVisible{0, 0, 1440, 875};

    PanelFixture() {
        ensureQtApplication();
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, kVisible, 1, "Main"}});
        platform::UIEvent::simulateMouseLocation(platform::Point{720, 450});
        platform::UIEvent::simulatePressedMouseButtons(0u);
        PanelHost::shared() = PanelHost{};
        settings = std::make_unique<SettingsStore>(&defaults());
        platform::MainQueue::drain();
    }
    ~PanelFixture() override {
        controller.reset();
        platform::MainQueue::drain();
        // Widgets the panel handed to deleteLater() observe the store: they go before it does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PanelHost::shared() = PanelHost{};
        platform::UIEvent::simulateMouseLocation(std::nullopt);
        platform::UIEvent::simulatePressedMouseButtons(std::nullopt);
        platform::FakeScreens::uninstall();
    }

    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    V4PanelWindowController& make() {
        controller = std::make_unique<V4PanelWindowController>(settings.get(), &defaults());
        controller->showWindow();
        settle();
        return *controller;
    }
    // Runs what is queued (the recordings read off the main thread included) and lets every
    // animation finish.
    void settle() {
        platform::MainQueue::drain();
        RecordingEngine::readerQueue().sync([] {});
        platform::MainQueue::drain();
        time.advance(1.0);
        platform::MainQueue::drain();
    }
    platform::Window& window() { return *controller->window(); }
    MainPanelView& panel() { return *controller->mainPanelView(); }

    TempDefaults temp;
    TempDataHome data;  // the recordings section lists a private folder
    ManualTime time;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<V4PanelWindowController> controller;
};

}  // namespace nw::test
