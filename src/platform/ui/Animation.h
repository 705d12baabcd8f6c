#pragma once
// Timed animations driven by the platform clock: a step function receives the eased progress
// from 0 to 1 on every frame and a completion runs once at the end. With a ManualClock
// installed, advancing the clock steps the animation (frames are timers on the main run loop).

#include <functional>
#include <memory>

namespace nw::platform {

class Timer;

/// A cubic timing curve from (0, 0) to (1, 1) with two control points.
struct TimingFunction {
  double c1x = 0, c1y = 0, c2x = 1, c2y = 1;

  static TimingFunction linear() { return {0, 0, 1, 1}; }
  static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
  static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
  static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
  static TimingFunction cubic(double c1x, double c1y, double c2x, double c2y) { return {c1x, c1y, c2x, c2y}; }

  /// The curve's value at time fraction t (clamped to 0 ... 1).
  double valueAt(double t) const;
};

class Animation : public std::enable_shared_from_this<Animation> {
 public:
  using Step = std::function<void(double progress)>;
  using Completion = std::function<void()>;

  /// Starts an animation; the first step (progress 0) runs at once. A duration of zero or less
  /// steps to 1 and completes at once.
  static std::shared_ptr<Animation> start(double duration, TimingFunction timing, Step step,
                                          Completion completion = {});
  /// Frames per second of the frame timer.
  static constexpr double kFrameRate = 60.0;

  /// Stops where it is; the completion does not run.
  void cancel();
  /// Jumps to the end: the last step and the completion run now.
  void finish();
  bool isRunning() const { return running_; }
  double duration() const { return duration_; }

  Animation(double duration, TimingFunction timing, Step step, Completion completion);  // use start()
  ~Animation();

 private:
  void tick();
  double duration_;
  TimingFunction timing_;
  Step step_;
  Completion completion_;
  double startTime_ = 0;
  bool running_ = false;
  std::shared_ptr<Timer> timer_;
};

}  // namespace nw::platform
