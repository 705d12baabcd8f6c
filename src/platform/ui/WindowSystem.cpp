// What the UI layer asks of the window system beyond Qt's own API: workspaces (X11 desktops),
// native shapes and roles, and following the light or dark appearance.
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWindow>
#include <QWidget>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/ui/Color.h"
#include "platform/ui/CompositingManager.h"
#include "platform/ui/InkMarks.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewWidget.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Properties.h"

namespace nw::platform::detail {

// ---- X11 ----------------------------------------------------------------------------------------

namespace {
// Qt's connection to the X server; null on other platforms (offscreen, Wayland). Main thread. Kept
// for the application's life: a pen's window asks for it at every put and cut.
xcb_connection_t* x11Connection() {
  static QPointer<QGuiApplication> asked;
  static xcb_connection_t* connection = nullptr;
  if (asked && asked == qGuiApp) return connection;
  connection = nullptr;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    connection = x11 ? x11->connection() : nullptr;
  }
  asked = qGuiApp;
  return connection;
}
}  // namespace

// ---- Workspaces ---------------------------------------------------------------------------------

bool showOnAllWorkspaces(QWidget& window, bool all) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  // Asking for the id would create the native window now, before the window has chosen its
  // visual (a see-through window needs an ARGB one); showing the window asks again.
  if (!window.internalWinId()) return all;
  xcb_connection_t* c = x11Connection();
  if (!c) return false;
  auto id = xcb_window_t(window.winId());
  xcb_atom_t desktop = x11::internAtom(c, "_NET_WM_DESKTOP");
  if (desktop == XCB_ATOM_NONE) return false;
  // 0xFFFFFFFF is "all desktops" in the desktop hints; the current desktop is 0 when unknown.
  std::uint32_t value = all ? 0xFFFFFFFFu : 0u;
  if (window.isVisible()) {
    // A mapped window asks the window manager through the root window.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = desktop;
    ev.data.data32[0] = value;
    ev.data.data32[1] = 1;  // source: a normal application
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  }
  if (all) xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &value);
  else xcb_delete_property(c, id, desktop);
  xcb_flush(c);
  return all;
}

bool rectanglesOfMask(const QImage& mask, std::vector<QRect>& out, std::size_t limit) {
  out.clear();
  std::vector<std::pair<int, int>> previous, current;
  int bandStart = 0;
  auto flush = [&](int endRow) {
    for (auto [x0, x1] : previous) out.emplace_back(x0, bandStart, x1 - x0, endRow - bandStart);
    return out.size() <= limit;
  };
  const int w = mask.width();
  // Whether a row has no pixel set: most rows of an overlay's mask (a pen's cut) have none.
  auto emptyRow = [w](const uchar* line) {
    std::uint64_t any = 0;
    int i = 0;
    for (; i + 8 <= w / 8; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, line + i, sizeof word);
      any |= word;
    }
    for (; i < w / 8; ++i) any |= line[i];
    if (w % 8 != 0) any |= line[w / 8] & ((1u << (w % 8)) - 1);
    return any == 0;
  };
  for (int y = 0; y < mask.height(); ++y) {
    current.clear();
    const uchar* line = mask.constScanLine(y);
    if (emptyRow(line)) {
      if (!previous.empty()) {
        if (!flush(y)) return false;
        previous.clear();
        bandStart = y;
      }
      continue;
    }
    auto set = [line](int x) { return (line[x >> 3] >> (x & 7)) & 1; };
    // Most of an overlay's mask is empty: sixty-four pixels at a time where they are.
    auto emptyWord = [line, w](int x) {
      if ((x & 63) != 0 || x + 64 > w) return false;
      std::uint64_t word;
      std::memcpy(&word, line + (x >> 3), sizeof word);
      return word == 0;
    };
    int x = 0;
    while (x < w) {
      while (x < w && !set(x)) x = emptyWord(x) ? x + 64 : (x & 7) == 0 && line[x >> 3] == 0 ? x + 8 : x + 1;
      if (x >= w) break;
      const int start = x;
      while (x < w && set(x)) ++x;
      current.emplace_back(start, x);
    }
    if (current != previous) {
      if (!flush(y)) return false;
      previous.swap(current);
      bandStart = y;
    }
  }
  return flush(mask.height());
}

