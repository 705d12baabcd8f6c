#include "platform/RunLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/RunLoopDetail.h"
#include "platform/Semaphore.h"

namespace nw::platform {
namespace detail {
namespace {

// Static initialisation runs on the process's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();
std::atomic<std::uint64_t> gSequence{0};

struct Later {
    bool operator()(const TimedEntry& a, const TimedEntry& b) const {
        return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }
};

bool earlier(const TimedEntry& a, const TimedEntry& b) { return Later{}(b, a); }

class TimedHeap {
public:
    void push(TimedEntry e) {
        entries_.push_back(std::move(e));
        std::push_heap(entries_.begin(), entries_.end(), Later{});
    }
    const TimedEntry* top() const { return entries_.empty() ? nullptr : &entries_.front(); }
    TimedEntry pop() {
        std::pop_heap(entries_.begin(), entries_.end(), Later{});
        TimedEntry e = std::move(entries_.back());
        entries_.pop_back();
        return e;
    }
    void drop(const Clock* clock) {
        std::erase_if(entries_, [clock](const TimedEntry& e) { return e.clock == clock; });
        std::make_heap(entries_.begin(), entries_.end(), Later{});
    }

private:
    std::vector<TimedEntry> entries_;
};

struct MainLoop {
    std::shared_ptr<LoopState> state = std::make_shared<LoopState>();
    TimedHeap timed;  // guarded by state->mutex
    QPointer<QTimer> qtTimer;  // main thread only
};

MainLoop& mainLoop() {
    static MainLoop* loop = [] {
        auto* m = new MainLoop;  // lives as long as the process
        m->state->thread = gMainThread;
        m->state->isMain = true;
        return m;
    }();
    return *loop;
}

// Delayed work for loops other than the main one, handed over by a timing thread (or by a
// manual clock's advance()).
struct Delayer {
    std::mutex mutex;
    std::condition_variable cv;
    TimedHeap timed;
    bool started = false;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            const TimedEntry* top = timed.top();
            const Clock& clock = Clock::current();
            if (!top || clock.isManual()) {
                cv.wait(lock);
                continue;
            }
            const std::int64_t now = clock.uptimeNanoseconds();
            if (top->due > now) {
                cv.wait_for(lock, std::chrono::nanoseconds(top->due - now));
                continue;
            }
            TimedEntry e = timed.pop();
            lock.unlock();
            handOver(e);
            lock.lock();
        }
    }

    static void handOver(TimedEntry& e) {
        if (auto target = e.target.lock()) RunLoop(target).perform(std::move(e.work));
    }
};

Delayer& delayer() {
    static Delayer* d = new Delayer;  // its thread runs until the process ends
    return *d;
}

std::int64_t nowNs() { return Clock::current().uptimeNanoseconds(); }

void serviceFromQt();

void armQtTimer() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !isMainThread()) return;
    MainLoop& ml = mainLoop();
    std::int64_t due = 0;
    bool any = false;
    {
        std::lock_guard lock(ml.state->mutex);
        if (const TimedEntry* top = ml.timed.top()) {
            due = top->due;
            any = true;
        }
    }
    if (!ml.qtTimer) {
        ml.qtTimer = new QTimer(app);
        ml.qtTimer->setSingleShot(true);
        ml.qtTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(ml.qtTimer.data(), &QTimer::timeout, app, [] { serviceFromQt(); });
    }
    const Clock& clock = Clock::current();
    if (!any || clock.isManual()) {
        ml.qtTimer->stop();
        return;
    }
    const double ms = std::ceil(static_cast<double>(due - clock.uptimeNanoseconds()) / 1e6);
    ml.qtTimer->start(static_cast<int>(std::clamp(ms, 0.0, static_cast<double>(INT_MAX))));
}

void requestService() {
    MainLoop& ml = mainLoop();
    ml.state->cv.notify_all();
    QCoreApplication* app = QCoreApplication::instance();
    // One post per request (no coalescing flag: a post still pending when an application
    // ends must not keep the next application from being served).
    if (app)
        QMetaObject::invokeMethod(app, [] { serviceFromQt(); }, Qt::QueuedConnection);
}

