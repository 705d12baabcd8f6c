#pragma once
// Global keyboard shortcuts. A shortcut is a name ("togglePower"); the user's key combination for
// it is stored in the user defaults under defaultsKey(name) as a dictionary
// {"keyCode": integer, "modifierFlags": integer}. Handlers registered for a name run, in the order
// of registration, when its combination is released: never on key down, never on auto-repeat,
// once per release. The keys of a registered combination are taken away from applications.
//
// Where the keys come from: the event system's key events, always (hot-key filter); in a
// Wayland session (WAYLAND_DISPLAY set) the desktop portal's GlobalShortcuts where the desktop
// offers it, the desktop telling the release of a combination; else, when an X display is there,
// the X server's key grabs on the root window, so the shortcuts work while another program has
// the focus. A grab another program holds is tried again every few seconds while it is missing
// (X does not say when it is let go). While a recorder records, no grab is held, so that the
// recorder receives a combination the program already uses. Without either only in-process
// delivery exists, and deliveryProblem() says so for the user.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/input/Event.h"

namespace nw::platform {

class EventSystem;
class GlobalShortcutsPortal;
class UserDefaults;
class X11KeyGrabber;

struct KeyCombination {
    std::uint16_t keyCode = 0;
    EventFlags modifiers = 0;  // only Shift, Control, Option and Command

    // "Ctrl+Alt+Super+H"
    std::string description() const;
    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

class Shortcuts {
public:
    using Handler = std::function<void()>;
    // Posted on NotificationCenter::shared() when a combination is stored, cleared or changed by
    // another writer of the defaults, and when the conflicts, the way shortcuts are delivered or
    // the desktop's bound triggers change.
    static constexpr const char* kStateDidChangeNotification = "NWShortcutsStateDidChange";
    // Seconds between tries of a grab another program holds.
    static constexpr double kGrabRetrySeconds = 3.0;
    enum class Delivery { insideProgram, x11Grabs, desktopPortal };

    // Uses the shared event system and the standard user defaults, and the desktop's ways of
    // global shortcuts (portal, X grabs) where there are any. First use must come after the Qt
    // application exists (the connections are watched by Qt's event loop); before it, the
    // shortcuts stay in-process.
    static Shortcuts& shared();
    // One per event system: it installs the system's hot-key filter (and removes it when gone).
    // `useDesktop`: reach for the portal and the X display as the environment offers them.
    Shortcuts(EventSystem& system, UserDefaults& defaults, bool useDesktop = false);
    // Tests: a portal reached through this connection (a private bus), and no X display.
    struct PortalConnection;
    Shortcuts(EventSystem& system, UserDefaults& defaults, const PortalConnection& portal);
    ~Shortcuts();
    Shortcuts(const Shortcuts&) = delete;
    Shortcuts& operator=(const Shortcuts&) = delete;

    // The user-defaults key of a name's combination.
    static std::string defaultsKey(std::string_view name);

    std::optional<KeyCombination> combination(std::string_view name) const;
    bool hasCombination(std::string_view name) const { return combination(name).has_value(); }
    // Stores the combination (flags other than the four modifiers are dropped), replacing the
    // previous one. One combination runs one action: a combination another name has is refused
    // with a log line and false, and one found stored for two names stays with the name used
    // first (registration order at the start); the later one's is logged and taken out of the
    // defaults, and the name shows none. A key that cannot fire (no key of a PC keyboard: kNoVirtualKeyCode and the
    // like) and a key that types without Control, Option or Command (stealsTyping: plain Space)
    // are refused with a log line and false; nothing is stored then. A stored value read back
    // (written by another process or an older version) passes the same rules.
    bool setCombination(std::string_view name, std::uint16_t keyCode, EventFlags modifierFlags);
    // Why a recorder must not take this combination for `name`, as the user reads it; empty when
    // it may. A key that cannot fire, a plain key that types, a combination another name already
    // has (both would run on its release; the other is named by its title) and one another
    // program grabs on the X display are refused.
    std::string refusal(std::string_view name, std::uint16_t keyCode, EventFlags modifierFlags) const;
    // True for a key the shortcuts can fire on: one of a PC keyboard, with an X11 key symbol, or a
    // key without a code of its own while the layout gives it a symbol.
    static bool canFire(std::uint16_t keyCode);
    void clear(std::string_view name);
    // The name as the user reads it ("Grid Snap"), for the refusals that name another shortcut.
    void setTitle(std::string_view name, std::string title);

    // Runs `handler` whenever the name's combination is released.
    void onKeyUp(std::string_view name, Handler handler);
    bool hasHandlers(std::string_view name) const;

    // Key events of the event system come here (before any application); true when the event
    // belongs to a registered combination and is taken.
    bool handleKeyEvent(const Event& event);

    // While a recorder control records, no shortcut fires and no key is grabbed (so the user can
    // type a combination that is already in use).
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    // True while keys are grabbed on an X display.
    bool usesX11() const;
    Delivery delivery() const;
    // What the user should know about how the shortcuts reach the program; empty while they work
    // from every application.
    std::string deliveryProblem() const;
    // Combinations of registered shortcuts that another program holds (X grabs).
    std::vector<KeyCombination> conflicts() const { return conflicts_; }
    bool isHeldElsewhere(std::string_view name) const;
    // The trigger the desktop bound for the name through the portal, as it describes it.
    std::optional<std::string> boundTrigger(std::string_view name) const;
    // The combination in the shortcuts format the portal takes ("CTRL+ALT+h"); empty when it has
    // no name there.
    static std::string portalTrigger(const KeyCombination& combination);

    // Another process (the defaults tool) may change the stored combinations: they are re-read
    // whenever the user defaults report a change of a shortcut key.
    void reloadFromDefaults();

private:
    struct Entry {
        std::string name;
        std::optional<KeyCombination> combination;
        std::vector<Handler> handlers;
        std::string title;
    };
    Entry& entry(std::string_view name);
    const Entry* findEntry(std::string_view name) const;
    // The entry among the first `before` that has the combination, other than `name` (logged as the
    // reason `name` loses it); null when none.
    const Entry* holderOf(const KeyCombination& combination, std::string_view name, std::size_t before) const;
    std::optional<KeyCombination> readStored(std::string_view name) const;
    void updateGrabs();
    void bindPortal();
    void runReleased(const KeyCombination& released);
    void postStateChange();
    void openPortal(const PortalConnection& connection);

    EventSystem& system_;
    UserDefaults& defaults_;
    std::vector<Entry> entries_;
    std::optional<KeyCombination> held_;  // the combination pressed now, until its key is released
    bool paused_ = false;
    std::uint64_t defaultsObserver_ = 0;
    ObserverToken layoutObserver_;
    std::unique_ptr<X11KeyGrabber> x11_;
    std::unique_ptr<GlobalShortcutsPortal> portal_;
    bool portalServes_ = false;
    bool waylandSession_ = false;
    std::vector<KeyCombination> conflicts_;
    std::vector<std::pair<std::string, std::string>> boundTriggers_;  // name, the desktop's description
    DispatchWorkItem retry_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw::platform
