#pragma once
// What drives the simulated tablet: a stream of pen samples. A source answers one sample at a
// time; the simulated driver turns each into the events a tablet and its driver post.
//
// Sources here: a script (a list of samples, for tests) and synthetic patterns. Other modules
// add their own kinds (a recording file, say) by registering a factory under a kind name; the
// program's start-up then selects it by that name (InputBackendSelection.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"

namespace nw::platform {

struct PenSample {
    Point location;           // global display coordinates (top-left origin, y down)
    double pressure = 0;      // 0 ... 1
    double tiltX = 0;         // -1 ... 1
    double tiltY = 0;         // -1 ... 1
    double rotation = 0;      // degrees
    bool inProximity = true;  // false: the pen has left (or not yet entered) proximity
    bool touching = false;    // tip on the surface (button down)
    bool eraser = false;      // the eraser end is the one in proximity
    // Time since the previous sample; 0 means one report interval of the driver.
    std::uint64_t delayNanos = 0;
};

class PenSampleSource {
public:
    virtual ~PenSampleSource() = default;
    // Fills `sample` with the next sample; false at the end of the stream. Called on the main
    // thread once per report; must not allocate.
    virtual bool next(PenSample& sample) = 0;
};

// A fixed list of samples, played once.
class ScriptedPenSource final : public PenSampleSource {
public:
    explicit ScriptedPenSource(std::vector<PenSample> samples) : samples_(std::move(samples)) {}
    bool next(PenSample& sample) override;
    std::size_t remaining() const { return samples_.size() - position_; }

    // A stroke: proximity at the first point, a pen-down, `count` - 2 drags and a pen-up along
    // the straight line from `from` to `to`, pressure rising from 0.2 to 0.8, then leaving
    // proximity. `count` >= 2 pointer samples.
    static std::vector<PenSample> stroke(Point from, Point to, std::size_t count);

private:
    std::vector<PenSample> samples_;
    std::size_t position_ = 0;
};

// One straight stroke, played whenever a file appears: while the file is absent the pen stays
// out of proximity (the file is looked for 20 times a second); once it is there it is removed and
// the stroke is drawn (ScriptedPenSource::stroke, one sample per report); once its last events
// have gone through, "<file>.done" is made. Another process (an end-to-end test) thus says when
// the pen draws and learns when it has drawn. Endless.
// Two other motions take the same way: a hover (the pen in proximity along the line, the tip never
// down, staying in proximity at its end) and a held stroke (pressed at the start, dragged along the
// line and left pressed at its end, as a hand resting mid-stroke, until the file's next appearance
// lifts it there and takes it away); each stays where it ended until the file appears again.
class TriggeredStrokeSource final : public PenSampleSource {
public:
    enum class Motion { stroke, hover, hold };
    TriggeredStrokeSource(Point from, Point to, std::size_t count, std::string triggerPath,
                          Motion motion = Motion::stroke);
    bool next(PenSample& sample) override;
    // "<x1>,<y1>,<x2>,<y2>,<file>", global display coordinates; nullptr with `error` set when the
    // text does not read so.
    static std::unique_ptr<TriggeredStrokeSource> fromArgument(std::string_view argument, std::string& error,
                                                               Motion motion = Motion::stroke);

private:
    std::vector<PenSample> stroke_;
    std::vector<PenSample> lift_;  // a held stroke's end: lifted, then away
    const std::vector<PenSample>* playing_ = &stroke_;
    std::string trigger_;
    std::string done_;
    PenSample rest_;            // what the pen reports between motions
    std::size_t position_ = 0;  // playing_->size(): waiting for the trigger
    bool finishing_ = false;    // the stroke's last sample went out with the previous report
};

// Endless synthetic strokes: each stroke enters proximity, hovers, draws `samplesPerStroke`
// samples of the pattern with pressure, tilt and rotation varying smoothly, lifts and leaves.
class SyntheticPenPattern final : public PenSampleSource {
public:
    enum class Shape { Circle, Line };
    SyntheticPenPattern(Shape shape, Point center, double size, std::size_t samplesPerStroke = 200);
    bool next(PenSample& sample) override;

    // "circle" or "line"; false for any other name.
    static bool shapeFromName(std::string_view name, Shape& shape);

private:
    Shape shape_;
    Point center_;
    double size_;
    std::size_t perStroke_;
    std::size_t index_ = 0;  // position within the current stroke cycle
    std::uint64_t stroke_ = 0;
};

// Factories for further kinds of source, by kind name ("recording", ...). The argument is the
// text after "<kind>=" in the selection (a path, say). On failure a factory answers nullptr and
// says why in `error`. Register at start-up on the main thread.
using PenSampleSourceFactory =
    std::function<std::unique_ptr<PenSampleSource>(std::string_view argument, std::string& error)>;
void registerPenSampleSourceFactory(std::string kind, PenSampleSourceFactory factory);
// nullptr with `error` set when the kind is unknown or the factory fails.
std::unique_ptr<PenSampleSource> makePenSampleSource(std::string_view kind, std::string_view argument,
                                                     std::string& error);

}  // namespace nw::platform
