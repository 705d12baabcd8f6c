// Two processes on one session bus, for the distributed-notification test. Started as
// `dbus-run-session -- nwtest_notification_peer parent`; the parent starts a child of the same
// program, waits for it to listen, posts "killLauncher" for another object and then for the
// main program's bundle identifier, and exits with the child's status. The child checks that
// only the second one passes the object filter. The bus takes an observer's match rule on the
// connection's own thread, after the call that adds it has returned: the child says it listens
// only once its own post has come back to it (its rules are in place), posting again until then.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "platform/DispatchQueue.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Process.h"

using namespace nw::platform;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int runParent(QCoreApplication& app, DistributedNotificationCenter& center) {
    bool posted = false;
    auto ready = center.addObserver("peerListening", "", [&](const DistributedNotification&) {
        if (std::exchange(posted, true)) return;
        center.post("killLauncher", "org.example.Other");
        center.post("killLauncher", "com.quorvale.NibwiseV4", {{"reason", "test"}});
    });
    const SpawnResult child =
        ProcessRunner::system().spawn(QCoreApplication::applicationFilePath().toStdString(), {"child"});
    if (!child.started()) {
        say("parent: cannot start child: " + child.error);
        return 4;
    }
    std::thread([pid = child.pid, &app] {
        const ProcessResult r = ProcessRunner::system().wait(pid);
        MainQueue::async([&app, code = r.exitCode] { app.exit(code); });
    }).detach();
    const int code = app.exec();
    say("parent: child exited " + std::to_string(code));
    return code;
}

int runChild(QCoreApplication& app, DistributedNotificationCenter& center) {
    int anyObject = 0;
    bool ownPostSeen = false;  // a process's own posts come back to it over the bus
    auto all = center.addObserver("killLauncher", "", [&](const DistributedNotification&) { ++anyObject; });
    auto filtered = center.addObserver("killLauncher", "com.quorvale.NibwiseV4", [&](const DistributedNotification& n) {
        const auto reason = n.userInfo.count("reason") ? n.userInfo.at("reason") : std::string("-");
        say("child: " + n.name + " object=" + n.object + " reason=" + reason + " seen=" + std::to_string(anyObject) +
            " own=" + (ownPostSeen ? "yes" : "no"));
        app.exit(anyObject == 2 && ownPostSeen ? 0 : 5);
    });
    auto own = center.addObserver("peerReady", "", [&](const DistributedNotification&) {
        if (!std::exchange(ownPostSeen, true)) center.post("peerListening");
    });
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (!ownPostSeen) center.post("peerReady");
    });
    again.start(100);
    center.post("peerReady");
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string role = argc > 1 ? argv[1] : "";
    DistributedNotificationCenter& center = DistributedNotificationCenter::shared();
    if (!center.usesSessionBus()) {
        say(role + ": no session bus");
        return 2;
    }
    QTimer::singleShot(20000, &app, [&app, role] {
        say(role + ": timed out");
        app.exit(3);
    });
    return role == "parent" ? runParent(app, center) : runChild(app, center);
}
