/*
 * Carries notifications between processes as session bus signals and hands them to observers
 * through a local notification center. The transport is chosen lazily, on the first call that
 * needs it once an application object exists, and then kept. With the bus, a post goes out as a
 * signal and reaches local observers only when the receiver gets it back; without it, the post
 * goes straight to deliver(). Both routes end there, so observers see the same form either way.
 */
#include "platform/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include "platform/BusNameOwner.h"
#include "platform/BusSignature.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"

namespace nw::platform {
namespace {

// Sending and listening both use these three names, so programs built with different values would
// not hear one another.
const QString kPath = QStringLiteral("/com/quorvale/Nibwise/DistributedNotifications");
const QString kInterface = QStringLiteral("com.quorvale.Nibwise.DistributedNotifications");
const QString kMember = QStringLiteral("Posted");

}  // namespace

// Receives the bus signals on the main thread.
class DistributedNotificationReceiver : public QObject {
    Q_OBJECT
public:
    explicit DistributedNotificationReceiver(DistributedNotificationCenter* center) : center_(center) {}

public Q_SLOTS:
    // (name, object, user info of texts); any client on the bus may send one.
    void posted(const QDBusMessage& message) {
        // The signature is checked before the arguments are indexed, so the three positions below
        // exist and have the expected types.
        if (!messageHasSignature(message, "ssa{sv}", "[Notifications]", "a notification")) return;
        const auto args = message.arguments();
        DistributedNotification n;
        n.name = args[0].toString().toStdString();
        n.object = args[1].toString().toStdString();
        const QVariantMap userInfo = qdbus_cast<QVariantMap>(args[2]);
        for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it) {
            // The values are variants, which the message signature leaves open. An entry that is
            // not text is dropped by itself; the rest of the notification still arrives.
            if (!valueHasSignature(it.value(), "s", "[Notifications]", "the entry " + it.key().toStdString() + " of " + n.name))
                continue;
            n.userInfo[it.key().toStdString()] = it.value().toString().toStdString();
        }
        center_->deliver(n);
    }

private:
    DistributedNotificationCenter* center_;
};

struct DistributedNotificationCenter::Bus {
    QDBusConnection connection = QDBusConnection::sessionBus();
    std::unique_ptr<DistributedNotificationReceiver> receiver;
};

DistributedNotificationCenter& DistributedNotificationCenter::shared() {
    static DistributedNotificationCenter* center = new DistributedNotificationCenter;  // lives as long as the process
    return *center;
}

DistributedNotificationCenter::DistributedNotificationCenter(Transport transport) : transport_(transport) {}

DistributedNotificationCenter::~DistributedNotificationCenter() {
    if (bus_ && bus_->receiver) {
        // Listening ends before the receiver is given up. Since the receiver belongs to the
        // application's thread, it is released from the unique_ptr and left to that thread's event
        // loop to delete.
        bus_->connection.disconnect(QString(), kPath, kInterface, kMember, bus_->receiver.get(),
                                    SLOT(posted(QDBusMessage)));
        bus_->receiver.release()->deleteLater();
    }
}

// Returns whether the bus is in use. The mutex keeps two threads from setting it up twice, and
// once decided_ is set the outcome stays, failures included.
bool DistributedNotificationCenter::ensureTransport() {
    std::lock_guard lock(mutex_);
    if (decided_) return bus_ != nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (transport_ == Transport::InProcess) {
        decided_ = true;
        return false;
    }
    // Leaves decided_ false, so a later call tries again. Until one does, nothing is received from
    // the bus.
    if (!app) return false;  // decided once an application exists
    decided_ = true;
    // Asked before a Bus is built, because its connection member opens the session bus as soon as
    // it is constructed.
    if (sessionBusFoundMute()) {
        Log::notice("[Notifications] the session bus does not answer; distributed notifications stay in this process");
        return false;
    }
    auto bus = std::make_unique<Bus>();
    if (!bus->connection.isConnected()) {
        Log::notice("[Notifications] no session bus; distributed notifications stay in this process");
        return false;
    }
    bus->receiver = std::make_unique<DistributedNotificationReceiver>(this);
    // The slot runs in the receiver's thread. Moving it before the connection is made means no
    // signal is handled on whichever thread happened to call first.
    if (bus->receiver->thread() != app->thread()) bus->receiver->moveToThread(app->thread());
    // The empty service name accepts the signal from any sender, this process included.
    if (!bus->connection.connect(QString(), kPath, kInterface, kMember, bus->receiver.get(),
                                 SLOT(posted(QDBusMessage)))) {
        Log::error("[Notifications] cannot listen on the session bus: " +
                   bus->connection.lastError().message().toStdString());
        return false;
    }
    // Stored only once the subscription works, so a non-null bus_ means that posts can come back.
    // On the earlier returns the half-built Bus is destroyed with its receiver.
    bus_ = std::move(bus);
    return true;
}

bool DistributedNotificationCenter::usesSessionBus() { return ensureTransport(); }

ObserverToken DistributedNotificationCenter::addObserver(std::string name, std::string object, Handler handler) {
    // An observer needs the transport as much as a poster does: a process that only listens would
    // otherwise never subscribe.
    ensureTransport();
    NotificationObject filter;
    // With no object given, the filter keeps its default value, since an empty string would be a
    // value to compare with.
    if (!object.empty()) filter = std::move(object);
    return local_.addObserver(std::move(name), std::move(filter), &DispatchQueue::main(),
                              [handler = std::move(handler)](const Notification& n) {
                                  DistributedNotification d;
                                  d.name = n.name;
                                  // The local center's object and values can hold other types;
                                  // only texts are copied, and an unset object becomes an empty
                                  // string again.
                                  if (const auto* o = std::get_if<std::string>(&n.object)) d.object = *o;
                                  for (const auto& [key, value] : n.userInfo)
                                      if (const auto* s = std::get_if<std::string>(&value)) d.userInfo[key] = *s;
                                  handler(d);
                              });
}

void DistributedNotificationCenter::post(std::string name, std::string object,
                                         std::map<std::string, std::string> userInfo) {
    if (ensureTransport()) {
        QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, kMember);
        QVariantMap info;
        for (const auto& [key, value] : userInfo)
            info.insert(QString::fromStdString(key), QString::fromStdString(value));
        message << QString::fromStdString(name) << QString::fromStdString(object) << info;
        if (!bus_->connection.send(message))
            Log::error("[Notifications] could not post " + name + " on the session bus");
        // Delivering here as well would call this process's observers twice for one post.
        return;  // the bus brings it back to this process's observers as well
    }
    deliver({std::move(name), std::move(object), std::move(userInfo)});
}

void DistributedNotificationCenter::deliver(const DistributedNotification& d) {
    Notification n;
    n.name = d.name;
    // An empty object is left unset, matching how addObserver() builds its filter.
    if (!d.object.empty()) n.object = d.object;
    for (const auto& [key, value] : d.userInfo) n.userInfo[key] = value;
    local_.post(n);
}

}  // namespace nw::platform

#include "DistributedNotificationCenter.moc"
