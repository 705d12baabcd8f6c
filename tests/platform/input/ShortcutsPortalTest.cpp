// Global shortcuts through the desktop's portal, with no X display: a stand-in GlobalShortcuts
// portal on a private session bus answers the program's session and binding requests as
// xdg-desktop-portal does, binds the triggers it likes, and tells presses and releases.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/GlobalShortcutsPortal.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/Shortcuts.h"
#include "support/PrivateSessionBus.h"
#include "support/SilentBus.h"
#include "support/TempDefaults.h"

using namespace nw::platform;

// A shortcut list of the wrong shape, a(si), as a confused or hostile portal might send it.
struct NumberedShortcut {
    QString id;
    int number = 0;
};
Q_DECLARE_METATYPE(NumberedShortcut)
QDBusArgument& operator<<(QDBusArgument& a, const NumberedShortcut& s) {
    a.beginStructure();
    a << s.id << s.number;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, NumberedShortcut& s) {
    a.beginStructure();
    a >> s.id >> s.number;
    a.endStructure();
    return a;
}

namespace {


// The desktop's side: org.freedesktop.portal.GlobalShortcuts at /org/freedesktop/portal/desktop.
class StandInPortal final : public QDBusVirtualObject {
public:
    explicit StandInPortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto args = message.arguments();
        const QVariantMap options = args.isEmpty() ? QVariantMap{} : qdbus_cast<QVariantMap>(args.last());
        const QString request = requestPath(message.service(), options.value("handle_token").toString());
        if (message.member() == "CreateSession") {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender(message.service()), options.value("session_handle_token").toString());
            client = message.service();
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            if (sessionHandleAnswer)
                respond(request, sessionHandleAnswer->isValid() ? QVariantMap{{"session_handle", *sessionHandleAnswer}}
                                                                : QVariantMap{});
            else
                respond(request, {{"session_handle", session}});
            return true;
        }
        if (message.member() == "BindShortcuts" && args.size() == 4) {
            PortalShortcutList wanted;
            args[1].value<QDBusArgument>() >> wanted;
            PortalShortcutList bound;
            for (auto s : wanted) {
                preferred[s.id.toStdString()] = s.properties.value("preferred_trigger").toString().toStdString();
                s.properties["trigger_description"] = "Desktop " + s.properties.value("preferred_trigger").toString();
                bound.push_back(s);
            }
            ++binds;
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            if (hostileAnswer) {
                // A peer that answers with what it likes first, then (maybe) properly.
                bus_.send(hostileAnswer(request));
                if (!answerProperlyAfterwards) return true;
            }
            respond(request, {{"shortcuts", QVariant::fromValue(bound)}});
            return true;
        }
        return false;
    }

    // The desktop tells that a shortcut was pressed or released.
    void send(const char* signal, const QString& id, QDBusConnection* from = nullptr) {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                    "org.freedesktop.portal.GlobalShortcuts", signal);
        m << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap{};
        (from ? *from : bus_).send(m);
    }

    QString session, client;
    std::map<std::string, std::string> preferred;
    int binds = 0;
    // Replaces the answer to BindShortcuts with this Response signal on the request's path.
    std::function<QDBusMessage(const QString& request)> hostileAnswer;
    bool answerProperlyAfterwards = false;
    // Replaces the session handle of CreateSession's answer (an invalid QVariant: none at all).
    std::optional<QVariant> sessionHandleAnswer;

private:
    static QString sender(QString name) {
        name.remove(0, 1);
        return name.replace('.', '_');
    }
    static QString requestPath(const QString& service, const QString& token) {
        return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender(service), token);
    }
    void respond(const QString& request, const QVariantMap& results) {
        QDBusMessage m = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        m << uint(0) << results;
        bus_.send(m);
    }
    QDBusConnection bus_;
};

template <typename F>
bool runBusUntil(F done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// A private session bus and the Qt loop its connections are read on; skipped without dbus-daemon.
class ShortcutsPortal : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
        app = std::make_unique<QCoreApplication>(argc, argv);
        registerPortalShortcutTypes();
    }
    void TearDown() override {
        for (const char* connection : {"nw-desktop", "nw-intruder", "nw-client"}) QDBusConnection::disconnectFromBus(connection);
        app.reset();
    }
    QDBusConnection connect(const char* name) {
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
    }
    // The stand-in answers as the portal, under its name and path.
    static bool serve(QDBusConnection& desktop, StandInPortal& portal) {
        return desktop.isConnected() && desktop.registerVirtualObject("/org/freedesktop/portal/desktop", &portal) &&
               desktop.registerService("org.freedesktop.portal.Desktop");
    }

    nw::test::PrivateSessionBus bus;
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    nw::test::TempDefaults defaults;
};

