#pragma once
// The pointer of the whole X desktop, watched without taking anything from it: a mouse the program
// does not read moves the pointer over other programs' windows, and what follows the pointer
// between strokes (a ruler's anchor, a vanishing point being placed, the stamp's preview, the
// screen the guides cover) has to follow it too.
//
// The X server's raw motion events (XInput 2 on the root window, whatever window is under the
// pointer and whatever is grabbed) only say that the pointer moved; the monitor then reads where it
// is, at most once per kInterval while it moves (the socket is left alone in between, so a
// 1000 Hz mouse wakes the program no more than a display does), and hands on its place in
// root-window pixels once it lies still or the interval has passed, while no button is held.
// At rest nothing is read.
//
// libX11 and libXi are loaded at run time: where they or XInput 2 are missing the program runs
// without the desktop's pointer, and says so once in the log. Main thread only.
#include <functional>
#include <memory>

#include "platform/Geometry.h"

namespace nw::platform {

class X11PointerMonitor {
public:
    // Where the pointer is, in root-window pixels.
    using Deliver = std::function<void(Point pixel)>;
    // Seconds between two readings of the pointer while it moves.
    static constexpr double kInterval = 1.0 / 60;

    // Nothing when there is no X display ($DISPLAY), no Qt application, no libX11/libXi, or the
    // server lacks XInput 2; the reason is logged.
    static std::unique_ptr<X11PointerMonitor> open(Deliver deliver);
    ~X11PointerMonitor();
    X11PointerMonitor(const X11PointerMonitor&) = delete;
    X11PointerMonitor& operator=(const X11PointerMonitor&) = delete;

    struct Impl;

private:
    explicit X11PointerMonitor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace nw::platform
