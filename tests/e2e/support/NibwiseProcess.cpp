/*
 * Starts the program under test in a session's environment, follows its start through its log and
 * its windows, and ends it with a signal. Defaults are written to disk before the start and read
 * back through a cleared cache, since the two processes share them only through files. Starts in
 * one session share one log, so each object remembers where its own part begins.
 */
#include "e2e/support/NibwiseProcess.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace nw::e2e {

using platform::UserDefaults;

NibwiseProcess::NibwiseProcess(DesktopSession& session, const NibwiseOptions& options) : session_(session) {
    logFile_ = (session.folder() / "nibwise.log").string();
    std::error_code ec;
    // Taken before the start, so that it marks the end of earlier starts' lines. With no log yet
    // the size call fails and the part begins at 0.
    const auto size = std::filesystem::file_size(logFile_, ec);
    logStart_ = ec ? 0 : static_cast<std::size_t>(size);
    if (options.defaults) {
        UserDefaults::resetForTesting();  // the session points this process's defaults at its folder
        auto& defaults = UserDefaults::standard();
        options.defaults(defaults);
        // The child reads the files, so the values must be written out before it starts.
        defaults.synchronize();
    }
    Environment env = session.environment();
    env["QT_QPA_PLATFORM"] = "xcb";
    // The case's entries come last and win over both the session's and the platform set above.
    for (const auto& [name, value] : options.environment) env[name] = value;
    std::vector<std::string> argv{NW_NIBWISE_PROGRAM};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    process_ = ChildProcess({argv, env, logFile_});
}

NibwiseProcess::~NibwiseProcess() { process_.stop(3s); }

std::string NibwiseProcess::log() const {
    std::ifstream in(logFile_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool NibwiseProcess::waitForLog(const std::string& needle, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!logContains(needle)) {
        // Looks once more before giving up: the text may have been written between the last look
        // and the program's end or the deadline.
        if (!running() || std::chrono::steady_clock::now() >= end) return logContains(needle);
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool NibwiseProcess::waitUntilLaunched(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The software-update component is the last thing the launch starts; an earlier start's line
    // does not count.
    const auto launched = [&] { return log().find("[Update]", logStart_) != std::string::npos; };
    while (!launched()) {
        if (!running() || std::chrono::steady_clock::now() >= end) return launched();
        std::this_thread::sleep_for(20ms);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // The panel gets what is left of the timeout but at least a second: a line seen 29.8 s into 30
    // s leaves 200 ms, raised to 1000. The whole wait can thus exceed `timeout`.
    return waitForWindowOfClass("V4PanelWindow", std::max(left, 1000ms)).has_value();
}

bool NibwiseProcess::quit(std::chrono::milliseconds timeout, int signal) {
    if (!process_.started()) return false;
    // A program that has already ended is sent no signal; its status alone then decides the
    // result.
    if (process_.running()) {
        ::kill(process_.pid(), signal);
        process_.waitForExit(timeout);
    }
    const auto status = process_.stop(1s);
    return status && *status == 0;
}

UserDefaults& NibwiseProcess::storedDefaults() {
    UserDefaults::resetForTesting();  // forget the cache: read what the program wrote
    return UserDefaults::standard();
}

std::vector<std::pair<pid_t, std::vector<std::string>>> nibwiseProcessesOnDisplay(const std::string& display) {
    std::vector<std::pair<pid_t, std::vector<std::string>>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        // A process may end while the listing runs; its name can then not be read and it is passed
        // over.
        if (!std::getline(comm, name) || name != "nibwise") continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
        const auto words = [&](const char* file) {
            std::ifstream in(entry.path() / file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            std::vector<std::string> out;
            // /proc separates the words with NUL bytes. The final NUL ends the last word and adds
            // no empty one.
            for (std::string w; std::getline(text, w, '\0');) out.push_back(w);
            return out;
        };
        const auto environment = words("environ");
        // The whole entry is compared, so display ":1" does not match "DISPLAY=:10".
        if (std::find(environment.begin(), environment.end(), "DISPLAY=" + display) != environment.end())
            found.emplace_back(static_cast<pid_t>(std::stol(pid)), words("cmdline"));
    }
    return found;
}

}  // namespace nw::e2e
