/*
 * Answers pgrep, ps and pkill from the state of a simulated driver, so code that looks for, ages
 * or kills driver processes runs unchanged in tests. The handlers ask the driver at each call, so
 * a kill or relaunch shows in the next answer.
 */
#include "hid/support/DriverProcesses.h"

#include <cmath>

namespace nw::test {

// The handlers capture this, so the object has to stay where it was built.
DriverProcesses::DriverProcesses(platform::hid::SimulatedWacomDriver& driver) : driver_(driver) {
    runner.onRun("/usr/bin/pgrep", [this](const std::vector<std::string>& args) {
        if (args.back() != "WacomTabletDriver" || !driver_.pid()) return FakeProcessRunner::exited(1);
        return FakeProcessRunner::exited(0, std::to_string(*driver_.pid()) + "\n");
    });
    runner.onRun("/bin/ps", [this](const std::vector<std::string>&) {
        const auto age = driver_.age();
        if (!age) return FakeProcessRunner::exited(1);
        // Whole seconds are cut, not rounded: 125.9 gives "02:05". Minutes do not roll over into
        // hours, so 3725 gives "62:05".
        const long seconds = std::lround(std::floor(*age));
        char text[32];
        std::snprintf(text, sizeof text, "%02ld:%02ld\n", seconds / 60, seconds % 60);
        return FakeProcessRunner::exited(0, text);
    });
    runner.onRun("/usr/bin/pkill", [this](const std::vector<std::string>& args) {
        if (args.back() == "WacomTabletDriver") {
            // Read before terminate(), so that the exit status tells whether there was a driver to
            // kill.
            const bool found = driver_.pid().has_value();
            driver_.terminate();
            return FakeProcessRunner::exited(found ? 0 : 1);
        }
        ++coordinatorKicks;  // the coordinator starts the driver again
        // A kick while the driver runs is counted but leaves it running.
        if (!driver_.pid()) driver_.launch();
        return FakeProcessRunner::exited(0);
    });
}

std::vector<std::string> DriverProcesses::killed() const {
    std::vector<std::string> names;
    for (const auto& c : runner.calls(FakeProcessRunner::Kind::Run))
        if (c.path == "/usr/bin/pkill") names.push_back(c.arguments.back());
    return names;
}

}  // namespace nw::test
