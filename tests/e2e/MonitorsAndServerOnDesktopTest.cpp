// Monitors added and removed while a two-point perspective's 360 rays show on a desktop without a
// compositing manager: the program and the X server go on answering. Each change lays the guides
// out for the new screens; while they were cut to their drawing, the X server took 18 to 20 s for
// every monitor added or removed.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

using namespace std::chrono_literals;

class MonitorsAndServer : public DesktopTest {};

TEST_F(MonitorsAndServer, KeepAnsweringWhileMonitorsComeAndGoAt360RaysWithoutCompositor) {
    startDesktop({.compositor = false, .screen = QSize(1600, 900)});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("perspectiveToggle", true);
        d.setInteger("perspectiveToolType", 2);
        d.setInteger("perspectiveRayAmount", 360);
        d.setBool("showHelperLines", true);
        RulerPointList points;
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_shared<RulerPoint>();
            p->position = {250.0 + 900 * i, 300.0 + 150 * i};
            p->state = RulerPoint::State::Locked;
            points.push_back(p);
        }
        d.set("perspectiveTwoPointData", archiveSetting(points));
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"--setmonitor", "NW-A", "784/207x900/238+0+0", "screen"},
          std::vector<std::string>{"--setmonitor", "NW-B", "816/215x900/238+784+0", "none"},
          std::vector<std::string>{"--delmonitor", "NW-B"}, std::vector<std::string>{"--delmonitor", "NW-A"}}) {
        std::vector<std::string> argv{findProgram("xrandr")};
        argv.insert(argv.end(), change.begin(), change.end());
        ChildProcess xrandr({argv, session().environment(), (session().folder() / "xrandr.log").string()});
        ASSERT_TRUE(xrandr.waitForExit(10s)) << change[0] << " " << change[1];
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(x().roundTripWith(panel->id, 30s)) << change[0] << " " << change[1];
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::cout << change[0] << " " << change[1] << ": answered after " << ms.count() << " ms" << std::endl;
        // A few tens of milliseconds on a quiet machine; the bound leaves room for a loaded one.
        EXPECT_LT(ms, 1500ms) << change[0] << " " << change[1];
    }
    EXPECT_TRUE(nw.quit());
}

}  // namespace
}  // namespace nw::e2e
