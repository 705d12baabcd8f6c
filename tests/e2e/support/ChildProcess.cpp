/*
 * Starts a program with fork and execve in a process group of its own and follows it through two
 * fields, the process id and the exit status, until it is stopped. The non-blocking waitpid in
 * running() is the one place that collects the status; waitForExit() polls it and stop() builds on
 * both. The id is kept after the process has ended, so that stop() can still signal its group. The
 * two time readers parse the process's files under /proc and give 0 when there is nothing to read.
 */
#include "e2e/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace nw::e2e {

Environment inheritedEnvironment() {
    Environment env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // Splits at the first '=' only: "A=b=c" gives the name "A" and the value "b=c".
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = entry.substr(0, eq);
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "XAUTHORITY" ||
            name == "DBUS_SESSION_BUS_ADDRESS" || name == "NW_INPUT" || name.starts_with("XDG_") || name == "HOME" ||
            name == "GIO_LAUNCHED_DESKTOP_FILE" || name == "DESKTOP_STARTUP_ID")
            continue;
        env[name] = entry.substr(eq + 1);
    }
    return env;
}

ChildProcess::ChildProcess(const Options& options) {
    // With nothing to run the id stays -1, so started() is false and stop() returns at once.
    if (options.argv.empty()) return;
    // Everything is made before the fork: between fork and exec only async-signal-safe calls.
    std::vector<std::string> args = options.argv;
    std::vector<std::string> env;
    for (const auto& [name, value] : options.environment) env.push_back(name + "=" + value);
    std::vector<char*> argp, envp;
    // These pointers lead into the strings of args and env, so neither vector may change from here
    // until the exec.
    for (auto& a : args) argp.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string out = options.outputFile.empty() ? "/dev/null" : options.outputFile;
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int keep = options.passDescriptor;

    // A failed execve shows only in the child, which ends with 127: started() is still true here,
    // and the failure appears later as exit status 127.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // A desktop's programs start with the ending signals at their defaults, whatever the test
        // runner ignores (a run under nohup, or in a shell's background).
        for (const int signo : {SIGHUP, SIGINT, SIGTERM}) ::signal(signo, SIG_DFL);
        if (nullFd >= 0) ::dup2(nullFd, 0);
        if (outFd >= 0) {
            ::dup2(outFd, 1);
            ::dup2(outFd, 2);
        }
        // Clears close-on-exec, so that the descriptor outlives execve under the number the
        // program was told.
        if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // also here, so that stop() never races the child's own call
    if (outFd >= 0) ::close(outFd);
    if (nullFd >= 0) ::close(nullFd);
}

ChildProcess::~ChildProcess() { stop(std::chrono::milliseconds(1000)); }

// The source's id becomes -1, so its destructor does not stop the group that now belongs to this
// object.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is stopped before its id is overwritten; afterwards nothing could
        // signal or reap it.
        stop(std::chrono::milliseconds(1000));
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

void ChildProcess::reap(int rawStatus) {
    // An exit code of 3 stays 3; an end by SIGKILL (9) becomes 137.
    status_ = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : 128 + WTERMSIG(rawStatus);
}

bool ChildProcess::running() {
    // Once a status is stored the process has been reaped, and waitpid must not be asked about
    // that id again.
    if (pid_ <= 0 || status_) return false;
    int raw = 0;
    const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
        reap(raw);
        return false;
    }
    // 0 means the child exists and has not ended; an error (-1) counts as not running.
    return r == 0;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The group gets the last SIGKILL even when the process itself had ended earlier. A second call
// finds the id at -1 and just returns the stored status.
std::optional<int> ChildProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return status_;
    if (running()) {
        ::kill(-pid_, SIGTERM);
        if (!waitForExit(grace)) {
            ::kill(-pid_, SIGKILL);
            waitForExit(std::chrono::milliseconds(2000));
        }
    }
    // Whatever the process started in its group goes with it.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
    return status_;
}

double ChildProcess::cpuSeconds() const {
    if (pid_ <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold spaces: fields count from its end.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // Skips the parenthesis and the space after it, so the first word read is field 3 of the line,
    // which is why the count starts at 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // The kernel counts in clock ticks: at 100 per second, 200 user and 50 system ticks give 2.5.
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

double ChildProcess::waitForProcessorSeconds() const {
    if (pid_ <= 0) return 0;
    // Time on a processor, time waiting on a run queue (both in nanoseconds), time slices.
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    unsigned long long running = 0, waiting = 0;
    // The first number is read only to reach the second; a wait of 1500000000 gives 1.5.
    if (!(in >> running >> waiting)) return 0;
    return double(waiting) / 1e9;
}

}  // namespace nw::e2e
