#pragma once
// Control and Super combinations on a keyboard that types another script only (a Russian layout
// without a Latin one beside it): Qt names such a key by its own letter, so Ctrl+C, Ctrl+V, Ctrl+A,
// Ctrl+Z in the text fields and Ctrl+W on the preferences did nothing there. As other desktops do,
// the key in the place of C is C for them: a key press whose key is a letter of another script,
// with Control or Super held, reaches the widgets as the key a US keyboard has in that place.
// Latin layouts keep their letters (Ctrl+Z on a German keyboard is the key labelled Z), and where
// the keymap has a Latin layout beside the other one Qt already takes that layout's letter.
namespace nw::platform {

class LatinCommandKeys {
public:
    // The Qt key a key press stands for: for a letter of another script with Control or Super
    // (Qt's Meta) held, the US key at the place of the X key code; 0 where the key stays as it is.
    static int latinKey(int qtKey, int qtModifiers, unsigned x11Keycode);

    // Puts the renaming before every other handler of the application's key presses (once; X11 only).
    static void install();
};

}  // namespace nw::platform
