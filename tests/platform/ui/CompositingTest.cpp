// How views come to the screen: the region a view draws, rounded clipping of subviews, the
// cached subtree behind alpha and saturation, corner shapes, gradients and shadows.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewEffect.h"
#include "platform/ui/Window.h"
#include "platform/ui/support/DrawingView.h"

namespace nw::platform {
namespace {

using testing::DrawingView;
using testing::isClear;
using testing::near;

class CompositingTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeScreens::install(FakeScreens::standardPair()); }
  void TearDown() override { FakeScreens::uninstall(); }
};

std::shared_ptr<DrawingView> filled(const Rect& frame, Color color) {
  return std::make_shared<DrawingView>(frame, false, [color](GraphicsContext& ctx, const Rect&) {
    ctx.setFillColor(color);
    ctx.fillRect({0, 0, 1000, 1000});
  });
}

TEST_F(CompositingTest, AViewRedrawnWithItsParentDrawsTheWholeRegionNotOnlyItsOwnRequest) {
  Window window(Rect{100, 100, 200, 200}, WindowStyle::titled);
  auto view = std::make_shared<DrawingView>(Rect{0, 0, 200, 200}, false);
  window.contentView()->addSubview(view);
  window.orderFront();
  QCoreApplication::processEvents();
  view->setNeedsDisplayInRect({10, 10, 20, 20});
  window.contentView()->setNeedsDisplay();  // the parent repaints everything below it
  QCoreApplication::processEvents();
  EXPECT_EQ(view->lastDirty, Rect(0, 0, 200, 200));
  view->setNeedsDisplayInRect({10, 10, 20, 20});
  (void)window.grabImage();  // a grab paints everything as well
  EXPECT_EQ(view->lastDirty, Rect(0, 0, 200, 200));
}

TEST_F(CompositingTest, RoundedClippingOfSubviewsHasSmoothEdges) {
  for (CornerCurve curve : {CornerCurve::circular, CornerCurve::continuous}) {
    auto card = std::make_shared<View>(Rect{0, 0, 100, 60});
    card->setCornerRadius(16);
    card->setCornerCurve(curve);
    card->setClipsToBounds(true);
    card->addSubview(filled({0, 0, 100, 60}, Color::sRGB(1, 0, 0)));
    QImage image = card->grabImage(1.0);
    EXPECT_TRUE(isClear(image.pixelColor(0, 0)));
    EXPECT_TRUE(isClear(image.pixelColor(99, 59)));
    EXPECT_TRUE(near(image.pixelColor(50, 30), 255, 0, 0));
    EXPECT_TRUE(near(image.pixelColor(50, 0), 255, 0, 0));  // the edges between corners stay
    // Along the corner's curve the coverage is partial: an antialiased edge, not stair steps.
    int partial = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int a = image.pixelColor(x, y).alpha();
        if (a > 10 && a < 245) ++partial;
      }
    EXPECT_GE(partial, 12) << int(curve);
  }
}

TEST_F(CompositingTest, ContinuousCornersStartFurtherAlongTheEdgesThanCircularOnes) {
  Rect r{0, 0, 100, 100};
  BezierPath circular = BezierPath::withRoundedRect(r, CornerRadii::all(20), CornerCurve::circular);
  BezierPath continuous = BezierPath::withRoundedRect(r, CornerRadii::all(20), CornerCurve::continuous);
  // On the bottom edge, a point 22 pt from the corner is on the straight part of a circular
  // corner but already bends inside a continuous one (it starts 1.6 radii from the corner).
  EXPECT_TRUE(circular.containsPoint({22, 0.05}));
  EXPECT_FALSE(continuous.containsPoint({22, 0.05}));
  EXPECT_TRUE(continuous.containsPoint({33, 0.05}));
  EXPECT_TRUE(continuous.containsPoint({6.5, 6.5}));
  // Radii per corner, named as seen: in a flipped path the top is minY.
  CornerRadii onlyTopLeft{20, 0, 0, 0};
  EXPECT_FALSE(BezierPath::withRoundedRect(r, onlyTopLeft, CornerCurve::continuous, true).containsPoint({1, 1}));
  EXPECT_TRUE(BezierPath::withRoundedRect(r, onlyTopLeft, CornerCurve::continuous, true).containsPoint({1, 99}));
  EXPECT_FALSE(BezierPath::withRoundedRect(r, onlyTopLeft, CornerCurve::continuous, false).containsPoint({1, 99}));
  // Radii beyond half the shorter side shrink to a capsule.
  BezierPath capsule = BezierPath::withRoundedRect({0, 0, 36, 16}, CornerRadii::all(100), CornerCurve::continuous);
  EXPECT_TRUE(capsule.containsPoint({18, 8}));
  EXPECT_FALSE(capsule.containsPoint({0.5, 0.5}));
  EXPECT_EQ(capsule.bounds().integral(), Rect(0, 0, 36, 16));
}

