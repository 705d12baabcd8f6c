/*
 * Checks how posts find their observers, how typed values travel with them and when an observer
 * stops being called. The tests each build their own center, register closures that write to local
 * variables, post, and compare what arrived. The token returned by addObserver holds the
 * registration: unless it is detached, the observer goes when the token is reset, overwritten or
 * destroyed. Observers without a queue have run by the time post returns, while one bound to the
 * main queue needs the run loop turned before posts from other threads arrive.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"

using namespace nw::platform;

TEST(NotificationCenter, FiltersByNameAndObjectAndDeliversInOrder) {
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    std::vector<std::string> log;
    // An empty name matches any name and an empty object any object, so this observer logs all
    // five posts. The tokens are kept in variables because a dropped token would remove its
    // observer at once.
    auto anyName = center.addObserver("", {}, nullptr, [&](const Notification& n) { log.push_back("any:" + n.name); });
    auto byName = center.addObserver("NWV4ActiveStateDidChange", {}, nullptr,
                                     [&](const Notification&) { log.push_back("byName"); });
    // Matches by address: sender and other both hold 0, so only their identity can tell them
    // apart.
    auto byPointer = center.addObserver("Changed", &sender, nullptr, [&](const Notification&) { log.push_back("ptr"); });
    auto byText = center.addObserver("PresetApplied", std::string("7F1C"), nullptr,
                                     [&](const Notification&) { log.push_back("text"); });

    center.post("NWV4ActiveStateDidChange");
    center.post("Changed", &other);             // another object: only the any-name observer
    center.post("Changed", &sender);
    center.post("PresetApplied", std::string("0000"));
    center.post("PresetApplied", std::string("7F1C"));
    // Posts appear in posting order and, within one post, observers in the order they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"any:NWV4ActiveStateDidChange", "byName", "any:Changed", "any:Changed",
                                             "ptr", "any:PresetApplied", "any:PresetApplied", "text"}));
}

TEST(NotificationCenter, UserInfoKeepsKindsApart) {
    NotificationCenter center;
    Notification got;
    auto token = center.addObserver("v4PrefsContentSizeDidChange", {}, nullptr, [&](const Notification& n) { got = n; });
    struct RunningApp {
        std::string bundleIdentifier;
    };
    center.post("v4PrefsContentSizeDidChange", {},
                {{"height", 412.5}, {"count", std::int64_t(3)}, {"flag", true}, {"title", std::string("x")},
                 {"app", UserInfoObject{RunningApp{"org.example.editor"}}}});
    ASSERT_NE(got.get<double>("height"), nullptr);
    EXPECT_EQ(*got.get<double>("height"), 412.5);
    // The kind asked for must be the kind stored: the double 412.5 yields null here, not a
    // truncated 412.
    EXPECT_EQ(got.get<std::int64_t>("height"), nullptr);
    EXPECT_EQ(*got.get<std::int64_t>("count"), 3);
    EXPECT_EQ(*got.get<bool>("flag"), true);
    EXPECT_EQ(got.get<double>("missing"), nullptr);
    const auto* app = got.get<UserInfoObject>("app");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(std::any_cast<RunningApp>(app->value).bundleIdentifier, "org.example.editor");
}

TEST(NotificationCenter, TokensRemoveObserversAndRemovalDuringPostIsHonoured) {
    NotificationCenter center;
    int first = 0, second = 0, kept = 0;
    // Declared before the first observer because that closure captures it by reference, and filled
    // only once the second one is registered. On the second post the closure resets it again, when
    // it is already empty.
    ObserverToken secondToken;
    auto firstToken = center.addObserver("N", {}, nullptr, [&](const Notification&) {
        ++first;
        secondToken.reset();  // removed while the post is under way: never called
    });
    secondToken = center.addObserver("N", {}, nullptr, [&](const Notification&) { ++second; });
    center.addObserver("N", {}, nullptr, [&](const Notification&) { ++kept; }).detach();
    {
        auto scoped = center.addObserver("N", {}, nullptr, [&](const Notification&) { ADD_FAILURE(); });
        // Four are registered here: first, second, the detached one and scoped, which leaves at
        // the closing brace before anything is posted.
        EXPECT_EQ(center.observerCount(), 4u);
    }
    center.post("N");
    center.post("N");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(kept, 2);
    firstToken = ObserverToken();  // assigning over a token removes its observer
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenter, WeakTargetsAreCalledWhileAliveThenDropped) {
    NotificationCenter center;
    struct View {
        int refreshed = 0;
    };
    auto view = std::make_shared<View>();
    auto token = center.addObserver<View>(view, "RecordingEngineDidChange", {}, nullptr,
                                          [](View& v, const Notification&) { ++v.refreshed; });
    token.detach();  // even a kept observer goes once its target is gone
    center.post("RecordingEngineDidChange");
    EXPECT_EQ(view->refreshed, 1);
    view.reset();
    center.post("RecordingEngineDidChange");
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, MainQueueObserversGetPostsFromOtherThreadsOnTheMainThread) {
    NotificationCenter center;
    std::vector<bool> onMain;
    auto token = center.addObserver("FromHID", {}, &DispatchQueue::main(),
                                    [&](const Notification&) { onMain.push_back(isMainThread()); });
    center.post("FromHID");  // posted on the main queue: delivered at once
    EXPECT_EQ(onMain.size(), 1u);
    std::thread([&] { center.post("FromHID"); }).join();
    // The join guarantees that the other thread's post has returned, so a count still at 1 shows
    // that the call is waiting in the queue.
    EXPECT_EQ(onMain.size(), 1u) << "queued, not run on the posting thread";
    RunLoop::runUntilIdle();
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));

    // Removed before the queue gets to it: not delivered.
    std::thread([&] { center.post("FromHID"); }).join();
    token.reset();
    RunLoop::runUntilIdle();
    EXPECT_EQ(onMain.size(), 2u);
}
