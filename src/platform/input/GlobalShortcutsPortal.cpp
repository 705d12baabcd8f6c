/*
 * Binds desktop-wide shortcuts through the desktop's shortcuts portal on the session bus and
 * reports presses and releases to callbacks. Construction opens a session; a granted answer stores
 * its handle and sends any binding that was waiting for it, and the answer to that binding yields
 * the trigger texts. Method calls are watched for errors, while their real results arrive later as
 * Response signals on a request path worked out beforehand. Activations count only when they carry
 * the current session handle. The first failure is final: it clears the session, and later sets
 * are merely remembered.
 */
#include "platform/input/GlobalShortcutsPortal.h"

#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/BusSignature.h"
#include "platform/Log.h"

namespace nw::platform {
namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kTag = "[Shortcuts]";
// Request.Response (response, results) and Activated/Deactivated (session, id, timestamp, options).
constexpr const char* kResponseSignature = "ua{sv}";
constexpr const char* kActivationSignature = "osta{sv}";
// BindShortcuts' results: the bound shortcuts as (id, properties).
constexpr const char* kShortcutListSignature = "a(sa{sv})";

// An object path, which older portals send as a string; nothing for any other kind.
QString objectPathText(const QVariant& v) {
    // The type is compared exactly instead of trying a conversion, because QVariant would also
    // turn a number such as 5 into the text "5", which would then pass for a handle.
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>()) return v.value<QDBusObjectPath>().path();
    if (v.metaType() == QMetaType::fromType<QString>()) return v.toString();
    return {};
}

// A Response's results once its signature is known to be right.

QVariantMap responseResults(const QDBusMessage& message) { return qdbus_cast<QVariantMap>(message.arguments().at(1)); }

}  // namespace

// Writes the structure (sa{sv}): the id, then the property map. The reading operator below must
// take the fields in the same order, and both must agree with kShortcutListSignature.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// QtDBus can only marshal a PortalShortcutList inside a QVariant, as sendBind() passes it, after
// this has run. The static local makes repeated calls register just once.
void registerPortalShortcutTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcutList>();
        return true;
    }();
    (void)registered;
}

// Without a bus the availability callback runs from inside this constructor, so it must not count
// on the owner already holding the finished object.
GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection connection, Callbacks callbacks)
    : bus_(std::move(connection)), callbacks_(std::move(callbacks)) {
    registerPortalShortcutTypes();
    if (!bus_.isConnected()) {
        fail("no session bus");
        return;
    }
    // Only the portal's own name may press our shortcuts: QtDBus follows that name's owner.
    bus_.connect(kService, kPath, kInterface, "Activated", this, SLOT(onActivated(QDBusMessage)));
    bus_.connect(kService, kPath, kInterface, "Deactivated", this, SLOT(onDeactivated(QDBusMessage)));
    createSession();
}

// After fail() the session is empty and no Close is sent. The answer to Close is not awaited.
GlobalShortcutsPortal::~GlobalShortcutsPortal() {
    if (!session_.isEmpty() && bus_.isConnected())
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, session_, kSessionInterface, "Close"));
}

QString GlobalShortcutsPortal::nextToken() { return QStringLiteral("nibwise%1").arg(++tokens_); }

