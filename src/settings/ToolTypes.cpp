#include "settings/ToolTypes.h"

namespace nw {

namespace {
// |a - b| without signed overflow, whatever the two values.
std::uint64_t distance(std::int64_t a, std::int64_t b) {
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    return a >= b ? ua - ub : ub - ua;
}
}  // namespace

std::optional<RayCount> rayCountFromRawValue(std::int64_t raw) {
    for (RayCount c : allRayCounts)
        if (static_cast<std::int64_t>(c) == raw) return c;
    return std::nullopt;
}

RayCount nearestRayCount(std::int64_t count) {
    RayCount best = RayCount::r16;
    for (RayCount c : allRayCounts) {
        if (c == RayCount::r16) continue;
        if (distance(static_cast<std::int64_t>(c), count) < distance(static_cast<std::int64_t>(best), count))
            best = c;
    }
    return best;
}

}  // namespace nw
