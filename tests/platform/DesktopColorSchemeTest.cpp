// "System" appearance: the desktop's colour scheme from a stand-in settings portal on a private
// session bus (a dbus-daemon of the test's own), read at the start and followed on every change.
#include "platform/DesktopColorScheme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "support/PrivateSessionBus.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace nw::platform {
namespace {

QCoreApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// A session bus of the test's own: no service is started on demand, so no real portal answers.
class PrivateBus {
public:
    PrivateBus() : bus_(writtenConfig(dir_)) {
        EXPECT_FALSE(bus_.address().empty()) << "dbus-daemon (Debian package dbus-daemon) did not start";
    }
    const std::string& address() const { return bus_.address(); }

private:
    static std::string writtenConfig(const QTemporaryDir& dir) {
        QFile config(dir.filePath("bus.conf"));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig><type>session</type><listen>unix:path=" +
                      dir.filePath("bus").toStdString() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                      "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .c_str());
        config.close();
        return config.fileName().toStdString();
    }
    QTemporaryDir dir_;
    test::PrivateSessionBus bus_;
};

// The portal's Settings interface, version 1: Read answers the colour scheme wrapped in a second
// variant, as the real portal does. It runs on a thread of its own, so that the program's
// blocking Read on the main thread is answered.
class StandInPortal final : public QDBusVirtualObject {
public:
    StandInPortal(std::atomic<uint>& scheme, bool holdsReads) : scheme_(scheme), holdsReads_(holdsReads) {
        handedOver(this, true);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Made on the test's thread, called on the bus connection's: Qt hands it over, out of
        // ThreadSanitizer's sight; the annotation makes the hand-over visible to it.
        handedOver(this, false);
        if (message.interface() != QLatin1String(DesktopColorScheme::kSettingsInterface)) return false;
        if (message.member() == QLatin1String("Read") && message.arguments().size() == 2 &&
            message.arguments()[0].toString() == QLatin1String(DesktopColorScheme::kAppearanceNamespace) &&
            message.arguments()[1].toString() == QLatin1String(DesktopColorScheme::kColorSchemeKey)) {
            if (holdsReads_) {
                // A portal still starting: the question waits until the test lets it answer.
                std::lock_guard lock(heldMutex_);
                held_.emplace_back(message, connection);
                return true;
            }
            connection.send(answer(message));
        } else {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
        }
        return true;
    }

    // Answers the questions held so far; how many there were.
    std::size_t answerHeld() {
        std::vector<std::pair<QDBusMessage, QDBusConnection>> held;
        {
            std::lock_guard lock(heldMutex_);
            held.swap(held_);
        }
        for (auto& [message, connection] : held) connection.send(answer(message));
        return held.size();
    }
    std::size_t heldCount() {
        std::lock_guard lock(heldMutex_);
        return held_.size();
    }

private:
    QDBusMessage answer(const QDBusMessage& read) const {
        const QDBusVariant inner(QVariant::fromValue(uint(scheme_.load())));
        return read.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner))));
    }
    static void handedOver([[maybe_unused]] const void* object, [[maybe_unused]] bool made) {
#if defined(__SANITIZE_THREAD__)
        if (made)
            __tsan_release(const_cast<void*>(object));
        else
            __tsan_acquire(const_cast<void*>(object));
#endif
    }
    std::atomic<uint>& scheme_;
    const bool holdsReads_;
    std::mutex heldMutex_;
    std::vector<std::pair<QDBusMessage, QDBusConnection>> held_;
};

class PortalThread {
public:
    PortalThread(const std::string& address, uint scheme, bool holdsReads = false) : scheme_(scheme) {
        thread_.start();
        portal_ = std::make_unique<StandInPortal>(scheme_, holdsReads);
        portal_->moveToThread(&thread_);
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("stand-in-portal")));
        EXPECT_TRUE(bus_->isConnected());
        EXPECT_TRUE(bus_->registerVirtualObject(DesktopColorScheme::kPortalPath, portal_.get()));
        EXPECT_TRUE(bus_->registerService(DesktopColorScheme::kPortalService));
    }
    ~PortalThread() {
        bus_->unregisterService(DesktopColorScheme::kPortalService);
        bus_->unregisterObject(DesktopColorScheme::kPortalPath);
        bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-portal"));
        thread_.quit();
        thread_.wait();
    }
    // The desktop's setting changes: the portal announces it.
    void announce(uint scheme) {
        scheme_ = scheme;
        EXPECT_TRUE(bus_->send(settingChanged(DesktopColorScheme::kColorSchemeKey, scheme)));
    }
    StandInPortal& portal() { return *portal_; }
    static QDBusMessage settingChanged(const char* key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopColorScheme::kPortalPath,
                                                         DesktopColorScheme::kSettingsInterface, "SettingChanged");
        signal << QString::fromLatin1(DesktopColorScheme::kAppearanceNamespace) << QString::fromLatin1(key)
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        return signal;
    }