// Gives the path on which the portal will answer a request carrying this token, so it can be
// subscribed to before the call. The unique bus name loses its leading colon and its dots become
// underscores: ":1.42" turns into "1_42".
QString GlobalShortcutsPortal::requestPath(const QString& token) const {
    QString sender = bus_.baseService();
    sender.remove(0, sender.startsWith(':') ? 1 : 0);
    sender.replace('.', '_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// Handles only the failure of the call itself; a successful reply is ignored because the outcome
// comes with the Response signal. The watcher is a child of this object and the connection has it
// as context, so the lambda does not run once the object is gone. The pointer `what` is kept until
// the call finishes and must outlive it, as the literals passed here do.
void GlobalShortcutsPortal::watchCall(const QDBusMessage& call, const char* what,
                                      std::function<void(const std::string&)> refused) {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kAnswerLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [what, refused = std::move(refused)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (!w->isError()) return;
                const QDBusError::ErrorType type = w->error().type();
                // Only a missing answer gets this extra message; `refused` runs for every error,
                // this one included.
                if (type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut)
                    Log::error(std::string("[Shortcuts] Das Tastenkürzel-Portal antwortet nicht auf ") + what +
                               " (" + std::to_string(kAnswerLimitMs / 1000) +
                               " s): Tastenkürzel ohne Portal, wie das Programm sie ohne es hat");
                refused(w->error().message().toStdString());
            });
}

// Reports unavailability at most once, however many calls fail. It can also follow an earlier
// report of availability, when the BindShortcuts call errors. Clearing the session makes
// shortcutOfOurSession() reject every later signal.
void GlobalShortcutsPortal::fail(const std::string& reason) {
    if (failed_) return;
    failed_ = true;
    // Nothing more is asked of the portal, nor taken from it.
    session_.clear();
    Log::notice("[Shortcuts] Kein Tastenkürzel-Portal: " + reason);
    if (callbacks_.availability) callbacks_.availability(false, reason);
}

void GlobalShortcutsPortal::createSession() {
    const QString token = nextToken();
    pendingRequest_ = requestPath(token);
    // Listen before asking, so that a quick answer is not missed.
    bus_.connect(kService, pendingRequest_, kRequestInterface, "Response", this,
                 SLOT(onCreateSessionResponse(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CreateSession");
    // The handle token must be the one pendingRequest_ was built from, or the answer would arrive
    // on a path nobody listens to. The session gets a token of its own.
    call << QVariantMap{{"handle_token", token}, {"session_handle_token", nextToken()}};
    watchCall(call, "CreateSession", [this](const std::string& error) { fail(error); });
}

QString GlobalShortcutsPortal::sessionHandle(const QVariantMap& results) {
    return objectPathText(results.value("session_handle"));
}

void GlobalShortcutsPortal::onCreateSessionResponse(const QDBusMessage& message) {
    // A malformed answer is not the answer: the request stays open for a proper one.
    const auto answer = decodeResponse(message, "the answer to CreateSession");
    if (!answer) return;
    bus_.disconnect(kService, pendingRequest_, kRequestInterface, "Response", this,
                    SLOT(onCreateSessionResponse(QDBusMessage)));
    // Without this check a late grant would set session_ and report the portal available after it
    // had been reported unavailable.
    if (failed_) return;  // given up meanwhile (the call went unanswered)
    const uint response = answer->response;
    if (response != 0) {
        fail("the desktop refused a shortcuts session (response " + std::to_string(response) + ")");
        return;
    }
    const QString session = sessionHandle(answer->results);
    if (session.isEmpty()) {
        // Granted, but with no session to use: say what was wrong with the answer.
        const QVariant handle = answer->results.value("session_handle");
        // Three cases are told apart: the key is absent, the type is right but the text is empty,
        // or the type is another one, such as "u" for a number.
        const QString signature = busSignatureOf(handle);
        fail(!answer->results.contains("session_handle")
                 ? std::string("the desktop's answer to CreateSession names no session_handle")
             : signature == QLatin1String("o") || signature == QLatin1String("s")
                 ? std::string("the desktop's answer to CreateSession carries an empty session_handle")
                 : "the desktop's answer to CreateSession carries a session_handle of type \"" +
                       signature.toStdString() + "\" instead of an object path (\"o\")");
        return;
    }
    // The handle is stored before the callback so that a bind() made from inside it is sent at
    // once. sendBind() then clears bindPending_, which keeps the check below from sending a second
    // time. A session opened for a new set reports availability again.
    session_ = session;
    Log::info("[Shortcuts] Tastenkürzel über das Portal des Desktops");
    if (callbacks_.availability) callbacks_.availability(true, {});
    if (bindPending_) sendBind();
}

// Replaces the whole set rather than adding to it. Calls made while a session is being opened only
// overwrite wanted_, so the last set is the one that gets bound.
void GlobalShortcutsPortal::bind(std::vector<Wanted> shortcuts) {
    wanted_ = std::move(shortcuts);
    if (failed_) return;
    if (session_.isEmpty()) {
        bindPending_ = true;  // bound once the session is there
        return;
    }
    if (bound_) {
        // A session binds once: a new set is bound in a new session.
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, session_, kSessionInterface, "Close"));
        // Must be empty before createSession(): late signals of the closed session no longer
        // match, and a further bind() waits instead of using the old handle.
        session_.clear();
        bound_ = false;
        bindPending_ = true;
        createSession();
        return;
    }
    sendBind();
}

void GlobalShortcutsPortal::sendBind() {
    bindPending_ = false;
    // Set on sending, not on the answer, so a bind() that comes before the answer, or after a
    // refusal, also opens a new session.
    bound_ = true;
    PortalShortcutList list;
    for (const auto& w : wanted_) {
        QVariantMap properties{{"description", QString::fromStdString(w.description)}};
        if (!w.preferredTrigger.empty()) properties["preferred_trigger"] = QString::fromStdString(w.preferredTrigger);
        list.push_back({QString::fromStdString(w.id), properties});
    }
    const QString token = nextToken();
    pendingRequest_ = requestPath(token);
    bus_.connect(kService, pendingRequest_, kRequestInterface, "Response", this, SLOT(onBindResponse(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "BindShortcuts");
    // The session is wrapped as an object path because a plain QString would be sent as type "s"
    // instead of "o".
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(list) << QString()
         << QVariantMap{{"handle_token", token}};
    watchCall(call, "BindShortcuts", [this](const std::string& error) {
        Log::error("[Shortcuts] Das Portal band die Tastenkürzel nicht: " + error);
        fail(error);
    });
}

std::optional<GlobalShortcutsPortal::Response> GlobalShortcutsPortal::decodeResponse(const QDBusMessage& message,
                                                                                    const char* what) {
    // The signature check guarantees both arguments and their types, so the at() calls below stay
    // in range.
    if (!messageHasSignature(message, kResponseSignature, kTag, what)) return std::nullopt;
    return Response{message.arguments().at(0).toUInt(), responseResults(message)};
}

// Maps each bound id to its trigger text. A shortcut without a description keeps its id with an
// empty text; one whose description is not a string is left out. With "a" described as "Ctrl+A"
// and "b" without a description the result is {a: "Ctrl+A", b: ""}. If an id comes twice, the
// later text wins.
std::map<std::string, std::string> GlobalShortcutsPortal::boundTriggers(const QVariantMap& results) {
    std::map<std::string, std::string> triggers;
    PortalShortcutList bound;
    const QVariant shortcuts = results.value("shortcuts");
    // No list at all is an empty one; a list of another type is dropped, not decoded.
    if (shortcuts.isValid() && valueHasSignature(shortcuts, kShortcutListSignature, kTag, "the bound shortcuts"))
        shortcuts.value<QDBusArgument>() >> bound;
    for (const auto& s : bound) {
        const QVariant description = s.properties.value("trigger_description");
        if (description.isValid() && !valueHasSignature(description, "s", kTag, "the trigger of " + s.id.toStdString()))
            continue;
        triggers[s.id.toStdString()] = description.toString().toStdString();
    }
    return triggers;
}

std::optional<GlobalShortcutsPortal::Activation> GlobalShortcutsPortal::decodeActivation(const QDBusMessage& message) {
    if (!messageHasSignature(message, kActivationSignature, kTag, "the shortcut signal " + message.member().toStdString()))
        return std::nullopt;
    return Activation{objectPathText(message.arguments().at(0)), message.arguments().at(1).toString().toStdString()};
}

void GlobalShortcutsPortal::onBindResponse(const QDBusMessage& message) {
    const auto answer = decodeResponse(message, "the answer to BindShortcuts");
    if (!answer) return;
    bus_.disconnect(kService, pendingRequest_, kRequestInterface, "Response", this, SLOT(onBindResponse(QDBusMessage)));
    // Unlike an error of the call, a refusal here does not end the use of the portal: the session
    // stays, and the empty map tells the owner that nothing was bound.
    if (answer->response != 0) {
        Log::notice("[Shortcuts] Der Desktop hat die Tastenkürzel nicht gebunden (" + std::to_string(answer->response) + ")");
        if (callbacks_.bound) callbacks_.bound({});
        return;
    }
    const auto triggers = boundTriggers(answer->results);
    if (callbacks_.bound) callbacks_.bound(triggers);
}

// Shared filter of both signal handlers: gives the shortcut id only for a well-formed signal of
// the current session. While no session exists, as during a change of sets, nothing gets through.
std::optional<std::string> GlobalShortcutsPortal::shortcutOfOurSession(const QDBusMessage& message) const {
    const auto activation = decodeActivation(message);
    if (!activation || session_.isEmpty() || activation->session != session_) return std::nullopt;
    return activation->shortcut;
}

void GlobalShortcutsPortal::onActivated(const QDBusMessage& message) {
    if (const auto id = shortcutOfOurSession(message); id && callbacks_.activated) callbacks_.activated(*id);
}

void GlobalShortcutsPortal::onDeactivated(const QDBusMessage& message) {
    if (const auto id = shortcutOfOurSession(message); id && callbacks_.deactivated) callbacks_.deactivated(*id);
}

}  // namespace nw::platform
