#pragma once
// The unit of a tablet event's raw time stamp is not fixed: depending on system and driver it
// counts nanoseconds, microseconds or host clock ticks. EventTimeBase picks, event by event, the
// unit that turns the raw value into a plausible time on the uptime clock, falling back to the
// moment the event was received.
#include <optional>
#include <string>
#include <string_view>

namespace nw {

struct EventTimeReading;

class EventTimeBase {
public:
    enum Value : int { nanoseconds = 1, microseconds = 2, machTicks = 3, receiveTime = 4 };

    constexpr EventTimeBase(Value v) : value_(v) {}
    static std::optional<EventTimeBase> fromRaw(int raw);

    constexpr int rawValue() const { return value_; }
    constexpr Value value() const { return value_; }
    std::string_view label() const;
    // Seconds for a raw stamp in this unit; receiveTime answers the receive time itself.
    double seconds(double raw, double receiveTime, double secondsPerTick) const;

    friend constexpr bool operator==(EventTimeBase a, EventTimeBase b) { return a.value_ == b.value_; }

    // Pure; callable from any thread.
    static EventTimeReading detect(double raw, double receiveTime, double secondsPerTick,
                          std::optional<EventTimeBase> current);
    // "ns=+0.001 µs=-99.900 mach-Ticks=+0.001 Fallback Empfangszeit=+0.000"
    static std::string describeCandidates(double raw, double receiveTime, double secondsPerTick);

private:
    Value value_;
};

struct EventTimeReading {
    double seconds;
    EventTimeBase base;
};

}  // namespace nw
