/*
 * Keeps a list of named entries, each with a key combination and handlers, and runs the handlers
 * when the combination is released. Combinations come from the user defaults or a recorder, pass
 * the same checks on the way in, and are written back under a prefixed key; the defaults observer
 * re-reads them when a prefixed key changes. Key events from the event system and the X grabs meet
 * in handleKeyEvent, while the portal reports a release by name and bypasses it. A change that
 * affects delivery goes through updateGrabs and, where the set of names or triggers may differ,
 * bindPortal, before listeners are told. Handlers are copied out before they run, since they may
 * call back in.
 */
#include "platform/input/Shortcuts.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <algorithm>
#include <cstdlib>

#include "platform/BusNameOwner.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/GlobalShortcutsPortal.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/X11KeyGrabber.h"

namespace nw::platform {
namespace {

// Both the key builder and the observer's filter use this prefix, so a stored
// "GlobalShortcut_togglePower" is recognised as ours and other defaults changes cause no reload.
constexpr std::string_view kKeyPrefix = "GlobalShortcut_";

}  // namespace

std::string KeyCombination::description() const { return modifierLabels(modifiers) + keyName(keyCode); }

Shortcuts& Shortcuts::shared() {
    // Allocated once and not deleted, so the destructor does not run for this instance at program
    // exit, when the event system or the defaults might already be gone.
    static Shortcuts* shortcuts = new Shortcuts(EventSystem::shared(), UserDefaults::standard(), true);
    return *shortcuts;
}

Shortcuts::Shortcuts(EventSystem& system, UserDefaults& defaults, bool useDesktop) : system_(system), defaults_(defaults) {
    system_.setHotKeyFilter([this](const Event& e) { return handleKeyEvent(e); });
    defaultsObserver_ = defaults_.addObserver([this](UserDefaults&, const std::vector<std::string>& keys) {
        const bool ours = std::any_of(keys.begin(), keys.end(), [](const std::string& k) {
            return std::string_view(k).substr(0, kKeyPrefix.size()) == kKeyPrefix;
        });
        // The writes of setCombination, clear and entry come back through here too. They bring the
        // entry up to date before touching the defaults, so the reload finds nothing changed and
        // does not bind or notify a second time.
        if (ours) reloadFromDefaults();
    }).id;
    // Another layout: the combinations read otherwise.
    layoutObserver_ = NotificationCenter::shared().addObserver(kKeyboardLayoutDidChangeNotification, {}, nullptr,
                                                               [this](const Notification&) { postStateChange(); });
    if (!useDesktop) return;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no Wayland session.
    waylandSession_ = wayland && *wayland;
    x11_ = X11KeyGrabber::open([this](const Event& e) { handleKeyEvent(e); });
    // Xwayland's grabs see keys only while one of its windows has the focus: in a Wayland session
    // the desktop's portal is asked first, the grabs serving until it answers (or for good when it
    // cannot).
    // A session bus found mute at the start is not asked: the grabs serve alone.
    if (waylandSession_ && QCoreApplication::instance() && !sessionBusFoundMute())
        openPortal(PortalConnection{QDBusConnection::sessionBus()});
    // portal_ exists as soon as the portal is asked, before it answers, so this line is logged
    // only when neither way was even tried.
    if (!x11_ && !portal_) Log::info("[Shortcuts] Weder X-Display noch Portal: Tastenkürzel nur im Programm");
}

Shortcuts::Shortcuts(EventSystem& system, UserDefaults& defaults, const PortalConnection& portal)
    : Shortcuts(system, defaults, false) {
    waylandSession_ = true;
    openPortal(portal);
}

// The callbacks hold a weak pointer to alive_ and return at once when it has expired, so an answer
// that arrives after destruction does not touch a dead object.
void Shortcuts::openPortal(const PortalConnection& connection) {
    std::weak_ptr<bool> alive = alive_;
    GlobalShortcutsPortal::Callbacks callbacks;
    callbacks.availability = [this, alive](bool available, const std::string&) {
        if (alive.expired()) return;
        // Set before bindPortal, which returns early while the portal does not serve, and before
        // updateGrabs, which gives up the X grabs when it does and takes them again when the
        // portal goes. Listeners come last, so they read the new delivery.
        portalServes_ = available;
        if (available) bindPortal();
        updateGrabs();
        postStateChange();
    };
    callbacks.bound = [this, alive](const std::map<std::string, std::string>& triggers) {
        if (alive.expired()) return;
        boundTriggers_.assign(triggers.begin(), triggers.end());
        postStateChange();
    };
    // The desktop tells press and release; the actions run on the release, as with the keys.
    callbacks.deactivated = [this, alive](const std::string& id) {
        // Pausing gives up the X grabs but leaves the portal's bindings in place, so this check is
        // what keeps actions from running while a recorder records.
        if (alive.expired() || paused_) return;
        // A copy, because a handler may register another shortcut, and the growing entries_ would
        // then move the list being walked.
        std::vector<Handler> toRun;
        for (const auto& e : entries_)
            if (e.name == id) toRun = e.handlers;
        for (const auto& h : toRun) h();
    };
    portal_ = std::make_unique<GlobalShortcutsPortal>(connection.bus, std::move(callbacks));
}

// The filter and the defaults observer both capture this object, so they are taken out here; the
// event system and the defaults are held by reference and outlive it.
Shortcuts::~Shortcuts() {
    *alive_ = false;
    retry_.cancel();
    portal_.reset();
    system_.setHotKeyFilter(nullptr);
    defaults_.removeObserver(UserDefaults::ObserverToken{defaultsObserver_});
}

void Shortcuts::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    // A press begun before the switch is forgotten: its key's release, arriving after a pause,
    // fires nothing.
    held_.reset();
    updateGrabs();  // the grabs go while recording, so the recorder receives every combination
}

