// What counts as a change of the window system's monitors, and one report for each batch of its
// notifications (Qt's signals of the same batch included).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/MonitorLayoutWatch.h"

namespace nw::platform {
namespace {

const MonitorPlace kLeft{"LEFT", Rect(0, 0, 1280, 800), Size{338, 211}, true};
const MonitorPlace kRight{"RIGHT", Rect(1280, 0, 1280, 800), Size{338, 211}, false};

MonitorPlace with(MonitorPlace m, Rect pixels) {
  m.pixels = pixels;
  return m;
}

struct LookCase {
  const char* name;
  std::vector<MonitorPlace> now;
  bool changed;
};
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class MonitorLayoutLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(MonitorLayoutLook, ComparesWithTheLastLook) {
  MonitorLayoutWatch watch;
  ASSERT_FALSE(watch.settle(std::vector<MonitorPlace>{kLeft, kRight})) << "the first look only sets what is known";
  ASSERT_TRUE(watch.noteMonitorsNotification());
  EXPECT_EQ(watch.settle(GetParam().now), GetParam().changed);
}

MonitorPlace renamed(MonitorPlace m) {
  m.name = "RIGHT-2";
  return m;
}
MonitorPlace primary(MonitorPlace m, bool on) {
  m.primary = on;
  return m;
}
MonitorPlace measured(MonitorPlace m, Size mm) {
  m.millimetres = mm;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, MonitorLayoutLook,
    ::testing::Values(LookCase{"TheSame", {kLeft, kRight}, false},
                      LookCase{"ListedInAnotherOrder", {kRight, kLeft}, false},
                      LookCase{"SetAgainUnderItsNameNarrower", {kLeft, with(kRight, Rect(1280, 0, 960, 800))}, true},
                      LookCase{"SetAgainUnderItsNameElsewhere", {kLeft, with(kRight, Rect(1280, 100, 1280, 800))}, true},
                      LookCase{"OneAdded", {kLeft, kRight, with(renamed(kRight), Rect(2560, 0, 800, 600))}, true},
                      LookCase{"OneGone", {kLeft}, true},
                      LookCase{"OneRenamed", {kLeft, renamed(kRight)}, true},
                      LookCase{"ThePrimaryOneMoved", {primary(kLeft, false), primary(kRight, true)}, true},
                      LookCase{"OtherMillimetres", {kLeft, measured(kRight, Size{600, 340})}, true},
                      LookCase{"NoneLeft", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorLayoutWatch, TellsOnceForABatchOfNotifications) {
  MonitorLayoutWatch watch;
  watch.settle(std::vector<MonitorPlace>{kLeft, kRight});

  // A monitor deleted and set again: the server's notifications and Qt's signals of the batch ask
  // for one look.
  EXPECT_TRUE(watch.noteMonitorsNotification()) << "the first of a batch schedules the look";
  EXPECT_FALSE(watch.noteMonitorsNotification());
  EXPECT_FALSE(watch.noteToolkitChange());
  EXPECT_TRUE(watch.lookDue());
  EXPECT_TRUE(watch.settle(std::vector<MonitorPlace>{kLeft, with(kRight, Rect(1280, 0, 960, 800))}));
  EXPECT_FALSE(watch.lookDue());
  EXPECT_EQ(watch.monitors(), (std::vector<MonitorPlace>{kLeft, with(kRight, Rect(1280, 0, 960, 800))}))
      << "the monitors as they are now";

  // The next batch schedules its own look; the same monitors are no change.
  EXPECT_TRUE(watch.noteMonitorsNotification());
  EXPECT_FALSE(watch.settle(std::vector<MonitorPlace>{kLeft, with(kRight, Rect(1280, 0, 960, 800))}));

  // Qt's word counts whatever the monitors say (a work area, a scale, a turn it heard of).
  EXPECT_TRUE(watch.noteToolkitChange());
  EXPECT_TRUE(watch.settle(std::vector<MonitorPlace>{kLeft, with(kRight, Rect(1280, 0, 960, 800))}));
  EXPECT_TRUE(watch.noteMonitorsNotification());
  EXPECT_FALSE(watch.settle(std::vector<MonitorPlace>{kLeft, with(kRight, Rect(1280, 0, 960, 800))}))
      << "Qt's word was taken by the look before";
}

// `xrandr --fb` resizes the X screen and moves no monitor: that is a change too, and the next
// look at the same size is none.
TEST(MonitorLayoutWatch, TheRootWindowResizedAloneIsAChange) {
  MonitorLayoutWatch watch;
  watch.settle(std::vector<MonitorPlace>{kLeft, kRight}, Size{2560, 800});
  watch.noteMonitorsNotification();
  EXPECT_TRUE(watch.settle(std::vector<MonitorPlace>{kLeft, kRight}, Size{3840, 1080}));
  EXPECT_EQ(watch.root(), (Size{3840, 1080}));
  watch.noteMonitorsNotification();
  EXPECT_FALSE(watch.settle(std::vector<MonitorPlace>{kLeft, kRight}, Size{3840, 1080}));
}

TEST(MonitorLayoutWatch, MonitorsThatCannotBeReadLeaveQtsWordAlone) {
  MonitorLayoutWatch watch;
  watch.settle(std::vector<MonitorPlace>{kLeft, kRight});
  watch.noteMonitorsNotification();
  EXPECT_FALSE(watch.settle(std::nullopt)) << "no answer is no change";
  EXPECT_TRUE(watch.monitors().empty()) << "nothing known is used for the screens";
  watch.noteToolkitChange();
  EXPECT_TRUE(watch.settle(std::nullopt));
  watch.noteMonitorsNotification();
  EXPECT_FALSE(watch.settle(std::vector<MonitorPlace>{kLeft})) << "the first look that reads them starts afresh";
  EXPECT_EQ(watch.monitors().size(), 1u);
}

}  // namespace
}  // namespace nw::platform
