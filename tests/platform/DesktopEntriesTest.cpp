// Which application a running program is: desktop entries (Krita-, Inkscape-, GIMP-like, a
// terminal, a shell-script wrapper, an env wrapper) against processes and windows, including a
// terminal's child that inherited the launcher's variable, a program of several processes and a
// window that names no process.
#include "platform/DesktopEntries.h"

#include <unistd.h>

#include <fstream>

#include "platform/ApplicationDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace nw::platform;

namespace {

// This is set as a data folder, so by the XDG layout the entries are looked up one level further
// down, in its own applications subfolder.
const fs::path kFixtures = fs::path(NW_FIXTURES_DIR) / "applications";

// The fixture folder as the only XDG data folder, for one test.
class FixtureApplications {
public:
    // Both variables are saved before either is overwritten. The home folder must be set as well
    // as the list: if it were merely unset, XDG falls back to ~/.local/share, and the developer's
    // own entries would join the fixture's. Declare the fixture before the first DesktopEntries
    // call of a test.
    FixtureApplications() {
        save("XDG_DATA_HOME", home_);
        save("XDG_DATA_DIRS", dirs_);
        ::setenv("XDG_DATA_HOME", (fs::temp_directory_path() / "nw-no-such-data-home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", kFixtures.c_str(), 1);
    }
    // Runs on each way out of a test, including the early return of a failed ASSERT, so the next
    // test starts from the real environment.
    ~FixtureApplications() {
        restore("XDG_DATA_HOME", home_);
        restore("XDG_DATA_DIRS", dirs_);
    }

private:
    // The value is copied into a string because the pointer from getenv may stop being valid once
    // setenv changes that variable. An unset variable leaves the slot empty.
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name)) slot = v;
    }
    // An empty slot means the variable was not set before, so it is removed. Setting it to ""
    // would not restore the same state.
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) ::setenv(name, slot->c_str(), 1);
        else ::unsetenv(name);
    }
    std::optional<std::string> home_, dirs_;
};

// Reads the whole fixture folder, then single entries by id, then the parsing of Exec lines by
// itself.
TEST(DesktopEntries, EntriesAreReadNotRun) {
    FixtureApplications fixture;
    const auto entries = DesktopEntries::installed();
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    // The order in which entries are found is not part of the check, so the ids are sorted before
    // the exact comparison. A new fixture entry has to be added to the expected list at its sorted
    // place.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"gimp", "kde-okular", "mypaint", "org.gnome.Terminal",
                                             "org.inkscape.Inkscape", "org.kde.krita", "shell-wrapper"}))
        << "a Link entry is no application";

    const auto krita = DesktopEntries::entry("org.kde.krita");
    ASSERT_TRUE(krita);
    EXPECT_EQ(krita->name, "Krita") << "the unlocalised name, not an action's";
    EXPECT_EQ(krita->execProgram, "krita");
    EXPECT_EQ(krita->icon, "krita");
    EXPECT_EQ(DesktopEntries::entry("mypaint")->execProgram, "mypaint") << "past env and its assignments, quoted";
    EXPECT_EQ(DesktopEntries::entry("shell-wrapper")->execProgram, "sh");
    // A hidden entry is flagged but not dropped: it is in the list of ids above, and the matching
    // test needs it to name a running okular.
    EXPECT_TRUE(DesktopEntries::entry("kde-okular")->hidden);

    // The program is the file name of the first real word. In env A=1 B="2 3" /usr/bin/gimp-2.10
    // the word env and both assignments are skipped, the quoted space does not split B, and the
    // folder is cut off, which leaves gimp-2.10. A line with only a field code such as %U gives an
    // empty name.
    const struct {
        const char* exec;
        const char* program;
    } execs[] = {
        {"krita %F", "krita"},
        {"\"/opt/My Apps/paint\" --new %U", "paint"},
        {"env A=1 B=\"2 3\" /usr/bin/gimp-2.10", "gimp-2.10"},
        {"%U", ""},
        {"", ""},
        {"\"/usr/bin/q\\\"uote\" x", "q\"uote"},
    };
    for (const auto& c : execs) EXPECT_EQ(execProgramName(c.exec), c.program) << c.exec;
}

