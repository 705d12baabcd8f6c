#pragma once
// Change handlers over settings properties, run the way a view's change handlers run: after the
// update in which a watched value changed (the next main-queue turn), once per property whatever
// number of writes led there, and only when the value differs from the one seen at the previous
// update. Registering sees the current values; nothing runs for them. Handlers run in
// registration order; a change they make is handled in the following update.
// Main thread only; the handlers stop with the object.
#include <functional>
#include <memory>
#include <vector>

#include "platform/Observable.h"

namespace nw {

class SettingsChangeHandlers {
public:
    SettingsChangeHandlers() = default;
    SettingsChangeHandlers(const SettingsChangeHandlers&) = delete;
    SettingsChangeHandlers& operator=(const SettingsChangeHandlers&) = delete;
    ~SettingsChangeHandlers();

    template <class T>
    void watch(platform::Observable<T>& property, std::function<void()> handler) {
        auto seen = std::make_shared<T>(property.peek());
        Entry e;
        e.take = [&property, seen] {
            if (*seen == property.peek()) return false;
            *seen = property.peek();
            return true;
        };
        e.handler = std::move(handler);
        const auto token = property.observe([this](const T&, const T&) { scheduleUpdate(); });
        e.stop = [&property, token] { property.removeObserver(token); };
        entries_.push_back(std::move(e));
    }

    // Runs the update now if one is pending (tests and callers that cannot wait a turn).
    void flush();

private:
    struct Entry {
        std::function<bool()> take;  // true (and the new value taken) when it changed
        std::function<void()> handler;
        std::function<void()> stop;
    };
    void scheduleUpdate();
    void update();

    std::vector<Entry> entries_;
    bool scheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
