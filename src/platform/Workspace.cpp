#include "platform/Workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/DesktopColorScheme.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Process.h"
#include "platform/UserDefaults.h"
#include "platform/XdgFolders.h"

namespace nw::platform {
namespace fs = std::filesystem;

namespace {

struct OwnProgram {
    const char* bundleIdentifier;
    const char* executable;
};
constexpr OwnProgram kOwnPrograms[] = {
    {"com.quorvale.NibwiseV4", "nibwise"},
    {"com.quorvale.NWLauncherV4", "nwlauncher"},
};

std::string readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> environmentValue(const std::string& environ, const std::string& name) {
    const std::string prefix = name + "=";
    std::size_t start = 0;
    while (start < environ.size()) {
        std::size_t end = environ.find('\0', start);
        if (end == std::string::npos) end = environ.size();
        if (environ.compare(start, prefix.size(), prefix) == 0)
            return environ.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return std::nullopt;
}

// The real user of a process, from its status ("Uid:\t<real>\t<effective>..."), else the owner
// of its folder; none when neither can be read.
std::optional<uid_t> processOwner(const fs::path& dir) {
    std::ifstream status(dir / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) != 0) continue;
        char* end = nullptr;
        const unsigned long uid = std::strtoul(line.c_str() + 4, &end, 10);
        if (end != line.c_str() + 4) return static_cast<uid_t>(uid);
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return st.st_uid;
    return std::nullopt;
}

// An X display name without its screen: ":0", ":0.0" and "unix:0" are one display.
std::string displayWithoutScreen(std::string name) {
    if (name.rfind("unix:", 0) == 0) name.erase(0, 4);
    const auto colon = name.rfind(':');
    if (colon != std::string::npos) {
        const auto dot = name.find('.', colon);
        if (dot != std::string::npos) name.resize(dot);
    }
    return name;
}

// Whether a process of this user runs on the display (X11, else Wayland) this program runs on;
// true for every process when this program has no display.
bool onOurDisplay(const fs::path& dir) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* ours = std::getenv(variable);
        if (!ours || !*ours) continue;
        const auto theirs = environmentValue(readWhole(dir / "environ"), variable);
        return theirs && displayWithoutScreen(*theirs) == displayWithoutScreen(ours);
    }
    return true;
}

// The login session a process belongs to, from the kernel's audit session id; none where the
// kernel keeps none (no audit support, or a process started outside a login).
std::optional<std::string> auditSession(const fs::path& dir) {
    std::string id = readWhole(dir / "sessionid");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (id.empty() || id == "4294967295") return std::nullopt;
    return id;
}

// Whether a process of this user belongs to this program's session: the same login session where
// the kernel or the session manager says so, and in any case the same displays (X11 and Wayland;
// a process without a display is not in a session that has one).
bool inOurSession(const fs::path& procRoot, const fs::path& dir) {
    const auto ours = auditSession(procRoot / "self"), theirs = auditSession(dir);
    if (ours && theirs && *ours != *theirs) return false;
    const std::string environ = readWhole(dir / "environ");
    const char* ourId = std::getenv("XDG_SESSION_ID");
    const auto theirId = environmentValue(environ, "XDG_SESSION_ID");
    if (ourId && *ourId && theirId && *theirId != ourId) return false;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* ourValue = std::getenv(variable);
        const auto theirValue = environmentValue(environ, variable);
        const std::string a = ourValue ? displayWithoutScreen(ourValue) : std::string();
        const std::string b = theirValue ? displayWithoutScreen(*theirValue) : std::string();
        if (a != b) return false;
    }
    return true;
}

}  // namespace

Workspace& Workspace::shared() {
    static Workspace* instance = new Workspace();
    return *instance;
}

std::optional<std::string> Workspace::executableNameForBundleIdentifier(const std::string& bundleIdentifier) {
    for (const auto& p : kOwnPrograms)
        if (bundleIdentifier == p.bundleIdentifier) return std::string(p.executable);
    return std::nullopt;
}

std::optional<std::string> Workspace::bundleIdentifierForExecutableName(const std::string& name) {
    for (const auto& p : kOwnPrograms)
        if (name == p.executable) return std::string(p.bundleIdentifier);
    return std::nullopt;
}

void Workspace::setProcRootForTesting(std::string root) { procRoot_ = std::move(root); }

