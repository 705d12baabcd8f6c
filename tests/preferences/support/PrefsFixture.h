#pragma once
// The preferences over the program's shared settings and coordinator, on private defaults, one
// fake 1440 x 900 screen (visible frame 0, 0, 1440, 875) and the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AppCoordinator.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "preferences/V4PrefsView.h"
#include "preferences/V4PrefsWindowController.h"
#include "settings/SettingsStore.h"
#include "support/ContrastCheck.h"
#include "support/ManualTime.h"
#include "support/TempDefaults.h"
#include "support/UIActions.h"

namespace nw::test {

class PrefsFixture : public ::testing::Test {
protected:
    static constexpr platform::Rect kVisible{0, 0, 1440, 875};
    static constexpr const char* kOwnBundleID = "com.quorvale.NibwiseV4";

    PrefsFixture() {
        ensureQtApplication();
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, kVisible, 1, "Main"}});
        platform::UIEvent::simulateMouseLocation(platform::Point{720, 450});
        platform::BundleInfo bundle;
        bundle.identifier = kOwnBundleID;
        bundle.shortVersion = "4.2";
        bundle.version = "421";
        platform::Bundle::setMain(bundle);
        // The shared store starts from the private defaults of this test.
        settings().loadPersistedSettings();
        platform::MainQueue::drain();
    }
    ~PrefsFixture() override {
        controller.reset();
        platform::MainQueue::drain();
        platform::UIEvent::simulateMouseLocation(std::nullopt);
        platform::FakeScreens::uninstall();
    }

    static SettingsStore& settings() { return AppCoordinator::shared().settings; }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    // A preferences window of its own, shown and settled.
    V4PrefsWindowController& make() {
        controller = std::make_unique<V4PrefsWindowController>(PrefsEnvironment::shared());
        controller->showWindow();
        settle();
        return *controller;
    }
    void settle() {
        platform::MainQueue::drain();
        time.advance(0.5);
        platform::MainQueue::drain();
        if (controller && controller->window()) controller->window()->layoutIfNeeded();
    }
    V4PrefsView& view() { return controller->prefsView(); }
    platform::Window& window() { return *controller->window(); }
    void selectTab(int tab) {
        click(view().tabSwitch(), centerOfSegment(tab));
        settle();
    }
    platform::Point centerOfSegment(int index) {
        const auto r = view().tabSwitch().rectForSegment(index);
        return {r.midX(), r.midY()};
    }
    template <class Tab>
    Tab& tab() {
        auto* t = dynamic_cast<Tab*>(view().tabView());
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // <build folder>/<name>.png; the path is built as a Qt string (gcc 12 misreads the chain of
    // std::string additions as out of bounds).
    static void saveScreenshot(const QImage& image, const std::string& name) {
        image.save(QStringLiteral(NW_BINARY_DIR) + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
    }
    // The window's picture, saved and checked: every label and glyph reads against its background.
    void screenshot(const std::string& name) {
        const auto picture = readWindow(window());
        saveScreenshot(picture.image, name);
        EXPECT_TRUE(isReadable(picture)) << name;
    }

    TempDefaults temp;
    ManualTime time;
    std::unique_ptr<V4PrefsWindowController> controller;
};

}  // namespace nw::test
