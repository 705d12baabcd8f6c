#pragma once
// Which input backend the program runs on, chosen when it starts: "--input=<selection>" on the
// command line, else the environment variable NW_INPUT, else "evdev": the real tablet, waiting
// for one when none is attached yet (a program started at login before the tablet is plugged in
// takes the tablet up when it comes). The simulated tablet runs only when asked for.
//
//   evdev                                   the first tablet of /dev/input (EvdevInputBackend.h)
//   evdev:/dev/input/event7                 that tablet node
//   hidraw                                  the virtual-device model's tablets (HidrawInputBackend.h)
//   simulated                               the simulated tablet, idle until driven
//   simulated:pattern=circle                synthetic strokes (circle or line), from the start
//   simulated:rate=120,recording=<path>     a registered source kind with its argument
//
// Options (rate=<reports per second>) come first, separated by commas; the source comes last and
// its argument runs to the end of the selection, so a path may hold commas.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nw::platform {

class EventSystem;
class InputBackend;

std::string inputBackendSelection(int argc, const char* const* argv);
// Backends of other modules (the hidraw backend of the HID layer), by name: "<name>" or
// "<name>:<argument>" selects one. Register at start-up on the main thread.
using InputBackendFactory =
    std::function<std::unique_ptr<InputBackend>(std::string_view argument, std::string& error)>;
// `takesArgument`: whether "<name>:<argument>" is a selection of it.
void registerInputBackendFactory(std::string name, InputBackendFactory factory, bool takesArgument = true);
// The backend for the selection; nullptr with `error` set when the selection is not understood
// or its source cannot be opened. A factory that cannot serve its road but has a sound one to
// fall back to (hidraw without /dev/uhid: evdev) answers that backend with `error` saying why.
std::unique_ptr<InputBackend> makeInputBackend(std::string_view selection, std::string& error);
// Why the selection names no input the program knows ("unknown input \"evdevv\" (known: ...)"),
// judged by its form without opening anything; empty for a known one. The program refuses such
// a value at start as it refuses an unknown option, rather than run a road nobody asked for.
std::string inputSelectionRefusal(std::string_view selection);
// Installs the backend the command line or environment selects; on a bad selection logs why and
// installs the idle simulated backend. Answers the selection in use. `namedBy`: what named the
// road at the program's start ("--input", "NW_INPUT"), empty where the preference chose it.
std::string installInputBackend(int argc, const char* const* argv, EventSystem& system, std::string namedBy = {});

// The backend installInputBackend() put in place (its name), and why the selection's own road was
// refused when it runs another; empty before any was installed. For the status texts.
struct InstalledInputBackend {
    std::string name;
    std::string selected;  // what the command line or environment asked for
    std::string refusal;   // why that could not be used; empty when it runs
    // "--input" or "NW_INPUT" where the start named the road (a restart keeps it, whatever the
    // preferences say); empty where the preference chose it.
    std::string namedBy{};
};
InstalledInputBackend installedInputBackend();
void setInstalledInputBackend(InstalledInputBackend installed);  // tests

}  // namespace nw::platform
