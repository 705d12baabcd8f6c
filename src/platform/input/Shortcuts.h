#pragma once
// Global keyboard shortcuts. A shortcut is a name ("togglePower"); the user's key combination for
// it is stored in the user defaults under defaultsKey(name) as a dictionary
// {"keyCode": integer, "modifierFlags": integer}. Handlers registered for a name run, in the order
// of registration, when its combination is released: never on key down, never on auto-repeat,
// once per release. The keys of a registered combination are taken away from applications.
//
// Where the keys come from: the event system's key events, always (hot-key filter); and, when an
// X display is there, the X server's key grabs on the root window, so the shortcuts work while
// another program has the focus. Without an X display (tests, headless runs) only in-process
// delivery exists.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Event.h"

namespace nw::platform {

class EventSystem;
class UserDefaults;
class X11KeyGrabber;

struct KeyCombination {
    std::uint16_t keyCode = 0;
    EventFlags modifiers = 0;  // only Shift, Control, Option and Command

    // "⌃⌥⌘H"
    std::string description() const;
    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

class Shortcuts {
public:
    using Handler = std::function<void()>;

    // Uses the shared event system and the standard user defaults; grabs keys on the X display
    // when there is one. First use must come after the Qt application exists (the X connection
    // is watched by Qt's event loop); before it, the shortcuts stay in-process.
    static Shortcuts& shared();
    // One per event system: it installs the system's hot-key filter (and removes it when gone).
    Shortcuts(EventSystem& system, UserDefaults& defaults, bool useX11 = false);
    ~Shortcuts();
    Shortcuts(const Shortcuts&) = delete;
    Shortcuts& operator=(const Shortcuts&) = delete;

    // The user-defaults key of a name's combination.
    static std::string defaultsKey(std::string_view name);

    std::optional<KeyCombination> combination(std::string_view name) const;
    bool hasCombination(std::string_view name) const { return combination(name).has_value(); }
    // Stores the combination (flags other than the four modifiers are dropped), replacing the
    // previous one.
    void setCombination(std::string_view name, std::uint16_t keyCode, EventFlags modifierFlags);
    void clear(std::string_view name);

    // Runs `handler` whenever the name's combination is released.
    void onKeyUp(std::string_view name, Handler handler);
    bool hasHandlers(std::string_view name) const;

    // Key events of the event system come here (before any application); true when the event
    // belongs to a registered combination and is taken.
    bool handleKeyEvent(const Event& event);

    // While a recorder control records, no shortcut fires (so the user can type a combination
    // that is already in use).
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }

    // True while keys are grabbed on an X display.
    bool usesX11() const;

    // Another process (the defaults tool) may change the stored combinations: they are re-read
    // whenever the user defaults report a change of a shortcut key.
    void reloadFromDefaults();

private:
    struct Entry {
        std::string name;
        std::optional<KeyCombination> combination;
        std::vector<Handler> handlers;
    };
    Entry& entry(std::string_view name);
    const Entry* findEntry(std::string_view name) const;
    std::optional<KeyCombination> readStored(std::string_view name) const;
    void updateGrabs();

    EventSystem& system_;
    UserDefaults& defaults_;
    std::vector<Entry> entries_;
    std::optional<KeyCombination> held_;  // the combination pressed now, until its key is released
    bool paused_ = false;
    std::uint64_t defaultsObserver_ = 0;
    std::unique_ptr<X11KeyGrabber> x11_;
};

}  // namespace nw::platform
