#include "platform/SingleInstance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QStringList>

#include <atomic>
#include <cstdlib>

#include "platform/BusNameOwner.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"

namespace nw::platform {
namespace {

constexpr const char* kSingleInstanceTag = "[SingleInstance] ";

void logInstance(LogLevel level, const std::string& text) { Log::write(level, kSingleInstanceTag + text); }

QDBusConnection instanceBusConnection(const std::string& address) {
    if (address.empty()) return QDBusConnection::sessionBus();
    // Each object its own connection: tests put an owner and a later start in one process.
    static std::atomic<int> serial{0};
    return QDBusConnection::connectToBus(QString::fromStdString(address),
                                         QStringLiteral("nw-single-instance-%1").arg(++serial));
}

bool pathHasControlCharacter(const std::string& text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A peer's text in a log line: printable, and short.
std::string printableForLog(const QString& text) {
    std::string out;
    for (const unsigned char c : text.left(160).toStdString()) out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    return out;
}

}  // namespace

// The program's object on the bus: checks every call before anything is taken from it.
class SingleInstanceObject final : public QDBusVirtualObject {
public:
    SingleInstanceObject(SingleInstance& owner, QString interface) : owner_(owner), interface_(std::move(interface)) {}

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"%1\"><method name=\"%2\"><arg name=\"documents\" type=\"as\" "
                              "direction=\"in\"/></method></interface>")
            .arg(interface_, QString::fromLatin1(SingleInstance::openMethod));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        if (!message.interface().isEmpty() && message.interface() != interface_) return false;
        if (message.member() != QLatin1String(SingleInstance::openMethod)) return false;
        const std::string signature = message.signature().toStdString();
        std::vector<std::string> paths;
        if (signature == "as" && message.arguments().size() == 1) {
            const QVariant& argument = message.arguments().front();
            QStringList list;
            if (argument.metaType() == QMetaType::fromType<QStringList>())
                list = argument.toStringList();
            else if (argument.metaType() == QMetaType::fromType<QDBusArgument>())
                list = qdbus_cast<QStringList>(argument.value<QDBusArgument>());
            if (static_cast<std::size_t>(list.size()) <= SingleInstance::maxDocuments)
                for (const QString& path : list) paths.push_back(path.toStdString());
            else
                paths.resize(SingleInstance::maxDocuments + 1);
        }
        if (const auto why = SingleInstance::refusal(signature, paths)) {
            logInstance(LogLevel::Error, "Aufruf von " + printableForLog(message.service()) + " abgelehnt (Signatur \"" +
                                     printableForLog(message.signature()) + "\"): " + *why + "; nichts geöffnet");
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(*why)));
            return true;
        }
        connection.send(message.createReply());
        logInstance(LogLevel::Notice, "weiterer Start übergibt " + std::to_string(paths.size()) + " Dokument(e)");
        owner_.received(std::move(paths));
        return true;
    }

private:
    SingleInstance& owner_;
    QString interface_;
};

struct SingleInstance::Bus {
    QDBusConnection connection{QString()};
    std::unique_ptr<SingleInstanceObject> object;
    bool registered = false;
};

SingleInstance::SingleInstance(std::string busName, std::string busAddress)
    : busName_(std::move(busName)), busAddress_(std::move(busAddress)) {}

SingleInstance::~SingleInstance() {
    *alive_ = false;
    if (!bus_) return;
    if (bus_->registered) bus_->connection.unregisterObject(QString::fromStdString(objectPathFor(busName_)));
    if (role_ == Role::primary) {
        // Not the interface's unregisterService: it would wait the bus library's 25 s for a bus
        // that no longer answers.
        QDBusMessage release = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
        release << QString::fromStdString(busName_);
        const QDBusMessage reply =
            bus_->connection.call(release, QDBus::Block, static_cast<int>(releaseNameLimit.count()));
        if (reply.type() != QDBusMessage::ReplyMessage)
            logInstance(LogLevel::Error, "Name " + busName_ + " nicht abgegeben (" + printableForLog(reply.errorName()) +
                                             "): der Session-Bus gibt ihn frei, wenn das Programm endet");
    }
    if (!busAddress_.empty()) QDBusConnection::disconnectFromBus(bus_->connection.name());
}

