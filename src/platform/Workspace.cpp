#include "platform/Workspace.h"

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

// Desktop entry Exec= quoting: the whole argument in double quotes, with ", `, $ and \ escaped.
std::string quoteExecArgument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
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

std::optional<RunningApplication> Workspace::readProcess(pid_t pid) const {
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
    } else if (auto desktop = environmentValue(readWhole(dir / "environ"), "GIO_LAUNCHED_DESKTOP_FILE")) {
        std::string id = fs::path(*desktop).filename().string();
        if (id.size() > 8 && id.ends_with(".desktop")) id.resize(id.size() - 8);
        app.bundleIdentifier = id;
    } else if (!app.executablePath.empty()) {
        // Kernel threads and processes we may not look into have no executable: no identifier.
        app.bundleIdentifier = exeName;
    }
    return app;
}

std::vector<RunningApplication> Workspace::runningApplications() const {
    std::vector<RunningApplication> apps;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(procRoot_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto app = readProcess(static_cast<pid_t>(std::stol(name)))) apps.push_back(std::move(*app));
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

bool Workspace::launchApplication(const std::string& path) {
    const SpawnResult r = ProcessRunner::shared().spawnDetached(path, {});
    if (!r.started()) Log::error("[Workspace] Programm konnte nicht gestartet werden: " + path + " (" + r.error + ")");
    return r.started();
}

bool Workspace::openURL(const std::string& url) {
    if (url.rfind("x-apple.systempreferences:", 0) == 0) {
        Log::notice("[Workspace] Keine Systemeinstellungen für " + url + " auf diesem Desktop");
        return false;
    }
    // xdg-open takes no "--": a text starting with "-" would be read as one of its options.
    if (url.empty() || url.front() == '-') {
        Log::error("[Workspace] Keine gültige Adresse zum Öffnen: " + url);
        return false;
    }
    const SpawnResult r = ProcessRunner::shared().spawnDetached("/usr/bin/xdg-open", {url});
    if (!r.started()) Log::error("[Workspace] xdg-open nicht verfügbar (" + r.error + ")");
    return r.started();
}

bool Workspace::revealFile(const std::string& path) {
    std::error_code ec;
    const fs::path p(path);
    const fs::path folder = fs::is_directory(p, ec) ? p : p.parent_path();
    return openURL("file://" + fs::absolute(folder, ec).string());
}

std::string Workspace::autostartDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".config";
    }
    return (base / "autostart").string();
}

bool Workspace::setLoginItemEnabled(const std::string& bundleIdentifier, bool enabled) {
    if (!UserDefaults::isValidDomainName(bundleIdentifier)) return false;  // a plain file name only
    const fs::path file = fs::path(autostartDirectory()) / (bundleIdentifier + ".desktop");
    std::error_code ec;
    if (!enabled) {
        fs::remove(file, ec);
        return !ec;
    }
    const auto exeName = executableNameForBundleIdentifier(bundleIdentifier);
    const std::string self = Bundle::main().executablePath;
    if (!exeName || self.empty()) return false;
    const fs::path program = fs::path(self).parent_path() / *exeName;
    fs::create_directories(file.parent_path(), ec);
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + *exeName + "\nExec=" +
                              quoteExecArgument(program.string()) + "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    return static_cast<bool>(writeFileAtomically(file, entry));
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
