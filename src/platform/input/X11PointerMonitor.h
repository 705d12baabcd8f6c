#pragma once
// The pointer of the whole X desktop, watched without taking anything from it: a mouse the program
// does not read moves the pointer over other programs' windows, and what follows the pointer
// between strokes (a ruler's anchor, a vanishing point being placed, the stamp's preview, the
// screen the guides cover) has to follow it too.
//
// The X server's raw motion events (XInput 2 on the root window, whatever window is under the
// pointer, and while another program grabs the pointer) only say that the pointer moved; the monitor then reads where it
// is, at most once per kInterval while it moves (the socket is left alone in between, so a
// 1000 Hz mouse wakes the program no more than a display does), and hands on its place in
// root-window pixels once it lies still or the interval has passed, while no button is held; a
// drag's end (the release of a button, no motion after it) is read too: at the release, or, where
// the release is not heard (a drag in a window of a program that grabs the mouse itself for it, the
// program's own among them), within kHeldInterval of it, the pointer being looked at that often
// while a button is held. At rest nothing is read. A press of the left button (its raw event) is handed on with the
// pointer's place as the monitor reads the press, which the press's program takes meanwhile.
//
// The raw motion is asked for device by device: of every pointer that moves the desktop's pointer
// but the program's own (the pen it writes for other applications, and the clones of a tablet it
// publishes), followed as devices come and go. The program's pen moves the desktop's pointer at
// the tablet's rate while a stroke is drawn, and what the monitor would read then is set aside
// anyway (the pen's own events say where it is): its moves do not wake the monitor at all.
//
// libX11 and libXi are loaded at run time: where they or XInput 2 are missing the program runs
// without the desktop's pointer, and says so once in the log. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <string_view>

#include "platform/Geometry.h"

namespace nw::platform {

class X11PointerMonitor {
public:
    // Where the pointer is, in root-window pixels.
    using Deliver = std::function<void(Point pixel)>;
    // A press of the left button, where the pointer is (root-window pixels), and its X server
    // time (ms): it went to whichever program is under the pointer. A raw press carries no place:
    // the pointer is looked at once the press is read, and a press the pointer has moved on from
    // before that look (a click followed at once by a move, read late by a busy program) comes
    // without one.
    using Pressed = std::function<void(std::optional<Point> pixel, std::uint64_t time)>;
    // Seconds between two readings of the pointer while it moves.
    static constexpr double kInterval = 1.0 / 60;
    // Seconds between two looks at the pointer while a button is held, whether it moves or not.
    static constexpr double kHeldInterval = 0.1;

    // Nothing when there is no X display ($DISPLAY), no Qt application, no libX11/libXi, or the
    // server lacks XInput 2; the reason is logged.
    static std::unique_ptr<X11PointerMonitor> open(Deliver deliver, Pressed pressed = {});
    ~X11PointerMonitor();
    X11PointerMonitor(const X11PointerMonitor&) = delete;
    X11PointerMonitor& operator=(const X11PointerMonitor&) = delete;

    // The events taken from the X server since the monitor opened (motion and device changes).
    std::uint64_t eventsRead() const;
    // Called once presses have been read, just before the pointer is looked at for them: tests
    // move the pointer there, as a mouse does while a busy program has yet to look.
    void setBeforePressLook(std::function<void()> hook);

    // Whether an input device the X server names so, whose kernel node has this physical path
    // (empty when unknown), is one of the program's own: its virtual pen under any name a driver
    // derives from it, or a clone of a tablet.
    static bool isProgramsOwnDevice(std::string_view name, std::string_view physicalPath);
    // The physical path of an evdev node as the kernel gives it in `sysfs` ("/dev/input/event7":
    // class/input/event7/device/phys); empty for anything but an event node's path, or unreadable.
    static std::string physicalPathOfNode(std::string_view deviceNode, const std::string& sysfs = "/sys");

    struct Impl;

private:
    explicit X11PointerMonitor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace nw::platform
