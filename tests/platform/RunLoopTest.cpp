#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/ManualClock.h"
#include "platform/RunLoopDetail.h"
#include "platform/Semaphore.h"
#include "platform/Timer.h"
#include "support/ManualTime.h"

using namespace nw::platform;
using nw::test::ManualTime;

namespace {

// Records what fired and at which virtual time (milliseconds after the start).
struct Journal {
    double start = monotonicUptime();
    std::vector<std::string> entries;
    void add(const std::string& what) {
        const long ms = std::lround((monotonicUptime() - start) * 1000);
        entries.push_back(what + "@" + std::to_string(ms));
    }
};

using Entries = std::vector<std::string>;

// A Qt application for one test: while it lives Qt's event loop drives the main loop.
class QtApplication {
    int argc_ = 1;
    char name_[13] = "runloop-test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

}  // namespace

TEST(RunLoop, TimersAndDelayedWorkFireInTimeOrderOnTheManualClock) {
    ManualTime time;
    Journal j;
    MainQueue::asyncAfter(0.3, [&] { j.add("c"); });
    auto oneShot = Timer::scheduled(0.1, false, [&](Timer&) {
        j.add("a");
        // Work scheduled by fired work runs within the same advance when it falls due.
        MainQueue::asyncAfter(0.05, [&] { j.add("a+50"); });
        MainQueue::async([&] { j.add("a-async"); });
    });
    MainQueue::asyncAfter(0.2, [&] { j.add("b"); });
    auto repeating = Timer::scheduled(0.25, true, [&](Timer&) { j.add("r"); });

    time.advance(0.099);
    EXPECT_TRUE(j.entries.empty()) << "nothing is due before 100 ms";
    time.advance(0.501);
    EXPECT_EQ(j.entries, (Entries{"a@100", "a-async@100", "a+50@150", "b@200", "r@250", "c@300", "r@500"}));
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_TRUE(repeating->isValid());
    EXPECT_NEAR(repeating->fireDate() - j.start, 0.75, 1e-9);
    EXPECT_NEAR(time.uptime() - j.start, 0.6, 1e-9);

    // Entries due at the same moment keep the order they were scheduled in.
    repeating->invalidate();
    j.entries.clear();
    for (const char* name : {"x", "y", "z"}) MainQueue::asyncAfter(0.1, [&j, name] { j.add(name); });
    Timer::scheduled(0.1, false, [&](Timer&) { j.add("t"); });
    time.advance(1.0);
    EXPECT_EQ(j.entries, (Entries{"x@700", "y@700", "z@700", "t@700"}));
}

TEST(RunLoop, ARepeatingTimerMovedToAnEarlierDateFiresThereOnceAndGoesOnAtItsInterval) {
    ManualTime time;
    Journal j;
    auto repeating = Timer::scheduled(0.1, true, [&](Timer&) { j.add("r"); });
    repeating->setFireDate(j.start + 0.02);
    time.advance(0.25);
    EXPECT_EQ(j.entries, (Entries{"r@20", "r@120", "r@220"})) << "the date it had before is not kept as well";
    // A date already passed: at the loop's next turn.
    j.entries.clear();
    repeating->setFireDate(j.start);
    time.advance(0.001);
    EXPECT_EQ(j.entries, (Entries{"r@250"}));
    repeating->invalidate();
    repeating->setFireDate(j.start + 0.3);
    time.advance(0.2);
    EXPECT_EQ(j.entries, (Entries{"r@250"})) << "an invalidated timer stays so";
}

TEST(RunLoop, CancelledWorkAndInvalidatedTimersNeverFire) {
    ManualTime time;
    Journal j;
    DispatchWorkItem flip = MainQueue::asyncAfter(0.45, [&] { j.add("flip"); });
    DispatchWorkItem early([&] { j.add("early"); });
    MainQueue::asyncAfter(0.1, early);
    early.cancel();  // cancelled before it is due
    MainQueue::asyncAfter(0.2, [&] { flip.cancel(); });  // cancelled by other work
    auto doomed = Timer::scheduled(0.3, false, [&](Timer&) { j.add("doomed"); });
    doomed->invalidate();
    int ticks = 0;
    Timer::scheduled(0.1, true, [&](Timer& t) {
        if (++ticks == 3) t.invalidate();  // a repeating timer stopping itself
        j.add("tick");
    });
    // An item queued for immediate work can also be cancelled before the queue gets to it.
    DispatchWorkItem queued([&] { j.add("queued"); });
    DispatchQueue::main().async(queued);
    queued.cancel();

    time.advance(2.0);
    EXPECT_EQ(j.entries, (Entries{"tick@100", "tick@200", "tick@300"}));
    EXPECT_TRUE(flip.isCancelled());
    EXPECT_FALSE(doomed->isValid());
}

TEST(RunLoop, TimerFireRunsNowAndReleasesOneShots) {
    ManualTime time;
    int fired = 0;
    auto payload = std::make_shared<int>(7);
    auto timer = Timer::scheduled(5, false, [&, payload](Timer&) { ++fired; });
    payload.reset();
    timer->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
    time.advance(10);
    EXPECT_EQ(fired, 1) << "a fired one-shot does not fire again at its date";
}

TEST(RunLoop, EndingTheClockOverrideDropsItsPendingWork) {
    bool ran = false;
    {
        ManualTime time;
        MainQueue::asyncAfter(1.0, [&] { ran = true; });
        Timer::scheduled(1.0, true, [&](Timer&) { ran = true; });
    }
    RunLoop::runUntilIdle();
    EXPECT_FALSE(ran);
}

TEST(RunLoop, ClockOverridesEndedInAnyOrderLeaveTheLatestLiveClockCurrent) {
    // Three clocks installed in turn and their overrides ended in every order; each clock is
    // freed with its override, so a dead clock left current is read after its end.
    std::vector<int> order{0, 1, 2};
    do {
        SCOPED_TRACE("ended in the order " + std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]));
        std::unique_ptr<ManualClock> clocks[3];
        std::unique_ptr<ScopedClockOverride> uses[3];
        for (int i = 0; i < 3; ++i) {
            clocks[i] = std::make_unique<ManualClock>(10.0 * (i + 1));
            uses[i] = std::make_unique<ScopedClockOverride>(*clocks[i]);
        }
        for (const int ended : order) {
            uses[ended].reset();
            clocks[ended].reset();
            int latest = -1;
            for (int i = 0; i < 3; ++i)
                if (uses[i]) latest = i;
            if (latest < 0) {
                EXPECT_EQ(&Clock::current(), &Clock::system());
                EXPECT_FALSE(Clock::current().isManual());
            } else {
                EXPECT_EQ(&Clock::current(), clocks[latest].get());
                EXPECT_EQ(monotonicUptime(), 10.0 * (latest + 1));
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(RunLoop, DelayedWorkOfAnotherQueueWaitsForTheClockThatStaysWhenAnEarlierOverrideEnds) {
    auto earlier = std::make_unique<ManualClock>(10.0);
    auto useEarlier = std::make_unique<ScopedClockOverride>(*earlier);
    ManualClock later(20.0);
    ScopedClockOverride useLater(later);
    DispatchQueue queue("test.overrides");
    Semaphore done;
    queue.asyncAfter(0.5, [&] { done.signal(); });
    useEarlier.reset();
    earlier.reset();
    // The timing thread looks at the current clock again: still the manual one, so nothing is
    // handed over in real time.
    EXPECT_FALSE(done.wait(0.05));
    later.advance(0.5);
    EXPECT_TRUE(done.wait(10.0));
}

TEST(RunLoop, ManualWallClockMovesWithUptime) {
    ManualClock clock(50.0, 1'000'000.0);
    ScopedClockOverride use(clock);
    EXPECT_DOUBLE_EQ(monotonicUptime(), 50.0);
    EXPECT_DOUBLE_EQ(wallClockTime(), 1'000'000.0);
    clock.advance(2.5);
    clock.advance(-1);  // time never goes back
    EXPECT_DOUBLE_EQ(monotonicUptime(), 52.5);
    EXPECT_DOUBLE_EQ(wallClockTime(), 1'000'002.5);
    clock.setWallTime(10.0);
    EXPECT_DOUBLE_EQ(wallClockTime(), 10.0);
    EXPECT_DOUBLE_EQ(monotonicUptime(), 52.5);
}

TEST(RunLoop, SystemClockIsMonotonicAndWallClockIsNow) {
    const double a = Clock::system().uptime();
    const double b = Clock::system().uptime();
    EXPECT_GE(b, a);
    EXPECT_GT(Clock::system().wallTime(), 1.7e9);  // after 2023
    EXPECT_FALSE(Clock::system().isManual());
}

TEST(RunLoop, MainQueueTakesWorkFromOtherThreadsInOrder) {
    ASSERT_TRUE(isMainThread());
    std::vector<int> seen;
    bool allOnMain = true;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            MainQueue::async([&, i] {
                allOnMain = allOnMain && isMainThread();
                seen.push_back(i);
            });
    });
    EXPECT_TRUE(RunLoop::runUntil([&] { return seen.size() == 100; }, 10.0));
    producer.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(allOnMain);
}

TEST(RunLoop, SerialQueueRunsInOrderOnItsOwnThreadAndSyncWaits) {
    DispatchQueue queue("test.serial");
    std::vector<int> seen;  // only touched on the queue
    std::thread::id queueThread;
    for (int i = 0; i < 50; ++i) queue.async([&, i] { seen.push_back(i); });
    bool nestedRan = false;
    queue.sync([&] {
        queueThread = std::this_thread::get_id();
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { nestedRan = true; });  // on the queue already: runs directly
    });
    EXPECT_TRUE(nestedRan);
    EXPECT_NE(queueThread, std::this_thread::get_id());
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);

    // Destroying a queue finishes what was queued.
    std::atomic<int> finished{0};
    {
        DispatchQueue shortLived("test.short");
        for (int i = 0; i < 20; ++i) shortLived.async([&] { ++finished; });
    }
    EXPECT_EQ(finished.load(), 20);
}