TEST_F(ShortcutsPortal, TheDesktopBindsTheRecordedCombinationsAndTheActionRunsOnRelease) {
    {
        QDBusConnection desktop = connect("nw-desktop");
        StandInPortal portal(desktop);
        ASSERT_TRUE(serve(desktop, portal));
        QDBusConnection intruder = connect("nw-intruder");

        EventSystem system;
        auto& stored = UserDefaults::standard();
        Shortcuts shortcuts(system, stored, Shortcuts::PortalConnection{connect("nw-client")});
        EXPECT_FALSE(shortcuts.usesX11());
        int power = 0, grid = 0;
        shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
        shortcuts.onKeyUp("togglePower", [&] { ++power; });
        shortcuts.onKeyUp("toggleGrid", [&] { ++grid; });

        ASSERT_TRUE(runBusUntil([&] { return shortcuts.boundTrigger("togglePower").has_value(); }));
        EXPECT_EQ(shortcuts.delivery(), Shortcuts::Delivery::desktopPortal);
        EXPECT_EQ(shortcuts.deliveryProblem(), "");
        EXPECT_EQ(portal.preferred["togglePower"], "CTRL+ALT+h") << "the recorded combination is the preferred trigger";
        EXPECT_EQ(portal.preferred["toggleGrid"], "") << "a name without a combination is offered all the same";
        EXPECT_EQ(*shortcuts.boundTrigger("togglePower"), "Desktop CTRL+ALT+h") << "what the desktop bound";

        portal.send("Activated", "togglePower");
        runBusUntil([] { return false; }, 200);
        EXPECT_EQ(power, 0) << "a press alone fires nothing";
        portal.send("Deactivated", "togglePower");
        EXPECT_TRUE(runBusUntil([&] { return power == 1; }));

        // Only the portal's own name may press a shortcut.
        portal.send("Deactivated", "toggleGrid", &intruder);
        runBusUntil([] { return false; }, 300);
        EXPECT_EQ(grid, 0);
        portal.send("Deactivated", "toggleGrid");
        EXPECT_TRUE(runBusUntil([&] { return grid == 1; }));

        // A new combination is bound anew, in a new session.
        const int binds = portal.binds;
        shortcuts.setCombination("toggleGrid", KeyCode::G, EventFlag::Control | EventFlag::Shift);
        ASSERT_TRUE(runBusUntil([&] { return portal.binds > binds; }));
        EXPECT_EQ(portal.preferred["toggleGrid"], "CTRL+SHIFT+g");
        ASSERT_TRUE(runBusUntil([&] { return shortcuts.boundTrigger("toggleGrid") == std::optional<std::string>("Desktop CTRL+SHIFT+g"); }));
        portal.send("Deactivated", "toggleGrid");
        EXPECT_TRUE(runBusUntil([&] { return grid == 2; }));
    }
}

TEST_F(ShortcutsPortal, WithoutAPortalTheUserIsToldTheShortcutsWorkOnlyInsideTheProgram) {
    {
        EventSystem system;
        Shortcuts shortcuts(system, UserDefaults::standard(), Shortcuts::PortalConnection{connect("nw-client")});
        shortcuts.onKeyUp("togglePower", [] {});
        ASSERT_TRUE(runBusUntil([&] { return !shortcuts.deliveryProblem().empty(); }));
        EXPECT_EQ(shortcuts.delivery(), Shortcuts::Delivery::insideProgram);
        EXPECT_NE(shortcuts.deliveryProblem().find("only while a Nibwise window has the focus"), std::string::npos);
    }
}

