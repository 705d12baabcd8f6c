/*
 * Offers the beta channel when its preference is set, otherwise an empty set.
 */
#include "app/V4BetaChannelDelegate.h"

#include "platform/UserDefaults.h"

namespace nw {

std::set<std::string> V4BetaChannelDelegate::allowedChannels() const {
    if (defaults.boolForKey(kReceiveBetaUpdatesKey)) return {kBetaChannel};
    return {};
}

}  // namespace nw
