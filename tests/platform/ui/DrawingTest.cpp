// Pixels of grabbed views: the y axis, fills, dashes, clipping, text and icons.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>

#include "platform/Workspace.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/support/DrawingView.h"

namespace nw::platform {
namespace {

using testing::DrawingView;
using testing::isClear;
using testing::near;

// The view lives only for this call and is grabbed before it returns, so fn may capture the
// caller's locals by reference. At the default size the tests read image pixels with the same
// numbers as view points, which takes one pixel per point.
QImage drawn(bool flipped, DrawingView::Fn fn, Size size = {100, 100}) {
  auto view = std::make_shared<DrawingView>(Rect{Point{}, size}, flipped, std::move(fn));
  return view->grabImage();
}

TEST(Drawing, UnflippedViewHasItsOriginAtTheBottomLeft) {
  // The same band, y 0 to 10, is drawn into both views, so only the direction of the axis differs.
  // Unflipped it lands in image rows 90 to 99, flipped in rows 0 to 9; image rows count from the
  // top in both.
  auto fillBand = [](GraphicsContext& ctx, const Rect&) {
    ctx.setFillColor(Color::sRGB(1, 0, 0));
    ctx.fillRect({0, 0, 100, 10});
  };
  QImage up = drawn(false, fillBand);
  EXPECT_TRUE(near(up.pixelColor(50, 95), 255, 0, 0));  // bottom rows of the image
  EXPECT_TRUE(isClear(up.pixelColor(50, 5)));
  QImage down = drawn(true, fillBand);
  EXPECT_TRUE(near(down.pixelColor(50, 5), 255, 0, 0));
  EXPECT_TRUE(isClear(down.pixelColor(50, 95)));
}

// A vertical line through a point aligned for its width covers whole pixels, at one and at two
// pixels per point: its pixels are drawn at full strength, not two at half strength.
TEST(Drawing, ALineThroughAPixelAlignedPointIsSharp) {
  for (const double scale : {1.0, 2.0}) {
    for (const double width : {1.0, 2.0}) {
      SCOPED_TRACE("scale " + std::to_string(scale) + ", width " + std::to_string(width));
      QImage image(QSize(40, 40) * scale, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(scale);
      // A QImage made from a size has uninitialised pixels, so without this the count of covered
      // pixels below would pick up garbage.
      image.fill(Qt::transparent);
      {
        // The scope ends the painter before the pixels are read back.
        QPainter painter(&image);
        GraphicsContext ctx(painter, 40, false);
        // 20.25 is off the grid in all four combinations. At one pixel per point a 1 pt line has
        // to be centred on a half point and a 2 pt line on a whole one. At two pixels per point
        // both widths are an even number of pixels, so the centre has to sit on a multiple of 0.5.
        const Point c = ctx.pixelAligned(Point{20.25, 20.25}, width);
        // The nearest aligned place is never more than half a pixel away. At scale 2 that is 0.25
        // pt, exactly the distance from 20.25 to 20 or 20.5, hence the small slack for rounding.
        EXPECT_LE(std::abs(c.x - 20.25), 0.5 / scale + 1e-9);
        ctx.setStrokeColor(Color::sRGB(0, 0, 0));
        ctx.setLineWidth(width);
        ctx.strokeLine(Point{c.x, 0}, Point{c.x, 40});
      }
      // Across the middle row: every touched pixel is fully covered.
      const int y = image.height() / 2;
      int covered = 0;
      for (int x = 0; x < image.width(); ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        EXPECT_TRUE(alpha == 0 || alpha == 255) << "pixel " << x << " is " << alpha;
        covered += alpha == 255;
      }
      // The alpha check alone would also pass on an empty row. The count requires the line to be
      // there at its full width: 1, 2, 2 and 4 pixels in the order of the loops.
      EXPECT_EQ(covered, int(width * scale));
    }
  }
}

TEST(Drawing, RoundedRectFillLeavesTheCornersOut) {
  // The callback ignores its context: the colour and the path draw into whichever context is
  // current while the view draws.
  QImage img = drawn(false, [](GraphicsContext&, const Rect&) {
    Color::sRGB(0, 0, 1).setFill();
    BezierPath::withRoundedRect({10, 10, 80, 80}, 20, 20).fill();
  });
  EXPECT_TRUE(near(img.pixelColor(50, 50), 0, 0, 255));
  EXPECT_TRUE(near(img.pixelColor(50, 11), 0, 0, 255));  // straight edge
  EXPECT_TRUE(near(img.pixelColor(11, 50), 0, 0, 255));
  // The corner's circle is centred on (30, 30) with radius 20. The middle of this pixel, (12.5,
  // 12.5), is about 24.7 away from it, well clear of the blended edge. (87, 87) mirrors it at the
  // opposite corner.
  EXPECT_TRUE(isClear(img.pixelColor(12, 12)));  // inside the rect's corner, outside the rounding
  EXPECT_TRUE(isClear(img.pixelColor(87, 87)));
  EXPECT_TRUE(isClear(img.pixelColor(5, 50)));
}

TEST(Drawing, EvenOddFillLeavesTheInnerRingEmpty) {
  QImage img = drawn(false, [](GraphicsContext&, const Rect&) {
    Color::black().setFill();
    BezierPath p = BezierPath::withRect({10, 10, 80, 80});
    p.appendRect({30, 30, 40, 40});
    // Both rects are in one path, so a point in the inner one lies inside two outlines. An even
    // count is empty under this rule, while (20, 50) is inside one outline and filled.
    p.setWindingRule(WindingRule::evenOdd);
    p.fill();
  });
  EXPECT_TRUE(near(img.pixelColor(20, 50), 0, 0, 0));
  EXPECT_TRUE(isClear(img.pixelColor(50, 50)));
}

TEST(Drawing, DashPatternAndPhaseAreInPoints) {
  auto dashed = [](double phase) {
    return drawn(true, [phase](GraphicsContext&, const Rect&) {
      Color::black().setStroke();
      BezierPath p;
      p.moveTo({0, 50});
      p.lineTo({100, 50});
      p.setLineWidth(4);
      // Qt counts dashes in pen widths, so a pattern handed on unconverted would be 40 pt on and
      // 40 pt off at this width of 4, and x = 12 would be drawn. A width of 1 would not show the
      // difference.
      p.setLineDash({10, 10}, phase);
      p.stroke();
    });
  };
  QImage img = dashed(0);
  // With phase 0 the dashes cover 0..10, 20..30 and 40..50. The samples here and in the gaps keep
  // 2 pt or more from where a dash starts, away from blended ends.
  for (int x : {2, 7, 22, 27, 45}) EXPECT_TRUE(near(img.pixelColor(x, 50), 0, 0, 0)) << x;
  for (int x : {12, 17, 32, 37, 55}) EXPECT_TRUE(isClear(img.pixelColor(x, 50))) << x;
  QImage shifted = dashed(5);  // the pattern starts 5 pt in: drawn 0..5, gap 5..15, drawn 15..25
  EXPECT_TRUE(near(shifted.pixelColor(2, 50), 0, 0, 0));
  EXPECT_TRUE(isClear(shifted.pixelColor(10, 50)));
  EXPECT_TRUE(near(shifted.pixelColor(20, 50), 0, 0, 0));
}

TEST(Drawing, ContextStateSurvivesThePassAndRestoreUndoesIt) {
  QImage img = drawn(true, [](GraphicsContext& ctx, const Rect&) {
    ctx.setFillColor(Color::sRGB(0, 1, 0));
    // Both the fill colour and the clip are changed after this save, so the restore has to bring
    // back both: the second band shows the old colour, and its right half shows that the clip is
    // gone.
    ctx.saveGraphicsState();
    ctx.setFillColor(Color::sRGB(1, 0, 0));
    ctx.clipToRect({0, 0, 50, 100});
    ctx.fillRect({0, 0, 100, 20});  // clipped to the left half
    ctx.restoreGraphicsState();
    ctx.fillRect({0, 50, 100, 20});  // green again, clip gone
  });
  EXPECT_TRUE(near(img.pixelColor(25, 10), 255, 0, 0));
  EXPECT_TRUE(isClear(img.pixelColor(75, 10)));
  EXPECT_TRUE(near(img.pixelColor(25, 60), 0, 255, 0));
  EXPECT_TRUE(near(img.pixelColor(75, 60), 0, 255, 0));
}

TEST(Drawing, ClipToPathAndViewCornerClipping) {
  QImage img = drawn(false, [](GraphicsContext&, const Rect&) {
    // The clip applies to what is drawn afterwards, so it has to come before the fill. Pixel (3,
    // 3) is about 66 from the centre of a circle of radius 50, so the full-size rect leaves it
    // clear.
    BezierPath::withOval({0, 0, 100, 100}).addClip();
    Color::black().setFill();
    GraphicsContext::current()->fillRect({0, 0, 100, 100});
  });
  EXPECT_TRUE(near(img.pixelColor(50, 50), 0, 0, 0));
  EXPECT_TRUE(isClear(img.pixelColor(3, 3)));

  // A rounded, clipping view cuts its subviews' corners off.
  auto card = std::make_shared<View>(Rect{0, 0, 100, 100});
  card->setCornerRadius(30);
  card->setClipsToBounds(true);
  // The subview has square corners and the same size as the card, so only the card's clipping can
  // clear the corners. Pixel (2, 2) is about 39 from the corner circle's centre at (30, 30),
  // beyond the radius of 30.
  auto fill = std::make_shared<View>(Rect{0, 0, 100, 100});
  fill->setBackgroundColor(Color::sRGB(0, 0, 1));
  card->addSubview(fill);
  QImage clipped = card->grabImage();
  EXPECT_TRUE(near(clipped.pixelColor(50, 50), 0, 0, 255));
  EXPECT_TRUE(isClear(clipped.pixelColor(2, 2)));
  EXPECT_TRUE(isClear(clipped.pixelColor(97, 97)));
}

TEST(Drawing, TextHasItsColourAndStandsInItsRect) {
  // Unflipped: the rect (0, 50, 100, 50) is the upper half of the view.
  QImage img = drawn(false, [](GraphicsContext& ctx, const Rect&) {
    TextAttributes a;
    a.font = Font::boldSystem(30);
    a.color = Color::sRGB(1, 0, 0);
    ctx.drawText("HH", Rect{0, 50, 100, 50}, a);
  });
  int red = 0, other = 0, lower = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QColor c = img.pixelColor(x, y);
      // Faint pixels at the glyph edges are skipped, so the colour is judged only where the text
      // covers at least about half a pixel.
      if (c.alpha() < 128) continue;
      if (c.red() > 150 && c.green() < 60 && c.blue() < 60) ++red;
      else ++other;
      if (y >= 50) ++lower;
    }
  // Without this minimum an image with no text at all would satisfy the two zero counts below.
  EXPECT_GT(red, 50);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(lower, 0);
}

TEST(Drawing, TextMeasuringTruncationAndMonospacedDigits) {
  Font f = Font::system(13);
  Size wide = measureText("Hello world, a long label", f);
  EXPECT_GT(wide.width, 100);
  EXPECT_GT(wide.height, 10);
  // The full label is over 100 wide, so a limit of 60 forces a cut. The result may measure one
  // point more than the limit, and a text that already fits comes back unchanged.
  std::string cut = truncateTail("Hello world, a long label", f, 60);
  EXPECT_NE(cut, "Hello world, a long label");
  EXPECT_LE(measureText(cut, f).width, 61);
  EXPECT_EQ(truncateTail("Hi", f, 60), "Hi");
  Font digits = Font::monospacedDigitSystem(13);
  // In a proportional face a 1 is usually narrower than an 8; equal widths keep a changing number
  // from shifting.
  EXPECT_EQ(measureText("111", digits).width, measureText("888", digits).width);
  EXPECT_GT(measureText("Hi", Font::system(20)).height, measureText("Hi", Font::system(10)).height);
}

// A wrapping text keeps every glyph inside its width: a word longer than the width (a path)
// breaks inside itself instead of running past the edge and being cut off; explicit line breaks
// still break.
TEST(Drawing, AWrappingTextBreaksAWordLongerThanItsWidthAndLosesNoGlyph) {
  const std::string text = "A log is kept in ~/A_rather_long_folder_name_without_any_place_to_break_it/Logs. Attach it.";
  TextAttributes a;
  a.font = Font::system(10);
  a.color = Color::sRGB(0, 0, 0);
  // The summed alpha measures how much glyph area was drawn, wherever the glyphs stand. The same
  // text on one line and on several should give nearly the same sum, and a lost glyph lowers it.
  auto ink = [](const QImage& img) {
    long sum = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) sum += img.pixelColor(x, y).alpha();
    return sum;
  };
  const Size oneLine = measureText(text, a.font);
  const QImage whole = drawn(true, [&](GraphicsContext& ctx, const Rect&) {
    // The copy leaves the shared attributes alone. This unwrapped drawing is the reference amount
    // of ink, with 4 pt of extra width for glyphs that reach past their measured advance.
    TextAttributes single = a;
    single.overflow = TextOverflow::clip;
    ctx.drawText(text, Rect{0, 0, oneLine.width + 4, oneLine.height}, single);
  }, {oneLine.width + 4, oneLine.height});