TEST(RunLoop, DelayedWorkOnAnotherQueueFollowsTheManualClock) {
    ManualTime time;
    DispatchQueue queue("test.delayed");
    Semaphore done;
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    auto cancelled = queue.asyncAfter(0.1, [&] { ran = true; });
    cancelled.cancel();
    queue.asyncAfter(0.2, [&] {
        ranOn = std::this_thread::get_id();
        done.signal();
    });
    time.advance(0.19);
    EXPECT_FALSE(done.wait(0.05)) << "not handed over before its time";
    time.advance(0.01);
    ASSERT_TRUE(done.wait(10.0));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    queue.sync([] {});
    EXPECT_FALSE(ran.load());
}

TEST(RunLoop, DelayedWorkOnAnotherQueueRunsInRealTimeWithTheSystemClock) {
    DispatchQueue queue("test.realtime");
    Semaphore done;
    const double start = Clock::system().uptime();
    queue.asyncAfter(0.02, [&] { done.signal(); });
    ASSERT_TRUE(done.wait(10.0));
    EXPECT_GE(Clock::system().uptime() - start, 0.02);
}

TEST(RunLoop, ThreadWithItsOwnRunLoopPerformsAndWaits) {
    RunLoopThread thread("test.hid");
    RunLoop& loop = thread.runLoop();
    EXPECT_FALSE(loop.isCurrent());
    EXPECT_EQ(RunLoop::current(), &RunLoop::main());

    std::vector<int> order;
    for (int i = 0; i < 10; ++i) loop.perform([&, i] { order.push_back(i); });
    RunLoop* currentThere = nullptr;
    bool nested = false;
    EXPECT_TRUE(loop.performAndWait([&] {
        currentThere = RunLoop::current();
        // performAndWait from the loop's own thread runs directly instead of deadlocking.
        loop.performAndWait([&] { nested = true; });
        order.push_back(99);
    }));
    EXPECT_EQ(currentThere, &loop);
    EXPECT_TRUE(nested);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99}));

    // The other way round: the thread waits for the main loop.
    std::atomic<bool> mainRan{false};
    loop.perform([&] { RunLoop::main().performAndWait([&] { mainRan = isMainThread(); }); });
    EXPECT_TRUE(RunLoop::runUntil([&] { return mainRan.load(); }, 10.0));

    thread.stop();
    LogCapture log;
    EXPECT_FALSE(loop.performAndWait([] {})) << "a stopped loop refuses work instead of hanging";
    EXPECT_TRUE(log.contains("[RunLoop]"));
}

