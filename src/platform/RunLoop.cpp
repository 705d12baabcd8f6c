#include "platform/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <glib-unix.h>
#include <glib.h>

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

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
    // The time by which some entry must run: the earliest due time plus tolerance (a handful of
    // entries: the program's timers), and the period of the entry that sets it.
    struct Deadline {
        std::int64_t at = 0;
        std::int64_t period = 0;
    };
    std::optional<Deadline> deadline() const {
        std::optional<Deadline> d;
        for (const TimedEntry& e : entries_)
            if (!d || e.due + e.tolerance < d->at) d = Deadline{e.due + e.tolerance, e.period};
        return d;
    }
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

// The main loop's wake-ups under Qt. Work queued for the main thread makes an eventfd readable,
// once until the main thread has read it however many blocks follow (a reader thread handing over
// pen samples wakes it once while samples wait); timed work sets a timerfd to the earliest time by
// which some of it must run (its due time plus its tolerance). Socket notifiers of the running
// application read both and run what is queued and due: nothing is allocated and no Qt event is
// posted per wake-up. Under Qt's GLib event dispatcher the descriptors are sources of the main
// thread's GLib context itself, so that a wake-up (one a pen sample) goes straight to the loop's
// work rather than through a Qt event to a notifier and its signal. The descriptors live as long as the process, so a wake-up still pending
// when one application ends serves the next one.
struct QtWake {
    int queued = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    std::atomic<bool> signalled{false};  // `queued` was written and not read since
    // Main thread only.
    QPointer<QSocketNotifier> queuedNotifier, timerNotifier;
    QPointer<QObject> glibSources;  // a child of the application that has the GLib sources
    // `timer` fires next at armedDue on armedClock (none: not known to be set) and then every
    // armedPeriod (0: once). A repeating timer's next firing that falls on that step needs no
    // setting: at 1000 firings a second that is a system call fewer at each.
    std::int64_t armedDue = 0;
    std::int64_t armedPeriod = 0;
    const Clock* armedClock = nullptr;
    bool mayFire = false;  // `timer` is or may be set, by this application or one before it
    std::atomic<std::uint64_t> settings{0};  // times `timer` was set
    std::atomic<std::uint64_t> writes{0};    // times `queued` was written
};

QtWake& qtWake() {
    static QtWake* wake = [] {
        auto* w = new QtWake;  // lives as long as the process
        if (w->queued < 0 || w->timer < 0)
            Log::error(std::string("[RunLoop] eventfd/timerfd für die Hauptschleife nicht anlegbar (") +
                       std::strerror(errno) + ") — Arbeit und Timer laufen nur über runUntil/runUntilIdle");
        return w;
    }();
    return *wake;
}

void serviceFromQt();

// Whether the main loop's batch (runMainWork) runs now on the main thread: before it returns it
// takes the blocks queued meanwhile and the timed work that falls due, so work that its own blocks
// queue or make due (a display refresh rescheduled while a pen sample is due) needs
// no wake-up of the loop under Qt's GLib loop: no write to the eventfd, and no round of the loop
// only to read it. Such work is owed a wake-up until a batch has taken it: should a block run a
// nested event loop (a modal dialog) or Qt's events by hand first, the queue's GLib source finds
// it owed before that loop waits, as the eventfd's write would have had it, and runs it there.
bool gMainBatchRuns = false;  // main thread only
bool gWakeOwed = false;       // main thread only

// Work queued or falling due now, on the calling thread, is run by the main loop's running batch
// (or by the next round of a loop nested in it).
bool mainBatchTakesIt() {
    if (!isMainThread() || !gMainBatchRuns || !qtWake().glibSources) return false;
    gWakeOwed = true;
    return true;
}

