/*
 * Hands out one program-wide PanelHost, created on the first call.
 */
#include "panel/main/PanelHost.h"

namespace nw {

PanelHost& PanelHost::shared() {
    static PanelHost host;
    return host;
}

}  // namespace nw