// The portal wins over the grabs whenever it serves, matching updateGrabs, which asks for no grabs
// then.
Shortcuts::Delivery Shortcuts::delivery() const {
    if (portalServes_) return Delivery::desktopPortal;
    if (x11_) return Delivery::x11Grabs;
    return Delivery::insideProgram;
}

std::string Shortcuts::deliveryProblem() const {
    switch (delivery()) {
    case Delivery::desktopPortal: return {};
    case Delivery::x11Grabs:
        // In a plain X session root-window grabs work under every program, so there is nothing to
        // tell; under Wayland the same grabs reach only as far as Xwayland's focus.
        if (!waylandSession_) return {};
        return "This desktop offers no global shortcuts to Nibwise: they work only while a window of an X11 "
               "program (or of Nibwise) has the focus.";
    case Delivery::insideProgram: break;
    }
    return "This desktop offers no global shortcuts to Nibwise: they work only while a Nibwise window has the focus.";
}

// Answers from the conflicts of the last grab attempt, without asking the X server. While paused
// these are the ones known before the pause.
bool Shortcuts::isHeldElsewhere(std::string_view name) const {
    const auto combo = combination(name);
    return combo && std::find(conflicts_.begin(), conflicts_.end(), *combo) != conflicts_.end();
}

std::optional<std::string> Shortcuts::boundTrigger(std::string_view name) const {
    if (!portalServes_) return std::nullopt;
    for (const auto& [n, trigger] : boundTriggers_)
        if (n == name && !trigger.empty()) return trigger;
    return std::nullopt;
}

// The modifiers come out in a fixed order whatever the flags: Control, Shift and H give
// "CTRL+SHIFT+h". A key without a symbol name gives an empty string rather than modifiers alone.
std::string Shortcuts::portalTrigger(const KeyCombination& combination) {
    const std::string key = keySymName(shortcutKeySym(combination.keyCode));
    if (key.empty()) return {};
    std::string trigger;
    if (combination.modifiers & EventFlag::Control) trigger += "CTRL+";
    if (combination.modifiers & EventFlag::Option) trigger += "ALT+";
    if (combination.modifiers & EventFlag::Shift) trigger += "SHIFT+";
    if (combination.modifiers & EventFlag::Command) trigger += "LOGO+";
    return trigger + key;
}

// Sends the whole set each time, not the change. Names without handlers are left out; a name
// without a combination, or with one the format cannot express, goes with an empty trigger. Names
// must be passed unchanged, since the release callback finds the entry by comparing its id with
// them.
void Shortcuts::bindPortal() {
    if (!portal_ || !portalServes_) return;
    std::vector<GlobalShortcutsPortal::Wanted> wanted;
    for (const auto& e : entries_)
        if (!e.handlers.empty())
            wanted.push_back({e.name, e.name, e.combination ? portalTrigger(*e.combination) : std::string()});
    portal_->bind(std::move(wanted));
}

void Shortcuts::postStateChange() { NotificationCenter::shared().post(kStateDidChangeNotification); }

