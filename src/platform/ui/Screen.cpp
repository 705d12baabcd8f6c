#include "platform/ui/Screen.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MonitorLayoutWatch.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/X11Properties.h"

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
  Rect fakeRoot;  // the root window of the fake screens; empty: none known
  // Real screens, kept so that a QScreen keeps one Screen object (and one number).
  std::map<QScreen*, std::shared_ptr<Screen>> real;
  std::map<std::string, std::uint32_t> numbersByName;
  std::uint32_t nextNumber = 1;
  std::map<int, std::function<void()>> observers;
  int nextToken = 1;
  // The list as screens() last made it; empty and invalid after a change.
  std::vector<std::shared_ptr<Screen>> list;
  bool listValid = false;
  // Changes told by Qt or by the window system, gathered into one look on a later turn of the
  // main loop, and the monitors as the window system had them at the last look (X11).
  MonitorLayoutWatch watch;
  // The X11 side of the watch, on Qt's own connection: its root window, RandR's first event
  // (0 without RandR 1.5) and monitor names by atom.
  QAbstractNativeEventFilter* monitorFilter = nullptr;
  xcb_window_t root = 0;
  std::uint8_t randrFirstEvent = 0;
  std::map<xcb_atom_t, std::string> atomNames;
  QRect workArea;  // the desktop's work area in root pixels (_NET_WORKAREA); empty: unknown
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

xcb_connection_t* qtX11Connection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

std::string atomName(xcb_connection_t* c, xcb_atom_t atom) {
  auto& names = state().atomNames;
  if (auto it = names.find(atom); it != names.end()) return it->second;
  xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
  if (!reply) return {};
  std::string name(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply)));
  std::free(reply);
  names.emplace(atom, name);  // atoms are never freed while the server runs
  return name;
}

// The monitors as the window system has them now, and its work area; none where RandR 1.5 does
// not answer (a round trip on Qt's connection, once for each batch of changes).
std::optional<std::vector<MonitorPlace>> readMonitors() {
  auto& st = state();
  xcb_connection_t* c = qtX11Connection();
  if (!c || !st.randrFirstEvent || !st.root) return std::nullopt;
  xcb_randr_get_monitors_reply_t* reply =
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, st.root, 1), nullptr);
  if (!reply) return std::nullopt;
  std::vector<MonitorPlace> out;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t* m = it.data;
    out.push_back({atomName(c, m->name), Rect(m->x, m->y, m->width, m->height),
                   Size{double(m->width_in_millimeters), double(m->height_in_millimeters)}, m->primary != 0});
  }
  std::free(reply);
  const auto work = x11::propertyValues(c, st.root, x11::internAtom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4);
  st.workArea = work.size() == 4 ? QRect(int(work[0]), int(work[1]), int(work[2]), int(work[3])) : QRect();
  return out;
}

std::string describe(const std::vector<MonitorPlace>& monitors) {
  std::string out;
  for (const auto& m : monitors) {
    if (!out.empty()) out += ", ";
    out += m.name + " " + std::to_string(int(m.pixels.width())) + "x" + std::to_string(int(m.pixels.height())) + "+" +
           std::to_string(int(m.pixels.minX())) + "+" + std::to_string(int(m.pixels.minY()));
  }
  return out;
}

// Qt tells of one change of the screens in several signals, spread over the handling of the window
// system's events (RandR reports a monitor added as the new screen beside the old one, the old one
// gone, the primary changed, geometries and work areas): each observer would lay out the program's
// windows again for every one of them, for screens that no longer exist a moment later. They are
// gathered instead, with the window system's own notifications of the same batch: the observers
// hear once, on a later turn of the main loop, of the screens as they stand then. Qt misses some
// changes the window system tells of (a monitor set again under its name elsewhere): the look at
// the monitors catches those.
void settleScreens() {
  auto& st = state();
  const auto before = st.watch.monitors();
  const Size rootBefore = st.watch.root();
  const bool changed = st.watch.settle(readMonitors(), Screen::rootPixels().size);
  forgetKeptGeometry();
  if (st.fakeActive || !changed) return;
  if (st.watch.monitors() != before)
    Log::info("[Screens] Monitore: " + describe(st.watch.monitors()));
  if (const Size root = st.watch.root(); root != rootBefore)
    Log::info("[Screens] Wurzelfenster: " + std::to_string(int(root.width)) + "x" + std::to_string(int(root.height)));
  detail::screensWillChange();
  notifyChanged();
  detail::screensDidChange();
}

void scheduleLook() { QMetaObject::invokeMethod(qGuiApp, [] { settleScreens(); }, Qt::QueuedConnection); }

void qtScreensMayHaveChanged() {
  auto& st = state();
  forgetKeptGeometry();
  if (st.fakeActive || !qGuiApp) return;
  if (st.watch.noteToolkitChange()) scheduleLook();
}

void monitorsMayHaveChanged() {
  auto& st = state();
  if (st.fakeActive || !qGuiApp) return;
  if (st.watch.noteMonitorsNotification()) scheduleLook();
}

