// Entry of the main program: sets up the platform's application loop, builds the main interface
// and runs the launch, then opens the documents named on the command line; SIGTERM and SIGINT end
// the loop, and the program stops in order.
#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/MainInterface.h"
#include "app/OverlayViewController.h"
#include "app/ProgramArguments.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/input/EventSystem.h"
#include "platform/input/InputBackendSelection.h"
#include "platform/input/SimulatedInputBackend.h"

int main(int argc, char** argv) {
    using namespace nw;
    platform::Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", ""});
    // Without a display the windows are made offscreen.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    auto& events = platform::EventSystem::shared();
    const std::string input = platform::installInputBackend(argc, argv, events);
    if (dynamic_cast<platform::SimulatedInputBackend*>(events.backend()))
        appLog("[App] Kein Tablet verfügbar — Eingabe über das simulierte Eingabesystem (" + input + ")");

    MainInterface ui = loadMainInterface();

    platform::SignalWatcher stopOnSignal([&app](int signal) {
        appLog("[App] Signal " + std::to_string(signal) + " — Programm wird beendet");
        // exit, not quit: quit asks every window to close, and the panel answers a close by docking.
        app.exit(0);
    });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [&ui](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ui.delegate->applicationDidBecomeActive();
        else
            ui.delegate->applicationDidResignActive();
    });
    // After QApplication has taken its own options out of the arguments.
    const std::vector<std::string> documents = documentPathsFromArguments(argc, argv);
    platform::MainQueue::async([&ui, documents] {
        ui.delegate->applicationDidFinishLaunching();
        for (const auto& path : documents) ui.delegate->applicationOpenFile(path);
    });

    app.exec();

    if (auto* simulated = dynamic_cast<platform::SimulatedInputBackend*>(events.backend()))
        appLog("[App] Ende: " + std::to_string(simulated->driver().samplesPosted()) + " Stiftproben, " +
               std::to_string(ui.overlayController ? ui.overlayController->tapStrokeCount : 0) +
               " Striche verarbeitet, " +
               std::to_string(simulated->received().size() + simulated->droppedCount()) +
               " Ereignisse an Anwendungen geliefert");
    ui.delegate->applicationWillTerminate();
    return 0;
}
