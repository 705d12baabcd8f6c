/*
 * Builds the alert text for a refused save, with the store's reason in parentheses in its first
 * sentence.
 */
#include "presets/PresetListNotSaved.h"

namespace nw {

std::string presetListNotSavedText(const std::string& why, UnsavedChange change) {
    switch (change) {
    case UnsavedChange::keptShown:
        return "The list shows your change, but it could not be stored (" + why +
               "). Each further change of the list tries again; until one is stored, what the list shows is lost "
               "when Nibwise quits.";
    case UnsavedChange::dropped:
        // Leaves the switch for the return below, so a value outside the enum gets that text too.
        break;
    }
    return "Your change could not be stored (" + why +
           "). The list shows the presets as they are stored; they are as they were before the change.";
}

}  // namespace nw
