#pragma once
// A tablet on each road the program reads a pen on, with the kernel faked: the evdev road takes
// the tablet's own node, the hidraw road the node the kernel makes of the program's clone (its
// physical path marks it). Both are placed as the program places them (the program's chooser on
// EvdevInputBackend::desktop()), and a hovering pen shows where it lands: where the taps see it
// and where the desktop puts the virtual pen the applications get.
#include <memory>
#include <string>

#include "platform/Geometry.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/EventSystem.h"
#include "support/DescribedTablets.h"
#include "support/FakeEvdevIo.h"

namespace nw::test {

class PenOnBothRoads {
public:
    enum class Road { evdev, hidraw };
    static constexpr Road kRoads[] = {Road::evdev, Road::hidraw};

    explicit PenOnBothRoads(const DescribedTablet& tablet);
    ~PenOnBothRoads();
    PenOnBothRoads(const PenOnBothRoads&) = delete;
    PenOnBothRoads& operator=(const PenOnBothRoads&) = delete;

    struct Landing {
        platform::Point tapped;   // the event's location, global display coordinates (points)
        platform::Point written;  // the virtual pen's point as the desktop reads it: root-window pixels
    };
    // The pen hovering at fractions of the tablet's surface.
    Landing hover(Road road, double fx, double fy);

private:
    struct OnRoad {
        platform::testing::FakeEvdevIo kernel;
        platform::EventSystem events;
        std::string dir, node;
        platform::Event last;
        bool inProximity = false;
    };
    OnRoad& on(Road road) { return road == Road::evdev ? *evdev_ : *hidraw_; }

    DescribedTablet tablet_;
    std::unique_ptr<OnRoad> evdev_, hidraw_;
};

const char* roadName(PenOnBothRoads::Road road);

}  // namespace nw::test
