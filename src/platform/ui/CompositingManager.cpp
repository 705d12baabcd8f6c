#include "platform/ui/CompositingManager.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace nw::platform {

namespace {

// Follows the selection's owner on a connection of its own, so that Qt's event handling is left
// alone; the socket notifier wakes the main loop only when the server reports a change.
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
    running_ = owner && owner->owner != XCB_NONE;
    std::free(owner);
    xcb_flush(connection_);
    readEvents(false);
  }

  ~SelectionWatcher() {
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
  }

  bool running() const { return running_; }

 private:
  void readEvents(bool announce = true) {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if (fixesEvent_ && (event->response_type & 0x7f) == fixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        const bool now = notify->owner != XCB_NONE;
        changed = changed || now != running_;
        running_ = now;
      }
      std::free(event);
    }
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
  bool running_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

std::optional<bool>& overridden() {
  static std::optional<bool> value;
  return value;
}

}  // namespace

bool CompositingManager::isRunning() {
  if (overridden()) return *overridden();
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  // Made once, on the main thread, and kept for the life of the process.
  static auto* watcher = new SelectionWatcher();
  return watcher->running();
}

void CompositingManager::overrideForTesting(std::optional<bool> running) {
  const bool before = isRunning();
  overridden() = running;
  if (isRunning() != before) NotificationCenter::shared().post(kDidChangeNotification);
}

}  // namespace nw::platform
