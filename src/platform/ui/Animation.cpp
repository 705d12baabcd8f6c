/*
 * Solves a cubic Bezier for eased progress and plays it out on a repeating timer. start() marks
 * the animation running and notes the time; tick() turns elapsed time into progress until finish()
 * or cancel() ends the run. Those three return at once when the running flag is clear, so late
 * calls do nothing.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Timer.h"

namespace nw::platform {

double TimingFunction::valueAt(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0.0 || t == 1.0) return t;
  // x(s) and y(s) of the Bezier with P0 = (0, 0), P3 = (1, 1); find s with x(s) = t.
  auto bez = [](double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  auto dbez = [](double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
  };
  double s = t;
  for (int i = 0; i < 8; ++i) {  // Newton steps, then bisection if they do not settle
    double x = bez(c1x, c2x, s) - t;
    if (std::fabs(x) < 1e-9) return bez(c1y, c2y, s);
    double d = dbez(c1x, c2x, s);
    // On a nearly flat x(s) the division would throw s far off, so bisection takes over.
    if (std::fabs(d) < 1e-9) break;
    s = std::clamp(s - x / d, 0.0, 1.0);
  }
  // Halving relies on x(s) rising with s, which holds while c1x and c2x lie in 0 ... 1.
  double lo = 0, hi = 1;
  s = t;
  for (int i = 0; i < 60; ++i) {
    double x = bez(c1x, c2x, s);
    if (std::fabs(x - t) < 1e-12) break;
    if (x < t) lo = s;
    else hi = s;
    s = (lo + hi) / 2;
  }
  return bez(c1y, c2y, s);
}

Animation::Animation(double duration, TimingFunction timing, Step step, Completion completion)
    : duration_(duration), timing_(timing), step_(std::move(step)), completion_(std::move(completion)) {}

Animation::~Animation() {
  if (timer_) timer_->invalidate();
}

std::shared_ptr<Animation> Animation::start(double duration, TimingFunction timing, Step step, Completion completion) {
  auto a = std::make_shared<Animation>(duration, timing, std::move(step), std::move(completion));
  a->running_ = true;
  a->startTime_ = Clock::current().uptime();
  // Needs running_ already set, or finish() would return without stepping; tick() thus never
  // divides by zero.
  if (duration <= 0) {
    a->finish();
    return a;
  }
  if (a->step_) a->step_(0.0);
  std::weak_ptr<Animation> weak = a;
  // The timer holds the animation until it ends, so callers may drop their reference.
  a->timer_ = Timer::scheduled(1.0 / kFrameRate, true, [weak, keep = a](Timer&) mutable {
    (void)keep;
    if (auto self = weak.lock()) self->tick();
  });
  return a;
}

void Animation::tick() {
  if (!running_) return;
  double elapsed = Clock::current().uptime() - startTime_;
  // Rounding may leave the last frame a hair short: 0.25 s ends on the 15th frame, not a 16th.
  if (elapsed >= duration_ - 1e-9) {
    finish();
    return;
  }
  if (step_) step_(timing_.valueAt(elapsed / duration_));
}

void Animation::cancel() {
  if (!running_) return;
  running_ = false;
  auto timer = std::move(timer_);
  if (timer) timer->invalidate();  // releases the timer's hold on this animation last
}

void Animation::finish() {
  if (!running_) return;
  // Cleared before the callbacks, so one that calls finish() again cannot run the completion
  // twice.
  running_ = false;
  // Keeps the object alive when the timer or a callback drops the last other reference.
  auto self = shared_from_this();
  auto timer = std::move(timer_);
  if (step_) step_(1.0);
  auto completion = std::move(completion_);
  if (completion) completion();
  if (timer) timer->invalidate();
}

}  // namespace nw::platform
