/*
 * Brings a private X desktop up in a fixed order: folders and user defaults, Xvfb, this process's
 * own connection, the session bus, the window manager, the compositor. Later steps lean on earlier
 * ones, since environment() hands out the display and bus address found before. A step that fails
 * stores its reason in error_, which makes ready() false, and a missing program is also noted in
 * unavailable_. Shutting down runs the other way, with the desktop's X clients ended before the
 * server.
 */
#include "e2e/support/DesktopSession.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/UserDefaults.h"

namespace nw::e2e {

namespace fs = std::filesystem;

CaseDefaults::CaseDefaults(const std::string& configHome) {
    // An empty optional means the variable was not set at all, which the destructor restores with
    // unsetenv; a variable set to an empty string is put back as such.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous_ = old;
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    platform::UserDefaults::resetForTesting();
}

CaseDefaults::~CaseDefaults() {
    // Forget while still pointed at the case's folder, so nothing reaches the real one.
    platform::UserDefaults::resetForTesting();
    if (previous_)
        ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const auto end = dirs.find(':', start);
        // For the last folder `end` is npos, and substr then takes the rest. With "/usr/bin:/bin"
        // the first round takes 8 characters from 0, the second everything from 9.
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

namespace {

constexpr const char* kJwmConfiguration = R"(<?xml version="1.0"?>
<JWM>
  <WindowStyle>
    <Font>Sans-9</Font>
    <Foreground>#dddddd</Foreground><Background>#808488</Background><Outline>black</Outline><Opacity>1.0</Opacity>
    <Active><Foreground>white</Foreground><Background>#5a6e82</Background><Outline>black</Outline><Opacity>1.0</Opacity></Active>
  </WindowStyle>
  <Desktops width="1" height="1"/>
  <FocusModel>click</FocusModel>
  <SnapMode distance="0">none</SnapMode>
</JWM>
)";

// Reads the display number Xvfb writes to its descriptor once it accepts connections.
// One line a child writes to `fd` (without its newline), empty when none comes in time.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
    std::string number;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // At least 1 ms, because a negative timeout would make poll wait without limit. A timeout
        // or an interrupted call goes back to the loop's own check of the time.
        if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
        char ch = 0;
        // One byte at a time, so that nothing after the newline is taken from the pipe.
        const ssize_t n = ::read(fd, &ch, 1);
        // The writer has closed its end, usually by exiting. A line without its newline is
        // dropped, so a caller does not get half a number or address.
        if (n <= 0) break;
        if (ch == '\n') return number;
        number += ch;
    }
    return {};
}

}  // namespace

DesktopSession::DesktopSession(const std::string& caseName, const SessionOptions& options) {
    folder_ = fs::path(NW_BINARY_DIR) / "e2e-runs" / caseName;
    std::error_code ec;
    // Clears what an earlier run of the same case left; the logs are opened for appending and
    // would otherwise mix both runs.
    fs::remove_all(folder_, ec);
    for (const char* sub : {"home", "config", "state", "data", "cache", "runtime"}) fs::create_directories(folder_ / sub, ec);
    // Programs expect the XDG runtime folder to be open to its owner alone (mode 0700).
    fs::permissions(folder_ / "runtime", fs::perms::owner_all, ec);
    // Set before any program starts. As a member declared ahead of the child processes it is
    // destroyed after them, so the variable returns to its old value only once they are gone.
    defaults_.emplace(configHome().string());

    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) {
        unavailable_ = error_ = "Xvfb is not installed (tools/bootstrap.sh installs it)";
        return;
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        error_ = "no pipe for Xvfb";
        return;
    }
    // Width, height and depth as Xvfb takes them: the default size gives "1280x800x24".
    const std::string screen =
        std::to_string(options.screen.width()) + "x" + std::to_string(options.screen.height()) + "x24";
    // Without the server's OpenGL extension: its start loads Mesa's software renderer (LLVM
    // with it), about 0.3 CPU-seconds per desktop, and nothing on these desktops draws with it.
    server_ = ChildProcess({{xvfb, "-displayfd", std::to_string(pipeFds[1]), "-nolisten", "tcp", "-noreset", "-screen", "0",
                             screen, "+extension", "Composite", "-extension", "GLX"},
                            inheritedEnvironment(),
                            (folder_ / "xvfb.log").string(),
                            pipeFds[1]});
    ::close(pipeFds[1]);
    // Read only after this process has closed its own copy of the writing end: if Xvfb dies early,
    // the pipe then reports its end at once instead of using up the 15 seconds.
    const std::string number = readLine(pipeFds[0], 15s);
    ::close(pipeFds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start (see " + (folder_ / "xvfb.log").string() + ")";
        return;
    }
    display_ = ":" + number;
    x_ = std::make_unique<XClient>(display_);
    if (!x_->connected()) {
        error_ = "cannot connect to " + display_;
        return;
    }
    x_->paintDesktop(kDesktopColour);
    // Comes before the window manager and the compositor, whose environment names the bus only if
    // its address is already known.
    startSessionBus();

    if (options.windowManager && !startWindowManager(options.windowManagerCommand)) {
        if (error_.empty()) error_ = "the window manager did not start managing windows";
        return;
    }
    if (options.compositor && !startCompositor()) {
        // A missing picom has already set its own message, which is kept; a timeout leaves none,
        // so this one fills in.
        if (error_.empty()) error_ = "picom did not take the compositing-manager selection";
        return;
    }
}

