#pragma once
// Observable properties for the settings store and the view models.
//
//     Observable<double> gridOpacity{0.5};
//     gridOpacity.setDidSet([&](const double& old) { clampAndSave(); });   // every assignment
//     auto token = gridOpacity.observe([](const double& oldValue, const double& newValue) { ... });
//     gridOpacity = 0.7;   // didSet runs; observers run because the value changed
//     gridOpacity = 0.7;   // didSet runs; observers do not (equal value)
//     gridOpacity.removeObserver(token);
//
// An assignment stores the value, runs the property's change handler ("didSet", with the old
// value) on every assignment, and then notifies the observers only when the value after the
// handler differs from the value before the assignment (by operator==). An assignment made from
// inside the property's own change handler (a clamp) stores the value without running the handler
// again, so observers only ever see the final value.
//
// Reads through get() are reported to an active ObservationTracking: the first later change of
// any property read while tracking calls the tracking's change callback once, the way a view is
// rebuilt when something it read changes.
//
// Observable properties belong to one thread (the main thread); they do no locking.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace nw::platform {

struct ObservationToken {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const ObservationToken&, const ObservationToken&) = default;
};

namespace detail {

// The observer list of one property. Held by shared pointer so that a tracking that outlives the
// property refers to it safely.
class ObservationCore {
public:
    using Callback = std::function<void()>;

    ObservationToken add(Callback callback) {
        auto entry = std::make_shared<Entry>(Entry{nextId_++, std::move(callback), true});
        entries_.push_back(entry);
        return ObservationToken{entry->id};
    }

    void remove(ObservationToken token) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->id == token.id; });
        if (it == entries_.end()) return;
        (*it)->active = false;  // a notification in progress skips it
        entries_.erase(it);
    }

    // Calls every observer registered when the notification starts and still registered when
    // its turn comes; observers may add or remove observers meanwhile.
    void notify() {
        const auto snapshot = entries_;
        for (const auto& e : snapshot)
            if (e->active) e->callback();
    }

    std::size_t count() const { return entries_.size(); }

private:
    struct Entry {
        std::uint64_t id;
        Callback callback;
        bool active;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t nextId_ = 1;
};

// The properties read while a tracking is active on this thread.
struct TrackingFrame {
    std::vector<std::weak_ptr<ObservationCore>> accessed;
    TrackingFrame* outer = nullptr;
};

inline TrackingFrame*& currentTrackingFrame() {
    thread_local TrackingFrame* frame = nullptr;
    return frame;
}

inline void reportAccess(const std::shared_ptr<ObservationCore>& core) {
    TrackingFrame* frame = currentTrackingFrame();
    if (!frame) return;
    for (const auto& seen : frame->accessed)
        if (!seen.owner_before(core) && !core.owner_before(seen)) return;
    frame->accessed.push_back(core);
}

}  // namespace detail

class ObservationTracking {
public:
    // Runs `apply`. When any observable property read during `apply` next changes, `onChange` runs
    // once (right after that change) and the tracking ends. Trackings nest: an inner tracking's
    // reads are reported to the inner one only.
    static void track(const std::function<void()>& apply, std::function<void()> onChange) {
        detail::TrackingFrame frame;
        frame.outer = detail::currentTrackingFrame();
        detail::currentTrackingFrame() = &frame;
        struct Restore {
            detail::TrackingFrame& f;
            ~Restore() { detail::currentTrackingFrame() = f.outer; }
        } restore{frame};
        apply();

        // The registered callbacks own the state; it ends when the first of them fires.
        struct State {
            std::function<void()> onChange;
            std::vector<std::pair<std::weak_ptr<detail::ObservationCore>, ObservationToken>> registrations;
            bool fired = false;
        };
        auto state = std::make_shared<State>();
        state->onChange = std::move(onChange);
        for (const auto& accessed : frame.accessed) {
            auto core = accessed.lock();
            if (!core) continue;
            const ObservationToken token = core->add([state] {
                if (state->fired) return;
                state->fired = true;
                auto registrations = std::move(state->registrations);
                auto callback = std::move(state->onChange);
                for (auto& [c, t] : registrations)
                    if (auto live = c.lock()) live->remove(t);
                if (callback) callback();
            });
            state->registrations.emplace_back(core, token);
        }
    }
};

