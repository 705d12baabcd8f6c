#pragma once
// What the main thread tells the proxy pipeline on the HID forwarding thread: whether processing
// is on, whether the frontmost application is filtered out, whether a grid stroke or a stroke over
// an on-screen indicator is running, and where the program's own windows are.
//
// Every field is guarded by `lock`. Writers on the main thread hold it for one field at a time
// (the window-frame feed sets `windowFrames` and `primaryScreenHeight` under one hold) and never
// together with another lock. The pipeline reads through the gate tests below while it holds its
// own lock, so the order is always pipeline lock, then gate-state lock.
//
// Header-only, and kept with the engine: the engine's runtime state writes the flags (through
// GateFlags), the HID proxy above it reads them.
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Geometry.h"

namespace nw {

class ProxyGateState {
public:
    // The single instance, created on first use and never released.
    static ProxyGateState& shared() {
        static ProxyGateState* instance = new ProxyGateState();
        return *instance;
    }

    ProxyGateState() = default;
    ProxyGateState(const ProxyGateState&) = delete;
    ProxyGateState& operator=(const ProxyGateState&) = delete;

    // Not recursive. Take it for each read or write of the fields below.
    std::mutex lock;

    bool tapEnabled = true;            // the program's processing is switched on
    bool appSuspended = false;         // the frontmost application is excluded by the app filter
    bool gridStrokeActive = false;     // the grid tool owns the position of the current stroke
    bool strokeOverIndicator = false;  // the current stroke began over an on-screen indicator
    // Frames of the program's visible windows, in window coordinates (origin bottom-left of the
    // primary screen, y up).
    std::vector<platform::Rect> windowFrames;
    double primaryScreenHeight = 0;  // flips y between display and window coordinates

    // Writes one flag under the lock.
    void setFlag(bool ProxyGateState::*field, bool value) {
        std::lock_guard guard(lock);
        this->*field = value;
    }
    bool flag(bool ProxyGateState::*field) {
        std::lock_guard guard(lock);
        return this->*field;
    }

    // The window-frame feed: both fields under one hold of the lock.
    void setWindowFrames(std::vector<platform::Rect> frames, double screenHeight) {
        std::lock_guard guard(lock);
        windowFrames = std::move(frames);
        primaryScreenHeight = screenHeight;
    }

    // True when the point (global display coordinates: origin top-left of the primary display,
    // y down) lies in one of the window frames. Edges follow the rectangle rule: left and
    // bottom inside, right and top outside.
    bool isOverAppWindow(double x, double y) {
        std::lock_guard guard(lock);
        const platform::Point p(x, primaryScreenHeight - y);
        for (const auto& frame : windowFrames)
            if (frame.contains(p)) return true;
        return false;
    }

    // The gates. Each answers true when filtering may go on.
    // At a stroke's first contact: false lets the whole stroke pass unfiltered.
    bool strokeGate(double x, double y) { return !isOverAppWindow(x, y); }
    // For each filtered report: false skips the position stage.
    bool positionGate() { return !flag(&ProxyGateState::gridStrokeActive); }
    // At a stroke's first contact: false lets the whole stroke pass unfiltered.
    bool activeGate() {
        std::lock_guard guard(lock);
        return tapEnabled && !appSuspended;
    }
    // For each later report in contact: false lets the rest of the stroke pass unfiltered.
    bool strokeBypassGate() { return !flag(&ProxyGateState::strokeOverIndicator); }
};

}  // namespace nw