std::string SingleInstance::objectPathFor(const std::string& busName) {
    std::string path = "/" + busName;
    for (char& c : path)
        if (c == '.') c = '/';
    return path;
}

std::optional<std::string> SingleInstance::refusal(const std::string& signature, const std::vector<std::string>& paths) {
    if (signature != "as") return "erwartet wird eine Liste von Pfaden (as)";
    if (paths.size() > maxDocuments) return "mehr als " + std::to_string(maxDocuments) + " Dokumente";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const std::string which = "Pfad " + std::to_string(i + 1);
        if (path.empty() || path.front() != '/') return which + " ist nicht absolut";
        if (path.size() > maxPathBytes) return which + " ist länger als " + std::to_string(maxPathBytes) + " Bytes";
        if (pathHasControlCharacter(path)) return which + " enthält Steuerzeichen";
    }
    return std::nullopt;
}

namespace {

// Qt's connection waits for the bus without end (its connect and Hello are not bounded): the bus
// is asked first over a socket of our own, within the launcher's limit. One that takes the
// connection and says nothing is left alone for the whole run. False when it was found mute.
bool busAnswers(const std::string& address, const std::string& name) {
    const BusNameOwnerAnswer probe = askBusNameHasOwner(address, name, SingleInstance::nameHasOwnerLimit);
    if (!probe.mute) return true;
    if (address.empty()) {
        setSessionBusFoundMute(true);
        // Qt's own users of the session bus (the accessibility bridge when the first window
        // shows, a desktop's platform theme) connect without a bound: pointed at no bus, they
        // give up at once.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
    logInstance(LogLevel::Error, "der Session-Bus antwortet nicht (" + probe.failure +
                                     "): ein weiterer Start wird nicht erkannt, das Programm läuft allein "
                                     "und lässt den Bus beiseite");
    return false;
}

}  // namespace

bool SingleInstance::sessionBusAnswers() {
    return !sessionBusFoundMute() && busAnswers({}, "org.freedesktop.DBus");
}

SingleInstance::Role SingleInstance::start(const std::vector<std::string>& documents, std::chrono::milliseconds timeout) {
    if (busAddress_.empty() && sessionBusFoundMute()) {
        logInstance(LogLevel::Notice, "der Session-Bus antwortet nicht: ein weiterer Start wird nicht erkannt, "
                                      "das Programm läuft allein");
        return role_ = Role::noBus;
    }
    if (!busAnswers(busAddress_, busName_)) return role_ = Role::noBus;
    bus_ = std::make_unique<Bus>();
    bus_->connection = instanceBusConnection(busAddress_);
    if (!bus_->connection.isConnected()) {
        logInstance(LogLevel::Notice, "kein Session-Bus (" + printableForLog(bus_->connection.lastError().message()) +
                                  "): ein weiterer Start wird nicht erkannt, das Programm läuft allein");
        bus_.reset();
        return role_ = Role::noBus;
    }
    // The object is there before the name is, so a start that finds the name finds the object too.
    bus_->object = std::make_unique<SingleInstanceObject>(*this, QString::fromStdString(busName_));
    bus_->registered = bus_->connection.registerVirtualObject(QString::fromStdString(objectPathFor(busName_)),
                                                             bus_->object.get());
    // The owner may end between our claim and our call: then the name is free to claim again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (claimName()) {
            logInstance(LogLevel::Info, "Name " + busName_ + " auf dem Session-Bus gehört diesem Programm");
            return role_ = Role::primary;
        }
        switch (handOver(documents, timeout)) {
        case HandOver::taken:
            logInstance(LogLevel::Notice, "Nibwise läuft bereits: " + std::to_string(documents.size()) +
                                      " Dokument(e) an das laufende Programm übergeben");
            return role_ = Role::handedOver;
        case HandOver::queued:
            logInstance(LogLevel::Notice, "Nibwise läuft bereits, ist aber beschäftigt: " + std::to_string(documents.size()) +
                                      " Dokument(e) übergeben, es öffnet sie, sobald es dazu kommt");
            return role_ = Role::handedOver;
        case HandOver::noOwner: continue;
        case HandOver::failed: return role_ = Role::ownerUnreachable;
        }
    }
    logInstance(LogLevel::Error, "Name " + busName_ + " weder zu bekommen noch erreichbar: das Programm läuft allein");
    return role_ = Role::noBus;
}

