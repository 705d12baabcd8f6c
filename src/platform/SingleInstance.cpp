#include "platform/SingleInstance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>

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

// Whether `text` is UTF-8 as the bus accepts it in a string: no overlong form, no surrogate,
// nothing beyond U+10FFFF. Any other byte sequence cannot travel as text: the bus refuses the
// message, and QtDBus would put U+FFFD in its place first (another path would arrive).
bool isBusText(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            point = point << 6 | (byte(i + k) & 0x3F);
        }
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// A path of this start in a log line, whole: the log escapes control characters, and the bytes of
// a name that is not UTF-8 are written as \xNN (the path the user sees in the file manager).
std::string pathForLog(const std::string& path) {
    if (isBusText(path)) return path;
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : path)
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out.append("\\x").append(1, hex[c >> 4]).append(1, hex[c & 0xf]);
    return out;
}

// A peer's text in a log line: printable, and short.
std::string printableForLog(const QString& text) {
    std::string out;
    for (const unsigned char c : text.left(160).toStdString()) out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    return out;
}

// Who owns the name, as the bus daemon says (a peer cannot tell it otherwise).
struct NameOwner {
    enum class Kind { ours, stranger, gone, unknown };
    Kind kind = Kind::unknown;
    QString unique;   // the owning connection's unique name, when it is a process of this user
    std::string who;  // for the log, when it is not
};

// One question to the bus daemon about a name, answered within the launcher's limit.
QDBusMessage askBusDaemon(const QDBusConnection& connection, const char* member, const QString& argument) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(member));
    call << argument;
    return connection.call(call, QDBus::Block, static_cast<int>(SingleInstance::nameHasOwnerLimit.count()));
}

// The one argument of a reply, when it is of `type`.
std::optional<QVariant> singleArgument(const QDBusMessage& reply, QMetaType type) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().front().metaType() != type)
        return std::nullopt;
    return reply.arguments().front();
}

// Why the sender of a call is not a process of this user (as the bus daemon says: a peer cannot
// tell it otherwise), or nothing when it is one.
std::optional<std::string> strangerCaller(const QDBusConnection& connection, const QString& sender) {
    const QDBusMessage reply = askBusDaemon(connection, "GetConnectionUnixUser", sender);
    const auto uid = singleArgument(reply, QMetaType::fromType<uint>());
    if (!uid) return "ein Absender, den der Bus nicht nennt (" + printableForLog(reply.errorName()) + ")";
    if (uid->toUInt() == ::getuid()) return std::nullopt;
    return "ein Prozess des Benutzers " + std::to_string(uid->toUInt()) + ", nicht dieses";
}

