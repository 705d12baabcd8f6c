// The arithmetic of the panel's slider, number fields and scrollbar.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "panel/controls/PanelControlRules.h"
#include "panel/main/PanelScrollMetrics.h"

namespace nw {
namespace {

using namespace panel_controls;
namespace sb = panel_scrollbar;
using platform::ModifierFlag::command;
using platform::ModifierFlag::shift;

// The knob takes 20 points of the width, so its centre runs from x 10 to x 210 and the value is
// the lower bound plus (x - 10) / 200 of the range. A pointer beyond the last position, such as x
// 400, is held at the bound.
TEST(PanelSliderRules, ClicksOnA220PointSlider) {
    const ClosedRange unit{0, 1};
    EXPECT_EQ(sliderTravel(220), 200);
    EXPECT_DOUBLE_EQ(sliderValueAt(10, unit, 220), 0);
    EXPECT_DOUBLE_EQ(sliderValueAt(110, unit, 220), 0.5);
    EXPECT_DOUBLE_EQ(sliderValueAt(210, unit, 220), 1);
    EXPECT_DOUBLE_EQ(sliderValueAt(400, unit, 220), 1);
    // x 110 is half of the travel, so the result is 0.2 + 0.5 * 1.3 = 0.85; a range that starts at
    // 0 would not show whether the lower bound is added.
    EXPECT_DOUBLE_EQ(sliderValueAt(110, {0.2, 1.5}, 220), 0.85);
}

TEST(PanelSliderRules, KnobStaysOnTheTrackForOddInput) {
    EXPECT_EQ(sliderKnobOffset(-3, {0, 1}, 220), 0);
    EXPECT_EQ(sliderKnobOffset(7, {0, 1}, 220), 200);
    // NaN passes through plain min and max comparisons unpredictably, so its result is pinned to
    // the leading end.
    EXPECT_EQ(sliderKnobOffset(std::nan(""), {0, 1}, 220), 0);
    // Equal bounds: knob at the leading end, a drag writes the lower bound.
    EXPECT_EQ(sliderKnobOffset(0.5, {0.5, 0.5}, 220), 0);
    EXPECT_EQ(sliderValueAt(150, {0.5, 0.5}, 220), 0.5);
    // Narrower than the knob: travel 1, the value jumps between the bounds.
    EXPECT_EQ(sliderTravel(12), 1);
    // With travel 1 the fraction at x 9 is (9 - 10) / 1 = -1, held at 0, and at x 11 it is already
    // 1.
    EXPECT_EQ(sliderValueAt(9, {0, 1}, 12), 0);
    EXPECT_EQ(sliderValueAt(11, {0, 1}, 12), 1);
}

TEST(NumberFieldRules, InputFilterKeepsOnlyAllowedCharacters) {
    // The first flag allows the decimal point and the second the minus sign. Characters are
    // dropped one by one, so the rest of the text survives.
    EXPECT_EQ(filterNumberText("-1.5a", false, false), "15");
    EXPECT_EQ(filterNumberText("-1.5a", true, true), "-1.5");
    EXPECT_EQ(filterNumberText("+42", false, true), "42");
    // The decimal comma of a German or Russian keypad is the point; without decimals it is dropped.
    EXPECT_EQ(filterNumberText("22,5", true, false), "22.5");
    EXPECT_EQ(filterNumberText("22,5", false, false), "225");
}

TEST(NumberFieldRules, IntegerCommitParsesAndClamps) {
    // Numbers that parse are clamped into the range, while text that is no whole number gives no
    // value at all. A number too large for 64 bits counts as the latter: it yields nullopt, not
    // the upper bound 10.
    const IntRange range{-10, 10};
    struct Case {
        const char* text;
        std::optional<std::int64_t> committed;
    } cases[] = {
        {"42", 10}, {"-42", -10}, {"+3", 3}, {"-", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt},
        {"1 2", std::nullopt}, {"99999999999999999999", std::nullopt}, {"-9223372036854775808", -10},
    };
    for (const auto& c : cases) EXPECT_EQ(commitInteger(c.text, range), c.committed) << c.text;
    // The negative side of a 64-bit integer reaches one further than the positive side, so these
    // digits parse with the minus sign and fail without it.
    EXPECT_EQ(parseInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(parseInteger("9223372036854775808"));
}

TEST(NumberFieldRules, ScrubStepsByModifier) {
    struct Case {
        platform::ModifierFlags flags;
        // From 50, 10 points add 10 plainly, 20 with shift and 40 with command. With both held
        // command wins; multiplied factors would end at the bound 100.
        double expected;
    } cases[] = {{0, 60}, {shift, 70}, {command, 90}, {command | shift, 90}};
    for (const auto& c : cases) {
        Scrub scrub(50, {0, 100});
        EXPECT_EQ(scrub.move(10, c.flags), c.expected) << c.flags;
    }
    Scrub back(50, {0, 100});
    EXPECT_EQ(back.move(10, 0), 60);
    // The argument is the whole distance since the press, not the step since the last call, so 0
    // brings back the starting value.
    EXPECT_EQ(back.move(0, 0), 50);
    // Halves go away from zero: from -3 a 0.5 pt step reports -3 (-2.5), not -2.
    Scrub negative(-3, {-10, 10});
    EXPECT_EQ(negative.move(0.5, 0), -3);
    Scrub clamp(95, {0, 100});
    EXPECT_EQ(clamp.move(30, command), 100);
}

TEST(NumberFieldRules, ScrubAccumulatesFractionsAndRoundsHalvesAway) {
    Scrub scrub(53, {0, 100});
    std::vector<double> reported;
    // The exact values are 53.3, 53.6 and 53.9, and only the reported number is rounded. Adding
    // each argument to the previous result would end at 54.8 instead.
    for (double t : {0.3, 0.6, 0.9}) reported.push_back(scrub.move(t, 0));
    EXPECT_EQ(reported, (std::vector<double>{53, 54, 54}));
    EXPECT_NEAR(scrub.exactValue(), 53.9, 1e-9);
    }

TEST(PanelScrollbarRules, ThumbGeometry) {
    struct Case {
        const char* name;
        // The three numbers are the scroll offset, the content height and the viewport height.
        // Half way, the thumb is 500 * 500 / 1000 = 250, which leaves 250 of travel, and 250 of
        // 500 scrollable points put it at 125.
        PanelScrollMetrics m;
        double track, height, offset;
    } cases[] = {
        {"half way", {250, 1000, 500}, 500, 250, 125},
        {"long content: minimum thumb", {0, 10000, 300}, 300, 28, 0},
        {"bounce at the top", {-40, 1000, 500}, 500, 250, 0},
        {"past the end", {900, 1000, 500}, 500, 250, 250},
        {"equal heights: maxOffset 1", {0.5, 500, 500}, 500, 500, 0},
        {"short track", {0, 1000, 500}, 20, 28, 0},
    };
    for (const auto& c : cases) {
        // The minimum of 28 wins over proportion (300 * 300 / 10000 is only 9) and even over the
        // track, so on a track of 20 the thumb is longer than its track.
        EXPECT_DOUBLE_EQ(sb::thumbHeight(c.m, c.track), c.height) << c.name;
        EXPECT_DOUBLE_EQ(sb::thumbOffset(c.m, c.track), c.offset) << c.name;
    }
}

TEST(PanelScrollbarRules, PressMovesTheThumbCentreToThePointer) {
    const PanelScrollMetrics m{0, 1000, 500};  // thumb 250 on a 500 track
    // Half of the thumb is 125, so a pointer there puts the thumb's top at 0. Pointer 375 puts it
    // at 250, the end of the travel, which maps to the largest offset 500.
    EXPECT_EQ(sb::offsetForPointer(m, 500, 125), 0);
    EXPECT_EQ(sb::offsetForPointer(m, 500, 10), 0);
    EXPECT_EQ(sb::offsetForPointer(m, 500, 375), 500);
    EXPECT_EQ(sb::offsetForPointer(m, 500, 499), 500);
    EXPECT_DOUBLE_EQ(sb::offsetForPointer(m, 500, 250), 250);
    // Travel below 1 pt still gives finite offsets.
    EXPECT_TRUE(std::isfinite(sb::offsetForPointer(m, 20, 15)));
    // The bar needs more than 1 point of overflow, so a rounding difference in the content height
    // does not bring it up.
    EXPECT_FALSE(sb::isShown({0, 501, 500}));
    EXPECT_TRUE(sb::isShown({0, 501.5, 500}));
}

}  // namespace
}  // namespace nw
