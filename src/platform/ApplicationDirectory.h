#pragma once
// Where the installed applications are, by bundle identifier. On Linux an application's bundle is
// its desktop entry: a .desktop file below the "applications" folder of the XDG data folders
// ($XDG_DATA_HOME, then $XDG_DATA_DIRS), and its bundle identifier is the entry's desktop-file id,
// as the workspace names running applications: the path below that folder without ".desktop",
// its separators written "-" (applications/sub/nested.desktop is "sub-nested").
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {

class ApplicationDirectory {
public:
    // The bundle of the installed application with the identifier; none when none is installed.
    static std::optional<std::string> pathForBundleIdentifier(const std::string& bundleIdentifier);
    // The identifier of the bundle at `path`: its desktop-file id below the application folder that
    // holds it, else (an entry elsewhere) its file name without ".desktop"; none when it is no
    // application bundle.
    static std::optional<std::string> bundleIdentifierOfBundle(const std::string& path);
    // The desktop-file id of the entry at `path` below `folder`; none when it is not below it.
    static std::optional<std::string> fileIdInFolder(const std::string& folder, const std::string& path);
    // The folders that hold application bundles, first the user's.
    static std::vector<std::string> applicationFolders();
    // The file-name extension of application bundles ("desktop").
    static constexpr const char* kBundleExtension = "desktop";
};

}  // namespace nw::platform