namespace {
// A shape travels as the list of its rectangles, which the X server takes as it is (rows in order:
// a copy), as long as the list fits a request of the core protocol's length (256 kB: the X server
// reads the length of this one from the core header, a longer list arrives as no rectangle at all);
// a larger one as a bitmap, which the server reads pixel by pixel (full HD: 260 kB, about 5 ms,
// however few rectangles it holds). Both counts leave room for the outside mark.
constexpr std::size_t kMaxListedRectangles = (65535 * 4 - 16) / 8 - 1;

// A bounding shape also holds this pixel just above the window, where it shows nowhere. Whenever
// anything lies over a shaped window, the X server works out whether the window is still wholly
// visible by testing its shape's rectangles one by one against what covers it, top to bottom,
// until one is hidden: without this mark a cut of hundreds of thousands of rectangles (dense rays)
// is tested whole at every change of any window over it. The mark comes first, and above a window
// at the top or the left of the desktop it is outside the screen, which ends the test at once.
// A small shape goes without: its test is short anyway.
constexpr xcb_rectangle_t kOutsideMark{0, -1, 1, 1};
constexpr std::size_t kMarkedRectangles = 256;

// Sets a shape of the X window `id` to the set pixels of `mask` (see setNativeShape).
void setShapeOf(xcb_connection_t* c, xcb_window_t id, xcb_shape_kind_t k, const QImage* mask) {
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
  if (!shape || !shape->present) return;
  if (!mask) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, k, id, 0, 0, XCB_NONE);
  } else if (mask->isNull() || mask->width() == 0 || mask->height() == 0) {
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, k, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr);
  } else if (std::vector<QRect> rects; rectanglesOfMask(*mask, rects, kMaxListedRectangles)) {
    std::vector<xcb_rectangle_t> list;
    list.reserve(rects.size() + 1);
    if (k == XCB_SHAPE_SK_BOUNDING && rects.size() >= kMarkedRectangles) list.push_back(kOutsideMark);
    for (const QRect& r : rects)
      list.push_back({std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()), std::uint16_t(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, k, XCB_CLIP_ORDERING_YX_BANDED, id, 0, 0, std::uint32_t(list.size()),
                         list.data());
  } else {
    // A bitmap as the server expects it: rows padded to its scanline unit, bits in its order.
    const xcb_setup_t* setup = xcb_get_setup(c);
    const QImage bits = mask->convertToFormat(setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST
                                                  ? QImage::Format_MonoLSB
                                                  : QImage::Format_Mono);
    // A bounding shape's bitmap has one row more, above the window, for the outside mark.
    const int markRows = k == XCB_SHAPE_SK_BOUNDING ? 1 : 0;
    const int pad = std::max<int>(8, setup->bitmap_format_scanline_pad);
    const int stride = (bits.width() + pad - 1) / pad * (pad / 8);
    const int rows = bits.height() + markRows;
    std::vector<std::uint8_t> data(std::size_t(stride) * std::size_t(rows));
    if (markRows) data[0] = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST ? 0x01 : 0x80;
    for (int y = 0; y < bits.height(); ++y)
      std::memcpy(data.data() + std::size_t(y + markRows) * std::size_t(stride), bits.constScanLine(y),
                  std::size_t(std::min<qsizetype>(stride, bits.bytesPerLine())));
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, pixmap, id, std::uint16_t(bits.width()), std::uint16_t(rows));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t colours[] = {1, 0};  // a bitmap's set bits are drawn in the foreground
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, colours);
    xcb_put_image(c, XCB_IMAGE_FORMAT_XY_BITMAP, pixmap, gc, std::uint16_t(bits.width()), std::uint16_t(rows), 0, 0,
                  0, 1, std::uint32_t(data.size()), data.data());
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, k, id, 0, std::int16_t(-markRows), pixmap);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
  }
}

// The child of the root window that holds `id` (its window manager's frame, or itself).
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t id) {
  for (int depth = 0; depth < 16; ++depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
    if (!tree) return id;
    const xcb_window_t root = tree->root, parent = tree->parent;
    std::free(tree);
    if (parent == root || parent == XCB_NONE) return id;
    id = parent;
  }
  return id;
}

std::function<bool(std::uint32_t, const CaughtMouse&)>& catcherHandler() {
  static std::function<bool(std::uint32_t, const CaughtMouse&)> handler;
  return handler;
}

// Hands the catchers' pointer events to the handler before Qt, which knows no such window.
class MouseCatcherFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !catcherHandler()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int kind = event->response_type & 0x7f;
    if (kind == XCB_ENTER_NOTIFY || kind == XCB_LEAVE_NOTIFY) {
      const auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
      CaughtMouse caught;
      caught.kind = kind == XCB_ENTER_NOTIFY ? CaughtMouse::Kind::entered : CaughtMouse::Kind::left;
      caught.position = QPoint(crossing->event_x, crossing->event_y);
      caught.time = crossing->time;
      return catcherHandler()(crossing->event, caught);
    }
    if (kind != XCB_BUTTON_PRESS && kind != XCB_BUTTON_RELEASE && kind != XCB_MOTION_NOTIFY) return false;
    // Press, release and motion events share their layout.
    const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
    CaughtMouse caught;
    caught.kind = kind == XCB_BUTTON_PRESS     ? CaughtMouse::Kind::press
                  : kind == XCB_BUTTON_RELEASE ? CaughtMouse::Kind::release
                                               : CaughtMouse::Kind::drag;
    caught.button = kind == XCB_MOTION_NOTIFY ? 1 : e->detail;
    caught.position = QPoint(e->event_x, e->event_y);
    caught.time = e->time;
    caught.shift = e->state & XCB_MOD_MASK_SHIFT;
    caught.control = e->state & XCB_MOD_MASK_CONTROL;
    caught.alt = e->state & XCB_MOD_MASK_1;
    caught.super = e->state & XCB_MOD_MASK_4;
    return catcherHandler()(e->event, caught);
  }
};
}  // namespace

