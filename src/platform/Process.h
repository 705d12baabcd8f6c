#pragma once
// Child processes and process signals.
//
// ProcessRunner starts programs by absolute path with an argument vector (posix_spawn: no
// shell, no PATH search; a shell runs only when the caller names /bin/sh itself). run()
// waits and captures standard output; spawn() starts without waiting. Code that starts
// programs goes through ProcessRunner::shared(), so tests install a fake with
// ScopedProcessRunnerOverride (tests/support/FakeProcessRunner.h).
//
// SignalWatcher turns SIGTERM/SIGINT/SIGHUP (or other signals) into calls on the main queue.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {

struct ProcessResult {
    bool started = false;
    std::string error;        // why it did not start, or why waiting failed
    int exitCode = -1;        // when it exited normally
    int terminatingSignal = 0;  // when a signal ended it
    std::string standardOutput;

    bool succeeded() const { return started && terminatingSignal == 0 && exitCode == 0; }
};

struct SpawnResult {
    pid_t pid = -1;
    std::string error;
    bool started() const { return pid > 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs the program and waits for it. Standard input is /dev/null, standard error is the
    // caller's; standard output is captured when `captureOutput` is set (otherwise inherited).
    virtual ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                              bool captureOutput = true) = 0;
    // Starts the program and returns at once (standard input /dev/null, output inherited).
    virtual SpawnResult spawn(const std::string& path, const std::vector<std::string>& arguments) = 0;
    // Like spawn() for programs nobody waits for (an opener, a watchdog): the child is reaped
    // in the background when it ends, so it never lingers as a zombie. Don't wait() for it.
    virtual SpawnResult spawnDetached(const std::string& path, const std::vector<std::string>& arguments) = 0;
    // Like spawnDetached(), and once the child has ended `onExit` runs on the main queue with its
    // status (an opener that fails says so only by its exit status). Runners that start nothing
    // report a clean exit.
    using ExitHandler = std::function<void(const ProcessResult&)>;
    virtual SpawnResult spawnWatched(const std::string& path, const std::vector<std::string>& arguments,
                                     ExitHandler onExit);
    // Waits for a spawned child to end and collects its status (no output).
    virtual ProcessResult wait(pid_t pid) = 0;
    // Sends SIGTERM. Refuses pids that are not a single process (0, negative). False when the
    // signal could not be sent.
    virtual bool terminate(pid_t pid) = 0;

    // The runner in use: the system's, unless a test installed another.
    static ProcessRunner& shared();
    static ProcessRunner& system();
};

// A restart of the program: started again by its own path with `arguments` and told (in
// NW_RESTART_OF) which process it replaces, so that it takes the session - one program per
// session - only once that one has ended, and does not hand itself over to it.
SpawnResult restartProgram(const std::string& path, const std::vector<std::string>& arguments);
// At start: when this process replaces another, waits for that one to end, at most `seconds`.
void awaitReplacedProcess(double seconds);

class ScopedProcessRunnerOverride {
public:
    explicit ScopedProcessRunnerOverride(ProcessRunner& runner);
    ~ScopedProcessRunnerOverride();
    ScopedProcessRunnerOverride(const ScopedProcessRunnerOverride&) = delete;
    ScopedProcessRunnerOverride& operator=(const ScopedProcessRunnerOverride&) = delete;

private:
    ProcessRunner* previous_;
};

// While alive, the given signals no longer end the process: each delivery calls `handler`
// with the signal number on the main queue (through Qt's loop in programs, or when tests
// drain the queue). The previous dispositions come back when it is destroyed. One watcher
// is active at a time; a newer one takes over until it ends.
class SignalWatcher {
public:
    using Handler = std::function<void(int signal)>;
    explicit SignalWatcher(Handler handler, std::vector<int> watched = defaultSignals());
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // SIGTERM, SIGINT and SIGHUP (a closed terminal, the session's end); SIGHUP only where the
    // process does not ignore it already, as one started with nohup does, to outlive its terminal.
    static std::vector<int> defaultSignals();

private:
    struct Saved;
    std::vector<int> signals_;
    std::vector<Saved> saved_;
    std::shared_ptr<Handler> handler_;
    std::shared_ptr<Handler> previous_;
};

// Facts about this process.
namespace ProcessInfo {
pid_t processIdentifier();
// The system uptime in seconds (Clock::current(), so a manual clock in tests).
double systemUptime();
// Seconds since this process started, on the system clock.
double processUptime();
std::optional<std::string> environment(const std::string& name);
}  // namespace ProcessInfo

}  // namespace nw::platform
