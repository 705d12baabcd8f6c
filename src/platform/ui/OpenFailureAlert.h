#pragma once
// The user's side of a failed open: an alert that names the address, file or folder the desktop
// could not open and says why, so that a button that seems to do nothing explains itself. Pass it
// as the failure handler of Workspace::openURL and Workspace::revealFile. Main thread only.
#include <string>

namespace nw::platform {

void showOpenFailure(const std::string& what, const std::string& reason);

}  // namespace nw::platform
