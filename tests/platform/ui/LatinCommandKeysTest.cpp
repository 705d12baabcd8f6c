// Which key presses reach the widgets as the US key in their place: letters of another script
// with Control or Super held; Latin letters, keys without those modifiers and keys without a
// place stay as they are.
#include "platform/ui/LatinCommandKeys.h"

#include <gtest/gtest.h>

#include <Qt>

namespace nw::platform {
namespace {

struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    unsigned x11Keycode;
    int expected;
};

TEST(LatinCommandKeysTest, LettersOfAnotherScriptWithControlOrSuperBecomeTheUsKeyInTheirPlace) {
    const Case cases[] = {
        {"Ctrl + the Russian С on the C key", 0x0421, Qt::ControlModifier, 54, Qt::Key_C},
        {"Ctrl+Shift + the Russian Ф on the A key", 0x0424, Qt::ControlModifier | Qt::ShiftModifier, 38, Qt::Key_A},
        {"Super + the Russian Ц on the W key", 0x0426, Qt::MetaModifier, 25, Qt::Key_W},
        {"Ctrl + the Russian Б on the comma key", 0x0411, Qt::ControlModifier, 59, Qt::Key_Comma},
        {"Ctrl + the Greek Σ on the S key", 0x03a3, Qt::ControlModifier, 39, Qt::Key_S},
        {"the Russian С alone types", 0x0421, Qt::NoModifier, 54, 0},
        {"Alt + the Russian С stays", 0x0421, Qt::AltModifier, 54, 0},
        {"Ctrl + a Latin letter elsewhere (French A on the Q key)", Qt::Key_A, Qt::ControlModifier, 24, 0},
        {"Ctrl + the German Ü stays", Qt::Key_Udiaeresis, Qt::ControlModifier, 34, 0},
        {"Ctrl + F5 stays", Qt::Key_F5, Qt::ControlModifier, 71, 0},
        {"a key without a place here", 0x0421, Qt::ControlModifier, 255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LatinCommandKeys::latinKey(c.key, c.modifiers.toInt(), c.x11Keycode), c.expected) << c.name;
}

}  // namespace
}  // namespace nw::platform
