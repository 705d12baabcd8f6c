#include "platform/input/EventSystem.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/input/InputBackend.h"
#include "platform/input/KeyCodes.h"

namespace nw::platform {
namespace {

constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
// The platform's key codes and the keys named by their X key code alone (kX11PlaceKeyCodes).
constexpr std::size_t kKeyCount = kX11PlaceKeyCodes + 256;
// The modifier bits a pointer or tablet event takes over from the keyboard.
constexpr EventFlags kPointerModifiers = EventFlag::AlphaShift | EventFlag::ShortcutModifiers;

bool isPointerOrTablet(EventType t) {
    return isMouseEventType(t) || t == EventType::TabletPointer || t == EventType::TabletProximity;
}

}  // namespace

// --- EventTapProxy, EventTap -------------------------------------------------------------

void EventTapProxy::post(const Event& event) const {
    if (system_) system_->postFromTap(tapId_, event);
}

EventTap::~EventTap() {
    if (system_) system_->removeTap(id_);
}

void EventTap::setEnabled(bool enabled) {
    if (!system_) return;
    if (auto* t = system_->findTap(id_)) {
        t->enabled = enabled;
        if (enabled) t->pendingNotice = EventType::Null;
    }
}

bool EventTap::isEnabled() const {
    if (!system_) return false;
    auto* t = system_->findTap(id_);
    return t && t->enabled;
}

void EventTap::disableByUserInput() {
    if (!system_) return;
    if (auto* t = system_->findTap(id_)) {
        t->enabled = false;
        t->pendingNotice = EventType::TapDisabledByUserInput;
    }
}

// --- EventSystem -------------------------------------------------------------------------

EventSystem::EventSystem() : keysDown_(kKeyCount, false) { postStack_.reserve(64); }

EventSystem::~EventSystem() {
    if (heldObservedPointerTimer_) heldObservedPointerTimer_->invalidate();
    if (backend_) backend_->stop();
    for (auto& t : taps_)
        if (t->handle) t->handle->system_ = nullptr;
    for (auto& p : tapsToInsert_)
        if (p.first->handle) p.first->handle->system_ = nullptr;
}

EventSystem& EventSystem::shared() {
    static EventSystem* system = new EventSystem();  // lives for the whole process
    return *system;
}

std::uint64_t EventSystem::now() const {
    const std::int64_t ns = Clock::current().uptimeNanoseconds();
    return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

std::shared_ptr<EventTap> EventSystem::createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                                 EventMask mask, EventTapCallback callback) {
    if (!tapsPermitted_ || !callback) return nullptr;
    auto entry = std::make_unique<TapEntry>();
    entry->id = nextTapId_++;
    entry->location = location;
    entry->options = options;
    entry->mask = mask;
    entry->callback = std::move(callback);
    std::shared_ptr<EventTap> handle(new EventTap(this, entry->id));
    entry->handle = handle.get();
    if (routingDepth_ > 0) {
        // Taps created while an event is under way join once it has been delivered.
        tapsToInsert_.emplace_back(std::move(entry), placement);
        needsSettle_ = true;
    } else {
        insertTap(std::move(entry), placement);
    }
    return handle;
}

void EventSystem::insertTap(std::unique_ptr<TapEntry> entry, TapPlacement placement) {
    auto at = std::find_if(taps_.begin(), taps_.end(), [&](const std::unique_ptr<TapEntry>& t) {
        return placement == TapPlacement::HeadInsert ? t->location >= entry->location : t->location > entry->location;
    });
    taps_.insert(at, std::move(entry));
}

EventSystem::TapEntry* EventSystem::findTap(std::uint32_t id) {
    for (auto& t : taps_)
        if (t->id == id && !t->removed) return t.get();
    for (auto& p : tapsToInsert_)
        if (p.first->id == id) return p.first.get();
    return nullptr;
}

void EventSystem::removeTap(std::uint32_t id) {
    for (auto it = tapsToInsert_.begin(); it != tapsToInsert_.end(); ++it) {
        if (it->first->id == id) {
            tapsToInsert_.erase(it);
            return;
        }
    }
    for (auto it = taps_.begin(); it != taps_.end(); ++it) {
        if ((*it)->id != id) continue;
        (*it)->handle = nullptr;
        if (routingDepth_ > 0) {
            // The entry (and the callback that may be running) stays until routing ends.
            (*it)->removed = true;
            needsSettle_ = true;
        } else {
            taps_.erase(it);
        }
        return;
    }
}

void EventSystem::settle() {
    if (!needsSettle_) return;
    needsSettle_ = false;
    std::erase_if(taps_, [](const std::unique_ptr<TapEntry>& t) { return t->removed; });
    for (auto& p : tapsToInsert_) insertTap(std::move(p.first), p.second);
    tapsToInsert_.clear();
    std::erase_if(monitors_, [](const std::unique_ptr<Monitor>& m) { return m->token == 0; });
}

void EventSystem::post(const Event& event, TapLocation location) {
    if (!isMainThread()) {
        // A device thread: the event goes in on the main loop, in the order it was posted.
        RunLoop::main().perform([this, event, location] { post(event, location); });
        return;
    }
    if (isPointerOrTablet(event.type_) && observedKeyReader_ && routingDepth_ == 0 && !readingObservedKeys_) {
        // The keys the desktop saw before this event count for it, read or not.
        readingObservedKeys_ = true;
        observedKeyReader_();
        readingObservedKeys_ = false;
    }
    Event e = event;
    if (e.timestamp_ == 0) e.timestamp_ = now();
    e.postedByTap_ = 0;
    noteDeviceEvent(e);
    // A pen sample knows nothing of the keyboard: the keys held now go with it.
    if (isPointerOrTablet(e.type_)) {
        e.flags_ |= modifierFlags_ & kPointerModifiers;
        lastDevicePointer_ = std::max(lastDevicePointer_, e.timestamp_);
        heldObservedPointer_.reset();
        if (isMouseEventType(e.type_)) mouseLocation_ = e.location_;
    }
    std::size_t first = 0;
    while (first < taps_.size() && taps_[first]->location < location) ++first;
    route(e, first);
}

void EventSystem::postFromTap(std::uint32_t tapId, const Event& event) {
    if (callbackTapId_ == tapId) {
        // From inside the tap's own callback: held until the callback returns.
        postStack_.push_back(event);
        Event& queued = postStack_.back();
        if (queued.timestamp_ == 0) queued.timestamp_ = now();
        queued.postedByTap_ = tapId;
        return;
    }
    std::size_t index = kNoIndex;
    for (std::size_t i = 0; i < taps_.size(); ++i)
        if (taps_[i]->id == tapId && !taps_[i]->removed) index = i;
    if (index == kNoIndex) {
        Log::notice("[EventTap] Event posted through a removed tap was dropped");
        return;
    }
    Event e = event;
    if (e.timestamp_ == 0) e.timestamp_ = now();
    e.postedByTap_ = tapId;
    route(e, index + 1);
}

void EventSystem::route(Event& event, std::size_t first) {
    ++routingDepth_;
    Event* current = &event;
    for (std::size_t i = first; i < taps_.size() && current; ++i) {
        TapEntry& tap = *taps_[i];
        if (tap.removed || tap.id == event.postedByTap_ || !maskContains(tap.mask, event.type_)) continue;
        if (!tap.enabled) {
            if (tap.pendingNotice == EventType::Null) continue;
            deliverNotice(i, tap);
            if (!tap.enabled || tap.removed) continue;
        }
        current = invoke(i, tap, event.type_, event);
        if (current && current != &event) {
            // Another event was returned: it continues in place of this one.
            const std::uint32_t tag = event.postedByTap_;
            event = *current;
            event.postedByTap_ = tag;
            current = &event;
        }
    }
    if (current) deliver(event);
    if (--routingDepth_ == 0) settle();
}

Event* EventSystem::invoke(std::size_t index, TapEntry& tap, EventType type, Event& event) {
    const std::size_t mark = postStack_.size();
    const std::uint32_t outer = callbackTapId_;
    callbackTapId_ = tap.id;
    const std::uint64_t start = now();
    Event* result = &event;
    if (tap.options == TapOptions::ListenOnly) {
        Event copy = event;  // a listener sees the event but cannot change it
        tap.callback(EventTapProxy(this, tap.id), type, copy);
    } else {
        result = tap.callback(EventTapProxy(this, tap.id), type, event);
    }
    const std::uint64_t end = now();
    callbackTapId_ = outer;

    // What the callback posted goes on right after this tap, ahead of what it returned.
    for (std::size_t k = mark; k < postStack_.size(); ++k) {
        Event posted = postStack_[k];  // the stack may grow while this one is routed
        route(posted, index + 1);
    }
    postStack_.resize(mark);

    if (end - start > tapTimeoutNanos_ && !tap.removed) {
        tap.enabled = false;
        tap.pendingNotice = EventType::TapDisabledByTimeout;
        Log::notice("[EventTap] Tap " + std::to_string(tap.id) + " disabled: its callback took " +
                    std::to_string((end - start) / 1'000'000) + " ms");
        return &event;  // the callback's answer no longer counts
    }
    return result;
}

void EventSystem::deliverNotice(std::size_t index, TapEntry& tap) {
    Event notice(tap.pendingNotice);
    notice.timestamp_ = now();
    tap.pendingNotice = EventType::Null;
    invoke(index, tap, notice.type_, notice);  // a notice never goes further
}

void EventSystem::deliver(Event& event) {
    if (isTapDisabledNotice(event.type_)) return;
    if (hotKeyFilter_ && isKeyEventType(event.type_) && hotKeyFilter_(event)) return;
    if (isMouseEventType(event.type_)) mouseLocation_ = event.location_;

    const bool toProgram = programTargetTest_ && programTargetTest_(event);
    // Monitors added meanwhile wait for the next event; removed ones are skipped.
    const std::size_t count = monitors_.size();
    ++routingDepth_;
    bool dropped = false;
    for (std::size_t i = 0; i < count && !dropped; ++i) {
        Monitor& m = *monitors_[i];
        if (m.token == 0 || !maskContains(m.mask, event.type_)) continue;
        if (toProgram && m.local) {
            Event* r = m.local(event);
            if (!r) dropped = true;
            else if (r != &event) event = *r;
        } else if (!toProgram && m.global) {
            m.global(event);
        }
    }
    if (!dropped) {
        if (toProgram) {
            if (programHandler_) programHandler_(event);
        } else if (backend_) {
            backend_->deliver(event);
            noteApplicationButtons(event);
        }
    }
    if (--routingDepth_ == 0) settle();
}

namespace {

// The button an event presses (true) or releases (false), none for every other event.
std::optional<std::pair<std::uint32_t, bool>> buttonChange(const Event& event) {
    switch (event.type()) {
    case EventType::LeftMouseDown: return std::pair{0u, true};
    case EventType::LeftMouseUp: return std::pair{0u, false};
    case EventType::RightMouseDown: return std::pair{1u, true};
    case EventType::RightMouseUp: return std::pair{1u, false};
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp: {
        const auto n = event.integerValue(EventField::MouseButtonNumber);
        if (n < 2 || n >= 32) return std::nullopt;
        return std::pair{static_cast<std::uint32_t>(n), event.type() == EventType::OtherMouseDown};
    }
    default: return std::nullopt;
    }
}

EventType releaseOf(std::uint32_t button) {
    return button == 0 ? EventType::LeftMouseUp : button == 1 ? EventType::RightMouseUp : EventType::OtherMouseUp;
}

}  // namespace

void EventSystem::noteApplicationButtons(const Event& event) {
    if (const auto change = buttonChange(event)) {
        const std::uint32_t bit = 1u << change->first;
        if (change->second) {
            applicationButtons_ |= bit;
            applicationPress_ = event;
        } else {
            applicationButtons_ &= ~bit;
        }
    } else if (applicationButtons_ != 0 && isMouseEventType(event.type_)) {
        applicationPress_.location_ = event.location_;
    }
}

void EventSystem::releaseButtonsHeldByApplications() {
    if (applicationButtons_ == 0) return;
    const std::uint32_t held = std::exchange(applicationButtons_, 0u);
    if (!backend_) return;
    for (std::uint32_t button = 0; button < 32; ++button) {
        if (!(held & (1u << button))) continue;
        Event up = applicationPress_;
        up.type_ = releaseOf(button);
        up.timestamp_ = now();
        up.setIntegerValue(EventField::MouseButtonNumber, button);
        up.setDoubleValue(EventField::MousePressure, 0);
        up.setIntegerValue(EventField::TabletPressure, 0);
        Log::info("[Input] Taste " + std::to_string(button) + " der Anwendungen losgelassen (Ende mitten im Strich)");
        backend_->deliver(up);
    }
}

void EventSystem::noteDeviceEvent(const Event& event) {
    switch (event.type_) {
        case EventType::KeyDown:
        case EventType::KeyUp: {
            const std::uint16_t code = event.keyCode();
            if (code < kKeyCount) keysDown_[code] = event.type_ == EventType::KeyDown;
            modifierFlags_ = event.flags_;
            break;
        }
        case EventType::FlagsChanged: {
            const std::uint16_t code = event.keyCode();
            if (code < kKeyCount) keysDown_[code] = modifierKeyIsDown(code, event.flags_);
            modifierFlags_ = event.flags_;
            break;
        }
        case EventType::LeftMouseDown: pressedButtons_ |= 1u; break;
        case EventType::LeftMouseUp: pressedButtons_ &= ~1u; break;
        case EventType::RightMouseDown: pressedButtons_ |= 2u; break;
        case EventType::RightMouseUp: pressedButtons_ &= ~2u; break;
        case EventType::OtherMouseDown:
        case EventType::OtherMouseUp: {
            const auto n = event.integerValue(EventField::MouseButtonNumber);
            if (n >= 2 && n < 32) {
                if (event.type_ == EventType::OtherMouseDown) pressedButtons_ |= 1u << n;
                else pressedButtons_ &= ~(1u << n);
            }
            break;
        }
        default: break;
    }
}

void EventSystem::postObservedKey(const Event& event) {
    if (event.type_ != EventType::KeyDown && event.type_ != EventType::KeyUp && event.type_ != EventType::FlagsChanged)
        return;
    Event e = event;
    if (e.timestamp_ == 0) e.timestamp_ = now();
    e.postedByTap_ = 0;
    noteDeviceEvent(e);
    deliverToGlobalMonitors(e);
}

void EventSystem::deliverToGlobalMonitors(const Event& event) {
    const std::size_t count = monitors_.size();
    ++routingDepth_;
    for (std::size_t i = 0; i < count; ++i) {
        Monitor& m = *monitors_[i];
        if (m.token != 0 && m.global && maskContains(m.mask, event.type_)) m.global(event);
    }
    if (--routingDepth_ == 0) settle();
}

void EventSystem::postObservedPointer(Point location) {
    if (pressedButtons_ != 0) return;
    const std::uint64_t t = now();
    if (lastDevicePointer_ != 0 && t < lastDevicePointer_ + kObservedPointerQuiet) {
        // Set aside, not dropped: a mouse moved right after the pen, and then left at rest (the
        // desktop's pointer says nothing more while it rests), is followed once the devices have
        // been quiet long enough. A device's next pointer event drops it (the pen's own moves
        // show late on the desktop).
        heldObservedPointer_ = location;
        if (!heldObservedPointerTimer_ || !heldObservedPointerTimer_->isValid()) {
            const double wait = static_cast<double>(lastDevicePointer_ + kObservedPointerQuiet - t) / 1e9;
            heldObservedPointerTimer_ = Timer::scheduled(wait, false, [this](Timer&) {
                if (const auto held = std::exchange(heldObservedPointer_, std::nullopt)) postObservedPointer(*held);
            });
        }
        return;
    }
    if (location == mouseLocation_) return;
    mouseLocation_ = location;
    Event e(EventType::MouseMoved);
    e.location_ = location;
    e.flags_ = modifierFlags_ & kPointerModifiers;
    e.timestamp_ = t;
    deliverToGlobalMonitors(e);
}

void EventSystem::postObservedPress(Point location, int clickCount) {
    Event e(EventType::LeftMouseDown);
    e.location_ = location;
    e.flags_ = modifierFlags_ & kPointerModifiers;
    e.timestamp_ = now();
    e.setIntegerValue(EventField::MouseClickState, std::max(clickCount, 1));
    deliverToGlobalMonitors(e);
}

bool EventSystem::isKeyDown(std::uint16_t keyCode) const { return keyCode < kKeyCount && keysDown_[keyCode]; }

MonitorToken EventSystem::addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) {
    if (!handler) return 0;
    auto m = std::make_unique<Monitor>();
    m->token = nextMonitor_++;
    m->mask = mask;
    m->global = std::move(handler);
    monitors_.push_back(std::move(m));
    return monitors_.back()->token;
}