void setNativeShape(QWidget& window, NativeShape kind, const QImage* mask) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.internalWinId()) return;
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  setShapeOf(c, xcb_window_t(window.internalWinId()),
             kind == NativeShape::bounding ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT, mask);
  xcb_flush(c);
}

void asOneChangeForWindowManager(const std::function<void()>& change) {
  xcb_connection_t* c = QGuiApplication::platformName() == QLatin1String("xcb") ? x11Connection() : nullptr;
  if (!c) {
    change();
    return;
  }
  // The grab holds back every other client's requests, the window manager's reads among them,
  // for as long as the change takes to send: a few requests of this connection.
  xcb_grab_server(c);
  change();
  xcb_ungrab_server(c);
  xcb_flush(c);
}

void takeNoPointer(QWindow& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.handle()) return;
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  const QImage noPixel;
  setShapeOf(c, xcb_window_t(window.winId()), XCB_SHAPE_SK_INPUT, &noPixel);
  xcb_flush(c);
}

bool putNativePixels(QWidget& window, const QImage& image, QPoint at, const QRegion& area, NativePixelsPut& put) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.internalWinId()) return false;
  xcb_connection_t* c = x11Connection();
  if (!c || image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  // The image's rows are the window's pixels as they are (ARGB, least significant byte first).
  if (QSysInfo::ByteOrder != QSysInfo::LittleEndian || xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
    return false;
  const auto id = xcb_window_t(window.internalWinId());
  if (put.window != id) {
    releaseNativePixelsPut(put);
    put.window = id;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    put.depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    if (put.depth == 32) {
      put.gc = xcb_generate_id(c);
      xcb_create_gc(c, put.gc, id, 0, nullptr);
    }
  }
  if (put.depth != 32) return false;
  const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4 - sizeof(xcb_put_image_request_t);
  for (const QRect& r : area) {
    const QRect from = r.translated(-at) & image.rect();
    if (from.isEmpty()) continue;
    const std::size_t rowBytes = std::size_t(from.width()) * 4;
    const int rowsEach = int(std::max<std::size_t>(1, maxBytes / rowBytes));
    for (int y = from.top(); y <= from.bottom(); y += rowsEach) {
      const int rows = std::min(rowsEach, from.bottom() + 1 - y);
      put.rows.resize(rowBytes * std::size_t(rows));
      for (int i = 0; i < rows; ++i)
        std::memcpy(put.rows.data() + rowBytes * std::size_t(i), image.constScanLine(y + i) + std::size_t(from.left()) * 4,
                    rowBytes);
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, put.gc, std::uint16_t(from.width()), std::uint16_t(rows),
                    std::int16_t(from.left() + at.x()), std::int16_t(y + at.y()), 0, 32, std::uint32_t(put.rows.size()),
                    put.rows.data());
    }
  }
  xcb_flush(c);
  return true;
}

void releaseNativePixelsPut(NativePixelsPut& put) {
  xcb_connection_t* c = x11Connection();
  if (c && put.gc) xcb_free_gc(c, put.gc);
  put = NativePixelsPut{};
}

void dropNativeBoundingShape(QWidget& window, bool repaintDesktopWhole) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.internalWinId()) return;
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  const QImage nothing;
  // The X server repaints the desktop's background where a window uncovers it, rectangle by
  // rectangle, each clipped against every rectangle of what shows the desktop: for a cut of
  // 200,000 rectangles, that many small fills (10-20 ms at full HD). For a window whose uncovered
  // areas a client hears of (Expose), it repaints the box of more than a few rectangles instead,
  // clipped once, and reports that box: the desktop's own pixels again where it showed already.
  // The program takes the exposures of the window's parent (the desktop, or the backdrop that
  // holds it) for the moment of this one request.
  xcb_window_t parent = XCB_NONE;
  std::uint32_t mask = 0;
  if (repaintDesktopWhole) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(window.internalWinId())), nullptr);
    parent = tree ? tree->parent : XCB_NONE;
    std::free(tree);
    xcb_get_window_attributes_reply_t* attributes =
        parent ? xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), nullptr) : nullptr;
    if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_EXPOSURE)) mask = attributes->your_event_mask;
    else parent = XCB_NONE;  // the program hears them anyway, or the server did not answer
    std::free(attributes);
  }
  if (parent != XCB_NONE) {
    const std::uint32_t exposures[] = {mask | XCB_EVENT_MASK_EXPOSURE};
    xcb_change_window_attributes(c, parent, XCB_CW_EVENT_MASK, exposures);
  }
  setShapeOf(c, xcb_window_t(window.internalWinId()), XCB_SHAPE_SK_BOUNDING, &nothing);
  if (parent != XCB_NONE) {
    const std::uint32_t before[] = {mask};
    xcb_change_window_attributes(c, parent, XCB_CW_EVENT_MASK, before);
  }
  xcb_flush(c);
}

