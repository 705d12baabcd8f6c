// Desktop services on a real X desktop: a global shortcut whose combination another program holds
// when nibwise starts is taken once that program lets it go, and then fires from another
// program's window; the key never reaches that window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "e2e/support/DesktopTest.h"
#include "platform/KeyCodes.h"
#include "platform/PropertyList.h"

namespace nw::e2e {
namespace {

using DesktopServices = DesktopTest;

TEST_F(DesktopServices, AHeldShortcutIsTakenWhenLetGoAndFiresFromAnotherProgramsWindow) {
    startDesktop({.compositor = false});
    // Another client holds Ctrl+Alt+P, as an instance of a program that has not ended yet would.
    Display* holder = XOpenDisplay(session().display().c_str());
    ASSERT_NE(holder, nullptr);
    const Window root = DefaultRootWindow(holder);
    const KeyCode p = XKeysymToKeycode(holder, XK_p);
    XGrabKey(holder, p, ControlMask | Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(holder, False);

    NibwiseOptions o;
    o.defaults = [](platform::UserDefaults& d) {
        d.setBool("powerEnabled", false);
        d.setInteger("shortcutDefaultsVersion", 2);
        const auto modifiers = static_cast<std::int64_t>(platform::EventFlag::Control | platform::EventFlag::Option);
        d.set("GlobalShortcut_togglePower",
              platform::PropertyList(platform::PlistDictionary{{"keyCode", platform::PropertyList(std::int64_t{platform::KeyCode::P})},
                                                               {"modifierFlags", platform::PropertyList(modifiers)}}));
    };
    auto& nw = startNibwise(o);
    auto& other = startOtherProgram("Drawing", qRgb(0x33, 0x66, 0x99), QRect(300, 200, 500, 300));
    ASSERT_TRUE(nw.waitForLog("Ctrl+Alt+P h\u00e4lt ein anderes Programm")) << nw.log();

    XUngrabKey(holder, p, ControlMask | Mod1Mask, root);
    XSync(holder, False);
    ASSERT_TRUE(nw.waitForLog("Ctrl+Alt+P ist jetzt gegriffen", 15s)) << "retried within a few seconds\n" << nw.log();

    x().activate(other.window());
    x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s);
    x().pressKeys("ctrl+alt+p");
    x().sync();
    x().waitUntil([] { return false; }, 1500ms);  // the release reaches the program; it saves
    ASSERT_TRUE(nw.quit());
    EXPECT_TRUE(nw.storedDefaults().boolForKey("powerEnabled")) << "the power shortcut fired\n" << nw.log();
    EXPECT_EQ(other.typedText().find('p'), std::string::npos) << "the grabbed key went to the other program";
    XCloseDisplay(holder);
}

}  // namespace
}  // namespace nw::e2e