std::optional<RunningApplication> Workspace::readProcess(pid_t pid, const std::optional<WindowClass>& window,
                                                         const std::vector<DesktopEntry>& entries) const {
    const fs::path dir = fs::path(procRoot_) / std::to_string(pid);
    std::error_code ec;
    RunningApplication app;
    app.processIdentifier = pid;
    const fs::path exe = fs::read_symlink(dir / "exe", ec);
    if (!ec) app.executablePath = exe.string();
    std::string comm = readWhole(dir / "comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
    if (comm.empty() && app.executablePath.empty()) return std::nullopt;
    const std::string exeName = app.executablePath.empty() ? comm : fs::path(app.executablePath).filename().string();
    app.localizedName = exeName;
    if (auto own = bundleIdentifierForExecutableName(exeName)) {
        app.bundleIdentifier = own;
        return app;
    }
    // Kernel threads and processes we may not look into have no executable: no identifier.
    if (app.executablePath.empty()) return app;
    ProcessFacts facts;
    facts.pid = pid;
    facts.executableName = exeName;
    const std::string cmdline = readWhole(dir / "cmdline");
    facts.argv0Name = fs::path(cmdline.substr(0, cmdline.find('\0'))).filename().string();
    const std::string environ = readWhole(dir / "environ");
    facts.launchedDesktopFile = environmentValue(environ, "GIO_LAUNCHED_DESKTOP_FILE");
    if (const auto launcherPid = environmentValue(environ, "GIO_LAUNCHED_DESKTOP_FILE_PID")) {
        char* end = nullptr;
        const long n = std::strtol(launcherPid->c_str(), &end, 10);
        if (end && *end == '\0' && n > 0) facts.launchedDesktopFilePid = static_cast<pid_t>(n);
    }
    if (const auto match = matchApplication(facts, window, entries)) {
        app.bundleIdentifier = match->bundleIdentifier;
        app.localizedName = match->name;
    }
    return app;
}

std::vector<RunningApplication> Workspace::runningApplications() const {
    const auto entries = DesktopEntries::installed();
    std::vector<RunningApplication> apps;
    std::error_code ec;
    const uid_t self = ::getuid();
    for (const auto& entry : fs::directory_iterator(procRoot_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (processOwner(entry.path()) != self) continue;  // other users' programs are not ours to list
        if (auto app = readProcess(static_cast<pid_t>(std::stol(name)), std::nullopt, entries))
            apps.push_back(std::move(*app));
    }
    return apps;
}

std::vector<RunningApplication> Workspace::sessionApplications() const {
    std::vector<RunningApplication> apps;
    for (auto& app : runningApplications())
        if (inOurSession(procRoot_, fs::path(procRoot_) / std::to_string(app.processIdentifier)))
            apps.push_back(std::move(app));
    return apps;
}

std::optional<RunningApplication> Workspace::runningApplication(pid_t pid, const std::optional<WindowClass>& window) const {
    return readProcess(pid, window, DesktopEntries::installed());
}

std::optional<RunningApplication> Workspace::applicationOfWindow(const WindowClass& window) const {
    const auto match = matchApplication(std::nullopt, window, DesktopEntries::installed());
    if (!match) return std::nullopt;
    RunningApplication app;
    app.bundleIdentifier = match->bundleIdentifier;
    app.localizedName = match->name;
    return app;
}

void Workspace::setWindowApplicationsProvider(WindowApplicationsProvider provider) {
    windowApplications_ = std::move(provider);
}

std::vector<RunningApplication> Workspace::userApplications() const {
    std::vector<RunningApplication> apps;
    auto add = [&](const RunningApplication& app) {
        if (!app.bundleIdentifier) return;
        for (const auto& p : kOwnPrograms)
            if (*app.bundleIdentifier == p.bundleIdentifier) return;
        for (const auto& known : apps)
            if (known.bundleIdentifier == app.bundleIdentifier) return;  // one row per application
        apps.push_back(app);
    };
    if (windowApplications_)
        for (const auto& app : windowApplications_()) add(app);
    const auto entries = DesktopEntries::installed();
    for (const auto& app : runningApplications()) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const DesktopEntry& e) { return e.id == app.bundleIdentifier; });
        // A program of another display or session is not one the user can pick here.
        if (entry != entries.end() && !entry->hidden &&
            onOurDisplay(fs::path(procRoot_) / std::to_string(app.processIdentifier)))
            add(app);
    }
    return apps;
}

std::optional<RunningApplication> Workspace::frontmostApplication() const {
    return frontmost_ ? frontmost_() : std::nullopt;
}