void setNativeWindowShown(QWidget& window, bool shown) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.internalWinId()) return;
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  const auto id = xcb_window_t(window.internalWinId());
  if (shown) xcb_map_window(c, id);
  else xcb_unmap_window(c, id);
  xcb_flush(c);
}

void clearNativeBackground(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.internalWinId()) return;
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  const std::uint32_t none[] = {XCB_BACK_PIXMAP_NONE};
  xcb_change_window_attributes(c, xcb_window_t(window.internalWinId()), XCB_CW_BACK_PIXMAP, none);
}

std::uint32_t setMouseCatcher(QWidget& window, std::uint32_t catcher, const QImage* mask) {
  xcb_connection_t* c = x11Connection();
  if (!c) return 0;
  if (!mask || mask->isNull() || !window.internalWinId()) {
    if (catcher) xcb_destroy_window(c, catcher);
    xcb_flush(c);
    return 0;
  }
  const double scale = window.devicePixelRatioF();
  const QPoint at = window.mapToGlobal(QPoint(0, 0)) * scale;
  const auto width = std::uint16_t(std::max(1, mask->width()));
  const auto height = std::uint16_t(std::max(1, mask->height()));
  if (!catcher) {
    catcher = xcb_generate_id(c);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Outside the window manager's care (it frames no input-only window): placed by the program.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                           XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                           XCB_EVENT_MASK_LEAVE_WINDOW};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, catcher, screen->root, std::int16_t(at.x()), std::int16_t(at.y()),
                      width, height, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Known as the program's (its process) and as a catcher (its role), to desktop tools and tests.
    const std::string role = "MouseCatcher";
    if (const xcb_atom_t a = x11::internAtom(c, "WM_WINDOW_ROLE"); a != XCB_ATOM_NONE)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, catcher, a, XCB_ATOM_STRING, 8, std::uint32_t(role.size()),
                          role.data());
    const auto pid = std::uint32_t(::getpid());
    if (const xcb_atom_t a = x11::internAtom(c, "_NET_WM_PID"); a != XCB_ATOM_NONE)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, catcher, a, XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Never the keyboard's, should a window manager look at it anyway (WM_HINTS: input False).
    const std::uint32_t hints[9] = {1u /* InputHint */, 0u};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, catcher, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // An object of static storage, not one made with new: a pointer kept only to be kept is
    // dropped by the optimiser, and LeakSanitizer then reports the filter as leaked. (A filter
    // outlived by the application takes itself out of it when it ends.)
    static MouseCatcherFilter filter;
    static const bool installed = [] {
      QCoreApplication::instance()->installNativeEventFilter(&filter);
      return true;
    }();
    (void)installed;
  } else {
    const std::uint32_t geometry[] = {std::uint32_t(at.x()), std::uint32_t(at.y()), width, height};
    xcb_configure_window(c, catcher,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
  }
  setShapeOf(c, catcher, XCB_SHAPE_SK_INPUT, mask);
  // Just above the window (its frame), so that what lies above the window keeps the pointer.
  const std::uint32_t stacking[] = {topLevelOf(c, xcb_window_t(window.internalWinId())), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c, catcher, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stacking);
  xcb_map_window(c, catcher);
  xcb_flush(c);
  return catcher;
}

namespace {
// The top-level windows of the screen, bottom to top.
std::vector<xcb_window_t> topLevelWindows(xcb_connection_t* c) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree);
  std::vector<xcb_window_t> out(children, children + xcb_query_tree_children_length(tree));
  std::free(tree);
  return out;
}
}  // namespace

