#pragma once
// Questions about the tablet driver process "WacomTabletDriver": its process id and how long it
// has been running, answered by running pgrep and ps (argument vectors, no shell). Only the
// user's own processes count: another user's driver is none of this program's business.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw::platform {
class ProcessRunner;
}

namespace nw {

inline constexpr const char* kWacomDriverProcessName = "WacomTabletDriver";

// The first line of pgrep's output as a decimal Int32 ("+"/"-" then digits only).
std::optional<std::int32_t> parseDriverPID(std::string_view pgrepOutput);
// ps's "etime" text [[dd-]hh:]mm:ss as seconds.
std::optional<double> parseElapsedTime(std::string_view etimeOutput);

// "-U" and the real user id, for pgrep and pkill.
std::vector<std::string> ownProcessesOnly();

std::optional<std::int32_t> wacomDriverPID(platform::ProcessRunner& runner);
std::optional<double> wacomDriverProcessAge(platform::ProcessRunner& runner);

}  // namespace nw
