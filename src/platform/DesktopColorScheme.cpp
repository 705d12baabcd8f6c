#include "platform/DesktopColorScheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>

#include "platform/BusNameOwner.h"
#include "platform/BusSignature.h"
#include "platform/Log.h"
#include "platform/Workspace.h"

namespace nw::platform {

namespace {

// Read (version 1) answers a variant that holds the value's variant; a signal carries the value's
// variant itself. Either way the innermost value counts.
QVariant innermost(QVariant v) {
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

// The portal sends an unsigned 32-bit number (1 dark; 0, no preference, and 2 light). A value of
// another kind is a wrong answer, logged and ignored as a wrong signature is.
std::optional<Appearance> appearanceOf(const QVariant& value, const std::string& what) {
    const QVariant v = innermost(value);
    if (!valueHasSignature(v, "u", "[Appearance]", "the colour scheme in " + what)) return std::nullopt;
    return v.toUInt() == 1 ? Appearance::Dark : Appearance::Light;
}

std::atomic<int> gConnectionCount{0};

// How long a portal that did not answer at once is given for the question asked again.
constexpr int kLateAnswerMilliseconds = 60'000;

QDBusConnection appearanceBus(const std::optional<std::string>& address, const QString& name) {
    if (address) return QDBusConnection::connectToBus(QString::fromStdString(*address), name);
    // A session bus found mute at the start would keep the main thread waiting: not connected.
    if (sessionBusFoundMute()) return QDBusConnection(name);
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

}  // namespace

class DesktopColorScheme::Listener final : public QObject {
    Q_OBJECT
public:
    Listener(Handler handler, std::optional<std::string> busAddress)
        : handler_(std::move(handler)),
          name_(QStringLiteral("nw-desktop-color-scheme-%1").arg(gConnectionCount.fetch_add(1))),
          bus_(appearanceBus(busAddress, name_)) {
        if (!bus_.isConnected()) {
            Log::info("[Appearance] Kein Session-Bus erreichbar; die Oberfläche bleibt hell, bis die Einstellung "
                      "etwas anderes verlangt");
            return;
        }
        // Matched by the portal's bus name: the bus resolves it to its owner, so that another
        // client cannot pose as the portal.
        const bool listening = bus_.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                     QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QDBusMessage)));
        if (!listening)
            Log::error("[Appearance] Änderungen des Farbschemas können nicht abonniert werden (" +
                       bus_.lastError().message().toStdString() + "); es gilt nur, was der Start gelesen hat");
        QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                           QString::fromLatin1(kPortalPath),
                                                           QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
        read << QString::fromLatin1(kAppearanceNamespace) << QString::fromLatin1(kColorSchemeKey);
        // A portal answers at once; one that is being started by the bus gets a moment.
        const QDBusMessage reply = bus_.call(read, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            // A portal still starting (the bus starts it at the first question, at the login) may
            // take longer: the question is asked again without waiting, and its answer applies
            // when it comes, as a change would. Qt drops a late answer to the first one.
            Log::info("[Appearance] Das Desktop-Portal antwortet nicht binnen 2 s; die Oberfläche ist hell, bis "
                      "seine Antwort kommt");
            if (!bus_.callWithCallback(read, this, SLOT(lateAnswer(QDBusMessage)), SLOT(noAnswer(QDBusError)),
                                       kLateAnswerMilliseconds))
                Log::info("[Appearance] Die Farbschema-Frage kann nicht erneut gestellt werden (" +
                          bus_.lastError().message().toStdString() + ")");
            return;
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            Log::info("[Appearance] Kein Desktop-Portal beantwortet die Farbschema-Frage (" +
                      reply.errorName().toStdString() + "); die Oberfläche ist hell");
            return;
        }
        if (const auto appearance = appearanceFromReadReply(reply)) deliver(*appearance);
    }
    ~Listener() override {
        if (bus_.isConnected()) QDBusConnection::disconnectFromBus(name_);
    }

    std::optional<Appearance> lastKnown() const { return last_; }

public Q_SLOTS:
    void settingChanged(const QDBusMessage& message) {
        if (const auto appearance = appearanceFromSettingChanged(message)) deliver(*appearance);
    }
    // The portal's answers and signals come in the order it sent them: the last one heard is the
    // desktop's setting, a late answer as much as a change before it.
    void lateAnswer(const QDBusMessage& reply) {
        Log::info("[Appearance] Das Desktop-Portal hat die Farbschema-Frage spät beantwortet");
        if (const auto appearance = appearanceFromReadReply(reply)) deliver(*appearance);
    }
    void noAnswer(const QDBusError& error) {
        Log::info("[Appearance] Das Desktop-Portal beantwortet die Farbschema-Frage nicht (" +
                  error.name().toStdString() + "); die Oberfläche bleibt hell, bis es eine Änderung meldet");
    }

private:
    void deliver(Appearance appearance) {
        last_ = appearance;
        if (handler_) handler_(appearance);
    }

    Handler handler_;
    QString name_;
    QDBusConnection bus_;
    std::optional<Appearance> last_;
};

std::optional<Appearance> DesktopColorScheme::appearanceFromReadReply(const QDBusMessage& reply) {
    if (!messageHasSignature(reply, "v", "[Appearance]", "the answer to Settings.Read")) return std::nullopt;
    return appearanceOf(reply.arguments().front(), "the answer to Settings.Read");
}

std::optional<Appearance> DesktopColorScheme::appearanceFromSettingChanged(const QDBusMessage& signal) {
    // (namespace, key, value)
    if (!messageHasSignature(signal, "ssv", "[Appearance]", "the signal SettingChanged")) return std::nullopt;
    const auto args = signal.arguments();
    if (args[0].toString() != QLatin1String(kAppearanceNamespace) || args[1].toString() != QLatin1String(kColorSchemeKey))
        return std::nullopt;
    return appearanceOf(args[2], "the signal SettingChanged");
}

DesktopColorScheme::DesktopColorScheme(Handler handler, std::optional<std::string> busAddress)
    : listener_(std::make_unique<Listener>(std::move(handler), std::move(busAddress))) {}

DesktopColorScheme::~DesktopColorScheme() = default;

std::optional<Appearance> DesktopColorScheme::lastKnown() const { return listener_->lastKnown(); }

}  // namespace nw::platform

#include "DesktopColorScheme.moc"