void stackOverlayWindows(const std::vector<std::uint32_t>& all, const std::vector<QWidget*>& raised,
                         const std::vector<QWidget*>& unraised) {
  xcb_connection_t* c = x11Connection();
  // Those held in the desktop's backdrop are stacked with it, below every other window.
  std::vector<std::uint32_t> overlays;
  for (const std::uint32_t w : all)
    if (!CompositingManager::holdsInBackdrop(w)) overlays.push_back(w);
  if (!c || overlays.empty()) return;
  // Only those the X server shows (a window the window manager iconified or has not mapped yet
  // keeps its place in the stacking order, at the bottom).
  const auto shownFrames = [c](const std::vector<QWidget*>& windows) {
    std::unordered_set<xcb_window_t> frames;
    for (QWidget* w : windows) {
      if (!w || !w->isVisible() || !w->internalWinId()) continue;
      const xcb_window_t frame = topLevelOf(c, xcb_window_t(w->internalWinId()));
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr);
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) frames.insert(frame);
      std::free(attributes);
    }
    return frames;
  };
  const std::unordered_set<xcb_window_t> frames = shownFrames(raised);
  const std::vector<xcb_window_t> stack = topLevelWindows(c);
  std::size_t below = stack.size();  // the index of the lowest raised window (none: above the top)
  for (std::size_t i = 0; i < stack.size(); ++i)
    if (frames.count(stack[i])) {
      below = i;
      break;
    }
  // The program's windows at the normal level right under that place (the overlays aside) stand
  // in front of every other program's window too, and the guides do not cover them: the panel and
  // the preferences lowered while the update check's alert shows. One of them that another
  // program's window has come in front of stays under the overlays.
  if (!unraised.empty()) {
    const std::unordered_set<xcb_window_t> others = shownFrames(unraised);
    const std::unordered_set<xcb_window_t> ours(overlays.begin(), overlays.end());
    std::size_t passed = 0;  // once all are passed, the overlays' place is found
    for (std::size_t i = below; i > 0 && passed < others.size(); --i) {
      const xcb_window_t w = stack[i - 1];
      if (ours.count(w)) continue;
      if (!others.count(w)) {
        // A window the X server does not show (unmapped, or withdrawn by its program) stands in
        // front of nothing.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool shown = !attributes || attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (shown) break;
        continue;
      }
      below = i - 1;
      ++passed;
    }
  }
  bool inPlace = true;
  for (std::size_t k = 0; k < overlays.size() && inPlace; ++k)
    inPlace = below >= k + 1 && stack[below - k - 1] == overlays[k];
  if (inPlace) return;
  if (below < stack.size()) {
    const std::uint32_t under[] = {stack[below], XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, overlays[0], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, under);
  } else {
    const std::uint32_t top[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, overlays[0], XCB_CONFIG_WINDOW_STACK_MODE, top);
  }
  for (std::size_t k = 1; k < overlays.size(); ++k) {
    const std::uint32_t under[] = {overlays[k - 1], XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, overlays[k], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, under);
  }
  xcb_flush(c);
}

namespace {
// Hears every change of the root window's children on a connection of its own (Qt's keeps its own
// event mask on the root window), and calls the handler once per burst of changes, on a later turn
// of the main loop.
class StackingWatcher {
 public:
  explicit StackingWatcher(std::function<void()> changed) : changed_(std::move(changed)) {
    connection_ = xcb_connect(nullptr, nullptr);
    if (!connection_ || xcb_connection_has_error(connection_)) {
      Log::error("[Window] Keine eigene Verbindung zum X-Server: die Stapelung der Overlays folgt dem Fenstermanager nicht.");
      return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, mask);
    xcb_flush(connection_);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
  }

 private:
  void readEvents() {
    bool restacked = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      const int kind = event->response_type & 0x7f;
      restacked = restacked || kind == XCB_CONFIGURE_NOTIFY || kind == XCB_MAP_NOTIFY ||
                  kind == XCB_REPARENT_NOTIFY || kind == XCB_CIRCULATE_NOTIFY;
      std::free(event);
    }
    if (!restacked || pending_) return;
    pending_ = true;
    QTimer::singleShot(0, notifier_.get(), [this] {
      pending_ = false;
      changed_();
    });
  }

  std::function<void()> changed_;
  xcb_connection_t* connection_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool pending_ = false;
};
}  // namespace

void watchStacking(std::function<void()> changed) {
  if (!x11Connection()) return;
  // Made once, on the main thread, and kept for the life of the process.
  static auto* watcher = new StackingWatcher(std::move(changed));
  (void)watcher;
}

void setMouseCatcherHandler(std::function<bool(std::uint32_t catcher, const CaughtMouse&)> handler) {
  catcherHandler() = std::move(handler);
}

void setNativeWindowRole(QWidget& window, NativeWindowRole role) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  window.createWinId();
  QWindow* handle = window.windowHandle();
  if (!handle) return;
  // The X11 platform's own window types (its dock type); none: the type of the window's flags.
  constexpr int kDockType = 0x000004;
  const QVariant type = role == NativeWindowRole::overlay ? QVariant(kDockType) : QVariant();
  if (handle->property("_q_xcb_wm_window_type") == type) return;
  handle->setProperty("_q_xcb_wm_window_type", type);
  // The platform reads it when the flags are applied: applied again (the window is not shown yet).
  const Qt::WindowFlags flags = handle->flags();
  handle->setFlags(flags ^ Qt::WindowDoesNotAcceptFocus);
  handle->setFlags(flags);
}

