#pragma once
// A ProcessRunner that starts nothing: it records every call and answers from a script.
//
//     FakeProcessRunner runner;
//     ScopedProcessRunnerOverride use(runner);
//     runner.onRun("/usr/bin/pgrep", [](const auto&) { return FakeProcessRunner::exited(0, "412\n"); });
//     ... code under test ...
//     EXPECT_EQ(runner.calls()[0].arguments, (std::vector<std::string>{"-x", "TabletDriver"}));
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace nw::test {

class FakeProcessRunner final : public platform::ProcessRunner {
public:
    enum class Kind { Run, Spawn, SpawnDetached, Wait, Terminate };
    struct Call {
        Kind kind;
        std::string path;                    // Run and the spawns
        std::vector<std::string> arguments;  // Run and the spawns
        pid_t pid = 0;                       // the pid handed out by a spawn, or the one waited for or terminated
    };
    using Script = std::function<platform::ProcessResult(const std::vector<std::string>& arguments)>;

    static platform::ProcessResult exited(int code, std::string output = {});
    static platform::ProcessResult failedToStart(std::string error = "No such file or directory");

    // run() of `path` answers with the script; unscripted paths exit 0 with no output.
    void onRun(const std::string& path, Script script);
    // spawn() of `path` fails with this error instead of handing out a pid.
    void failSpawn(const std::string& path, std::string error = "No such file or directory");

    platform::ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                                bool captureOutput = true) override;
    platform::SpawnResult spawn(const std::string& path, const std::vector<std::string>& arguments) override;
    platform::SpawnResult spawnDetached(const std::string& path, const std::vector<std::string>& arguments) override;
    platform::ProcessResult wait(pid_t pid) override;
    bool terminate(pid_t pid) override;

    std::vector<Call> calls() const;
    std::vector<Call> calls(Kind kind) const;
    // Pids handed out by either spawn and not yet waited for or terminated.
    std::vector<pid_t> running() const;

private:
    platform::SpawnResult record(Kind kind, const std::string& path, const std::vector<std::string>& arguments);
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::map<std::string, std::string> spawnFailures_;
    std::vector<Call> calls_;
    std::vector<pid_t> running_;
    pid_t nextPid_ = 4000;
};

}  // namespace nw::test
