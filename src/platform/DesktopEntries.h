#pragma once
// The installed applications' desktop entries, and which of them a running program is.
//
// An entry is read, never run: its Exec= and TryExec= are taken apart only to learn which program
// they would start (the first word, with the entry format's quoting, past "env" and its variable
// assignments), and that program's file name is compared with a process's executable. Nothing in
// an entry becomes a command or a path that the program opens.
//
// A running program is matched to an entry, in this order:
//   1. the entry that launched it, named in GIO_LAUNCHED_DESKTOP_FILE - only when
//      GIO_LAUNCHED_DESKTOP_FILE_PID names this very process (children inherit the variable);
//   2. the entry whose StartupWMClass is the window's WM_CLASS (class or instance);
//   3. the entry whose Exec= or TryExec= program is the process's executable;
//   4. the entry whose id is the WM_CLASS (org.inkscape.Inkscape for "Inkscape", gimp for "gimp").
// Without an entry, the program's identifier is its WM_CLASS instance when a window is known, else
// its executable's name.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw::platform {

struct DesktopEntry {
    std::string id;    // the desktop-file id: "org.kde.krita" for .../applications/org.kde.krita.desktop
    std::string name;  // Name=
    std::string icon;  // Icon=: a theme icon's name or an absolute file
    std::string execProgram;     // the file name of the program Exec= starts ("krita")
    std::string tryExecProgram;  // the same of TryExec=
    std::string startupWMClass;  // StartupWMClass=
    bool hidden = false;         // NoDisplay=true or Hidden=true: not offered, still matched
};

// The entry of a file's text; none when it is no application entry (no [Desktop Entry] group,
// or a Type= other than Application).
std::optional<DesktopEntry> parseDesktopEntry(const std::string& text, const std::string& id);
// One argument written for an Exec= value, so that the desktop runs exactly it: in double quotes
// with the quoting's reserved characters (double quote, backquote, dollar, backslash) escaped, "%"
// doubled (no field code), and the string escapes of the file format applied on top (every
// backslash written twice again, newline, tab and carriage return as their escapes).
std::string execArgument(const std::string& argument);
// The file name of the program an Exec= value starts; empty when there is none.
std::string execProgramName(const std::string& exec);

// The WM_CLASS of a window: instance (res_name) and class (res_class).
struct WindowClass {
    std::string instance;
    std::string className;
    bool empty() const { return instance.empty() && className.empty(); }
};
// A window's WM_CLASS property as another program set it: two NUL-terminated strings, instance
// then class (either may be missing, the last NUL too); none when both are empty.
std::optional<WindowClass> windowClassFromProperty(std::string_view value);

// What is known of a running program's process.
struct ProcessFacts {
    pid_t pid = 0;
    std::string executableName;  // of /proc/<pid>/exe, else its comm
    std::string argv0Name;       // the file name of its first argument
    std::optional<std::string> launchedDesktopFile;  // GIO_LAUNCHED_DESKTOP_FILE
    std::optional<pid_t> launchedDesktopFilePid;     // GIO_LAUNCHED_DESKTOP_FILE_PID
};

struct ApplicationMatch {
    std::string bundleIdentifier;
    std::string name;  // the entry's Name=, else the identifier
    std::string icon;  // the entry's Icon=, else empty
    bool hasEntry = false;
};

// The application a process, a window or both belong to (see above); none when neither tells.
std::optional<ApplicationMatch> matchApplication(const std::optional<ProcessFacts>& process,
                                                 const std::optional<WindowClass>& window,
                                                 const std::vector<DesktopEntry>& entries);

// The entries of the XDG data folders' "applications" folders (a user's entry hides an installed
// one of the same id), read again when a folder changed.
class DesktopEntries {
public:
    static std::vector<DesktopEntry> installed();
    static std::optional<DesktopEntry> entry(const std::string& id);
};

}  // namespace nw::platform
