#pragma once
// The event system: where input events are routed from the devices to the applications.
//
//   device (backend) --post--> taps (HID, then session, then annotated session) --> hot keys
//       --> this program: local monitors, then the program's handler
//       --> other applications: global monitors (read-only copies), then the backend's sink
//
// Event taps. A tap has a location, a placement among the taps of that location (head or tail),
// options (active or listen-only) and an event mask. Its callback gets the tap's proxy, the type
// and the event, and returns the event to pass on (the same one, possibly changed in place, or
// another event that outlives the call - a member, say - which is copied at once) or nullptr to
// swallow it. Listen-only taps get a copy: they can neither change nor swallow.
// Events posted through a tap's proxy enter the stream right after that tap: from inside its
// callback they are delivered after the callback returns and ahead of the event it returned;
// outside a callback they are delivered at once. A tap never sees the events posted through its
// own proxy.
// A callback that runs longer than the tap time-out (platform clock) gets its tap disabled; the
// event passes on as the callback left it, whatever it answered, and the tap receives a
// TapDisabledByTimeout notice when the next event reaches it. A disabled tap passes every event
// untouched; when its callback enables it again while handling the notice, it also handles the
// event that carried the notice.
//
// Key state (by virtual key code) and pressed buttons follow the events posted by devices, before
// taps, and the keys observed on the whole desktop (postObservedKey); the mouse location follows
// a device's pointer events as they enter the stream (the taps see where the device put the
// pointer), the events applications receive and the pointer observed on the whole desktop
// (postObservedPointer). Every pointer and tablet event posted by a device carries the
// modifier keys held at the moment it enters the stream.
//
// Main thread only (post() also takes events from other threads, see there): create taps and
// monitors and read the state on the main thread. Nothing here allocates per event posted on
// the main thread once the system is set up.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/input/Event.h"

namespace nw::platform {

class EventSystem;
class InputBackend;
class Timer;

enum class TapLocation : std::uint32_t { HID = 0, Session = 1, AnnotatedSession = 2 };
enum class TapPlacement : std::uint32_t { HeadInsert = 0, TailAppend = 1 };
enum class TapOptions : std::uint32_t { Default = 0, ListenOnly = 1 };

// A tap's proxy: a small value that names the tap. Posting through a removed tap drops the event.
class EventTapProxy {
public:
    EventTapProxy() = default;
    bool isValid() const { return system_ != nullptr && tapId_ != 0; }
    // Posts the event right after this tap (see above). Unstamped events get the current time.
    void post(const Event& event) const;

private:
    friend class EventSystem;
    friend class EventTap;
    EventTapProxy(EventSystem* s, std::uint32_t id) : system_(s), tapId_(id) {}
    EventSystem* system_ = nullptr;
    std::uint32_t tapId_ = 0;
};

using EventTapCallback = std::function<Event*(EventTapProxy proxy, EventType type, Event& event)>;

class EventTap {
public:
    ~EventTap();  // removes the tap from its system
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;

    void setEnabled(bool enabled);
    bool isEnabled() const;
    EventTapProxy proxy() const { return {system_, id_}; }
    // Stand-in for the system disabling a tap because of user input: the tap is disabled and
    // gets a TapDisabledByUserInput notice with the next event.
    void disableByUserInput();

private:
    friend class EventSystem;
    EventTap(EventSystem* s, std::uint32_t id) : system_(s), id_(id) {}
    EventSystem* system_ = nullptr;
    std::uint32_t id_ = 0;
};

using MonitorToken = std::uint64_t;
// Global monitors see copies of events sent to other applications.
using GlobalMonitorHandler = std::function<void(const Event&)>;
// Local monitors see events sent to this program and return the event to deliver (changed or
// not) or nullptr to drop it.
using LocalMonitorHandler = std::function<Event*(Event&)>;

class EventSystem {
public:
    EventSystem();
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    static EventSystem& shared();

    // --- Time: uptime of the platform clock (Clock::current()), in nanoseconds.
    std::uint64_t now() const;
    void setTapTimeout(std::uint64_t nanos) { tapTimeoutNanos_ = nanos; }
    std::uint64_t tapTimeout() const { return tapTimeoutNanos_; }

