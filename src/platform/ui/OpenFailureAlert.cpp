#include "platform/ui/OpenFailureAlert.h"

#include "platform/ui/Alert.h"
#include "platform/ui/PlainText.h"

namespace nw::platform {

void showOpenFailure(const std::string& what, const std::string& reason) {
    Alert alert;
    alert.setStyle(AlertStyle::warning);
    // What could not be opened (an address, a file) is quoted as a name: set apart, it turns
    // nothing after it.
    alert.setMessageText("Could not open \u201C" + isolatedName(what) + "\u201D");
    alert.setInformativeText(reason);
    alert.addButton("OK");
    // The desktop answers a while after the click, when the user may be in another program.
    alert.setActivatesApplication(true);
    (void)alert.runModal();
}

}  // namespace nw::platform
