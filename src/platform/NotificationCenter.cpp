/*
 * Keeps a list of observers and delivers each posted notification to those that match, either
 * directly or through their queue. The list lives in an Owner that tokens reach through a pointer
 * they must lock first, so a token may outlast its center. Entries are shared between the list, a
 * running post and queued blocks; the removed flag tells all of them to stop calling the handler.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <utility>

#include "platform/DispatchQueue.h"

namespace nw::platform {

struct NotificationCenter::Entry {
    std::uint64_t id = 0;
    std::string name;
    NotificationObject object;
    DispatchQueue* queue = nullptr;
    Handler handler;
    std::function<bool()> alive;  // empty: no weak target
    // Atomic because post and queued blocks read it without the mutex.
    std::atomic<bool> removed{false};

    // An empty name accepts every name and a monostate object every object, so an entry with both
    // receives everything.
    bool matches(const Notification& n) const {
        if (!name.empty() && name != n.name) return false;
        if (!std::holds_alternative<std::monostate>(object) && object != n.object) return false;
        return true;
    }
};

struct ObserverToken::Owner {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<NotificationCenter::Entry>> entries;
    // Starts at 1 because a token uses 0 for "holds nothing".
    std::uint64_t nextId = 1;

    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex);
        auto it = std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e->id == id; });
        // The entry may already be gone: post drops observers whose target has died.
        if (it == entries.end()) return;
        (*it)->removed = true;
        entries.erase(it);
    }
};

// Zeroing the source's id makes its later reset do nothing.
ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : owner_(std::move(other.owner_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        owner_ = std::move(other.owner_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ObserverToken::reset() {
    if (id_ != 0)
        if (auto owner = owner_.lock()) owner->remove(id_);
    detach();
}

// Forgets the registration without ending it; the observer stays in the list.
void ObserverToken::detach() {
    owner_.reset();
    id_ = 0;
}

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter* center = new NotificationCenter;  // used until the process ends
    return *center;
}

NotificationCenter::NotificationCenter() : owner_(std::make_shared<ObserverToken::Owner>()) {}

NotificationCenter::~NotificationCenter() {
    std::lock_guard lock(owner_->mutex);
    // Queued blocks can still hold entries after the center is gone; the flag keeps them from
    // calling the handler.
    for (auto& e : owner_->entries) e->removed = true;
}

ObserverToken NotificationCenter::addObserver(std::string name, NotificationObject object, DispatchQueue* queue,
                                              Handler handler) {
    return add(std::move(name), std::move(object), queue, std::move(handler), {});
}

ObserverToken NotificationCenter::add(std::string name, NotificationObject object, DispatchQueue* queue,
                                      Handler handler, std::function<bool()> alive) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->object = std::move(object);
    entry->queue = queue;
    entry->handler = std::move(handler);
    entry->alive = std::move(alive);
    std::lock_guard lock(owner_->mutex);
    entry->id = owner_->nextId++;
    owner_->entries.push_back(entry);
    return ObserverToken(owner_, entry->id);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(owner_->mutex);
        // Observers whose target is gone leave for good.
        std::erase_if(owner_->entries, [](const std::shared_ptr<Entry>& e) {
            if (!e->alive || e->alive()) return false;
            e->removed = true;
            return true;
        });
        for (const auto& e : owner_->entries)
            if (e->matches(notification)) targets.push_back(e);
    }
    // Handlers run on a snapshot with the mutex released, so they may add or remove observers or
    // post again. An observer added meanwhile misses this notification.
    for (const auto& e : targets) {
        // An earlier handler in this loop may have removed this one.
        if (e->removed) continue;
        // With no queue, or already on the right one, the handler finishes before post returns.
        if (!e->queue || e->queue->isCurrent()) {
            e->handler(notification);
        } else {
            e->queue->async([e, notification] {
                // Checked again, since the observer may be removed between queuing and running.
                if (!e->removed) e->handler(notification);
            });
        }
    }
}

void NotificationCenter::post(std::string name, NotificationObject object, UserInfo userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(owner_->mutex);
    // Includes observers whose target has died since the last post, as only post clears them out.
    return owner_->entries.size();
}

}  // namespace nw::platform
