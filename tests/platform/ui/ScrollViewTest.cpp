// Scroll views: the offset from the top, its limits, the metrics reported on every change, and
// the wheel.
#include <gtest/gtest.h>

#include "platform/ui/ScrollView.h"

namespace nw::platform {
namespace {

struct ScrollViewFlipped : View {
  using View::View;
  bool isFlipped() const override { return true; }
};

class ScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scroll.setOnScroll([this](const ScrollMetrics& m) { reports.push_back(m); });
    scroll.setDocumentView(document);
  }
  ScrollView scroll{Rect{0, 0, 240, 300}};
  std::shared_ptr<View> document = std::make_shared<ScrollViewFlipped>(Rect{0, 0, 100, 1000});
  std::vector<ScrollMetrics> reports;
};

TEST_F(ScrollViewTest, TheOffsetStaysWithinTheContentAndIsReported) {
  EXPECT_EQ(document->frame().size.width, 240) << "the document follows the width";
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (ScrollMetrics{0, 1000, 300}));
  struct Case {
    double asked, offset;
  };
  for (const Case& c : {Case{250, 250}, Case{-20, 0}, Case{5000, 700}}) {
    scroll.scrollToOffsetY(c.asked);
    EXPECT_DOUBLE_EQ(scroll.offsetY(), c.offset) << c.asked;
    EXPECT_EQ(document->frame().origin.y, -c.offset);
  }
  std::size_t before = reports.size();
  scroll.scrollToOffsetY(700);
  EXPECT_EQ(reports.size(), before) << "no change, no report";
}

TEST_F(ScrollViewTest, ADocumentThatShrinksPullsTheOffsetBack) {
  scroll.scrollToOffsetY(600);
  document->setFrameSize({240, 500});
  EXPECT_DOUBLE_EQ(scroll.offsetY(), 200);
  EXPECT_EQ(reports.back(), (ScrollMetrics{200, 500, 300}));
  scroll.setFrameSize({240, 600});
  EXPECT_EQ(reports.back(), (ScrollMetrics{0, 500, 600})) << "a taller viewport than the content has no offset";
}

TEST_F(ScrollViewTest, RectsScrollIntoViewAndTheWheelScrolls) {
  scroll.scrollRectToVisible({0, 400, 10, 50});
  EXPECT_DOUBLE_EQ(scroll.offsetY(), 150);
  scroll.scrollRectToVisible({0, 100, 10, 50});
  EXPECT_DOUBLE_EQ(scroll.offsetY(), 100);
  UIEvent wheel = UIEvent::mouse(UIEventType::scrollWheel, {10, 10});
  wheel.scrollingDeltaY = -40;  // towards the end of the document
  scroll.scrollWheel(wheel);
  EXPECT_DOUBLE_EQ(scroll.offsetY(), 140);
}

TEST(ScrollViewUnflipped, AnUnflippedDocumentIsMeasuredFromItsTopToo) {
  ScrollView scroll(Rect{0, 0, 100, 100});
  auto doc = std::make_shared<View>(Rect{0, 0, 100, 400});
  scroll.setDocumentView(doc);
  scroll.scrollRectToVisible({0, 0, 10, 10});  // the bottom of an unflipped document
  EXPECT_DOUBLE_EQ(scroll.offsetY(), 300);
  EXPECT_EQ(ScrollView::enclosing(doc.get()), &scroll);
}

}  // namespace
}  // namespace nw::platform