std::string Shortcuts::defaultsKey(std::string_view name) { return std::string(kKeyPrefix) + std::string(name); }

// Finds the entry or creates it from the defaults, so the first use of a name decides its place in
// the order that settles duplicates. The reference is good only until the next new name, as
// entries_ may then move; use it at once and do not keep it.
Shortcuts::Entry& Shortcuts::entry(std::string_view name) {
    for (auto& e : entries_)
        if (e.name == name) return e;
    auto stored = readStored(name);
    const bool duplicate = stored && holderOf(*stored, name, entries_.size());
    if (duplicate) stored.reset();
    entries_.push_back(Entry{std::string(name), stored, {}, {}});
    // Taken out after the entry is there: the defaults tell the change back at once.
    if (duplicate) defaults_.removeObjectForKey(defaultsKey(name));
    return entries_.back();
}

const Shortcuts::Entry* Shortcuts::holderOf(const KeyCombination& combination, std::string_view name,
                                            std::size_t before) const {
    // The bound lets a reload compare only with entries already re-read; entry passes the full
    // size to compare with all of them. Entries without a combination never match.
    for (std::size_t i = 0; i < before && i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.name == name || e.combination != combination) continue;
        // One release runs one action: the name that came later loses the combination.
        Log::error("[Shortcuts] " + combination.description() + " unter \"" + defaultsKey(name) +
                   "\" verworfen: die Kombination gehört schon " + e.name);
        return &e;
    }
    return nullptr;
}

// Unlike entry, creates nothing, so the const queries can ask about a name without claiming a
// place for it.
const Shortcuts::Entry* Shortcuts::findEntry(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

// Turns a stored dictionary into a combination, or nothing when any rule fails. A bad value is
// logged and ignored but stays in the defaults; only duplicates are removed, by the callers.
std::optional<KeyCombination> Shortcuts::readStored(std::string_view name) const {
    const std::string key = defaultsKey(name);
    auto stored = defaults_.objectForKey(key);
    if (!stored) return std::nullopt;
    const PropertyList* code = stored->get("keyCode");
    const PropertyList* flags = stored->get("modifierFlags");
    // The range is checked before the narrowing to 16 bits: 65536 would otherwise become key code
    // 0, another key altogether.
    if (!code || !flags || !code->isInteger() || !flags->isInteger() || code->asInt() < 0 ||
        code->asInt() > 0xFFFF || flags->asInt() < 0) {
        Log::error("[Shortcuts] Ignoring the malformed key combination stored under \"" + key + "\"");
        return std::nullopt;
    }
    // Flags outside the four modifiers are masked off, since pressed keys are masked the same way
    // and the two are compared for equality.
    const KeyCombination combination{static_cast<std::uint16_t>(code->asInt()),
                                      static_cast<EventFlags>(flags->asInt()) & EventFlag::ShortcutModifiers};
    if (!canFire(combination.keyCode)) {
        Log::error("[Shortcuts] Ignoring the combination stored under \"" + key + "\": key code " +
                   std::to_string(code->asInt()) + " is no key of a keyboard and can never fire");
        return std::nullopt;
    }
    if (stealsTyping(combination.keyCode, combination.modifiers)) {
        Log::error("[Shortcuts] Ignoring the combination stored under \"" + key + "\": " + combination.description() +
                   " has no Ctrl, Alt or Super and would take the key from typing in every program");
        return std::nullopt;
    }
    return combination;
}

// For keys from kX11PlaceKeyCodes up the answer depends on the current layout, so the same code
// may pass under one layout and fail under another.
bool Shortcuts::canFire(std::uint16_t keyCode) {
    const unsigned x11 = x11Keycode(keyCode);
    // A key without a code of its own is known by what the layout gives it.
    return x11 != 0 && (keyCode < kX11PlaceKeyCodes || layoutGivesSymbols(x11));
}

void Shortcuts::setTitle(std::string_view name, std::string title) { entry(name).title = std::move(title); }

// The checks run in order and the first that fails gives the text. Another entry is named by its
// title, or by its bare name when no title was set. Changes nothing and logs nothing, so a
// recorder may ask at every key press.
std::string Shortcuts::refusal(std::string_view name, std::uint16_t keyCode, EventFlags modifierFlags) const {
    if (!canFire(keyCode)) return "This key cannot be a shortcut";
    const KeyCombination wanted{keyCode, modifierFlags & EventFlag::ShortcutModifiers};
    if (stealsTyping(keyCode, wanted.modifiers)) return "Needs Ctrl, Alt or Super";
    for (const auto& e : entries_)
        if (e.name != name && e.combination == wanted)
            return "Already used by \u201c" + (e.title.empty() ? e.name : e.title) + "\u201d";
    // Asked only while the grabs are in use; with the portal serving, another program's grab does
    // not matter. setCombination has no such check: a combination held elsewhere is stored and
    // then retried.
    if (x11_ && !portalServes_ && x11_->isHeldElsewhere(wanted)) return "Already used by another program";
    return {};
}

// For a name not used yet, looks into the defaults and hides a combination an entry already has,
// giving the answer entry would give, without removing anything.
std::optional<KeyCombination> Shortcuts::combination(std::string_view name) const {
    if (const Entry* e = findEntry(name)) return e->combination;
    auto stored = readStored(name);
    if (stored && std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.combination == stored; }))
        return std::nullopt;  // another name has it: dropped once this one is used
    return stored;
}

