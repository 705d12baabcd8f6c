#pragma once
// Whether the time-aware filters use fixed nominal time steps or the measured sample interval.
#include <optional>
#include <string_view>

namespace nw::FilterTiming {

enum class Mode { nominal, real };

constexpr std::string_view rawValue(Mode mode) { return mode == Mode::nominal ? "nominal" : "real"; }

constexpr std::optional<Mode> modeFromRawValue(std::string_view raw) {
    if (raw == "nominal") return Mode::nominal;
    if (raw == "real") return Mode::real;
    return std::nullopt;
}

}  // namespace nw::FilterTiming
