#include "platform/ui/CompositingManager.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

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
class SelectionWatcher {
 public:
  SelectionWatcher() {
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
    auto* owner = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
    owned_ = owner && owner->owner != XCB_NONE;
    std::free(owner);
    running_ = owned_ && witnessRedirected();
    xcb_flush(connection_);
    readEvents(false);
  }

  ~SelectionWatcher() {
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
  }

  bool running() const { return running_; }

 private:
  // A window of the root's depth, mapped one pixel off the screen's top left corner, that no window
  // manager handles and that tells of its exposures.
  void makeWitness(const xcb_screen_t& screen) {
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(connection_, &xcb_composite_id);
    if (!composite || !composite->present) {
      Log::notice("[Window] Ohne Composite-Erweiterung werden durchsichtige Fenster nie ueberblendet.");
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
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const int type = event->response_type & 0x7f;
        if (fixesEvent_ && type == fixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
          owned_ = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event)->owner != XCB_NONE;
          look = true;
        } else if (type == XCB_EXPOSE || type == XCB_VISIBILITY_NOTIFY) {
          look = true;
        }
        std::free(event);
      }
      if (look) running_ = owned_ && witnessRedirected();
    }
    const bool changed = running_ != before;
    if (changed && announce) {
      Log::info(running_ ? "[Window] Ein Compositing-Manager laeuft: durchsichtige Fenster werden ueberblendet."
                         : "[Window] Kein Compositing-Manager mehr: durchsichtige Fenster werden auf ihren Inhalt zugeschnitten.");
      NotificationCenter::shared().post(CompositingManager::kDidChangeNotification);
    }
  }

  xcb_connection_t* connection_ = nullptr;
  int screenNumber_ = 0;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  std::uint8_t fixesEvent_ = 0;
  xcb_window_t witness_ = XCB_NONE;
  bool owned_ = false;    // the selection has an owner
  bool running_ = false;  // ... which draws the windows
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

bool CompositingManager::isRunning() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  // Made once, on the main thread, and kept for the life of the process.
  static auto* watcher = new SelectionWatcher();
  return watcher->running();
}

}  // namespace nw::platform
