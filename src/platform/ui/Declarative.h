#pragma once
// Building blocks for declarative panels on observable state.
//
//   - Binding<T>: a two-way connection to a value (an Observable, a member of a view model, a
//     constant), what controls take instead of owning their value.
//   - onChange(value, handler): runs the handler with the old and the new value whenever the
//     value read by `value` changes; not for the value present when it is set up. `value` may
//     read several observables (a derived value); a change that leaves the derived value equal
//     does not call the handler. The returned Subscription ends it when destroyed; it may
//     outlive the observables.
//   - Measurable / fittingSize: how big a view wants to be for a proposed size.
//   - StackView and Spacer: vertical and horizontal stacks with spacing, padding and alignment.
//   - ObservingView: a view whose update() reads observable state; when any of it changes the
//     view updates again on the next turn of the main loop (several changes, one update).
//
// View models hold the logic: plain classes with Observable properties and methods, tested
// without a window; the views read them in update() and call their methods from actions.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Observable.h"
#include "platform/ui/View.h"

namespace nw::platform {

// ---- Binding -------------------------------------------------------------------------------------

template <class T>
class Binding {
 public:
  Binding(std::function<T()> get, std::function<void(const T&)> set) : get_(std::move(get)), set_(std::move(set)) {}
  static Binding constant(T value) {
    return Binding([value] { return value; }, [](const T&) {});
  }
  /// Reads and writes an observable (which must outlive the binding).
  static Binding of(Observable<T>& observable) {
    return Binding([&observable] { return observable.get(); }, [&observable](const T& v) { observable = v; });
  }
  T get() const { return get_(); }
  void set(const T& value) const { set_(value); }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
};

// ---- Change handlers -------------------------------------------------------------------------------

class Subscription {
 public:
  Subscription() = default;
  /// `state` is what the subscription keeps alive; `alive` turns false when it ends.
  Subscription(std::shared_ptr<void> state, std::shared_ptr<bool> alive) : state_(std::move(state)), alive_(std::move(alive)) {}
  ~Subscription() { cancel(); }
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& o) noexcept {
    cancel();
    state_ = std::move(o.state_);
    alive_ = std::move(o.alive_);
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  void cancel() {
    if (alive_) *alive_ = false;
    alive_.reset();
    state_.reset();
  }
  bool isActive() const { return alive_ && *alive_; }

 private:
  std::shared_ptr<void> state_;
  std::shared_ptr<bool> alive_;
};

namespace detail {
template <class T>
struct ChangeState {
  std::shared_ptr<bool> alive;
  std::function<T()> value;
  std::function<void(const T&, const T&)> handler;
  T last;
};

template <class T>
void arm(const std::shared_ptr<ChangeState<T>>& state) {
  ObservationTracking::track([&state] { state->last = state->value(); },
                             [weak = std::weak_ptr<ChangeState<T>>(state)] {
                               auto s = weak.lock();
                               if (!s || !*s->alive) return;
                               T old = s->last;
                               arm(s);  // reads the new value and watches again
                               if (!(old == s->last) && *s->alive) s->handler(old, s->last);
                             });
}

}  // namespace detail

/// See the top of the file. The handler runs synchronously, right after the change.
template <class T>
[[nodiscard]] Subscription onChange(std::function<T()> value, std::function<void(const T& oldValue, const T& newValue)> handler) {
  auto alive = std::make_shared<bool>(true);
  auto state = std::make_shared<detail::ChangeState<T>>(detail::ChangeState<T>{alive, std::move(value), std::move(handler), T{}});
  detail::arm(state);
  return Subscription(state, alive);
}

template <class T>
[[nodiscard]] Subscription onChange(Observable<T>& observable, std::function<void(const T&, const T&)> handler) {
  return onChange<T>([&observable] { return observable.get(); }, std::move(handler));
}

// ---- Measurement and stacks ---------------------------------------------------------------------------

/// A view that knows the size it wants for a proposed size (a proposal's dimension of 0 means
/// "as small as it can be").
class Measurable {
 public:
  virtual ~Measurable() = default;
  virtual Size sizeThatFits(Size proposal) const = 0;
  /// Whether the view takes the space left over along a stack's axis.
  virtual bool isFlexible() const { return false; }
};

/// The size a view wants: its own answer when it is Measurable, a hosted Qt control's size hint,
/// otherwise its frame size.
Size fittingSize(const View& view, Size proposal = {});

/// Takes the space left along a stack (shared equally with other spacers), at least minLength.
class Spacer final : public View, public Measurable {
 public:
  explicit Spacer(double minLength = 0) : minLength_(minLength) {}
  Size sizeThatFits(Size) const override { return {minLength_, minLength_}; }
  bool isFlexible() const override { return true; }

 private:
  double minLength_;
};

class StackView : public View, public Measurable {
 public:
  enum class Axis { vertical, horizontal };
  /// Cross-axis placement: leading is left (vertical stacks) or top (horizontal stacks).
  enum class Alignment { leading, center, trailing, fill };

  explicit StackView(Axis axis, double spacing = 8, const Rect& frame = Rect::zero());
  bool isFlipped() const override { return true; }

  void addArrangedSubview(std::shared_ptr<View> view);
  void removeArrangedSubview(const View* view);
  void removeAllArrangedSubviews();
  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }

  Axis axis() const { return axis_; }
  double spacing() const { return spacing_; }
  void setSpacing(double s);
  EdgeInsets padding() const { return padding_; }
  void setPadding(EdgeInsets p);
  Alignment alignment() const { return alignment_; }
  void setAlignment(Alignment a);
  /// Hidden subviews take no space (on by default).
  void setDetachesHiddenViews(bool v);

  Size sizeThatFits(Size proposal) const override;
  /// Resizes the stack to its fitting size (keeping its top left) and lays it out.
  void sizeToFit();
  void layout() override;
  void setFrameSize(Size size) override;

 protected:
  void subviewDidChangeHidden(View& subview) override;

 private:
  std::vector<const View*> visible() const;
  Axis axis_;
  double spacing_;
  EdgeInsets padding_;
  Alignment alignment_ = Alignment::leading;
  bool detachesHidden_ = true;
  std::vector<std::shared_ptr<View>> arranged_;
};

// ---- Observing views ---------------------------------------------------------------------------------

class ObservingView : public View {
 public:
  explicit ObservingView(const Rect& frame = Rect::zero());
  ~ObservingView() override;

  /// Runs update() now (reading the state it shows) and watches what it read.
  void refresh();
  /// Asks for an update on the next turn of the main loop.
  void setNeedsUpdate();
  bool needsUpdate() const { return *pending_; }
  int updateCount() const { return updates_; }

 protected:
  /// Reads the observable state and sets up the view from it.
  virtual void update() {}

 private:
  std::shared_ptr<bool> pending_ = std::make_shared<bool>(false);
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
  int updates_ = 0;
};

}  // namespace nw::platform
