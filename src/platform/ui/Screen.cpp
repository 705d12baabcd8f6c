#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <xcb/xcb.h>

#include "platform/NotificationCenter.h"
#include "platform/ui/QtBridge.h"

namespace nw::platform {

struct Screen::Data {
  QPointer<QScreen> qt;  // real screens
  FakeScreen fake;       // fake screens
  bool isFake = false;
  std::uint32_t number = 0;  // real screens: assigned once per name
  // The frame as last worked out, good while `frameGeneration` is the state's.
  Rect frame;
  std::uint64_t frameGeneration = 0;
};

namespace detail {
// Frame of the key window, for the main-screen rule (provided by Window.cpp).
std::optional<Rect> keyWindowFrame();
// Before and after the observers of a change of Qt's screens hear of it (provided by Window.cpp).
void screensWillChange();
void screensDidChange();
}  // namespace detail

namespace {

struct ScreenState {
  bool fakeActive = false;
  std::vector<std::shared_ptr<Screen>> fakeScreens;
  std::optional<std::size_t> fakeMain;
  // Real screens, kept so that a QScreen keeps one Screen object (and one number).
  std::map<QScreen*, std::shared_ptr<Screen>> real;
  std::map<std::string, std::uint32_t> numbersByName;
  std::uint32_t nextNumber = 1;
  std::map<int, std::function<void()>> observers;
  int nextToken = 1;
  // The list as screens() last made it; empty and invalid after a change.
  std::vector<std::shared_ptr<Screen>> list;
  bool listValid = false;
  // Qt has told of a change that the observers hear of on a later turn of the main loop.
  bool settleDue = false;
  struct {
    double x = 0, y = 0, height = 0;
  } origin;
  std::uint64_t originGeneration = 0;
};

// Counts the changes of the screens (Qt's: geometry, work area, turn, resolution, scale, screens
// added and removed, the primary one; fake screens installed): the frames and the origin worked
// out before a change are never used after it. Nothing of Qt's screens is kept while their
// signals are not connected (qtWatched). Outside ScreenState, read without its guard: every
// frame asked for reads it.
struct Kept {
  std::uint64_t generation = 1;
  bool qtWatched = false;
};
constinit Kept kept;

ScreenState& state() {
  static ScreenState s;
  return s;
}

// Everything kept of Qt's screens is worked out afresh from now on.
void forgetKeptGeometry() {
  auto& st = state();
  st.listValid = false;
  ++kept.generation;
}

void notifyChanged() {
  forgetKeptGeometry();
  auto observers = state().observers;  // handlers may add or remove observers
  for (auto& [token, fn] : observers) {
    if (state().observers.count(token)) fn();
  }
  NotificationCenter::shared().post(kScreenParametersDidChangeNotification);
}

// Qt tells of one change of the screens in several signals, spread over the handling of the window
// system's events (RandR reports a monitor added as the new screen beside the old one, the old one
// gone, the primary changed, geometries and work areas): each observer would lay out the program's
// windows again for every one of them, for screens that no longer exist a moment later. They are
// gathered instead: the observers hear once, on a later turn of the main loop, of the screens as
// they stand then.
void settleQtScreens() {
  auto& st = state();
  st.settleDue = false;
  forgetKeptGeometry();
  if (st.fakeActive) return;
  detail::screensWillChange();
  notifyChanged();
  detail::screensDidChange();
}

void qtScreensMayHaveChanged() {
  auto& st = state();
  forgetKeptGeometry();
  if (st.fakeActive || st.settleDue || !qGuiApp) return;
  st.settleDue = true;
  QMetaObject::invokeMethod(qGuiApp, [] { settleQtScreens(); }, Qt::QueuedConnection);
}

void connectQt();

std::shared_ptr<Screen> realScreenFor(QScreen* qs) {
  auto& st = state();
  auto it = st.real.find(qs);
  if (it != st.real.end()) return it->second;
  auto d = std::make_shared<Screen::Data>();
  d->qt = qs;
  std::string name = qs->name().toStdString();
  auto n = st.numbersByName.find(name);
  if (n == st.numbersByName.end()) n = st.numbersByName.emplace(name, st.nextNumber++).first;
  d->number = n->second;
  auto screen = std::make_shared<Screen>(d);
  st.real.emplace(qs, screen);
  return screen;
}

void watchQtScreen(QScreen* qs) {
  QObject::connect(qs, &QScreen::geometryChanged, qs, [] { qtScreensMayHaveChanged(); });
  QObject::connect(qs, &QScreen::availableGeometryChanged, qs, [] { qtScreensMayHaveChanged(); });
  // Turned upside down a screen keeps its geometry.
  QObject::connect(qs, &QScreen::orientationChanged, qs, [] { qtScreensMayHaveChanged(); });
  QObject::connect(qs, &QScreen::physicalDotsPerInchChanged, qs, [] { qtScreensMayHaveChanged(); });
  // A new scale changes the geometry Qt reports in its own units.
  QObject::connect(qs, &QScreen::logicalDotsPerInchChanged, qs, [] { qtScreensMayHaveChanged(); });
}

void connectQt() {
  if (kept.qtWatched || !qGuiApp) return;
  kept.qtWatched = true;
  for (QScreen* qs : QGuiApplication::screens()) watchQtScreen(qs);
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [](QScreen* qs) {
    watchQtScreen(qs);
    qtScreensMayHaveChanged();
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, [](QScreen* qs) {
    state().real.erase(qs);
    qtScreensMayHaveChanged();
  });
  QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp,
                   [](QScreen*) { qtScreensMayHaveChanged(); });
  // The application going (a test's) takes the connections along: nothing is kept after it.
  QObject::connect(qGuiApp, &QObject::destroyed, [] {
    kept.qtWatched = false;
    forgetKeptGeometry();
  });
  // From here on every change of Qt's screens is heard: their geometry may be kept.
  forgetKeptGeometry();
}

std::vector<QScreen*> orderedQtScreens() {
  std::vector<QScreen*> out;
  if (!qGuiApp) return out;
  connectQt();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) out.push_back(primary);
  for (QScreen* qs : QGuiApplication::screens())
    if (qs != primary) out.push_back(qs);
  return out;
}