MonitorToken EventSystem::addLocalMonitor(EventMask mask, LocalMonitorHandler handler) {
    if (!handler) return 0;
    auto m = std::make_unique<Monitor>();
    m->token = nextMonitor_++;
    m->mask = mask;
    m->local = std::move(handler);
    monitors_.push_back(std::move(m));
    return monitors_.back()->token;
}

void EventSystem::removeMonitor(MonitorToken token) {
    if (token == 0) return;
    for (auto it = monitors_.begin(); it != monitors_.end(); ++it) {
        if ((*it)->token != token) continue;
        if (routingDepth_ > 0) {
            (*it)->token = 0;
            needsSettle_ = true;
        } else {
            monitors_.erase(it);
        }
        return;
    }
}

void EventSystem::setBackend(std::unique_ptr<InputBackend> backend) {
    releaseButtonsHeldByApplications();
    if (backend_) backend_->stop();
    backend_ = std::move(backend);
    if (backend_) backend_->start(*this);
}

void EventSystem::reset() {
    setBackend(nullptr);
    for (auto& t : taps_) {
        if (t->handle) t->handle->system_ = nullptr;
    }
    for (auto& p : tapsToInsert_)
        if (p.first->handle) p.first->handle->system_ = nullptr;
    taps_.clear();
    tapsToInsert_.clear();
    monitors_.clear();
    postStack_.clear();
    callbackTapId_ = 0;
    programTargetTest_ = nullptr;
    programHandler_ = nullptr;
    hotKeyFilter_ = nullptr;
    std::fill(keysDown_.begin(), keysDown_.end(), false);
    modifierFlags_ = 0;
    mouseLocation_ = {};
    pressedButtons_ = 0;
    applicationButtons_ = 0;
    lastDevicePointer_ = 0;
    heldObservedPointer_.reset();
    if (heldObservedPointerTimer_) heldObservedPointerTimer_->invalidate();
    heldObservedPointerTimer_.reset();
    tapTimeoutNanos_ = 1'000'000'000;
    tapsPermitted_ = true;
    needsSettle_ = false;
}

}  // namespace nw::platform
