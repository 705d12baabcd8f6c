#pragma once
// Keys that come faster than any keyboard types them (another program floods the X server with
// faked key events) are dropped before Qt turns each into an event for our windows: handled one by
// one they would keep the main loop busy for as long as the flood lasts and after, so that the pen,
// the timers and the end of the program wait behind them. A budget of key presses refills with
// the keys' own server time: bursts of a fast typist, auto-repeat and a barcode scanner pass
// whole; beyond it presses are dropped, and each release goes with its press (a key let go is
// never kept down). The first drop of a flood is logged.
#include <cstdint>
#include <array>

namespace nw::platform {

class KeyFloodGuard {
public:
    static constexpr double kPressesPerSecond = 200;
    static constexpr double kBurst = 100;

    // True when the key event is to be handled; times in the X server's milliseconds.
    bool admitPress(std::uint8_t keycode, std::uint32_t serverTimeMs);
    bool admitRelease(std::uint8_t keycode);
    std::uint64_t dropped() const { return dropped_; }

    // Puts the guard before Qt on the X connection of the windows (once; nothing off X11).
    static void install();

private:
    double budget_ = kBurst;
    std::uint32_t lastTime_ = 0;
    bool started_ = false;
    std::uint32_t lastDrop_ = 0;
    std::uint64_t dropped_ = 0;
    std::array<bool, 256> admittedDown_{};
};

}  // namespace nw::platform
