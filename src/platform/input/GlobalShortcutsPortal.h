#pragma once
// Global shortcuts through the XDG desktop portal (org.freedesktop.portal.GlobalShortcuts, the
// portal's version 1 as xdg-desktop-portal 1.16 has it), for Wayland sessions where no program
// may grab keys: the desktop binds the shortcuts, preferably to the combinations the user
// recorded, and tells the program when one is pressed (Activated) and released (Deactivated).
//
// A session is made (CreateSession) and the shortcuts bound in it (BindShortcuts); the desktop
// answers each request with a Response signal on the request's object, and with the triggers it
// actually bound. A new set of shortcuts closes the session and binds the set in a new one. Every
// answer arrives on the main loop; nothing blocks. Signals are taken only from the portal's own
// bus name and only for the program's current session. A call the bus leaves unanswered (it hung
// while the program runs) ends the portal's service after kAnswerLimitMs, with a log line.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {

// One shortcut as the portal takes and gives it: (id, {description, preferred_trigger,
// trigger_description}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);
using PortalShortcutList = QList<PortalShortcut>;
// Registers the D-Bus types once (both sides of a test use them).
void registerPortalShortcutTypes();

class GlobalShortcutsPortal final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
    // How long a call waits for the portal's answer (a request's handle: the desktop's own
    // answer, which may wait on the user, comes later in the Response). A portal the bus starts
    // on demand answers well within it; a bus that stopped answering is given up after it.
    static constexpr int kAnswerLimitMs = 5000;

    struct Wanted {
        std::string id;                // the shortcut's name
        std::string description;
        std::string preferredTrigger;  // in the shortcuts format ("CTRL+ALT+h"); empty for none
    };
    struct Callbacks {
        std::function<void(const std::string& id)> activated;
        std::function<void(const std::string& id)> deactivated;
        // The session is ready (true) or the portal cannot serve (false, with a reason).
        std::function<void(bool available, const std::string& reason)> availability;
        // The triggers the desktop bound, by id (a description for the user, "Ctrl+Alt+H").
        std::function<void(const std::map<std::string, std::string>& triggers)> bound;
    };

    // Asks whether the bus has a GlobalShortcuts portal, then makes a session; the answer comes
    // through `availability`.
    GlobalShortcutsPortal(QDBusConnection connection, Callbacks callbacks);
    ~GlobalShortcutsPortal() override;

    // Binds exactly these shortcuts (in a new session when some were bound before).
    void bind(std::vector<Wanted> shortcuts);
    bool isAvailable() const { return !session_.isEmpty(); }

    // What the portal's messages carry, read only once their D-Bus signature is right (a wrong
    // one is logged and answers nothing). Request.Response: (response, results).
    struct Response {
        uint response = 0;
        QVariantMap results;
    };
    static std::optional<Response> decodeResponse(const QDBusMessage& message, const char* what);
    // CreateSession's results: the session's object path; empty when they name none.
    static QString sessionHandle(const QVariantMap& results);
    // BindShortcuts' results: the trigger the desktop bound, by shortcut id.
    static std::map<std::string, std::string> boundTriggers(const QVariantMap& results);
    // Activated and Deactivated: (session, shortcut id, timestamp, options).
    struct Activation {
        QString session;
        std::string shortcut;
    };
    static std::optional<Activation> decodeActivation(const QDBusMessage& message);

private Q_SLOTS:
    void onCreateSessionResponse(const QDBusMessage& message);
    void onBindResponse(const QDBusMessage& message);
    void onActivated(const QDBusMessage& message);
    void onDeactivated(const QDBusMessage& message);

private:
    QString requestPath(const QString& token) const;
    QString nextToken();
    void createSession();
    void sendBind();
    void fail(const std::string& reason);
    // Watches a call's answer: `refused` is told an error, after a log line for a bus or portal
    // that did not answer in time.
    void watchCall(const QDBusMessage& call, const char* what, std::function<void(const std::string&)> refused);
    std::optional<std::string> shortcutOfOurSession(const QDBusMessage& message) const;

    QDBusConnection bus_;
    Callbacks callbacks_;
    QString session_;          // the session's object path, empty until made
    QString pendingRequest_;   // the request whose Response is awaited
    std::vector<Wanted> wanted_;
    bool bindPending_ = false;
    bool bound_ = false;  // the session has had its BindShortcuts
    bool failed_ = false;
    int tokens_ = 0;
};

}  // namespace nw::platform

Q_DECLARE_METATYPE(nw::platform::PortalShortcut)
Q_DECLARE_METATYPE(nw::platform::PortalShortcutList)

#include "platform/input/Shortcuts.h"

// The bus a Shortcuts object reaches the portal through (tests: a private bus).
struct nw::platform::Shortcuts::PortalConnection {
    QDBusConnection bus;
};
