#pragma once
// "Launch on Startup", as both preferences windows switch it: the launcher's login item changed,
// and when the next login will not do as the user asked, what it does and why, in the user's words.
#include <optional>
#include <string>

namespace nw {

struct LaunchOnStartup final {
    // The next login does the opposite of what was asked: the switch goes back to that.
    struct Refusal {
        std::string headline;  // "Nibwise cannot launch on startup" or "Nibwise still launches on startup"
        std::string reason;    // a sentence
        // One line for under the switch: "<headline>: <reason>".
        std::string note() const;
    };

    // Writes or removes the launcher's login item; nothing when the login now does as asked.
    static std::optional<Refusal> set(bool on);
    // Whether the next login does as asked, the login item left as it is (the start sets it from
    // the stored choice and may have failed); nothing when it does.
    static std::optional<Refusal> check(bool on);
};

}  // namespace nw
