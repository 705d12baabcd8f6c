#pragma once
// The updater's delegate: the update channels the user accepts besides the default one, from the
// "Include beta versions" choice. The choice is read at every question, so switching it takes
// effect at the updater's next check.
#include <set>
#include <string>

#include "platform/ui/Updater.h"

namespace nw {

namespace platform {
class UserDefaults;
}

class V4BetaChannelDelegate final : public platform::UpdaterDelegate {
public:
    static constexpr const char* kReceiveBetaUpdatesKey = "receiveBetaUpdates";
    // The only channel the program allows besides the updater's default one.
    static constexpr const char* kBetaChannel = "beta";

    explicit V4BetaChannelDelegate(platform::UserDefaults& defaults) : defaults(defaults) {}

    // {"beta"} when "receiveBetaUpdates" is true, otherwise (also when absent) nothing.
    std::set<std::string> allowedChannels() const;
    std::set<std::string> allowedChannels(platform::Updater&) override { return allowedChannels(); }

    platform::UserDefaults& defaults;
};

}  // namespace nw