    // --- Taps. Creation fails (nullptr) while taps are not permitted (the program is not
    // trusted to watch input) or without a callback. The tap lives as long as the pointer.
    std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                        EventMask mask, EventTapCallback callback);
    void setTapsPermitted(bool permitted) { tapsPermitted_ = permitted; }
    bool tapsPermitted() const { return tapsPermitted_; }

    // --- Posting. Enters the stream at the first tap of `location`. Unstamped events (time
    // stamp 0) get the current time. From another thread the event is handed to the main run
    // loop and posted there (the system must outlive that).
    void post(const Event& event, TapLocation location = TapLocation::HID);
    // A key event that has already reached whichever program has the keyboard, seen by a
    // desktop-wide observer that can neither change nor stop it (the X server's raw key events):
    // key-down, key-up and flags-changed. It sets the key state and the modifier flags and goes to
    // the global monitors only: no tap, no hot key, no application receives it again. A key
    // code outside the virtual key range changes only the flags. Main thread.
    void postObservedKey(const Event& event);
    // Whoever observes the desktop's keys (postObservedKey) reads through `reader` what it was
    // already sent and has not handed on yet. It is asked before each pointer or tablet event a
    // device posts (not from within routing): that event then carries every key the desktop saw
    // before it, even when a busy main loop comes to the device's wake-up before the observer's
    // (after a stall the loop serves its ready sources in an order of its own). Empty: none.
    // Main thread.
    void setObservedKeyReader(std::function<void()> reader) { observedKeyReader_ = std::move(reader); }
    // A backend placed its tablet anew so that the pen, where it is, lands on another point (the
    // screens changed). Counted, so that whoever follows the pen's points through a stroke (the
    // smoothing filters) starts again from the next event rather than glide from the old place
    // to the new one. Main thread.
    void notePenPlacedAnew() { ++penPlacements_; }
    std::uint64_t penPlacements() const { return penPlacements_; }
    // The pointer where the window system shows it (global display coordinates), moved by a device
    // the program does not read (a mouse): it becomes the mouse location, and a mouse-moved event
    // there with the keys held goes to the global monitors only (no tap, no application gets it
    // again). Nothing happens where the pointer already is and while a button of the devices is
    // held; within kObservedPointerQuiet after their last pointer or tablet event the place is set
    // aside and followed once that time has passed, unless a device's pointer event came
    // meanwhile: they report the pointer themselves, and the window system shows their moves a
    // moment late. Main thread.
    void postObservedPointer(Point location);
    static constexpr std::uint64_t kObservedPointerQuiet = 250'000'000;  // nanoseconds
    // A press of the left button by a device the program does not read (a mouse), at the pointer
    // (global display coordinates), that has already reached the program under it: a
    // left-mouse-down there with its click count, the keys held and no tablet subtype goes to the
    // global monitors only (no tap, no application gets it again). Main thread.
    void postObservedPress(Point location, int clickCount);

    // --- Monitors.
    MonitorToken addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler);
    MonitorToken addLocalMonitor(EventMask mask, LocalMonitorHandler handler);
    void removeMonitor(MonitorToken token);

    // --- Who receives. Events for which the test answers true go to this program (local
    // monitors, then the handler); all others go to other applications (global monitors, then
    // the backend's sink). Without a test everything goes to other applications.
    void setProgramTargetTest(std::function<bool(const Event&)> test) { programTargetTest_ = std::move(test); }
    void setProgramHandler(std::function<void(const Event&)> handler) { programHandler_ = std::move(handler); }

    // Hot keys run after the taps, before any application: a filter that answers true consumes
    // the key event. One filter (the shortcut centre).
    void setHotKeyFilter(std::function<bool(const Event&)> filter) { hotKeyFilter_ = std::move(filter); }

    // --- Backend: where device events come from and where other applications' events go.
    // Setting a backend releases what the applications hold (below), stops the previous one and
    // starts the new one.
    void setBackend(std::unique_ptr<InputBackend> backend);
    // The mouse buttons the applications hold down: bit n for button n, by the presses and
    // releases delivered to them (a stroke under way).
    std::uint32_t buttonsHeldByApplications() const { return applicationButtons_; }
    // Ends what the applications hold: each button they hold gets its release, where their last
    // press or drag left the pointer, with that press's tablet fields and no pressure, straight to
    // the backend's sink (no tap, hot key or monitor sees it). For every way the program or its
    // road ends while the pen is down. Main thread.
    void releaseButtonsHeldByApplications();
    InputBackend* backend() const { return backend_.get(); }

    // --- State.
    bool isKeyDown(std::uint16_t keyCode) const;
    EventFlags modifierFlags() const { return modifierFlags_; }
    // In global display coordinates (top-left origin, y down).
    Point mouseLocation() const { return mouseLocation_; }
    // Bit n set while mouse button n is down.
    std::uint32_t pressedMouseButtons() const { return pressedButtons_; }
    void setMouseLocation(Point p) { mouseLocation_ = p; }

    // Drops taps' registrations, monitors, hot keys, targets, state and the backend; permits
    // taps again and restores the default time-out.
    void reset();

