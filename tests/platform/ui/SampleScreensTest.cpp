// Sample screens of a floating panel built on the UI layer, driven as a user would and written
// as PNGs into the build folder in the light and the dark appearance: the panel with expanded
// sections, a popover that snapped back after a refused tear-off, a context menu, a detached
// section, the minimized notch under the mouse. People look at them; the checks here catch
// what a look would (black labels on dark, square corners, lost content).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/UIActions.h"

namespace nw::platform {
namespace {

// ---- A small kit in the panel's look ----------------------------------------------------------

Color primaryText() { return Color::darkLight(Color::gray(1, 0.98), Color::gray(0, 0.85)); }
// The first colour is for the dark appearance and the second for the light one, in this helper and
// the others here. Swapped, it would give dark text on dark cards.
Color secondaryText() { return Color::darkLight(Color::gray(1, 0.75), Color::gray(0, 0.55)); }
Color stroke() { return Color::darkLight(Color::gray(1, 0.18), Color::gray(0, 0.08)); }
Color cardFill() { return Color::darkLight(Color::gray(1, 0.13), Color::sRGB(0.98, 0.98, 0.98, 0.98)); }
Color accent() { return Color::controlAccentColor(); }

// Size, weight and colour are set here; the other attributes keep their defaults. Text that needs
// wrapping fills in TextAttributes itself, as the popover does.
TextAttributes text(double size, FontWeight weight, Color color) {
  TextAttributes a;
  a.font = Font::system(size, weight);
  a.color = color;
  return a;
}

// A view drawing with a function, flipped like the panel's stacks.
class Sketch : public View {
 public:
  using Fn = std::function<void(GraphicsContext&, const Rect&)>;
  // Flipped, so y = 0 is the top edge and the drawing functions measure downwards.
  Sketch(const Rect& frame, Fn fn) : View(frame), fn_(std::move(fn)) { setFlipped(true); }
  // The function gets the whole bounds and not the area to redraw, so it must draw everything each
  // time. It relies on a context being current, as the pointer is dereferenced unchecked.
  void draw(const Rect&) override { fn_(*GraphicsContext::current(), bounds()); }

