// The desktop's settings portal for the end-to-end cases: owns org.freedesktop.portal.Desktop on
// the case's session bus and answers the colour scheme (org.freedesktop.appearance,
// "color-scheme"; 0 no preference, 1 dark, 2 light) that the control file holds; when the file
// changes it announces the new value as the real portal does (SettingChanged). Given a number of
// milliseconds after the file, it answers each question only that long after it came, as a portal
// that the bus is still starting at the login does.
//
//     nwtest_portal <control file> [answer after milliseconds]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// The scheme the control file holds; none while it cannot be read or holds no number.
std::optional<uint> readScheme(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const uint value = QString::fromUtf8(file.readAll()).trimmed().toUInt(&ok);
    return ok && value <= 2 ? std::optional<uint>(value) : std::nullopt;
}

class Portal final : public QDBusVirtualObject {
public:
    uint scheme = 0;
    int answerAfterMs = 0;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(kInterface)) return false;
        const auto args = message.arguments();
        const bool ours = args.size() == 2 && args[0].toString() == QLatin1String(kNamespace) &&
                          args[1].toString() == QLatin1String(kKey);
        if (message.member() == QLatin1String("Read") && ours) {
            // Version 1: the value's variant inside another variant.
            const auto answer = [this, message, connection] {
                const QDBusVariant inner(QVariant::fromValue(scheme));
                QDBusConnection(connection).send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
            };
            if (answerAfterMs > 0)
                QTimer::singleShot(answerAfterMs, answer);
            else
                answer();
        } else if (message.member() == QLatin1String("ReadOne") && ours) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)))));
        } else {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: nwtest_portal <control file> [answer after milliseconds]\n");
        return 2;
    }
    const QString control = QString::fromLocal8Bit(argv[1]);
    Portal portal;
    if (argc == 3) portal.answerAfterMs = QString::fromLocal8Bit(argv[2]).toInt();
    portal.scheme = readScheme(control).value_or(0);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerVirtualObject(kPath, &portal) || !bus.registerService(kService)) {
        std::fprintf(stderr, "nwtest_portal: cannot take %s on the session bus\n", kService);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto now = readScheme(control);
        if (!now || *now == portal.scheme) return;
        portal.scheme = *now;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
        signal << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey)
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(*now)));
        bus.send(signal);
    });
    poll.start(50);
    return app.exec();
}
