// nwlauncher: starts Nibwise at login and quits when Nibwise says so.
#include <QCoreApplication>

#include <iostream>

#include "launcher/AppDelegate.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/SingleInstance.h"
#include "platform/Workspace.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nw::platform::Bundle::setMain({"com.quorvale.NWLauncherV4", "4.0", "400", ""});
    auto& workspace = nw::platform::Workspace::shared();
    // The values fill Services in the order its fields are declared, so moving a field there means
    // moving its value here.
    nw::launcher::AppDelegate delegate({
        [] { return nw::platform::SingleInstance::nameHasOwner(nw::launcher::kMainBundleIdentifier); },
        [&] { return workspace.sessionApplications(); },
        [&](const std::string& path, nw::launcher::AppDelegate::ProgramEnded ended) {
            return workspace.launchApplication(path, std::move(ended));
        },
        [] { QCoreApplication::quit(); },
        &nw::platform::DistributedNotificationCenter::shared(),
        nw::platform::Bundle::main().executablePath,
        &std::cout,
    });
    // The start is queued rather than called directly because QCoreApplication::quit() has no
    // effect until exec() is running, and the delegate may want to quit straight away, for
    // instance when the main program already runs.
    nw::platform::MainQueue::async([&] { delegate.applicationDidFinishLaunching(); });
    app.exec();
    return 0;
}