// Runs queued main-loop work and due main-loop timers, at most `limit` blocks. True when it
// stopped at the limit with work left.
bool runMainWork(std::size_t limit) {
    MainLoop& ml = mainLoop();
    LoopState& st = *ml.state;
    for (std::size_t n = 0; n < limit; ++n) {
        std::function<void()> work;
        const std::int64_t now = nowNs();
        {
            std::lock_guard lock(st.mutex);
            if (!st.queue.empty()) {
                work = std::move(st.queue.front());
                st.queue.pop_front();
            } else if (const TimedEntry* top = ml.timed.top(); top && top->due <= now) {
                work = ml.timed.pop().work;
            } else {
                return false;
            }
        }
        if (work) work();
    }
    return true;
}

void serviceFromQt() {
    // A bounded batch, so that work that keeps queueing work never starves Qt's events.
    if (runMainWork(1000)) requestService();
    armQtTimer();
}

bool enqueue(LoopState& st, std::function<void()> block) {
    {
        std::lock_guard lock(st.mutex);
        if (st.stopped) return false;
        st.queue.push_back(std::move(block));
    }
    if (st.isMain)
        requestService();
    else
        st.cv.notify_all();
    return true;
}

thread_local RunLoop* tCurrentLoop = nullptr;

}  // namespace

std::int64_t secondsToNanoseconds(double seconds) {
    if (std::isnan(seconds)) return 0;
    const double ns = seconds * 1e9;
    if (ns >= 9.0e18) return std::numeric_limits<std::int64_t>::max() / 2;
    if (ns <= -9.0e18) return -std::numeric_limits<std::int64_t>::max() / 2;
    return static_cast<std::int64_t>(std::llround(ns));
}

void scheduleOnMain(std::int64_t due, std::function<void()> work) {
    MainLoop& ml = mainLoop();
    {
        std::lock_guard lock(ml.state->mutex);
        ml.timed.push({due, gSequence++, &Clock::current(), {}, std::move(work)});
    }
    requestService();
}

void scheduleOnLoop(const std::shared_ptr<LoopState>& target, std::int64_t due, std::function<void()> work) {
    Delayer& d = delayer();
    {
        std::lock_guard lock(d.mutex);
        d.timed.push({due, gSequence++, &Clock::current(), target, std::move(work)});
        if (!d.started) {
            d.started = true;
            std::thread([&d] { d.run(); }).detach();
        }
    }
    d.cv.notify_all();
}

void dropTimedWork(const Clock* clock) {
    MainLoop& ml = mainLoop();
    Delayer& d = delayer();
    std::scoped_lock lock(ml.state->mutex, d.mutex);
    ml.timed.drop(clock);
    d.timed.drop(clock);
}

void clockChanged() {
    Delayer& d = delayer();
    {
        // Taking the lock waits out a timing thread that is still looking at the old clock.
        std::lock_guard lock(d.mutex);
    }
    d.cv.notify_all();
    requestService();
}

void drainMainQueue() { runMainWork(std::numeric_limits<std::size_t>::max()); }

bool fireEarliestDue(std::int64_t limit, const std::function<void(std::int64_t)>& reached) {
    MainLoop& ml = mainLoop();
    Delayer& d = delayer();
    TimedEntry e;
    bool onMain = false;
    {
        std::scoped_lock lock(ml.state->mutex, d.mutex);
        const TimedEntry* a = ml.timed.top();
        const TimedEntry* b = d.timed.top();
        if (a && (!b || earlier(*a, *b))) {
            if (a->due > limit) return false;
            e = ml.timed.pop();
            onMain = true;
        } else if (b) {
            if (b->due > limit) return false;
            e = d.timed.pop();
        } else {
            return false;
        }
    }
    reached(e.due);
    if (onMain) {
        if (e.work) e.work();
    } else {
        Delayer::handOver(e);
    }
    return true;
}

}  // namespace detail

bool isMainThread() { return std::this_thread::get_id() == detail::gMainThread; }

