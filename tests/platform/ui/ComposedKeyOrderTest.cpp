// The keys that can begin a compose sequence, read from a keyboard mapping: a dead key or the
// Compose key in any column (AltGr's levels included), each key code in its place.
#include "platform/ui/ComposedKeyOrder.h"

#include <gtest/gtest.h>

namespace nw::platform {
namespace {

TEST(ComposedKeyOrderTest, AKeyBeginsASequenceWhereAnyOfItsSymbolsIsADeadKeyOrCompose) {
    constexpr std::uint32_t kDeadCircumflex = 0xfe52, kDeadDiaeresis = 0xfe57, kDeadAcute = 0xfe51,
                            kMultiKey = 0xff20, kAltGr = 0xfe03, kEuro = 0x20ac;
    // Four symbols a key, from key code 8: an ordinary key, the French ^ key, AltGr, a key with a
    // dead key on its third level only, the right Alt set to Compose.
    const std::vector<std::uint32_t> mapping = {
        'e', 'E', kEuro, 0,                      // 8
        kDeadCircumflex, kDeadDiaeresis, 0, 0,   // 9
        kAltGr, 0, 0, 0,                         // 10
        ';', ':', kDeadAcute, 0,                 // 11
        kMultiKey, 0, 0, 0,                      // 12
    };
    const auto keys = ComposedKeyOrder::sequenceKeys(mapping, 4, 8);
    for (unsigned keycode = 0; keycode < keys.size(); ++keycode) {
        const bool begins = keycode == 9 || keycode == 11 || keycode == 12;
        EXPECT_EQ(keys[keycode], begins) << "key code " << keycode;
    }
    EXPECT_EQ(ComposedKeyOrder::sequenceKeys(mapping, 0, 8), (std::array<bool, 256>{})) << "no symbols a key";
}

}  // namespace
}  // namespace nw::platform
