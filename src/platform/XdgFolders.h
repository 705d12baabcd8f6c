#pragma once
// The user's base folders by the XDG base-directory rules: a variable that holds an absolute path
// names the folder; one that is unset, empty or relative is ignored (the rules call a relative one
// invalid) and the folder below the home folder stands. The home folder is $HOME when set, else
// the user's entry in the password database, else the temporary folder. Read at each call.
#include <filesystem>

namespace nw::platform {

class XdgFolders {
public:
    // $XDG_CONFIG_HOME, else <home>/.config.
    static std::filesystem::path configHome();
    // $XDG_DATA_HOME, else <home>/.local/share.
    static std::filesystem::path dataHome();
    // $XDG_STATE_HOME, else <home>/.local/state.
    static std::filesystem::path stateHome();
    static std::filesystem::path home();
};

}  // namespace nw::platform
