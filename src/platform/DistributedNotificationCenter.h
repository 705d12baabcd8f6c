#pragma once
// Notifications between the programs of one user (the main program tells its launcher to
// quit with "killLauncher"). They travel as signals on the D-Bus session bus, which only the
// user's own processes can reach; without a bus (or before there is a QCoreApplication to
// drive it) they stay inside the process. Observers are called on the main queue. A
// process's own posts reach its own observers too.
#include <map>
#include <memory>
#include <string>

#include "platform/NotificationCenter.h"

namespace nw::platform {

struct DistributedNotification {
    std::string name;
    std::string object;  // may be empty
    std::map<std::string, std::string> userInfo;
};

class DistributedNotificationCenter {
public:
    using Handler = std::function<void(const DistributedNotification&)>;
    enum class Transport { SessionBusIfAvailable, InProcess };

    // The program's centre: on the session bus when there is one.
    static DistributedNotificationCenter& shared();

    explicit DistributedNotificationCenter(Transport transport = Transport::SessionBusIfAvailable);
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    // An empty name or object matches any.
    [[nodiscard]] ObserverToken addObserver(std::string name, std::string object, Handler handler);
    void post(std::string name, std::string object = {}, std::map<std::string, std::string> userInfo = {});

    // True when notifications go over the session bus.
    bool usesSessionBus();

    // Used by the bus receiver: hands a notification to this process's observers.
    void deliver(const DistributedNotification& notification);

private:
    struct Bus;
    bool ensureTransport();
    Transport transport_;
    NotificationCenter local_;
    std::unique_ptr<Bus> bus_;
    bool decided_ = false;
    std::mutex mutex_;
};

}  // namespace nw::platform
