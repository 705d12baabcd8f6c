#pragma once
// Timers on the main run loop (create, fire and invalidate them on the main thread). The run
// loop keeps a scheduled timer alive until it is invalidated or, for a one-shot timer, has
// fired. A repeating timer's next fire date is its previous fire date plus the interval;
// fire dates that were missed while the loop was busy are skipped, not fired in a burst.
#include <cstdint>
#include <functional>
#include <memory>

namespace nw::platform {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Intervals below 0.1 ms are raised to 0.1 ms.
    static std::shared_ptr<Timer> scheduled(double intervalSeconds, bool repeats, Callback callback);

    // Stops the timer for good and releases the callback (and what it captured).
    void invalidate();
    bool isValid() const;
    double interval() const { return interval_; }
    // How much later than its fire date the timer may fire (s, default 0), so that it can share
    // a wake-up of the main thread with other work; it never fires early. For the fire dates
    // scheduled after the change (a repeating timer schedules its next one before its callback
    // runs).
    void setTolerance(double seconds);
    double tolerance() const { return tolerance_; }
    bool repeats() const { return repeats_; }
    // Uptime in seconds at which the timer fires next.
    double fireDate() const;
    // Moves the next firing to `uptimeSeconds` (at once when that has passed); a repeating timer
    // goes on from there at its interval.
    void setFireDate(double uptimeSeconds);
    // Runs the callback now; a one-shot timer is then invalidated, a repeating one keeps its
    // schedule.
    void fire();

    Timer(double interval, bool repeats, Callback callback);  // use scheduled()

private:
    void scheduleAt(std::int64_t dueNs);
    void fireScheduled(std::uint64_t generation);

    double interval_;
    double tolerance_ = 0;
    bool repeats_;
    Callback callback_;
    bool valid_ = true;
    std::int64_t fireDateNs_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace nw::platform
