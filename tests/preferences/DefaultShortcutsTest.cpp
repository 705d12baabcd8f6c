#include "preferences/DefaultShortcuts.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/Shortcuts.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::KeyCombination;

// A default is offered only where its combination is free: a combination the user gave another
// shortcut keeps doing that one thing, and the defaults version still moves on.
TEST(DefaultShortcutsTest, ADefaultTheUserGaveAnotherShortcutIsNotOffered) {
    const KeyCombination power{4, 0x1A0000}, hiding{4, 0x1C0000};
    const struct {
        const char* taken;  // the name the user recorded the combination for
        KeyCombination combination;
        std::optional<KeyCombination> expectPower, expectHiding;
    } cases[] = {
        {"toggleGrid", hiding, power, std::nullopt},
        {"presetUp", power, std::nullopt, hiding},
        {"toggleFrame", KeyCombination{5, 0x1C0000}, power, hiding},  // another key: both offered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken);
        test::TempDefaults scoped;
        auto& d = platform::UserDefaults::standard();
        platform::EventSystem events;
        platform::Shortcuts shortcuts(events, d);
        platform::LogCapture capture;
        ASSERT_TRUE(shortcuts.setCombination(c.taken, c.combination.keyCode, c.combination.modifiers));

        installDefaultShortcuts(d, shortcuts);

        EXPECT_EQ(shortcuts.combination("togglePower"), c.expectPower);
        EXPECT_EQ(shortcuts.combination("toggleHiding"), c.expectHiding);
        EXPECT_EQ(shortcuts.combination(c.taken), c.combination);
        EXPECT_EQ(d.integerForKey("shortcutDefaultsVersion"), kShortcutDefaultsVersion);
        const bool skipped = !c.expectPower || !c.expectHiding;
        EXPECT_EQ(capture.contains("[Shortcuts] Default " + c.combination.description() + " not offered"), skipped);
    }
}

}  // namespace
}  // namespace nw