NameOwner ownerOf(const QDBusConnection& connection, const QString& name) {
    const auto ask = [&](const char* member, const QString& argument) { return askBusDaemon(connection, member, argument); };
    const auto single = singleArgument;
    const auto failed = [](const char* question, const QDBusMessage& reply) {
        return std::string("einem Prozess, den der Bus nicht nennt (") + question + ": " +
               (reply.type() == QDBusMessage::ErrorMessage ? printableForLog(reply.errorName())
                                                           : "eine Antwort der Signatur \"" + printableForLog(reply.signature()) + "\"") +
               ")";
    };
    const auto gone = [](const QDBusMessage& reply) {
        return reply.type() == QDBusMessage::ErrorMessage &&
               reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    };
    NameOwner owner;
    const QDBusMessage unique = ask("GetNameOwner", name);
    const auto uniqueName = single(unique, QMetaType::fromType<QString>());
    if (gone(unique)) owner.kind = NameOwner::Kind::gone;
    if (!uniqueName) {
        owner.who = failed("GetNameOwner", unique);
        return owner;
    }
    owner.unique = uniqueName->toString();
    const QDBusMessage user = ask("GetConnectionUnixUser", owner.unique);
    const auto uid = single(user, QMetaType::fromType<uint>());
    if (gone(user)) owner.kind = NameOwner::Kind::gone;
    if (!uid) {
        owner.who = failed("GetConnectionUnixUser", user);
        return owner;
    }
    owner.kind = uid->toUInt() == ::getuid() ? NameOwner::Kind::ours : NameOwner::Kind::stranger;
    owner.who = "einem Prozess des Benutzers " + std::to_string(uid->toUInt()) + ", nicht dieses";
    return owner;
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
        // Documents come only from this user's own starts: on a bus that lets other users in, a
        // stranger's call would have the program open files of the stranger's choosing.
        if (const auto stranger = strangerCaller(connection, message.service())) {
            logInstance(LogLevel::Error, "Aufruf von " + printableForLog(message.service()) + " abgelehnt: " + *stranger +
                                             "; nichts geöffnet");
            connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                     QStringLiteral("documents are taken only from the same user")));
            return true;
        }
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
        logInstance(LogLevel::Notice, "weiterer Start übergibt " + std::to_string(paths.size()) + " Dokument(e)");
        // Answered once the documents are in the program's hands, or refused when it quits first.
        owner_.received(std::move(paths), [message, connection, interface = interface_](SingleInstance::Reply reply) {
            switch (reply) {
            case SingleInstance::Reply::taken: connection.send(message.createReply()); break;
            case SingleInstance::Reply::quitting:
                connection.send(message.createErrorReply(interface + QLatin1String(".Error.Quitting"),
                                                         QStringLiteral("the program is quitting")));
                break;
            case SingleInstance::Reply::tooManyWaiting:
                connection.send(message.createErrorReply(
                    interface + QLatin1String(".Error.TooManyWaiting"),
                    QStringLiteral("too many documents wait to be opened; answer the program's alerts first")));
                break;
            }
        });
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
    stopTaking();
    if (!bus_) return;
    // The name goes before the object: a later start's call that still finds the name then finds
    // the object too and is refused as quitting, so it waits for the name and opens its documents
    // itself; with the object gone first it was told "unknown object" and ended with them.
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
    if (bus_->registered) bus_->connection.unregisterObject(QString::fromStdString(objectPathFor(busName_)));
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
        // A line break, a tab or an escape is as much a part of a file's name as any letter; the
        // log writes them escaped. The file system allows every byte but NUL in a path, the bus
        // carries only UTF-8 text (no NUL either) in this method's strings.
        if (path.find('\0') != std::string::npos) return which + " enthält ein NUL-Byte";
        if (!isBusText(path))
            return which + " ist kein UTF-8 (der Bus trägt Pfade nur als UTF-8-Text)";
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
    ownDocuments_ = documents;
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
    // What the owner would refuse stays here; the rest goes in calls of at most maxDocuments.
    std::vector<std::string> sendable, kept;
    for (const auto& path : documents) {
        if (const auto why = refusal("as", {path})) {
            logInstance(LogLevel::Error, "Dokument \"" + pathForLog(path) + "\" kann nicht übergeben werden: " + *why +
                                             " — dieser Start behält es");
            kept.push_back(path);
        } else {
            sendable.push_back(path);
        }
    }
    std::size_t handed = 0;  // the first `handed` of `sendable` are the owner's
    const auto keepTheRest = [&] {
        ownDocuments_ = kept;
        ownDocuments_.insert(ownDocuments_.end(), sendable.begin() + static_cast<std::ptrdiff_t>(handed), sendable.end());
    };
    // The owner may end between our claim and our call: then the name is free to claim again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (claimName()) {
            logInstance(LogLevel::Info, "Name " + busName_ + " auf dem Session-Bus gehört diesem Programm");
            keepTheRest();
            return role_ = Role::primary;
        }
        // Documents go only to a process of this user, and to the one found so: the call is
        // addressed to its connection, not to whoever holds the name by then.
        const NameOwner owner = ownerOf(bus_->connection, QString::fromStdString(busName_));
        if (owner.kind == NameOwner::Kind::gone) continue;
        if (owner.kind != NameOwner::Kind::ours) {
            keepTheRest();
            logInstance(LogLevel::Error, "Name " + busName_ + " gehört " + owner.who +
                                             ": nichts übergeben, dieser Start läuft allein und öffnet seine " +
                                             std::to_string(ownDocuments_.size()) + " Dokument(e) selbst");
            return role_ = Role::noBus;
        }
        bool ownerGone = false;
        // One call even without documents: it brings the program forward.
        do {
            const std::size_t count = std::min(maxDocuments, sendable.size() - handed);
            const std::vector<std::string> batch(sendable.begin() + static_cast<std::ptrdiff_t>(handed),
                                                 sendable.begin() + static_cast<std::ptrdiff_t>(handed + count));
            switch (handOver(batch, timeout, owner.unique.toStdString())) {
            case HandOver::taken: handed += count; break;
            case HandOver::noOwner: ownerGone = true; break;
            case HandOver::hung:
                keepTheRest();
                logInstance(LogLevel::Error, "das laufende Programm (" + busName_ + ") antwortet seit " +
                                                 std::to_string(timeout.count() / 1000) +
                                                 " s nicht und gibt den Namen nicht ab: dieser Start läuft allein und "
                                                 "öffnet seine " + std::to_string(ownDocuments_.size()) +
                                                 " Dokument(e) selbst");
                return role_ = Role::noBus;
            case HandOver::failed: keepTheRest(); return role_ = Role::ownerUnreachable;
            }
        } while (!ownerGone && handed < sendable.size());
        if (ownerGone) continue;
        keepTheRest();
        logInstance(LogLevel::Notice, "Nibwise läuft bereits: " + std::to_string(handed) +
                                          " Dokument(e) an das laufende Programm übergeben");
        return role_ = Role::handedOver;
    }
    keepTheRest();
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
                                                  std::chrono::milliseconds timeout, const std::string& ownerName) {
    const QString name = QString::fromStdString(busName_);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(ownerName),
                                                       QString::fromStdString(objectPathFor(busName_)), name,
                                                       QString::fromLatin1(openMethod));
    call.setAutoStartService(false);
    QStringList paths;
    for (const auto& path : documents) paths << QString::fromStdString(path);
    call << paths;
    // The owner answers once it has the documents. Until then it is busy (a long start, say: the
    // call waits in its queue) or quitting (it never answers, and the name goes with it): the
    // answer and the name are watched together, so that a quit, however slow, never takes the
    // documents with it. The owner's answer goes out before it leaves the bus, and the bus keeps
    // that order.
    // The call's own bound lies beyond the wait's, so that only the owner's end makes it fail.
    QDBusPendingCallWatcher answer(bus_->connection.asyncCall(call, static_cast<int>(timeout.count()) + 1000));
    QDBusServiceWatcher owner(name, bus_->connection, QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    QObject::connect(&answer, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    bool gone = false;
    QObject::connect(&owner, &QDBusServiceWatcher::serviceUnregistered, [&] {
        gone = true;
        loop.quit();
    });
    QTimer notice;
    notice.setSingleShot(true);
    QObject::connect(&notice, &QTimer::timeout, [&] {
        logInstance(LogLevel::Notice, "das laufende Programm antwortet noch nicht (beschäftigt oder beim Beenden): "
                                      "dieser Start wartet bis zu " + std::to_string(timeout.count() / 1000) +
                                          " s auf seine Antwort oder darauf, dass es den Namen abgibt");
    });
    notice.start(busyNotice);
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, [&] {
        timedOut = true;
        loop.quit();
    });
    limit.start(timeout);
    const auto nameIsGone = [&] {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        ask << name;
        const QDBusMessage owned = bus_->connection.call(ask, QDBus::Block, static_cast<int>(nameHasOwnerLimit.count()));
        return owned.type() == QDBusMessage::ReplyMessage && owned.arguments().size() == 1 &&
               owned.arguments().front().metaType() == QMetaType::fromType<bool>() && !owned.arguments().front().toBool();
    };
    const auto ownerEnded = [] {
        logInstance(LogLevel::Notice, "das laufende Programm endete, ohne die Dokumente zu nehmen: "
                                      "dieser Start übernimmt");
        return HandOver::noOwner;
    };
    bool ownerQuits = false;
    // Asked once the watcher is in place: a name gone before it is seen here.
    gone = nameIsGone();
    for (;;) {
        if (answer.isFinished() && !ownerQuits) {
            const QDBusMessage reply = answer.reply();
            if (reply.type() == QDBusMessage::ReplyMessage) return HandOver::taken;
            const QString error = reply.errorName();
            if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                return HandOver::noOwner;
            // Refused as quitting, or the owner left the bus without answering: it is ending.
            if (error != name + QLatin1String(".Error.Quitting") &&
                error != QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
                // A call still queued in an owner's loop when it ends is answered "unknown object"
                // as its object goes, right after the name: that owner quit, it did not refuse.
                // The answer can be seen here before the watcher's word that the name went.
                if (gone || nameIsGone()) return ownerEnded();
                logInstance(LogLevel::Error, "das laufende Programm (" + busName_ + ") nahm die Dokumente nicht: " +
                                                 printableForLog(error) + " " + printableForLog(reply.errorMessage()));
                return HandOver::failed;
            }
            ownerQuits = true;
            if (!timedOut)
                logInstance(LogLevel::Notice, "das laufende Programm endet gerade: dieser Start wartet, bis es den "
                                              "Namen abgibt, und öffnet die Dokumente dann selbst");
            gone = gone || nameIsGone();
        }
        if (gone) return ownerEnded();
        if (timedOut) return HandOver::hung;
        loop.exec();
    }
}

