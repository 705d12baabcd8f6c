#pragma once
// What a pen stroke fixes at its pen-down, kept in one object so that the pen-down and the pen-up
// each reset all of it at once and nothing of one stroke leaks into the next: whether the stroke
// began over one of the program's own windows, who owns it, whether its owner took the pen-down,
// the grid stroke it may have started, and what the application behind the overlay has received
// of it. A new piece of per-stroke state belongs in `Values`, where both resets reach it without
// further code.
//
// One owner per stroke. The pen-down decides, once, who handles the stroke: a pen-down over one of
// the program's windows belongs to that window; one that the frame takes (a handle, or any press
// while a frame draw is armed) to the frame; otherwise to the ruler when only the rulers are on,
// to the perspective tool when only it is on, else to nobody. With both families on, a press that
// goes to one of the perspective tool's points (or a point being placed or carried) is the
// perspective tool's, one the ruler takes for its own points the ruler's, and any other stroke
// belongs to both (`guides`): the ruler and then the perspective tool rewrite each of its events.
// Only the owner sees the drags and the pen-up, so no tool rewrites an event that another one
// already took for a point.
//
// Whole presses only. Tools hold strokes back, take presses for their handles and post presses of
// their own, so what leaves the tap is reconciled with what the application has received so far:
// it gets a press, drags and one release, or none of them - never a drag or a release without a
// press, nor a press that is never released. On this desktop a lone press is a pen touch, a mark
// in the user's artwork.
//
// A stroke runs from a left mouse down to the next left mouse up. The power may come on in the
// middle of one, so a drag can arrive without a pen-down: it meets the state between strokes
// (not over a window, no owner, no grid stroke), which treats it as an ordinary stroke and
// leaves its events alone (the application had the press).
//
// Main thread only. The take-over decision lives in the engine state's gate flags, which mirror it
// into the proxy's gate state for the HID forwarding thread; the grid stroke likewise.
#include <cstdint>

#include "platform/Geometry.h"

namespace nw::platform {
class Event;
}

namespace nw {

class AlgorithmState;

// `guides`: the ruler and then the perspective tool, on the same event.
enum class StrokeOwner { none, panel, frame, ruler, perspective, guides };

// Which handler of a stroke an event leaves.
enum class StrokePhase { down, drag, up };

class StrokeState final {
public:
    explicit StrokeState(AlgorithmState& algorithm) : algorithm_(&algorithm) {}
    StrokeState(const StrokeState&) = delete;
    StrokeState& operator=(const StrokeState&) = delete;

    // Pen-down: forgets whatever the previous stroke left and starts this one, over one of the
    // program's own windows or not. `syntheticPresses` is the count of presses the guide tools
    // have posted so far (see settle). The grid stroke, if any, is started afterwards by the caller.
    void begin(bool overPanel, std::uint64_t syntheticPresses = 0);
    // Who handles the rest of the stroke; set once, at the pen-down.
    void setOwner(StrokeOwner owner) { values_.owner = owner; }
    // The frame or a guide tool took the pen-down for a handle (true) or left it a stroke (false).
    void setOverIndicator(bool taken);
    // Makes `event`, about to leave the tap, agree with what the application has received of the
    // stroke (presses the tools posted since the last call, counted by `syntheticPresses`, reach
    // it ahead of the event): a drag without an open press becomes a pointer move, and so does a
    // press while one is open on the pen-up; a pen-up releases an open press and is a pointer move
    // otherwise; a pointer move in the middle of an open press stays a drag. Nothing for a stroke
    // whose pen-down was not seen.
    void settle(platform::Event& event, StrokePhase phase, std::uint64_t syntheticPresses);
    // Pen-up: back to the state between strokes, the grid stroke and the proxy's mirror included.
    void end();
    // The stroke leaves the filtering in its middle (the power went off, the application filter
    // or a replay took over): what the application has open is released by `event` (a drag or the
    // pen-up of this stroke), which becomes a pointer move when nothing is open; the rest of the
    // stroke reaches the application as pointer moves. The pen-up ends the stroke. Answers whether
    // the stroke had not been cut off before (its tools' gesture ends here).
    bool cutOff(platform::Event& event, StrokePhase phase);
    // The same without an event of the stroke: the caller releases the open press itself (at
    // lastLocation()).
    void cutOff();
    bool isCutOff() const { return values_.cutOff; }
    // Where the last event of the stroke that left the tap was (global display coordinates).
    platform::Point lastLocation() const { return values_.lastLocation; }

    // Between a pen-down and its pen-up.
    bool active() const { return values_.active; }
    bool overPanel() const { return values_.overPanel; }
    StrokeOwner owner() const { return values_.owner; }
    bool overIndicator() const;
    // The stroke's events are smoothed, snapped and recorded.
    bool isFiltered() const { return !values_.overPanel && !overIndicator(); }
    // The application has received a press of this stroke and not yet its release.
    bool applicationPressOpen() const { return values_.pressOpen; }

private:
    // Everything a stroke fixes, at its value between strokes (the take-over flag apart, which the
    // gate flags keep).
    struct Values {
        bool active = false;
        bool overPanel = false;
        StrokeOwner owner = StrokeOwner::none;
        bool pressOpen = false;
        bool cutOff = false;
        platform::Point lastLocation{0, 0};
        std::uint64_t syntheticPressesSeen = 0;
    };

    void clear();

    AlgorithmState* algorithm_;
    Values values_;
};

}  // namespace nw
