// The road chosen in the preferences, as a user meets it: "Use HID Virtual Device" ticked, then
// the section's own "Restart Nibwise now". The program started again takes the hidraw road
// (refused here for want of /dev/uhid, and said so) with the options it was first started with,
// and runs alone once the first one has ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

namespace fs = std::filesystem;

class InputRoadRestart : public DesktopTest {
protected:
    void TearDown() override {
        // The program started again is not the case's child: it is ended before the desktop.
        if (session_)
            for (const auto& [pid, args] : nibwiseProcessesOnDisplay(session().display())) ::kill(pid, SIGTERM);
        DesktopTest::TearDown();
    }
};

TEST_F(InputRoadRestart, TheChoiceInThePreferencesTakesEffectAfterItsOwnRestartButton) {
    SessionOptions options;
    options.compositor = false;
    options.screen = QSize(1280, 1000);
    startDesktop(options);
    NibwiseOptions start = withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    });
    // No input named: the stored choice decides. A window-system option the restart keeps.
    start.arguments = {"-name", "nwcase"};
    auto& nw = startNibwise(start);
    EXPECT_TRUE(nw.logContains("[Input] Input backend: evdev")) << nw.log();
    EXPECT_FALSE(nw.logContains("\"hidraw\"")) << nw.log();

    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear
    const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";
    // Where the window manager placed them for good: a slow start may still move them after they show.
    const QPoint corner = x().settledGeometry(prefs->id).topLeft();
    const QRect box(corner + QPoint(20, 582), QSize(14, 14));  // "Use HID Virtual Device"
    // "Restart Nibwise now" shows below the box, right of its caption, where the lines above it
    // (the log's path among them) put it.
    const QRect below(corner + QPoint(140, 620), QSize(200, 320));
    const QImage before = waitForScreen([&](const QImage& s) { return image::spread(s, box) > 60; });
    x().click(box.center());
    ASSERT_TRUE(x().waitUntil([&] { return nw.storedDefaults().boolForKey("useHIDVirtualDevice"); }, 10s))
        << "the tick was not stored";
    // The section offers its restart.
    const QImage offered =
        waitForScreen([&](const QImage& s) { return image::changed(s, before, below) > 200; }, 20s, "restart-offered");
    ASSERT_GT(image::changed(offered, before, below), 200) << "the section offers no restart\n" << nw.log();
    QRect button;
    for (int py = below.top(); py <= below.bottom(); ++py)
        for (int px = below.left(); px <= below.right(); ++px)
            if (image::changed(offered, before, QRect(px, py, 1, 1)) > 0) button |= QRect(px, py, 1, 1);
    x().click(button.center());

    // The first program ends; the one it started takes the session and the chosen road.
    ASSERT_TRUE(x().waitUntil([&] { return !nw.running(); }, 15s)) << "the first program did not end";
    EXPECT_EQ(nw.exitStatus(), 0);
    const auto restarted = [&] { return nibwiseProcessesOnDisplay(session().display()); };
    ASSERT_TRUE(x().waitUntil([&] { return restarted().size() == 1; }, 15s)) << nw.log();
    EXPECT_TRUE(x().waitUntil([&] { return nw.logContains("Cannot use the input \"hidraw\""); }, 15s)) << nw.log();
    EXPECT_TRUE(nw.logContains("/dev/uhid")) << "the refusal says why: " << nw.log();
    const auto args = restarted().front().second;
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()), (std::vector<std::string>{"-name", "nwcase"}));
    // It runs: its panel shows, and it did not hand itself over to the program it replaced.
    EXPECT_TRUE(x().waitUntil(
        [&] {
            for (const auto& w : x().windowsOf(static_cast<std::uint32_t>(restarted().front().first)))
                if (w.role == "V4PanelWindow" && w.viewable) return true;
            return false;
        },
        15s))
        << nw.log();
    EXPECT_FALSE(nw.logContains("weiterer Start übergibt")) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