// The count the descriptor held (an eventfd's sum, a timerfd's expirations), 0 if none.
std::uint64_t drainDescriptor(int fd) {
    std::uint64_t count = 0;
    if (::read(fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return 0;
    return count;
}

// A wake-up read: the queue's (before its flag is cleared, so that work queued after this point
// writes again) or the timer's.
void takeQueuedWake() {
    QtWake& wake = qtWake();
    drainDescriptor(wake.queued);
    wake.signalled.store(false, std::memory_order_seq_cst);
    serviceFromQt();
}

// The queue's wake-up under the GLib loop: its eventfd readable, or work owed a wake-up (above).
void takeQueuedOrOwedWake(bool readable) {
    if (readable) return takeQueuedWake();
    serviceFromQt();
}

void takeTimerWake() {
    QtWake& wake = qtWake();
    const std::uint64_t expirations = drainDescriptor(wake.timer);
    if (wake.armedPeriod > 0) {
        // It repeats: its next firing is as many steps on as it fired.
        if (wake.armedClock) wake.armedDue += static_cast<std::int64_t>(expirations) * wake.armedPeriod;
    } else if (expirations > 0) {
        wake.armedClock = nullptr;  // it fired once and is off now
        wake.mayFire = false;
    }
    serviceFromQt();
}

// The queue's GLib source: its eventfd, and the work owed a wake-up, which it finds before the loop
// waits.
struct QueuedSource {
    GSource source;
    gpointer descriptor;  // the eventfd's tag
};

gboolean queuedSourcePrepare(GSource*, gint* timeout) {
    *timeout = -1;
    return gWakeOwed;
}

gboolean queuedSourceCheck(GSource* source) {
    const auto* queued = reinterpret_cast<QueuedSource*>(source);
    return gWakeOwed || (g_source_query_unix_fd(source, queued->descriptor) & G_IO_IN) != 0;
}

gboolean queuedSourceDispatch(GSource* source, GSourceFunc, gpointer) {
    const auto* queued = reinterpret_cast<QueuedSource*>(source);
    takeQueuedOrOwedWake((g_source_query_unix_fd(source, queued->descriptor) & G_IO_IN) != 0);
    return G_SOURCE_CONTINUE;
}

GSourceFuncs gQueuedSourceFuncs = {queuedSourcePrepare, queuedSourceCheck, queuedSourceDispatch, nullptr, nullptr, nullptr};

gboolean timerSourceReady(gint, GIOCondition, gpointer) {
    takeTimerWake();
    return G_SOURCE_CONTINUE;
}

// The main thread's GLib context is the one Qt's GLib dispatcher runs for the application.
bool runsGlibContext(QCoreApplication* app) {
    const auto* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

GSource* attachSource(GSource* source) {
    // Work that runs a nested event loop (a modal dialog) still gets its wake-ups, as Qt's own
    // sources do.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, nullptr);  // the main thread's (default) context
    return source;
}

GSource* attachReadSource(int fd, GUnixFDSourceFunc ready) {
    GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(ready), nullptr, nullptr);
    return attachSource(source);
}

GSource* attachQueuedSource(int fd) {
    GSource* source = g_source_new(&gQueuedSourceFuncs, sizeof(QueuedSource));
    reinterpret_cast<QueuedSource*>(source)->descriptor = g_source_add_unix_fd(source, fd, G_IO_IN);
    return attachSource(source);
}

// The running application's wake-ups (main thread): made at its start and whenever they are
// missing, owned by it so that they go with it.
bool ensureNotifiers() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !isMainThread()) return false;
    QtWake& w = qtWake();
    if (w.queued < 0 || w.timer < 0) return false;
    if (w.glibSources) return true;
    if (!w.queuedNotifier && !w.timerNotifier && runsGlibContext(app)) {
        // Set again at the next arming, whatever the previous application left.
        w.armedClock = nullptr;
        w.mayFire = true;
        GSource* queued = attachQueuedSource(w.queued);
        GSource* timer = attachReadSource(w.timer, timerSourceReady);
        w.glibSources = new QObject(app);
        QObject::connect(w.glibSources.data(), &QObject::destroyed, [queued, timer] {
            for (GSource* source : {queued, timer}) {
                g_source_destroy(source);
                g_source_unref(source);
            }
        });
        return true;
    }
    if (!w.queuedNotifier) {
        w.queuedNotifier = new QSocketNotifier(w.queued, QSocketNotifier::Read, app);
        QObject::connect(w.queuedNotifier.data(), &QSocketNotifier::activated, app, takeQueuedWake);
    }
    if (!w.timerNotifier) {
        // Set again at the next arming, whatever the previous application left.
        w.armedClock = nullptr;
        w.mayFire = true;
        w.timerNotifier = new QSocketNotifier(w.timer, QSocketNotifier::Read, app);
        QObject::connect(w.timerNotifier.data(), &QSocketNotifier::activated, app, takeTimerWake);
    }
    return true;
}

