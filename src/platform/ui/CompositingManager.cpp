#include "platform/ui/CompositingManager.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QRect>
#include <QSysInfo>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace nw::platform {

namespace {

// Follows the selection's owner on a connection of its own, so that Qt's event handling is left
// alone; the socket notifier wakes the main loop only when the server reports a change.
//
// A compositing manager takes the selection first and draws the windows only some tens of
// milliseconds later, once it has redirected them (from then on the X server no longer shows them
// itself); until then an uncut see-through window would show black. So the manager counts as
// running only once it has redirected a window of the watcher's own (the witness): one pixel, off
// the screen, of the root's depth, which the X server never redirects by itself (it does the
// 32-bit ones, to show them unblended). The Composite extension names a redirected window's pixmap
// and answers any other with an error; the server tells the witness (exposure) when it is
// redirected or let go.
//
// Without a compositing manager, while the program's overlay is cut to hundreds of thousands of
// rectangles, every window below it is clipped to those rectangles, and wherever the X server
// repaints a window's background (another program's window opened, moved or closed over the
// guides) it fills each exposed rectangle clipped against each rectangle of the window's clip:
// seconds of work at a time, for every program. For that time the watcher asks the server to keep
// the pictures of the screen's windows apart (automatic redirection: each window draws into a
// picture of its own, unclipped, which the server copies to the screen through its clip), and lays
// a backdrop window below them all that shows the desktop's background, so that the desktop itself
// is never repainted either. A sibling below the overlay would cost every change of the program's
// cut a sort of its clip with the cut's (the server appends the clips of all the windows a change
// reclips); the overlay's parent's clip is only merged. So the program's large-cut windows are
// held in the backdrop, their parent then: a change of their cut costs what it costs over the bare
// desktop, and a window another program opens and closes at once (a compositing manager's as it
// starts) uncovers the backdrop's picture, not the desktop. The backdrop stays while a large cut
// shows (taken away, it would uncover the desktop against the cut): at the bottom on a bare
// desktop, and just above the topmost window of another program that the window manager keeps
// while one shows, its face showing what lies below (see followWindowsBelow). Where the face
// cannot show other windows, the held windows go back to the desktop (above that window) while
// another program's window shows, and into the backdrop again once none shows any more. While the
// pictures are kept apart the witness is redirected by the watcher itself: the redirection is
// given up as soon as a compositing manager takes the selection, before the witness is looked at
// (the windows there are then held one by one). The held windows stay in the backdrop, uncut, while
// the manager starts (it maps and unmaps its overlay window over the whole screen, which over
// their cut would keep the X server busy for a tenth of a second at hundreds of rays), and go back
// to the desktop for the manager to blend once it draws the windows; the backdrop stays as it
// shows until the manager has drawn them (see leaveBackdrop).
//
// A held window's cut would still clip the backdrop (its clip the cut's complement), and every
// change of a window above (the pen's drawing, some 25 times a second) would make the X server work
// that clip out anew: with hundreds of rays, several milliseconds each time. So the backdrop has a
// face, a plain child over all of it that shows the desktop's background, and the held windows'
// drawings are laid into the face instead (RENDER, from copies of their pixels and cuts that the
// program puts where it draws): within the cut the window's pixels as the server would show them
// without a compositing manager (unblended), elsewhere the background. The held windows lie below
// the face then, uncut, showing nothing and clipping nothing, and every clip the server works out
// is a few plain rectangles. Over other programs' windows the face shows those windows first, from
// the pictures the server keeps of them anyway (their pixels as the server would copy them to the
// screen), and DAMAGE tells where they draw.
class SelectionWatcher {
 public:
  explicit SelectionWatcher(xcb_connection_t* programConnection) : program_(programConnection) {
    connection_ = xcb_connect(nullptr, &screenNumber_);
    if (!connection_ || xcb_connection_has_error(connection_)) {
      Log::error("[Window] Keine eigene Verbindung zum X-Server: Fenster gelten als ohne Compositing-Manager.");
      return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_ && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber_);
    auto* atomReply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
    if (!atomReply) return;
    selection_ = atomReply->atom;
    std::free(atomReply);

    makeWitness(*it.data);
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (fixes && fixes->present) {
      std::free(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr));
      fixesEvent_ = fixes->first_event;
      xcb_xfixes_select_selection_input(connection_, it.data->root, selection_,
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    } else {
      Log::notice("[Window] Ohne XFIXES wird das Kommen und Gehen eines Compositing-Managers nicht bemerkt.");
    }
    root_ = it.data->root;
    rootVisual_ = it.data->root_visual;
    rootDepth_ = it.data->root_depth;
    rootSize_ = {it.data->width_in_pixels, it.data->height_in_pixels};
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"}) {
      auto* reply = xcb_intern_atom_reply(
          connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
      if (reply) backgroundAtoms_.push_back(reply->atom);
      std::free(reply);
    }
    auto* owner = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
    owned_ = owner && owner->owner != XCB_NONE;
    std::free(owner);
    running_ = owned_ && witnessRedirected();
    xcb_flush(connection_);
    readEvents(false);
  }

  ~SelectionWatcher() {
    notifier_.reset();
    std::free(queued_);
    if (connection_) xcb_disconnect(connection_);
  }

  bool running() const { return running_; }

  // Waiting for a reply, xcb reads the events that came before it off the socket into its queue,
  // where the socket's notifier no longer tells of them: a window's restore from maximised would
  // then wait there for the next event on the socket, the face still showing the window maximised.
  // Such events are read on the next turn of the main loop.
  void readQueuedEventsSoon() {
    if (!notifier_ || queued_) return;
    queued_ = xcb_poll_for_queued_event(connection_);
    if (queued_) QMetaObject::invokeMethod(notifier_.get(), [this] { readEvents(); }, Qt::QueuedConnection);
  }

  void keepPicturesApart(bool wanted, xcb_connection_t* programConnection) {
    if (!connection_ || wanted == wanted_) return;
    wanted_ = wanted;
    program_ = programConnection;
    // The cut that made it wanted is gone from the screen before the backdrop goes (the desktop
    // it uncovers is then repainted against the new cut).
    if (!wanted && programConnection)
      std::free(xcb_get_input_focus_reply(programConnection, xcb_get_input_focus(programConnection), nullptr));
    const std::uint32_t rootEvents[] = {rootEventMask()};
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, rootEvents);
    otherWindowShown_ = wanted && anyOtherWindowShows();
    if (!wanted) {
      programsWindows_.clear();
      released_.clear();
    }
    if (applyRedirection()) {
      // The server has taken the redirection before the program's own connection changes a cut.
      std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_flush(connection_);
  }

  // Makes the backdrop the parent of the program's window `w`, at the same place on the screen,
  // while that can be (see mayHold).
  void hold(xcb_window_t w, xcb_connection_t* programConnection) {
    if (!connection_ || !mayHold() || holds(w)) return;
    // The program's requests so far (the window made and shown) are handled first.
    if (programConnection)
      std::free(xcb_get_input_focus_reply(programConnection, xcb_get_input_focus(programConnection), nullptr));
    const auto treeCookie = xcb_query_tree(connection_, w);
    const auto geometryCookie = xcb_get_geometry(connection_, w);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, treeCookie, nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, geometryCookie, nullptr);
    if (tree && geometry && tree->parent == root_) {
      xcb_reparent_window(connection_, w, backdrop_, geometry->x, geometry->y);
      held_.push_back(w);
      Log::info("[Window] Das Fenster der Hilfslinien liegt im Desktop-Hintergrund des Programms.");
      // Over the windows of other programs that show.
      followWindowsBelow();
      // Held before the program gives the window its next cut.
      std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    std::free(tree);
    std::free(geometry);
    xcb_flush(connection_);
  }

  bool holds(xcb_window_t w) const { return std::find(held_.begin(), held_.end(), w) != held_.end(); }

