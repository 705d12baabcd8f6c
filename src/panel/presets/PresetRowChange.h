#pragma once
// The rows of the preset list, as keys (which preset or folder, and where), and the one run of
// rows in which two such lists differ: the rows before and after it are the same rows in the same
// places, so the list replaces only that run. A single action (apply, add, rename, delete, move,
// open or close a folder) changes one run at most; a rename or an apply changes none.
#include <cstddef>
#include <vector>

#include "platform/Uuid.h"

namespace nw {

struct PresetRowKey {
    platform::Uuid id;
    bool isGroup = false;
    bool inGroup = false;  // a member of an open folder
    friend bool operator==(const PresetRowKey&, const PresetRowKey&) = default;
};

struct PresetRowChange {
    std::size_t first = 0;     // the first row that differs
    std::size_t removed = 0;   // rows of the old list from `first` on that go
    std::size_t inserted = 0;  // rows of the new list from `first` on that come
    bool isEmpty() const { return removed == 0 && inserted == 0; }
    friend bool operator==(const PresetRowChange&, const PresetRowChange&) = default;
};

// Linear in the lists' length.
PresetRowChange presetRowChange(const std::vector<PresetRowKey>& before, const std::vector<PresetRowKey>& after);

}  // namespace nw