void SingleInstance::received(std::vector<std::string> documents, Answer answer) {
    const std::size_t weight = std::max<std::size_t>(1, documents.size());
    std::optional<Reply> refused;
    std::size_t waiting = 0;
    {
        std::lock_guard lock(mutex_);
        waiting = waiting_;
        if (quitting_) {
            refused = Reply::quitting;
        } else if (weight > maxWaitingDocuments - std::min(waiting_, maxWaitingDocuments)) {
            refused = Reply::tooManyWaiting;
        } else {
            waiting_ += weight;
            pending_.push_back({std::move(documents), std::move(answer)});
        }
    }
    if (refused == Reply::quitting) {
        logInstance(LogLevel::Notice, "das Programm endet: die Dokumente des weiteren Starts abgelehnt, er öffnet sie selbst");
    } else if (refused) {
        logInstance(LogLevel::Error, "weiterer Start abgelehnt: " + std::to_string(waiting) +
                                         " Dokument(e) warten schon darauf, geöffnet zu werden (höchstens " +
                                         std::to_string(maxWaitingDocuments) + ")");
    }
    if (refused) {
        answer(*refused);
        return;
    }
    MainQueue::async([this, alive = alive_] {
        if (*alive) deliver();
    });
}

void SingleInstance::deliver() {
    std::vector<Handed> handed;
    OpenHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (!handler_ || quitting_) return;
        handed.swap(pending_);
        handler = handler_;
    }
    // All are answered first: opening one may wait for the user (an alert), and the later starts
    // must not wait with it.
    for (auto& start : handed) {
        start.answer(Reply::taken);
        toOpen_.push_back(std::move(start.documents));
    }
    // Called again from the loop of an open under way (its alert waiting): that open hands these
    // on when it returns.
    if (opening_) return;
    opening_ = true;
    while (!toOpen_.empty()) {
        std::vector<std::string> documents = std::move(toOpen_.front());
        toOpen_.pop_front();
        {
            std::lock_guard lock(mutex_);
            waiting_ -= std::min(waiting_, std::max<std::size_t>(1, documents.size()));
        }
        handler(std::move(documents));
    }
    opening_ = false;
}