bool DesktopSession::startWindowManager(const std::vector<std::string>& command) {
    // A real window manager of the distribution: openbox (tools/bootstrap.sh installs it),
    // else jwm where only that is installed; NW_E2E_WINDOW_MANAGER names another.
    std::string name = std::getenv("NW_E2E_WINDOW_MANAGER") ? std::getenv("NW_E2E_WINDOW_MANAGER") : "";
    if (name.empty()) name = findProgram("openbox").empty() ? "jwm" : "openbox";
    // A given command wins over the variable and the installed managers. Its first word is used as
    // the path as it stands, without a search on PATH, and the rest become the arguments.
    if (!command.empty()) name = command.front();
    const std::string program = command.empty() ? findProgram(name) : name;
    if (program.empty()) {
        unavailable_ = error_ = name + " is not installed (tools/bootstrap.sh installs openbox)";
        return false;
    }
    std::vector<std::string> argv{program};
    if (!command.empty()) argv.insert(argv.end(), command.begin() + 1, command.end());
    // Compared with the bare name, so a manager given by its full path gets neither this flag nor
    // the jwm configuration below.
    if (name == "openbox") argv.push_back("--sm-disable");  // the system's configuration
    // jwm's system configuration adds a task bar with a clock, its own wallpaper and
    // half-transparent inactive windows: a desktop of plain windows keeps the screenshots
    // comparable.
    if (name == "jwm") std::ofstream(folder_ / "home" / ".jwmrc") << kJwmConfiguration;
    // X lets only one client at a time redirect the root window's children, so an earlier manager
    // has to be gone before the new one starts.
    windowManager_.stop(1s);
    windowManager_ = ChildProcess({argv, environment(), (folder_ / "window-manager.log").string()});
    // Two waits in turn: first until a manager shows itself on the server, then until it really
    // takes windows up.
    if (!x_->waitUntil([&] { return x_->windowManagerRunning(); }, 15s) || !x_->waitForWindowManagerToManage()) {
        error_ = name + " did not start managing windows";
        return false;
    }
    return true;
}

bool DesktopSession::stopWindowManager() {
    // A manager held by SIGSTOP would not act on SIGTERM until it is continued, and stop() would
    // use up its grace time.
    holdWindowManager(false);
    windowManager_.stop(1s);
    return x_ && x_->waitUntil([&] { return !x_->windowManagerRunning(); }, 5s);
}

void DesktopSession::holdWindowManager(bool hold) {
    // The negative id reaches the whole process group, so helpers the manager started are held and
    // released with it.
    if (windowManager_.started()) ::kill(-windowManager_.pid(), hold ? SIGSTOP : SIGCONT);
}

void DesktopSession::endServer() {
    // Closed while the server still answers: Xlib by default ends the whole process when a
    // connection breaks. From here on x() has no client to refer to.
    x_.reset();
    server_.stop(2s);
    // Any text here turns ready() false.
    error_ = "the X server was ended";
}

DesktopSession::~DesktopSession() {
    // The order matters: the compositor and window manager are clients of the server, and a held
    // manager must go on before it can end in its own time.
    compositor_.stop(1s);
    holdWindowManager(false);
    windowManager_.stop(1s);
    x_.reset();
    server_.stop(2s);
    bus_.stop(1s);
}

void DesktopSession::startSessionBus() {
    const std::string daemon = findProgram("dbus-daemon");
    int pipeFds[2];
    // Not treated as a failure: the address stays empty and environment() leaves the variable out.
    if (daemon.empty() || ::pipe(pipeFds) != 0) return;  // the programs find a bus by themselves
    bus_ = ChildProcess({{daemon, "--session", "--nofork", "--print-address=" + std::to_string(pipeFds[1])},
                         inheritedEnvironment(),
                         (folder_ / "session-bus.log").string(),
                         pipeFds[1]});
    ::close(pipeFds[1]);
    busAddress_ = readLine(pipeFds[0], 10s);
    ::close(pipeFds[0]);
}

bool DesktopSession::startCompositor() {
    // Judged by who owns the selection on the server, not by the child process, so a second call
    // starts nothing.
    if (compositorRunning()) return true;
    const std::string picom = findProgram("picom");
    if (picom.empty()) {
        unavailable_ = error_ = "picom is not installed (tools/bootstrap.sh installs it)";
        return false;
    }
    // No configuration file, no shadows or fading: the composed screen shows windows as they are.
    compositor_ = ChildProcess({{picom, "--backend", "xrender", "--config", "/dev/null", "--no-fading-openclose"},
                                environment(),
                                (folder_ / "picom.log").string()});
    return x_->waitUntil([&] { return compositorRunning(); }, 15s);
}

bool DesktopSession::stopCompositor() {
    compositor_.stop(2s);
    // The server drops the selection when its owner's connection closes, so this confirms the end
    // as other clients see it.
    return x_->waitUntil([&] { return !compositorRunning(); }, 10s);
}

Environment DesktopSession::environment() const {
    // Starts from the environment already stripped of display and session variables, so one that
    // is not set below, such as the bus address, is absent rather than the test runner's own.
    Environment env = inheritedEnvironment();
    env["DISPLAY"] = display_;
    env["HOME"] = (folder_ / "home").string();
    env["XDG_CONFIG_HOME"] = configHome().string();
    env["XDG_STATE_HOME"] = (folder_ / "state").string();
    env["XDG_DATA_HOME"] = (folder_ / "data").string();
    env["XDG_CACHE_HOME"] = (folder_ / "cache").string();
    env["XDG_RUNTIME_DIR"] = (folder_ / "runtime").string();
    if (!busAddress_.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    return env;
}

}  // namespace nw::e2e