bool Shortcuts::setCombination(std::string_view name, std::uint16_t keyCode, EventFlags modifierFlags) {
    const KeyCombination combo{keyCode, modifierFlags & EventFlag::ShortcutModifiers};
    if (!canFire(keyCode)) {
        Log::error("[Shortcuts] Not stored for " + std::string(name) + ": key code " + std::to_string(keyCode) +
                   " is no key of a keyboard and could never fire");
        return false;
    }
    if (stealsTyping(combo.keyCode, combo.modifiers)) {
        Log::error("[Shortcuts] Not stored for " + std::string(name) + ": " + combo.description() +
                   " has no Ctrl, Alt or Super and would take the key from typing in every program");
        return false;
    }
    for (const auto& e : entries_)
        if (e.name != name && e.combination == combo) {
            // One release runs one action (the recorder refuses it; the migration and the defaults
            // come here).
            Log::error("[Shortcuts] Nicht gespeichert für " + std::string(name) + ": " + combo.description() +
                       " gehört schon " + e.name);
            return false;
        }
    // The entry changes before the defaults are written, because the write reports back at once;
    // the reload then sees equal values and stays quiet.
    entry(name).combination = combo;
    Log::info("[Shortcuts] " + std::string(name) + " gespeichert: " + combo.description());
    PlistDictionary value{{"keyCode", PropertyList(static_cast<std::int64_t>(combo.keyCode))},
                          {"modifierFlags", PropertyList(static_cast<std::int64_t>(combo.modifiers))}};
    defaults_.set(defaultsKey(name), PropertyList(std::move(value)));
    updateGrabs();
    bindPortal();
    // Every recorder of the name shows it at once, not only the one that took it (the older bar's
    // preferences and the preferences window may both be open).
    postStateChange();
    return true;
}

void Shortcuts::clear(std::string_view name) {
    // Emptied before the key is removed, for the same reason as when storing. The handlers stay,
    // so a combination set later works without registering again.
    entry(name).combination.reset();
    defaults_.removeObjectForKey(defaultsKey(name));
    updateGrabs();
    bindPortal();
    postStateChange();
}

void Shortcuts::onKeyUp(std::string_view name, Handler handler) {
    // Calling an empty std::function throws, so one is never stored.
    if (!handler) return;
    // Only a name's first handler changes the set the portal must know; further handlers just join
    // the list. While the portal is not serving nothing is queued, as its availability callback
    // binds everything.
    const bool first = entry(name).handlers.empty();
    entry(name).handlers.push_back(std::move(handler));
    updateGrabs();
    // Registration comes one name after the other at start: the portal binds the whole set once
    // the loop turns.
    if (first && portal_ && portalServes_) {
        std::weak_ptr<bool> alive = alive_;
        DispatchQueue::main().async([this, alive] {
            if (!alive.expired()) bindPortal();
        });
    }
}

bool Shortcuts::hasHandlers(std::string_view name) const {
    const Entry* e = findEntry(name);
    return e && !e->handlers.empty();
}

void Shortcuts::reloadFromDefaults() {
    bool changed = false;
    std::vector<std::string> dropped;
    // Each entry is checked only against those before it, which already hold their new values. If
    // A and B are both stored with Ctrl+J, A keeps it at index 0 and B, at index 1, loses it.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        auto stored = readStored(e.name);
        // Names are taken in the order they came: an earlier one keeps a combination both have.
        if (stored && holderOf(*stored, e.name, i)) {
            stored.reset();
            dropped.push_back(defaultsKey(e.name));
        }
        changed = changed || stored != e.combination;
        e.combination = stored;
    }
    // Removed only after the loop: each removal calls back into this method, which must find all
    // entries settled rather than half re-read.
    for (const auto& key : dropped) defaults_.removeObjectForKey(key);
    // Runs even when nothing changed, whereas the portal and the listeners are told only of a real
    // change.
    updateGrabs();
    if (!changed) return;
    bindPortal();
    postStateChange();
}

