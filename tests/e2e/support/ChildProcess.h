#pragma once
// A program started by an end-to-end case: its own process group (so that stopping it also stops
// whatever it started), an environment given in full, standard output and error into a file.
// Stopping sends SIGTERM to the group, waits a bounded time, then SIGKILL; the destructor stops
// a child that is still running, so a failed case leaves nothing behind.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nw::e2e {

using Environment = std::map<std::string, std::string>;

/// The test process's environment without the display and the session variables a case sets.
Environment inheritedEnvironment();

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv;  // argv[0] is an absolute path
        Environment environment;
        std::string outputFile;          // stdout and stderr (appended); /dev/null when empty
        int passDescriptor = -1;         // kept open in the child under the same number
    };

    ChildProcess() = default;
    explicit ChildProcess(const Options& options);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    /// Still running (reaps it when it has ended).
    bool running();
    /// Exit status once ended: the exit code, or 128 + signal.
    std::optional<int> exitStatus() const { return status_; }
    /// Waits up to `timeout` for the process to end by itself.
    bool waitForExit(std::chrono::milliseconds timeout);
    /// SIGTERM to the group, then SIGKILL after `grace`. Returns the exit status.
    std::optional<int> stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    /// User plus system CPU time of the process so far, in seconds (from /proc/<pid>/stat).
    double cpuSeconds() const;
    /// How long the process's main thread has waited for a processor while it was ready to run,
    /// in seconds (from /proc/<pid>/schedstat; 0 where the kernel keeps no such count): what other
    /// processes of a loaded machine took of its time.
    double waitForProcessorSeconds() const;

private:
    void reap(int rawStatus);
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace nw::e2e
