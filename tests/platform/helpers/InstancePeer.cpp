// Processes of one session bus, for the one-program-per-session test. Started as
// `dbus-run-session -- nwtest_instance_peer owner`: the owner claims the name, then starts, one
// after the other, a later start of the program (role "later", which hands two documents over
// and ends) and a hostile peer (role "hostile", which calls the owner's method with every wrong
// argument it can think of, then with an empty list); it reports what it received and logged.
// Role "nobus" points the session bus at nothing and reports the role it got; role "mutebus ADDRESS"
// points it at a bus that never answers and reports what the start and a later bus user did. Role
// "goesmute ADDRESS" relays the session bus to the bus at ADDRESS until the program has started,
// then mutes it, and reports how long each later use of the bus held the main thread. Roles
// "busyowner", "quittingowner", "slowquit-read", "slowquit-unread" and "hungowner" are owners that
// answer late, quit, take long to quit or never answer while a later start waits on them. Role
// "strangerowned" (run as root, on a bus that lets every user in) starts role "stranger", which
// becomes the user nobody and takes the name, then starts the program: it must hand nothing to
// the stranger, run alone, and the launcher's question must not take the stranger for it. Role
// "strangercalled" (the same set-up) owns the name and starts role "strangercaller", which becomes
// the user nobody and calls the owner's method: the owner must refuse it and open nothing.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>

#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/BusNameOwner.h"
#include "platform/DispatchQueue.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "support/SilentBus.h"

using namespace nw::platform;

