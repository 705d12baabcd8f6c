#pragma once
// Watches the hand-over of the virtual pen to the Wacom driver. It sees every report the
// virtual pen forwards and, from the event tap, the tablet and proximity events that come back,
// and judges every pen entry (the pen coming into range) as accepted, missed, a bounce, cut
// short or unwitnessed; it reports late acceptances, gaps and bursts in the report flow, event
// stalls (the driver goes quiet while the pen keeps moving in range) and proximity-outs that
// the driver sends while the pen is still in range. It keeps the last 128 reports and dumps
// them with every finding that needs them, and writes a summary when the pen retires.
//
// It only writes log lines and never changes the report flow. One lock guards everything and
// is held for each whole operation; the entry windows and out confirmations run later on a
// background queue, the main-thread heartbeat on a 0.1 s timer. Times are seconds of uptime.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace nw {

class PenEntryDiagnostics {
public:
    struct Counters {
        int entries = 0, accepted = 0, missed = 0, bounces = 0, late = 0, cutShort = 0, driverPairs = 0,
            unwitnessed = 0, stalls = 0, stallsResumed = 0, confirmedOuts = 0, lateIns = 0;
        friend bool operator==(const Counters&, const Counters&) = default;
    };
    static constexpr std::size_t ringCapacity = 128;

    static PenEntryDiagnostics& shared();
    PenEntryDiagnostics();
    ~PenEntryDiagnostics();
    PenEntryDiagnostics(const PenEntryDiagnostics&) = delete;
    PenEntryDiagnostics& operator=(const PenEntryDiagnostics&) = delete;

    // The virtual pen: its input gate opened (a diagnostics period begins), a report it
    // forwards with the time it was received from the tablet, and its retirement.
    void noteInputGateOpened();
    void noteReport(std::span<const std::uint8_t> report, double receivedAt);
    void logSummary(const std::string& reason);
    // The event tap (main thread).
    void noteTabletEvent();
    void noteProximity(bool entering);
    // The set-up: whether an event tap exists to witness entries (before the gate opens) and
    // the driver's age when it opened (s; -1 none).
    void setWitnessAvailable(bool available);
    void setDriverAgeAtGate(double seconds);
    // The health monitor: a pending stall snapshot and the live ring, under one hold of the
    // lock; nothing while no period runs.
    void dumpForHealthMonitor(const std::string& title);

    bool isActive() const;
    Counters counters() const;
    std::size_t ringCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace nw