// A session granted with a handle that is none: the log says what was wrong with it, not that the
// desktop refused.
TEST_F(ShortcutsPortal, ASessionHandleOfTheWrongTypeIsLoggedForWhatItIs) {
    const struct {
        const char* name;
        QVariant handle;
        const char* logged;
    } cases[] = {
        {"a number", QVariant::fromValue(7u), "carries a session_handle of type \"u\" instead of an object path (\"o\")"},
        {"a list", QVariant::fromValue(QStringList{"/a"}), "of type \"as\""},
        {"empty", QVariant::fromValue(QString()), "carries an empty session_handle"},
        {"missing", QVariant(), "names no session_handle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDBusConnection desktop = connect("nw-desktop");
        StandInPortal portal(desktop);
        portal.sessionHandleAnswer = c.handle;
        ASSERT_TRUE(serve(desktop, portal));
        {
            LogCapture log;
            EventSystem system;
            Shortcuts shortcuts(system, UserDefaults::standard(), Shortcuts::PortalConnection{connect("nw-client")});
            shortcuts.onKeyUp("togglePower", [] {});
            EXPECT_TRUE(runBusUntil([&] { return log.contains(c.logged); })) << "the log says what was wrong";
            EXPECT_FALSE(log.contains("refused a shortcuts session"));
            EXPECT_EQ(shortcuts.delivery(), Shortcuts::Delivery::insideProgram);
        }
        desktop.unregisterService("org.freedesktop.portal.Desktop");
        desktop.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus("nw-desktop");
        QDBusConnection::disconnectFromBus("nw-client");
    }
}

// A portal's answers come from whoever owns its name: each of these is logged and ignored, and the
// program goes on taking the portal's proper signals (it used to die decoding the first four).
TEST_F(ShortcutsPortal, AnswersOfTheWrongTypeAreLoggedAndIgnored) {
    qDBusRegisterMetaType<NumberedShortcut>();
    qDBusRegisterMetaType<QList<NumberedShortcut>>();
    auto structure = [](auto fill) {
        QDBusArgument argument;
        fill(argument);
        return QVariant::fromValue(argument);
    };
    auto responseWith = [](QVariant shortcuts) {
        return [shortcuts](const QString& request) {
            QDBusMessage m = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
            m << uint(0) << QVariantMap{{"shortcuts", shortcuts}};
            return m;
        };
    };
    auto responseOf = [](std::function<void(QDBusMessage&)> fill) {
        return [fill](const QString& request) {
            QDBusMessage m = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
            fill(m);
            return m;
        };
    };
    struct Case {
        const char* name;
        std::function<QDBusMessage(const QString&)> answer;
        const char* logged;  // what the log names
        // A response of the wrong shape is not the answer: the request stays open for the proper
        // one. A proper response whose list has the wrong type is the answer, with no triggers.
        bool wholeResponseWrong = false;
    };
    const std::vector<Case> cases = {
        {"shortcuts as ai", responseWith(QVariant::fromValue(QList<int>{1, 2, 3})), "\"ai\""},
        {"shortcuts as (ss)", responseWith(structure([](QDBusArgument& a) {
             a.beginStructure();
             a << QString("togglePower") << QString("x");
             a.endStructure();
         })), "\"(ss)\""},
        {"shortcuts as (s)", responseWith(structure([](QDBusArgument& a) {
             a.beginStructure();
             a << QString("togglePower");
             a.endStructure();
         })), "\"(s)\""},
        {"shortcuts as a{sv}", responseWith(QVariant::fromValue(QVariantMap{{"togglePower", 1}})), "\"a{sv}\""},
        {"shortcuts as a(si)", responseWith(QVariant::fromValue(QList<NumberedShortcut>{{"togglePower", 2}})), "\"a(si)\""},
        {"shortcuts as a string", responseWith(QString("CTRL+ALT+h")), "\"s\""},
        {"a response without results", responseOf([](QDBusMessage& m) { m << uint(0); }), "\"u\"", true},
        {"a response of two texts", responseOf([](QDBusMessage& m) { m << QString("0") << QString("x"); }), "\"ss\"", true},
        {"an empty response", responseOf([](QDBusMessage&) {}), "nothing", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDBusConnection desktop = connect("nw-desktop");
        StandInPortal portal(desktop);
        portal.hostileAnswer = c.answer;
        portal.answerProperlyAfterwards = c.wholeResponseWrong;
        ASSERT_TRUE(serve(desktop, portal));
        {
            LogCapture log;
            EventSystem system;
            Shortcuts shortcuts(system, UserDefaults::standard(), Shortcuts::PortalConnection{connect("nw-client")});
            int power = 0;
            shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
            shortcuts.onKeyUp("togglePower", [&] { ++power; });
            ASSERT_TRUE(runBusUntil([&] { return log.contains(c.logged); })) << "the log names what came";
            if (c.wholeResponseWrong) {
                ASSERT_TRUE(runBusUntil([&] { return shortcuts.boundTrigger("togglePower").has_value(); }));
                EXPECT_EQ(*shortcuts.boundTrigger("togglePower"), "Desktop CTRL+ALT+h");
            } else {
                runBusUntil([] { return false; }, 100);
                EXPECT_FALSE(shortcuts.boundTrigger("togglePower").has_value()) << "nothing was decoded";
            }
            EXPECT_TRUE(log.contains("[Shortcuts]"));
            // A press signal of the wrong type is logged and presses nothing; a proper one works.
            QDBusMessage bad = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                          "org.freedesktop.portal.GlobalShortcuts", "Deactivated");
            bad << QVariant::fromValue(QDBusObjectPath(portal.session)) << 7;
            desktop.send(bad);
            ASSERT_TRUE(runBusUntil([&] { return log.contains("\"oi\""); }));
            EXPECT_EQ(power, 0);
            portal.send("Deactivated", "togglePower");
            EXPECT_TRUE(runBusUntil([&] { return power == 1; })) << "the program goes on";
        }
        desktop.unregisterService("org.freedesktop.portal.Desktop");
        desktop.unregisterObject("/org/freedesktop/portal/desktop");
        for (const char* connection : {"nw-desktop", "nw-client"}) QDBusConnection::disconnectFromBus(connection);
    }
}

// Every key a shortcut can be recorded on reaches the desktop as a preferred trigger, its key named
// as xkbcommon names key symbols: keys that type nothing, the keypad, punctuation (the trigger
// syntax has no "=" or "]"), and for a character key what the active layout gives it.
TEST_F(ShortcutsPortal, EveryRecordableKeyIsOfferedByItsKeySymName) {
    struct Case {
        std::uint16_t keyCode;
        EventFlags modifiers;
        const char* trigger;
    };
    constexpr EventFlags ctrl = EventFlag::Control;
    const Case usCases[] = {
        {KeyCode::PrintScreen, ctrl | EventFlag::Shift, "CTRL+SHIFT+Print"},
        {KeyCode::Pause, ctrl, "CTRL+Pause"},
        {KeyCode::ScrollLock, EventFlag::Option, "ALT+Scroll_Lock"},
        {KeyCode::Menu, EventFlag::Command, "LOGO+Menu"},
        {KeyCode::PrintScreen, 0, "Print"},
        {KeyCode::F1, 0, "F1"},
        {KeyCode::F13, 0, "F13"},
        {KeyCode::F20, EventFlag::Shift, "SHIFT+F20"},
        {87, ctrl, "CTRL+KP_5"},  // the keypad's 5
        {76, ctrl, "CTRL+KP_Enter"},
        {65, ctrl, "CTRL+KP_Decimal"},
        {67, ctrl, "CTRL+KP_Multiply"},
        {81, ctrl, "CTRL+KP_Equal"},
        {KeyCode::Insert, ctrl, "CTRL+Insert"},
        {KeyCode::ForwardDelete, ctrl, "CTRL+Delete"},
        {KeyCode::Delete, ctrl, "CTRL+BackSpace"},
        {KeyCode::PageUp, ctrl, "CTRL+Prior"},
        {KeyCode::Escape, ctrl, "CTRL+Escape"},
        {24, ctrl, "CTRL+equal"},
        {30, ctrl, "CTRL+bracketright"},
        {50, ctrl, "CTRL+grave"},
        {KeyCode::IsoSection, ctrl, "CTRL+less"},
        {KeyCode::Space, ctrl, "CTRL+space"},
        {KeyCode::H, ctrl | EventFlag::Option, "CTRL+ALT+h"},
        {18, ctrl, "CTRL+1"},
    };
    // A German keyboard: the same places give other symbols.
    const std::pair<unsigned, LayoutColumns> german[] = {
        {27 + 8, {'+', '*', 0, 0}}, {12 + 8, {0xdf, '?', 0, 0}}, {13 + 8, {0xfe51, 0xfe50, 0, 0}},
        {44 + 8, {'y', 'Y', 0, 0}}, {26 + 8, {0xfc, 0xdc, 0, 0}},
    };
    const Case germanCases[] = {
        {30, ctrl, "CTRL+plus"},       {27, ctrl, "CTRL+ssharp"},    {24, ctrl, "CTRL+dead_acute"},
        {KeyCode::Z, ctrl, "CTRL+y"},  {33, ctrl, "CTRL+udiaeresis"}, {KeyCode::PrintScreen, ctrl, "CTRL+Print"},
    };

    QDBusConnection desktop = connect("nw-desktop");
    StandInPortal portal(desktop);
    ASSERT_TRUE(serve(desktop, portal));
    auto offer = [&](const char* layout, const auto& cases) {
        SCOPED_TRACE(layout);
        EventSystem system;
        Shortcuts shortcuts(system, UserDefaults::standard(), Shortcuts::PortalConnection{connect("nw-client")});
        std::vector<std::string> names;
        for (const auto& c : cases) {
            names.push_back(std::string(layout) + std::to_string(names.size()));
            ASSERT_TRUE(shortcuts.setCombination(names.back(), c.keyCode, c.modifiers)) << c.trigger;
            shortcuts.onKeyUp(names.back(), [] {});
        }
        ASSERT_TRUE(runBusUntil([&] { return shortcuts.boundTrigger(names.back()).has_value(); }));
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(portal.preferred[names[i]], cases[i].trigger) << "key code " << cases[i].keyCode;
        QDBusConnection::disconnectFromBus("nw-client");
    };
    offer("us", usCases);
    for (const auto& [x11Keycode, symbols] : german) setLayoutSymbols(x11Keycode, symbols);
    offer("de", germanCases);
    clearLayoutSymbols();

    // No key the recorder takes goes without a name, nor shares one with another key.
    const QRegularExpression syntax("^CTRL\\+[A-Za-z0-9_]+$");
    std::set<std::string> seen;
    for (unsigned code = 0; code <= 0xffff; ++code) {
        if (!Shortcuts::canFire(static_cast<std::uint16_t>(code))) continue;
        const std::string trigger = Shortcuts::portalTrigger({static_cast<std::uint16_t>(code), ctrl});
        EXPECT_TRUE(syntax.match(QString::fromStdString(trigger)).hasMatch())
            << "key code " << code << " (" << keyName(static_cast<std::uint16_t>(code)) << "): \"" << trigger << "\"";
        EXPECT_TRUE(seen.insert(trigger).second) << trigger << " names two keys";
    }
    EXPECT_GE(seen.size(), 100u);
}

// The bus answers at the start and then no more (its daemon hangs while the program runs): a new
// combination recorded then asks the portal for a new session. Nothing of that holds the main
// thread; the portal's silence is logged and the shortcuts fall back to what serves without it.
TEST_F(ShortcutsPortal, ABusThatGoesMuteAfterTheStartHoldsNothingAndIsLogged) {
    QDBusConnection desktop = connect("nw-desktop");
    StandInPortal portal(desktop);
    ASSERT_TRUE(serve(desktop, portal));
    nw::test::SilentBus relay(nw::test::SilentBus::Manner::relaysUntilMuted, bus.address());
    LogCapture log;
    EventSystem system;
    std::optional<Shortcuts> shortcuts(std::in_place, system, UserDefaults::standard(),
                                       Shortcuts::PortalConnection{QDBusConnection::connectToBus(
                                           QString::fromStdString(relay.address()), "nw-client")});
    shortcuts->setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
    shortcuts->onKeyUp("togglePower", [] {});
    // (Through the relay, and under ThreadSanitizer, the first binding may take seconds.)
    ASSERT_TRUE(runBusUntil([&] { return shortcuts->boundTrigger("togglePower").has_value(); }, 30000));

    relay.mute();
    // A call that waited on the muted bus would hold for the portal's answer limit (5 s); a
    // loaded machine's slow turn stays well under a second.
    constexpr qint64 kHeldAtMostMs = 1000;
    QElapsedTimer held;
    held.start();
    shortcuts->setCombination("toggleGrid", KeyCode::G, EventFlag::Control | EventFlag::Shift);
    shortcuts->onKeyUp("toggleGrid", [] {});
    EXPECT_LT(held.elapsed(), kHeldAtMostMs) << "recording a combination waited on the bus";
    // The loop keeps turning until the portal's silence is found out.
    qint64 longest = 0;
    QElapsedTimer turn;
    turn.start();
    EXPECT_TRUE(runBusUntil([&] {
        longest = std::max(longest, turn.restart());
        return log.contains("antwortet nicht");
    }, 30000)) << "the portal's silence is logged";
    EXPECT_LT(longest, kHeldAtMostMs) << "a turn of the main loop waited on the bus";
    EXPECT_EQ(shortcuts->delivery(), Shortcuts::Delivery::insideProgram) << "no trigger of the desktop is claimed";
    EXPECT_FALSE(shortcuts->deliveryProblem().empty());
    held.restart();
    shortcuts.reset();
    EXPECT_LT(held.elapsed(), kHeldAtMostMs) << "closing the session waited on the bus";
    QDBusConnection::disconnectFromBus("nw-client");
}

}  // namespace
