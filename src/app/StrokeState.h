#pragma once
// What a pen stroke fixes at its pen-down, kept in one object so that the pen-down and the pen-up
// each reset all of it at once and nothing of one stroke leaks into the next: whether the stroke
// began over one of the program's own windows, whether the frame or a guide tool took its pen-down,
// and the grid stroke it may have started. A new piece of per-stroke state belongs in `Values`,
// where both resets reach it without further code.
//
// A stroke runs from a left mouse down to the next left mouse up. The power may come on in the
// middle of one, so a drag can arrive without a pen-down: it meets the state between strokes
// (not over a window, not taken over, no grid stroke), which treats it as an ordinary stroke.
//
// Main thread only. The take-over decision lives in the engine state's gate flags, which mirror it
// into the proxy's gate state for the HID forwarding thread; the grid stroke likewise.

namespace nw {

class AlgorithmState;

class StrokeState final {
public:
    explicit StrokeState(AlgorithmState& algorithm) : algorithm_(&algorithm) {}
    StrokeState(const StrokeState&) = delete;
    StrokeState& operator=(const StrokeState&) = delete;

    // Pen-down: forgets whatever the previous stroke left and starts this one, over one of the
    // program's own windows or not. The grid stroke, if any, is started afterwards by the caller.
    void begin(bool overPanel);
    // The frame or a guide tool took the pen-down for a handle (true) or left it a stroke (false).
    void setOverIndicator(bool taken);
    // Pen-up: back to the state between strokes, the grid stroke and the proxy's mirror included.
    void end();

    // Between a pen-down and its pen-up.
    bool active() const { return values_.active; }
    bool overPanel() const { return values_.overPanel; }
    bool overIndicator() const;
    // The stroke's events are smoothed, snapped and recorded.
    bool isFiltered() const { return !values_.overPanel && !overIndicator(); }

private:
    // Everything a stroke fixes, at its value between strokes (the take-over flag apart, which the
    // gate flags keep).
    struct Values {
        bool active = false;
        bool overPanel = false;
    };

    void clear();

    AlgorithmState* algorithm_;
    Values values_;
};

}  // namespace nw
