// Replies and signals from the session bus, as whoever owns a portal's name may send them: the
// arguments are made from the input (numbers, texts, object paths, variants, structures,
// dictionaries and shortcut lists, nested), sent over a real D-Bus connection (peer to peer in
// this process, so that QtDBus decodes them as it does what arrives from the bus) and read by
// the program's decoders of the portals' answers. None may crash or read a value of another type.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "FuzzSupport.h"
#include "platform/DesktopColorScheme.h"
#include "platform/input/GlobalShortcutsPortal.h"

using namespace nw;
using platform::GlobalShortcutsPortal;

namespace {

struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::uint8_t byte() { return p < end ? *p++ : 0; }
    QString text() {
        static const char* const kWords[] = {"shortcuts", "session_handle", "trigger_description", "togglePower",
                                             "org.freedesktop.appearance", "color-scheme", "description", ""};
        const std::uint8_t b = byte();
        if (b < 200) return QString::fromLatin1(kWords[b % 8]);
        QString s;
        for (int n = b % 12; n > 0; --n) s += QChar(byte() | (byte() << 8));
        return s;
    }
};

QVariant value(Reader& in, int depth);

// The fields of a structure or the entries of a dictionary, kinds a structure can hold.
void fields(Reader& in, QDBusArgument& argument, int depth, int count) {
    for (int i = 0; i < count; ++i) {
        switch (in.byte() % 6) {
        case 0: argument << static_cast<uint>(in.byte()); break;
        case 1: argument << static_cast<int>(in.byte()) - 100; break;
        case 2: argument << in.text(); break;
        case 3: argument << QDBusVariant(value(in, depth + 1)); break;
        case 4: argument << QStringList{in.text(), in.text()}; break;
        default: {
            QVariantMap map;
            for (int n = in.byte() % 3; n > 0; --n) map.insert(in.text(), value(in, depth + 1));
            argument << map;
        }
        }
    }
}

QVariant value(Reader& in, int depth) {
    const int kind = depth > 3 ? in.byte() % 6 : in.byte() % 11;
    switch (kind) {
    case 0: return static_cast<uint>(in.byte() % 4);
    case 1: return static_cast<int>(in.byte()) - 128;
    case 2: return in.text();
    case 3: return QVariant::fromValue(QDBusObjectPath(in.byte() % 2 ? "/org/freedesktop/portal/desktop/session/x"
                                                                      : "/a"));
    case 4: return in.byte() % 2 == 1;
    case 5: return in.byte() / 7.0;
    case 6: return QVariant::fromValue(QDBusVariant(value(in, depth + 1)));
    case 7: {
        QDBusArgument structure;
        structure.beginStructure();
        fields(in, structure, depth, 1 + in.byte() % 3);
        structure.endStructure();
        return QVariant::fromValue(structure);
    }
    case 8: {
        QVariantMap map;
        for (int n = in.byte() % 4; n > 0; --n) map.insert(in.text(), value(in, depth + 1));
        return map;
    }
    case 9: {
        platform::PortalShortcutList list;
        for (int n = in.byte() % 3; n > 0; --n) {
            QVariantMap properties;
            for (int m = in.byte() % 3; m > 0; --m) properties.insert(in.text(), value(in, depth + 1));
            list.push_back({in.text(), properties});
        }
        return QVariant::fromValue(list);
    }
    default: return QVariant::fromValue(QList<int>{in.byte(), in.byte()});
    }
}

// Both ends of a private connection, and what arrived.
class Loopback final : public QObject {
    Q_OBJECT
public:
    Loopback() : server_(QStringLiteral("unix:tmpdir=") + QString::fromStdString(fuzz::privateHome().string())) {
        connect(&server_, &QDBusServer::newConnection, this, [this](const QDBusConnection& c) { sender_.emplace(c); });
        receiver_.emplace(QDBusConnection::connectToPeer(server_.address(), QStringLiteral("nw-fuzz-peer")));
        receiver_->connect(QString(), QStringLiteral("/fuzz"), QStringLiteral("org.example.Fuzz"), QStringLiteral("Answer"),
                           this, SLOT(arrived(QDBusMessage)));
        QElapsedTimer t;
        t.start();
        while (!sender_ && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!sender_ || !receiver_->isConnected()) fuzz::require(false, "the private connection is made");
    }
    // Sends the arguments and answers what the other end received; none when they could not be sent.
    std::optional<QDBusMessage> roundTrip(const QVariantList& arguments) {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/fuzz"), QStringLiteral("org.example.Fuzz"),
                                                    QStringLiteral("Answer"));
        m.setArguments(arguments);
        received_.reset();
        if (!sender_->send(m)) return std::nullopt;
        QElapsedTimer t;
        t.start();
        while (!received_ && t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return received_;
    }

public Q_SLOTS:
    void arrived(const QDBusMessage& message) { received_ = message; }

private:
    QDBusServer server_;
    std::optional<QDBusConnection> sender_, receiver_;
    std::optional<QDBusMessage> received_;
};

Loopback& loopback() {
    static int argc = 1;
    static char name[] = "fuzz_BusReply";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static Loopback* l = new Loopback();
    return *l;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    platform::registerPortalShortcutTypes();
    loopback();
    // A proper BindShortcuts answer: (0, {"shortcuts": [(id, {trigger_description})]}).
    fuzz::writeSeeds({{0, 0, 8, 1, 0, 9, 1, 3, 1, 2, 1, 2, 3}, {1, 2, 4, 2, 5, 6, 0}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    Reader in{data, data + size};
    QVariantList arguments;
    // Mostly the shapes the portals send, then any.
    const std::uint8_t shape = in.byte();
    if (shape % 3 == 0) {
        arguments << static_cast<uint>(in.byte() % 3);
        QVariantMap results;
        for (int n = in.byte() % 4; n > 0; --n) results.insert(in.text(), value(in, 1));
        arguments << results;
    } else {
        for (int n = shape % 5; n > 0; --n) arguments << value(in, 0);
    }
    const auto message = loopback().roundTrip(arguments);
    if (!message) return 0;
    if (const auto answer = GlobalShortcutsPortal::decodeResponse(*message, "fuzzed")) {
        (void)GlobalShortcutsPortal::sessionHandle(answer->results);
        (void)GlobalShortcutsPortal::boundTriggers(answer->results);
    }
    (void)GlobalShortcutsPortal::decodeActivation(*message);
    (void)platform::DesktopColorScheme::appearanceFromReadReply(*message);
    (void)platform::DesktopColorScheme::appearanceFromSettingChanged(*message);
    return 0;
}

#include "BusReplyFuzz.moc"