// Qt global position of the primary screen's top-left corner and the primary height.
struct Origin {
  double x = 0, y = 0, height = 0;
};
Origin qtOrigin() {
  auto& st = state();
  if (st.fakeActive) {
    return {0, 0, st.fakeScreens.empty() ? 0.0 : st.fakeScreens.front()->frame().height()};
  }
  // The first of orderedQtScreens(), without building the list: every conversion of a pen
  // event's point comes here, and it is kept until the screens change.
  if (kept.qtWatched && st.originGeneration == kept.generation) return {st.origin.x, st.origin.y, st.origin.height};
  if (!qGuiApp) return {};
  connectQt();
  QScreen* first = QGuiApplication::primaryScreen();
  if (!first) {
    const auto all = QGuiApplication::screens();
    if (all.isEmpty()) return {};
    first = all.front();
  }
  const QRect g = first->geometry();
  const Origin o{double(g.x()), double(g.y()), double(g.height())};
  st.origin = {o.x, o.y, o.height};
  st.originGeneration = kept.generation;
  return o;
}

}  // namespace

// ---- qtbridge ---------------------------------------------------------------------------

namespace qtbridge {
QPointF qtGlobalFromScreen(Point p) {
  Origin o = qtOrigin();
  return {p.x + o.x, o.y + o.height - p.y};
}
Point screenFromQtGlobal(QPointF p) {
  Origin o = qtOrigin();
  return {p.x() - o.x, o.y + o.height - p.y()};
}
QRectF qtGlobalFromScreen(const Rect& r) {
  Rect s = r.standardized();
  Origin o = qtOrigin();
  return {s.origin.x + o.x, o.y + o.height - (s.origin.y + s.size.height), s.size.width, s.size.height};
}
Rect screenFromQtGlobal(const QRectF& r) {
  Origin o = qtOrigin();
  return {r.x() - o.x, o.y + o.height - (r.y() + r.height()), r.width(), r.height()};
}
}  // namespace qtbridge

// ---- Screen -----------------------------------------------------------------------------

std::vector<std::shared_ptr<Screen>> Screen::screens() {
  auto& st = state();
  if (st.fakeActive) return st.fakeScreens;
  std::vector<std::shared_ptr<Screen>> out;
  for (QScreen* qs : orderedQtScreens()) out.push_back(realScreenFor(qs));
  return out;
}

const std::vector<std::shared_ptr<Screen>>& Screen::screenList() {
  auto& st = state();
  if (st.fakeActive) return st.fakeScreens;
  if (!st.listValid) {
    st.list = screens();
    // Without Qt there is nothing to watch for changes: ask again next time.
    st.listValid = qGuiApp != nullptr;
  }
  return st.list;
}

