#include "platform/input/Shortcuts.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/X11KeyGrabber.h"

namespace nw::platform {
namespace {

constexpr std::string_view kKeyPrefix = "GlobalShortcut_";

}  // namespace

std::string KeyCombination::description() const { return modifierSymbols(modifiers) + keyName(keyCode); }

Shortcuts& Shortcuts::shared() {
    static Shortcuts* shortcuts = new Shortcuts(EventSystem::shared(), UserDefaults::standard(), true);
    return *shortcuts;
}

Shortcuts::Shortcuts(EventSystem& system, UserDefaults& defaults, bool useX11) : system_(system), defaults_(defaults) {
    system_.setHotKeyFilter([this](const Event& e) { return handleKeyEvent(e); });
    defaultsObserver_ = defaults_.addObserver([this](UserDefaults&, const std::vector<std::string>& keys) {
        const bool ours = std::any_of(keys.begin(), keys.end(), [](const std::string& k) {
            return std::string_view(k).substr(0, kKeyPrefix.size()) == kKeyPrefix;
        });
        if (ours) reloadFromDefaults();
    }).id;
    if (useX11) {
        x11_ = X11KeyGrabber::open([this](const Event& e) { handleKeyEvent(e); });
        if (!x11_) Log::info("[Shortcuts] No X display: shortcuts work inside the program only");
    }
}

Shortcuts::~Shortcuts() {
    system_.setHotKeyFilter(nullptr);
    defaults_.removeObserver(UserDefaults::ObserverToken{defaultsObserver_});
}

std::string Shortcuts::defaultsKey(std::string_view name) { return std::string(kKeyPrefix) + std::string(name); }

Shortcuts::Entry& Shortcuts::entry(std::string_view name) {
    for (auto& e : entries_)
        if (e.name == name) return e;
    entries_.push_back(Entry{std::string(name), readStored(name), {}});
    return entries_.back();
}

const Shortcuts::Entry* Shortcuts::findEntry(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

std::optional<KeyCombination> Shortcuts::readStored(std::string_view name) const {
    const std::string key = defaultsKey(name);
    auto stored = defaults_.objectForKey(key);
    if (!stored) return std::nullopt;
    const PropertyList* code = stored->get("keyCode");
    const PropertyList* flags = stored->get("modifierFlags");
    if (!code || !flags || !code->isInteger() || !flags->isInteger() || code->asInt() < 0 ||
        code->asInt() > 0xFFFF || flags->asInt() < 0) {
        Log::error("[Shortcuts] Ignoring the malformed key combination stored under \"" + key + "\"");
        return std::nullopt;
    }
    return KeyCombination{static_cast<std::uint16_t>(code->asInt()),
                          static_cast<EventFlags>(flags->asInt()) & EventFlag::ShortcutModifiers};
}

std::optional<KeyCombination> Shortcuts::combination(std::string_view name) const {
    if (const Entry* e = findEntry(name)) return e->combination;
    return readStored(name);
}

void Shortcuts::setCombination(std::string_view name, std::uint16_t keyCode, EventFlags modifierFlags) {
    const KeyCombination combo{keyCode, modifierFlags & EventFlag::ShortcutModifiers};
    entry(name).combination = combo;
    PlistDictionary value{{"keyCode", PropertyList(static_cast<std::int64_t>(combo.keyCode))},
                          {"modifierFlags", PropertyList(static_cast<std::int64_t>(combo.modifiers))}};
    defaults_.set(defaultsKey(name), PropertyList(std::move(value)));
    updateGrabs();
}

void Shortcuts::clear(std::string_view name) {
    entry(name).combination.reset();
    defaults_.removeObjectForKey(defaultsKey(name));
    updateGrabs();
}

void Shortcuts::onKeyUp(std::string_view name, Handler handler) {
    if (!handler) return;
    entry(name).handlers.push_back(std::move(handler));
    updateGrabs();
}

bool Shortcuts::hasHandlers(std::string_view name) const {
    const Entry* e = findEntry(name);
    return e && !e->handlers.empty();
}

void Shortcuts::reloadFromDefaults() {
    for (auto& e : entries_) e.combination = readStored(e.name);
    updateGrabs();
}

bool Shortcuts::usesX11() const { return x11_ != nullptr; }

void Shortcuts::updateGrabs() {
    if (!x11_) return;
    std::vector<KeyCombination> combos;
    for (const auto& e : entries_)
        if (e.combination && !e.handlers.empty() &&
            std::find(combos.begin(), combos.end(), *e.combination) == combos.end())
            combos.push_back(*e.combination);
    x11_->setGrabs(combos);
}

bool Shortcuts::handleKeyEvent(const Event& event) {
    if (paused_) return false;
    const EventType type = event.type();
    if (type != EventType::KeyDown && type != EventType::KeyUp) return false;
    const KeyCombination pressed{event.keyCode(), event.flags() & EventFlag::ShortcutModifiers};

    if (type == EventType::KeyDown) {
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
    const KeyCombination released = *held_;
    held_.reset();
    std::vector<Handler> toRun;
    for (const auto& e : entries_)
        if (e.combination == released) toRun.insert(toRun.end(), e.handlers.begin(), e.handlers.end());
    for (const auto& h : toRun) h();  // handlers may register or record shortcuts meanwhile
    return true;
}

}  // namespace nw::platform