RunLoop::RunLoop(std::shared_ptr<detail::LoopState> state) : state_(std::move(state)) {}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop(detail::mainLoop().state);
    return *loop;
}

RunLoop* RunLoop::current() {
    if (isMainThread()) return &main();
    return detail::tCurrentLoop;
}

bool RunLoop::isCurrent() const { return std::this_thread::get_id() == state_->thread; }

void RunLoop::perform(std::function<void()> block) {
    if (!detail::enqueue(*state_, std::move(block))) Log::error("[RunLoop] block for a stopped run loop dropped");
}

bool RunLoop::performAndWait(const std::function<void()>& block) {
    if (isCurrent()) {
        block();
        return true;
    }
    auto done = std::make_shared<Semaphore>(0);
    if (!detail::enqueue(*state_, [&block, done] {
            block();
            done->signal();
        })) {
        Log::error("[RunLoop] performAndWait on a stopped run loop; block not run");
        return false;
    }
    done->wait();
    return true;
}

void RunLoop::runUntilIdle() {
    if (!isMainThread()) {
        Log::error("[RunLoop] runUntilIdle called off the main thread; ignored");
        return;
    }
    detail::drainMainQueue();
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    if (!isMainThread()) {
        Log::error("[RunLoop] runUntil called off the main thread; ignored");
        return done();
    }
    using Steady = std::chrono::steady_clock;
    const auto deadline =
        Steady::now() + std::chrono::nanoseconds(detail::secondsToNanoseconds(std::max(0.0, timeoutSeconds)));
    detail::LoopState& st = *main().state_;
    for (;;) {
        detail::drainMainQueue();
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents();
            detail::drainMainQueue();
        }
        if (done()) return true;
        const auto now = Steady::now();
        if (now >= deadline) return false;
        // Wake for queued work, for the next due timer, and (with Qt) now and then for Qt's
        // own events.
        auto wakeAt = deadline;
        if (QCoreApplication::instance()) wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(5));
        std::unique_lock lock(st.mutex);
        const detail::TimedEntry* top = detail::mainLoop().timed.top();
        const Clock& clock = Clock::current();
        if (top && !clock.isManual())
            wakeAt = std::min(wakeAt, now + std::chrono::nanoseconds(std::max<std::int64_t>(
                                              0, top->due - clock.uptimeNanoseconds())));
        st.cv.wait_until(lock, wakeAt, [&st] { return !st.queue.empty(); });
    }
}

struct RunLoopThread::Impl {
    std::thread thread;
};

RunLoopThread::RunLoopThread(std::string name)
    : name_(std::move(name)), loop_(std::make_shared<detail::LoopState>()), impl_(std::make_unique<Impl>()) {
    std::shared_ptr<detail::LoopState> st = loop_.state();
    RunLoop* loop = &loop_;
    std::string threadName = name_.substr(0, 15);
    std::lock_guard startLock(st->mutex);  // the thread id is set before any block can run
    impl_->thread = std::thread([st, loop, threadName] {
        pthread_setname_np(pthread_self(), threadName.c_str());
        detail::tCurrentLoop = loop;
        std::unique_lock lock(st->mutex);
        for (;;) {
            st->cv.wait(lock, [&] { return !st->queue.empty() || st->stopped; });
            if (st->queue.empty()) break;  // stopped and nothing left
            std::function<void()> block = std::move(st->queue.front());
            st->queue.pop_front();
            lock.unlock();
            if (block) block();
            block = nullptr;
            lock.lock();
        }
        detail::tCurrentLoop = nullptr;
    });
    st->thread = impl_->thread.get_id();
}

RunLoopThread::~RunLoopThread() {
    stop();
    if (!impl_->thread.joinable()) return;
    if (std::this_thread::get_id() == impl_->thread.get_id())
        impl_->thread.detach();  // destroyed from one of its own blocks
    else
        impl_->thread.join();
}

void RunLoopThread::stop() {
    detail::LoopState& st = *loop_.state();
    {
        std::lock_guard lock(st.mutex);
        st.stopped = true;
    }
    st.cv.notify_all();
}

}  // namespace nw::platform