TEST(RunLoop, SemaphoreCountsAndTimesOut) {
    Semaphore s(1);
    EXPECT_TRUE(s.wait(0.0));
    EXPECT_FALSE(s.wait(0.01));
    s.signal();
    s.signal();
    EXPECT_TRUE(s.wait(0.0));
    EXPECT_TRUE(s.wait(0.0));

    Semaphore handoff;
    std::thread t([&] { handoff.signal(); });
    EXPECT_TRUE(handoff.wait(10.0));
    t.join();
}

TEST(RunLoop, QtEventLoopDrivesTheMainQueueAndTimers) {
    QtApplication app;
    std::vector<std::string> seen;
    QEventLoop loop;
    MainQueue::async([&] { seen.push_back("async"); });
    Timer::scheduled(0.005, false, [&](Timer&) { seen.push_back("timer"); });
    MainQueue::asyncAfter(0.01, [&] {
        seen.push_back("after");
        loop.quit();
    });
    std::thread([] { MainQueue::async([] {}); }).join();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a safety net only
    loop.exec();
    EXPECT_EQ(seen, (std::vector<std::string>{"async", "timer", "after"}));

    // With a manual clock, timers wait for the clock even while Qt runs.
    ManualTime time;
    bool fired = false;
    MainQueue::asyncAfter(0.001, [&] { fired = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(fired);
    time.advance(0.001);
    EXPECT_TRUE(fired);
}

TEST(RunLoop, QtEventLoopTakesEveryWaitingBlockAtOneWakeUpWhicheverApplicationRuns) {
    std::vector<int> seen;
    const auto queueFromAnotherThread = [&seen](int first, int count) {
        std::thread([&seen, first, count] {
            for (int i = first; i < first + count; ++i) MainQueue::async([&seen, i] { seen.push_back(i); });
        }).join();
    };
    std::vector<int> expected;
    const auto expect = [&expected](int first, int count) {
        for (int i = first; i < first + count; ++i) expected.push_back(i);
    };
    queueFromAnotherThread(0, 3);  // before any application
    expect(0, 3);
    {
        QtApplication app;
        // A reader thread's burst while the main thread was busy: all of it, in order, at the
        // next turn of the event loop.
        queueFromAnotherThread(100, 200);
        expect(100, 200);
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, expected);
        queueFromAnotherThread(1000, 2);  // still waiting when the application ends
        expect(1000, 2);
    }
    QtApplication next;
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, expected);
}

