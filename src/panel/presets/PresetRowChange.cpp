/*
 * Trims the equal rows off both ends of the two lists; what is left is the run to replace.
 */
#include "panel/presets/PresetRowChange.h"

#include <algorithm>

namespace nw {

PresetRowChange presetRowChange(const std::vector<PresetRowKey>& before, const std::vector<PresetRowKey>& after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    // The common end may not reach into the common start.
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    // [A, A] to [A] gives {1, 1, 0}: without the suffix limit, inserted would wrap below zero.
    return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

}  // namespace nw