void setNativeKeepAbove(QWidget& window, bool above) {
  if (!window.internalWinId()) return;
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  const auto id = xcb_window_t(window.internalWinId());
  static const xcb_atom_t state = x11::internAtom(c, "_NET_WM_STATE");
  static const xcb_atom_t kinds[] = {x11::internAtom(c, "_NET_WM_STATE_ABOVE"),
                                     x11::internAtom(c, "_NET_WM_STATE_STAYS_ON_TOP")};
  if (state == XCB_ATOM_NONE || kinds[0] == XCB_ATOM_NONE) return;
  if (window.isVisible()) {
    // A mapped window asks the window manager through the root window.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = state;
    ev.data.data32[0] = above ? 1 : 0;  // add or remove
    ev.data.data32[1] = kinds[0];
    ev.data.data32[2] = kinds[1];
    ev.data.data32[3] = 1;  // source: a normal application
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  } else {
    // A withdrawn one carries its states for the window manager to read when it is mapped.
    std::vector<std::uint32_t> states = x11::propertyValues(c, id, state, XCB_ATOM_ATOM, 1024);
    std::erase_if(states, [](std::uint32_t s) { return s == kinds[0] || s == kinds[1]; });
    if (above)
      for (const xcb_atom_t k : kinds)
        if (k != XCB_ATOM_NONE) states.push_back(k);
    if (states.empty()) xcb_delete_property(c, id, state);
    else xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()), states.data());
  }
  xcb_flush(c);
}

void nameNativeWindow(QWidget& window, const std::string& className) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || className.empty()) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  xcb_atom_t role = x11::internAtom(c, "WM_WINDOW_ROLE");
  if (role == XCB_ATOM_NONE) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), role, XCB_ATOM_STRING, 8,
                      std::uint32_t(className.size()), className.data());
  xcb_flush(c);
}

// ---- Decorations ---------------------------------------------------------------------------------

std::optional<std::array<std::uint32_t, 4>> windowDecoration(QWidget& window) {
  if (!window.internalWinId()) return std::nullopt;
  xcb_connection_t* c = x11Connection();
  if (!c) return std::nullopt;
  static const xcb_atom_t extents = x11::internAtom(c, "_NET_FRAME_EXTENTS");
  if (extents == XCB_ATOM_NONE) return std::nullopt;
  const auto v = x11::propertyValues(c, xcb_window_t(window.internalWinId()), extents, XCB_ATOM_CARDINAL, 4);
  if (v.size() != 4) return std::nullopt;
  // A hostile or broken manager's numbers: nothing wider than a screen is a decoration.
  for (const std::uint32_t e : v)
    if (e > 4096) return std::nullopt;
  return std::array<std::uint32_t, 4>{v[0], v[1], v[2], v[3]};
}

NativePlacement nativePlacement(QWidget& window) {
  if (!window.internalWinId()) return {};
  xcb_connection_t* c = x11Connection();
  if (!c) return {};
  const auto id = xcb_window_t(window.internalWinId());
  // One trip to the server for the three answers.
  const auto attributesCookie = xcb_get_window_attributes(c, id);
  const auto treeCookie = xcb_query_tree(c, id);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const auto whereCookie = xcb_translate_coordinates(c, id, screen->root, 0, 0);
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(c, attributesCookie, nullptr), &std::free);
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(xcb_query_tree_reply(c, treeCookie, nullptr),
                                                                     &std::free);
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> where(
      xcb_translate_coordinates_reply(c, whereCookie, nullptr), &std::free);
  if (!attributes || !tree || !where) return {};
  NativePlacement p;
  p.known = true;
  // A window straight below the root is where it says, shown or not; one in a frame only once
  // the frame shows.
  p.placed = tree->parent == tree->root || attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  p.position = QPoint(where->dst_x, where->dst_y);
  return p;
}

namespace {
std::function<void(std::uintptr_t)>& decorationHandler() {
  static std::function<void(std::uintptr_t)> handler;
  return handler;
}

// Qt's own windows hear their property changes; this hands on those of the decoration.
class DecorationFilter final : public QAbstractNativeEventFilter {
 public:
  explicit DecorationFilter(xcb_atom_t extents) : extents_(extents) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !decorationHandler()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (e->atom != extents_) return false;
    const std::uintptr_t window = e->window;
    // After Qt has seen the event too.
    QMetaObject::invokeMethod(qApp, [window] { if (decorationHandler()) decorationHandler()(window); }, Qt::QueuedConnection);
    return false;
  }