private:
    std::atomic<uint> scheme_;
    QThread thread_;
    std::unique_ptr<StandInPortal> portal_;
    std::unique_ptr<QDBusConnection> bus_;
};

// Runs the event loop until `done` holds (signals arrive through it); false after 10 s.
template <class Predicate>
bool waitFor(Predicate done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

class DesktopColorSchemeTest : public ::testing::Test {
protected:
    DesktopColorSchemeTest() { qtApplication(); }
    ~DesktopColorSchemeTest() override {
        Workspace::shared().stopFollowingDesktopAppearance();
        Workspace::shared().noteSystemAppearance(Appearance::Light);
    }
    PrivateBus bus;
};

TEST_F(DesktopColorSchemeTest, ReadsThePreferenceAtTheStart) {
    const struct {
        uint scheme;
        Appearance expected;
    } cases[] = {{0, Appearance::Light}, {1, Appearance::Dark}, {2, Appearance::Light}, {7, Appearance::Light}};
    for (const auto& c : cases) {
        PortalThread portal(bus.address(), c.scheme);
        std::vector<Appearance> heard;
        DesktopColorScheme scheme([&](Appearance a) { heard.push_back(a); }, bus.address());
        EXPECT_EQ(heard, std::vector<Appearance>{c.expected}) << "color-scheme " << c.scheme;
        EXPECT_EQ(scheme.lastKnown(), c.expected);
    }
}

TEST_F(DesktopColorSchemeTest, WithoutAPortalTheDesktopIsLight) {
    std::vector<Appearance> heard;
    DesktopColorScheme scheme([&](Appearance a) { heard.push_back(a); }, bus.address());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(scheme.lastKnown(), std::nullopt);
    Workspace::shared().followDesktopAppearance(bus.address());
    EXPECT_EQ(Workspace::shared().systemAppearance(), Appearance::Light);
    // No bus at all: the same.
    Workspace::shared().followDesktopAppearance(std::string("unix:path=/nonexistent/bus"));
    EXPECT_EQ(Workspace::shared().systemAppearance(), Appearance::Light);
}

TEST_F(DesktopColorSchemeTest, SystemFollowsTheDesktopAndItsChanges) {
    PortalThread portal(bus.address(), 1);
    Workspace& ws = Workspace::shared();
    int appearanceChanges = 0, systemChanges = 0;
    auto effective = NotificationCenter::shared().addObserver(Workspace::kAppearanceDidChangeNotification, {}, nullptr,
                                                              [&](const Notification&) { ++appearanceChanges; });
    auto system = NotificationCenter::shared().addObserver(Workspace::kSystemAppearanceDidChangeNotification, {},
                                                           nullptr, [&](const Notification&) { ++systemChanges; });
    ws.followDesktopAppearance(bus.address());
    EXPECT_EQ(ws.systemAppearance(), Appearance::Dark);
    EXPECT_EQ(ws.effectiveAppearance(), Appearance::Dark);

    portal.announce(2);
    ASSERT_TRUE(waitFor([&] { return ws.systemAppearance() == Appearance::Light; }));
    EXPECT_EQ(appearanceChanges, 2);

    // The program's own choice wins over the desktop's, but the notch still hears the desktop.
    ws.setAppearanceOverride(Appearance::Light);
    portal.announce(1);
    ASSERT_TRUE(waitFor([&] { return ws.systemAppearance() == Appearance::Dark; }));
    EXPECT_EQ(ws.effectiveAppearance(), Appearance::Light);
    EXPECT_EQ(systemChanges, 3);
    ws.setAppearanceOverride(std::nullopt);
    EXPECT_EQ(ws.effectiveAppearance(), Appearance::Dark);
}

// Run as the first case of a process, this is also the listener's first subscription: it must be
// heard without anything having used QtDBus before.
TEST_F(DesktopColorSchemeTest, HearsOnlyThePortalAndOnlyItsColorScheme) {
    PortalThread portal(bus.address(), 0);
    std::vector<Appearance> heard;
    DesktopColorScheme scheme([&](Appearance a) { heard.push_back(a); }, bus.address());
    ASSERT_EQ(heard, std::vector<Appearance>{Appearance::Light});
    // Another client of the bus sends the portal's signal: not heard.
    QDBusConnection impostor = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "impostor");
    ASSERT_TRUE(impostor.send(PortalThread::settingChanged(DesktopColorScheme::kColorSchemeKey, 1)));
    // The portal announces another key of the namespace: not the colour scheme.
    QDBusConnection portalSide = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "stand-in-portal");
    ASSERT_TRUE(portalSide.send(PortalThread::settingChanged("accent-color", 1)));
    // Two real changes after them: by the second, everything sent before has been delivered.
    portal.announce(2);
    portal.announce(0);
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard, (std::vector<Appearance>{Appearance::Light, Appearance::Light, Appearance::Light}));
    QDBusConnection::disconnectFromBus("impostor");
}

