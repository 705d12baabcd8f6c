/*
 * Produces pen samples without a tablet, from a fixed list, from a line played when a trigger file
 * appears, or from an endless circle or line pattern. makePenSampleSource() picks the source by
 * kind and falls back to the registered factories. The triggered source builds its samples once
 * from ScriptedPenSource::stroke() and then moves a position through them, resting in between.
 * Only the scripted source ends by itself; the triggered one and the pattern answer true on every
 * call.
 */
#include "platform/input/PenSampleSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace nw::platform {

bool ScriptedPenSource::next(PenSample& sample) {
    if (position_ >= samples_.size()) return false;
    sample = samples_[position_++];
    return true;
}

// Gives count samples along the line plus one that leaves proximity at the end point, so a count
// of 40 yields 41. Fewer than 2 is raised to 2, since f divides by count - 1.
std::vector<PenSample> ScriptedPenSource::stroke(Point from, Point to, std::size_t count) {
    if (count < 2) count = 2;
    std::vector<PenSample> out;
    out.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(count - 1);
        PenSample s;
        s.location = {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
        s.pressure = 0.2 + 0.6 * f;
        s.tiltX = 0.25;
        s.tiltY = -0.25;
        s.rotation = 90.0 * f;
        s.touching = i + 1 < count;  // the last sample lifts the tip
        out.push_back(s);
    }
    PenSample leave = out.back();
    leave.inProximity = false;
    leave.pressure = 0;
    out.push_back(leave);
    return out;
}

TriggeredStrokeSource::TriggeredStrokeSource(Point from, Point to, std::size_t count, std::string triggerPath,
                                             Motion motion)
    : stroke_(ScriptedPenSource::stroke(from, to, count)),
      trigger_(std::move(triggerPath)),
      done_(trigger_ + ".done") {
    switch (motion) {
    case Motion::stroke: break;
    case Motion::hover:
        stroke_.pop_back();  // stays in proximity
        for (PenSample& s : stroke_) {
            s.touching = false;
            s.pressure = 0;
        }
        break;
    case Motion::hold:
        // Saves the lifting and the leaving sample before the lines below change the stroke. Of 41
        // samples, lift_ gets the last two and stroke_ keeps 40.
        lift_.assign(stroke_.end() - 2, stroke_.end());
        stroke_.pop_back();              // neither leaves proximity
        stroke_.back().touching = true;  // nor lifts the tip at the end
        break;
    }
    // A position at the end means idle: next() gives rest_ until the trigger file appears.
    position_ = stroke_.size();
    rest_ = stroke_.back();  // before the first motion the pen is away
    rest_.inProximity = rest_.touching = false;
    rest_.pressure = 0;
    // 50 ms; a paced reader with shorter report intervals thus looks for the trigger about 20
    // times a second while idle.
    rest_.delayNanos = 50'000'000;
}