 private:
  xcb_atom_t extents_;
};
}  // namespace

void watchWindowDecorations(std::function<void(std::uintptr_t)> handler) {
  decorationHandler() = std::move(handler);
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  static auto* filter = [c] {
    auto* f = new DecorationFilter(x11::internAtom(c, "_NET_FRAME_EXTENTS"));
    QCoreApplication::instance()->installNativeEventFilter(f);
    return f;
  }();
  (void)filter;
}

// ---- Hidden windows stay unmapped --------------------------------------------------------------------

namespace {
// Another client may map a window of ours that the program has hidden: a window manager taking
// over lists the windows on the screen and maps them in its frames, one hidden meanwhile too. Qt
// then takes the window for mapped while it holds it hidden (its next show warns and sets no
// state), and the window stays on the screen. Such a window is withdrawn again, as Qt's own hide
// withdraws it: unmapped, and the window manager told so.
class HiddenWindowFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) return false;
    const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
    // After Qt has seen the event too, so that it sees the unmapping that follows.
    QMetaObject::invokeMethod(qApp, [window] { withdrawIfHidden(window); }, Qt::QueuedConnection);
    return false;
  }

 private:
  static void withdrawIfHidden(xcb_window_t window) {
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (!w->handle() || xcb_window_t(w->winId()) != window) continue;
      if (w->isVisible()) return;
      // The program's own show and hide in quick succession (a window shown, then dropped at
      // once) map it too: the map is heard after the hide, which has unmapped it already.
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
      const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
      std::free(attributes);
      if (!mapped) return;
      xcb_unmap_window(c, window);
      xcb_unmap_notify_event_t unmap{};
      unmap.response_type = XCB_UNMAP_NOTIFY;
      unmap.event = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
      unmap.window = window;
      xcb_send_event(c, 0, unmap.event, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                     reinterpret_cast<const char*>(&unmap));
      xcb_flush(c);
      Log::info("[Window] Ein verborgenes Fenster (\"" + w->title().toStdString() +
                "\") wurde von außen gezeigt und ist wieder verborgen.");
      return;
    }
  }
};
}  // namespace

void keepHiddenWindowsUnmapped() {
  if (!x11Connection()) return;
  static HiddenWindowFilter filter;  // static storage: see the mouse catchers' filter
  static const bool installed = [] {
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    return true;
  }();
  (void)installed;
}

// ---- Requests out before the loop waits -----------------------------------------------------------

void sendRequestsBeforeWaiting() {
  if (!x11Connection()) return;
  static QPointer<QAbstractEventDispatcher> connected;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qGuiApp->thread());
  if (!dispatcher || connected == dispatcher) return;
  connected = dispatcher;
  // Qt sends what it asked of the X server when its own events wake the loop; the program's
  // timers and queue wake it too, and what their work asks (a window's opacity, its place) would
  // otherwise wait in the connection's buffer for the next event from the server: a status window
  // faded in while the pointer rests stayed at the opacity of its first frames.
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
    if (xcb_connection_t* c = x11Connection()) xcb_flush(c);
  });
}

// ---- Appearance ---------------------------------------------------------------------------------

namespace {
QPalette paletteForCurrentAppearance() {
  bool dark = Color::isDarkAppearance();
  QColor window = Color::windowBackgroundColor().toQColor();
  // The dark button face leaves the label colour 4.5:1 also where the style lightens it (hover).
  QColor button = dark ? QColor::fromRgbF(0.27f, 0.27f, 0.28f) : QColor::fromRgbF(0.99f, 0.99f, 0.99f);
  QPalette p(button, window);
  QColor label = Color::labelColor().toQColor();
  QColor secondary = Color::secondaryLabelColor().toQColor();
  QColor base = Color::textBackgroundColor().toQColor();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::WindowText, label);
    p.setColor(group, QPalette::Text, label);
    // A button's label whole in the dark appearance: on the lighter face of a focused or default
    // button the label colour's 85 % read 4.4:1 at one pixel per point.
    p.setColor(group, QPalette::ButtonText, dark ? QColor(Qt::white) : label);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::AlternateBase, dark ? base.lighter(120) : base.darker(104));
    p.setColor(group, QPalette::PlaceholderText, Color::tertiaryLabelColor().toQColor());
    p.setColor(group, QPalette::Highlight, Color::controlAccentColor().toQColor());
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::ToolTipBase, window);
    p.setColor(group, QPalette::ToolTipText, label);
    p.setColor(group, QPalette::BrightText, dark ? Qt::white : Qt::black);
  }
  p.setColor(QPalette::Disabled, QPalette::WindowText, secondary);
  p.setColor(QPalette::Disabled, QPalette::Text, secondary);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, secondary);
  return p;
}

