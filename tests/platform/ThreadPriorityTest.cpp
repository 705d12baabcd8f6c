// A user-interactive thread asks for real time, else for a raised nice level within RLIMIT_NICE,
// else runs on at its normal priority; each outcome is one log line and none is a failure.
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Log.h"
#include "platform/RunLoop.h"

using namespace nw::platform;

namespace {

// What the stand-in system answers and what it was asked.
struct StandIn {
    int roundRobin = EPERM;
    int limit = 0;
    int nice = 0;
    int niceAnswer = 0;
    int askedNice = 100;  // 100: never asked
};
StandIn standIn;

const SchedulingCalls kStandInCalls{
    [](int) { return standIn.roundRobin; },
    [] { return standIn.limit; },
    [] { return standIn.nice; },
    [](int nice) {
        standIn.askedNice = nice;
        return standIn.niceAnswer;
    },
};

TEST(ThreadPriority, AUserInteractiveThreadTakesTheHighestPriorityTheSystemAllows) {
    using Kind = ThreadPriority::Kind;
    const int lowestRealTime = sched_get_priority_min(SCHED_RR);
    const struct {
        const char* name;
        StandIn system;
        Kind kind;
        int level;
        const char* line;
    } cases[] = {
        {"real time granted", {0, 0, 0, 0}, Kind::realTime, lowestRealTime, "Echtzeit-Priorität (SCHED_RR"},
        {"nice up to -20 allowed: -10", {EPERM, 40, 0, 0}, Kind::nice, -10, "läuft mit Nice -10"},
        {"nice up to -5 allowed", {EPERM, 25, 0, 0}, Kind::nice, -5, "läuft mit Nice -5"},
        {"no raise allowed", {EPERM, 0, 0, 0}, Kind::unchanged, 0, "RLIMIT_NICE 0"},
        {"already at the allowed nice", {EPERM, 25, -5, 0}, Kind::unchanged, 0, "normaler Priorität"},
        {"nice refused", {EPERM, 40, 0, EACCES}, Kind::unchanged, 0, "Nice -10: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIn = c.system;
        LogCapture log;
        const ThreadPriority given = applyQualityOfService(QualityOfService::userInteractive, "Stand-in", kStandInCalls);
        EXPECT_EQ(given.kind, c.kind);
        EXPECT_EQ(given.level, c.level);
        ASSERT_EQ(log.records().size(), 1u) << "one line, whatever the outcome";
        EXPECT_TRUE(log.contains(c.line)) << log.records().front().message;
        EXPECT_TRUE(log.contains("[Thread] Stand-in ")) << log.records().front().message;
        if (c.kind == Kind::unchanged) {
            EXPECT_EQ(log.records().front().level, LogLevel::Notice) << "no error: the thread runs on";
        }
        if (c.kind == Kind::realTime) {
            EXPECT_EQ(standIn.askedNice, 100) << "nice is not touched";
        }
    }

    // A thread of the standard class asks for nothing and says nothing.
    standIn = {0, 40, 0, 0};
    LogCapture log;
    EXPECT_EQ(applyQualityOfService(QualityOfService::standard, "Stand-in", kStandInCalls).kind, Kind::unchanged);
    EXPECT_EQ(standIn.askedNice, 100);
    EXPECT_TRUE(log.records().empty());
}

// On this machine's real scheduler: the thread runs as it says, and a thread it starts does not
// inherit a real-time priority.
TEST(ThreadPriority, ARunLoopThreadOfTheHighestClassRunsAsItSays) {
    LogCapture log;
    RunLoopThread thread("Stand-in.Interactive", QualityOfService::userInteractive);
    int policy = -1, nice = 0, childPolicy = -1;
    thread.runLoop().performAndWait([&] {
        policy = sched_getscheduler(0);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        RunLoopThread inner("Stand-in.Inner");
        inner.runLoop().performAndWait([&] { childPolicy = sched_getscheduler(0); });
    });
    ASSERT_EQ(log.count("[Thread] Stand-in.Interactive "), 1u);
    EXPECT_EQ(log.count("[Thread] Stand-in.Inner"), 0u) << "the standard class asks for nothing";
    if (log.contains("Echtzeit-Priorität")) {
        EXPECT_EQ(policy & ~SCHED_RESET_ON_FORK, SCHED_RR);
        EXPECT_EQ(childPolicy, SCHED_OTHER) << "a thread it starts runs at the normal priority";
    } else if (log.contains("läuft mit Nice")) {
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_LT(nice, 0);
    } else {
        EXPECT_TRUE(log.contains("normaler Priorität"));
        EXPECT_EQ(policy, SCHED_OTHER);
    }
}

}  // namespace