 private:
  // Called at every draw for as long as the view lives, so whatever it captures must live as long.
  // The functions in these samples capture by value or not at all.
  Fn fn_;
};

// Clipping to the bounds cuts the subviews at the rounded corners too, so a row that fills the
// card's width needs no corners of its own.
std::shared_ptr<View> card(const Rect& frame) {
  auto v = std::make_shared<View>(frame);
  v->setFlipped(true);
  v->setBackgroundColor(cardFill());
  v->setCornerRadius(8);
  v->setCornerCurve(CornerCurve::continuous);
  v->setBorder(stroke(), 1);
  v->setClipsToBounds(true);
  return v;
}

// A section row: icon, title and a chevron that points down while expanded.
std::shared_ptr<View> sectionRow(const Rect& frame, const std::string& symbol, const std::string& title, bool expanded) {
  // Captured by copy: symbol and title are references to the caller's strings, which may be gone
  // by the time the row is drawn.
  return std::make_shared<Sketch>(frame, [=](GraphicsContext& ctx, const Rect& b) {
    // Centred in height: a 32 point row has its middle at 16, so the 14 point icon runs from 9 to
    // 23. A symbol that isn't found leaves its place empty and the title is still drawn.
    if (auto icon = Image::systemSymbol(symbol, 12)) ctx.drawImage(*icon, {10, b.midY() - 7, 14, 14}, 1.0, primaryText());
    ctx.drawText(title, Rect{32, b.midY() - 7, 150, 15}, text(11, FontWeight::medium, primaryText()));
    if (auto chevron = Image::systemSymbol("chevron.down", 9)) {
      ctx.saveGraphicsState();
      // The origin moves to the chevron's centre, (222, 16) in a 238 by 32 row, so the quarter
      // turn below rotates it in place and the image is drawn from -5 to 5 around it.
      ctx.translate(b.maxX() - 16, b.midY());
      if (!expanded) ctx.rotate(-M_PI / 2);
      ctx.drawImage(*chevron, {-5, -5, 10, 10}, 1.0, secondaryText());
      ctx.restoreGraphicsState();
    }
  });
}

// The panel's capsule slider: track, eleven ticks, accent fill to the knob, white knob with a
// soft shadow. Dragging moves the value.
class CapsuleSlider : public View {
 public:
  // The value is a fraction from 0 to 1 and is kept as given; only a drag clamps it.
  CapsuleSlider(const Rect& frame, double value) : View(frame), value_(value) { setFlipped(true); }
  void draw(const Rect&) override {
    GraphicsContext& ctx = *GraphicsContext::current();
    // The knob is 20 wide, so its left edge x travels over the width less 20. At width 214 and
    // value 0.62 that is 0.62 * 194 = 120.28, and the knob ends at 140.28. The lower limit of 1
    // keeps the travel positive in a very narrow view.
    double w = bounds().width(), mid = bounds().midY(), travel = std::max(w - 20, 1.0), x = value_ * travel;
    // A radius of half the height makes the ends full half circles. The last argument tells the
    // path that the view is flipped; Notch below passes isFlipped() in the same place.
    auto capsule = [](const Rect& r) { return BezierPath::withRoundedRect(r, CornerRadii::all(r.height() / 2), CornerCurve::continuous, true); };
    ctx.setFillColor(Color::darkLight(Color::gray(1, 0.20), Color::gray(0, 0.08)));
    ctx.fillPath(capsule({0, mid - 2, w, 4}));
    ctx.setFillColor(Color::darkLight(Color::gray(1, 0.32), Color::gray(0, 0.15)));
    // Each dot is centred where the knob's centre stands at a tenth of the range: 10 + i * (w -
    // 20) / 10, so from 10 to 204 in steps of 19.4 at width 214. Drawn before the accent fill,
    // which covers the dots already passed.
    for (int i = 0; i <= 10; ++i) ctx.fillEllipse({9 + i * (w - 20) / 10, mid - 1, 2, 2});
    ctx.setFillColor(accent());
    // The fill ends under the knob's centre, x + 10, so the knob drawn later hides its round end.
    // At value 0 it is 10 wide and lies wholly behind the knob.
    ctx.fillPath(capsule({0, mid - 2, x + 10, 4}));
    // Saved and restored around the knob, so that the shadow falls from it alone and doesn't stay
    // set in the context.
    ctx.saveGraphicsState();
    ctx.setShadow(Shadow{Color::black().withAlphaComponent(0.25), Size{0, 0.5}, 1.5});
    ctx.setFillColor(Color::white());
    ctx.fillPath(capsule({x, mid - 8, 20, 16}));
    ctx.restoreGraphicsState();
  }
  // A press counts as a drag to the same point, so the value jumps to the mouse even if it never
  // moves.
  void mouseDown(UIEvent& e) override { mouseDragged(e); }
  void mouseDragged(UIEvent& e) override {
    // The event's location is in window coordinates, which nullptr stands for here.
    double px = convertPointFromView(e.locationInWindow, nullptr).x;
    // The reverse of the sum in draw(): 10 is half the knob, so its centre follows the mouse. At
    // width 214 a point at 150 gives 140 / 194, about 0.72; points beyond the ends stop at 0 or 1.
    // The lower limit of 1 also avoids dividing by zero at width 20.
    value_ = std::clamp((px - 10) / std::max(bounds().width() - 20, 1.0), 0.0, 1.0);
    setNeedsDisplay();
  }
  // In a window that moves by its background, like the detached section below, a drag on the
  // slider would otherwise move the window instead of the value.
  bool mouseDownCanMoveWindow() const override { return false; }
  double value() const { return value_; }