namespace {

const std::string kName = "com.quorvale.NibwiseV4";
// Taken by the stranger once it has said that it holds the program's name.
const char* const kStrangerReady = "com.quorvale.NibwiseTest.StrangerReady";

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A received path on one line: its line breaks and tabs written as \n and \t.
std::string oneLine(const std::string& path) {
    std::string out;
    for (const char c : path) out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
    return out;
}

const char* roleName(SingleInstance::Role role) {
    switch (role) {
    case SingleInstance::Role::primary: return "primary";
    case SingleInstance::Role::handedOver: return "handedOver";
    case SingleInstance::Role::noBus: return "noBus";
    case SingleInstance::Role::ownerUnreachable: return "ownerUnreachable";
    }
    return "?";
}

// A later start told of this file (through the environment of its children, set by
// markLaterCalling) makes it just before it turns to the bus. An owner that waits for the file
// times its own part (busy, quitting) from the later start's call rather than from its spawn,
// which a loaded machine can delay by seconds.
const char* const kCallingMarkVariable = "NW_TEST_LATER_CALLING_MARK";

// A mark file of this process's, not made yet, that its later starts are told of in `variable`.
std::string markForLaterStarts(const char* variable, const std::string& stem) {
    const std::string mark = "/tmp/nw-instance-later-" + stem + "-" + std::to_string(::getpid());
    std::remove(mark.c_str());
    ::setenv(variable, mark.c_str(), 1);
    return mark;
}

std::string markLaterCalling() { return markForLaterStarts(kCallingMarkVariable, "calling"); }

// Blocks the main loop (nothing is read from the bus meanwhile) until the later start is calling.
void waitForLaterCalling(const std::string& mark, std::chrono::seconds bound = std::chrono::seconds(15)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (access(mark.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::remove(mark.c_str());
}

// A later start told of this file makes it once it has said that it waits for the owner's answer:
// an owner busy until then is busy for longer than the later start's notice, however long the
// later start took to come to its call.
const char* const kWaitingMarkVariable = "NW_TEST_LATER_WAITING_MARK";

std::string markLaterWaiting() { return markForLaterStarts(kWaitingMarkVariable, "waiting"); }

// Runs this program in `role` and calls `then` with its exit status on the main queue.
void runChild(const std::vector<std::string>& arguments, std::function<void(int)> then) {
    const SpawnResult child = ProcessRunner::system().spawn(QCoreApplication::applicationFilePath().toStdString(), arguments);
    if (!child.started()) {
        say("owner: cannot start " + arguments.front() + ": " + child.error);
        QCoreApplication::exit(4);
        return;
    }
    std::thread([pid = child.pid, then = std::move(then)] {
        const ProcessResult r = ProcessRunner::system().wait(pid);
        MainQueue::async([then, code = r.exitCode] { then(code); });
    }).detach();
}

int runOwner(QCoreApplication& app) {
    LogCapture log;
    SingleInstance instance(kName);
    say(std::string("owner: role ") + roleName(instance.start({})));
    int calls = 0;
    instance.setOpenHandler([&](std::vector<std::string> documents) {
        ++calls;
        std::string line = "owner: received " + std::to_string(documents.size()) + ":";
        for (const auto& d : documents) line += " " + oneLine(d);
        say(line);
    });
    // Names a file system allows: a space, a line break, a tab, a leading dash, letters beyond ASCII.
    runChild({"later", "/tmp/one.nwv4", "/tmp/two words.nwv3", "/tmp/new\nline.nwv4", "/tmp/-n\ttab.nwv4",
              "/tmp/--help.nwv4", "/tmp/\xc3\xbc" "ber \xf0\x9f\x96\x8a.nwv4"},
             [&](int laterCode) {
        say("owner: later exited " + std::to_string(laterCode));
        runChild({"hostile"}, [&](int hostileCode) {
            say("owner: hostile exited " + std::to_string(hostileCode));
            // What the hostile peer's empty list queued is handed out on the main queue.
            MainQueue::async([&] {
                say("owner: calls " + std::to_string(calls));
                say("owner: refusals logged " + std::to_string(log.count("abgelehnt")));
                app.exit(0);
            });
        });
    });
    return app.exec();
}

// The owner's main loop is busy (a long start: longer than the later start's notice) when the
// later start calls; the later start waits for its answer.
int runBusyOwner(QCoreApplication& app) {
    SingleInstance instance(kName);
    say(std::string("busy owner: role ") + roleName(instance.start({})));
    int waiting = 2;
    const auto done = [&] {
        if (--waiting == 0) app.exit(0);
    };
    const std::string noticeGiven = markLaterWaiting();
    runChild({"later", "/tmp/busy.nwv4"}, [&](int code) {
        say("busy owner: later exited " + std::to_string(code));
        done();
    });
    // Busy until the later start has given its notice (on a loaded machine, or under a sanitizer,
    // its way to the call can take longer than the notice's delay).
    waitForLaterCalling(noticeGiven, std::chrono::seconds(30));
    instance.setOpenHandler([&](std::vector<std::string> documents) {
        say("busy owner: received " + std::to_string(documents.size()) + ": " + (documents.empty() ? "" : documents[0]));
        done();
    });
    return app.exec();
}

// The owner quits (its main loop has ended, as at the program's end) while a later start waits
// for its answer: it lets the name go and never answers.
int runQuittingOwner() {
    std::optional<SingleInstance> instance(std::in_place, kName);
    say(std::string("quitting owner: role ") + roleName(instance->start({})));
    const std::string calling = markLaterCalling();
    const SpawnResult child = ProcessRunner::system().spawn(QCoreApplication::applicationFilePath().toStdString(),
                                                            {"later-any", "/tmp/quit.nwv4"});
    if (!child.started()) return 4;
    // Its call sent and waiting for an answer (a few round trips on the bus after the mark).
    waitForLaterCalling(calling);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    instance.reset();
    say("quitting owner: later exited " + std::to_string(ProcessRunner::system().wait(child.pid).exitCode));
    return 0;
}

// The owner takes longer to quit than the later start's notice. "read": the later start's call
// reached it before its loop ended (taken in, not yet opened); "unread": the call waits unread
// while it quits. Either way the documents must not end with it.
int runSlowQuitOwner(QCoreApplication& app, bool read) {
    const std::string who = std::string("slow quit (") + (read ? "read" : "unread") + "): ";
    std::optional<SingleInstance> instance(std::in_place, kName);
    say(who + "role " + roleName(instance->start({})));
    int received = 0;
    std::optional<int> later;
    const std::string calling = markLaterCalling();
    runChild({"later-any", "/tmp/slow.nwv4"}, [&](int code) { later = code; });
    if (read) {
        // The program is still starting (no handler yet) when the call comes, and quits then.
        LogCapture log;
        while (!log.contains("weiterer Start übergibt")) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        instance->stopTaking();
        instance->setOpenHandler([&](std::vector<std::string>) { ++received; });
    } else {
        instance->setOpenHandler([&](std::vector<std::string>) { ++received; });
        instance->stopTaking();
        waitForLaterCalling(calling);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::this_thread::sleep_for(SingleInstance::busyNotice + std::chrono::milliseconds(500));
    instance.reset();
    while (!later) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::remove(calling.c_str());
    say(who + "received " + std::to_string(received));
    say(who + "later exited " + std::to_string(*later));
    return 0;
}

// The owner never answers and never lets the name go (hung): the later start waits its limit,
// then runs alone and opens its documents itself.
int runHungOwner() {
    SingleInstance instance(kName);
    say(std::string("hung owner: role ") + roleName(instance.start({})));
    const SpawnResult child = ProcessRunner::system().spawn(QCoreApplication::applicationFilePath().toStdString(),
                                                            {"later-limited", "/tmp/hung.nwv4"});
    if (!child.started()) return 4;
    say("hung owner: later exited " + std::to_string(ProcessRunner::system().wait(child.pid).exitCode));
    return 0;
}

// More documents than one call carries, and one whose path no call may carry: the owner gets the
// rest in calls of at most maxDocuments, the later start keeps the one.
int runBatchOwner(QCoreApplication& app) {
    SingleInstance instance(kName);
    say(std::string("batch owner: role ") + roleName(instance.start({})));
    std::size_t calls = 0, total = 0, largest = 0;
    instance.setOpenHandler([&](std::vector<std::string> documents) {
        ++calls;
        total += documents.size();
        largest = std::max(largest, documents.size());
    });
    runChild({"later-many"}, [&](int code) {
        say("batch owner: later exited " + std::to_string(code));
        MainQueue::async([&] {
            say("batch owner: calls " + std::to_string(calls) + " documents " + std::to_string(total) + " largest " +
                std::to_string(largest));
            app.exit(0);
        });
    });
    return app.exec();
}

int runLater(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> documents;
    for (int i = 2; i < argc; ++i) documents.emplace_back(argv[i]);
    if (std::string(argv[1]) == "later-many") {
        for (int i = 0; i < 300; ++i) documents.push_back("/tmp/many" + std::to_string(i) + ".nwv4");
        documents.insert(documents.begin() + 100, "/tmp/not\xff-utf8.nwv4");
        documents.insert(documents.begin() + 200, "/tmp/new\nline.nwv4");
    }
    LogCapture log;
    SingleInstance instance(kName);
    const std::string kind = argv[1];
    if (const char* mark = std::getenv(kCallingMarkVariable)) {
        if (std::FILE* file = std::fopen(mark, "w")) std::fclose(file);
    }
    if (const char* mark = std::getenv(kWaitingMarkVariable)) {
        Log::setLineFollower({"[SingleInstance] "}, [path = std::string(mark)](const std::string& line) {
            if (line.find("dieser Start wartet") == std::string::npos) return;
            if (std::FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
        });
    }
    const auto began = Clock::now();
    const auto role = kind == "later-limited" ? instance.start(documents, std::chrono::milliseconds(2000))
                                              : instance.start(documents);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    say(std::string("later: role ") + roleName(role));
    say("later: took " + std::to_string(took));
    say("later: keeps " + std::to_string(instance.ownDocuments().size()));
    for (const char* line : {"dieser Start wartet", "dieser Start übernimmt", "dieser Start läuft allein",
                             "/tmp/not\\xff-utf8.nwv4\" kann nicht übergeben werden"})
        if (log.contains(line)) say(std::string("later: logged ") + line);
    if (kind == "later-any" || kind == "later-limited") return 0;
    return role == SingleInstance::Role::handedOver ? 0 : 6;
}

int runHostile() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString path = QString::fromStdString(SingleInstance::objectPathFor(kName));
    const QString name = QString::fromStdString(kName);
    const auto send = [&](const std::string& label, const QString& interface, const QString& member,
                          const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(name, path, interface, member);
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        say("hostile: " + label + " -> " +
            (reply.type() == QDBusMessage::ReplyMessage ? std::string("ok") : reply.errorName().toStdString()));
    };
    const QString method = QString::fromLatin1(SingleInstance::openMethod);
    QStringList many;
    for (std::size_t i = 0; i <= SingleInstance::maxDocuments; ++i) many << QStringLiteral("/tmp/x%1.nwv4").arg(i);
    const QStringList none;
    send("string", name, method, {QStringLiteral("/tmp/one.nwv4")});
    send("integers", name, method, {QVariant::fromValue(QList<int>{1, 2})});
    send("variant", name, method, {QVariant::fromValue(QDBusVariant(QStringList{QStringLiteral("/tmp/one.nwv4")}))});
    send("nothing", name, method, {});
    send("two lists", name, method, {QStringList{QStringLiteral("/a")}, QStringList{QStringLiteral("/b")}});
    send("relative", name, method, {QStringList{QStringLiteral("doc.nwv4")}});
    send("newline", name, method, {QStringList{QStringLiteral("/tmp/a\nb.nwv4")}});
    send("too many", name, method, {many});
    send("too long", name, method, {QStringList{QStringLiteral("/") + QString(5000, QLatin1Char('a'))}});
    send("no interface", QString(), method, {QStringLiteral("/tmp/one.nwv4")});
    send("other interface", QStringLiteral("org.example.Other"), method, {none});
    send("other member", name, QStringLiteral("Quit"), {});
    send("empty list", name, method, {none});
    say(std::string("hostile: owner ") + (SingleInstance::nameHasOwner(kName).value_or(false) ? "yes" : "no"));
    return 0;
}

// The program started on a bus that answered; now it answers no more. Nothing the program does on
// it from then on may hold the main thread longer than a bus call's own bound.
int runGoesMute(QCoreApplication& app, nw::test::SilentBus& relay) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    LogCapture log;
    int seen = 0;
    {
        std::optional<SingleInstance> instance(std::in_place, kName);
        say(std::string("goesmute: role ") + roleName(instance->start({})));
        auto& center = DistributedNotificationCenter::shared();
        const ObserverToken token =
            center.addObserver("NWGoesMute", {}, [&](const DistributedNotification&) { ++seen; });
        center.post("NWGoesMute");
        const auto posted = Clock::now();
        while (seen == 0 && Clock::now() - posted < std::chrono::seconds(5))
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        say(std::string("goesmute: notification through the bus ") +
            (seen == 1 && center.usesSessionBus() ? "yes" : "no"));

        relay.mute();
        auto began = Clock::now();
        center.post("NWGoesMute");
        const ObserverToken another = center.addObserver("NWGoesMuteToo", {}, [](const DistributedNotification&) {});
        say("goesmute: posting took " + ms(Clock::now() - began));
        began = Clock::now();
        SingleInstance later(kName, relay.address());
        const char* role = roleName(later.start({"/tmp/one.nwv4"}));
        say(std::string("goesmute: a later start ") + role + " after " + ms(Clock::now() - began));
        // The main loop keeps turning meanwhile.
        Clock::duration longest{};
        auto last = Clock::now();
        began = last;
        while (Clock::now() - began < std::chrono::milliseconds(500)) {
            app.processEvents(QEventLoop::WaitForMoreEvents, 10);
            longest = std::max(longest, Clock::now() - last);
            last = Clock::now();
        }
        say("goesmute: longest turn " + ms(longest));
        began = Clock::now();
        // The program quits: its name on the bus is given up.
        instance.reset();
        say("goesmute: giving up the name took " + ms(Clock::now() - began));
    }
    say(std::string("goesmute: logged ") + (log.contains("Name " + kName + " nicht abgegeben") ? "yes" : "no"));
    return 0;
}

// Another user's process that holds the program's name and counts the calls it gets.
int runStranger(QCoreApplication& app) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    struct Counter final : QDBusVirtualObject {
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            say("stranger: called " + message.member().toStdString());
            connection.send(message.createReply());
            return true;
        }
    } counter;
    bus.registerVirtualObject(QString::fromStdString(SingleInstance::objectPathFor(kName)), &counter);
    if (!bus.interface() || !bus.interface()->registerService(QString::fromStdString(kName)).isValid()) {
        say("stranger: cannot take the name");
        return 5;
    }
    say("stranger: holds the name");
    // Said, then shown on the bus: the start that waits for this name knows the line above is out
    // before it ends this process.
    bus.interface()->registerService(QString::fromLatin1(kStrangerReady));
    return app.exec();
}

// Another user's process that calls the owner's method.
int runStrangerCaller() {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(kName),
                                                       QString::fromStdString(SingleInstance::objectPathFor(kName)),
                                                       QString::fromStdString(kName),
                                                       QString::fromLatin1(SingleInstance::openMethod));
    call << QStringList{QStringLiteral("/tmp/chosen-by-a-stranger.nwv4")};
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    say("strangercaller: -> " +
        (reply.type() == QDBusMessage::ReplyMessage ? std::string("ok") : reply.errorName().toStdString()));
    return 0;
}