bool TriggeredStrokeSource::next(PenSample& sample) {
    if (finishing_) {
        // Every event of the stroke went through the event system with the report before this.
        finishing_ = false;
        // The done file appears one call after the last sample was handed out, not together with
        // it. It is created empty; its existence is the signal.
        const int fd = ::open(done_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    // Removing the trigger file is also the test for it, so one appearance starts one motion. It
    // is tried only when idle: a trigger made during a motion stays until that motion has ended.
    if (position_ == playing_->size() && ::unlink(trigger_.c_str()) == 0) {
        ::unlink(done_.c_str());
        // A held stroke is lifted by the next appearance.
        playing_ = !lift_.empty() && rest_.touching ? &lift_ : &stroke_;
        position_ = 0;
    }
    if (position_ < playing_->size()) {
        sample = (*playing_)[position_++];
        if (position_ == playing_->size()) {
            finishing_ = true;
            // Also decides what the next trigger plays: after a hold rest_ still touches, so lift_
            // follows; after the lift it no longer does, so the stroke comes again.
            rest_ = sample;  // where the motion ended (out of proximity after a stroke)
            rest_.delayNanos = 50'000'000;
        }
        return true;
    }
    sample = rest_;
    return true;
}

// Reads four numbers, each ended by a comma, and takes all that remains as the file, which may
// itself contain commas. "10,20,300,40,/tmp/go" runs from (10, 20) to (300, 40) on /tmp/go. On
// failure it sets error and returns null.
std::unique_ptr<TriggeredStrokeSource> TriggeredStrokeSource::fromArgument(std::string_view argument,
                                                                           std::string& error, Motion motion) {
    double v[4] = {};
    std::string_view rest = argument;
    for (double& value : v) {
        const auto comma = rest.find(',');
        const std::string number(rest.substr(0, comma));
        char* end = nullptr;
        // A missing comma or an empty number becomes NAN, which the finite check rejects before
        // end is compared. Text after the number, as in "10x", leaves end short of the string's
        // end.
        value = comma == std::string_view::npos || number.empty() ? NAN : std::strtod(number.c_str(), &end);
        if (!std::isfinite(value) || end != number.c_str() + number.size()) {
            error = "expected <x1>,<y1>,<x2>,<y2>,<file> for the stroke, not \"" + std::string(argument) + "\"";
            return nullptr;
        }
        rest.remove_prefix(comma + 1);
    }
    if (rest.empty()) {
        error = "the stroke names no trigger file";
        return nullptr;
    }
    return std::make_unique<TriggeredStrokeSource>(Point{v[0], v[1]}, Point{v[2], v[3]}, 40, std::string(rest), motion);
}

// At least 2 samples, because next() divides by perStroke_ - 1.
SyntheticPenPattern::SyntheticPenPattern(Shape shape, Point center, double size, std::size_t samplesPerStroke)
    : shape_(shape), center_(center), size_(size), perStroke_(samplesPerStroke < 2 ? 2 : samplesPerStroke) {}

bool SyntheticPenPattern::shapeFromName(std::string_view name, Shape& shape) {
    if (name == "circle") shape = Shape::Circle;
    else if (name == "line") shape = Shape::Line;
    else return false;
    return true;
}

bool SyntheticPenPattern::next(PenSample& sample) {
    // One cycle: hover, perStroke_ samples on the surface, lift, leave.
    const std::size_t cycle = perStroke_ + 3;
    const std::size_t k = index_;
    const double strokeTurn = static_cast<double>(stroke_ % 8) * (M_PI / 4.0);
    // Position along the shape, held at the ends while the pen is off the surface. With perStroke_
    // 4, k runs from 0 to 6: 0 hovers at the start, 1 to 4 give 0 to 3, and 5 and 6 stay at 3.
    const std::size_t along = k == 0 ? 0 : (k <= perStroke_ ? k - 1 : perStroke_ - 1);
    const double f = static_cast<double>(along) / static_cast<double>(perStroke_ - 1);

    sample = PenSample{};
    if (shape_ == Shape::Circle) {
        const double a = strokeTurn + f * 2.0 * M_PI;
        sample.location = {center_.x + std::cos(a) * size_ / 2.0, center_.y + std::sin(a) * size_ / 2.0};
    } else {
        // Five rows in turn, size_ / 10 apart: for size 400, from 100 above the centre's y value
        // to 60 below it in steps of 40, counting y downwards.
        const double row = static_cast<double>(stroke_ % 5) * size_ / 10.0;
        sample.location = {center_.x - size_ / 2.0 + f * size_, center_.y - size_ / 4.0 + row};
    }
    sample.touching = k >= 1 && k <= perStroke_;
    sample.inProximity = k + 1 < cycle;
    sample.pressure = sample.touching ? 0.5 + 0.4 * std::sin(f * M_PI) : 0.0;
    sample.tiltX = 0.3 * std::cos(f * 2.0 * M_PI);
    sample.tiltY = 0.3 * std::sin(f * 2.0 * M_PI);
    // The full turn at f = 1 wraps to 0, keeping rotation below 360.
    sample.rotation = std::fmod(f * 360.0, 360.0);

    if (++index_ == cycle) {
        index_ = 0;
        ++stroke_;
    }
    return true;
}

namespace {
// Created on first use, so factories can be registered during static initialization. std::less<>
// lets find() take a string_view without building a string.
std::map<std::string, PenSampleSourceFactory, std::less<>>& factories() {
    static std::map<std::string, PenSampleSourceFactory, std::less<>> map;
    return map;
}
}  // namespace

// Registering a kind again replaces its factory. The built-in kinds are matched first, so a
// factory under one of their names is not reached.
void registerPenSampleSourceFactory(std::string kind, PenSampleSourceFactory factory) {
    factories()[std::move(kind)] = std::move(factory);
}

std::unique_ptr<PenSampleSource> makePenSampleSource(std::string_view kind, std::string_view argument,
                                                     std::string& error) {
    if (kind == "pattern") {
        SyntheticPenPattern::Shape shape;
        if (!SyntheticPenPattern::shapeFromName(argument, shape)) {
            error = "unknown pattern \"" + std::string(argument) + "\" (circle, line)";
            return nullptr;
        }
        return std::make_unique<SyntheticPenPattern>(shape, Point{800, 500}, 400);
    }
    using Motion = TriggeredStrokeSource::Motion;
    if (kind == "stroke") return TriggeredStrokeSource::fromArgument(argument, error);
    if (kind == "hover") return TriggeredStrokeSource::fromArgument(argument, error, Motion::hover);
    if (kind == "hold") return TriggeredStrokeSource::fromArgument(argument, error, Motion::hold);
    auto it = factories().find(kind);
    if (it == factories().end()) {
        error = "unknown pen sample source \"" + std::string(kind) + "\"";
        return nullptr;
    }
    auto source = it->second(argument, error);
    // The factory's own message wins; this one is used only when error is still empty, so callers
    // should pass an empty string.
    if (!source && error.empty()) error = "pen sample source \"" + std::string(kind) + "\" could not be opened";
    return source;
}

}  // namespace nw::platform