bool Shortcuts::usesX11() const { return x11_ != nullptr; }

// Brings the X grabs in line with the entries, the pause and the portal; call it after any of
// these changes. Equal combinations are asked for once, and those without handlers not at all, so
// their keys stay with other programs.
void Shortcuts::updateGrabs() {
    if (!x11_) return;
    if (paused_) {
        // No grab while recording: the recorder must see every key. What was held elsewhere
        // stays known, and is tried again when recording ends.
        (void)x11_->setGrabs({});
        retry_.cancel();
        return;
    }
    std::vector<KeyCombination> combos;
    // No grab while the portal serves.
    if (!portalServes_)
        for (const auto& e : entries_)
            if (e.combination && !e.handlers.empty() &&
                std::find(combos.begin(), combos.end(), *e.combination) == combos.end())
                combos.push_back(*e.combination);
    const auto held = x11_->setGrabs(combos);
    // Only new conflicts are logged, so the repeated tries do not fill the log.
    for (const auto& combo : held)
        if (std::find(conflicts_.begin(), conflicts_.end(), combo) == conflicts_.end())
            Log::notice("[Shortcuts] " + combo.description() + " hält ein anderes Programm — neuer Versuch alle " +
                        std::to_string(static_cast<int>(kGrabRetrySeconds)) + " s");
    // Reported as grabbed only when it is still wanted; a combination the user cleared also leaves
    // the conflicts, but was not won.
    for (const auto& combo : conflicts_)
        if (std::find(held.begin(), held.end(), combo) == held.end() &&
            std::find(combos.begin(), combos.end(), combo) != combos.end())
            Log::info("[Shortcuts] " + combo.description() + " ist jetzt gegriffen");
    const bool changed = held != conflicts_;
    conflicts_ = held;
    // X says nothing when another program lets a combination go: ask again while one is missing.
    retry_.cancel();
    // Each try that still finds a conflict schedules the next, so the chain ends by itself once
    // held comes back empty. Cancelling first keeps it to one pending try.
    if (!conflicts_.empty()) {
        std::weak_ptr<bool> alive = alive_;
        retry_ = MainQueue::asyncAfter(kGrabRetrySeconds, [this, alive] {
            if (!alive.expired()) updateGrabs();
        });
    }
    if (changed) postStateChange();
}

// Returns true to take the event from applications. A press is remembered in held_ and nothing
// runs until the release.
bool Shortcuts::handleKeyEvent(const Event& event) {
    if (paused_) return false;
    const EventType type = event.type();
    if (type != EventType::KeyDown && type != EventType::KeyUp) return false;
    const KeyCombination pressed{event.keyCode(), event.flags() & EventFlag::ShortcutModifiers};

    if (type == EventType::KeyDown) {
        // Compares the key alone, so repeats are still taken when a modifier was let go meanwhile.
        if (held_ && held_->keyCode == pressed.keyCode) return true;  // repeats of the held combination
        const bool registered = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return e.combination == pressed && !e.handlers.empty();
        });
        if (!registered) return false;
        if (!event.isAutorepeat()) held_ = pressed;  // a repeat never starts a press
        return true;
    }

    // Key up: the release of the held combination's key fires it, whatever modifiers are left.
    if (!held_ || held_->keyCode != pressed.keyCode) return false;
    // Copied and cleared before the handlers run, so that a handler which pauses or feeds in
    // another key event finds no press pending.
    const KeyCombination released = *held_;
    held_.reset();
    runReleased(released);
    return true;
}

void Shortcuts::runReleased(const KeyCombination& released) {
    // Collected first and run afterwards, so a handler that adds an entry or another handler
    // cannot invalidate the loop; what it adds runs from the next release on.
    std::vector<Handler> toRun;
    for (const auto& e : entries_)
        if (e.combination == released) toRun.insert(toRun.end(), e.handlers.begin(), e.handlers.end());
    for (const auto& h : toRun) h();  // handlers may register or record shortcuts meanwhile
}

}  // namespace nw::platform
