#pragma once
// What the user is told when the store refuses a preset list a view changed (the store's reason
// in hand): the same alert text from the panel's browser and from the older bar's popover.
#include <string>

namespace nw {

inline constexpr const char* kPresetListNotSavedMessage = "The preset list was not saved";

// What became of the change the store refused.
enum class UnsavedChange {
    // The list shown keeps it and each further change of the list tries again.
    keptShown,
    // The list shown is the stored one again: the change is gone, the stored list as it was.
    dropped,
};

// The alert's informative text: why the store refused the list and what the list shows now.
std::string presetListNotSavedText(const std::string& why, UnsavedChange change);

}  // namespace nw