  bool putPixels(xcb_window_t w, QSize size, const QImage& image, QPoint at, const QRegion& area) {
    if (!face_ || !holds(w) || size.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    Drawing* d = drawingOf(w);
    if (d && d->rect.size() != size) {
      // Resized: new copies, which the program fills whole; where the window no longer lies the
      // face shows the background again.
      const QRect was = d->rect;
      freeDrawing(*d);
      d->rect.setSize(size);
      makeDrawing(*d);
      for (const QRect& r : QRegion(was) - QRegion(d->rect)) lay(r);
    } else if (!d) {
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, w), nullptr);
      if (!g) return false;
      drawings_.push_back(Drawing{w, QRect(QPoint(g->x, g->y), size)});
      std::free(g);
      d = &drawings_.back();
      makeDrawing(*d);
    }
    // The rows as they are: the server takes the low 24 bits of each pixel (the colour, which
    // without a compositing manager is what it shows of a see-through window).
    const std::size_t maxBytes = imageBytesEach();
    for (const QRect& r : area) {
      const QRect to = r & QRect(QPoint(), size) & image.rect().translated(at);
      if (to.isEmpty()) continue;
      const std::size_t rowBytes = std::size_t(to.width()) * 4;
      const int rowsEach = int(std::max<std::size_t>(1, maxBytes / rowBytes));
      for (int y = to.top(); y <= to.bottom(); y += rowsEach) {
        const int rows = std::min(rowsEach, to.bottom() + 1 - y);
        rows_.resize(rowBytes * std::size_t(rows));
        for (int i = 0; i < rows; ++i)
          std::memcpy(rows_.data() + rowBytes * std::size_t(i),
                      image.constScanLine(y + i - at.y()) + std::size_t(to.left() - at.x()) * 4, rowBytes);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, d->pixels, d->pixelsGc, std::uint16_t(to.width()),
                      std::uint16_t(rows), std::int16_t(to.left()), std::int16_t(y), 0, 24,
                      std::uint32_t(rows_.size()), rows_.data());
      }
    }
    return true;
  }

  bool showDrawing(xcb_window_t w, const QImage& cut, const QRegion& area) {
    Drawing* d = face_ && holds(w) ? drawingOf(w) : nullptr;
    if (!d || cut.size() != d->rect.size()) return false;
    // The cut's rows there, as a bitmap the way the server keeps them.
    const QRect rows = area.boundingRect() & QRect(QPoint(), d->rect.size());
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const QImage bits = cut.convertToFormat(
        setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST ? QImage::Format_MonoLSB : QImage::Format_Mono);
    const int pad = std::max<int>(8, setup->bitmap_format_scanline_pad);
    const std::size_t stride = std::size_t((bits.width() + pad - 1) / pad * (pad / 8));
    const std::size_t maxBytes = imageBytesEach();
    const int rowsEach = int(std::max<std::size_t>(1, maxBytes / stride));
    for (int y = rows.top(); !rows.isEmpty() && y <= rows.bottom(); y += rowsEach) {
      const int count = std::min(rowsEach, rows.bottom() + 1 - y);
      rows_.assign(stride * std::size_t(count), 0);
      for (int i = 0; i < count; ++i)
        std::memcpy(rows_.data() + stride * std::size_t(i), bits.constScanLine(y + i),
                    std::min<std::size_t>(stride, std::size_t(bits.bytesPerLine())));
      xcb_put_image(connection_, XCB_IMAGE_FORMAT_XY_BITMAP, d->cut, d->cutGc, std::uint16_t(bits.width()),
                    std::uint16_t(count), 0, std::int16_t(y), 0, 1, std::uint32_t(rows_.size()), rows_.data());
    }
    const bool newlyUnder = !d->underFace;
    if (newlyUnder) {
      // Shown by the face from now on: the window goes below it, before the program takes its cut
      // away, and before the face is drawn. (Lowered after, it would uncover the face where its
      // cut showed, which the server fills with the face's background: the pixels the window's
      // old and new drawings share would be gone.)
      d->underFace = true;
      Log::info("[Window] Der Desktop-Hintergrund zeigt die Hilfslinien selbst; ihr Fenster liegt ungeschnitten darunter.");
      const std::uint32_t bottom[] = {XCB_STACK_MODE_BELOW};
      xcb_configure_window(connection_, w, XCB_CONFIG_WINDOW_STACK_MODE, bottom);
    }
    const QRegion onScreen = (area & QRect(QPoint(), d->rect.size())).translated(d->rect.topLeft());
    if (onScreen.rectCount() > 16) {
      lay(onScreen.boundingRect());
    } else {
      for (const QRect& r : onScreen) lay(r);
    }
    if (newlyUnder) std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    xcb_flush(connection_);
    return true;
  }

  void forgetDrawing(xcb_window_t w) {
    Drawing* d = drawingOf(w);
    if (!d) return;
    // The program's cut for the window, or its hiding, comes first.
    if (program_) std::free(xcb_get_input_focus_reply(program_, xcb_get_input_focus(program_), nullptr));
    if (d->underFace && holds(w)) {
      const std::uint32_t top[] = {XCB_STACK_MODE_ABOVE};
      xcb_configure_window(connection_, w, XCB_CONFIG_WINDOW_STACK_MODE, top);
    }
    dropDrawing(w);
    xcb_flush(connection_);
  }

  bool showsDrawing(xcb_window_t w) const {
    return std::any_of(drawings_.begin(), drawings_.end(), [w](const Drawing& d) { return d.window == w; });
  }

 private:
  // A held window's drawing as the backdrop's face shows it: where the window lies on the screen
  // (its size in pixels), copies of its pixels (the root's depth) and of its cut (a bitmap).
  struct Drawing {
    xcb_window_t window = XCB_NONE;
    QRect rect;
    xcb_pixmap_t pixels = XCB_NONE, cut = XCB_NONE;
    xcb_gcontext_t pixelsGc = XCB_NONE, cutGc = XCB_NONE;
    xcb_render_picture_t pixelsPicture = XCB_NONE, cutPicture = XCB_NONE;
    bool underFace = false;  // the window lies below the face (and shows nothing)
  };

  // The most image bytes one request carries. The X server gathers a request whole in a buffer it
  // grows as the bytes come: a whole screen's pixels in one (4 MB, which BIG-REQUESTS allows, as
  // the guides go into the backdrop when a compositing manager stops) cost it 30 to 60 ms of
  // copying, which kept other programs waiting. A quarter of a megabyte a request costs it little,
  // and other programs are answered between.
  std::size_t imageBytesEach() const {
    constexpr std::size_t kMostBytes = 256 * 1024;
    return std::min(kMostBytes, std::size_t(xcb_get_maximum_request_length(connection_)) * 4) -
           sizeof(xcb_put_image_request_t);
  }

  Drawing* drawingOf(xcb_window_t w) {
    const auto it = std::find_if(drawings_.begin(), drawings_.end(), [w](const Drawing& d) { return d.window == w; });
    return it != drawings_.end() ? &*it : nullptr;
  }

  // Whether `w` is a held window that lies below the face.
  bool isUnderFace(xcb_window_t w) {
    const Drawing* d = drawingOf(w);
    return d && d->underFace;
  }

  void makeDrawing(Drawing& d) {
    const auto width = std::uint16_t(d.rect.width()), height = std::uint16_t(d.rect.height());
    d.pixels = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, 24, d.pixels, root_, width, height);
    d.pixelsGc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, d.pixelsGc, d.pixels, 0, nullptr);
    d.pixelsPicture = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, d.pixelsPicture, d.pixels, rootFormat_, 0, nullptr);
    d.cut = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, 1, d.cut, root_, width, height);
    d.cutGc = xcb_generate_id(connection_);
    const std::uint32_t colours[] = {1, 0};  // a bitmap's set bits are drawn in the foreground
    xcb_create_gc(connection_, d.cutGc, d.cut, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, colours);
    const xcb_rectangle_t all{0, 0, width, height};
    const std::uint32_t nothing[] = {0};
    xcb_change_gc(connection_, d.cutGc, XCB_GC_FOREGROUND, nothing);
    xcb_poly_fill_rectangle(connection_, d.cut, d.cutGc, 1, &all);
    xcb_change_gc(connection_, d.cutGc, XCB_GC_FOREGROUND, colours);
    d.cutPicture = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, d.cutPicture, d.cut, bitmapFormat_, 0, nullptr);
  }

  void freeDrawing(Drawing& d) {
    xcb_render_free_picture(connection_, d.pixelsPicture);
    xcb_render_free_picture(connection_, d.cutPicture);
    xcb_free_gc(connection_, d.pixelsGc);
    xcb_free_gc(connection_, d.cutGc);
    xcb_free_pixmap(connection_, d.pixels);
    xcb_free_pixmap(connection_, d.cut);
  }

  // A window below the backdrop as its face shows it: where it lies on the screen (its border
  // included), a picture on it in its own format, its bounding shape, and what it has drawn since
  // the face last showed it.
  struct Below {
    xcb_window_t window = XCB_NONE;
    QRect rect;      // screen pixels, the border included
    QPoint origin;   // the window's own top left (inside the border) on the screen
    xcb_render_picture_t picture = XCB_NONE;
    xcb_xfixes_region_t shape = XCB_NONE;  // in the window's pixels (its border at negative ones)
    xcb_damage_damage_t damage = XCB_NONE;
    xcb_xfixes_region_t damaged = XCB_NONE;  // where the window drew, fetched once a turn
    bool drew = false;       // DAMAGE told of a drawing this turn
    bool destroyed = false;  // the window is gone (and its picture and damage with it)
  };

  Below* belowOf(xcb_window_t w) {
    const auto it = std::find_if(below_.begin(), below_.end(), [w](const Below& b) { return b.window == w; });
    return it != below_.end() ? &*it : nullptr;
  }

  xcb_render_pictformat_t formatOf(xcb_visualid_t visual) const {
    for (const auto& [v, format] : visualFormats_)
      if (v == visual) return format;
    return 0;
  }

  // Takes the window's bounding shape anew (its whole box, border included, when unshaped). The
  // face is clipped to it where it shows the window: a clip on the window's picture would not do,
  // as the X server's software renderer leaves a source's clip aside, and outside its shape the
  // window's picture holds what lay below it when it was made (the desktop as it was then).
  void clipToShape(Below& b) {
    if (b.shape) xcb_xfixes_destroy_region(connection_, b.shape);
    b.shape = xcb_generate_id(connection_);
    xcb_xfixes_create_region_from_window(connection_, b.shape, b.window, XCB_SHAPE_SK_BOUNDING);
  }

  void freeBelow(const Below& b) {
    if (!b.destroyed) {
      xcb_render_free_picture(connection_, b.picture);
      xcb_damage_destroy(connection_, b.damage);
      xcb_shape_select_input(connection_, b.window, 0);
    }
    xcb_xfixes_destroy_region(connection_, b.damaged);
    xcb_xfixes_destroy_region(connection_, b.shape);
  }

  // Puts the backdrop, while it holds windows and can show what lies below it, just above the
  // topmost window of another program that the window manager keeps (not a menu or tooltip, which
  // stay above it, nor one of the program's own), or of those it leaves alone below every window
  // it keeps, at the bottom when none shows; otherwise at the bottom. Its face then shows the windows below it, bottom to top: laid before the backdrop
  // goes above them, so that the screen never shows the background where they were.
  void followWindowsBelow() {
    belowDue_ = false;
    if (!backdrop_ || backdropLeaves_) return;
    QRegion dirty;
    if (held_.empty() || !showsWindowsBelow()) {
      for (const Below& b : below_) {
        dirty |= b.rect;
        freeBelow(b);
      }
      below_.clear();
      if (face_) layRegion(dirty);
      if (raised_) lowerBackdrop();
      raised_ = false;
      return;
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    struct Child {
      xcb_window_t window;
      xcb_get_window_attributes_cookie_t attributesCookie;
      xcb_get_geometry_cookie_t geometryCookie;
      bool shows = false, managed = false;
      QRect rect;
      int border = 0;
      xcb_visualid_t visual = 0;
    };
    std::vector<Child> stack;
    stack.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
      Child& c = stack.emplace_back();
      c.window = children[i];
      c.attributesCookie = xcb_get_window_attributes(connection_, children[i]);
      c.geometryCookie = xcb_get_geometry(connection_, children[i]);
    }
    std::free(tree);
    const QRect screen(0, 0, rootSize_.first, rootSize_.second);
    int backdropAt = -1;
    for (std::size_t i = 0; i < stack.size(); ++i) {
      Child& c = stack[i];
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection_, c.attributesCookie, nullptr);
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, c.geometryCookie, nullptr);
      if (c.window == backdrop_) backdropAt = int(i);
      if (a && g && c.window != backdrop_ && c.window != witness_ && a->map_state == XCB_MAP_STATE_VIEWABLE &&
          a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        c.border = g->border_width;
        c.rect = QRect(g->x, g->y, g->width + 2 * c.border, g->height + 2 * c.border);
        c.shows = c.rect.intersects(screen);
        c.managed = !a->override_redirect;
        c.visual = a->visual;
      }
      std::free(a);
      std::free(g);
    }
    // Never above the program's own managed windows (the panel, the preferences): another
    // program's window the window manager keeps above them (kept above, full screen) lies above the
    // guides too, as it would without the backdrop.
    int top = int(stack.size());
    for (int i = int(stack.size()) - 1; i >= 0 && top == int(stack.size()); --i) {
      const Child& c = stack[std::size_t(i)];
      if (c.shows && c.managed && isProgramsWindow(c.window)) top = i;
    }
    int target = -1;
    for (int i = top - 1; i >= 0 && target < 0; --i) {
      const Child& c = stack[std::size_t(i)];
      if (c.shows && c.managed && !isProgramsWindow(c.window)) target = i;
    }
    // Other programs' windows the window manager leaves alone that lie below every window it keeps
    // (a desktop widget put at the bottom) lie below the guides too, as they would without the
    // backdrop; those above a kept window (menus, tooltips) stay above them.
    for (int i = 0; i < top; ++i) {
      const Child& c = stack[std::size_t(i)];
      if (!c.shows) continue;
      if (c.managed || isProgramsWindow(c.window)) break;
      target = std::max(target, i);
    }
    std::vector<Below> now;
    bool reordered = false;  // windows that stay below changed their order
    std::ptrdiff_t lastKept = -1;
    for (int i = 0; i <= target; ++i) {
      const Child& c = stack[std::size_t(i)];
      if (!c.shows) continue;
      const QPoint origin = c.rect.topLeft() + QPoint(c.border, c.border);
      if (Below* was = belowOf(c.window)) {
        Below b = *was;
        was->window = XCB_NONE;  // (taken over)
        reordered = reordered || was - below_.data() < lastKept;
        lastKept = was - below_.data();
        if (b.rect != c.rect || b.origin != origin) {
          dirty |= b.rect;
          dirty |= c.rect;
          // The clip is the bounding shape in the window's own pixels (its border at negative
          // ones): resized, or its border widened or narrowed within the same outer size, the
          // window has another.
          const bool reshaped =
              b.rect.size() != c.rect.size() || b.origin - b.rect.topLeft() != origin - c.rect.topLeft();
          b.rect = c.rect;
          b.origin = origin;
          if (reshaped) clipToShape(b);
        }
        now.push_back(b);
        continue;
      }
      const xcb_render_pictformat_t format = formatOf(c.visual);
      if (!format) continue;  // (not a visual RENDER knows: shown by the background)
      Below b;
      b.window = c.window;
      b.rect = c.rect;
      b.origin = origin;
      b.picture = xcb_generate_id(connection_);
      const std::uint32_t inferiors[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
      xcb_render_create_picture(connection_, b.picture, c.window, format, XCB_RENDER_CP_SUBWINDOW_MODE, inferiors);
      // (Told of its shape's changes before it is taken: none is missed between.)
      xcb_shape_select_input(connection_, c.window, 1);
      clipToShape(b);
      b.damaged = xcb_generate_id(connection_);
      xcb_xfixes_create_region(connection_, b.damaged, 0, nullptr);
      // (Created before the window is laid: whatever it draws from now on is told.)
      b.damage = xcb_generate_id(connection_);
      xcb_damage_create(connection_, b.damage, c.window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      dirty |= b.rect;
      now.push_back(b);
    }
    for (const Below& b : below_) {
      if (b.window == XCB_NONE) continue;
      dirty |= b.rect;
      freeBelow(b);
    }
    if (reordered)
      for (const Below& b : now) dirty |= b.rect;
    below_ = std::move(now);
    layRegion(dirty);
    if (target >= 0 && backdropAt != target + 1) {
      const std::uint32_t above[] = {stack[std::size_t(target)].window, XCB_STACK_MODE_ABOVE};
      xcb_configure_window(connection_, backdrop_, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, above);
    } else if (target < 0 && backdropAt > 0) {
      lowerBackdrop();
    }
    raised_ = target >= 0;
  }

  // The face shows anew where the windows below the backdrop drew this turn: DAMAGE's regions taken
  // (which lets it tell of the next drawing) and fetched together, then laid once.
  void layWhatWindowsBelowDrew() {
    if (!face_) return;
    drewCookies_.clear();
    for (Below& b : below_) {
      if (!std::exchange(b.drew, false) || b.destroyed) continue;
      xcb_damage_subtract(connection_, b.damage, XCB_NONE, b.damaged);
      drewCookies_.emplace_back(b.origin, xcb_xfixes_fetch_region(connection_, b.damaged));
    }
    if (drewCookies_.empty()) return;
    QRegion drew;
    for (const auto& [origin, cookie] : drewCookies_) {
      xcb_xfixes_fetch_region_reply_t* reply = xcb_xfixes_fetch_region_reply(connection_, cookie, nullptr);
      if (!reply) continue;
      const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply);
      for (int i = 0; i < xcb_xfixes_fetch_region_rectangles_length(reply); ++i)
        drew |= QRect(origin.x() + rects[i].x, origin.y() + rects[i].y, rects[i].width, rects[i].height);
      std::free(reply);
    }
    layRegion(drew);
  }

  // Lays a region: rectangle by rectangle, or its bounding box when it has many.
  void layRegion(const QRegion& region) {
    if (!face_ || region.isEmpty()) return;
    if (region.rectCount() > 16) {
      lay(region.boundingRect());
    } else {
      for (const QRect& r : region) lay(r);
    }
  }

  // The face shows no more of the window's drawing (`layAgain`: from now on; else it keeps what
  // it shows until the backdrop goes).
  void dropDrawing(xcb_window_t w, bool layAgain = true) {
    Drawing* d = drawingOf(w);
    if (!d) return;
    const QRect was = d->rect;
    freeDrawing(*d);
    drawings_.erase(drawings_.begin() + (d - drawings_.data()));
    if (face_ && layAgain) lay(was);
  }

  // The face shows the desktop's background within `area` (screen pixels), and the drawings there
  // through their cuts, in their windows' order.
  void lay(const QRect& area) {
    const QRect r = area & QRect(0, 0, rootSize_.first, rootSize_.second);
    if (r.isEmpty()) return;
    xcb_clear_area(connection_, 0, face_, std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                   std::uint16_t(r.height()));
    // The windows below the backdrop, bottom to top, as the X server shows a window whose picture is
    // kept apart: its pixels as they are (a 32-bit window's unblended), within its bounding shape.
    bool clipped = false;
    for (const Below& b : below_) {
      const QRect part = r & b.rect;
      if (part.isEmpty()) continue;
      const QPoint from = part.topLeft() - b.origin;
      xcb_xfixes_set_picture_clip_region(connection_, facePicture_, b.shape, std::int16_t(b.origin.x()),
                                         std::int16_t(b.origin.y()));
      clipped = true;
      xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, b.picture, XCB_NONE, facePicture_,
                           std::int16_t(from.x()), std::int16_t(from.y()), 0, 0, std::int16_t(part.x()),
                           std::int16_t(part.y()), std::uint16_t(part.width()), std::uint16_t(part.height()));
    }
    if (clipped) xcb_xfixes_set_picture_clip_region(connection_, facePicture_, XCB_NONE, 0, 0);
    for (const Drawing& d : drawings_) {
      const QRect part = r & d.rect;
      if (part.isEmpty()) continue;
      const QPoint from = part.topLeft() - d.rect.topLeft();
      // The pixels count as opaque (the root's format has no alpha) and the cut's are 0 or 1: the
      // face takes the window's colour within the cut and keeps its own elsewhere.
      xcb_render_composite(connection_, XCB_RENDER_PICT_OP_OVER, d.pixelsPicture, d.cutPicture, facePicture_,
                           std::int16_t(from.x()), std::int16_t(from.y()), std::int16_t(from.x()),
                           std::int16_t(from.y()), std::int16_t(part.x()), std::int16_t(part.y()),
                           std::uint16_t(part.width()), std::uint16_t(part.height()));
    }
  }

  // Whether the X server can lay the held windows' drawings into a face: RENDER, and a root of 24
  // bits kept in 32-bit pixels in the program's byte order (the program's pixels go as they are).
  bool canLayDrawings() {
    if (drawingsChecked_) return rootFormat_ != 0 && bitmapFormat_ != 0;
    drawingsChecked_ = true;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    bool pixels32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
      if (it.data->depth == 24) pixels32 = it.data->bits_per_pixel == 32;
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection_, &xcb_render_id);
    if (!pixels32 || rootDepth_ != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian || !render || !render->present) {
      Log::notice("[Window] Ohne RENDER oder mit einem Bildschirm, der nicht 24 Bit tief ist, behalten die "
                  "Hilfslinien im Desktop-Hintergrund ihren Zuschnitt.");
      return false;
    }
    std::free(xcb_render_query_version_reply(connection_, xcb_render_query_version(connection_, 0, 11), nullptr));
    xcb_render_query_pict_formats_reply_t* formats =
        xcb_render_query_pict_formats_reply(connection_, xcb_render_query_pict_formats(connection_), nullptr);
    if (!formats) return false;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem;
         xcb_render_pictforminfo_next(&it)) {
      const xcb_render_pictforminfo_t& f = *it.data;
      if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 1 && f.direct.alpha_mask == 1) bitmapFormat_ = f.id;
    }
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats); screens.rem;
         xcb_render_pictscreen_next(&screens))
      for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
           xcb_render_pictdepth_next(&depths))
        for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
             xcb_render_pictvisual_next(&visuals))
          visualFormats_.emplace_back(visuals.data->visual, visuals.data->format);
    std::free(formats);
    rootFormat_ = formatOf(rootVisual_);
    if (!rootFormat_ || !bitmapFormat_) {
      rootFormat_ = bitmapFormat_ = 0;
      return false;
    }
    return true;
  }

  // The program's windows are newly held in the backdrop only while it lies below a bare
  // desktop's windows and no compositing manager has taken the selection (it blends the desktop's
  // windows, not the backdrop's children; those held when one takes it stay until it draws).
  bool mayHold() const { return backdrop_ && (!otherWindowShown_ || showsWindowsBelow()) && !owned_ && !running_; }

  // Whether the face can show the windows below the backdrop as the screen would (their pictures
  // kept apart by the watcher's own redirection, of the root's windows or, while a compositing
  // manager starts, of those there one by one; their changes told by DAMAGE): the held windows
  // then stay in the backdrop over other programs' windows too.
  bool showsWindowsBelow() const { return face_ && (redirected_ || !heldWindows_.empty()) && damageEvent_; }

  // The held windows go back to the desktop, at their places, on top of its windows (the program
  // puts them below its own). Their cuts were made for a window below every other: on the desktop
  // each change of one of the program's windows above them would make the X server sort their
  // clips with those of the windows below (another program's). So when another program's window
  // has shown they go back hidden, are cut again to leave out the program's windows while the
  // server has no clip to work out for them, and show again: the server then works out the clips
  // of the windows below from the new cut, with nothing of the old one to sort. (Reparented as they
  // are, the new cut would make the server sort the old one's clip with the other window's.) Those
  // are held again once no other program's window shows (see holdAgain). A window whose drawing
  // the face shows has no cut: it always goes back hidden, and shows once the program has cut it.
  void releaseHeld() {
    Log::info("[Window] Das Fenster der Hilfslinien liegt wieder auf dem Desktop.");
    const bool cutAgain = wanted_ && otherWindowShown_ && !owned_ && !running_;
    bool uncut = false;
    std::vector<xcb_window_t> shown;
    for (const xcb_window_t w : held_) {
      const auto geometryCookie = xcb_get_geometry(connection_, w);
      const auto attributesCookie = xcb_get_window_attributes(connection_, w);
      xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, geometryCookie, nullptr);
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr);
      const bool drawn = showsDrawing(w);
      uncut = uncut || drawn;
      if (geometry && attributes) {  // (none: the window is gone)
        if ((cutAgain || drawn) && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
          xcb_unmap_window(connection_, w);
          shown.push_back(w);
        }
        xcb_reparent_window(connection_, w, root_, geometry->x, geometry->y);
        if (cutAgain) released_.push_back(w);
      }
      std::free(geometry);
      std::free(attributes);
      dropDrawing(w, !backdropLeaves_);
    }
    held_.clear();
    // Back on the desktop before the program cuts them again (see kDidMoveHeldWindowsNotification).
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!cutAgain && !uncut) {
      returned_ = true;
      return;
    }
    cutHiddenAndShow(shown);
    // A manager that draws them now draws what the program puts into them from now on.
    if (backdropLeaves_) {
      for (const xcb_window_t w : shown) {
        const xcb_damage_damage_t damage = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        undrawn_.emplace_back(w, damage);
      }
    }
  }

  // The windows that went back to the desktop for another program's window come back into the
  // backdrop once no other program's window shows: beside the backdrop each change of their cut
  // would make the X server sort their clips with the backdrop's. As on their way out, they go
  // hidden and are cut again (to leave out nothing: below every window, the program's lie above
  // them) while the server has no clip to work out for them, then show in the backdrop. (Hidden
  // beside the backdrop, they cost one such sort still, once: whatever takes them off the desktop
  // reclips the backdrop, and without it the server would repaint the desktop against their cut.)
  // Those the program has hidden meanwhile are held at their next cut, if it is large.
  void holdAgain() {
    struct Place {
      xcb_window_t window;
      xcb_query_tree_cookie_t tree;
      xcb_get_geometry_cookie_t geometry;
      xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Place> places;
    for (const xcb_window_t w : std::exchange(released_, {}))
      places.push_back({w, xcb_query_tree(connection_, w), xcb_get_geometry(connection_, w),
                        xcb_get_window_attributes(connection_, w)});
    std::vector<xcb_window_t> shown;
    for (const Place& place : places) {
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, place.tree, nullptr);
      xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, place.geometry, nullptr);
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection_, place.attributes, nullptr);
      if (tree && geometry && attributes && tree->parent == root_ &&
          attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        xcb_unmap_window(connection_, place.window);
        xcb_reparent_window(connection_, place.window, backdrop_, geometry->x, geometry->y);
        held_.push_back(place.window);
        shown.push_back(place.window);
      }
      std::free(tree);
      std::free(geometry);
      std::free(attributes);
    }
    if (shown.empty()) return;
    Log::info("[Window] Das Fenster der Hilfslinien liegt wieder im Desktop-Hintergrund des Programms.");
    // In the backdrop before the program cuts them again.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    cutHiddenAndShow(shown);
  }

  // The program cuts its moved windows again (kDidMoveHeldWindowsNotification, at once) while
  // `hidden` are unmapped, and the server has done so before they show again.
  void cutHiddenAndShow(const std::vector<xcb_window_t>& hidden) {
    NotificationCenter::shared().post(CompositingManager::kDidMoveHeldWindowsNotification);
    if (program_) std::free(xcb_get_input_focus_reply(program_, xcb_get_input_focus(program_), nullptr));
    for (const xcb_window_t w : hidden) xcb_map_window(connection_, w);
  }

  // A window of the root's depth, mapped one pixel off the screen's top left corner, that no window
  // manager handles and that tells of its exposures.
  void makeWitness(const xcb_screen_t& screen) {
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(connection_, &xcb_composite_id);
    if (!composite || !composite->present) {
      Log::notice("[Window] Ohne Composite-Erweiterung werden durchsichtige Fenster nie überblendet.");
      return;
    }
    std::free(xcb_composite_query_version_reply(connection_, xcb_composite_query_version(connection_, 0, 4), nullptr));
    witness_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, witness_, screen.root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const std::string_view name = "Nibwise compositing witness";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, witness_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(name.size()), name.data());
    xcb_map_window(connection_, witness_);
  }

  // Redirects the root's windows and lays the backdrop, or gives both up, as wanted now; true when
  // anything was asked of the server. Without a selection owner every window of the root is
  // redirected, those to come too; while a manager that has taken the selection has not drawn the
  // windows yet, those there are held one by one, all but the witness, so that the witness tells
  // of the manager's redirection alone and nothing is repainted against the cut meanwhile (a
  // starting manager maps and unmaps a window over the whole screen); the windows held in the
  // backdrop stay there. The backdrop comes after the redirection and goes before it ends, or,
  // once a manager draws the windows, after it has drawn them.
  bool applyRedirection() {
    if (!witness_) return false;
    // A backdrop left to a manager that ended before it drew goes now (laid anew where wanted).
    if (backdropLeaves_ && !running_) destroyBackdrop();
    const bool whole = wanted_ && !owned_;
    const bool held = wanted_ && owned_ && !running_;
    const bool backdrop = wanted_ && !running_;
    // A manager that now draws the windows draws the backdrop too: it stays as it shows until the
    // manager has drawn the windows that leave it (see leaveBackdrop).
    const bool leaves = !backdrop && backdrop_ && !backdropLeaves_ && running_ && damageEvent_ && notifier_;
    // The program's windows leave the backdrop before it goes (its children would go with it).
    const bool release = !held_.empty() && (!backdrop || (otherWindowShown_ && !showsWindowsBelow()));
    const bool asked = (whole && !redirected_) || (held && heldWindows_.empty()) ||
                       backdrop != (backdrop_ && !backdropLeaves_) || (!whole && redirected_) ||
                       (!held && !heldWindows_.empty()) || release;
    if (leaves) backdropLeaves_ = true;
    if (release) releaseHeld();
    // Nothing held, or the windows below no longer followed: the backdrop goes back to the bottom.
    if (backdrop_ && !backdropLeaves_ && (held_.empty() || !showsWindowsBelow()) && (!below_.empty() || raised_))
      followWindowsBelow();
    if (!backdrop || owned_) released_.clear();  // (held again, if at all, at their next cut)
    if (whole && !redirected_) {
      xcb_composite_redirect_subwindows(connection_, root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      redirected_ = true;
    }
    if (held && heldWindows_.empty()) holdWindows();
    if (backdrop && !backdrop_) {
      layBackdrop();
    } else if (!backdrop && backdrop_ && !backdropLeaves_) {
      destroyBackdrop();
    }
    if (!whole && redirected_) {
      xcb_composite_unredirect_subwindows(connection_, root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      redirected_ = false;
    }
    if (!held && !heldWindows_.empty()) {
      // (A window destroyed meanwhile answers with an error, which is read and dropped.)
      for (const xcb_window_t w : heldWindows_)
        xcb_composite_unredirect_window(connection_, w, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      heldWindows_.clear();
    }
    return asked;
  }

  template <typename Which>
  void forgetUndrawn(Which which) {
    for (auto it = undrawn_.begin(); it != undrawn_.end();) {
      if (!which(*it)) {
        ++it;
        continue;
      }
      // (Destroyed with a window that went: the error is read and dropped.)
      xcb_damage_destroy(connection_, it->second);
      it = undrawn_.erase(it);
    }
  }

  void destroyBackdrop() {
    for (Below& b : below_) freeBelow(b);
    below_.clear();
    raised_ = false;
    for (Drawing& d : drawings_) freeDrawing(d);
    drawings_.clear();
    if (face_) xcb_render_free_picture(connection_, facePicture_);
    face_ = facePicture_ = XCB_NONE;
    xcb_destroy_window(connection_, backdrop_);
    backdrop_ = XCB_NONE;
    if (managerDrew_) xcb_damage_destroy(connection_, managerDrew_);
    managerDrew_ = XCB_NONE;
    forgetUndrawn([](const auto&) { return true; });
    backdropLeaves_ = false;
  }

  // A compositing manager that has just redirected the windows draws the screen from the windows'
  // pictures as it finds them on its next turn: a backdrop destroyed meanwhile has none, and the
  // manager leaves its place empty (black) while it still thinks it there, over the windows below
  // it too. And it draws a window that was just shown only once its program has drawn into it:
  // the guides would be missing until the program has drawn them for blending. So the backdrop,
  // with the face as it shows (the guides' drawing in it, over other programs' windows), stays
  // where it lies until the program has drawn into every window that left it, and the manager
  // has then drawn into its overlay window (DAMAGE tells both); from then on the manager keeps
  // the backdrop's last picture until it has heard that it went. A manager that draws elsewhere
  // (or has ended) is left the screen as soon as that shows.
  void leaveBackdrop() {
    if (!backdropLeaves_ || managerDrew_ || !undrawn_.empty()) return;
    if (!overlay_) {
      destroyBackdrop();
      return;
    }
    managerDrew_ = xcb_generate_id(connection_);
    xcb_damage_create(connection_, managerDrew_, overlay_, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  }

  void holdWindows() {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (children[i] == witness_) continue;
      xcb_composite_redirect_window(connection_, children[i], XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      heldWindows_.push_back(children[i]);
    }
    std::free(tree);
  }

  // A window of the root's size below every other, that shows the root's background (its
  // background is the parent's) and takes no pointer event (clicks reach the desktop).
  void layBackdrop() {
    backdrop_ = xcb_generate_id(connection_);
    // (It hears of its held children's end.)
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, backdrop_, root_, 0, 0, rootSize_.first, rootSize_.second,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, rootVisual_,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const std::string_view name = "Nibwise desktop backdrop";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, backdrop_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(name.size()), name.data());
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection_, &xcb_shape_id);
    if (shape && shape->present)
      xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, backdrop_, 0,
                           0, 0, nullptr);
    if (!redirected_) {
      xcb_composite_redirect_window(connection_, backdrop_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      heldWindows_.push_back(backdrop_);
    }
    if (shape && shape->present && canLayDrawings()) {
      // The face: the backdrop's background again (its own is the root's), over all of it.
      face_ = xcb_generate_id(connection_);
      const std::uint32_t background[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE};
      xcb_create_window(connection_, XCB_COPY_FROM_PARENT, face_, backdrop_, 0, 0, rootSize_.first,
                        rootSize_.second, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, rootVisual_, XCB_CW_BACK_PIXMAP,
                        background);
      xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, face_, 0, 0,
                           0, nullptr);
      facePicture_ = xcb_generate_id(connection_);
      xcb_render_create_picture(connection_, facePicture_, face_, rootFormat_, 0, nullptr);
      xcb_map_window(connection_, face_);
      const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
      if (damage && damage->present && !damageEvent_) {
        std::free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        damageEvent_ = damage->first_event;
        shapeEvent_ = shape->first_event;
      } else if (!damageEvent_) {
        Log::notice("[Window] Ohne DAMAGE gehen die Hilfslinien über den Fenstern anderer Programme auf den Desktop.");
      }
    }
    lowerBackdrop();
    xcb_map_window(connection_, backdrop_);
  }

  void lowerBackdrop() {
    const std::uint32_t bottom[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection_, backdrop_, XCB_CONFIG_WINDOW_STACK_MODE, bottom);
  }

  // Whether a window was made by the program (its toolkit's connection or this one) or frames one.
  bool isProgramsWindow(xcb_window_t w) {
    const auto made = [this](xcb_window_t id) {
      for (xcb_connection_t* c : {connection_, program_}) {
        if (!c) continue;
        const xcb_setup_t* setup = xcb_get_setup(c);
        if ((id & ~setup->resource_id_mask) == setup->resource_id_base) return true;
      }
      return false;
    };
    if (made(w)) return true;
    if (const auto known = programsWindows_.find(w); known != programsWindows_.end()) return known->second;
    // A window manager's frame holds the window, at most a few levels down.
    bool frames = false;
    std::vector<xcb_window_t> level{w};
    for (int depth = 0; depth < 3 && !frames && !level.empty(); ++depth) {
      std::vector<xcb_query_tree_cookie_t> cookies;
      for (const xcb_window_t parent : level) cookies.push_back(xcb_query_tree(connection_, parent));
      level.clear();
      for (const auto cookie : cookies) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, cookie, nullptr);
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
          frames = frames || made(children[i]);
          level.push_back(children[i]);
        }
        std::free(tree);
      }
    }
    programsWindows_[w] = frames;
    return frames;
  }

  // Whether another program shows a window of its own that, going or moving, would uncover the
  // desktop (on a bare desktop the backdrop is not needed: it would only add its clip to every
  // change of the program's cut).
  bool anyOtherWindowShows() {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) cookies.push_back(xcb_get_window_attributes(connection_, children[i]));
    std::vector<xcb_window_t> shown;
    for (int i = 0; i < count; ++i) {
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection_, cookies[std::size_t(i)], nullptr);
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
        shown.push_back(children[i]);
      std::free(a);
    }
    std::free(tree);
    return std::any_of(shown.begin(), shown.end(), [this](xcb_window_t w) { return isOtherOnScreen(w); });
  }

  // Whether a window shows on the screen (not one pixel off it, as window managers' and toolkits'
  // helpers) and is not the program's. The X server's own windows (the Composite overlay window,
  // which a starting compositing manager maps over the whole screen before it draws) are no
  // program's: the backdrop still shows the desktop under them.
  bool isOtherOnScreen(xcb_window_t w) {
    if ((w & ~xcb_get_setup(connection_)->resource_id_mask) == 0) return false;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, w), nullptr);
    const bool onScreen = g && g->x + int(g->width) + 2 * int(g->border_width) > 0 &&
                          g->y + int(g->height) + 2 * int(g->border_width) > 0 && g->x < int(rootSize_.first) &&
                          g->y < int(rootSize_.second);
    std::free(g);
    return onScreen && !isProgramsWindow(w);
  }

  // Keeps the backdrop what the desktop shows: below every window, the root's size, its background.
  void followDesktop(const xcb_generic_event_t* event, int type) {
    followStacking(event, type);
    if (type == XCB_MAP_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      if (wanted_ && !otherWindowShown_ && e->event == root_ && isOtherOnScreen(e->window)) otherWindowShown_ = true;
    } else if (type == XCB_UNMAP_NOTIFY) {
      // The last other window gone (closed, minimised), the backdrop alone lies below the guides.
      const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
      // (One hidden on the desktop; not one leaving the backdrop, whose children it hears of too.)
      if (e->event == root_) forgetUndrawn([e](const auto& u) { return u.first == e->window; });
      if (wanted_ && otherWindowShown_ && e->event == root_) otherWindowShown_ = anyOtherWindowShows();
    } else if (type == XCB_DESTROY_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      programsWindows_.erase(e->window);
      held_.erase(std::remove(held_.begin(), held_.end(), e->window), held_.end());
      forgetUndrawn([e](const auto& u) { return u.first == e->window; });
      if (Drawing* d = drawingOf(e->window)) {
        // (Its pixmaps are the watcher's: they outlive the window.)
        freeDrawing(*d);
        const QRect was = d->rect;
        drawings_.erase(drawings_.begin() + (d - drawings_.data()));
        if (face_) lay(was);
      }
      released_.erase(std::remove(released_.begin(), released_.end(), e->window), released_.end());
      if (wanted_ && otherWindowShown_ && e->event == root_) otherWindowShown_ = anyOtherWindowShows();
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->window == root_) rootSize_ = {e->width, e->height};
    }
    if (!backdrop_) return;
    if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->window == root_) {
        const std::uint32_t size[] = {e->width, e->height};
        xcb_configure_window(connection_, backdrop_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        if (face_) {
          // (Resized, the face shows its background alone.)
          xcb_configure_window(connection_, face_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
          lay(QRect(0, 0, e->width, e->height));
        }
      } else if (Drawing* d = e->event == backdrop_ ? drawingOf(e->window) : nullptr; d) {
        // A held window the face shows lies below the face, whoever restacked it: above, uncut, it
        // would show its see-through pixels black over every window below the backdrop.
        if (d->underFace && e->above_sibling != XCB_NONE && !isUnderFace(e->above_sibling)) {
          Log::info("[Window] Das Fenster der Hilfslinien kam über das Bild des Desktop-Hintergrunds; es kommt wieder darunter.");
          const std::uint32_t under[] = {face_, XCB_STACK_MODE_BELOW};
          xcb_configure_window(connection_, e->window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, under);
        }
        // Moved, its drawing goes with it.
        if (d->rect.topLeft() != QPoint(e->x, e->y)) {
          const QRect was = d->rect;
          d->rect.moveTo(e->x, e->y);
          lay(was);
          lay(d->rect);
        }
      } else if (!raised_ && e->event == root_ && e->window != backdrop_ && e->above_sibling == XCB_NONE) {
        lowerBackdrop();  // another window was put at the bottom
      }
    } else if (type == XCB_CIRCULATE_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
      if (!raised_ && e->window != backdrop_ && e->place == XCB_PLACE_ON_BOTTOM) lowerBackdrop();
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      // A wallpaper setter changed the root's background: the backdrop paints it again.
      if (e->window == root_ && std::find(backgroundAtoms_.begin(), backgroundAtoms_.end(), e->atom) !=
                                    backgroundAtoms_.end())
        repaintBackdrop();
    }
  }

  // Notes a change of the root's windows that may change what lies below the backdrop, for
  // followWindowsBelow at the end of the turn, and what DAMAGE and SHAPE tell of those below it.
  void followStacking(const xcb_generic_event_t* event, int type) {
    if (damageEvent_ && type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
      const xcb_damage_damage_t damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event)->damage;
      if (managerDrew_ && damage == managerDrew_) backdropGone_ = true;
      forgetUndrawn([damage](const auto& u) { return u.second == damage; });
      for (Below& b : below_)
        if (b.damage == damage) b.drew = true;
      return;
    }
    if (shapeEvent_ && type == shapeEvent_ + XCB_SHAPE_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_shape_notify_event_t*>(event);
      if (Below* b = e->shape_kind == XCB_SHAPE_SK_BOUNDING ? belowOf(e->affected_window) : nullptr;
          b && !b->destroyed) {
        clipToShape(*b);
        lay(b->rect);
      }
      return;
    }
    if (held_.empty() || !backdrop_) return;
    xcb_window_t parent = XCB_NONE, window = XCB_NONE;
    switch (type) {
      case XCB_MAP_NOTIFY:
        parent = reinterpret_cast<const xcb_map_notify_event_t*>(event)->event;
        window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        break;
      case XCB_UNMAP_NOTIFY:
        parent = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->event;
        window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
        break;
      case XCB_DESTROY_NOTIFY:
        parent = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->event;
        window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        if (Below* b = belowOf(window)) b->destroyed = true;
        break;
      case XCB_CONFIGURE_NOTIFY:
        parent = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->event;
        window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        break;
      case XCB_CIRCULATE_NOTIFY:
        parent = reinterpret_cast<const xcb_circulate_notify_event_t*>(event)->event;
        window = reinterpret_cast<const xcb_circulate_notify_event_t*>(event)->window;
        break;
      case XCB_REPARENT_NOTIFY:
        parent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->event;
        window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        break;
      default:
        return;
    }
    if (parent == root_ && window != backdrop_ && window != witness_) belowDue_ = true;
  }

  // The X server paints a window's background rectangle by rectangle, each clipped against every
  // rectangle of the window's clip: with a held window's cut left out of the backdrop's, tens of
  // seconds at hundreds of rays. The held windows go for that moment (the backdrop's clip is then
  // one rectangle) and show again at once. (Those below the face clip nothing of it.)
  void repaintBackdrop() {
    std::vector<xcb_window_t> cut;
    for (const xcb_window_t w : held_) {
      const Drawing* d = drawingOf(w);
      if (!d || !d->underFace) cut.push_back(w);
    }
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (const xcb_window_t w : cut) cookies.push_back(xcb_get_window_attributes(connection_, w));
    std::vector<xcb_window_t> shown;
    for (std::size_t i = 0; i < cut.size(); ++i) {
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection_, cookies[i], nullptr);
      if (a && a->map_state != XCB_MAP_STATE_UNMAPPED) shown.push_back(cut[i]);
      std::free(a);
    }
    for (const xcb_window_t w : shown) xcb_unmap_window(connection_, w);
    if (face_) {
      lay(QRect(0, 0, rootSize_.first, rootSize_.second));
    } else {
      xcb_clear_area(connection_, 0, backdrop_, 0, 0, 0, 0);
    }
    for (const xcb_window_t w : shown) xcb_map_window(connection_, w);
  }

  // While the program shows a cut that other windows must not be clipped to: the desktop's size,
  // its background's changes, windows shown and those put below the backdrop.
  std::uint32_t rootEventMask() const {
    return wanted_ ? std::uint32_t(XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_PROPERTY_CHANGE)
                   : 0u;
  }

  // A compositing manager draws the screen into the Composite overlay window, which lies over
  // every window. When the manager ends (its connection closed: the X server lets its selection,
  // its overlay window and its redirection go at once, in that order) the server shows the
  // windows itself from its next turn on: the program's see-through windows uncut, black wherever
  // they are transparent, until the program has heard of it and taken their drawing away (a turn
  // of its main loop, more on a busy machine). The server keeps the overlay window, shown with the
  // manager's last picture, while any client holds it: so the watcher holds it too while a manager
  // runs, and lets it go once the program has followed the manager's end (the program's requests
  // so far done first). The screen then shows the program's windows as they are cut now. (A
  // watcher that cannot hear of the manager's end, without XFIXES, holds nothing.)
  void followOverlayWindow() {
    if (running_ && !overlay_ && !overlayUnused_ && notifier_) {
      takeOverlayWindow();
    } else if (!running_ && overlay_) {
      if (program_) std::free(xcb_get_input_focus_reply(program_, xcb_get_input_focus(program_), nullptr));
      letOverlayWindowGo();
    }
    if (!running_) overlayUnused_ = false;
  }

  // The server makes the overlay window at the first ask (shown over everything, until let go):
  // the ask is watched for the window's creation, which says that the manager draws elsewhere
  // (on the root window), and the window is let go again when readEvents sees it.
  void takeOverlayWindow() {
    const std::uint32_t watched[] = {rootEventMask() | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, watched);
    const xcb_composite_get_overlay_window_cookie_t cookie = xcb_composite_get_overlay_window(connection_, root_);
    const std::uint32_t rootEvents[] = {rootEventMask()};
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, rootEvents);
    auto* reply = xcb_composite_get_overlay_window_reply(connection_, cookie, nullptr);
    if (reply && reply->overlay_win != XCB_NONE) {
      overlay_ = reply->overlay_win;
      overlayAsk_ = std::uint16_t(cookie.sequence);
    } else {
      overlayUnused_ = true;
    }
    std::free(reply);
  }

  void letOverlayWindowGo() {
    if (backdropLeaves_) destroyBackdrop();
    xcb_composite_release_overlay_window(connection_, root_);
    overlay_ = XCB_NONE;
  }

  // Whether a compositing manager draws the witness (a round trip).
  bool witnessRedirected() {
    if (!witness_) return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_generic_error_t* error =
        xcb_request_check(connection_, xcb_composite_name_window_pixmap_checked(connection_, witness_, pixmap));
    if (error) {
      std::free(error);
      return false;
    }
    xcb_free_pixmap(connection_, pixmap);
    return true;
  }

  void readEvents(bool announce = true) {
    const bool before = running_;
    // Events that come during the look at the witness (a round trip) are read from the socket then:
    // they are taken in the same turn.
    for (bool look = true; look;) {
      look = false;
      while (xcb_generic_event_t* event =
                 queued_ ? std::exchange(queued_, nullptr) : xcb_poll_for_event(connection_)) {
        const int type = event->response_type & 0x7f;
        if (fixesEvent_ && type == fixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
          owned_ = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event)->owner != XCB_NONE;
          look = true;
        } else if (type == XCB_EXPOSE || type == XCB_VISIBILITY_NOTIFY) {
          look = true;
        } else if (const auto* made = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                   type == XCB_CREATE_NOTIFY && overlay_ && made->window == overlay_ &&
                   made->sequence == overlayAsk_) {
          // The watcher's ask made the overlay window: the manager does not draw into it.
          letOverlayWindowGo();
          overlayUnused_ = true;
        } else {
          followDesktop(event, type);
        }
        std::free(event);
      }
      if (look) {
        // The program's own redirection ends before the witness tells of a manager's.
        applyRedirection();
        running_ = owned_ && witnessRedirected();
      }
    }
    applyRedirection();
    if (mayHold() && !released_.empty()) holdAgain();
    if (belowDue_) followWindowsBelow();
    layWhatWindowsBelowDrew();
    xcb_flush(connection_);
    if (std::exchange(returned_, false))
      NotificationCenter::shared().post(CompositingManager::kDidMoveHeldWindowsNotification);
    const bool changed = running_ != before;
    if (changed && announce) {
      Log::info(running_ ? "[Window] Ein Compositing-Manager läuft: durchsichtige Fenster werden überblendet."
                         : "[Window] Kein Compositing-Manager mehr: durchsichtige Fenster werden auf ihren Inhalt zugeschnitten.");
      NotificationCenter::shared().post(CompositingManager::kDidChangeNotification);
    }
    followOverlayWindow();
    if (std::exchange(backdropGone_, false) && backdropLeaves_) destroyBackdrop();
    leaveBackdrop();
    xcb_flush(connection_);
    readQueuedEventsSoon();
  }

  xcb_connection_t* connection_ = nullptr;
  int screenNumber_ = 0;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  std::uint8_t fixesEvent_ = 0;
  xcb_window_t witness_ = XCB_NONE;
  xcb_window_t root_ = XCB_NONE;
  xcb_visualid_t rootVisual_ = 0;
  std::uint8_t rootDepth_ = 0;
  std::pair<std::uint16_t, std::uint16_t> rootSize_;
  std::vector<xcb_atom_t> backgroundAtoms_;
  xcb_window_t backdrop_ = XCB_NONE;
  xcb_window_t face_ = XCB_NONE;  // the backdrop's face (none: the server cannot lay drawings)
  xcb_render_picture_t facePicture_ = XCB_NONE;
  std::vector<Drawing> drawings_;  // the held windows' drawings the face shows, in their order
  std::vector<std::uint8_t> rows_;  // pixels on their way to the server
  bool drawingsChecked_ = false;
  xcb_render_pictformat_t rootFormat_ = 0, bitmapFormat_ = 0;
  std::vector<std::pair<xcb_visualid_t, xcb_render_pictformat_t>> visualFormats_;
  std::uint8_t damageEvent_ = 0, shapeEvent_ = 0;  // (none: the face shows no windows below the backdrop)
  std::vector<Below> below_;  // the windows the face shows below the held windows' drawings, bottom to top
  bool raised_ = false;       // the backdrop lies above other programs' windows
  bool backdropLeaves_ = false;  // ... and goes once the compositing manager that started has drawn
  xcb_damage_damage_t managerDrew_ = XCB_NONE;  // (what tells of that drawing, on its overlay window)
  bool backdropGone_ = false;  // ... which came this turn
  // The windows that left the leaving backdrop and what tells of the program's first drawing into each.
  std::vector<std::pair<xcb_window_t, xcb_damage_damage_t>> undrawn_;
  bool belowDue_ = false;     // the windows below may have changed this turn
  std::vector<std::pair<QPoint, xcb_xfixes_fetch_region_cookie_t>> drewCookies_;
  xcb_connection_t* program_ = nullptr;  // the toolkit's connection (its windows are the program's)
  std::unordered_map<xcb_window_t, bool> programsWindows_;  // other windows: whether they frame one of the program's
  bool otherWindowShown_ = false;  // another program's window shows (the backdrop is needed)
  bool wanted_ = false;      // the program shows a cut that other windows must not be clipped to
  std::vector<xcb_window_t> held_;  // the program's windows held in the backdrop
  bool returned_ = false;           // ... some of which went back to the desktop since the last event
  std::vector<xcb_window_t> released_;  // those that went back for another program's window
  bool redirected_ = false;  // the root's windows are redirected by the watcher
  std::vector<xcb_window_t> heldWindows_;  // windows redirected one by one
  bool owned_ = false;    // the selection has an owner
  bool running_ = false;  // ... which draws the windows
  xcb_window_t overlay_ = XCB_NONE;  // the Composite overlay window, held while the manager runs
  std::uint16_t overlayAsk_ = 0;     // (the sequence number of the ask for it)
  bool overlayUnused_ = false;       // the manager that runs draws elsewhere
  std::unique_ptr<QSocketNotifier> notifier_;
  xcb_generic_event_t* queued_ = nullptr;  // the first event xcb queued while a reply was awaited
};

}  // namespace

