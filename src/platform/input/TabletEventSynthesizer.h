#pragma once
// What a tablet driver makes of pen samples: proximity events when the pen enters or leaves
// (or switches between tip and eraser), and one pointer event per sample in proximity - left
// mouse down, dragged, up or mouse moved - with the tablet-point subtype and the pen's
// pressure, tilt, rotation and device id. Keeps the pen's state between samples.
//
// Presses count clicks as the desktop does for a mouse: a press that comes within 400 ms of the
// previous one and less than 5 points from it (Manhattan distance) is the next click of a
// series; a press and its release carry the number in their click-state field.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/input/Event.h"
#include "platform/input/PenSampleSource.h"

namespace nw::platform {

// The identity a tablet reports in its proximity events and pointer events.
struct TabletIdentity {
    std::int64_t vendorId = 0x4E57;
    std::int64_t tabletId = 0x0101;
    std::int64_t deviceId = 17;  // the tablet device id of its pointer events
    std::int64_t pointerId = 1;
    std::int64_t systemTabletId = 1;
    std::int64_t pointerSerial = 0x5A17;
    std::int64_t capabilityMask = 0x0DC7;
};

class TabletEventSynthesizer {
public:
    static constexpr std::size_t kMaxEventsPerSample = 4;
    using Events = std::array<Event, kMaxEventsPerSample>;

    explicit TabletEventSynthesizer(TabletIdentity identity = {}) : identity_(identity) {}

    const TabletIdentity& identity() const { return identity_; }
    void setIdentity(const TabletIdentity& identity) { identity_ = identity; }

    // Writes the events for the sample, in posting order, into `out`, every one stamped with
    // `timestamp`; answers how many. Samples with a location that is not finite make nothing.
    std::size_t synthesize(const PenSample& sample, std::uint64_t timestamp, Events& out);
    // Forgets the pen: the next sample in proximity enters proximity again.
    void reset();

    bool inProximity() const { return inProximity_; }
    bool tipDown() const { return tipDown_; }

private:
    Event proximityEvent(Point location, bool entering, bool eraser, std::uint64_t timestamp) const;
    Event pointerEvent(EventType type, const PenSample& sample, std::uint64_t timestamp) const;

    // Counts the press at `location`, made at `timestamp` (ns), into the current series.
    void countClick(Point location, std::uint64_t timestamp);

    TabletIdentity identity_;
    std::int64_t clickState_ = 1;
    std::uint64_t lastPressTime_ = 0;
    Point lastPressLocation_;
    bool hasPressed_ = false;
    bool inProximity_ = false;
    bool tipDown_ = false;
    bool eraser_ = false;
    Point last_;
};

}  // namespace nw::platform