  a.overflow = TextOverflow::wrap;
  const double width = 120;
  const Size wrapped = measureText(text, a, width);
  EXPECT_LE(wrapped.width, width);
  EXPECT_GE(wrapped.height, 4 * a.font.lineHeight() - 1) << "the long word took no lines of its own";
  // The view is exactly as large as the measured text, so this also tests the measurement: a line
  // below the measured height would fall outside the image and its ink would be missing.
  const QImage lines = drawn(true, [&](GraphicsContext& ctx, const Rect&) { ctx.drawText(text, Rect{0, 0, width, wrapped.height}, a); },
                             {width, wrapped.height});
  // The 5 % allows for glyphs being smoothed differently at other positions.
  EXPECT_NEAR(double(ink(lines)), double(ink(whole)), 0.05 * double(ink(whole))) << "glyphs were cut off at the edge";

  const double single = measureText("Hi", a, 100).height;
  EXPECT_NEAR(measureText("Hi\nthere", a, 100).height, 2 * single, 1.0);
}

TEST(Drawing, TemplateSymbolsAreTintedAndEveryNamedSymbolExists) {
  for (const char* name :
       {"chevron.down", "xmark", "plus", "checkmark", "trash", "grid", "ruler", "arrow.up.right", "record.circle",
        "play.circle", "play.fill", "stop.fill", "xmark.circle", "waveform.path", "waveform.path.ecg",
        "scribble.variable", "dial.medium", "slider.horizontal.2.square", "rotate.right", "arrow.left.and.right",
        "arrow.up.and.down", "arrow.down.left", "exclamationmark.triangle.fill", "checkmark.circle",
        "checkmark.circle.fill", "square.and.arrow.up", "square.and.arrow.down", "minus.circle",
        "hand.raised.fill", "circle.grid.3x3.fill", "rectangle.dashed", "pencil.line", "angle", "circle", "eurosign",
        "function", "waveform"}) {
    EXPECT_TRUE(Image::hasSystemSymbol(name)) << name;
  }
  EXPECT_FALSE(Image::systemSymbol("no.such.symbol").has_value());
  auto icon = Image::systemSymbol("plus", 20);
  // An assertion that stops the test, because the optional is dereferenced below.
  ASSERT_TRUE(icon.has_value());
  EXPECT_TRUE(icon->isTemplate());
  EXPECT_NEAR(icon->size().height, 22, 0.5);
  QImage img = drawn(true, [&](GraphicsContext& ctx, const Rect&) {
    ctx.drawImage(*icon, {0, 0, 100, 100}, 1.0, Color::sRGB(0, 0.5, 0));
  });
  // The tint's green of 0.5 becomes 128 of 255. Pixel (10, 10) lies between the arms of the plus,
  // where the tint must not fill the symbol's background.
  EXPECT_TRUE(near(img.pixelColor(50, 50), 0, 128, 0));  // the cross's centre
  EXPECT_TRUE(isClear(img.pixelColor(10, 10)));
}

TEST(Drawing, ImagesAreDrawnUprightInUnflippedViews) {
  // An image whose top half is red, drawn by a flipped handler.
  Image marker = Image::drawn({20, 20}, true, [](GraphicsContext& ctx) {
    ctx.setFillColor(Color::sRGB(1, 0, 0));
    ctx.fillRect({0, 0, 20, 10});
  });
  // The 20 pt image is scaled five times, so its red half should cover image rows 0 to 49. Drawn
  // upside down, red would appear at row 80 instead.
  QImage img = drawn(false, [&](GraphicsContext& ctx, const Rect&) { ctx.drawImage(marker, {0, 0, 100, 100}); });
  EXPECT_TRUE(near(img.pixelColor(50, 20), 255, 0, 0));
  EXPECT_TRUE(isClear(img.pixelColor(50, 80)));
}

TEST(Paths, ArcsOvalsAndTransforms) {
  BezierPath arc;
  arc.appendArc({0, 0}, 10, 0, 90, false);  // quarter circle, counter-clockwise
  Rect b = arc.bounds();
  EXPECT_NEAR(b.minX(), 0, 1e-6);
  EXPECT_NEAR(b.maxX(), 10, 1e-6);
  EXPECT_NEAR(b.maxY(), 10, 1e-6);
  // On an empty path the arc begins with a move to its own start, (10, 0), so no line from
  // elsewhere enters the bounds.
  EXPECT_EQ(arc.element(0).type, BezierPath::ElementType::moveTo);
  EXPECT_EQ(arc.currentPoint().y, 10);

  BezierPath cw;
  // Clockwise from 0 to 90 degrees the arc passes (0, -10) and (-10, 0), which the short way never
  // reaches.
  cw.appendArc({0, 0}, 10, 0, 90, true);  // the long way round: three quarters
  EXPECT_NEAR(cw.bounds().minY(), -10, 1e-6);
  EXPECT_NEAR(cw.bounds().minX(), -10, 1e-6);

  // A tangent arc rounds the corner of (0,0) -> (10,0) -> (10,10) with radius 4.
  BezierPath corner;
  corner.moveTo({0, 0});
  // At a right angle the arc touches each side one radius from the corner, at (6, 0) and (10, 4).
  // The path ends at the second of these and does not go on to (10, 10).
  corner.appendArcFromPoint({10, 0}, {10, 10}, 4);
  Point end = corner.currentPoint();
  EXPECT_NEAR(end.x, 10, 1e-9);
  EXPECT_NEAR(end.y, 4, 1e-9);
  EXPECT_NEAR(corner.bounds().maxX(), 10, 1e-6);

  BezierPath oval = BezierPath::withOval({-5, -2, 10, 4});
  // The order matters: the oval is centred on the origin, so turning it first keeps it in place
  // and the move then puts it at (100, 50). Moved first, it would be swung round to (-50, 100).
  oval.transform(AffineTransform::rotation(3.14159265358979323846 / 2).concatenating(AffineTransform::translation(100, 50)));
  EXPECT_NEAR(oval.bounds().midX(), 100, 1e-6);
  EXPECT_NEAR(oval.bounds().width(), 4, 1e-6);
  EXPECT_NEAR(oval.bounds().height(), 10, 1e-6);
  // After the quarter turn the half axes are 2 across and 5 up, so 4 above the centre is inside
  // and 3 to the right is outside.
  EXPECT_TRUE(oval.containsPoint({100, 54}));
  EXPECT_FALSE(oval.containsPoint({103, 50}));
}

TEST(Colors, SpacesAlphaConversionAndNamedColours) {
  Color c = Color::calibratedRGB(65 / 255.0, 165 / 255.0, 250 / 255.0);
  Color faded = c.withAlphaComponent(0.2);
  EXPECT_EQ(faded.alphaComponent(), 0.2);
  EXPECT_EQ(faded.redComponent(), c.redComponent());
  EXPECT_EQ(faded.colorSpace(), ColorSpace::calibratedRGB);
  auto device = c.usingColorSpace(ColorSpace::deviceRGB);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->colorSpace(), ColorSpace::deviceRGB);
  // The conversion changes the space and keeps the component's value, so the two colours differ
  // only by their space in this check.
  EXPECT_EQ(device->blueComponent(), c.blueComponent());
  EXPECT_NE(*device, c);  // another space is another colour
  EXPECT_FALSE(Color::patternPlaceholder().usingColorSpace(ColorSpace::sRGB).has_value());
  auto fromGray = Color::gray(0.5, 0.3).usingColorSpace(ColorSpace::sRGB);
  ASSERT_TRUE(fromGray.has_value());
  EXPECT_EQ(fromGray->greenComponent(), 0.5);
  EXPECT_EQ(fromGray->alphaComponent(), 0.3);

