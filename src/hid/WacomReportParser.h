#pragma once
// Element-value reading of a pen, for the seize test: the HID stack hands each changed element
// of a report on its own, and the parser keeps the last value of every pen quantity and answers
// a normalised pen sample for every position or pressure value and for every change of the tip
// or range state. Tilt values alone produce no sample; they show in the next one.
#include <optional>

#include "platform/hid/HIDTypes.h"

namespace nw {

struct PenSample {
    double x = 0;  // 0 at the element's logical minimum, 1 at its maximum
    double y = 0;
    double pressure = 0;
    double tiltX = 0;  // -1 ... 1
    double tiltY = 0;
    bool tipSwitch = false;
    bool inRange = false;
    double timestamp = 0;  // seconds on the host's monotonic clock
    friend bool operator==(const PenSample&, const PenSample&) = default;
};

class DigitizerReportParsing {
public:
    virtual ~DigitizerReportParsing() = default;
    virtual std::optional<PenSample> sample(const platform::hid::ElementValue& value) = 0;
};

// Used from the HID forwarding thread only; no lock.
class WacomReportParser final : public DigitizerReportParsing {
public:
    std::optional<PenSample> sample(const platform::hid::ElementValue& value) override;

    static double secondsPerTick() { return platform::hid::absoluteClockSecondsPerTick(); }
    int sampleCount() const { return sampleCount_; }

private:
    PenSample emit(const platform::hid::ElementValue& value);

    double x_ = 0, y_ = 0, pressure_ = 0, tiltX_ = 0, tiltY_ = 0;
    bool tipSwitch_ = false, inRange_ = false;
    double lastTimestamp_ = 0;
    int sampleCount_ = 0;
};

}  // namespace nw