TEST(RunLoop, WorkAndTimersRunWhileABlockRunsANestedEventLoop) {
    QtApplication app;
    std::vector<std::string> seen;
    bool nestedQuit = false;
    QEventLoop outer;
    MainQueue::async([&] {
        // A modal dialog's loop inside a block: what is queued or due meanwhile runs in it.
        QEventLoop nested;
        MainQueue::async([&] { seen.push_back("async"); });
        std::thread([&] { MainQueue::async([&] { seen.push_back("from another thread"); }); }).join();
        Timer::scheduled(0.002, false, [&](Timer&) {
            seen.push_back("timer");
            nested.quit();
        });
        QTimer::singleShot(10000, &nested, &QEventLoop::quit);  // a safety net only
        nested.exec();
        nestedQuit = true;
        outer.quit();
    });
    QTimer::singleShot(10000, &outer, &QEventLoop::quit);  // a safety net only
    outer.exec();
    EXPECT_TRUE(nestedQuit);
    EXPECT_EQ(seen, (std::vector<std::string>{"async", "from another thread", "timer"}));
}

TEST(RunLoop, ATolerantTimerNeverFiresEarlyAndAtTheLatestWithinItsTolerance) {
    QtApplication app;
    std::vector<std::string> seen;
    const double start = monotonicUptime();
    double tolerantAt = 0, loneAt = 0;
    QEventLoop loop;
    // Tolerant from its second fire date on (the first was set before the tolerance), 2 ms after
    // the start: it may wait for the exact timer's wake-up, and never fires before its date.
    int firings = 0;
    auto first = Timer::scheduled(0.001, true, [&](Timer& t) {
        if (++firings == 1) return seen.push_back("first");
        tolerantAt = monotonicUptime() - start;
        seen.push_back("tolerant");
        t.invalidate();
    });
    first->setTolerance(1.0);
    Timer::scheduled(0.02, false, [&](Timer&) { seen.push_back("exact"); });
    // Alone, a tolerant timer still fires, by the end of its tolerance.
    int loneFirings = 0;
    auto lone = Timer::scheduled(0.03, true, [&](Timer& t) {
        if (++loneFirings == 1) return;
        loneAt = monotonicUptime() - start;
        seen.push_back("lone");
        t.invalidate();
        loop.quit();
    });
    lone->setTolerance(0.005);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a safety net only
    loop.exec();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "tolerant", "exact", "lone"}));
    EXPECT_GE(tolerantAt, 0.002);
    EXPECT_GE(loneAt, 0.06);
}