private:
    friend class EventTap;
    friend class EventTapProxy;

    struct TapEntry {
        std::uint32_t id = 0;
        TapLocation location = TapLocation::HID;
        TapOptions options = TapOptions::Default;
        EventMask mask = 0;
        EventTapCallback callback;
        bool enabled = true;
        bool removed = false;
        EventType pendingNotice = EventType::Null;
        EventTap* handle = nullptr;
    };
    struct Monitor {
        MonitorToken token = 0;  // 0 once removed
        EventMask mask = 0;
        GlobalMonitorHandler global;
        LocalMonitorHandler local;
    };

    TapEntry* findTap(std::uint32_t id);
    void removeTap(std::uint32_t id);
    void insertTap(std::unique_ptr<TapEntry> entry, TapPlacement placement);
    void postFromTap(std::uint32_t tapId, const Event& event);
    // Routes `event` through the taps from index `first`, then to its receivers.
    void route(Event& event, std::size_t first);
    // Calls the tap's callback and flushes what it posted; answers the event to go on with
    // (nullptr: swallowed).
    Event* invoke(std::size_t index, TapEntry& tap, EventType type, Event& event);
    void deliverNotice(std::size_t index, TapEntry& tap);
    void deliver(Event& event);
    void deliverToGlobalMonitors(const Event& event);  // an observed event: global monitors only
    void noteDeviceEvent(const Event& event);
    void noteApplicationButtons(const Event& event);  // an event delivered to the applications
    void settle();  // after routing: drop removed entries, add taps created meanwhile

    std::uint64_t tapTimeoutNanos_ = 1'000'000'000;
    bool tapsPermitted_ = true;
    std::uint32_t nextTapId_ = 1;
    // Entries are heap-held so a callback or handler stays put while the lists change.
    std::vector<std::unique_ptr<TapEntry>> taps_;  // by location, then placement
    std::vector<std::pair<std::unique_ptr<TapEntry>, TapPlacement>> tapsToInsert_;
    std::vector<std::unique_ptr<Monitor>> monitors_;
    MonitorToken nextMonitor_ = 1;
    int routingDepth_ = 0;
    bool needsSettle_ = false;

    // Events posted from inside callbacks wait here, stack-wise, until their callback returns.
    std::vector<Event> postStack_;
    std::uint32_t callbackTapId_ = 0;  // the tap whose callback runs now (innermost), 0 none

    std::function<bool(const Event&)> programTargetTest_;
    std::function<void(const Event&)> programHandler_;
    std::function<bool(const Event&)> hotKeyFilter_;
    std::function<void()> observedKeyReader_;
    bool readingObservedKeys_ = false;
    std::unique_ptr<InputBackend> backend_;

    std::vector<bool> keysDown_;
    EventFlags modifierFlags_ = 0;
    Point mouseLocation_;
    std::uint32_t pressedButtons_ = 0;
    std::uint32_t applicationButtons_ = 0;
    Event applicationPress_;  // the last press delivered to the applications, moved with its drags
    std::uint64_t lastDevicePointer_ = 0;  // time stamp of the devices' last pointer or tablet event
    std::optional<Point> heldObservedPointer_;  // observed too soon after the devices' last event
    std::shared_ptr<Timer> heldObservedPointerTimer_;
    std::uint64_t penPlacements_ = 0;
};

}  // namespace nw::platform
