/*
 * Turns an input selection from the command line, the environment or the default into an installed
 * backend. installInputBackend() drives the path: it reads the selection, has makeInputBackend()
 * build it, falls back to an idle simulated tablet when nothing was built, records the outcome and
 * hands the backend to the event system. inputSelectionRefusal() judges the same strings on its
 * own, so a change to the accepted forms concerns both. The factory map has no lock, while the
 * record of the installed backend is guarded by a mutex.
 */
#include "platform/input/InputBackendSelection.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/Log.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/EventSystem.h"
#include "platform/input/InputBackend.h"
#include "platform/input/SimulatedInputBackend.h"

namespace nw::platform {
namespace {

constexpr std::string_view kSimulated = "simulated";
// The events the running program's simulated tablet keeps of what the applications received: only
// their count is read (at the end). A small sink stays in the caches; one of thousands of events
// (800 bytes each) had a fast pen write to memory far out of them at each event.
constexpr std::size_t kProgramSinkCapacity = 256;
constexpr std::string_view kEvdev = "evdev";
constexpr const char* kKnownBackends = " (evdev, evdev:<node>, hidraw, simulated, simulated:...)";

struct RegisteredBackend {
    InputBackendFactory make;
    bool takesArgument = true;
};

// Guards installed, which is read and replaced as a whole, so a reader gets the fields of one
// installation and not a mix of two.
std::mutex installedLock;
InstalledInputBackend installed;

// Built at the first call, so even a registration made during another source file's static
// initialisation finds a ready map. std::less<> lets find() take a string_view without a temporary
// string.
std::map<std::string, RegisteredBackend, std::less<>>& backendFactories() {
    static std::map<std::string, RegisteredBackend, std::less<>> factories;
    return factories;
}

bool parseRate(std::string_view text, double& rate) {
    const std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole text has to be a number: for "120x" strtod stops after three of four characters
    // and the rate is refused. The negated range test also refuses NaN, which fails both
    // comparisons.
    if (s.empty() || end != s.c_str() + s.size() || !(v >= 1.0 && v <= 2000.0)) return false;
    rate = v;
    return true;
}

}  // namespace

std::string inputBackendSelection(int argc, const char* const* argv) {
    constexpr std::string_view flag = "--input=";
    // Starts past the program's name, and the first match wins. A bare "--input=" answers an empty
    // selection without asking the environment, whereas an empty NW_INPUT counts as unset.
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.substr(0, flag.size()) == flag) return std::string(arg.substr(flag.size()));
    }
    if (const char* env = std::getenv("NW_INPUT"); env && *env) return env;
    return std::string(kEvdev);
}

void registerInputBackendFactory(std::string name, InputBackendFactory factory, bool takesArgument) {
    backendFactories()[std::move(name)] = {std::move(factory), takesArgument};
}

std::string inputSelectionRefusal(std::string_view selection) {
    const auto unknown = [&] {
        return "unknown input \"" + std::string(selection) + "\" (known: evdev, evdev:/dev/input/eventN, hidraw, " +
               "simulated, simulated:pattern=circle|line, simulated:rate=N,...)";
    };
    const std::string_view name = selection.substr(0, selection.find(':'));
    // Without a colon the name is the whole selection. "evdev:" counts as having an argument (5
    // characters against 6), which the evdev case then refuses as empty.
    const bool argument = name.size() < selection.size();
    if (name == kEvdev) {
        // A node is named by its path.
        if (argument && (selection.size() == name.size() + 1 || selection[name.size() + 1] != '/')) return unknown();
        return {};
    }
    if (name == kSimulated) {
        // What follows is read as the simulated tablet's options and source; a wrong one is
        // named by the backend when it is made, so it is tried here without running.
        if (!argument) return {};
        std::string error;
        if (!makeInputBackend(selection, error)) return "input \"" + std::string(selection) + "\": " + error;
        return {};
    }
    const auto it = backendFactories().find(name);
    if (it == backendFactories().end() || (argument && !it->second.takesArgument)) return unknown();
    return {};
}

