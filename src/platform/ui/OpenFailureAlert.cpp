#include "platform/ui/OpenFailureAlert.h"

#include "platform/ui/Alert.h"

namespace nw::platform {

void showOpenFailure(const std::string& what, const std::string& reason) {
    Alert alert;
    alert.setStyle(AlertStyle::warning);
    alert.setMessageText("Could not open \u201C" + what + "\u201D");
    alert.setInformativeText(reason);
    alert.addButton("OK");
    (void)alert.runModal();
}

}  // namespace nw::platform