// An observation that ends when this object is destroyed, and then does nothing when the property
// has gone first: for an observer (a window Qt deletes later) that may outlive what it observes.
class ObservationSubscription {
public:
    ObservationSubscription() = default;
    ObservationSubscription(std::weak_ptr<detail::ObservationCore> core, ObservationToken token)
        : core_(std::move(core)), token_(token) {}
    ObservationSubscription(ObservationSubscription&& other) noexcept
        : core_(std::move(other.core_)), token_(std::exchange(other.token_, {})) {}
    ObservationSubscription& operator=(ObservationSubscription&& other) noexcept {
        if (this != &other) {
            end();
            core_ = std::move(other.core_);
            token_ = std::exchange(other.token_, {});
        }
        return *this;
    }
    ObservationSubscription(const ObservationSubscription&) = delete;
    ObservationSubscription& operator=(const ObservationSubscription&) = delete;
    ~ObservationSubscription() { end(); }

    void end() {
        if (auto core = core_.lock(); core && token_) core->remove(token_);
        core_.reset();
        token_ = {};
    }

private:
    std::weak_ptr<detail::ObservationCore> core_;
    ObservationToken token_;
};

template <class T>
class Observable {
public:
    // Called with the old and the new value after a change.
    using Observer = std::function<void(const T& oldValue, const T& newValue)>;
    // Called with the old value after every assignment.
    using DidSet = std::function<void(const T& oldValue)>;

    Observable() : value_() {}
    explicit Observable(T initial) : value_(std::move(initial)) {}
    // A copy takes the value only; observers and the change handler stay with the original.
    Observable(const Observable& other) : value_(other.value_) {}
    Observable& operator=(const Observable& other) {
        set(other.value_);
        return *this;
    }

    // Reads the value and reports the read to an active tracking.
    const T& get() const {
        detail::reportAccess(core_);
        return value_;
    }
    operator const T&() const { return get(); }
    // Reads without reporting.
    const T& peek() const { return value_; }

    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Stores the value as described at the top. True when observers were notified.
    bool set(T value) {
        if (inDidSet_) {
            value_ = std::move(value);
            return false;
        }
        T old = std::move(value_);
        value_ = std::move(value);
        if (didSet_) {
            inDidSet_ = true;
            struct Reset {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{inDidSet_};
            didSet_(old);
        }
        if (old == value_) return false;
        const T* outerOld = pendingOld_;  // an observer may assign again
        pendingOld_ = &old;
        core_->notify();
        pendingOld_ = outerOld;
        return true;
    }

    // Replaces the property's change handler (one per property).
    void setDidSet(DidSet handler) { didSet_ = std::move(handler); }

    ObservationToken observe(Observer observer) {
        return core_->add([this, observer = std::move(observer)] {
            if (pendingOld_) observer(*pendingOld_, value_);
        });
    }
    void removeObserver(ObservationToken token) { core_->remove(token); }
    // observe() for an observer that may outlive the property (see ObservationSubscription).
    [[nodiscard]] ObservationSubscription subscribe(Observer observer) {
        return ObservationSubscription(core_, observe(std::move(observer)));
    }
    std::size_t observerCount() const { return core_->count(); }

private:
    T value_;
    DidSet didSet_;
    bool inDidSet_ = false;
    const T* pendingOld_ = nullptr;  // the old value while observers are being told
    std::shared_ptr<detail::ObservationCore> core_ = std::make_shared<detail::ObservationCore>();
};

}  // namespace nw::platform