void SingleInstance::setOpenHandler(OpenHandler handler, const std::function<void()>& openOwnFirst) {
    const bool outermost = !opening_;
    opening_ = true;  // what comes meanwhile is answered and waits its turn
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    if (openOwnFirst) openOwnFirst();
    if (outermost) opening_ = false;
    deliver();
}

void SingleInstance::stopTaking() {
    std::vector<Handed> refused;
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        handler_ = nullptr;
        refused.swap(pending_);
    }
    if (!refused.empty())
        logInstance(LogLevel::Notice, "das Programm endet: " + std::to_string(refused.size()) +
                                          " weitere(n) Start(s) abgelehnt, sie öffnen ihre Dokumente selbst");
    for (auto& start : refused) start.answer(Reply::quitting);
}

std::optional<bool> SingleInstance::nameHasOwner(const std::string& busName, const std::string& busAddress) {
    // Spoken over a socket of its own, the whole exchange (connecting included) within the limit:
    // a stuck bus must not keep the launcher waiting, nor leave a connection behind that does.
    const BusNameOwnerAnswer answer = askBusNameHasOwner(busAddress, busName, nameHasOwnerLimit);
    if (!answer.owned)
        logInstance(LogLevel::Error, "der Session-Bus sagt nicht, ob " + busName + " läuft: " + answer.failure);
    else if (answer.strangersUser)
        logInstance(LogLevel::Error, "Name " + busName + " gehört einem Prozess des Benutzers " +
                                         std::to_string(*answer.strangersUser) + ", nicht dieses: er gilt nicht als "
                                         "das laufende Programm");
    return answer.owned;
}

}  // namespace nw::platform
