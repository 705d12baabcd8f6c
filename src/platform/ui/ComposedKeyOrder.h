#pragma once
// A character composed of several keys (a dead key and a letter, a sequence of the Compose key)
// comes after the keys typed before it. Qt hands the keys of our windows to the widgets from a
// queue of its own, on a later turn of the main loop, but its compose input context hands the
// composed character on at once, while it reads the key that ends the sequence: typed fast, or
// while the main loop was busy, "é€" and then "^e" on a French keyboard arrived as "êé€". So before
// Qt reads the press of a key that can begin a sequence (it gives a dead key or the Compose key
// at some level of the layout), the keys read before it are handed to the widgets.
#include <array>
#include <cstdint>
#include <vector>

namespace nw::platform {

class ComposedKeyOrder {
public:
    // Whether an X key symbol begins a compose sequence: a dead key or Multi_key (Compose).
    static bool beginsSequence(std::uint32_t keysym);
    // The X key codes whose keys can begin one, from the server's keyboard mapping (`perKeycode`
    // symbols for each key code from `firstKeycode`).
    static std::array<bool, 256> sequenceKeys(const std::vector<std::uint32_t>& keysyms, int perKeycode,
                                              unsigned firstKeycode);

    // Puts the ordering before Qt on the X connection of the windows (once; nothing off X11), and
    // gives up a sequence left unfinished when the keyboard moves to another field or window.
    static void install();
};

}  // namespace nw::platform