// Check boxes and radio buttons as the style draws them, with an edge that shows where to click:
// the style's own edge is a shade of the window colour (1.3:1 in the dark appearance, 1.9:1 in
// the light one), so an unchecked box nearly vanished. The edge here is the label colour mixed
// half into the box's fill: 3:1 and more against the box and the window in either appearance.
class ReadableIndicatorStyle final : public QProxyStyle {
 public:
  // Dimmed text (a menu's headers) drawn once in its colour, not etched with a lighter copy a
  // pixel lower and to the right: in the dark appearance that copy doubled every letter. A menu
  // taller than its screen scrolls in one column: split into columns, a header could end one
  // column with its items at the top of the next.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_EtchDisabledText) return 0;
    if (hint == SH_Menu_Scrollable) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_PanelButtonCommand) return drawButtonEdge(option, painter);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
    const QColor label = option->palette.color(QPalette::Active, QPalette::WindowText);
    const QColor base = option->palette.color(QPalette::Active, QPalette::Base);
    const double share = (option->state & State_Enabled) ? 0.6 : 0.35;
    const QColor edge = QColor::fromRgbF(float(base.redF() + share * (label.redF() - base.redF())),
                                         float(base.greenF() + share * (label.greenF() - base.greenF())),
                                         float(base.blueF() + share * (label.blueF() - base.blueF())));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(edge, 1.0));
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
      painter->drawEllipse(r);
    else
      painter->drawRoundedRect(r, 1.5, 1.5);
    painter->restore();
  }

 private:
  // A bordered button's edge, which the style draws a shade of the window colour (2:1 in the
  // light appearance, 2.7:1 in the dark one): the label colour mixed into the button's face, 3:1
  // and more against the window and the face, within the style's own. Noted for the checks that read the screen: a band
  // across its left edge at half its height.
  static void drawButtonEdge(const QStyleOption* option, QPainter* painter) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button || (button->features & QStyleOptionButton::Flat) || option->rect.height() < 8) return;
    const QColor label = option->palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor face = option->palette.color(QPalette::Active, QPalette::Button);
    const double share = (option->state & State_Enabled) ? 0.6 : 0.35;
    const QColor edge = QColor::fromRgbF(float(face.redF() + share * (label.redF() - face.redF())),
                                         float(face.greenF() + share * (label.greenF() - face.greenF())),
                                         float(face.blueF() + share * (label.blueF() - face.blueF())));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(edge, 1.0));
    // Two pixels in: the keyboard's ring takes the outer two and must stand out from what lay there.
    const QRectF r = QRectF(option->rect).adjusted(2.5, 2.5, -2.5, -2.5);
    painter->drawRoundedRect(r, 2, 2);
    painter->restore();
    InkMarks::note(*painter, QRectF(r.left() - 2, r.center().y() - 3, 5, 6), InkRole::glyph, "button's edge");
  }
};

void tellViews(View& view) {
  view.viewDidChangeEffectiveAppearance();
  view.setNeedsDisplay();
  auto subviews = view.subviews();  // a view may rebuild its subviews in the hook
  for (auto& s : subviews) tellViews(*s);
}

int& lastAppliedAppearance() {
  static int last = -1;  // -1: none applied yet, 0 light, 1 dark
  return last;
}
}  // namespace

void appearanceDidChange() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  lastAppliedAppearance() = Color::isDarkAppearance() ? 1 : 0;
  if (!dynamic_cast<ReadableIndicatorStyle*>(QApplication::style())) QApplication::setStyle(new ReadableIndicatorStyle);
  QApplication::setPalette(paletteForCurrentAppearance());
  // Every widget hears of the new palette now, as Qt's own widgets would: those that keep
  // colours of their own (style sheets, cached looks) take the new appearance's values there.
  for (QWidget* widget : QApplication::allWidgets()) {
    QEvent change(QEvent::ApplicationPaletteChange);
    QApplication::sendEvent(widget, &change);
  }
  for (Window* w : Window::windows()) {
    if (auto content = w->contentViewShared()) tellViews(*content);
    if (QWidget* qt = w->qtWindow()) qt->update();
  }
}

void watchAppearance() {
  // Registered once for the life of the process; no token is kept (a token leaked on purpose
  // showed as a leak to LeakSanitizer once the optimiser had dropped the pointer to it).
  static const bool watching = [] {
    NotificationCenter::shared()
        .addObserver(Workspace::kAppearanceDidChangeNotification, {}, nullptr,
                     [](const Notification&) { appearanceDidChange(); })
        .detach();
    return true;
  }();
  (void)watching;
  // The first window, or the first since the appearance was fixed without an application.
  if (lastAppliedAppearance() != (Color::isDarkAppearance() ? 1 : 0)) appearanceDidChange();
}

}  // namespace nw::platform::detail
