#include "e2e/support/NibwiseProcess.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace nw::e2e {

using platform::UserDefaults;

NibwiseProcess::NibwiseProcess(DesktopSession& session, const NibwiseOptions& options) : session_(session) {
    logFile_ = (session.folder() / "nibwise.log").string();
    if (options.defaults) {
        UserDefaults::resetForTesting();  // the session points this process's defaults at its folder
        auto& defaults = UserDefaults::standard();
        options.defaults(defaults);
        defaults.synchronize();
    }
    Environment env = session.environment();
    env["QT_QPA_PLATFORM"] = "xcb";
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
        if (!running() || std::chrono::steady_clock::now() >= end) return logContains(needle);
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool NibwiseProcess::waitUntilLaunched(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The software-update component is the last thing the launch starts.
    if (!waitForLog("[Update]", timeout)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return waitForWindowOfClass("V4PanelWindow", std::max(left, 1000ms)).has_value();
}

bool NibwiseProcess::quit(std::chrono::milliseconds timeout) {
    if (!process_.started()) return false;
    if (process_.running()) {
        ::kill(process_.pid(), SIGTERM);
        process_.waitForExit(timeout);
    }
    const auto status = process_.stop(1s);
    return status && *status == 0;
}

UserDefaults& NibwiseProcess::storedDefaults() {
    UserDefaults::resetForTesting();  // forget the cache: read what the program wrote
    return UserDefaults::standard();
}

}  // namespace nw::e2e