int runStrangerCalled(QCoreApplication& app) {
    LogCapture log;
    SingleInstance instance(kName);
    say(std::string("strangercalled: role ") + roleName(instance.start({})));
    int calls = 0;
    instance.setOpenHandler([&](std::vector<std::string>) { ++calls; });
    runChild({"strangercaller"}, [&](int code) {
        say("strangercalled: caller exited " + std::to_string(code));
        MainQueue::async([&] {
            say("strangercalled: calls " + std::to_string(calls));
            say(std::string("strangercalled: logged ") +
                (log.contains("ein Prozess des Benutzers 65534, nicht dieses") ? "yes" : "no"));
            app.exit(0);
        });
    });
    return app.exec();
}

int runStrangerOwned(QCoreApplication& app) {
    const SpawnResult stranger = ProcessRunner::system().spawn(QCoreApplication::applicationFilePath().toStdString(), {"stranger"});
    if (!stranger.started()) return 4;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto held = [&] {
        return bus.interface() && bus.interface()->isServiceRegistered(QString::fromLatin1(kStrangerReady)).value() &&
               bus.interface()->isServiceRegistered(QString::fromStdString(kName)).value();
    };
    const auto since = std::chrono::steady_clock::now();
    while (!held() && std::chrono::steady_clock::now() - since < std::chrono::seconds(10))
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    say(std::string("strangerowned: name held ") + (held() ? "yes" : "no"));
    say(std::string("strangerowned: launcher takes it for the program ") +
        (SingleInstance::nameHasOwner(kName).value_or(true) ? "yes" : "no"));
    LogCapture log;
    SingleInstance instance(kName);
    say(std::string("strangerowned: role ") + roleName(instance.start({"/tmp/mine.nwv4"}, std::chrono::milliseconds(3000))));
    say("strangerowned: keeps " + std::to_string(instance.ownDocuments().size()));
    say(std::string("strangerowned: logged ") + (log.contains("einem Prozess des Benutzers 65534") ? "yes" : "no"));
    ::kill(stranger.pid, SIGTERM);
    ProcessRunner::system().wait(stranger.pid);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "nobus") setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/nibwise-test-bus", 1);
    const auto began = std::chrono::steady_clock::now();
    std::optional<LogCapture> muteLog;
    std::optional<nw::test::SilentBus> relay;
    if (role == "goesmute" && argc > 2) {
        relay.emplace(nw::test::SilentBus::Manner::relaysUntilMuted, argv[2]);
        setenv("DBUS_SESSION_BUS_ADDRESS", relay->address().c_str(), 1);
        say(std::string("goesmute: answers ") + (SingleInstance::sessionBusAnswers() ? "yes" : "no"));
    }
    if (role == "mutebus" && argc > 2) {
        muteLog.emplace();
        // As the program does: the bus is asked before the application object is made.
        setenv("DBUS_SESSION_BUS_ADDRESS", argv[2], 1);
        say(std::string("mutebus: answers ") + (SingleInstance::sessionBusAnswers() ? "yes" : "no"));
    }
    if ((role == "stranger" || role == "strangercaller") &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        say("stranger: cannot become nobody");
        return 5;
    }
    QCoreApplication app(argc, argv);
    QTimer::singleShot(20000, &app, [&app, role] {
        say(role + ": timed out");
        app.exit(3);
    });
    if (role == "owner") return runOwner(app);
    if (role == "later" || role == "later-limited" || role == "later-any" || role == "later-many")
        return runLater(argc, argv);
    if (role == "batchowner") return runBatchOwner(app);
    if (role == "quittingowner") return runQuittingOwner();
    if (role == "busyowner") return runBusyOwner(app);
    if (role == "slowquit-read" || role == "slowquit-unread") return runSlowQuitOwner(app, role == "slowquit-read");
    if (role == "hungowner") return runHungOwner();
    if (role == "hostile") return runHostile();
    if (role == "stranger") return runStranger(app);
    if (role == "strangerowned") return runStrangerOwned(app);
    if (role == "strangercaller") return runStrangerCaller();
    if (role == "strangercalled") return runStrangerCalled(app);
    if (role == "goesmute" && relay) return runGoesMute(app, *relay);
    if (role == "nobus") {
        LogCapture log;
        SingleInstance instance(kName);
        say(std::string("nobus: role ") + roleName(instance.start({"/tmp/one.nwv4"})));
        say(std::string("nobus: logged ") + (log.contains("kein Session-Bus") ? "yes" : "no"));
        say(std::string("nobus: owner ") + (SingleInstance::nameHasOwner(kName).value_or(false) ? "yes" : "no"));
        return 0;
    }
    if (role == "mutebus") {
        SingleInstance instance(kName);
        say(std::string("mutebus: role ") + roleName(instance.start({"/tmp/one.nwv4"})));
        say(std::string("mutebus: logged ") + (muteLog && muteLog->contains("der Session-Bus antwortet nicht") ? "yes" : "no"));
        say(std::string("mutebus: found mute ") + (sessionBusFoundMute() ? "yes" : "no"));
        say(std::string("mutebus: notifications on the bus ") +
            (DistributedNotificationCenter::shared().usesSessionBus() ? "yes" : "no"));
        // Qt's own session bus (the accessibility bridge's, say) gives up at once too.
        say(std::string("mutebus: Qt's session bus connected ") + (QDBusConnection::sessionBus().isConnected() ? "yes" : "no"));
        const auto took = std::chrono::steady_clock::now() - began;
        say(std::string("mutebus: within the limit ") +
            (took < SingleInstance::nameHasOwnerLimit + std::chrono::seconds(1) ? "yes" : "no"));
        return 0;
    }
    return 2;
}