std::unique_ptr<InputBackend> makeInputBackend(std::string_view selection, std::string& error) {
    // Compared as a prefix and ahead of the factories: "evdev2" ends here with an error, even if a
    // factory has that name.
    if (selection.substr(0, kEvdev.size()) == kEvdev) {
        std::string_view rest = selection.substr(kEvdev.size());
        EvdevInputBackend::Options options;
        if (!rest.empty()) {
            if (rest.front() != ':' || rest.size() == 1 || rest[1] != '/') {
                error = "expected evdev or evdev:<device node path>, not \"" + std::string(selection) + "\"";
                return nullptr;
            }
            options.devicePath = std::string(rest.substr(1));
        }
        return std::make_unique<EvdevInputBackend>(std::move(options));
    }
    const std::string_view backendName = selection.substr(0, selection.find(':'));
    // Registered names are looked up before the simulated tablet's. "hidraw" and "hidraw:" both
    // give the factory an empty argument.
    if (const auto it = backendFactories().find(backendName); it != backendFactories().end()) {
        const std::string_view argument =
            backendName.size() < selection.size() ? selection.substr(backendName.size() + 1) : std::string_view();
        return it->second.make(argument, error);
    }
    if (selection.substr(0, kSimulated.size()) != kSimulated) {
        error = "unknown input backend \"" + std::string(selection) + "\"" + kKnownBackends;
        return nullptr;
    }
    std::string_view rest = selection.substr(kSimulated.size());
    auto backend = std::make_unique<SimulatedInputBackend>(kProgramSinkCapacity);
    if (rest.empty()) return backend;
    if (rest.front() != ':') {
        error = "unknown input backend \"" + std::string(selection) + "\"" + kKnownBackends;
        return nullptr;
    }
    rest.remove_prefix(1);
    double rate = 200.0;
    // Each round takes one option off the front. With "rate=120,recording=/a,b", eq is 4 and comma
    // 8, so value is the 3 characters "120" and rest becomes "recording=/a,b"; that key is no
    // option, so "/a,b" goes whole to the source and the loop ends.
    while (!rest.empty()) {
        const auto eq = rest.find('=');
        if (eq == std::string_view::npos) {
            error = "expected <name>=<value> in \"" + std::string(rest) + "\"";
            return nullptr;
        }
        const std::string_view key = rest.substr(0, eq);
        if (key == "rate") {
            const auto comma = rest.find(',', eq);
            const std::string_view value = rest.substr(eq + 1, comma == std::string_view::npos ? rest.npos : comma - eq - 1);
            if (!parseRate(value, rate)) {
                error = "report rate must be a number from 1 to 2000, not \"" + std::string(value) + "\"";
                return nullptr;
            }
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            continue;
        }
        // The source: its argument is the rest of the selection.
        auto source = makePenSampleSource(key, rest.substr(eq + 1), error);
        if (!source) return nullptr;
        backend->driver().setSource(std::move(source));
        backend->setStartDriverOnStart(true);
        break;
    }
    // Set after the loop, so it applies with or without a source; of several rates the last one
    // counts.
    backend->driver().setReportRate(rate);
    return backend;
}

std::string installInputBackend(int argc, const char* const* argv, EventSystem& system, std::string namedBy) {
    std::string selection = inputBackendSelection(argc, argv);
    const std::string selected = selection;
    std::string error;
    auto backend = makeInputBackend(selection, error);
    if (!backend) {
        Log::error("[Input] Cannot use the input \"" + selection + "\": " + error + "; using the idle simulated tablet");
        selection = std::string(kSimulated);
        backend = std::make_unique<SimulatedInputBackend>(kProgramSinkCapacity);
    } else if (!error.empty()) {
        // The selection's road was refused and its factory fell back: say which one runs.
        selection = std::string(backend->name());
        Log::error("[Input] Cannot use the input \"" + selected + "\": " + error + "; using " + selection);
    }
    Log::info("[Input] Input backend: " + selection);
    {
        std::lock_guard guard(installedLock);
        installed = {std::string(backend->name()), selected, error, std::move(namedBy)};
    }
    // Done last and outside the lock: the name had to be read before the move, and a backend that
    // asked installedInputBackend() while starting would otherwise wait on a mutex its own thread
    // holds.
    system.setBackend(std::move(backend));
    return selection;
}

InstalledInputBackend installedInputBackend() {
    std::lock_guard guard(installedLock);
    return installed;
}

void setInstalledInputBackend(InstalledInputBackend value) {
    std::lock_guard guard(installedLock);
    installed = std::move(value);
}

}  // namespace nw::platform
