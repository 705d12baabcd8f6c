// The program ending while the pen is pressed, every way it can end on a desktop: the applications
// get the pen's release before it goes, not a button left held. The simulated tablet's pen rests
// pressed mid-stroke; the program's last words say what the applications got and whether the last
// of it left the left button down ("linke Taste gedrückt" / "oben").
// The tablet going away mid-stroke cannot be staged with the simulated tablet: the tablet readers'
// unit cases cover it (EvdevInputBackendTest, EventSystemTest).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

enum class Way { quitButton, sigterm, sigint, sighup, serverGone };

struct Case {
    const char* name;
    Way way;
};

class PenHeldAtTheEnd : public DesktopTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override {
        // A program started again by the restart is not the case's child: it is ended before the desktop.
        if (session_ && session().ready())
            for (const auto& [pid, args] : nibwiseProcessesOnDisplay(session().display())) ::kill(pid, SIGTERM);
        DesktopTest::TearDown();
    }
};

TEST_P(PenHeldAtTheEnd, ReleasesTheButtonTheApplicationsHold) {
    const Way way = GetParam().way;
    startDesktop({.compositor = false, .screen = QSize(1280, 1000)});
    const std::string trigger = (session().folder() / "pen-hold").string();
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    });
    options.arguments = {"--input=simulated:hold=400,300,700,360," + trigger};
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    waitForStillScreen(panel->geometry, 300ms, 10s, "panel");

    // The pen presses, draws and rests pressed.
    {
        std::FILE* file = std::fopen(trigger.c_str(), "w");
        ASSERT_TRUE(file);
        std::fclose(file);
    }
    ASSERT_TRUE(x().waitUntil([&] { return std::filesystem::exists(trigger + ".done"); }, 10s)) << "the pen did not press";

    const auto ended = [&] { return !nw.running(); };
    switch (way) {
    case Way::quitButton:
        x().click(panel->geometry.topLeft() + QPoint(panel->geometry.width() - 22, 22));
        ASSERT_TRUE(x().waitUntil(ended, 15s)) << "the quit button did not end the program\n" << nw.log();
        EXPECT_EQ(nw.exitStatus(), 0);
        break;
    case Way::sigterm: ASSERT_TRUE(nw.quit(10s, SIGTERM)) << nw.log(); break;
    case Way::sigint: ASSERT_TRUE(nw.quit(10s, SIGINT)) << nw.log(); break;
    case Way::sighup: ASSERT_TRUE(nw.quit(10s, SIGHUP)) << nw.log(); break;
    case Way::serverGone:
        session().endServer();
        for (int i = 0; i < 100 && !ended(); ++i) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(ended()) << "the program hangs without its X server\n" << nw.log();
        EXPECT_LT(nw.exitStatus().value_or(255), 128) << "ended by a signal\n" << nw.log();
        break;
    }

    const std::string log = nw.log();
    const auto end = log.rfind("Striche verarbeitet, ");
    ASSERT_NE(end, std::string::npos) << "no last words\n" << log;
    EXPECT_NE(log.find("linke Taste oben", end), std::string::npos) << "the applications were left with the button held\n"
                                                                   << log;
    EXPECT_NE(log.find("der Anwendungen losgelassen"), std::string::npos)
        << "the pen was not pressed when the program ended: the case tests nothing\n"
        << log;
}

INSTANTIATE_TEST_SUITE_P(Desktop, PenHeldAtTheEnd,
                         ::testing::Values(Case{"QuitButton", Way::quitButton}, Case{"SIGTERM", Way::sigterm},
                                           Case{"SIGINT", Way::sigint}, Case{"SIGHUP", Way::sighup},
                                           Case{"XServerGone", Way::serverGone}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
