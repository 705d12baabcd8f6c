#pragma once
// The filter of the virtual-device model. The HID forwarding thread hands it every raw report
// of the seized tablet with the report's time; it answers the report to send to the virtual pen:
// the very report it was given, or a re-encoded Wacom pen report whose position, pressure and
// tilt went through the filter chain in screen space.
//
// Per stroke it decides whether to filter at all (the gates, the eraser, whether any stage is
// on). It remembers the last 64 pen reports it forwarded, so the event tap can find where the
// pen really was behind a filtered cursor event and learn the driver's tablet-to-screen mapping.
//
// Locks: `process`, `rawLocation`, `learnCalibration` and the accessors each hold the pipeline's
// lock for their whole work; inside it the pipeline takes the chain's lock (each chain call) and
// the gate state's lock (each gate). Nobody takes them the other way round. The report path
// allocates nothing; only the first sighting of a switch byte builds a log line.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "engine/PenReportFiltering.h"
#include "hid/TabletDisplayCalibration.h"
#include "hid/TabletDisplayMapping.h"
#include "hid/WacomPenReport.h"

namespace nw {

class ProxyGateState;

class ProxyReportPipeline {
public:
    struct Stats {
        std::int64_t filtered = 0;         // reports re-encoded after filtering
        std::int64_t passthrough = 0;      // reports forwarded unchanged, for whatever reason
        std::int64_t undecodable = 0;      // pen reports that did not decode
        std::int64_t resets = 0;           // chain resets made by the pipeline
        std::int64_t strokes = 0;          // strokes whose filtering started
        std::int64_t bypassedStrokes = 0;  // strokes a gate let through unfiltered
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    // What the main thread decides; each answers true when filtering may go on.
    struct Gates {
        std::function<bool(double x, double y)> strokeGate;  // at first contact, display point
        std::function<bool()> positionGate;                  // each filtered report
        std::function<bool()> activeGate;                    // at first contact
        std::function<bool()> strokeBypassGate;              // each later report in contact
    };
    // The four gates over a gate state.
    static Gates gatesOver(ProxyGateState& state);

    // A sent report: time (s), unit position as sent, unit position as received.
    struct SentEntry {
        double time = 0;
        double nx = 0;
        double ny = 0;
        double rawNX = 0;
        double rawNY = 0;
    };
    static constexpr std::size_t sentRingSize = 64;
    // A cursor event belongs to a report sent at most this long before it (s).
    static constexpr double eventMatchWindow = 0.05;
    // Every filtered report in contact keeps at least this unit pressure (41 of 8191), so the
    // driver never takes a light filtered touch for a lift.
    static constexpr double minimumContactPressure = 0.005;
    // At most this many distinct switch bytes are logged.
    static constexpr int switchBytesLogged = 32;

    ProxyReportPipeline(PenReportFiltering& chain, bool ignoresEraser, TabletDisplayMapping mapping);
    ProxyReportPipeline(const ProxyReportPipeline&) = delete;
    ProxyReportPipeline& operator=(const ProxyReportPipeline&) = delete;

    void installGates(Gates gates);

    // One report and its time in seconds on the host's monotonic clock; answers the bytes to
    // forward: `report` itself, or the pipeline's re-encoded report, valid until the next call.
    // Forwarding thread, one report at a time.
    std::span<const std::uint8_t> process(std::span<const std::uint8_t> report, double timestamp);

    // Where the pen really was behind a cursor event at `eventTime` (seconds on the report
    // clock) and `location` (global display coordinates): the location moved back by the
    // filter's displacement of the nearest report sent in the 50 ms before. None without one.
    std::optional<platform::Point> rawLocation(double eventTime, platform::Point location);
    // Learns the driver's mapping from a dragged cursor event of the clone.
    void learnCalibration(platform::Point location, double eventTime);

    // The rectangle the tablet covers, chosen as the evdev road chooses it (TabletScreenMapping.h):
    // a pen display's own screen - the one that says it is that display, else one that names
    // its maker, else one of its size - and the whole desktop for any other tablet or one
    // libwacom does not know. Main thread.
    static TabletDisplayMapping computeDisplayMapping();
    // The tablet the proxy runs for (its USB ids), whose screen computeDisplayMapping() finds.
    static void setProxiedTablet(std::uint16_t vendor, std::uint16_t product);
    // The rectangle around every screen: what a desktop maps a new absolute device over.
    static TabletDisplayMapping computeDesktopMapping();
    // Whether a pen the desktop spreads over its whole root window lands where the tablet
    // covers as the tablet sends it: the tablet covers the whole desktop, or its screen (not
    // turned) is all of the root window. A pen display beside another screen, or alone on a
    // larger root (a laptop's own panel switched off), is not. Main thread.
    static bool tabletCoversWholeDesktop();

    // Locked reads and the writes of the wiring.
    Stats stats() const;
    TabletDisplayMapping mapping() const;
    TabletDisplayMapping referenceMapping() const;
    TabletDisplayCalibration calibration() const;
    bool calibrationApplied() const;
    bool ignoresEraser() const { return ignoresEraser_; }
    // A new display arrangement: maps onto `mapping` and learns the calibration afresh. Under a
    // filtered stroke that it moves, the filters start again from the next report: their history
    // lies in the old arrangement's points.
    void setDisplayMapping(TabletDisplayMapping mapping);
    // A re-wiring: forgets the stroke in progress and resets the chain; counters, mapping,
    // calibration and gates stay.
    void clearStrokeState();

private:
    std::span<const std::uint8_t> passUnchanged(std::span<const std::uint8_t> report, const WacomPenReport& p,
                                                double ux, double uy, double t);
    std::span<const std::uint8_t> sendFiltered(WacomPenReport& p, double ux, double uy, double t);
    void filter(WacomPenReport& p, double sx, double sy, double t, bool positionActive, bool pressureActive,
                bool tiltActive);
    void finishReport(const WacomPenReport& sent, bool contact, bool inRange, double rawX, double rawY, double t);
    void noteSwitchByte(std::uint8_t switches);
    void noteMalformedPenReport(std::size_t length);
    const SentEntry* latestSent(double eventTime) const;

    mutable std::mutex lock_;
    PenReportFiltering& chain_;
    TabletDisplayMapping mapping_;
    const bool ignoresEraser_;
    Gates gates_;
    Stats stats_;
    bool previousContact_ = false;
    bool previousInRange_ = false;
    bool strokeBypassed_ = false;
    bool mappingMovedInStroke_ = false;  // the screens changed under the stroke: filters start again
    TabletDisplayMapping referenceMapping_;
    TabletDisplayCalibration calibration_;
    bool calibrationApplied_ = false;
    std::array<SentEntry, sentRingSize> sentRing_{};
    std::size_t sentRingHead_ = 0;
    std::bitset<256> seenSwitchBytes_;
    int seenSwitchByteCount_ = 0;
    std::bitset<64> loggedMalformedLengths_;  // lengths of 63 bytes and more share the last bit
    WacomPenReport::Bytes output_{};
};

}  // namespace nw