namespace {
xcb_connection_t* programConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

SelectionWatcher* watcher() {
  // Made once, on the main thread, and kept for the life of the process.
  static auto* watcher = new SelectionWatcher(programConnection());
  return watcher;
}
}  // namespace

bool CompositingManager::isRunning() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  return watcher()->running();
}

void CompositingManager::keepWindowPicturesApart(bool wanted) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  watcher()->keepPicturesApart(wanted, programConnection());
  watcher()->readQueuedEventsSoon();
}

void CompositingManager::holdInBackdrop(std::uint32_t window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  watcher()->hold(window, programConnection());
  watcher()->readQueuedEventsSoon();
}

bool CompositingManager::holdsInBackdrop(std::uint32_t window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  return watcher()->holds(window);
}

bool CompositingManager::putHeldPixels(std::uint32_t window, QSize size, const QImage& image, QPoint at,
                                       const QRegion& area) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  const bool put = watcher()->putPixels(window, size, image, at, area);
  watcher()->readQueuedEventsSoon();
  return put;
}

bool CompositingManager::showHeldDrawing(std::uint32_t window, const QImage& cut, const QRegion& area) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  const bool shown = watcher()->showDrawing(window, cut, area);
  watcher()->readQueuedEventsSoon();
  return shown;
}

void CompositingManager::forgetHeldDrawing(std::uint32_t window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  watcher()->forgetDrawing(window);
}

bool CompositingManager::showsHeldDrawing(std::uint32_t window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  return watcher()->showsDrawing(window);
}

}  // namespace nw::platform
