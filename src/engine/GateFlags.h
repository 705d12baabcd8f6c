#pragma once
// The gate flags as the main thread keeps them: processing switched on, the frontmost
// application excluded by the application filter, a grid stroke running, the stroke begun over an
// on-screen indicator. The main thread reads its own copy without a lock; every write also
// mirrors the flag into the proxy's gate state, under that object's lock, so the HID forwarding
// thread sees the same. Nothing else writes those four fields of the gate state.
//
// Header-only, like ProxyGateState: the engine's runtime state owns the one instance.
#include "engine/ProxyGateState.h"

namespace nw {

class GateFlags {
public:
    explicit GateFlags(ProxyGateState& mirror = ProxyGateState::shared()) : mirror_(mirror) {}
    GateFlags(const GateFlags&) = delete;
    GateFlags& operator=(const GateFlags&) = delete;

    bool tapEnabled() const { return tapEnabled_; }
    bool appSuspended() const { return appSuspended_; }
    bool gridStrokeActive() const { return gridStrokeActive_; }
    bool strokeOverIndicator() const { return strokeOverIndicator_; }

    void setTapEnabled(bool on) { set(tapEnabled_, &ProxyGateState::tapEnabled, on); }
    void setAppSuspended(bool on) { set(appSuspended_, &ProxyGateState::appSuspended, on); }
    void setGridStrokeActive(bool on) { set(gridStrokeActive_, &ProxyGateState::gridStrokeActive, on); }
    void setStrokeOverIndicator(bool on) { set(strokeOverIndicator_, &ProxyGateState::strokeOverIndicator, on); }

    // Seeds the gate state with all four, one field per hold of its lock (the proxy wiring does
    // this when it installs the gates).
    void mirrorAll() {
        mirror_.setFlag(&ProxyGateState::tapEnabled, tapEnabled_);
        mirror_.setFlag(&ProxyGateState::appSuspended, appSuspended_);
        mirror_.setFlag(&ProxyGateState::gridStrokeActive, gridStrokeActive_);
        mirror_.setFlag(&ProxyGateState::strokeOverIndicator, strokeOverIndicator_);
    }

private:
    void set(bool& own, bool ProxyGateState::*field, bool on) {
        own = on;
        mirror_.setFlag(field, on);
    }

    ProxyGateState& mirror_;
    // Until the overlay controller loads its view, processing counts as off.
    bool tapEnabled_ = false;
    bool appSuspended_ = false;
    bool gridStrokeActive_ = false;
    bool strokeOverIndicator_ = false;
};

}  // namespace nw
