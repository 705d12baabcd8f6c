#include "hid/AsyncTask.h"

#include <algorithm>

namespace nw {

void TaskState::cancel() {
    if (cancelled) return;
    cancelled = true;
    if (!sleeper) return;
    pendingWake.cancel();
    // The sleeper resumes on the main queue, after the canceller's own work; it stays the
    // sleeper until then, so a scope destroyed meanwhile still finds and drops it.
    const auto h = sleeper;
    platform::DispatchWorkItem wake([h, weak = std::weak_ptr<void>(alive)] {
        if (weak.lock()) h.resume();
    });
    pendingWake = wake;
    platform::MainQueue::async([wake] { wake.perform(); });
}

void SleepFor::suspend(std::coroutine_handle<> h) {
    if (!state_) {
        // Not inside a spawned task (a test driving a step by hand): a plain timed resume.
        platform::MainQueue::asyncAfter(seconds_, [h] { h.resume(); });
        return;
    }
    state_->sleeper = h;
    platform::DispatchWorkItem wake([h, weak = std::weak_ptr<void>(state_->alive)] {
        if (weak.lock()) h.resume();
    });
    state_->pendingWake = wake;
    if (state_->cancelled)
        platform::MainQueue::async([wake] { wake.perform(); });
    else
        platform::MainQueue::asyncAfter(seconds_, wake);
}

TaskScope::~TaskScope() {
    for (const auto& s : tasks_) {
        if (s->finished || !s->root) continue;
        s->pendingWake.cancel();
        s->alive.reset();
        const auto root = s->root;
        s->root = {};
        s->finished = true;
        root.destroy();
    }
}

TaskHandle TaskScope::spawn(Task<void> task) { return start(std::move(task), false); }
TaskHandle TaskScope::spawnNow(Task<void> task) { return start(std::move(task), true); }

TaskHandle TaskScope::start(Task<void> task, bool now) {
    std::erase_if(tasks_, [](const auto& s) { return s->finished; });
    auto state = std::make_shared<TaskState>();
    state->alive = std::make_shared<int>(0);
    auto h = task.release();
    h.promise().state = state;
    h.promise().detached = true;
    state->root = h;
    tasks_.push_back(state);
    if (now) {
        h.resume();
    } else {
        platform::DispatchWorkItem begin([h, weak = std::weak_ptr<void>(state->alive)] {
            if (weak.lock()) h.resume();
        });
        state->pendingWake = begin;
        platform::MainQueue::async([begin] { begin.perform(); });
    }
    return TaskHandle(state);
}

}  // namespace nw
