/*
 * Answers requests to run, start, wait for or stop a process from tables the test fills in, and
 * logs each one in order. run() takes its result from the script for the path, while both spawns
 * go through record(), whose made-up pids stay in the running list until wait() or terminate()
 * removes them. One mutex guards the tables, the log and the pid list, and the getters return
 * copies.
 */
#include "support/FakeProcessRunner.h"

#include <algorithm>

namespace nw::test {

using platform::ProcessResult;
using platform::SpawnResult;

ProcessResult FakeProcessRunner::exited(int code, std::string output) {
    ProcessResult r;
    r.started = true;
    r.exitCode = code;
    r.standardOutput = std::move(output);
    return r;
}

ProcessResult FakeProcessRunner::failedToStart(std::string error) {
    ProcessResult r;
    r.error = std::move(error);
    return r;
}

void FakeProcessRunner::onRun(const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
}

void FakeProcessRunner::failSpawn(const std::string& path, std::string error) {
    std::lock_guard lock(mutex_);
    spawnFailures_[path] = std::move(error);
}

ProcessResult FakeProcessRunner::run(const std::string& path, const std::vector<std::string>& arguments,
                                     bool captureOutput) {
    Script script;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({Kind::Run, path, arguments, 0});
        if (auto it = scripts_.find(path); it != scripts_.end()) script = it->second;
    }
    // Called with the mutex released, on a copy of the script, so a script may itself use the
    // runner, for instance onRun() or calls(), without deadlocking.
    ProcessResult r = script ? script(arguments) : exited(0);
    if (!captureOutput) r.standardOutput.clear();
    return r;
}

SpawnResult FakeProcessRunner::spawn(const std::string& path, const std::vector<std::string>& arguments) {
    return record(Kind::Spawn, path, arguments);
}

SpawnResult FakeProcessRunner::spawnDetached(const std::string& path, const std::vector<std::string>& arguments) {
    return record(Kind::SpawnDetached, path, arguments);
}

SpawnResult FakeProcessRunner::record(Kind kind, const std::string& path, const std::vector<std::string>& arguments) {
    std::lock_guard lock(mutex_);
    SpawnResult r;
    if (auto it = spawnFailures_.find(path); it != spawnFailures_.end()) {
        r.error = it->second;
        // A failed spawn is logged with pid 0 and uses up no number: if the first spawn fails, the
        // next one that succeeds still gets 4000.
        calls_.push_back({kind, path, arguments, 0});
        return r;
    }
    r.pid = nextPid_++;
    running_.push_back(r.pid);
    calls_.push_back({kind, path, arguments, r.pid});
    return r;
}

ProcessResult FakeProcessRunner::wait(pid_t pid) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Kind::Wait, {}, {}, pid});
    std::erase(running_, pid);
    // Returns at once with exit code 0, whether or not the pid was ever handed out.
    return exited(0);
}

bool FakeProcessRunner::terminate(pid_t pid) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Kind::Terminate, {}, {}, pid});
    // Looked up before the erase, so a second terminate() of the same pid returns false.
    const bool known = std::find(running_.begin(), running_.end(), pid) != running_.end();
    std::erase(running_, pid);
    return known;
}

std::vector<FakeProcessRunner::Call> FakeProcessRunner::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeProcessRunner::Call> FakeProcessRunner::calls(Kind kind) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.kind == kind) out.push_back(c);
    return out;
}

std::vector<pid_t> FakeProcessRunner::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

}  // namespace nw::test
