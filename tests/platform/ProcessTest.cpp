/*
 * Runs real child processes through the system runner, then checks signal watching, a fake runner
 * and the process information helpers. Results separate three endings: a normal exit, death by a
 * signal and a failure to start. Much of the state touched here belongs to the whole test process:
 * signal dispositions are saved and put back by hand, while the shared runner and the clock are
 * replaced through scoped objects. Order matters in the signal tests, since a watcher must exist
 * before a signal is raised.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Log.h"
#include "platform/ManualClock.h"
#include "platform/RunLoop.h"
#include "platform/Semaphore.h"
#include "support/FakeProcessRunner.h"

using namespace nw::platform;
using nw::test::FakeProcessRunner;

TEST(Process, RunPassesArgumentsVerbatimWithoutAShell) {
    // The process id in the name keeps test runs going on at the same time from seeing each
    // other's marker.
    const auto marker = std::filesystem::temp_directory_path() / ("nw-process-" + std::to_string(getpid()));
    // If a shell ever interpreted this argument, touch would create the marker file, which the
    // last check looks for.
    const std::string hostile = "$(touch " + marker.string() + "); echo no";
    ProcessResult r = ProcessRunner::system().run("/bin/echo", {"a  b", hostile, "*", "|", ";"});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.succeeded());
    // echo joins its arguments with single spaces, so the double space survives only if "a  b"
    // arrived as one argument.
    EXPECT_EQ(r.standardOutput, "a  b " + hostile + " * | ;\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Process, RunReportsExitCodesSignalsAndStartFailures) {
    struct Case {
        std::string path;
        std::vector<std::string> args;
        bool started;
        int exitCode;
        int signal;
    };
    // An exit code of -1 means there was none to report: it stands both for a child ended by a
    // signal and for one that never started, and the other two fields tell these apart. In the
    // second case $$ is the shell's own id, so the shell ends itself.
    const Case cases[] = {
        {"/bin/sh", {"-c", "exit 3"}, true, 3, 0},
        {"/bin/sh", {"-c", "kill -TERM $$"}, true, -1, SIGTERM},
        {"/nonexistent/program", {}, false, -1, 0},
        {"echo", {"relative paths are not searched"}, false, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ProcessResult r = ProcessRunner::system().run(c.path, c.args);
        EXPECT_EQ(r.started, c.started);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.terminatingSignal, c.signal);
        EXPECT_FALSE(r.succeeded());
        if (!c.started) {
            EXPECT_NE(r.error.find(c.path), std::string::npos) << r.error;
        }
    }
}

TEST(Process, RunCollectsOutputLargerThanThePipe) {
    // A Linux pipe holds 64 KiB by default, so head blocks until somebody reads. A runner that
    // waited for the exit before draining the pipe would hang here. The output consists of zero
    // bytes, so the size also shows that it is not cut at the first NUL.
    ProcessResult r = ProcessRunner::system().run("/bin/sh", {"-c", "head -c 300000 /dev/zero"});
    ASSERT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(r.standardOutput.size(), 300000u);
}

TEST(Process, SpawnTerminateAndWait) {
    ProcessRunner& runner = ProcessRunner::system();
    SpawnResult s = runner.spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(s.started()) << s.error;
    EXPECT_TRUE(runner.terminate(s.pid));
    // The child is not detached, so wait collects it and reports the signal that ended it.
    ProcessResult r = runner.wait(s.pid);
    EXPECT_EQ(r.terminatingSignal, SIGTERM);

    EXPECT_FALSE(runner.spawn("/nonexistent/program", {}).started());

    // A detached child is reaped by itself: once it has ended, no zombie is left to wait for.
    SpawnResult d = runner.spawnDetached("/bin/true", {});
    ASSERT_TRUE(d.started()) << d.error;
    Semaphore never;
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still counts as
    // existing, so failure means that the child was reaped. The semaphore is not signalled, which
    // makes each wait a 5 ms pause, about 5 s in all.
    for (int i = 0; i < 1000 && kill(d.pid, 0) == 0; ++i) never.wait(0.005);
    EXPECT_NE(kill(d.pid, 0), 0) << "the ended child was reaped";

    // 0 and negative pids would signal process groups or everything: refused.
    LogCapture log;
    EXPECT_FALSE(runner.terminate(0));
    EXPECT_FALSE(runner.terminate(-1));
    EXPECT_EQ(log.count("[Process] refusing"), 2u);
}

TEST(Process, TerminationSignalsArriveOnTheMainQueue) {
    struct sigaction before {}, hangUpDefault {}, hangUpBefore {};
    sigaction(SIGTERM, nullptr, &before);
    // (a run under nohup ignores SIGHUP, and the watcher leaves it so: see below)
    hangUpDefault.sa_handler = SIG_DFL;
    sigemptyset(&hangUpDefault.sa_mask);
    // Forces the default disposition so that the watcher takes SIGHUP even when the tests run
    // under nohup, and saves the earlier one for the end.
    sigaction(SIGHUP, &hangUpDefault, &hangUpBefore);
    std::vector<int> got;
    bool onMain = false;
    {
        SignalWatcher watcher([&](int signo) {
            got.push_back(signo);
            onMain = isMainThread();
        });
        // raise acts on this process itself. Without the watcher in place, the default action of
        // SIGTERM would end the test run.
        raise(SIGTERM);
        raise(SIGINT);
        // The terminal closed or the session ended: the program ends in order, as for SIGTERM.
        raise(SIGHUP);
        // The handler runs from the main queue, so nothing is recorded until the loop turns; 10 s
        // is the longest wait.
        EXPECT_TRUE(RunLoop::runUntil([&] { return got.size() == 3; }, 10.0));
    }
    EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    EXPECT_TRUE(onMain);
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the previous disposition is back";
    sigaction(SIGHUP, &hangUpBefore, nullptr);
}

TEST(Process, AHangUpIgnoredAtTheStartStaysIgnored) {
    // Started with nohup: the program outlives its terminal, so the watcher leaves SIGHUP alone.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &before);
    // The list depends on the disposition at the time of the call, so SIGHUP must be set to
    // ignored first.
    EXPECT_EQ(SignalWatcher::defaultSignals(), (std::vector<int>{SIGTERM, SIGINT}));
    {
        SignalWatcher watcher([](int) {});
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
    sigaction(SIGHUP, &before, nullptr);
    // Checked only when the test run was not itself started with SIGHUP ignored.
    if (before.sa_handler != SIG_IGN) {
        EXPECT_EQ(SignalWatcher::defaultSignals(), (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    }
}

TEST(Process, FakeRunnerStandsInForTheSharedRunner) {
    FakeProcessRunner fake;
    ScopedProcessRunnerOverride use(fake);
    fake.onRun("/usr/bin/pgrep", [](const std::vector<std::string>& args) {
        return args.back() == "TabletDriver" ? FakeProcessRunner::exited(0, "412\n") : FakeProcessRunner::exited(1);
    });
    fake.failSpawn("/bin/false");
    EXPECT_EQ(ProcessRunner::shared().run("/usr/bin/pgrep", {"-x", "TabletDriver"}).standardOutput, "412\n");
    EXPECT_EQ(ProcessRunner::shared().run("/usr/bin/pgrep", {"-x", "Other"}).exitCode, 1);
    // No handler was given for pkill: the fake then reports success.
    EXPECT_TRUE(ProcessRunner::shared().run("/usr/bin/pkill", {"-x", "TabletDriver"}).succeeded());
    const SpawnResult s = ProcessRunner::shared().spawnDetached("/bin/sh", {"-c", "watchdog"});
    EXPECT_FALSE(ProcessRunner::shared().spawn("/bin/false", {}).started());
    EXPECT_EQ(fake.running(), (std::vector<pid_t>{s.pid}));
    EXPECT_TRUE(ProcessRunner::shared().terminate(s.pid));
    EXPECT_TRUE(fake.running().empty());

    const auto runs = fake.calls(FakeProcessRunner::Kind::Run);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].path, "/usr/bin/pkill");
    EXPECT_EQ(fake.calls(FakeProcessRunner::Kind::SpawnDetached).size(), 1u);
    // Three runs, one detached spawn, the failed spawn and one terminate: failed calls are
    // recorded too.
    EXPECT_EQ(fake.calls().size(), 6u);
}

TEST(Process, ProcessInfo) {
    EXPECT_EQ(ProcessInfo::processIdentifier(), getpid());
    const double up = ProcessInfo::processUptime();
    EXPECT_GE(up, 0.0);
    // The process started after the machine did. Both values come from real clocks, before the
    // manual one takes over.
    EXPECT_LT(up, Clock::system().uptime());
    ManualClock clock(42.0);
    ScopedClockOverride use(clock);
    EXPECT_EQ(ProcessInfo::systemUptime(), 42.0);
    setenv("NW_PROCESS_TEST", "x y", 1);
    EXPECT_EQ(ProcessInfo::environment("NW_PROCESS_TEST"), "x y");
    EXPECT_FALSE(ProcessInfo::environment("NW_PROCESS_TEST_UNSET").has_value());
}