// Under Qt's GLib event loop (Qt's own choice on this platform) a wake-up of the main loop, one a
// pen sample, goes straight to its work: no Qt event is sent for it (a notifier's event passes
// every application-wide event filter and a signal first).
TEST(RunLoop, AWakeUpUnderTheGlibLoopSendsNoQtEvent) {
    QtApplication app;
    const auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) GTEST_SKIP() << "Qt runs its own event loop here";
    struct SocketEvents final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::SockAct) ++count;
            return false;
        }
    } socketEvents;
    QCoreApplication::instance()->installEventFilter(&socketEvents);
    int fired = 0, queued = 0;
    QEventLoop loop;
    Timer::scheduled(0.001, true, [&](Timer& t) {
        std::thread([&] { MainQueue::async([&] { ++queued; }); }).join();
        if (++fired < 20) return;
        t.invalidate();
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a safety net only
    loop.exec();
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 20);
    EXPECT_EQ(queued, 20);
    EXPECT_EQ(socketEvents.count, 0);
}

// A repeating timer (the simulated tablet's, 1000 times a second) keeps the main loop's timer
// repeating rather than setting it again at each firing. It still never fires before its fire
// date, a one-shot timer between its steps fires on time, and once it is invalidated the loop
// sleeps: nothing wakes it at the old steps.
TEST(RunLoop, ARepeatingTimerRepeatsTheLoopsTimerNeverEarlyAndStopsWithIt) {
    QtApplication app;
    const auto wakeUps = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };
    constexpr double step = 0.002;
    constexpr int firings = 50;
    QEventLoop loop;
    int fired = 0;
    double earliest = 1.0, oneShotEarly = 1.0;  // how long after its date each fired (at least)
    bool oneShotFired = false;
    const std::uint64_t settingsBefore = detail::mainTimerSettings();
    auto repeating = Timer::scheduled(step, true, [&](Timer& t) {
        // The next date is already set: this firing's date is one step before it.
        earliest = std::min(earliest, monotonicUptime() - (t.fireDate() - step));
        if (++fired == 11) {
            const double due = monotonicUptime() + step * 2.5;  // between two steps
            Timer::scheduled(step * 2.5, false, [&, due](Timer&) {
                oneShotEarly = monotonicUptime() - due;
                oneShotFired = true;
            });
        }
        if (fired < firings) return;
        t.invalidate();
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a safety net only
    loop.exec();
    const std::uint64_t settings = detail::mainTimerSettings() - settingsBefore;
    EXPECT_EQ(fired, firings);
    EXPECT_TRUE(oneShotFired);
    EXPECT_GE(earliest, 0.0);
    EXPECT_GE(oneShotEarly, 0.0);
    // Set at the start, for the one-shot timer and back: a handful, not one a firing (a loaded
    // machine that skips steps keeps them on the same grid).
    EXPECT_LE(settings, 12u) << "the loop's timer was set at each firing";

    // At rest the thread sleeps through the old steps (25 of them in 50 ms).
    const long before = wakeUps();
    QEventLoop rest;
    QTimer::singleShot(50, &rest, &QEventLoop::quit);
    rest.exec();
    EXPECT_LE(wakeUps() - before, 8);
}

// Work that main-loop work queues or makes due (a display refresh rescheduled while a
// pen sample is due) runs in the same pass of the loop: the loop is not woken again for it.
TEST(RunLoop, WorkQueuedOrMadeDueByMainLoopWorkRunsInTheSamePassWithoutAWakeUp) {
    QtApplication app;
    const auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) GTEST_SKIP() << "Qt runs its own event loop here";
    int fired = 0, queued = 0, due = 0;
    bool inOrder = true;
    QEventLoop loop;
    const std::uint64_t wakesBefore = detail::mainQueueWakes();
    // Made due at the timer's start, before each of its firings: a firing that a loaded machine
    // runs late has its successor overdue already, and work made due "now" would rightly follow it.
    const std::int64_t start = Clock::current().uptimeNanoseconds();
    Timer::scheduled(0.001, true, [&](Timer& t) {
        // Both ran before this firing's successor: in the pass of the firing that asked.
        inOrder = inOrder && queued == fired && due == fired;
        ++fired;
        MainQueue::async([&] { ++queued; });
        detail::scheduleOnMain(start, [&] { ++due; });
        if (fired < 20) return;
        t.invalidate();
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a safety net only
    loop.exec();
    EXPECT_EQ(fired, 20);
    EXPECT_EQ(queued, 20);
    EXPECT_EQ(due, 20);
    EXPECT_TRUE(inOrder);
    // Woken for its own work it would be at each of the 20 firings; a firing that falls due just
    // as a pass ends takes a wake-up of its own now and then on a loaded machine.
    EXPECT_LE(detail::mainQueueWakes() - wakesBefore, 2u) << "the loop was woken for work its own work queued";
}

// A block that queues work (or makes it due) and then waits for it in a loop of its own, a modal
// dialog's or Qt's events spun by hand, has that loop run it.
TEST(RunLoop, WorkABlockQueuesBeforeItRunsALoopOfItsOwnRunsInThatLoop) {
    QtApplication app;
    for (const bool modal : {true, false}) {
        for (const bool timed : {false, true}) {
            SCOPED_TRACE(std::string(modal ? "modal loop" : "events by hand") + (timed ? ", work due now" : ", queued"));
            bool ran = false;
            double waited = -1;
            QEventLoop outer, nested;
            MainQueue::async([&] {
                const double start = monotonicUptime();
                const auto work = [&] {
                    ran = true;
                    nested.quit();
                };
                if (timed)
                    detail::scheduleOnMain(Clock::current().uptimeNanoseconds(), work);
                else
                    MainQueue::async(work);
                if (modal) {
                    QTimer::singleShot(3000, &nested, &QEventLoop::quit);  // a safety net only
                    nested.exec();
                } else {
                    while (!ran && monotonicUptime() - start < 3) QCoreApplication::processEvents();
                }
                waited = monotonicUptime() - start;
                outer.quit();
            });
            QTimer::singleShot(10000, &outer, &QEventLoop::quit);  // a safety net only
            outer.exec();
            EXPECT_LT(waited, 1.0) << "the work waited for the safety net";
            EXPECT_GE(waited, 0.0);
            QCoreApplication::processEvents();
            EXPECT_TRUE(ran);
        }
    }
}
