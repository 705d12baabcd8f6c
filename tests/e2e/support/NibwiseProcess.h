#pragma once
// The real nibwise in a case's desktop: started with the case's private HOME and XDG folders,
// defaults written before it starts, its standard error kept in <case folder>/nibwise.log and
// searchable, its windows found through the X server, its CPU time read from /proc, and its
// stored defaults read back after it quits.
#include <sys/types.h>

#include <csignal>

#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "e2e/support/ChildProcess.h"
#include "e2e/support/DesktopSession.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace nw::e2e {

struct NibwiseOptions {
    /// The program's arguments; the simulated tablet by default, so that no device is needed.
    std::vector<std::string> arguments{"--input=simulated"};
    /// Writes defaults of the program's domain before it starts.
    std::function<void(platform::UserDefaults&)> defaults;
    /// More environment (over the session's).
    Environment environment;
};

/// Options that write these defaults before the program starts.
inline NibwiseOptions withDefaults(std::function<void(platform::UserDefaults&)> write) {
    NibwiseOptions o;
    o.defaults = std::move(write);
    return o;
}

// The panel where the preset cases find it: its top left at 40, 120 (points from the screen's
// bottom left), only the preset section expanded.
inline void writePresetPanel(platform::UserDefaults& d) {
    d.setDouble("v4PanelPositionX", 40);
    d.setDouble("v4PanelPositionY", 120);
    d.setStringArray("v4ExpandedSections", {"presets"});
}

// That panel's preset list, in pixels from its window's top left: the top of the list's visible
// part, the row pitch, where a row's title and its delete button (shown while the pointer is over
// the row) lie.
namespace presetPanel {
inline constexpr int kListTop = 97;
inline constexpr int kRowPitch = 28;
inline constexpr int kTitleX = 80;
inline constexpr int kDeleteX = 210;
}  // namespace presetPanel

// The busiest drawing of the guides: grid (fully opaque) and frame, a two-point perspective of
// `rays` rays with its helper lines, the power on. Where the vanishing points lie is the case's.
inline void writeBusyGuides(platform::UserDefaults& d, int rays) {
    d.setBool("powerEnabled", true);
    d.setBool("frameEnabled", true);
    d.setBool("gridEnabled", true);
    d.setDouble("gridOpacity", 1.0);
    d.setBool("perspectiveToggle", true);
    d.setInteger("perspectiveToolType", 2);  // two vanishing points
    d.setInteger("perspectiveRayAmount", rays);
    d.setBool("showHelperLines", true);
}

// Two position filters on (a pull and a one-euro filter): the pen's smoothing visual shows.
inline void writeTwoPositionFilters(platform::UserDefaults& d) {
    const std::string slots =
        R"({"positionSlots":[{"algorithmID":"pull","sliderValue":0.5,"enabled":true},)"
        R"({"algorithmID":"oneEuro","sliderValue":0.2,"enabled":true}]})";
    d.set("v4SmoothingSlots", platform::PropertyList::data(std::span(
                                  reinterpret_cast<const std::uint8_t*>(slots.data()), slots.size())));
}

class NibwiseProcess {
public:
    NibwiseProcess(DesktopSession& session, const NibwiseOptions& options = {});
    ~NibwiseProcess();
    NibwiseProcess(const NibwiseProcess&) = delete;
    NibwiseProcess& operator=(const NibwiseProcess&) = delete;

    bool started() const { return process_.started(); }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(process_.pid()); }
    bool running() { return process_.running(); }
    /// Waits until the launch has run to its end (this start's last start-up line: the log goes on
    /// from the session's earlier starts) and the panel shows; false on timeout or when the
    /// program ended.
    bool waitUntilLaunched(std::chrono::milliseconds timeout = 30s);

    /// Standard output and error so far.
    std::string log() const;
    bool logContains(const std::string& needle) const { return log().find(needle) != std::string::npos; }
    bool waitForLog(const std::string& needle, std::chrono::milliseconds timeout = 10s);

    /// The program's windows as the server knows them.
    std::vector<XWindowInfo> windows() { return session_.x().windowsOf(pid()); }
    /// The first viewable window of the program that matches (waits for it).
    std::optional<XWindowInfo> waitForWindow(const std::function<bool(const XWindowInfo&)>& match,
                                             std::chrono::milliseconds timeout = 15s) {
        return session_.x().waitForWindow(pid(), match, timeout);
    }
    /// The window of a class of the program's own (the platform names each window's X role after
    /// its class: "OverlayWindow", "V4PanelWindow", ...), where it settles: the program fits some
    /// windows to their content after showing them (later on a loaded machine), and a case that
    /// clicks into one must find it at its place.
    std::optional<XWindowInfo> waitForWindowOfClass(const std::string& className, std::chrono::milliseconds timeout = 15s) {
        auto window = waitForWindow([&](const XWindowInfo& w) { return w.role == className; }, timeout);
        if (window) window->geometry = session_.x().settledGeometry(window->id, 300ms, 3s);
        return window;
    }

    double cpuSeconds() const { return process_.cpuSeconds(); }
    double waitForProcessorSeconds() const { return process_.waitForProcessorSeconds(); }
    /// SIGTERM, as a session's end sends (or another signal); true when it ended by itself with
    /// status 0.
    bool quit(std::chrono::milliseconds timeout = 10s, int signal = SIGTERM);
    std::optional<int> exitStatus() const { return process_.exitStatus(); }
    /// The program's stored defaults, read from its files (after quit(): all it saved).
    platform::UserDefaults& storedDefaults();

private:
    DesktopSession& session_;
    std::string logFile_;
    std::size_t logStart_ = 0;  // where this start's lines begin in the session's log
    ChildProcess process_;
};


/// This user's nibwise processes on `display` (other cases and other people's runs may have
/// theirs on the same machine): pid and command line of each.
std::vector<std::pair<pid_t, std::vector<std::string>>> nibwiseProcessesOnDisplay(const std::string& display);

}  // namespace nw::e2e
