// Scroll views: the offset from the top, its limits, the metrics reported on every change, the
// wheel, and a control the keyboard focus moves to scrolled into view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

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

// A view hosting one Qt control, as the preferences' rows host theirs.
class FieldView final : public View {
 public:
  explicit FieldView(const Rect& frame) : View(frame) { hostQtWidget(field = new QLineEdit); }
  QLineEdit* field;
};

// A window 300 points high over a document of ten fields 100 points apart (1000 points): the
// focus moving to a field scrolls the least needed to show it with a margin of 8 points; a click
// scrolls nothing.
TEST(ScrollViewFocus, AControlTheKeyboardFocusMovesToIsScrolledIntoView) {
  Window window(Rect{0, 0, 240, 300}, WindowStyle::titled);
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 240, 300});
  auto document = std::make_shared<ScrollViewFlipped>(Rect{0, 0, 240, 1000});
  std::vector<QLineEdit*> fields;
  for (int i = 0; i < 10; ++i) {
    auto row = std::make_shared<FieldView>(Rect{10, 100.0 * i + 38, 200, 24});
    fields.push_back(row->field);
    document->addSubview(row);
  }
  scroll->setDocumentView(document);
  window.setContentView(scroll);
  window.makeKeyAndOrderFront();
  QApplication::processEvents();
  ASSERT_TRUE(window.qtWindow()->isActiveWindow()) << "the offscreen window system gives the window the keyboard";

  struct Case {
    const char* what;
    int field;
    Qt::FocusReason reason;
    double offset;  // afterwards
  };
  const Case cases[] = {
      {"a visible field", 1, Qt::TabFocusReason, 0},
      {"Tab to a field below the view", 4, Qt::TabFocusReason, 438 + 24 + 8 - 300},
      {"Tab to the last field", 9, Qt::TabFocusReason, 938 + 24 + 8 - 300},
      {"Shift-Tab to a field above the view", 5, Qt::BacktabFocusReason, 538 - 8},
      {"a shortcut", 0, Qt::ShortcutFocusReason, 30},
      {"the program", 8, Qt::OtherFocusReason, 838 + 24 + 8 - 300},
      {"a click", 5, Qt::MouseFocusReason, 838 + 24 + 8 - 300},
  };
  for (const Case& c : cases) {
    fields[c.field]->setFocus(c.reason);
    ASSERT_TRUE(fields[c.field]->hasFocus()) << c.what;
    EXPECT_DOUBLE_EQ(scroll->offsetY(), c.offset) << c.what;
  }
  window.orderOut();
}

// The scroller shows on a document taller than the view, in either appearance, over the
// document's right edge (the document keeps its width); on a document that fits there is none.
// A press low on its track scrolls towards the end, and the thumb dragged to the top scrolls back.
TEST(ScrollViewScroller, ShowsWhenTheDocumentDoesNotFitAndScrollsByItsTrack) {
  Window window(Rect{0, 0, 240, 300}, WindowStyle::titled);
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 240, 300});
  auto document = std::make_shared<ScrollViewFlipped>(Rect{0, 0, 240, 1000});
  scroll->setDocumentView(document);
  window.setContentView(scroll);
  window.setBackgroundColor(Color::windowBackgroundColor());
  ASSERT_EQ(scroll->verticalScroller(), nullptr) << "off by default";
  scroll->setHasVerticalScroller(true);
  ASSERT_NE(scroll->verticalScroller(), nullptr);
  window.orderFront();
  EXPECT_FALSE(scroll->verticalScroller()->isHidden());
  EXPECT_EQ(scroll->verticalScroller()->frame(), Rect(240 - ScrollView::kScrollerWidth, 0, ScrollView::kScrollerWidth, 300));
  EXPECT_EQ(document->frame().size.width, 240) << "the document keeps its width under the scroller";

  // The thumb (at the top, a third of the track at least) stands out from the window in either
  // appearance; the document's middle shows the window as before.
  for (const bool dark : {false, true}) {
    Color::setDarkAppearance(dark);
    const QImage shot = window.grabImage(1.0);
    const QColor background = shot.pixelColor(120, 20);
    const QColor thumb = shot.pixelColor(240 - 6, 20);
    EXPECT_GT(std::abs(thumb.lightness() - background.lightness()), 25) << (dark ? "dark" : "light");
    EXPECT_EQ(shot.pixelColor(240 - 6, 280), shot.pixelColor(240 - 6, 290)) << "the thumb reaches no further than its share";
  }
  Color::setDarkAppearance(std::nullopt);

  // A press at the foot of the track brings the thumb there: the end of the document.
  auto at = [&](UIEventType type, double yFromTop) {
    UIEvent e = UIEvent::mouse(type, {240 - 6, 300 - yFromTop});
    window.sendEvent(e);
  };
  at(UIEventType::leftMouseDown, 295);
  EXPECT_DOUBLE_EQ(scroll->offsetY(), 700);
  at(UIEventType::leftMouseDragged, -50);
  EXPECT_DOUBLE_EQ(scroll->offsetY(), 0);
  at(UIEventType::leftMouseUp, -50);

  // A document that fits has no scroller, and keeps the whole width.
  document->setFrameSize({240, 200});
  EXPECT_TRUE(scroll->verticalScroller()->isHidden());
  EXPECT_EQ(document->frame().size.width, 240);
  window.orderOut();
}

}  // namespace
}  // namespace nw::platform