 private:
  double value_;
};

// A picture of a switch that takes no clicks; its state is fixed when it is made.
std::shared_ptr<View> toggle(const Rect& frame, bool on) {
  return std::make_shared<Sketch>(frame, [on](GraphicsContext& ctx, const Rect& b) {
    auto capsule = [](const Rect& r) { return BezierPath::withRoundedRect(r, CornerRadii::all(r.height() / 2), CornerCurve::continuous, true); };
    // Placed against the right end of the frame and centred in height: in a 50 by 20 frame the
    // track runs from 14 to 50 across and from 2 to 18 down.
    Rect track{b.maxX() - 36, b.midY() - 8, 36, 16};
    ctx.setFillColor(on ? accent() : Color::labelColor().withAlphaComponent(0.15));
    ctx.fillPath(capsule(track));
    ctx.saveGraphicsState();
    ctx.setShadow(Shadow{Color::black().withAlphaComponent(0.25), Size{0, 0.5}, 1});
    ctx.setFillColor(Color::white());
    // The 21 by 13 knob keeps 1.5 points to the track on every side. On, its left edge is 22.5 (21
    // + 1.5) before the track's right end; off, it is 1.5 after the left end.
    ctx.fillPath(capsule({on ? track.maxX() - 22.5 : track.minX() + 1.5, track.minY() + 1.5, 21, 13}));
    ctx.restoreGraphicsState();
  });
}

// The panel and the views inside it that the tests drag, click or measure. The tests keep it in a
// local variable, which holds the panel for the whole test.
struct Sample {
  std::shared_ptr<Panel> panel;
  std::shared_ptr<View> strengthRow;
  std::shared_ptr<CapsuleSlider> slider;
  std::shared_ptr<TextField> label;
};

// The panel docked on the right: its left corners round, its right ones square.
Sample makePanel() {
  Sample s;
  // Screen coordinates with y up: the right edge is at 1186 + 254 = 1440, the bottom at 300 and
  // the top at 730.
  s.panel = std::make_shared<Panel>(Rect{1186, 300, 254, 430}, WindowStyle::borderless | WindowStyle::nonactivatingPanel);
  // Neither opaque nor filled, so the area outside the content's rounded corners stays
  // transparent. The panel test reads the alpha there.
  s.panel->setOpaque(false);
  s.panel->setBackgroundColor(Color::clear());
  s.panel->setFloatingPanel(true);
  s.panel->setBecomesKeyOnlyIfNeeded(true);
  auto root = s.panel->contentViewShared();
  root->setFlipped(true);
  root->setBackgroundColor(Color::regularMaterial());
  root->setCornerRadii({12, 0, 12, 0});
  root->setCornerCurve(CornerCurve::continuous);
  root->setClipsToBounds(true);

  // The accent tint fades from a tenth of full opacity at the top to nothing at the header's lower
  // edge, so no seam shows against the material below.
  root->addSubview(std::make_shared<Sketch>(Rect{0, 0, 254, 48}, [](GraphicsContext& ctx, const Rect& b) {
    ctx.fillPath(BezierPath::withRect({0, 0, b.width(), b.height()}),
                 {{0, accent().withAlphaComponent(0.10)}, {1, accent().withAlphaComponent(0.0)}}, Point{0, 0},
                 Point{0, b.height()});
    ctx.drawText("Nibwise", Rect{14, 10, 120, 17}, text(13, FontWeight::semibold, primaryText()));
    ctx.drawText("Smoothing on · Tablet connected", Rect{14, 28, 200, 14}, text(10, FontWeight::regular, secondaryText()));
  }));
  root->addSubview(toggle({190, 14, 50, 20}, true));
  root->addSubview(std::make_shared<Sketch>(Rect{8, 52, 238, 1}, [](GraphicsContext& ctx, const Rect& b) {
    ctx.setFillColor(stroke());
    ctx.fillRect(b);
  }));

  // The cards stand 8 points apart, so a change of one height moves all those below: this one ends
  // at 60 + 150 = 210, the next starts at 218, then 346 and 386. The last ends at 418 of the
  // panel's 430.
  auto smoothing = card({8, 60, 238, 150});
  smoothing->addSubview(sectionRow({0, 0, 238, 32}, "scribble.variable", "Smoothing", true));
  // The row covers 34 to 78 in the card and the slider, a sibling added after it, 50 to 74. A
  // click meant for the row must therefore land in its top 16 points, as the one at y = 10 in the
  // menu test does.
  s.strengthRow = std::make_shared<Sketch>(Rect{0, 34, 238, 44}, [](GraphicsContext& ctx, const Rect&) {
    ctx.drawText("Strength", Rect{12, 0, 120, 14}, text(10, FontWeight::regular, secondaryText()));
    ctx.drawText("62 %", Rect{190, 0, 40, 14}, text(10, FontWeight::regular, primaryText()));
  });
  smoothing->addSubview(s.strengthRow);
  // Starts at the 62 % written in the row, and below the 0.65 that the panel test expects to be
  // passed by its drag.
  s.slider = std::make_shared<CapsuleSlider>(Rect{12, 50, 214, 24}, 0.62);
  smoothing->addSubview(s.slider);
  auto picker = SegmentedControl::make({"Light", "Dark", "System"}, {}, Rect{12, 84, 214, 24});
  picker->setSelectedSegment(2);
  smoothing->addSubview(picker);
  // A real text field and not a sketch. No text colour is set, so the check in the dark appearance
  // looks at the field's own default colour.
  s.label = TextField::makeLabel("Pen: Pro Pen 3 · 8192 levels", Rect{12, 118, 214, 20});
  s.label->setFont(Font::system(11));
  smoothing->addSubview(s.label);
  root->addSubview(smoothing);

  auto pressure = card({8, 218, 238, 120});
  pressure->addSubview(sectionRow({0, 0, 238, 32}, "waveform", "Pressure Mapping", true));
  pressure->addSubview(std::make_shared<Sketch>(Rect{12, 36, 214, 76}, [](GraphicsContext& ctx, const Rect& b) {
    ctx.setStrokeColor(stroke());
    // A stroke lies half on each side of its path; the inset of half a point keeps a one point
    // line whole inside the bounds.
    ctx.strokePath(BezierPath::withRoundedRect(b.insetBy(0.5, 0.5), CornerRadii::all(6), CornerCurve::continuous, true));
    BezierPath curve;
    curve.moveTo({6, b.height() - 6});
    // The end point comes first, then the two control points. The first control point is as low as
    // the start and the second as high as the end, so the curve leaves and arrives level and forms
    // an S.
    curve.curveTo({b.width() - 6, 6}, {b.width() * 0.55, b.height() - 6}, {b.width() * 0.45, 6});
    curve.setLineWidth(2);
    curve.setLineCapStyle(LineCap::round);
    ctx.setStrokeColor(accent());
    ctx.strokePathWithOwnStyle(curve);
  }));
  root->addSubview(pressure);

  auto collapsed = card({8, 346, 238, 32});
  collapsed->addSubview(sectionRow({0, 0, 238, 32}, "ruler", "Rulers", false));
  root->addSubview(collapsed);
  auto grids = card({8, 386, 238, 32});
  grids->addSubview(sectionRow({0, 0, 238, 32}, "grid", "Grids", false));
  root->addSubview(grids);
  return s;
}

// Windows placed as on the screen (and a menu at a screen point), on a plain desktop.
QImage desktop(const std::vector<Window*>& windows, const QImage* menu = nullptr, Point menuAt = {}) {
  // Starts from the null rectangle, which adds nothing to a union. A zero one would stretch the
  // picture to the screen's origin.
  Rect all = Rect::null();
  for (Window* w : windows) all = all.unionWith(w->frame());
  // menuAt is the menu's top left corner and y goes up on the screen, so its rectangle starts one
  // height lower: a menu 80 high placed at y = 600 covers 520 to 600.
  if (menu) all = all.unionWith(Rect{menuAt.x, menuAt.y - menu->height(), double(menu->width()), double(menu->height())});
  // A negative inset grows the area, leaving 24 points of desktop on each side.
  all = all.insetBy(-24, -24);
  QImage canvas(QSize(int(all.width()), int(all.height())), QImage::Format_ARGB32_Premultiplied);
  // Follows the appearance in force now, so it must be called while the test's ScopedAppearance
  // lives.
  canvas.fill(Color::isDarkAppearance() ? QColor(38, 44, 54) : QColor(178, 194, 212));
  QPainter p(&canvas);
  // From screen points (y up) to image points (y down). For the panel alone the area is 1162 to
  // 1464 by 276 to 754, so its top left corner (1186, 730) lands at (24, 24).
  auto topLeft = [&](Point screenTopLeft) { return QPointF(screenTopLeft.x - all.minX(), all.maxY() - screenTopLeft.y); };
  // Painted in the order given, so a later window covers an earlier one; the menu goes on top of
  // them all.
  for (Window* w : windows) p.drawImage(topLeft({w->frame().minX(), w->frame().maxY()}), w->grabImage());
  if (menu) p.drawImage(topLeft(menuAt), *menu);
  return canvas;
}

// Whether a part of an image shows light text (for dark screens): some bright, opaque pixels.
bool hasLightInk(const QImage& image, const QRect& area) {
  // QRect's bottom() and right() are the last row and column inside it, hence <=. One pixel with a
  // lightness over 170 of 255 is enough, and an empty area gives false. The area must lie within
  // the image.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y).lightness() > 170) return true;
  return false;
}

// The parameter is true for the dark appearance and false for the light one.
class SampleScreensTest : public ::testing::TestWithParam<bool> {
 protected:
  // Made up screens, so that window positions don't depend on the displays of the machine. They
  // have to be in place before a test makes its windows.
  void SetUp() override { FakeScreens::install(FakeScreens::standardPair()); }
  void TearDown() override { FakeScreens::uninstall(); }
  // The appearance is part of the name, as in "ui-sample-panel-dark"; without it the second run
  // would overwrite the pictures of the first.
  std::string name(const std::string& screen) const { return "ui-sample-" + screen + (GetParam() ? "-dark" : "-light"); }
};

TEST_P(SampleScreensTest, PanelWithExpandedSections) {
  // Kept to the end of the test, so that building, drawing and checking all happen in one
  // appearance.
  test::ScopedAppearance appearance(GetParam());
  Sample s = makePanel();
  s.panel->orderFront();
  // Points in the slider's own coordinates. The press sets about 0.05 and the end of the drag 140
  // / 194, about 0.72.
  test::drag(*s.slider, {20, 12}, {150, 12});  // the user sets the strength
  EXPECT_GT(s.slider->value(), 0.65);
  EXPECT_TRUE(s.slider->window()->frame().origin == Point(1186, 300)) << "a drag on a control never moves the panel";
  // Two pixels a point: the 254 by 430 panel gives 508 by 860 pixels, so column 507 below is the
  // last one.
  QImage shot = s.panel->grabImage(2.0);
  test::writeScreenshot(shot, name("panel"));
  // Smooth, rounded left corners; square right ones.
  EXPECT_LT(shot.pixelColor(0, 0).alpha(), 20);
  EXPECT_GT(shot.pixelColor(507, 0).alpha(), 200);
  // Counts half transparent pixels in the 12 point square that holds the top left corner. A corner
  // cut without smoothing would have next to none.
  int partial = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) partial += shot.pixelColor(x, y).alpha() > 10 && shot.pixelColor(x, y).alpha() < 245;
  EXPECT_GE(partial, 15);
  // Only in the dark: on a light card the background itself is bright enough to pass.
  if (GetParam()) {
    Rect label = s.label->convertRectToView(s.label->bounds(), nullptr);
    // From window points (y up) to pixels (y down, two a point). The label's top edge is 60 + 118
    // = 178 points below the panel's top, so its maxY is 252 and the area starts at (430 - 252) *
    // 2 = 356.
    QRect area(int(label.minX() * 2), int((430 - label.maxY()) * 2), int(label.width() * 2), int(label.height() * 2));
    EXPECT_TRUE(hasLightInk(shot, area)) << "the hosted label draws light text on dark";
  }
}

TEST_P(SampleScreensTest, PopoverAfterSnapBack) {
  test::ScopedAppearance appearance(GetParam());
  Sample s = makePanel();
  s.panel->orderFront();
  Popover popover;
  auto controller = std::make_shared<ViewController>();
  auto content = std::make_shared<Sketch>(Rect{0, 0, 200, 90}, [](GraphicsContext& ctx, const Rect& b) {
    ctx.setFillColor(Color::windowBackgroundColor());
    // The content draws its own rounded background, which shows as round only because the
    // popover's window is made clear below.
    ctx.fillPath(BezierPath::withRoundedRect(b, CornerRadii::all(10), CornerCurve::continuous, true));
    ctx.drawText("Strength", Rect{14, 12, 170, 16}, text(12, FontWeight::semibold, primaryText()));
    ctx.drawText("How strongly strokes are smoothed, from 0 (off) to 100 %.", Rect{14, 32, 172, 48},
                 TextAttributes{Font::system(11), secondaryText(), TextAlignment::left, TextOverflow::wrap});
  });
  controller->setView(content);
  popover.setContentViewController(controller);
  popover.setBehavior(PopoverBehavior::transient);
  popover.show(s.strengthRow->bounds(), *s.strengthRow, RectEdge::minX);
  // Taken before the drag, as the place the popover has to return to.
  Rect placed = popover.window()->frame();
  popover.window()->setOpaque(false);
  popover.window()->setBackgroundColor(Color::clear());
  // Far enough to pull it away, 30 points across and 80 in height, but nothing here has allowed
  // the popover to detach.
  test::drag(*popover.window()->contentView(), {40, 40}, {10, 120});
  EXPECT_EQ(popover.window()->frame(), placed);
  EXPECT_LE(placed.maxX(), popover.positioningRectOnScreen().minX()) << "left of the row, on the screen";
  test::writeScreenshot(desktop({s.panel.get(), popover.window()}), name("popover"));
  popover.close();
}

TEST_P(SampleScreensTest, ContextMenu) {
  test::ScopedAppearance appearance(GetParam());
  Sample s = makePanel();
  s.panel->orderFront();
  // Attached to no view: it is only rendered for the picture, and the click below must not open
  // it.
  Menu menu;
  menu.addItem(std::make_shared<MenuItem>("Detach Section", [](MenuItem&) {}));
  menu.addItem(std::make_shared<MenuItem>("Collapse All", [](MenuItem&) {}));
  menu.addItem(MenuItem::separator());
  menu.addItem(std::make_shared<MenuItem>("Hide \"Smoothing\"", [](MenuItem&) {}));
  int opened = 0;
  // Answers in place of a user for any menu that would open: it counts the menu and picks nothing.
  Menu::setTestResponder([&](const Menu&) {
    ++opened;
    return std::nullopt;
  });
  test::click(*s.strengthRow, {40, 10}, ModifierFlag::control);  // the user's control-click
  // Taken out before the test ends, as it holds a reference to the local counter.
  Menu::setTestResponder({});
  EXPECT_EQ(opened, 0) << "no view here opens a menu by itself";
  QImage image = menu.renderImage();
  // The clicked point on the screen: 8 + 40 across and 60 + 34 + 10 down from the panel's top left
  // corner, so (1234, 626). The menu's top left corner hangs there.
  Point at = s.strengthRow->convertPointToScreen({40, 10});
  test::writeScreenshot(desktop({s.panel.get()}, &image, at), name("menu"));
  EXPECT_GT(image.width(), 100);
}

TEST_P(SampleScreensTest, DetachedSection) {
  test::ScopedAppearance appearance(GetParam());
  auto window = std::make_shared<Panel>(Rect{400, 400, 240, 150}, WindowStyle::borderless | WindowStyle::nonactivatingPanel);
  window->setOpaque(false);
  window->setBackgroundColor(Color::clear());
  // Lets a drag on the title bar, a plain sketch without mouse handling, move the window.
  window->setMovableByWindowBackground(true);
  auto root = window->contentViewShared();
  root->setFlipped(true);
  root->setBackgroundColor(Color::regularMaterial());
  root->setCornerRadius(12);
  root->setCornerCurve(CornerCurve::continuous);
  root->setClipsToBounds(true);
  auto frame = card({6, 6, 228, 138});
  auto titleBar = std::make_shared<Sketch>(Rect{0, 0, 228, 30}, [](GraphicsContext& ctx, const Rect& b) {
    if (auto icon = Image::systemSymbol("function", 12)) ctx.drawImage(*icon, {10, b.midY() - 7, 14, 14}, 1.0, primaryText());
    ctx.drawText("Modulation", Rect{30, b.midY() - 7, 120, 15}, text(11, FontWeight::medium, primaryText()));
    if (auto x = Image::systemSymbol("xmark", 9)) ctx.drawImage(*x, {b.maxX() - 44, b.midY() - 5, 10, 10}, 1.0, secondaryText());
    if (auto c = Image::systemSymbol("chevron.down", 9)) ctx.drawImage(*c, {b.maxX() - 22, b.midY() - 5, 10, 10}, 1.0, secondaryText());
  });
  // An empty view that only takes clicks. Its glyph, the xmark, is drawn by the title bar at 184
  // to 194, centred in the button's 182 to 196; move both together.
  auto returnButton = std::make_shared<View>(Rect{228 - 46, 8, 14, 14});
  returnButton->setHitAreaOutsets({4, 4, 4, 4});
  frame->addSubview(titleBar);
  // Added after the title bar, so that it lies in front where the two overlap and is found first.
  frame->addSubview(returnButton);
  frame->addSubview(std::make_shared<Sketch>(Rect{8, 35, 212, 1}, [](GraphicsContext& ctx, const Rect& b) {
    ctx.setFillColor(stroke());
    ctx.fillRect({0, 0, b.width(), b.height()});
  }));
  frame->addSubview(std::make_shared<CapsuleSlider>(Rect{12, 50, 204, 24}, 0.3));
  frame->addSubview(std::make_shared<Sketch>(Rect{12, 84, 204, 44}, [](GraphicsContext& ctx, const Rect& b) {
    // The first element is spelled as a pair to give the list its type, a C string and a double;
    // the others are converted to it. The tiles are 28 wide and 36 apart, which leaves gaps of 8.
    for (auto [name, x] : {std::pair{"angle", 0.0}, {"circle", 36.0}, {"eurosign", 72.0}, {"waveform", 108.0}}) {
      ctx.setFillColor(Color::darkLight(Color::gray(1, 0.16), Color::gray(0, 0.06)));
      ctx.fillPath(BezierPath::withRoundedRect({x, 0, 28, 28}, CornerRadii::all(6), CornerCurve::continuous, true));
      if (auto icon = Image::systemSymbol(name, 14)) ctx.drawImage(*icon, {x + 6, 6, 16, 16}, 1.0, secondaryText());
    }
    ctx.drawText("Tiles", Rect{0, 30, b.width(), 14}, text(10, FontWeight::regular, secondaryText()));
  }));
  root->addSubview(frame);
  window->orderFront();
  // The title bar moves the window; the larger hit area of the return button takes a click
  // just outside its glyph.
  test::drag(*titleBar, {100, 15}, {130, 5});
  // The title bar is flipped, so going from y = 15 to 5 is 10 points up, which adds to y on the
  // screen; x grows by 30.
  EXPECT_EQ(window->frame().origin, (Point{430, 410}));
  // Three points left of the button, inside its outset of 4. Without the outsets the title bar
  // would be found here.
  EXPECT_EQ(root->hitTest(returnButton->convertPointToView({-3, 7}, nullptr)), returnButton.get());
  test::writeScreenshot(window->grabImage(2.0), name("detached"));
}

TEST_P(SampleScreensTest, NotchHovered) {
  test::ScopedAppearance appearance(GetParam());
  auto notch = std::make_shared<Panel>(Rect{1418, 420, 22, 90}, WindowStyle::borderless | WindowStyle::nonactivatingPanel);
  notch->setOpaque(false);
  notch->setBackgroundColor(Color::clear());
  // The inherited constructors are enough, as hovered starts as false. It is public so that the
  // test can read it.
  struct Notch : View {
    using View::View;
    bool hovered = false;
    void draw(const Rect&) override {
      GraphicsContext& ctx = *GraphicsContext::current();
      ctx.setFillColor(hovered ? accent() : Color::regularMaterial());
      // Only the left corners are rounded, as on the docked panel, because the right edge lies at
      // 1418 + 22 = 1440 like the panel's.
      ctx.fillPath(BezierPath::withRoundedRect(bounds(), {8, 0, 8, 0}, CornerCurve::continuous, isFlipped()));
      if (auto chevron = Image::systemSymbol("chevron.down", 9)) {
        ctx.saveGraphicsState();
        ctx.translate(bounds().midX(), bounds().midY());
        ctx.rotate(-M_PI / 2);
        ctx.drawImage(*chevron, {-5, -5, 10, 10}, 1.0, hovered ? Color::white() : secondaryText());
        ctx.restoreGraphicsState();
      }
    }
    void mouseEntered(UIEvent&) override {
      hovered = true;
      // Without this the view could keep the pixels of its old state.
      setNeedsDisplay();
    }
    void mouseExited(UIEvent&) override {
      hovered = false;
      setNeedsDisplay();
    }
  };
  auto view = std::make_shared<Notch>(Rect{0, 0, 22, 90});
  // With inVisibleRect the area follows the visible part of the view and the empty rectangle is
  // not used. activeAlways makes it work although the panel is never made key.
  view->addTrackingArea(std::make_shared<TrackingArea>(
      Rect{}, TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways | TrackingOption::inVisibleRect,
      view.get()));
  notch->contentView()->addSubview(view);
  notch->orderFront();
  int entered = 0;
  int token = LocalEventMonitor::add(eventMaskFor(UIEventType::mouseEntered), [&](UIEvent& e) {
    if (e.window == notch.get()) ++entered;
    // Handing the event back lets it go on to the view; the monitor only counts.
    return std::optional<UIEvent>(e);
  });
  test::moveMouse(*view, {11, 45});
  // Removed before the checks, since its function refers to local variables.
  LocalEventMonitor::remove(token);
  EXPECT_TRUE(view->hovered);
  EXPECT_EQ(entered, 1);
  // The mouse is still over the notch, so the picture shows the accent fill and the white chevron.
  test::writeScreenshot(notch->grabImage(2.0), name("notch"));
}

// Runs every test twice, with names ending in Light and Dark. GoogleTest wants these endings
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Appearances, SampleScreensTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

}  // namespace
}  // namespace nw::platform