// Each row gives matchApplication a process, a window or both, against the same list of entries.
TEST(DesktopEntries, ProcessesAndWindowsAreMatchedToTheirEntries) {
    FixtureApplications fixture;
    const auto entries = DesktopEntries::installed();
    // Here gio is the desktop file named by the launcher's variable and gioPid the process it was
    // set for. The variable counts only when gioPid equals the process's own pid: 210 with 210 is
    // Inkscape as launched, while vim, 231 with 230, merely inherited the terminal's variable and
    // must not be shown as Terminal.
    auto process = [](pid_t pid, std::string exe, std::optional<std::string> gio = std::nullopt,
                      std::optional<pid_t> gioPid = std::nullopt, std::string argv0 = {}) {
        return ProcessFacts{pid, std::move(exe), argv0.empty() ? std::string() : std::move(argv0), std::move(gio), gioPid};
    };
    const struct {
        const char* name;
        // Empty for a window that names no process; the class is then the only clue.
        std::optional<ProcessFacts> process;
        std::optional<WindowClass> window;
        // When no entry fits, a fallback id is still expected: the program's name (xterm), or the
        // first string of the window class (xcalc), with the second string, XCalc, as the shown
        // name.
        std::optional<std::string> id;  // none: nothing tells
        const char* shownName;
    } cases[] = {
        {"Krita by its program", process(200, "krita"), std::nullopt, "org.kde.krita", "Krita"},
        {"a second Krita process is the same application", process(201, "krita"), std::nullopt, "org.kde.krita", "Krita"},
        {"Inkscape started by a launcher", process(210, "inkscape", "/usr/share/applications/org.inkscape.Inkscape.desktop", 210),
         std::nullopt, "org.inkscape.Inkscape", "Inkscape"},
        {"Inkscape by its program", process(211, "inkscape"), std::nullopt, "org.inkscape.Inkscape", "Inkscape"},
        {"GIMP's versioned program", process(220, "gimp-2.10"), std::nullopt, "gimp", "GNU Image Manipulation Program"},
        {"the terminal itself", process(230, "gnome-terminal-server", "/usr/share/applications/org.gnome.Terminal.desktop", 230),
         std::nullopt, "org.gnome.Terminal", "Terminal"},
        {"a terminal's child keeps its own name",
         process(231, "vim", "/usr/share/applications/org.gnome.Terminal.desktop", 230), std::nullopt, "vim", "vim"},
        {"a terminal's shell matches no shell-script entry",
         process(232, "bash", "/usr/share/applications/org.gnome.Terminal.desktop", 230), std::nullopt, "bash", "bash"},
        {"a program behind env", process(240, "mypaint"), std::nullopt, "mypaint", "MyPaint"},
        {"a hidden entry still names its program", process(250, "okular"), std::nullopt, "kde-okular", "Okular"},
        {"a script started by an interpreter", process(260, "python3.11", std::nullopt, std::nullopt, "gimp-2.10"),
         std::nullopt, "gimp", "GNU Image Manipulation Program"},
        {"a program without an entry", process(270, "xterm"), std::nullopt, "xterm", "xterm"},
        {"a window without a process, by StartupWMClass", std::nullopt, WindowClass{"krita", "krita"}, "org.kde.krita", "Krita"},
        {"a window without a process, by the id's last part", std::nullopt, WindowClass{"inkscape", "Inkscape"},
         "org.inkscape.Inkscape", "Inkscape"},
        {"a window without a process or entry: its class", std::nullopt, WindowClass{"xcalc", "XCalc"}, "xcalc", "XCalc"},
        {"the window's class wins over an interpreter", process(280, "python3.11"), WindowClass{"gnome-terminal", "Gnome-terminal"},
         "org.gnome.Terminal", "Terminal"},
        {"nothing known", std::nullopt, WindowClass{}, std::nullopt, ""},
    };
    // The rows for python3.11 show what happens when the executable is only an interpreter: argv0
    // gimp-2.10 leads to the gimp entry, and a window class of gnome-terminal leads to the
    // terminal's entry, so neither is reported as python3.11.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto match = matchApplication(c.process, c.window, entries);
        // With neither a process nor a usable class there must be no match at all, rather than one
        // with an empty id. The shown name of such a row is not looked at.
        if (!c.id) {
            EXPECT_FALSE(match);
            continue;
        }
        // Stops the test here if there is no match, since the next lines dereference it.
        ASSERT_TRUE(match);
        EXPECT_EQ(match->bundleIdentifier, *c.id);
        EXPECT_EQ(match->name, c.shownName);
    }
}

}  // namespace

