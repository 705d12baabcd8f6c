// The Shortcuts tab on a real X server (Xvfb): a combination another program holds shows as a
// conflict in its recorder and above the cards, and goes once the program lets it go and the
// retry takes it. The other program is a second shortcut component with its own X connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/input/EventSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/ShortcutRecorder.h"
#include "preferences/V4PrefsShortcutsView.h"
#include "preferences/support/PrefsFixture.h"
#include "support/PrivateXServer.h"

namespace nw {
namespace {

namespace EventFlag = platform::EventFlag;
using platform::Shortcuts;

class ShortcutConflictTest : public test::PrefsFixture {};

TEST_F(ShortcutConflictTest, AHeldCombinationShowsInItsRecorderUntilTheRetryTakesIt) {
    test::PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    std::optional<std::string> savedDisplay;
    if (const char* d = std::getenv("DISPLAY")) savedDisplay = d;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    {
        platform::EventSystem otherSystem, ownSystem;
        auto other = std::make_unique<Shortcuts>(otherSystem, platform::UserDefaults::domain("org.example.other"), true);
        if (!other->usesX11()) GTEST_SKIP() << "no connection to " << server.display();
        other->setCombination("grab", platform::KeyCode::G, EventFlag::Control | EventFlag::Option);
        other->onKeyUp("grab", [] {});

        Shortcuts shortcuts(ownSystem, defaults(), true);
        shortcuts.setCombination("toggleGrid", platform::KeyCode::G, EventFlag::Control | EventFlag::Option);
        shortcuts.setCombination("togglePower", platform::KeyCode::H, EventFlag::Control | EventFlag::Option);
        shortcuts.onKeyUp("toggleGrid", [] {});
        shortcuts.onKeyUp("togglePower", [] {});
        V4PrefsShortcutsView tab(shortcuts);

        EXPECT_EQ(tab.recorder("toggleGrid")->warningText(), "held by another program");
        EXPECT_EQ(tab.recorder("togglePower")->warningText(), "");
        EXPECT_EQ(tab.statusText(), "Ctrl+Alt+G (Grid) is held by another program; Nibwise takes it as soon as it is free.");

        other.reset();  // the other program ends; X tells nobody
        // The server lets the combination go once it has read the other connection's end, which
        // may come after a retry: the retries go on until one takes it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            time.advance(Shortcuts::kGrabRetrySeconds);
            platform::MainQueue::drain();
            if (tab.recorder("toggleGrid")->warningText().empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(tab.recorder("toggleGrid")->warningText(), "");
        EXPECT_EQ(tab.statusText(), "");
    }
    if (savedDisplay) ::setenv("DISPLAY", savedDisplay->c_str(), 1);
    else ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace nw
