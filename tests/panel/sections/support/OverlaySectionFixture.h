#pragma once
// A panel section over the overlay controller's fixture: its own settings and coordinator, whose
// saves refresh the engine and push into the overlay (and are counted), and the overlay view,
// which the section reaches through the panel host.
#include <gtest/gtest.h>

#include "app/OverlayViewControllerFixture.h"
#include "panel/main/PanelHost.h"
#include "platform/UserDefaults.h"

namespace nw::test {

class OverlaySectionFixture : public OverlayControllerFixture {
protected:
    OverlaySectionFixture() {
        load();
        coordinator->installSettingsHooks();
        auto& hooks = settings->hooks();
        hooks.applySettings = [this, push = hooks.applySettings] {
            ++saves;
            push();
        };
        PanelHost::shared() = PanelHost{};
        PanelHost::shared().overlayView = [this]() -> OverlayView* {
            return controller ? &controller->overlayView() : nullptr;
        };
    }
    ~OverlaySectionFixture() override { PanelHost::shared() = PanelHost{}; }

    platform::UserDefaults& stored() { return settings->defaults(); }
    OverlayView& overlay() { return controller->overlayView(); }

    int saves = 0;
};

}  // namespace nw::test
