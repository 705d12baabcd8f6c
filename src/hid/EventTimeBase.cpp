/*
 * Converts a raw stamp to seconds and finds its unit by comparing the result with the receive
 * time. Detection tries the current unit under a wide window, then the other units under a narrow
 * one, and otherwise answers the receive time. Nothing is remembered here: a choice sticks only if
 * the caller passes the returned base back in as current.
 */
#include "hid/EventTimeBase.h"

#include <cmath>
#include <cstdio>

namespace nw {

std::optional<EventTimeBase> EventTimeBase::fromRaw(int raw) {
    // The two comparisons are enough only while the enumerators run without a gap from nanoseconds
    // to receiveTime.
    if (raw < nanoseconds || raw > receiveTime) return std::nullopt;
    return EventTimeBase(static_cast<Value>(raw));
}

std::string_view EventTimeBase::label() const {
    switch (value_) {
        case nanoseconds: return "ns";
        case microseconds: return "µs";
        case machTicks: return "mach-Ticks";
        case receiveTime: return "Fallback Empfangszeit";
    }
    return "";
}

double EventTimeBase::seconds(double raw, double receiveTimeSeconds, double secondsPerTick) const {
    switch (value_) {
        case nanoseconds: return raw / 1'000'000'000.0;
        case microseconds: return raw / 1'000'000.0;
        case machTicks: return raw * secondsPerTick;
        case receiveTime: return receiveTimeSeconds;
    }
    return receiveTimeSeconds;
}

EventTimeReading EventTimeBase::detect(double raw, double receiveTimeSeconds, double secondsPerTick,
                                             std::optional<EventTimeBase> current) {
    const EventTimeReading fallback{receiveTimeSeconds, EventTimeBase(receiveTime)};
    // Written so that a NaN fails every test.
    if (!std::isfinite(raw) || raw < 0 || !(secondsPerTick > 0)) return fallback;

    // A current base of receiveTime would fit its own window every time, and the real units would
    // never be tried again.
    if (current && *current != EventTimeBase(receiveTime)) {
        const double t = current->seconds(raw, receiveTimeSeconds, secondsPerTick);
        // Lopsided window (receive - 30 s, receive + 1 s]: late delivery is believed, the future is not.
        if (t <= receiveTimeSeconds + 1.0 && receiveTimeSeconds - t < 30.0) return {t, *current};
    }
    // The first fit wins: at 1e-9 seconds per tick, nanoseconds and ticks give the same time, and
    // nanoseconds is taken.
    for (Value candidate : {nanoseconds, microseconds, machTicks}) {
        if (current && current->value() == candidate) continue;
        const double t = EventTimeBase(candidate).seconds(raw, receiveTimeSeconds, secondsPerTick);
        if (std::fabs(t - receiveTimeSeconds) < 1.0) return {t, EventTimeBase(candidate)};
    }
    return fallback;
}

std::string EventTimeBase::describeCandidates(double raw, double receiveTimeSeconds, double secondsPerTick) {
    std::string out;
    for (Value v : {nanoseconds, microseconds, machTicks, receiveTime}) {
        const EventTimeBase base(v);
        // A huge difference is cut to 63 characters by snprintf, not written past the buffer.
        char diff[64];
        std::snprintf(diff, sizeof diff, "%+.3f",
                      base.seconds(raw, receiveTimeSeconds, secondsPerTick) - receiveTimeSeconds);
        if (!out.empty()) out += ' ';
        out.append(base.label()).append("=").append(diff);
    }
    return out;
}

}  // namespace nw