  Color::registerNamed("cardFill", Color::sRGB(0.98, 0.98, 0.98), Color::gray(1, 0.13));
  // The colour is fetched once and read again after each change of appearance, so it must pick its
  // light or dark value when a component is read, not when it is looked up.
  auto card = Color::named("cardFill");
  ASSERT_TRUE(card.has_value());
  Color::setDarkAppearance(false);
  EXPECT_EQ(card->redComponent(), 0.98);
  Color::setDarkAppearance(true);
  EXPECT_EQ(card->alphaComponent(), 0.13);
  // Without a fixed appearance colours follow the workspace's.
  Color::setDarkAppearance(std::nullopt);
  Workspace::shared().setAppearanceOverride(Appearance::Dark);
  EXPECT_EQ(card->alphaComponent(), 0.13);
  Workspace::shared().setAppearanceOverride(Appearance::Light);
  EXPECT_EQ(card->alphaComponent(), 1.0);
  // The workspace is shared by the whole process, so an override left in place would reach tests
  // that run later.
  Workspace::shared().setAppearanceOverride(std::nullopt);
  EXPECT_TRUE(Color::named("labelColor").has_value());
  EXPECT_FALSE(Color::named("noSuchColour").has_value());
}

}  // namespace
}  // namespace nw::platform
