// Declarative building blocks: change handlers that skip the initial value, bindings, stacks
// with spacing, padding and spacers, measurement, and views that update once per loop turn.
#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/ui/Declarative.h"

namespace nw::platform {
namespace {

// Drives observables by plain assignment and checks who hears of it: handlers run during the
// assignment, while observing views wait for the run loop. A handler lives as long as the
// Subscription that onChange returns, so the tests keep it in a variable even where they never use
// it again. The stack tests need no loop: they set a frame or call layout and compare child frames
// with sums worked out by hand.
TEST(DeclarativeTest, ChangeHandlersSkipTheInitialValueAndEqualValues) {
  Observable<bool> focused{false};
  std::vector<std::pair<bool, bool>> seen;
  auto sub = onChange<bool>(focused, [&](const bool& o, const bool& n) { seen.emplace_back(o, n); });
  EXPECT_TRUE(seen.empty());
  focused = true;
  focused = true;
  focused = false;
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
  sub.cancel();
  focused = true;
  EXPECT_EQ(seen.size(), 2u);
}

TEST(DeclarativeTest, DerivedValuesCallOnlyWhenTheResultChanges) {
  Observable<int> width{10}, height{20};
  std::vector<int> areas;
  // The starting 10 * 20 = 200 is not reported. Each result is compared with the one just before
  // it, so 400 is reported a second time after the 200 in between.
  auto sub = onChange<int>([&] { return width.get() * height.get(); },
                           [&](const int&, const int& n) { areas.push_back(n); });
  width = 20;   // 400
  height = 20;  // unchanged value: no call
  width = 10;   // 200
  height = 40;  // 400
  EXPECT_EQ(areas, (std::vector<int>{400, 200, 400}));
}

TEST(DeclarativeTest, ASubscriptionMayOutliveItsObservableAndTheOtherWayRound) {
  Subscription outlives;
  {
    Observable<int> value{1};
    outlives = onChange<int>(value, [](const int&, const int&) {});
  }
  // The observable was destroyed at the end of the block above, so cancel has to cope with a
  // source that no longer exists.
  outlives.cancel();
  Observable<int> value{1};
  int calls = 0;
  { auto shortLived = onChange<int>(value, [&](const int&, const int&) { ++calls; }); }
  value = 2;
  EXPECT_EQ(calls, 0);
}

TEST(DeclarativeTest, BindingsReadAndWriteTheirSource) {
  Observable<double> strength{0.25};
  auto binding = Binding<double>::of(strength);
  binding.set(0.75);
  EXPECT_DOUBLE_EQ(strength.peek(), 0.75);
  EXPECT_DOUBLE_EQ(binding.get(), 0.75);
  auto fixed = Binding<double>::constant(1);
  // A constant binding ignores writes, so the read below still gives 1.
  fixed.set(3);
  EXPECT_DOUBLE_EQ(fixed.get(), 1);
}

// Reports a fixed size whatever it is offered, so the expected frames depend on the stack's
// arithmetic alone.
struct Box : View, Measurable {
  explicit Box(Size s) : size(s) {}
  Size sizeThatFits(Size) const override { return size; }
  Size size;
};

TEST(DeclarativeTest, VerticalStacksPlaceWithSpacingPaddingAndAlignment) {
  StackView stack(StackView::Axis::vertical, 6);
  stack.setPadding({12, 16, 10, 16});
  auto a = std::make_shared<Box>(Size{100, 20});
  auto b = std::make_shared<Box>(Size{50, 30});
  auto hidden = std::make_shared<Box>(Size{50, 500});
  hidden->setHidden(true);
  stack.addArrangedSubview(a);
  stack.addArrangedSubview(hidden);
  stack.addArrangedSubview(b);
  // Width is the widest visible child plus the side padding, 100 + 16 + 16 = 132. The hidden box
  // adds neither its height of 500 nor a second gap of 6.
  EXPECT_EQ(stack.sizeThatFits({}), (Size{132, 12 + 20 + 6 + 30 + 10}));
  EXPECT_EQ(fittingSize(stack, {240, 0}), (Size{240, 78}));
  stack.setFrame({0, 0, 240, 78});
  EXPECT_EQ(a->frame(), (Rect{16, 12, 100, 20}));
  EXPECT_EQ(b->frame(), (Rect{16, 38, 50, 30}));
  stack.setAlignment(StackView::Alignment::center);
  stack.layout();
  // The padding leaves 240 - 32 = 208 across, so the box starts at 16 + (208 - 50) / 2 = 95.
  EXPECT_EQ(b->frame(), (Rect{95, 38, 50, 30}));
  stack.setAlignment(StackView::Alignment::fill);
  stack.layout();
  EXPECT_EQ(b->frame(), (Rect{16, 38, 208, 30}));
}

TEST(DeclarativeTest, SpacersShareTheRestOfAHorizontalStack) {
  StackView row(StackView::Axis::horizontal, 6, Rect{0, 0, 200, 24});
  auto button = std::make_shared<Box>(Size{60, 24});
  auto picker = std::make_shared<Box>(Size{80, 20});
  auto spacer = std::make_shared<Spacer>();
  row.addArrangedSubview(button);
  row.addArrangedSubview(picker);
  row.addArrangedSubview(spacer);
  row.layout();
  EXPECT_EQ(button->frame(), (Rect{0, 0, 60, 24}));
  EXPECT_EQ(picker->frame(), (Rect{66, 0, 80, 20}));
  // The spacer starts after both boxes and both gaps, 60 + 6 + 80 + 6 = 152, and takes the
  // remaining 48.
  EXPECT_EQ(spacer->frame(), (Rect{152, 0, 48, 24}));
  EXPECT_EQ(row.sizeThatFits({200, 0}).width, 200) << "a stack with a spacer takes the width it is offered";
}

struct Model {
  Observable<int> count{0};
  Observable<std::string> title{"A"};
  void increment() { count = count.peek() + 1; }
};

struct CounterView : ObservingView {
  explicit CounterView(Model& m) : model(m) {}
  void update() override { shown = model.title.get() + std::to_string(model.count.get()); }
  // Held by reference, so the model must outlive the view.
  Model& model;
  std::string shown;
};

TEST(DeclarativeTest, ObservingViewsUpdateOncePerLoopTurnForWhatTheyRead) {
  Model model;
  auto view = std::make_shared<CounterView>(model);
  // This first refresh counts as update one; the three changes below share the second.
  view->refresh();
  EXPECT_EQ(view->shown, "A0");
  model.increment();
  model.increment();
  model.title = "B";
  EXPECT_TRUE(view->needsUpdate());
  EXPECT_EQ(view->shown, "A0");
  RunLoop::runUntilIdle();
  EXPECT_EQ(view->shown, "B2");
  EXPECT_EQ(view->updateCount(), 2);
  model.increment();
  view.reset();  // a view that went away before its update is not updated
  RunLoop::runUntilIdle();
  // Changes the model once more with the view gone; the test passes if nothing reaches the
  // destroyed view.
  model.increment();
  RunLoop::runUntilIdle();
}

}  // namespace
}  // namespace nw::platform