void Workspace::setFrontmostProvider(FrontmostProvider provider) { frontmost_ = std::move(provider); }

void Workspace::noteApplicationActivated(const RunningApplication& app) {
    NotificationCenter::shared().post(kDidActivateApplicationNotification, {},
                                      UserInfo{{kApplicationKey, UserInfoObject{app}}});
}

bool Workspace::launchApplication(const std::string& path, std::function<void(const std::string& how)> ended) {
    const SpawnResult r =
        ended ? ProcessRunner::shared().spawnWatched(path, {},
                                                     [ended = std::move(ended)](const ProcessResult& status) {
                                                         ended(status.terminatingSignal
                                                                   ? "signal " + std::to_string(status.terminatingSignal)
                                                                   : "exit status " + std::to_string(status.exitCode));
                                                     })
              : ProcessRunner::shared().spawnDetached(path, {});
    if (!r.started()) Log::error("[Workspace] Programm konnte nicht gestartet werden: " + path + " (" + r.error + ")");
    return r.started();
}

std::optional<std::string> Workspace::launcherPath() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty() || dir.front() != '/') continue;  // a relative PATH entry depends on where we stand
        const fs::path candidate = fs::path(dir) / "xdg-open";
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

namespace {

// A file URL of an absolute path: bytes other than unreserved ones and "/" percent-encoded, so that
// a folder named with "#", "%" or spaces reaches the file manager whole.
std::string fileURL(const std::string& absolutePath) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolutePath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

// xdg-open's exit statuses, in the user's words.
std::string launcherFailure(const ProcessResult& status) {
    if (status.terminatingSignal != 0)
        return "The desktop's launcher (xdg-open) was stopped by signal " + std::to_string(status.terminatingSignal) + ".";
    switch (status.exitCode) {
    case 2: return "It does not exist.";
    case 3: return "The desktop's launcher (xdg-open) found no program to open it with.";
    case 4: return "The program the desktop's launcher (xdg-open) chose could not open it.";
    default: return "The desktop's launcher (xdg-open) failed with status " + std::to_string(status.exitCode) + ".";
    }
}

}  // namespace

bool Workspace::openURL(const std::string& url, OpenFailureHandler onFailure) {
    if (url.rfind("x-apple.systempreferences:", 0) == 0) {
        Log::notice("[Workspace] Keine Systemeinstellungen für " + url + " auf diesem Desktop");
        return false;
    }
    // xdg-open takes no "--": a text starting with "-" would be read as one of its options.
    if (url.empty() || url.front() == '-') {
        Log::error("[Workspace] Keine gültige Adresse zum Öffnen: " + url);
        return false;
    }
    auto fail = [&](const std::string& log, const std::string& reason) {
        Log::error("[Workspace] " + log);
        if (onFailure) onFailure(url, reason);
        return false;
    };
    const auto launcher = launcherPath();
    if (!launcher)
        return fail("xdg-open nicht gefunden, kann nicht öffnen: " + url,
                    "The desktop's launcher (xdg-open) is missing; install the package xdg-utils.");
    const SpawnResult r = ProcessRunner::shared().spawnWatched(
        *launcher, {url}, [url, onFailure](const ProcessResult& status) {
            if (status.succeeded()) return;
            const std::string reason = launcherFailure(status);
            Log::error("[Workspace] xdg-open konnte " + url + " nicht öffnen: " + reason);
            if (onFailure) onFailure(url, reason);
        });
    if (!r.started())
        return fail("xdg-open nicht startbar (" + r.error + ")",
                    "The desktop's launcher (xdg-open) could not be started: " + r.error + ".");
    return true;
}

bool Workspace::revealFile(const std::string& path, OpenFailureHandler onFailure) {
    std::error_code ec;
    const fs::path p(path);
    const fs::path folder = fs::is_directory(p, ec) ? p : p.parent_path();
    const fs::path absolute = fs::absolute(folder, ec);
    // The user reads the folder's path, the launcher gets its address.
    OpenFailureHandler told;
    if (onFailure) told = [onFailure, shown = absolute.string()](const std::string&, const std::string& reason) {
        onFailure(shown, reason);
    };
    return openURL(fileURL(absolute.string()), told);
}

std::string Workspace::autostartDirectory() {
    // Where the desktop looks for the entries: a relative XDG_CONFIG_HOME is none to it.
    return (XdgFolders::configHome() / "autostart").string();
}