std::shared_ptr<Screen> Screen::mainScreen() {
  auto list = screens();
  if (list.empty()) return nullptr;
  auto& st = state();
  if (st.fakeActive && st.fakeMain && *st.fakeMain < list.size()) return list[*st.fakeMain];
  if (auto key = detail::keyWindowFrame()) {
    if (auto best = screenWithMostOf(*key)) return best;
  }
  return list.front();
}

std::shared_ptr<Screen> Screen::screenWithMostOf(const Rect& rect) {
  std::shared_ptr<Screen> best;
  double bestArea = 0;
  for (auto& s : screens()) {
    Rect i = s->frame().intersection(rect);
    double area = i.isNull() ? 0 : i.width() * i.height();
    if (area > bestArea) {
      bestArea = area;
      best = s;
    }
  }
  return best;
}

std::uint32_t Screen::mainDisplayNumber() {
  auto list = screens();
  if (list.empty()) return 0;
  return list.front()->displayNumber().value_or(0);
}

Rect Screen::displayBounds(std::uint32_t displayNumber) {
  for (auto& s : screens()) {
    if (s->displayNumber() == displayNumber) return displayRectFromScreen(s->frame());
  }
  return Rect::zero();
}

DesktopLayout Screen::desktopLayout() {
  std::vector<ScreenSpan> spans;
  for (const auto& screen : screens()) {
    const auto number = screen->displayNumber();
    if (!number) continue;
    ScreenSpan span(screen->outputName(), displayRectFromScreen(screen->frame()), screen->physicalSize().width,
                    screen->physicalSize().height);
    span.manufacturer = screen->manufacturer();
    span.model = screen->model();
    span.pixels = screen->pixelFrame();
    span.rotation = screen->rotation();
    spans.push_back(std::move(span));
  }
  return DesktopLayout(std::move(spans), rootPixels());
}

Rect Screen::rootPixels() {
  if (state().fakeActive || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return Rect::zero();
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return Rect::zero();
  // Asked afresh: RandR resizes the root window as monitors come and go.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return Rect::zero();
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr);
  if (!geometry) return Rect::zero();
  const Rect root(0, 0, geometry->width, geometry->height);
  std::free(geometry);
  return root;
}

std::string Screen::manufacturer() const {
  if (d_->isFake) return d_->fake.manufacturer;
  return d_->qt ? d_->qt->manufacturer().toStdString() : std::string();
}

std::string Screen::model() const {
  if (d_->isFake) return d_->fake.model;
  return d_->qt ? d_->qt->model().toStdString() : std::string();
}

std::string Screen::outputName() const {
  if (d_->isFake) return d_->fake.name;
  return d_->qt ? d_->qt->name().toStdString() : std::string();
}

Rect Screen::pixelFrame() const {
  if (d_->isFake) return d_->fake.pixels.isEmpty() ? displayRectFromScreen(d_->fake.frame) : d_->fake.pixels;
  if (!d_->qt) return Rect::zero();
  // The window system keeps a scaled screen's origin and divides its size by the scale.
  const QRect g = d_->qt->geometry();
  const double scale = d_->qt->devicePixelRatio();
  return Rect(g.x(), g.y(), std::round(g.width() * scale), std::round(g.height() * scale));
}

