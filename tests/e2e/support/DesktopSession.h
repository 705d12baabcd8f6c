#pragma once
// One X desktop for one end-to-end case: Xvfb on a free display (24-bit screen), a real window
// manager (openbox, else jwm) and, when asked, a compositing manager (picom with its xrender backend), a
// session bus of its own (without one, every program that speaks D-Bus would start a bus for the
// display that outlives the case), plus a
// private folder per case (<build>/e2e-runs/<Suite>.<Case>) that holds HOME and every XDG folder
// of the programs started in it and their logs; while the session lives, this process's user
// defaults are those of the case (what a case writes, the program reads, and the other way). Each part is waited for through the X server
// (the window manager's _NET_SUPPORTING_WM_CHECK, the compositor's _NET_WM_CM_S0 selection),
// within bounded times; everything is stopped when the session ends.
#include <QRgb>
#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/ChildProcess.h"
#include "e2e/support/XClient.h"

namespace nw::e2e {

/// The colour of the desktop (the root window) where no window covers it.
inline constexpr QRgb kDesktopColour = 0xff4a6a8a;

struct SessionOptions {
    bool windowManager = true;
    /// Another window manager than the distribution's (a stand-in of the cases), with its arguments.
    std::vector<std::string> windowManagerCommand = {};
    bool compositor = true;
    QSize screen{1280, 800};
};

/// Points this process's user defaults at a case's config folder while it lives, so that a case
/// writes the program's defaults before it starts and reads them after it quits.
class CaseDefaults {
public:
    explicit CaseDefaults(const std::string& configHome);
    ~CaseDefaults();
    CaseDefaults(const CaseDefaults&) = delete;
    CaseDefaults& operator=(const CaseDefaults&) = delete;

private:
    std::optional<std::string> previous_;
};

class DesktopSession {
public:
    /// Starts the session; ready() says whether it came up, error() why not.
    DesktopSession(const std::string& caseName, const SessionOptions& options);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    /// Why the session cannot run on this machine at all (a program missing), empty otherwise.
    const std::string& unavailable() const { return unavailable_; }
    const std::string& display() const { return display_; }
    /// The processor time the X server has used so far (user and system, seconds).
    double serverCpuSeconds() const { return server_.cpuSeconds(); }
    /// How long the X server has waited for a processor while it was ready to run (seconds).
    double serverWaitForProcessorSeconds() const { return server_.waitForProcessorSeconds(); }
    /// The X server's process (for a look at its stacks while it is busy).
    pid_t serverPid() const { return server_.pid(); }
    XClient& x() { return *x_; }

    /// Starts or stops the compositing manager; true once the server shows it come or go.
    bool startCompositor();
    bool stopCompositor();
    bool compositorRunning() { return x_ && x_->compositorOwner() != 0; }
    /// Ends the X server, as a session's end on many desktops does (this process's own connection
    /// closed first); the session is no longer ready from then on.
    void endServer();
    /// Ends the window manager (true once the server shows none runs), or starts it again (the
    /// distribution's, or `command`; true once it manages windows). The windows stay.
    bool stopWindowManager();
    bool startWindowManager(const std::vector<std::string>& command = {});
    /// Holds the window manager still (as one busy elsewhere: the windows mapped meanwhile are
    /// framed only once it goes on) or lets it go on.
    void holdWindowManager(bool hold);

    /// The case's folder and the folders the session's programs get.
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path configHome() const { return folder_ / "config"; }
    /// DISPLAY, HOME, the XDG folders and the session bus of the case, over the test's own
    /// environment.
    Environment environment() const;

private:
    void startSessionBus();

    std::filesystem::path folder_;
    std::optional<CaseDefaults> defaults_;
    std::string error_;
    std::string unavailable_;
    std::string display_;
    std::string busAddress_;
    ChildProcess server_, bus_, windowManager_, compositor_;
    std::unique_ptr<XClient> x_;
};

/// The absolute path of a program found on PATH, empty when there is none.
std::string findProgram(const std::string& name);

}  // namespace nw::e2e
