// Entry of the main program: sets up the platform's application loop, hands over to the program
// already running in this session if there is one, builds the main interface and runs the launch,
// then opens the documents named on the command line and those later starts hand over; SIGTERM,
// SIGINT and SIGHUP (the terminal closed, the session ending) end the loop, and the program stops
// in order.
#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/OverlayViewController.h"
#include "app/ProgramArguments.h"
#include "hid/CoreHIDConfig.h"
#include "hid/HIDDiagnosticsLog.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "platform/hid/HidrawInputBackend.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/EventSystem.h"
#include "platform/input/InputBackendSelection.h"
#include "platform/input/X11KeyMonitor.h"
#include "platform/input/X11PointerMonitor.h"
#include "platform/input/SimulatedInputBackend.h"
#include "platform/ui/ClickCounter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/X11Properties.h"
#include "platform/ui/X11FrontmostApplicationProvider.h"
#include "platform/ui/X11WindowListProvider.h"
#include "startup/AppDelegate.h"
#include "startup/MainInterface.h"

int main(int argc, char** argv) {
    using namespace nw;
    const ProgramArguments arguments = parseProgramArguments(argc, argv);
    if (arguments.help) {
        std::fputs(programUsage(), stdout);
        return 0;
    }
    // What the user typed is written back as the log writes it, its control characters escaped:
    // an escape sequence or a line break in an argument can neither steer the terminal nor forge
    // a line of ours.
    if (!arguments.error.empty()) {
        std::fprintf(stderr, "nibwise: %s\n\n%s", platform::Log::oneLine(arguments.error).c_str(), programUsage());
        return kUsageExitStatus;
    }
    // A mistyped road is refused as an unknown option is: the pen would otherwise go unread.
    platform::hid::HidrawInputBackend::registerSelection();
    const char* inputVariable = std::getenv("NW_INPUT");
    const std::optional<std::string> namedInput =
        arguments.input ? arguments.input
                        : (inputVariable && *inputVariable ? std::optional<std::string>(inputVariable) : std::nullopt);
    if (const std::string refusal = namedInput ? platform::inputSelectionRefusal(*namedInput) : ""; !refusal.empty()) {
        std::fprintf(stderr, "nibwise: %s%s\n\n%s", arguments.input ? "" : "NW_INPUT: ",
                     platform::Log::oneLine(refusal).c_str(), programUsage());
        return kUsageExitStatus;
    }
    platform::Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", ""});
    platform::Bundle::setLaunchArguments(arguments.options);
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    // Without a display the windows are made offscreen.
    if (variable("DISPLAY").empty() && variable("WAYLAND_DISPLAY").empty() && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // An X display that cannot be reached (a DISPLAY left from another session, a server not yet
    // up): said with its name, where Qt would abort with a word about its plugins.
    const std::string qtPlatform = qtOptionValue(arguments, "platform").value_or(variable("QT_QPA_PLATFORM"));
    if (qtPlatform.empty() ? variable("WAYLAND_DISPLAY").empty() : qtPlatform.starts_with("xcb"))
        if (const auto refusal = platform::x11::displayRefusal(qtOptionValue(arguments, "display").value_or(variable("DISPLAY")))) {
            std::fprintf(stderr, "nibwise: %s\n", platform::Log::oneLine(*refusal).c_str());
            return 1;
        }
    // Qt reads its own options wherever they stand: it is given only the arguments before a lone
    // "--", after which every argument is a document ("-display x.nwv3" included).
    // A session bus that takes connections and never answers is found out first, within a short
    // limit: Qt may use the bus while the application is made, and would wait on it for good.
    platform::SingleInstance::sessionBusAnswers();
    int qtArgc = arguments.argumentsBeforeDocuments;
    QApplication app(qtArgc, argv);
    // The program's name as the user reads it: alerts are titled with it.
    QApplication::setApplicationName(QStringLiteral("Nibwise"));
    // The program runs until it is told to quit. Qt would quit when its last dialog of its own (a
    // file dialog, an alert) closes, and its quit asks every window to close on the way: the
    // preferences closed and the panel docked.
    app.setQuitOnLastWindowClosed(false);

    // One program per user session: a later start hands its documents to the running program and
    // ends before it takes the tablet, the event tap or the settings.
    platform::awaitReplacedProcess(10.0);  // a restart: the program it replaces is ending
    platform::SingleInstance instance(platform::Bundle::main().identifier);
    const auto role = instance.start(arguments.documents);
    // What the running program did not take is opened here, when this start runs.
    const std::vector<std::string> documents = instance.ownDocuments();
    switch (role) {
    case platform::SingleInstance::Role::handedOver:
        if (!documents.empty())
            std::fprintf(stderr,
                         "nibwise: already running in this session; %zu document(s) could not be handed to it "
                         "(their paths are in the log)\n",
                         documents.size());
        // Only documents reach the running program: the options of this start are not applied.
        if (!arguments.options.empty()) {
            std::string given;
            for (const auto& option : arguments.options) given += (given.empty() ? "" : " ") + option;
            std::fprintf(stderr,
                         "nibwise: already running in this session; the documents were handed to it, but the "
                         "options (%s) were not applied: quit Nibwise and start it again with them\n",
                         platform::Log::oneLine(given).c_str());
        }
        return 0;
    case platform::SingleInstance::Role::ownerUnreachable: return 1;
    case platform::SingleInstance::Role::primary:
    case platform::SingleInstance::Role::noBus: break;
    }

    HIDDiagnosticsLog::shared().followPlatformLines({"[Input] ", "[HID] "});
    // The tablets follow the screens: the desktop is read now and again on every change (a pen
    // display plugged in or switched on, a screen added, moved or scaled), and a tablet running
    // then is placed anew. A tablet covers all the screens, as a tablet driver maps it by default;
    // a pen display its own screen, found by what it says of itself, else by its size.
    const auto followScreens = [] {
        // A moment without screens (all switched off, the program quitting) keeps the last desktop.
        if (auto layout = platform::Screen::desktopLayout(); !layout.empty())
            platform::EvdevInputBackend::setDesktop(std::move(layout));
    };
    followScreens();
    platform::Screen::addParametersObserver(followScreens);
    platform::EvdevInputBackend::setScreenAreaChooser(platform::EvdevInputBackend::chooseOnDesktop);

    auto& events = platform::EventSystem::shared();
    // The road the command line or NW_INPUT names, else the one chosen in Preferences ("Use HID
    // Virtual Device"); it reaches the input layer in its one spelling.
    const std::string inputOption =
        "--input=" + namedInput.value_or(platform::UserDefaults::standard().boolForKey(kUseHIDVirtualDeviceKey) ? "hidraw"
                                                                                                                : "evdev");
    const char* inputArgv[] = {argv[0], inputOption.c_str(), nullptr};
    const std::string input = platform::installInputBackend(2, inputArgv, events,
                                                            !namedInput     ? ""
                                                            : arguments.input ? "--input"
                                                                              : "NW_INPUT");
    if (dynamic_cast<platform::SimulatedInputBackend*>(events.backend()))
        appLog("[App] Eingabe über das simulierte Eingabesystem (" + input + ")");
    // The keys held on the whole desktop: Shift, Ctrl, Alt, Super and the space bar steer the
    // guides while another program has the keyboard.
    const auto keyboard = platform::X11KeyMonitor::open(events);
    // The pointer on the whole desktop: what follows the pointer between strokes follows a mouse,
    // and a mouse's double click beside the guides' handles is seen, as the pen's is.
    platform::ClickCounter observedClicks;
    const auto pointer = platform::X11PointerMonitor::open(
        [&events](platform::Point pixel) {
            events.postObservedPointer(platform::Screen::desktopLayout().pointFromPixel(pixel));
        },
        [&events, &observedClicks](std::optional<platform::Point> pixel, std::uint64_t time) {
            // A press whose place is not known counts, but pairs with no press before or after it.
            constexpr double nowhere = std::numeric_limits<double>::quiet_NaN();
            const platform::Point at =
                pixel ? platform::Screen::desktopLayout().pointFromPixel(*pixel) : platform::Point{nowhere, nowhere};
            const int clicks = observedClicks.press(0, at, time);
            if (pixel) events.postObservedPress(at, clicks);
        });

    // The application filter's frontmost application, from the window manager (X11 only).
    const auto frontmost = platform::X11FrontmostApplicationProvider::connect();
    // Where the other programs' windows are, for fitting the frame to one (X11 only).
    const auto windowList = platform::X11WindowListProvider::connect();

    MainInterface ui = loadMainInterface();
    // The program's last words with the simulated tablet: what the applications got, the stop's
    // own events included, and whether the last of them left the pen's button held.
    static std::function<void()> sayWhatApplicationsGot;
    sayWhatApplicationsGot = [&events, controller = std::weak_ptr(ui.overlayController)] {
        auto* simulated = dynamic_cast<platform::SimulatedInputBackend*>(events.backend());
        if (!simulated) return;
        const auto& received = simulated->received();
        const auto lastPress = std::find_if(received.rbegin(), received.rend(), [](const platform::Event& e) {
            return e.type() == platform::EventType::LeftMouseDown || e.type() == platform::EventType::LeftMouseDragged ||
                   e.type() == platform::EventType::LeftMouseUp;
        });
        const bool held = lastPress != received.rend() && lastPress->type() != platform::EventType::LeftMouseUp;
        const auto overlay = controller.lock();
        appLog("[App] Ende: " + std::to_string(simulated->driver().samplesPosted()) + " Stiftproben, " +
               std::to_string(overlay ? overlay->tapStrokeCount : 0) + " Striche verarbeitet, " +
               std::to_string(received.size() + simulated->droppedCount()) +
               " Ereignisse an Anwendungen geliefert, linke Taste " + (held ? "gedrückt" : "oben"));
        // Written after the stop's own flush: on the disk before the process ends.
        HIDDiagnosticsLog::shared().flushAndWait();
    };
    // Qt ends the process at once (exit) when the X server goes away, the main loop never
    // returning: what was recorded is kept on the way out, and the applications get the release
    // of a stroke under way. The hook runs before the settings' own, which saves what is left of
    // them.
    static std::weak_ptr<AppDelegate> endsAbruptly;
    endsAbruptly = ui.delegate;
    std::atexit([] {
        const auto delegate = endsAbruptly.lock();
        if (!delegate) return;
        delegate->applicationWillEndAbruptly();
        platform::EventSystem::shared().releaseButtonsHeldByApplications();
        sayWhatApplicationsGot();
    });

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
    platform::MainQueue::async([&ui, &instance, documents] {
        ui.delegate->applicationDidFinishLaunching();
        // The command line's documents first; a later start that comes while one of their alerts
        // waits for the user is answered at once (it would take the program for hung and run as a
        // second one) and opened after them.
        instance.setOpenHandler(
            [&ui](std::vector<std::string> handed) { ui.delegate->applicationOpenDocumentsOfLaterStart(handed); },
            [&ui, &documents] {
                for (const auto& path : documents) ui.delegate->applicationOpenFile(path);
            });
    });

    app.exec();
    endsAbruptly.reset();
    // Documents handed over from now on find no interface to open them in: the later starts
    // that wait are told so, and open theirs themselves.
    instance.stopTaking();

    ui.delegate->applicationWillTerminate();
    // A stroke under way when the program was told to end (its quit, a signal, a restart) is
    // released: no application is left with the pen's button held.
    events.releaseButtonsHeldByApplications();
    sayWhatApplicationsGot();
    sayWhatApplicationsGot = nullptr;
    // A real tablet is given back and the virtual pen removed before the program ends.
    events.setBackend(nullptr);
    return 0;
}