int Screen::rotation() const {
  if (d_->isFake) return d_->fake.rotation;
  // X11's Qt names the output's RandR rotation so, whatever the panel's own shape (other
  // platforms mix the shape in).
  if (!d_->qt || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  switch (d_->qt->orientation()) {
    case Qt::PortraitOrientation: return 90;
    case Qt::InvertedLandscapeOrientation: return 180;
    case Qt::InvertedPortraitOrientation: return 270;
    default: return 0;
  }
}

Rect Screen::frame() const {
  if (!d_->isFake && !d_->qt) return Rect::zero();
  // Asked many times for each pen sample: kept until the screens change (fake screens alike, so
  // that their changes show what is kept).
  if (d_->frameGeneration == kept.generation && (d_->isFake || kept.qtWatched)) return d_->frame;
  const Rect frame = d_->isFake ? d_->fake.frame : qtbridge::screenFromQtGlobal(QRectF(d_->qt->geometry()));
  d_->frame = frame;
  d_->frameGeneration = kept.generation;
  return frame;
}

Rect Screen::visibleFrame() const {
  if (d_->isFake) return d_->fake.visibleFrame;
  if (!d_->qt) return Rect::zero();
  return qtbridge::screenFromQtGlobal(QRectF(d_->qt->availableGeometry()));
}

DeviceDescription Screen::deviceDescription() const {
  DeviceDescription dd;
  Rect f = frame();
  double scale = backingScaleFactor();
  if (d_->isFake) {
    if (d_->fake.displayNumber) dd["NSScreenNumber"] = std::int64_t(*d_->fake.displayNumber);
  } else {
    dd["NSScreenNumber"] = std::int64_t(d_->number);
  }
  dd["NSDeviceSize"] = Size{f.width(), f.height()};
  dd["NSDeviceResolution"] = Size{72.0 * scale, 72.0 * scale};
  return dd;
}

std::optional<std::uint32_t> Screen::displayNumber() const {
  auto dd = deviceDescription();
  auto it = dd.find("NSScreenNumber");
  if (it == dd.end()) return std::nullopt;
  const auto* n = std::get_if<std::int64_t>(&it->second);
  if (!n || *n < 0 || *n > std::int64_t(UINT32_MAX)) return std::nullopt;
  return std::uint32_t(*n);
}

Size Screen::physicalSize() const {
  if (d_->isFake) return d_->fake.millimetres;
  if (!d_->qt) return {};
  const QSizeF mm = d_->qt->physicalSize();
  return {mm.width(), mm.height()};
}

std::string Screen::localizedName() const {
  if (d_->isFake) return d_->fake.name;
  if (!d_->qt) return {};
  QString model = d_->qt->model();
  return (model.isEmpty() ? d_->qt->name() : model).toStdString();
}

double Screen::backingScaleFactor() const {
  if (d_->isFake) return d_->fake.scale;
  return d_->qt ? d_->qt->devicePixelRatio() : 1.0;
}

QScreen* Screen::qtScreen() const { return d_->isFake ? nullptr : d_->qt.data(); }

double Screen::primaryHeight() { return qtOrigin().height; }

Point Screen::displayPointFromScreen(Point p) { return {p.x, primaryHeight() - p.y}; }
Point Screen::screenPointFromDisplay(Point p) { return {p.x, primaryHeight() - p.y}; }
Rect Screen::displayRectFromScreen(const Rect& r) {
  Rect s = r.standardized();
  return {s.origin.x, primaryHeight() - s.maxY(), s.size.width, s.size.height};
}
Rect Screen::screenRectFromDisplay(const Rect& r) { return displayRectFromScreen(r); }

int Screen::addParametersObserver(std::function<void()> handler) {
  connectQt();
  int token = state().nextToken++;
  state().observers.emplace(token, std::move(handler));
  return token;
}

void Screen::removeParametersObserver(int token) { state().observers.erase(token); }

// ---- FakeScreens ------------------------------------------------------------------------

void FakeScreens::install(std::vector<FakeScreen> screens) {
  auto& st = state();
  st.fakeActive = true;
  st.fakeMain.reset();
  // Keep the objects of screens whose number stays, so that holders see the new geometry.
  std::vector<std::shared_ptr<Screen>> next;
  for (auto& f : screens) {
    std::shared_ptr<Screen> reuse;
    for (auto& old : st.fakeScreens) {
      if (old->displayNumber() && old->displayNumber() == f.displayNumber) reuse = old;
    }
    if (reuse) {
      // Changed in place, as Qt changes a screen that stays.
      reuse->d_->fake = f;
      next.push_back(reuse);
      continue;
    }
    auto d = std::make_shared<Screen::Data>();
    d->isFake = true;
    d->fake = f;
    next.push_back(std::make_shared<Screen>(d));
  }
  st.fakeScreens = std::move(next);
  notifyChanged();
}

std::vector<FakeScreen> FakeScreens::standardPair() {
  return {
      FakeScreen{Rect{0, 0, 1440, 900}, Rect{0, 70, 1440, 805}, 1u, "Built-in Display", 2.0},
      FakeScreen{Rect{1440, 0, 1920, 1080}, Rect{1440, 0, 1920, 1055}, 2u, "External Display", 1.0},
  };
}

void FakeScreens::setMainIndex(std::optional<std::size_t> index) { state().fakeMain = index; }

void FakeScreens::uninstall() {
  auto& st = state();
  if (!st.fakeActive) return;
  st.fakeActive = false;
  st.fakeScreens.clear();
  st.fakeMain.reset();
  notifyChanged();
}

bool FakeScreens::active() { return state().fakeActive; }

}  // namespace nw::platform
