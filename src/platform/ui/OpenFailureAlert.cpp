#include "platform/ui/OpenFailureAlert.h"

#include "platform/ui/Alert.h"

namespace nw::platform {

void showOpenFailure(const std::string& what, const std::string& reason) {
    Alert alert;
    alert.setStyle(AlertStyle::warning);
    alert.setMessageText("Could not open \u201C" + what + "\u201D");
    alert.setInformativeText(reason);
    alert.addButton("OK");
    // The desktop answers a while after the click, when the user may be in another program.
    alert.setActivatesApplication(true);
    (void)alert.runModal();
}

}  // namespace nw::platform