void requestService();

// Sets the main loop's timer to its earliest timed work (main thread; with a manual clock,
// timers wait for the clock).
void armQtTimer() {
    if (!ensureNotifiers()) return;
    QtWake& w = qtWake();
    MainLoop& ml = mainLoop();
    std::optional<TimedHeap::Deadline> deadline;
    {
        std::lock_guard lock(ml.state->mutex);
        deadline = ml.timed.deadline();
    }
    const Clock& clock = Clock::current();
    if (!deadline || clock.isManual()) {
        if (w.armedClock || w.mayFire) {
            const itimerspec off{};
            timerfd_settime(w.timer, 0, &off, nullptr);
            ++w.settings;
            w.armedClock = nullptr;
            w.armedPeriod = 0;
            w.mayFire = false;
        }
        return;
    }
    // Work with a tolerance that falls due before then runs at that wake-up too, never earlier
    // than its due time.
    const std::int64_t due = deadline->at;
    if (w.armedClock == &clock && w.armedDue == due) return;
    // Relative to the clock's now: the current clock need not be the system's.
    const std::int64_t now = clock.uptimeNanoseconds();
    if (due <= now) {
        // Due already (a display refresh that may share a pen sample's wake-up, met while the
        // loop runs that sample): the running batch takes it, else the queue's wake-up runs it at
        // once, and the timer keeps what it is set for. (A timer set to fire at once fires within
        // the call, an interrupt dearer than the queue's write.)
        if (!mainBatchTakesIt()) requestService();
        return;
    }
    const std::int64_t wait = due - now;
    // It repeats by itself only on the clock it counts (the system's, read before it is set, so
    // that each firing comes at or a little after its due time).
    const std::int64_t period = &clock == &Clock::system() ? deadline->period : 0;
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(wait / 1'000'000'000);
    at.it_value.tv_nsec = static_cast<long>(wait % 1'000'000'000);
    at.it_interval.tv_sec = static_cast<time_t>(period / 1'000'000'000);
    at.it_interval.tv_nsec = static_cast<long>(period % 1'000'000'000);
    timerfd_settime(w.timer, 0, &at, nullptr);
    ++w.settings;
    w.armedDue = due;
    w.armedPeriod = period;
    w.armedClock = &clock;
    w.mayFire = true;
}

void requestService() {
    MainLoop& ml = mainLoop();
    ml.state->cv.notify_all();  // runUntil waiting
    QtWake& w = qtWake();
    if (w.queued < 0 || w.signalled.exchange(true, std::memory_order_seq_cst)) return;
    const std::uint64_t one = 1;
    (void)::write(w.queued, &one, sizeof one);
    w.writes.fetch_add(1, std::memory_order_relaxed);
}

// Runs queued main-loop work and due main-loop timers, at most `limit` blocks. True when it
// stopped at the limit with work left.
bool runMainWork(std::size_t limit) {
    MainLoop& ml = mainLoop();
    LoopState& st = *ml.state;
    // Nested batches (a block that runs Qt's events, which wake the loop again) restore the
    // outer one's state as they return.
    struct Batch {
        const bool onMain = isMainThread();
        const bool outer = onMain && gMainBatchRuns;
        Batch() {
            if (onMain) gMainBatchRuns = true;
        }
        ~Batch() {
            if (onMain) gMainBatchRuns = outer;
        }
    } batch;
    for (std::size_t n = 0; n < limit; ++n) {
        TimedEntry work;
        const std::int64_t now = nowNs();
        {
            std::lock_guard lock(st.mutex);
            if (!st.queue.empty()) {
                work.work = std::move(st.queue.front());
                st.queue.pop_front();
            } else if (const TimedEntry* top = ml.timed.top(); top && top->due <= now) {
                work = ml.timed.pop();
            } else {
                // Nothing is left that was owed a wake-up.
                if (batch.onMain) gWakeOwed = false;
                return false;
            }
        }
        work.run();
    }
    return true;
}

void serviceFromQt() {
    // A bounded batch, so that work that keeps queueing work never starves Qt's events.
    if (runMainWork(1000)) requestService();
    armQtTimer();
}

// Called as each application is made (its event loop is not running yet): its notifiers, and a
// wake-up for work queued before it existed.
void installQtWake() {
    if (!ensureNotifiers()) return;
    bool waiting = false;
    {
        std::lock_guard lock(mainLoop().state->mutex);
        waiting = !mainLoop().state->queue.empty();
    }
    if (waiting) requestService();
    armQtTimer();
}
[[maybe_unused]] const bool gQtWakeInstalled = (qAddPreRoutine(installQtWake), true);

bool enqueue(LoopState& st, std::function<void()> block) {
    {
        std::lock_guard lock(st.mutex);
        if (st.stopped) return false;
        st.queue.push_back(std::move(block));
    }
    if (st.isMain) {
        if (!mainBatchTakesIt()) requestService();
    } else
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

namespace {
void scheduleOnMain(TimedEntry entry) {
    MainLoop& ml = mainLoop();
    {
        std::lock_guard lock(ml.state->mutex);
        ml.timed.push(std::move(entry));
    }
    // On the main thread its timer is set now (a repeating timer rescheduling itself wakes
    // nothing); another thread wakes the main thread to set it.
    if (isMainThread() && QCoreApplication::instance())
        armQtTimer();
    else
        requestService();
}
}  // namespace

void scheduleOnMain(std::int64_t due, std::function<void()> work) {
    scheduleOnMain(TimedEntry{due, gSequence++, &Clock::current(), {}, std::move(work), {}, 0, 0});
}

void scheduleOnMain(std::int64_t due, Callout callout, std::int64_t tolerance, std::int64_t period) {
    scheduleOnMain(TimedEntry{due, gSequence++, &Clock::current(), {}, {}, std::move(callout),
                              std::max<std::int64_t>(0, tolerance), std::max<std::int64_t>(0, period)});
}

std::uint64_t mainTimerSettings() { return qtWake().settings.load(std::memory_order_relaxed); }

std::uint64_t mainQueueWakes() { return qtWake().writes.load(std::memory_order_relaxed); }

void scheduleOnLoop(const std::shared_ptr<LoopState>& target, std::int64_t due, std::function<void()> work) {
    Delayer& d = delayer();
    {
        std::lock_guard lock(d.mutex);
        d.timed.push({due, gSequence++, &Clock::current(), target, std::move(work), {}, 0, 0});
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
        e.run();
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

RunLoopThread::RunLoopThread(std::string name, QualityOfService quality)
    : name_(std::move(name)), loop_(std::make_shared<detail::LoopState>()), impl_(std::make_unique<Impl>()) {
    std::shared_ptr<detail::LoopState> st = loop_.state();
    RunLoop* loop = &loop_;
    std::string threadName = name_.substr(0, 15);
    std::lock_guard startLock(st->mutex);  // the thread id is set before any block can run
    impl_->thread = std::thread([st, loop, threadName, quality, fullName = name_] {
        pthread_setname_np(pthread_self(), threadName.c_str());
        applyQualityOfService(quality, fullName);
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