bool SingleInstance::claimName() {
    QDBusConnectionInterface* bus = bus_->connection.interface();
    if (!bus) return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        QString::fromStdString(busName_), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        logInstance(LogLevel::Error, "Name " + busName_ + " nicht beantragt: " + printableForLog(reply.error().message()));
        return false;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

SingleInstance::HandOver SingleInstance::handOver(const std::vector<std::string>& documents,
                                                  std::chrono::milliseconds timeout) {
    const QString name = QString::fromStdString(busName_);
    QDBusMessage call = QDBusMessage::createMethodCall(name, QString::fromStdString(objectPathFor(busName_)), name,
                                                       QString::fromLatin1(openMethod));
    call.setAutoStartService(false);
    QStringList paths;
    for (const auto& path : documents) paths << QString::fromStdString(path);
    call << paths;
    const QDBusMessage reply = bus_->connection.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) return HandOver::taken;
    const QString error = reply.errorName();
    // The bus handed the call to the owner, whose main loop is busy (a long start, say): the call
    // waits in its queue and is answered when the loop comes round. An owner that was quitting
    // never answers; it has given the name up by now (or lost it with its connection), and the
    // documents are opened here instead.
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        ask << name;
        const QDBusMessage owned =
            bus_->connection.call(ask, QDBus::Block, static_cast<int>(nameHasOwnerLimit.count()));
        const bool gone = owned.type() == QDBusMessage::ReplyMessage && owned.arguments().size() == 1 &&
                          owned.arguments().front().metaType() == QMetaType::fromType<bool>() &&
                          !owned.arguments().front().toBool();
        if (gone) {
            logInstance(LogLevel::Notice, "das laufende Programm endete, ohne die Dokumente zu nehmen: "
                                          "dieser Start übernimmt");
            return HandOver::noOwner;
        }
        return HandOver::queued;
    }
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return HandOver::noOwner;
    logInstance(LogLevel::Error, "das laufende Programm (" + busName_ + ") nahm die Dokumente nicht: " + printableForLog(error) + " " +
                             printableForLog(reply.errorMessage()));
    return HandOver::failed;
}

void SingleInstance::received(std::vector<std::string> documents) {
    MainQueue::async([this, alive = alive_, documents = std::move(documents)]() mutable {
        if (*alive) deliver(std::move(documents));
    });
}

void SingleInstance::deliver(std::vector<std::string> documents) {
    OpenHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (!handler_) {
            pending_.push_back(std::move(documents));
            return;
        }
        handler = handler_;
    }
    handler(std::move(documents));
}

void SingleInstance::setOpenHandler(OpenHandler handler) {
    std::vector<std::vector<std::string>> pending;
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
        if (!handler_) return;
        pending.swap(pending_);
    }
    for (auto& documents : pending) handler_(std::move(documents));
}

std::optional<bool> SingleInstance::nameHasOwner(const std::string& busName, const std::string& busAddress) {
    // Spoken over a socket of its own, the whole exchange (connecting included) within the limit:
    // a stuck bus must not keep the launcher waiting, nor leave a connection behind that does.
    const BusNameOwnerAnswer answer = askBusNameHasOwner(busAddress, busName, nameHasOwnerLimit);
    if (!answer.owned)
        logInstance(LogLevel::Error, "der Session-Bus sagt nicht, ob " + busName + " läuft: " + answer.failure);
    return answer.owned;
}

}  // namespace nw::platform
