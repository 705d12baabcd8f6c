// What other clients of the session bus send the program unasked: a later start's documents
// (the OpenDocuments call to the program's name) and the notifications between the program and
// its launcher (the Posted signal), with arguments of any type, count and content, made from the
// input and sent through a bus daemon of the target's own to the program's own receivers. A call
// is answered, with an error or without; the documents handed on are absolute paths within the
// limits, never more than were sent.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QStringList>
#include <QVariantMap>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/DispatchQueue.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/SingleInstance.h"

using namespace nw;

namespace {

constexpr const char* kName = "com.example.NibwiseFuzz";

// The input read a byte at a time; 0 past its end.
struct Bytes {
    const std::uint8_t* at;
    const std::uint8_t* end;
    std::uint8_t next() { return at < end ? *at++ : 0; }
    // Mostly paths and names the receivers know, else any UTF-16 text of up to 15 units.
    QString text() {
        static const char* const kKnown[] = {"/tmp/a.nibwisepreset", "killLauncher", "com.quorvale.NibwiseV4",
                                             "relative/path", "/", "", "/tmp/x\n.y", "key"};
        const std::uint8_t b = next();
        if (b < 160) return QString::fromUtf8(kKnown[b % 8]);
        if (b < 176) return QString(4097 + next() * 16, QChar(u'a')).prepend(QChar(u'/'));  // past the limit
        QString s;
        for (int n = b % 16; n > 0; --n) s += QChar(static_cast<char16_t>(next() | next() << 8));
        return s;
    }
    QVariant value(int depth) {
        switch (next() % (depth > 2 ? 5 : 8)) {
        case 0: return text();
        case 1: return static_cast<int>(next()) - 128;
        case 2: return next() % 2 == 0;
        case 3: return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/example")));
        case 4: {
            QStringList list;
            for (int n = next() % 6; n > 0; --n) list << text();
            return list;
        }
        case 5: return QVariant::fromValue(QDBusVariant(value(depth + 1)));
        case 6: {
            QVariantMap map;
            for (int n = next() % 4; n > 0; --n) map.insert(text(), value(depth + 1));
            return map;
        }
        default: return QByteArray(next() % 8, 'b');
        }
    }
};

// A dbus-daemon of this process (it ends with it, however it ends), and the program's receivers
// and a client of the same bus that plays the other side.
struct Rig {
    QString address;
    std::unique_ptr<QDBusConnection> sender;
    std::unique_ptr<platform::SingleInstance> instance;
    std::unique_ptr<platform::DistributedNotificationCenter> notifications;
    platform::ObserverToken observer;
    std::vector<std::vector<std::string>> opened;
    std::vector<platform::DistributedNotification> heard;
};

QString startBusDaemon() {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string address;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(out[0]);
    return QString::fromStdString(address);
}

Rig& rig() {
    static Rig* r = [] {
        fuzz::privateHome();
        auto* made = new Rig;
        made->address = startBusDaemon();
        fuzz::require(!made->address.isEmpty(), "dbus-daemon starts");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", made->address.toUtf8().constData(), 1);
        static int argc = 1;
        static char name[] = "fuzz_BusMessage";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        platform::LogCapture quiet;
        made->instance = std::make_unique<platform::SingleInstance>(kName, made->address.toStdString());
        fuzz::require(made->instance->start({}) == platform::SingleInstance::Role::primary, "the name is ours");
        made->instance->setOpenHandler([made](std::vector<std::string> documents) {
            made->opened.push_back(std::move(documents));
        });
        made->notifications = std::make_unique<platform::DistributedNotificationCenter>();
        made->observer = made->notifications->addObserver(
            {}, {}, [made](const platform::DistributedNotification& n) { made->heard.push_back(n); });
        fuzz::require(made->notifications->usesSessionBus(), "notifications go over the bus");
        made->sender = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(made->address, QStringLiteral("nw-fuzz-sender")));
        fuzz::require(made->sender->isConnected(), "the sender connects");
        platform::MainQueue::drain();
        return made;
    }();
    return *r;
}

void turn(int milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, milliseconds);
    platform::MainQueue::drain();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rig();
    // An OpenDocuments call with two known paths; a Posted signal (name, object, {key: text}).
    fuzz::writeSeeds({{0, 1, 4, 2, 0, 0}, {1, 3, 0, 1, 0, 5, 6, 1, 7, 0, 0}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    Rig& r = rig();
    Bytes in{data, data + size};
    const bool call = in.next() % 2 == 0;
    QVariantList arguments;
    std::size_t sentTexts = 0;
    const int shape = in.next();
    if (shape % 3 == 0) {
        // The proper shapes: "as", or "ssa{sv}".
        if (call) {
            QStringList documents;
            for (int n = in.next() % 5; n > 0; --n) documents << in.text();
            sentTexts = static_cast<std::size_t>(documents.size());
            arguments << documents;
        } else {
            QVariantMap info;
            for (int n = in.next() % 4; n > 0; --n) info.insert(in.text(), in.value(1));
            arguments << in.text() << in.text() << info;
        }
    } else {
        for (int n = shape % 5; n > 0; --n) arguments << in.value(0);
        sentTexts = platform::SingleInstance::maxDocuments;
    }
    r.opened.clear();
    r.heard.clear();
    if (call) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(kName), QString::fromStdString(platform::SingleInstance::objectPathFor(kName)),
            QString::fromLatin1(kName), QString::fromLatin1(platform::SingleInstance::openMethod));
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(r.sender->asyncCall(message, 2000));
        QElapsedTimer t;
        t.start();
        while (!watcher.isFinished() && t.elapsed() < 3000) turn(10);
        fuzz::require(watcher.isFinished(), "every call is answered");
        turn(0);
        std::size_t handed = 0;
        for (const auto& documents : r.opened) {
            handed += documents.size();
            for (const auto& path : documents)
                fuzz::require(!path.empty() && path.front() == '/' && path.size() <= platform::SingleInstance::maxPathBytes,
                              "a document handed on is an absolute path within the limit");
        }
        fuzz::require(handed <= sentTexts, "no more documents than were sent");
        fuzz::require(r.opened.empty() || !watcher.isError(), "documents taken are answered without an error");
    } else {
        QDBusMessage message = QDBusMessage::createSignal(
            QStringLiteral("/com/quorvale/Nibwise/DistributedNotifications"),
            QStringLiteral("com.quorvale.Nibwise.DistributedNotifications"), QStringLiteral("Posted"));
        message.setArguments(arguments);
        if (!r.sender->send(message)) return 0;
        // A call to the bus daemon after the signal comes back after the signal reached us.
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus.Peer"),
                                                           QStringLiteral("Ping"));
        (void)r.sender->call(ping, QDBus::Block, 2000);
        for (int i = 0; i < 5 && r.heard.empty(); ++i) turn(2);
    }
    return 0;
}