// A portal still starting at the login answers after the program's moment of waiting: its answer
// applies when it comes. One that never answers leaves the desktop light, and nothing waits on it.
TEST_F(DesktopColorSchemeTest, APortalThatAnswersLateIsHeardWhenItAnswers) {
    PortalThread portal(bus.address(), 1, true);
    LogCapture log;
    std::vector<Appearance> heard;
    {
        DesktopColorScheme scheme([&](Appearance a) { heard.push_back(a); }, bus.address());
        EXPECT_TRUE(heard.empty());
        EXPECT_TRUE(log.contains("antwortet nicht binnen 2 s"));
        // The first question, given up, and the one asked again without waiting.
        ASSERT_TRUE(waitFor([&] { return portal.portal().heldCount() == 2; }));
        EXPECT_EQ(portal.portal().answerHeld(), 2u);
        ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
        EXPECT_EQ(heard, std::vector<Appearance>{Appearance::Dark});
        EXPECT_EQ(scheme.lastKnown(), Appearance::Dark);
    }
    heard.clear();
    {
        DesktopColorScheme never([&](Appearance a) { heard.push_back(a); }, bus.address());
        ASSERT_TRUE(waitFor([&] { return portal.portal().heldCount() == 2; }));
    }
    // The program went on (and here ended) without the answer; one coming now reaches nothing.
    EXPECT_EQ(portal.portal().answerHeld(), 2u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.empty());
}

// Whoever owns the portal's name may answer with anything: a reply or a signal of another type
// is logged and ignored, and the next proper one is heard.
TEST_F(DesktopColorSchemeTest, AnswersOfTheWrongTypeAreLoggedAndIgnored) {
    PortalThread portal(bus.address(), 0);
    LogCapture log;
    std::vector<Appearance> heard;
    DesktopColorScheme scheme([&](Appearance a) { heard.push_back(a); }, bus.address());
    ASSERT_EQ(heard, std::vector<Appearance>{Appearance::Light});
    QDBusConnection portalSide = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "stand-in-portal");
    const std::vector<std::pair<QVariantList, const char*>> signals = {
        {{QString::fromLatin1(DesktopColorScheme::kAppearanceNamespace), QString::fromLatin1(DesktopColorScheme::kColorSchemeKey), 1u},
         "\"ssu\""},
        {{QString::fromLatin1(DesktopColorScheme::kAppearanceNamespace)}, "\"s\""},
        {{1u, 2u, QVariant::fromValue(QDBusVariant(1u))}, "\"uuv\""},
        // The right outer shape with a value of another kind inside: not taken for "light".
        {{QString::fromLatin1(DesktopColorScheme::kAppearanceNamespace), QString::fromLatin1(DesktopColorScheme::kColorSchemeKey),
          QVariant::fromValue(QDBusVariant(QString("dark")))},
         "the colour scheme in the signal SettingChanged is \"s\" instead of \"u\""},
        {{QString::fromLatin1(DesktopColorScheme::kAppearanceNamespace), QString::fromLatin1(DesktopColorScheme::kColorSchemeKey),
          QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(int(1)))))},
         "is \"i\" instead of \"u\""},
    };
    for (const auto& [arguments, logged] : signals) {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopColorScheme::kPortalPath,
                                                         DesktopColorScheme::kSettingsInterface, "SettingChanged");
        signal.setArguments(arguments);
        ASSERT_TRUE(portalSide.send(signal));
        EXPECT_TRUE(waitFor([&, logged = logged] { return log.contains(logged); })) << logged;
    }
    EXPECT_EQ(heard.size(), 1u);
    portal.announce(1);
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard.back(), Appearance::Dark);
    QDBusConnection::disconnectFromBus("stand-in-portal");
}

}  // namespace
}  // namespace nw::platform
