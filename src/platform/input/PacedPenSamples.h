#pragma once
// A pen sample source read at a tablet's report rate, as a simulated tablet reads it: one
// sample per report, except that a sample whose delay is longer than one report interval waits
// for the report nearest its time.
#include <cstdint>
#include <memory>

#include "platform/input/PenSampleSource.h"

namespace nw::platform {

class PacedPenSamples {
public:
    enum class Tick { sample, wait, ended };

    void setSource(std::unique_ptr<PenSampleSource> source);
    PenSampleSource* source() const { return source_.get(); }

    // One report tick at `nowNanos` with reports at `rateHz`: a sample to send now, nothing yet,
    // or the end of the source.
    Tick tick(std::uint64_t nowNanos, double rateHz, PenSample& out);
    // The next sample at once (a waiting one first); false at the end of the source.
    bool next(PenSample& out);
    // A sample went out at `nowNanos`.
    void noteSent(std::uint64_t nowNanos) {
        lastSentNanos_ = nowNanos;
        ++sent_;
    }
    std::uint64_t sent() const { return sent_; }

private:
    std::unique_ptr<PenSampleSource> source_;
    PenSample pending_;
    bool hasPending_ = false;
    std::uint64_t lastSentNanos_ = 0;
    std::uint64_t sent_ = 0;
};

}  // namespace nw::platform
