#pragma once
// The keyboard of the whole X desktop, watched without taking anything from it: the X server's raw
// key events (XInput 2.2 on the root window, which come whatever window has the keyboard and
// whatever is grabbed) and the modifier state of XKB. Nothing is grabbed, nothing is selected on
// another program's window, so every program keeps receiving its keys.
//
// Each press and release comes out as a key event in the platform's numbering: key-down and key-up
// for ordinary keys (a press of a key already down is marked as auto-repeat), flags-changed for the
// modifier keys, and flags-changed with key code 0xFFFF when only XKB's state moved (Caps Lock, a
// latched modifier). The flags map X's modifiers as the shortcut labels read them: Shift is Shift,
// Control is Ctrl, Option is Alt (Mod1), Command is Super (Mod4), Caps Lock is Lock. A modifier key
// is what the layout makes it, wherever it sits: AltGr is none of these, and with Alt and Super
// swapped the key in Alt's place is Super.
//
// libX11 and libXi are loaded at run time: where they, XInput 2.2 or XKB are missing the program
// runs without the desktop's key state, and says so once in the log. Main thread only (the
// connection is watched by Qt's event loop).
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/input/Event.h"

namespace nw::platform {

class EventSystem;

class X11KeyMonitor {
public:
    using Deliver = std::function<void(const Event&)>;

    // Nothing when there is no X display ($DISPLAY), no Qt application, no libX11/libXi, or the
    // server lacks XInput 2.2 or XKB; the reason is logged. In a Wayland session
    // (WAYLAND_DISPLAY) the log says once that the desktop's keys are seen only while a window of
    // an X11 program has the keyboard (Xwayland tells its clients nothing else).
    static std::unique_ptr<X11KeyMonitor> open(Deliver deliver);
    // The monitor that feeds the event system's key state, flags and global monitors
    // (EventSystem::postObservedKey). It also reads what the server already sent before each
    // pointer or tablet event a device posts (EventSystem::setObservedKeyReader), so that a key
    // pressed before the pen came down goes with the pen's events however late the main loop
    // wakes the monitor.
    static std::unique_ptr<X11KeyMonitor> open(EventSystem& system);
    ~X11KeyMonitor();
    X11KeyMonitor(const X11KeyMonitor&) = delete;
    X11KeyMonitor& operator=(const X11KeyMonitor&) = delete;

    // The modifier flags as last reported (with the side-specific bits of the held keys).
    EventFlags flags() const;

    struct Impl;

private:
    explicit X11KeyMonitor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace nw::platform
