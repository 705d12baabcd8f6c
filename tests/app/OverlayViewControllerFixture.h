#pragma once
// An overlay controller over its own coordinator, settings and recorder, on a private event system
// whose backend is the simulated input system, on a manual clock, with one 1920x1080 screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <vector>

#include "app/AppCoordinator.h"
#include "app/OverlayViewController.h"
#include "engine/ProxyGateState.h"
#include "overlay/OverlayView.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/DispatchQueue.h"
#include "platform/ManualClock.h"
#include "platform/input/EventSystem.h"
#include "platform/input/SimulatedInputBackend.h"
#include "platform/ui/Screen.h"
#include "recording/RecordingEngine.h"
#include "settings/ModulationConfiguration.h"
#include "settings/SettingsStore.h"
#include "settings/SmoothingSlotConfiguration.h"
#include "support/TempDataHome.h"
#include "support/TempDefaults.h"

namespace nw::test {

class OverlayControllerFixture : public ::testing::Test {
protected:
    static constexpr double kReportInterval = 0.005;

    OverlayControllerFixture() : useClock(clock) {
        ensureQtApplication();
        platform::MainQueue::drain();
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "Main"}});
        auto backend = std::make_unique<platform::SimulatedInputBackend>(1 << 16);
        sim = backend.get();
        system.setBackend(std::move(backend));
        // The gate state is the process's own: a case that started the program (its filter found
        // the frontmost application excluded, its windows fed) leaves it as it was then.
        auto& gate = ProxyGateState::shared();
        gate.setFlag(&ProxyGateState::tapEnabled, true);
        gate.setFlag(&ProxyGateState::appSuspended, false);
        gate.setFlag(&ProxyGateState::gridStrokeActive, false);
        gate.setFlag(&ProxyGateState::strokeOverIndicator, false);
        gate.setWindowFrames({}, 0);
        settings = std::make_unique<SettingsStore>();
        coordinator = std::make_unique<AppCoordinator>(*settings);
    }
    ~OverlayControllerFixture() override {
        controller.reset();
        // Widgets a case handed to deleteLater() (a panel over this store) go before the store.
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::FakeScreens::uninstall();
    }

    // Creates the controller and loads its view (the tap is created then).
    OverlayViewController& load() {
        controller = std::make_shared<OverlayViewController>(coordinator.get(), &system);
        auto& actions = controller->systemActions();
        actions.exitProcess = [this](int status) { exitStatuses.push_back(status); };
        actions.terminateApplication = [this] { ++terminations; };
        actions.openURL = [this](const std::string& url) {
            openedURLs.push_back(url);
            return false;
        };
        actions.presentAlert = [this](const AccessibilityAlert& alert, platform::Window*, std::function<void()> done) {
            alerts.push_back(alert);
            dismissAlert = std::move(done);
        };
        controller->overlayView().setRecordingEngine(&recorder);
        controller->overlayView().setSettings(settings.get());
        return *controller;
    }

    // Posts the samples through the simulated tablet, one report every 5 ms of the manual clock.
    void drive(const std::vector<platform::PenSample>& samples) {
        auto& driver = sim->driver();
        driver.setSource(std::make_unique<platform::ScriptedPenSource>(samples));
        while (driver.step()) clock.advance(kReportInterval);
    }

    // The pointer events the applications received.
    std::vector<platform::Event> pointerEvents() const {
        std::vector<platform::Event> out;
        for (const auto& e : sim->received())
            if (platform::isMouseEventType(e.type())) out.push_back(e);
        return out;
    }

    // Pull 0.5 and one-euro 0.2 in the position slots, the default Bezier pressure curve, pressure
    // noise in scale mode at 0.5, and grid snapping inside the frame; optionally the tilt and
    // rotation slots too.
    void configureEndToEnd(bool power = true, bool tiltAndRotation = false) {
        SmoothingSlotConfiguration slotConfig;
        slotConfig.positionSlots = {SlotAssignment{FilterAlgorithmID::pull, 0.5, true},
                                    SlotAssignment{FilterAlgorithmID::oneEuro, 0.2, true}};
        if (tiltAndRotation) {
            slotConfig.tiltSlot = SlotAssignment{FilterAlgorithmID::tiltAverage, 0.5, true};
            slotConfig.rotationSlot = SlotAssignment{FilterAlgorithmID::rotationAverage, 0.5, true};
        }
        settings->setV4SmoothingSlots(slotConfig);
        settings->setPressureMapEnabled(true);
        settings->setPressureMapType(PressureMapTransferType::Bezier);
        ModulationConfiguration modulation;
        modulation.pressure = ModulationSlot{ModulationSource::noise, ModulationMode::scale, 0.5, true};
        settings->setV4ModulationConfig(modulation);
        settings->setFrameEnabled(true);
        settings->setGridEnabled(true);
        settings->setGridSnapEnabled(true);
        settings->setPowerEnabled(power);
        coordinator->algorithmState.syncFromSettings(*settings);
    }

    TempDefaults defaults;
    TempDataHome data;  // recordings go to a private folder, never the user's
    platform::ManualClock clock;
    platform::ScopedClockOverride useClock;
    platform::EventSystem system;
    platform::SimulatedInputBackend* sim = nullptr;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppCoordinator> coordinator;
    RecordingEngine recorder;
    std::shared_ptr<OverlayViewController> controller;

    std::vector<int> exitStatuses;
    int terminations = 0;
    std::vector<std::string> openedURLs;
    std::vector<AccessibilityAlert> alerts;
    std::function<void()> dismissAlert;
};

}  // namespace nw::test
