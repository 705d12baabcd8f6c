// The double-click rule every mouse press of the program is counted by: the press before sets the
// window (time, place, button) a press must fall in to continue its count.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ClickCounter.h"

namespace nw::platform {
namespace {

struct Press {
  int button;
  Point at;
  std::uint64_t time;  // ms, the window system's clock
};

struct CountCase {
  const char* name;
  std::vector<Press> presses;
  std::vector<int> counts;
};

const ClickCounter::Rule kRule{400, 5};

class ClickCounterCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(ClickCounterCounts, EachPress) {
  ClickCounter counter;
  std::vector<int> counts;
  for (const Press& p : GetParam().presses) {
    counts.push_back(counter.press(p.button, p.at, p.time, kRule));
    EXPECT_EQ(counter.count(), counts.back());  // what the release reports
  }
  EXPECT_EQ(counts, GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, ClickCounterCounts,
    ::testing::Values(
        CountCase{"WithinTheInterval", {{0, {100, 100}, 1000}, {0, {100, 100}, 1250}}, {1, 2}},
        CountCase{"AtTheIntervalsEnd", {{0, {100, 100}, 1000}, {0, {100, 100}, 1400}}, {1, 2}},
        CountCase{"AfterTheInterval", {{0, {100, 100}, 1000}, {0, {100, 100}, 1401}}, {1, 1}},
        CountCase{"ThreeInARowEachWithinTheIntervalOfTheOneBefore",
                  {{0, {100, 100}, 1000}, {0, {100, 100}, 1300}, {0, {101, 100}, 1600}}, {1, 2, 3}},
        CountCase{"JustInsideTheDistance", {{0, {100, 100}, 1000}, {0, {102, 102}, 1100}}, {1, 2}},
        CountCase{"MovedBeyondTheDistance", {{0, {100, 100}, 1000}, {0, {103, 102}, 1100}}, {1, 1}},
        CountCase{"MovedThenBackStartsAgainFromTheMovedPress",
                  {{0, {100, 100}, 1000}, {0, {140, 100}, 1100}, {0, {100, 100}, 1200}}, {1, 1, 1}},
        CountCase{"AnotherButton", {{0, {100, 100}, 1000}, {1, {100, 100}, 1100}}, {1, 1}},
        CountCase{"AnotherButtonBetweenBreaksTheCount",
                  {{0, {100, 100}, 1000}, {2, {100, 100}, 1100}, {0, {100, 100}, 1200}}, {1, 1, 1}},
        CountCase{"TheRightButtonsOwnDoubleClick", {{1, {100, 100}, 1000}, {1, {100, 100}, 1100}}, {1, 2}},
        // The X server's 32-bit milliseconds wrap, or a time from another clock: no double click.
        CountCase{"ATimeBeforeThePreviousPress", {{0, {100, 100}, 5000}, {0, {100, 100}, 4900}}, {1, 1}},
        CountCase{"TheFirstPressAtTimeZero", {{0, {0, 0}, 0}, {0, {0, 0}, 10}}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClickCounter, CountsNothingBeforeAPressAndFollowsTheRuleGiven) {
  ClickCounter counter;
  EXPECT_EQ(counter.count(), 0);
  const ClickCounter::Rule slow{1000, 20};
  EXPECT_EQ(counter.press(0, {10, 10}, 100, slow), 1);
  EXPECT_EQ(counter.press(0, {25, 10}, 1050, slow), 2);  // 950 ms and 15 pixels away: one click on
  EXPECT_EQ(counter.press(0, {25, 10}, 1100, {30, 20}), 1);  // a faster rule: too late
}

}  // namespace
}  // namespace nw::platform