// WM_CLASS is whatever the window's program wrote: the two strings may lack their NULs, one may be
// empty, or more may follow.
TEST(DesktopEntries, AWindowClassIsReadFromAnyPropertyValue) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the NULs inside the literals; a plain C string would end at the first
    // one and most rows would test something else.
    const struct {
        std::string_view value;
        // None only when both strings are empty. One filled string is enough: "\0XCalc\0" gives an
        // empty instance and the class XCalc. Strings after the second are ignored, so a, b, c
        // gives a and b.
        std::optional<WindowClass> expected;
    } cases[] = {
        {"krita\0Krita\0"sv, WindowClass{"krita", "Krita"}},
        {"krita\0Krita"sv, WindowClass{"krita", "Krita"}},
        {"xterm"sv, WindowClass{"xterm", ""}},
        {"\0XCalc\0"sv, WindowClass{"", "XCalc"}},
        {"a\0b\0c\0"sv, WindowClass{"a", "b"}},
        {"\0\0"sv, std::nullopt},
        {""sv, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value));
        const auto read = windowClassFromProperty(c.value);
        // Presence is compared first and ends the test on a difference, so expected is sure to
        // hold a value wherever read does.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->instance, c.expected->instance);
            EXPECT_EQ(read->className, c.expected->className);
        }
    }
}

// An argument written into Exec= comes back whole through both layers a desktop undoes: the
// file's string escapes, then the quoting and "%%".
TEST(DesktopEntries, ExecArgumentsAreEscapedForBothLayers) {
    // Quoting puts a backslash before $, ` and ", and the file's escaping then doubles that
    // backslash, so $HOME is written as \\$HOME. A backslash in the argument is doubled by both
    // layers and becomes four. A newline or tab needs the file layer only and becomes \n or \t
    // with one backslash.
    const struct {
        const char* argument;
        // The raw literals show the exact characters of the file, including the double quotes put
        // around each argument.
        const char* written;
    } cases[] = {
        {"/usr/bin/nwlauncher", R"("/usr/bin/nwlauncher")"},
        {"/home/u/Nib wise 100%/bin/nwlauncher", R"("/home/u/Nib wise 100%%/bin/nwlauncher")"},
        {"/opt/$HOME`x`/\"q\"", R"("/opt/\\$HOME\\`x\\`/\\"q\\"")"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
        {"/opt/new\nline\ttab", R"("/opt/new\nline\ttab")"},
    };
    for (const auto& c : cases) EXPECT_EQ(execArgument(c.argument), c.written) << c.argument;
}

// An entry in a subfolder of applications/ has the desktop-file id of its path ("sub-nested"), the
// same whether it is chosen as a file, looked up by id, or matched to a running program.
TEST(DesktopEntries, AnEntryInASubfolderIsKnownByItsFileIdEverywhere) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path home = fs::temp_directory_path() / ("nw-file-ids-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(home);
    const fs::path nested = home / "applications/sub/nested.desktop";
    const fs::path elsewhere = home / "Downloads/tool.desktop";
    // All three files have the same content, so any difference in their ids can only come from
    // where they lie.
    for (const auto& file : {nested, elsewhere, home / "applications/plain.desktop"}) {
        fs::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the text is
        // written out before the lookups below read it.
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=N\nExec=nested\n";
    }
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home / "none").c_str(), 1);
    // The path below applications/ loses its extension and its slash becomes a hyphen:
    // sub/nested.desktop gives sub-nested.
    EXPECT_EQ(ApplicationDirectory::bundleIdentifierOfBundle(nested.string()), "sub-nested");
    EXPECT_EQ(ApplicationDirectory::bundleIdentifierOfBundle((home / "applications/plain.desktop").string()), "plain");
    // A file below none of the data folders has no such path, so its id is just the file name
    // without the extension.
    EXPECT_EQ(ApplicationDirectory::bundleIdentifierOfBundle(elsewhere.string()), "tool") << "outside the folders";
    EXPECT_EQ(ApplicationDirectory::pathForBundleIdentifier("sub-nested"), nested.string());
    // The id has to be given in its hyphen form; the relative path is not accepted in its place.
    EXPECT_EQ(ApplicationDirectory::pathForBundleIdentifier("sub/nested"), std::nullopt);
    const auto entry = DesktopEntries::entry("sub-nested");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->execProgram, "nested");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    fs::remove_all(home);
}
