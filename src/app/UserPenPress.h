#pragma once
// What the applications hold of the user's own pen, whichever way its left-button events leave the
// tap (filtered, passed on unfiltered while the power is off or the application filter suspends
// the pen, over the program's own windows), so that a replay or a stamp and the pen never give
// them overlapping presses.
//
// A replay takes the applications' button for as long as it runs. A press of the pen that it finds
// open is released before the replay's first press, and the rest of that stroke is silent; a press
// of the pen that arrives while a replay runs is swallowed, its stroke silent too (the press that
// places a stamp included: it is the stamp's, not the application's). While the replay runs the
// tap drops a silent stroke's events; once it is over they reach the applications as pointer moves
// up to the stroke's pen-up. What the applications get of the pen and of the replay is therefore a
// run of whole press-drag-release sequences that never overlap, in every order of the two.
//
// Main thread only; a few flags, constant work per event.
#include <optional>

#include "platform/Geometry.h"
#include "platform/input/Event.h"

namespace nw {

class UserPenPress final {
public:
    // A left-mouse event of the user's pen arrives at the tap (down, dragged or up); a pen-down
    // starts a stroke that is not silent.
    void arrive(platform::EventType type);
    // The same event as it leaves the tap, `out` (nullptr: swallowed), answered as it is to be
    // passed on: a silent stroke's button events become pointer moves; a pen-down while a replay
    // runs is swallowed and silences its stroke. Notes what the applications now hold.
    platform::Event* leave(platform::EventType arrived, platform::Event* out, bool replaying);
    // A replay is about to press. When a stroke of the pen is under way it falls silent, and when
    // the applications hold its press, answers where to release it (they no longer hold it then).
    std::optional<platform::Point> yieldToReplay();

    // The pen is down in a stroke the applications are not to hear of any more.
    bool isSilent() const { return silent_; }
    // The applications hold a press of the pen.
    bool applicationPressOpen() const { return open_; }

private:
    bool down_ = false;
    bool silent_ = false;
    bool open_ = false;
    platform::Point last_{0, 0};
};

}  // namespace nw