// RandR's notifications and the root window's reconfiguration (the X server's only word of a
// monitor set or deleted) on Qt's connection, which selects both.
class MonitorChangeFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7f;
    const auto& st = state();
    const bool rootConfigured = kind == XCB_CONFIGURE_NOTIFY &&
                                reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == st.root;
    const bool randr = st.randrFirstEvent && (kind == st.randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                              kind == st.randrFirstEvent + XCB_RANDR_NOTIFY);
    if (rootConfigured || randr) monitorsMayHaveChanged();
    return false;
  }
};

// Watches the window system's monitors where it is X11 with RandR 1.5, and takes the first look.
void watchMonitors() {
  auto& st = state();
  xcb_connection_t* c = qtX11Connection();
  if (!c) return;
  st.root = x11::rootWindow(c, 0);
  if (const auto* randr = xcb_get_extension_data(c, &xcb_randr_id); randr && randr->present) {
    xcb_randr_query_version_reply_t* version =
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
    if (version && (version->major_version > 1 || version->minor_version >= 5)) st.randrFirstEvent = randr->first_event;
    std::free(version);
  }
  if (!st.randrFirstEvent) {
    Log::info("[Screens] RandR 1.5 fehlt: Änderungen der Monitore nur, wie Qt sie meldet");
    return;
  }
  st.monitorFilter = new MonitorChangeFilter;
  qGuiApp->installNativeEventFilter(st.monitorFilter);
  st.watch.settle(readMonitors(), Screen::rootPixels().size);
}

// The monitor a screen of Qt's shows where Qt's geometry of it is out of date (a monitor set again
// under its name elsewhere in one batch is no change to Qt); null where Qt has it right.
const MonitorPlace* missedMonitor(const QScreen* qs) {
  const MonitorPlace* m = nullptr;
  const QString name = qs->name();
  for (const auto& monitor : state().watch.monitors()) {
    // Compared in place: asked for every frame worked out afresh, with no copy of the name.
    if (QAnyStringView::equal(name, QUtf8StringView(monitor.name.data(), qsizetype(monitor.name.size())))) m = &monitor;
  }
  if (!m) return nullptr;
  const QRect g = qs->geometry();
  const double scale = qs->devicePixelRatio();
  // A scaled size may come back a pixel off through Qt's units.
  const bool same = g.x() == m->pixels.minX() && g.y() == m->pixels.minY() &&
                    std::abs(g.width() * scale - m->pixels.width()) <= 1 &&
                    std::abs(g.height() * scale - m->pixels.height()) <= 1;
  return same ? nullptr : m;
}

// A rectangle of root pixels on a screen in Qt's units: Qt keeps a scaled screen's origin and
// divides distances from it by the scale.
QRect qtRectFromPixels(const Rect& pixels, const Rect& screenPixels, double scale) {
  return QRect(int(screenPixels.minX() + std::lround((pixels.minX() - screenPixels.minX()) / scale)),
               int(screenPixels.minY() + std::lround((pixels.minY() - screenPixels.minY()) / scale)),
               int(std::lround(pixels.width() / scale)), int(std::lround(pixels.height() / scale)));
}

// Qt's geometry of a screen, or the window system's where Qt missed a change.
QRect geometryOf(const QScreen* qs) {
  const MonitorPlace* m = missedMonitor(qs);
  return m ? qtRectFromPixels(m->pixels, m->pixels, qs->devicePixelRatio()) : qs->geometry();
}

// Qt's available geometry of a screen, or, where Qt missed a change, what Qt makes of it: the
// monitor within the desktop's work area.
QRect availableGeometryOf(const QScreen* qs) {
  const MonitorPlace* m = missedMonitor(qs);
  if (!m) return qs->availableGeometry();
  const QRect& work = state().workArea;
  const Rect monitor = m->pixels;
  Rect available = work.isEmpty() ? monitor : monitor.intersection(Rect(work.x(), work.y(), work.width(), work.height()));
  if (available.isNull() || available.isEmpty()) available = monitor;
  return qtRectFromPixels(available, monitor, qs->devicePixelRatio());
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
    auto& st = state();
    delete std::exchange(st.monitorFilter, nullptr);
    st.watch = MonitorLayoutWatch();
    st.root = 0;
    st.randrFirstEvent = 0;
    forgetKeptGeometry();
  });
  watchMonitors();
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
  const QRect g = geometryOf(first);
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
  if (state().fakeActive) return state().fakeRoot;
  xcb_connection_t* c = qtX11Connection();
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
  const QRect g = geometryOf(d_->qt);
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
  const Rect frame = d_->isFake ? d_->fake.frame : qtbridge::screenFromQtGlobal(QRectF(geometryOf(d_->qt)));
  d_->frame = frame;
  d_->frameGeneration = kept.generation;
  return frame;
}

Rect Screen::visibleFrame() const {
  if (d_->isFake) return d_->fake.visibleFrame;
  if (!d_->qt) return Rect::zero();
  return qtbridge::screenFromQtGlobal(QRectF(availableGeometryOf(d_->qt)));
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
  if (const MonitorPlace* m = missedMonitor(d_->qt)) return m->millimetres;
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

void FakeScreens::install(std::vector<FakeScreen> screens, Rect root) {
  auto& st = state();
  st.fakeActive = true;
  st.fakeMain.reset();
  st.fakeRoot = root;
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
  st.fakeRoot = Rect();
  notifyChanged();
}

bool FakeScreens::active() { return state().fakeActive; }

}  // namespace nw::platform
