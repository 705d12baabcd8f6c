/*
 * Marks itself started on construction and logs that updates are not set up.
 */
#include "app/UpdaterStandIn.h"

#include "app/AppDelegate.h"

namespace nw::standin {

UpdaterController::UpdaterController() : started_(true) {
    appLog("[Update] Aktualisierungen sind in diesem Stand nicht eingerichtet");
}

}  // namespace nw::standin