namespace {

// The program a login item of ours starts: the sibling of the running program.
std::optional<fs::path> loginItemProgram(const std::string& bundleIdentifier) {
    const auto exeName = Workspace::executableNameForBundleIdentifier(bundleIdentifier);
    const std::string self = Bundle::main().executablePath;
    if (!exeName || self.empty()) return std::nullopt;
    return fs::path(self).parent_path() / *exeName;
}

}  // namespace

std::optional<std::string> Workspace::loginItemUnavailable(const std::string& bundleIdentifier) const {
    if (!UserDefaults::isValidDomainName(bundleIdentifier)) return "There is no login item " + bundleIdentifier + ".";
    const auto program = loginItemProgram(bundleIdentifier);
    if (!program) return "The login item " + bundleIdentifier + " is not known to this program.";
    struct stat st {};
    if (::stat(program->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(program->c_str(), X_OK) != 0)
        return program->filename().string() + " is not installed beside " + fs::path(Bundle::main().executablePath).filename().string() +
               " (" + program->parent_path().string() + "): install Nibwise with \"cmake --install\" to launch it on startup.";
    return std::nullopt;
}

bool Workspace::setLoginItemEnabled(const std::string& bundleIdentifier, bool enabled) {
    if (!UserDefaults::isValidDomainName(bundleIdentifier)) return false;  // a plain file name only
    const fs::path file = fs::path(autostartDirectory()) / (bundleIdentifier + ".desktop");
    std::error_code ec;
    if (!enabled) {
        fs::remove(file, ec);
        // An entry left would start the program at the next login all the same.
        if (ec) Log::error("[Workspace] Autostart-Eintrag nicht entfernt: " + file.string() + ": " + ec.message());
        return !ec;
    }
    // An entry for a program that is not there would fail at every login without a word.
    if (const auto why = loginItemUnavailable(bundleIdentifier)) {
        Log::error("[Workspace] Kein Autostart-Eintrag geschrieben: " + *why);
        return false;
    }
    const fs::path program = *loginItemProgram(bundleIdentifier);
    fs::create_directories(file.parent_path(), ec);
    // GLib's launcher looks the program up before it turns "%%" back into "%" (and refuses the
    // entry when that fails): a program whose path holds a "%" is started by the shell, which is
    // given the path as an argument. (env would take a path holding "=" for an assignment.)
    const std::string exec = program.string().find('%') != std::string::npos
                                 ? "sh -c " + execArgument(R"(exec "$0")") + " " + execArgument(program.string())
                                 : execArgument(program.string());
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + program.filename().string() + "\nExec=" + exec +
                              "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    const AtomicFileResult written = writeFileAtomically(file, entry);
    if (!written) Log::error("[Workspace] Kein Autostart-Eintrag geschrieben: " + written.message);
    return static_cast<bool>(written);
}

bool Workspace::isLoginItemEnabled(const std::string& bundleIdentifier) const {
    if (!UserDefaults::isValidDomainName(bundleIdentifier)) return false;
    std::error_code ec;
    return fs::exists(fs::path(autostartDirectory()) / (bundleIdentifier + ".desktop"), ec);
}

Workspace::Workspace() = default;
Workspace::~Workspace() = default;

void Workspace::followDesktopAppearance(std::optional<std::string> busAddress) {
    desktopColorScheme_.reset();
    desktopColorScheme_ = std::make_unique<DesktopColorScheme>([this](Appearance a) { noteSystemAppearance(a); },
                                                               std::move(busAddress));
}

void Workspace::stopFollowingDesktopAppearance() { desktopColorScheme_.reset(); }

void Workspace::noteSystemAppearance(Appearance appearance) {
    if (appearance == system_) return;
    const Appearance before = effectiveAppearance();
    system_ = appearance;
    NotificationCenter::shared().post(kSystemAppearanceDidChangeNotification);
    if (effectiveAppearance() != before) NotificationCenter::shared().post(kAppearanceDidChangeNotification);
}

void Workspace::setAppearanceOverride(std::optional<Appearance> appearance) {
    const Appearance before = effectiveAppearance();
    override_ = appearance;
    if (effectiveAppearance() != before) NotificationCenter::shared().post(kAppearanceDidChangeNotification);
}

std::optional<Appearance> Workspace::appearanceOverride() const { return override_; }

Appearance Workspace::effectiveAppearance() const { return override_.value_or(systemAppearance()); }

}  // namespace nw::platform
