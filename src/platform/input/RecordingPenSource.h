#pragma once
// Plays a recorded session back as pen samples, so the simulated tablet can draw what a
// recording holds: for every stroke the pen comes into proximity at its first point (after the
// stroke's pause), touches down, follows its samples with their recorded timing, pressure and
// tilt, lifts at its last point and leaves. Empty strokes are skipped.
//
// Header-only over the session type, so this layer needs nothing of the recording module. The
// session type needs `strokes`, each with `gapMillisBefore` and `samples`, each with rawX, rawY,
// filteredX, filteredY, pressure, tiltX, tiltY and dtMillis. Start-up registers it, e.g.
//
//   registerPenSampleSourceFactory("recording", [](std::string_view path, std::string& error)
//       -> std::unique_ptr<PenSampleSource> {
//     auto session = RecordingEngine::readSession(std::filesystem::path(path));
//     if (!session) { error = "cannot read the recording"; return nullptr; }
//     return std::make_unique<RecordingPenSource<RecordedSession>>(std::move(*session));
//   });
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/input/PenSampleSource.h"

namespace nw::platform {

template <class Session>
class RecordingPenSource final : public PenSampleSource {
public:
    // With `rawPositions` the pen goes where the tap first saw it (so the program's processing
    // runs again); otherwise where the recording's processing put it.
    explicit RecordingPenSource(Session session, bool rawPositions = true)
        : session_(std::move(session)), raw_(rawPositions) {}

    bool next(PenSample& out) override {
        for (;;) {
            if (stroke_ >= session_.strokes.size()) return false;
            const auto& stroke = session_.strokes[stroke_];
            const auto& samples = stroke.samples;
            if (samples.empty()) {
                advanceStroke();
                continue;
            }
            out = PenSample{};
            switch (phase_) {
                case Phase::Hover:
                    fill(out, samples.front());
                    out.touching = false;
                    out.pressure = 0;
                    out.delayNanos = stroke_ == 0 ? 0 : nanos(stroke.gapMillisBefore);
                    phase_ = Phase::Draw;
                    index_ = 0;
                    break;
                case Phase::Draw:
                    fill(out, samples[index_]);
                    out.touching = true;
                    out.delayNanos = index_ == 0 ? 0 : nanos(samples[index_].dtMillis);
                    if (++index_ == samples.size()) phase_ = Phase::Lift;
                    break;
                case Phase::Lift:
                    fill(out, samples.back());
                    out.touching = false;
                    out.pressure = 0;
                    phase_ = Phase::Leave;
                    break;
                case Phase::Leave:
                    fill(out, samples.back());
                    out.inProximity = false;
                    out.pressure = 0;
                    advanceStroke();
                    break;
            }
            if (std::isfinite(out.location.x) && std::isfinite(out.location.y)) return true;
        }
    }

private:
    enum class Phase { Hover, Draw, Lift, Leave };

    template <class Sample>
    void fill(PenSample& out, const Sample& s) const {
        out.location = raw_ ? Point{s.rawX, s.rawY} : Point{s.filteredX, s.filteredY};
        out.pressure = s.pressure;
        out.tiltX = s.tiltX;
        out.tiltY = s.tiltY;
    }
    static std::uint64_t nanos(double millis) {
        if (!(millis > 0) || !std::isfinite(millis)) return 0;
        if (millis > 3.6e6) millis = 3.6e6;  // an hour at most
        return static_cast<std::uint64_t>(std::llround(millis * 1e6));
    }
    void advanceStroke() {
        ++stroke_;
        phase_ = Phase::Hover;
        index_ = 0;
    }

    Session session_;
    bool raw_;
    std::size_t stroke_ = 0;
    std::size_t index_ = 0;
    Phase phase_ = Phase::Hover;
};

}  // namespace nw::platform
