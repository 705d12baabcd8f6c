/*
 * Paces a source to report ticks: tick() reads one sample ahead and keeps it until due. It doesn't
 * record sends itself, so the caller calls noteSent() after each.
 */
#include "platform/input/PacedPenSamples.h"

namespace nw::platform {

void PacedPenSamples::setSource(std::unique_ptr<PenSampleSource> source) {
    source_ = std::move(source);
    hasPending_ = false;
}

PacedPenSamples::Tick PacedPenSamples::tick(std::uint64_t nowNanos, double rateHz, PenSample& out) {
    if (!hasPending_) {
        if (!source_ || !source_->next(pending_)) return Tick::ended;
        hasPending_ = true;
    }
    const auto interval = static_cast<std::uint64_t>(1e9 / rateHz);
    // At 200 Hz (5 ms), a 12 ms delay waits until 9.5 ms have passed, so the 10 ms report carries
    // it.
    if (sent_ > 0 && pending_.delayNanos > interval && nowNanos - lastSentNanos_ + interval / 2 < pending_.delayNanos)
        return Tick::wait;
    hasPending_ = false;
    out = pending_;
    return Tick::sample;
}

bool PacedPenSamples::next(PenSample& out) {
    if (hasPending_) {
        out = pending_;
        hasPending_ = false;
        return true;
    }
    return source_ && source_->next(out);
}

}  // namespace nw::platform
