#pragma once
// The driver processes as the program's process layer sees them in tests: a fake runner whose
// pgrep, ps and pkill answer from a SimulatedWacomDriver, and a watchdog that is only recorded.
#include <string>
#include <vector>

#include "platform/hid/SimulatedWacomDriver.h"
#include "support/FakeProcessRunner.h"

namespace nw::test {

class DriverProcesses {
public:
    explicit DriverProcesses(platform::hid::SimulatedWacomDriver& driver);

    FakeProcessRunner runner;
    platform::ScopedProcessRunnerOverride use{runner};
    int coordinatorKicks = 0;

    // The pkill calls made, as their last argument ("WacomTabletDriver", "TabletDriver").
    std::vector<std::string> killed() const;

private:
    platform::hid::SimulatedWacomDriver& driver_;
};

}  // namespace nw::test
