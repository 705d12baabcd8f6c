/*
 * Checks that posted notifications reach the right observers, first inside one process and then
 * between two. The in-process part queues posts and drains the run loop before looking at what
 * arrived. The other part runs a peer program under a private session bus and judges it by its
 * exit code and printed lines.
 */
#include "platform/DistributedNotificationCenter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/Process.h"
#include "platform/RunLoop.h"

using namespace nw::platform;

TEST(DistributedNotificationCenter, WithoutABusDeliversInProcessOnTheMainQueue) {
    DistributedNotificationCenter center(DistributedNotificationCenter::Transport::InProcess);
    EXPECT_FALSE(center.usesSessionBus());
    std::vector<std::string> got;
    auto token = center.addObserver("killLauncher", "com.quorvale.NibwiseV4", [&](const DistributedNotification& n) {
        got.push_back(n.object + (n.userInfo.count("k") ? "/" + n.userInfo.at("k") : ""));
    });
    // An empty name and an empty object match everything, so this observer sees all three posts,
    // while the first one skips the post for another object.
    auto any = center.addObserver("", "", [&](const DistributedNotification& n) { got.push_back("any:" + n.name); });
    center.post("killLauncher", "org.example.Other");
    center.post("killLauncher", "com.quorvale.NibwiseV4", {{"k", "v"}});
    center.post("unrelated");
    RunLoop::runUntilIdle();
    EXPECT_EQ(got, (std::vector<std::string>{"any:killLauncher", "com.quorvale.NibwiseV4/v", "any:killLauncher",
                                             "any:unrelated"}));
    // Giving up the token ends the first observer. The next post reaches only the catch-all one,
    // which makes 4 + 1 = 5 entries.
    token.reset();
    center.post("killLauncher", "com.quorvale.NibwiseV4");
    RunLoop::runUntilIdle();
    EXPECT_EQ(got.size(), 5u);
}

TEST(DistributedNotificationCenter, ReachesAnotherProcessOnTheSessionBus) {
    const std::string runner = "/usr/bin/dbus-run-session";
    // Without this tool the test is skipped, not failed.
    if (access(runner.c_str(), X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    const ProcessResult r = ProcessRunner::system().run(runner, {"--", NW_NOTIFICATION_PEER, "parent"});
    ASSERT_TRUE(r.started) << r.error;
    // dbus-run-session passes on the exit code of the program it ran.
    EXPECT_EQ(r.exitCode, 0) << r.standardOutput;
    EXPECT_NE(r.standardOutput.find("child: killLauncher object=com.quorvale.NibwiseV4 reason=test seen=2 own=yes"),
              std::string::npos)
        << r.standardOutput;
    EXPECT_NE(r.standardOutput.find("parent: child exited 0"), std::string::npos) << r.standardOutput;
}
