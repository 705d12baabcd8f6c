/*
 * Starts child processes with posix_spawn, reaps them with waitpid and relays signals to the main
 * queue. Every start goes through spawnChild and every exit status through collectStatus; the
 * runner's methods differ in who waits, either the caller or a background thread. A signal travels
 * from relaySignal through a pipe to the reading thread, and from there to the handler that
 * SignalWatcher has put into the shared relay. Restarting passes the old pid through the
 * environment, which the new process reads once at start.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"

extern char** environ;

namespace nw::platform {
namespace {

const double gProcessStartUptime = Clock::system().uptime();

std::string errorText(int err) { return std::strerror(err); }

// Builds the argument vector argv[0] = path, then the arguments.
std::vector<char*> argvFor(const std::string& path, const std::vector<std::string>& arguments) {
    // The pointers borrow from `path` and `arguments`, so both must stay alive and unchanged until
    // the spawn has returned.
    std::vector<char*> argv;
    // Two extra slots hold the path and the closing null: three arguments make five entries.
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// posix_spawn with standard input from /dev/null, the signal mask cleared and SIGTERM,
// SIGINT and SIGPIPE back at their defaults in the child. `stdoutFd` >= 0 becomes the
// child's standard output.
int spawnChild(pid_t& pid, const std::string& path, const std::vector<std::string>& arguments, int stdoutFd,
               int closeInChild) {
    // Returned as an errno value, as posix_spawn returns its own failures, so callers format both
    // with errorText().
    if (path.empty() || path.front() != '/') return ENOENT;  // absolute paths only: no search
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 is not close-on-exec, so it survives into the program while
    // the pipe's original descriptors close.
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (closeInChild >= 0) posix_spawn_file_actions_addclose(&actions, closeInChild);
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    // Exec resets caught signals by itself but keeps ignored ones ignored, and the mask is
    // inherited too. Without these sets a child could start deaf to SIGTERM.
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The mask and the default set take effect only with these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv = argvFor(path, arguments);
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

// Blocks until the child ends. A status can be collected only once, so each pid needs exactly one
// waiter. A child that exits with 3 gives exitCode 3; one killed by signal 9 gives
// terminatingSignal 9 and leaves exitCode at -1. If waiting fails, both keep their defaults and
// succeeded() is false.
void collectStatus(pid_t pid, ProcessResult& result) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        result.error = "waitpid: " + errorText(errno);
        return;
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.terminatingSignal = WTERMSIG(status);
}

class SystemProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                      bool captureOutput) override {
        ProcessResult result;
        int fds[2] = {-1, -1};
        // Close-on-exec is set as the pipe is created, so a child started meanwhile on another
        // thread cannot keep the write end open and hold back the end of file.
        if (captureOutput && pipe2(fds, O_CLOEXEC) != 0) {
            result.error = "pipe: " + errorText(errno);
            return result;
        }
        pid_t pid = -1;
        const int rc = spawnChild(pid, path, arguments, captureOutput ? fds[1] : -1, captureOutput ? fds[0] : -1);
        // The parent's write end has to go before reading starts; while it is open, read() would
        // never report the end of file.
        if (captureOutput) close(fds[1]);
        if (rc != 0) {
            if (captureOutput) close(fds[0]);
            result.error = path + ": " + errorText(rc);
            return result;
        }
        result.started = true;
        if (captureOutput) {
            char buf[4096];
            for (;;) {
                // Output is drained before waiting: a child that fills the pipe blocks in write()
                // and would never exit if waitpid came first.
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n > 0) {
                    result.standardOutput.append(buf, static_cast<std::size_t>(n));
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    break;
                }
            }
            close(fds[0]);
        }
        collectStatus(pid, result);
        return result;
    }

    // The child stays a zombie after it ends until the caller passes its pid to wait().
    SpawnResult spawn(const std::string& path, const std::vector<std::string>& arguments) override {
        SpawnResult result;
        pid_t pid = -1;
        const int rc = spawnChild(pid, path, arguments, -1, -1);
        if (rc != 0)
            result.error = path + ": " + errorText(rc);
        else
            result.pid = pid;
        return result;
    }

    // The thread waits for this one pid, so the statuses of other children are left to their own
    // waiters.
    SpawnResult spawnDetached(const std::string& path, const std::vector<std::string>& arguments) override {
        SpawnResult result = spawn(path, arguments);
        if (result.started())
            std::thread([pid = result.pid] {
                ProcessResult ignored;
                collectStatus(pid, ignored);
            }).detach();
        return result;
    }

    // `onExit` is called only for a child that started; a failed start shows in the returned
    // result alone.
    SpawnResult spawnWatched(const std::string& path, const std::vector<std::string>& arguments,
                             ExitHandler onExit) override {
        SpawnResult result = spawn(path, arguments);
        if (result.started())
            std::thread([pid = result.pid, onExit = std::move(onExit)] {
                ProcessResult status;
                // collectStatus() does not set this, and without it succeeded() would be false
                // even for exit code 0.
                status.started = true;
                collectStatus(pid, status);
                if (onExit) MainQueue::async([onExit, status] { onExit(status); });
            }).detach();
        return result;
    }

    ProcessResult wait(pid_t pid) override {
        ProcessResult result;
        // To waitpid, 0 and negative values mean a process group or any child, which would take a
        // status that another waiter needs.
        if (pid <= 0) {
            result.error = "no such process";
            return result;
        }
        result.started = true;
        collectStatus(pid, result);
        return result;
    }

    bool terminate(pid_t pid) override {
        // kill() with 0 signals the caller's own process group, and with -1 every process it may
        // signal.
        if (pid <= 0) {
            Log::error("[Process] refusing to signal pid " + std::to_string(pid));
            return false;
        }
        return kill(pid, SIGTERM) == 0;
    }
};

// A function-local static is initialised on first use, so the runner is available whatever the
// order of static initialisation. The pointer does not own the runner.
std::atomic<ProcessRunner*>& currentRunner() {
    static std::atomic<ProcessRunner*> runner{&ProcessRunner::system()};
    return runner;
}

// Signals reach a pipe from the handler (the only thing it does); a thread reads the pipe
// and queues the handler call on the main queue.
struct SignalRelay {
    int fds[2] = {-1, -1};
    std::mutex mutex;
    std::shared_ptr<SignalWatcher::Handler> handler;

    SignalRelay() {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            Log::error(std::string("[Process] signal pipe: ") + std::strerror(errno));
            return;
        }
        // Only the write end is non-blocking: the signal handler must not stall on a full pipe,
        // and drops the byte instead. The read end blocks, so the thread sleeps between signals.
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        std::thread([this] { readLoop(); }).detach();
    }

    void readLoop() {
        for (;;) {
            unsigned char signo = 0;
            const ssize_t n = read(fds[0], &signo, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            // The handler is looked up when the queued call runs, not when the byte is read, so a
            // signal still queued when its watcher ends does not reach that watcher's handler.
            MainQueue::async([this, signo] {
                std::shared_ptr<SignalWatcher::Handler> h;
                {
                    std::lock_guard lock(mutex);
                    // The copy keeps the handler alive during the call, which runs outside the
                    // lock so that it may itself create or destroy a SignalWatcher.
                    h = handler;
                }
                if (h && *h) (*h)(signo);
            });
        }
    }
};

SignalRelay& relay() {
    static SignalRelay* r = new SignalRelay;  // its thread lives as long as the process
    return *r;
}

// The signal handler reads the descriptor here because relay() may allocate and start a thread,
// which is not allowed in a signal handler.
std::atomic<int> gRelayWriteFd{-1};

extern "C" void relaySignal(int signo) {
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int fd = gRelayWriteFd.load();
    if (fd >= 0) {
        const unsigned char b = static_cast<unsigned char>(signo);
        [[maybe_unused]] ssize_t ignored = write(fd, &b, 1);
    }
    errno = saved;
}

}  // namespace

ProcessRunner& ProcessRunner::system() {
    static SystemProcessRunner* runner = new SystemProcessRunner;
    return *runner;
}

ProcessRunner& ProcessRunner::shared() { return *currentRunner().load(); }

// Fallback for runners that do not override it: exit code 0 is reported straight after the start,
// without waiting for the child.
SpawnResult ProcessRunner::spawnWatched(const std::string& path, const std::vector<std::string>& arguments,
                                        ExitHandler onExit) {
    SpawnResult result = spawnDetached(path, arguments);
    if (result.started() && onExit) {
        ProcessResult clean;
        clean.started = true;
        clean.exitCode = 0;
        MainQueue::async([onExit = std::move(onExit), clean] { onExit(clean); });
    }
    return result;
}

namespace {
constexpr const char* kRestartOfVariable = "NW_RESTART_OF";
}

// spawnChild() hands `environ` to the child, so the variable is set just around the spawn. The
// child has its own copy by the time it is removed here.
SpawnResult restartProgram(const std::string& path, const std::vector<std::string>& arguments) {
    ::setenv(kRestartOfVariable, std::to_string(::getpid()).c_str(), 1);
    SpawnResult started = ProcessRunner::shared().spawnDetached(path, arguments);
    ::unsetenv(kRestartOfVariable);
    return started;
}

void awaitReplacedProcess(double seconds) {
    const char* text = std::getenv(kRestartOfVariable);
    if (!text) return;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // The whole text must be a number above 1: "4711" passes, "4711x" stops at the x, and an empty
    // text parses as 0. Waiting for the own pid could only run into the timeout.
    const bool valid = end && *end == '\0' && pid > 1 && pid != ::getpid();
    ::unsetenv(kRestartOfVariable);  // not for the programs this one starts
    if (!valid) return;
    // waitpid works only for children, and the replaced process is not one; a pidfd can be polled
    // for any process and becomes readable when it ends.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return;  // gone already (or no pidfd: start as usual)
    pollfd ended{fd, POLLIN, 0};
    // A result of 0 means the time ran out; 2.5 seconds become 2500 ms.
    if (::poll(&ended, 1, static_cast<int>(seconds * 1000)) == 0)
        Log::notice("[App] Der ersetzte Prozess " + std::to_string(pid) + " läuft noch — Start trotzdem");
    ::close(fd);
}

// `runner` is not owned and must outlive the override. Nested overrides have to end in reverse
// order, since each puts back the runner it found.
ScopedProcessRunnerOverride::ScopedProcessRunnerOverride(ProcessRunner& runner)
    : previous_(currentRunner().exchange(&runner)) {}

ScopedProcessRunnerOverride::~ScopedProcessRunnerOverride() { currentRunner().store(previous_); }

struct SignalWatcher::Saved {
    int signo = 0;
    struct sigaction action {};
};

std::vector<int> SignalWatcher::defaultSignals() {
    std::vector<int> watched{SIGTERM, SIGINT};
    struct sigaction hangUp {};
    // A null new action only queries the current one. SIGHUP is also watched when the query fails.
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN) watched.push_back(SIGHUP);
    return watched;
}

SignalWatcher::SignalWatcher(Handler handler, std::vector<int> watched)
    : signals_(std::move(watched)), handler_(std::make_shared<Handler>(std::move(handler))) {
    SignalRelay& r = relay();
    // The descriptor and the handler are in place before any disposition changes, so a signal that
    // arrives right after sigaction() finds both.
    gRelayWriteFd = r.fds[1];
    {
        std::lock_guard lock(r.mutex);
        previous_ = std::exchange(r.handler, handler_);
    }
    for (int signo : signals_) {
        struct sigaction action {};
        action.sa_handler = relaySignal;
        sigemptyset(&action.sa_mask);
        // Restartable system calls interrupted by a watched signal resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        Saved saved;
        saved.signo = signo;
        // Only signals actually taken over are saved, so the destructor leaves the others alone.
        if (sigaction(signo, &action, &saved.action) == 0)
            saved_.push_back(saved);
        else
            Log::error("[Process] cannot watch signal " + std::to_string(signo) + ": " + std::strerror(errno));
    }
}

SignalWatcher::~SignalWatcher() {
    // Reverse order matters when a signal is listed twice: the second entry saved relaySignal, the
    // first the original action, which must be restored last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) sigaction(it->signo, &it->action, nullptr);
    SignalRelay& r = relay();
    std::lock_guard lock(r.mutex);
    if (r.handler == handler_) r.handler = previous_;
}

namespace ProcessInfo {

pid_t processIdentifier() { return getpid(); }

double systemUptime() { return Clock::current().uptime(); }

// Both readings must come from the same clock; mixing in a manual clock would make the difference
// meaningless.
double processUptime() { return Clock::system().uptime() - gProcessStartUptime; }

std::optional<std::string> environment(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    // A variable that is set but empty gives an empty string, not nullopt.
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace ProcessInfo

}  // namespace nw::platform
