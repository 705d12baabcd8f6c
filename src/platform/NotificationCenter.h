#pragma once
// In-process notifications. post() delivers synchronously, on the posting thread, to every
// observer whose name and object filters match, in the order the observers were added.
// An observer registered with a queue gets the notification on that queue instead: directly
// when the post happens on that queue already, otherwise queued there (the post does not
// wait). Observers may be added, removed and posted to from any thread; no lock is held
// while a handler runs, and a removed observer is never called after removeObserver returns
// on the thread that delivers to it.
//
// addObserver returns a token that removes the observer when it is destroyed; detach() it
// to keep the observer for the life of the centre. Observers with a weak target are called
// only while the target lives and are dropped once it is gone.
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace nw::platform {

class DispatchQueue;

// The object a notification is about: nothing, an object by identity, or a value by text
// (a preset's UUID, a bundle identifier).
using NotificationObject = std::variant<std::monostate, const void*, std::string>;

// An arbitrary value in a user info (the running application of an activation, say).
struct UserInfoObject {
    std::any value;
};
using UserInfoValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, UserInfoObject>;
using UserInfo = std::map<std::string, UserInfoValue>;

struct Notification {
    std::string name;
    NotificationObject object;
    UserInfo userInfo;

    // The user-info value under `key` when it is there and of kind T.
    template <class T>
    const T* get(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::get_if<T>(&it->second);
    }
};

class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    // Removes the observer now (also what the destructor does).
    void reset();
    // Keeps the observer registered; the token no longer refers to it.
    void detach();
    explicit operator bool() const { return id_ != 0; }

private:
    friend class NotificationCenter;
    struct Owner;
    ObserverToken(std::weak_ptr<Owner> owner, std::uint64_t id) : owner_(std::move(owner)), id_(id) {}
    std::weak_ptr<Owner> owner_;
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // The program's default centre.
    static NotificationCenter& shared();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name matches every name; an empty object (std::monostate) every object.
    // `queue` null: delivered on the posting thread.
    [[nodiscard]] ObserverToken addObserver(std::string name, NotificationObject object, DispatchQueue* queue,
                                            Handler handler);

    // Holds `target` weakly: the handler gets the target while it lives; once it is gone the
    // observer is dropped.
    template <class T>
    [[nodiscard]] ObserverToken addObserver(std::weak_ptr<T> target, std::string name, NotificationObject object,
                                            DispatchQueue* queue,
                                            std::function<void(T&, const Notification&)> handler) {
        std::function<bool()> alive = [target] { return !target.expired(); };
        return add(std::move(name), std::move(object), queue,
                   [target, handler = std::move(handler)](const Notification& n) {
                       if (auto strong = target.lock()) handler(*strong, n);
                   },
                   std::move(alive));
    }

    void post(const Notification& notification);
    void post(std::string name, NotificationObject object = {}, UserInfo userInfo = {});

    // Number of registered observers (with live targets or none).
    std::size_t observerCount() const;

    struct Entry;  // one registered observer (internal)

private:
    ObserverToken add(std::string name, NotificationObject object, DispatchQueue* queue, Handler handler,
                      std::function<bool()> alive);
    std::shared_ptr<ObserverToken::Owner> owner_;
};

}  // namespace nw::platform