TEST_F(CompositingTest, SaturationZeroShowsTheSubtreeInGreysAndAlphaFadesIt) {
  auto panel = std::make_shared<View>(Rect{0, 0, 60, 40});
  panel->setBackgroundColor(Color::white());
  panel->addSubview(filled({10, 10, 20, 20}, Color::sRGB(0, 0.478, 1.0)));
  panel->setSaturation(0);
  QImage grey = panel->grabImage();
  QColor c = grey.pixelColor(20, 20);
  EXPECT_EQ(c.red(), c.green());
  EXPECT_EQ(c.green(), c.blue());
  EXPECT_NEAR(c.red(), 0.7152 * 0.478 * 255 + 0.0722 * 255, 2);
  EXPECT_TRUE(near(grey.pixelColor(50, 5), 255, 255, 255));

  panel->setSaturation(1);
  panel->setAlphaValue(0.6);
  QImage faded = panel->grabImage();
  EXPECT_TRUE(near(faded.pixelColor(20, 20), 0, 122, 255, 153, 4));
  panel->setAlphaValue(1);
  EXPECT_EQ(panel->widget()->graphicsEffect(), nullptr);  // no effect left when it changes nothing
}

TEST_F(CompositingTest, AChangeInsideAFadedViewRendersOnlyItsOwnRegionAgain) {
  Window window(Rect{100, 100, 240, 400}, WindowStyle::borderless);
  auto panel = window.contentViewShared();
  panel->setBackgroundColor(Color::gray(0.9));
  auto knob = filled({10, 10, 20, 20}, Color::sRGB(0, 0.5, 1));
  panel->addSubview(knob);
  panel->setAlphaValue(0.6);
  window.orderFront();
  QCoreApplication::processEvents();
  auto* effect = dynamic_cast<detail::ViewEffect*>(panel->widget()->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  long long before = effect->renderedPixels();
  knob->setNeedsDisplay();
  QCoreApplication::processEvents();
  long long rendered = effect->renderedPixels() - before;
  EXPECT_GT(rendered, 0);
  EXPECT_LE(rendered, 20 * 20 * 4);  // the knob's region (at most at 2 pixels per point), not 240 x 400
  // 60 % of the knob over the window's light background.
  EXPECT_TRUE(near(window.grabImage().pixelColor(20, 380), 94, 171, 247, 255, 10));
}

TEST_F(CompositingTest, GradientsAndShadows) {
  auto view = std::make_shared<DrawingView>(Rect{0, 0, 100, 60}, false, [](GraphicsContext& ctx, const Rect&) {
    ctx.fillPath(BezierPath::withRect({0, 30, 100, 30}),
                 {{0, Color::sRGB(1, 0, 0)}, {1, Color::sRGB(0, 0, 1)}}, Point{0, 0}, Point{100, 0});
    ctx.saveGraphicsState();
    ctx.setShadow(Shadow{Color::black(), Size{0, -4}, 2});
    ctx.setFillColor(Color::white());
    ctx.fillPath(BezierPath::withRoundedRect({20, 10, 40, 12}, CornerRadii::all(6), CornerCurve::continuous));
    ctx.restoreGraphicsState();
    ctx.fillRect({80, 10, 10, 10});  // restored: no shadow
  });
  QImage image = view->grabImage();
  EXPECT_TRUE(near(image.pixelColor(1, 10), 255, 0, 0, 255, 12));
  EXPECT_TRUE(near(image.pixelColor(98, 10), 0, 0, 255, 255, 12));
  EXPECT_TRUE(near(image.pixelColor(50, 10), 128, 0, 128, 255, 16));
  EXPECT_TRUE(near(image.pixelColor(40, 44), 255, 255, 255));   // the shape itself
  EXPECT_GT(image.pixelColor(40, 53).alpha(), 60);               // its shadow, 4 pt lower
  EXPECT_TRUE(isClear(image.pixelColor(40, 36)));                // nothing above it
  EXPECT_TRUE(isClear(image.pixelColor(85, 53)));                // the later fill casts none
}

}  // namespace
}  // namespace nw::platform
