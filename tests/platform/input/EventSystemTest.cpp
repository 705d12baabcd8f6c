/*
 * Drives simulated mouse, pen and key events through the event system and checks who sees them, in
 * what order and with what changes. A posted event passes the taps by location (HID, Session,
 * AnnotatedSession) and then ends either with an application, where the simulated backend records
 * it, or with this program's local monitors and handler. Observed keys and pointers take a shorter
 * road that updates state and global monitors. The tests share the fixture's system, backend and
 * manual clock, so time-based rules are reached by advancing that clock. Tap callbacks capture
 * test locals by reference, so those locals are declared ahead of the taps that use them.
 */
#include "platform/input/EventSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/support/SimulatedInputFixture.h"

using namespace nw::platform;

namespace {

using EventSystemTest = nw::platform::testing::SimulatedInputFixture;
using nw::platform::testing::kPenMask;

TEST_F(EventSystemTest, PostedFromTheCallbackGoesDownstreamAheadOfTheReturnedEvent) {
    std::vector<EventType> seenByFirst;
    // Whole events are copied here, not just their types, so the location each one had on reaching
    // the second tap can be checked later.
    std::vector<Event> seenBySecond;
    auto first = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                  [&](EventTapProxy proxy, EventType type, Event& e) -> Event* {
                                      seenByFirst.push_back(type);
                                      if (type == EventType::LeftMouseDragged) {
                                          // The down is posted before the drag is rewritten and is
                                          // an event of its own, so the new location applies to
                                          // the drag alone.
                                          proxy.post(mouse(EventType::LeftMouseDown, {1, 1}));
                                          e.setLocation({500, 600});
                                      }
                                      return &e;
                                  });
    auto second = system.createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                   [&](EventTapProxy, EventType, Event& e) -> Event* {
                                       seenBySecond.push_back(e);
                                       return &e;
                                   });
    // createTap() can return null, and a missing tap would make the later checks fail for a
    // misleading reason, so the test stops here.
    ASSERT_TRUE(first && second);

    system.post(mouse(EventType::LeftMouseDragged, {10, 20}));

    // The posted down reaches the application first, then the rewritten drag.
    ASSERT_EQ(receivedTypes(), (std::vector{EventType::LeftMouseDown, EventType::LeftMouseDragged}));
    // Index 1 is the drag. It was posted at (10, 20), so (500, 600) shows that the callback's edit
    // in place was kept.
    EXPECT_EQ(sim->received()[1].location(), Point(500, 600));
    // The posting tap never saw its own event; the tap downstream saw both, in the same order.
    EXPECT_EQ(seenByFirst, std::vector{EventType::LeftMouseDragged});
    ASSERT_EQ(seenBySecond.size(), 2u);
    EXPECT_EQ(seenBySecond[0].type(), EventType::LeftMouseDown);
    EXPECT_EQ(seenBySecond[1].location(), Point(500, 600));
    // Posted events are stamped when posted.
    EXPECT_EQ(sim->received()[0].timestamp(), system.now());
}

// The chain is head, own, tail. A proxy puts its events in just behind its own tap, so of the
// three counters only the one for tail may move.
TEST_F(EventSystemTest, ProxyPostsOutsideTheCallbackSkipTheTapAndEverythingBeforeIt) {
    int headCalls = 0, ownCalls = 0, tailCalls = 0;
    auto count = [](int& n) {
        // The inner lambda refers to the caller's counter itself, not to anything local to
        // count(), so it stays usable after count() returns for as long as the counter lives.
        return [&n](EventTapProxy, EventType, Event& e) -> Event* {
            ++n;
            return &e;
        };
    };
    auto head = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask, count(headCalls));
    // Own shares the HID location with head but is appended, which puts it behind head. Both must
    // be skipped: head for being earlier, own for being the poster.
    auto own = system.createTap(TapLocation::HID, TapPlacement::TailAppend, TapOptions::Default, kPenMask, count(ownCalls));
    auto tail = system.createTap(TapLocation::Session, TapPlacement::TailAppend, TapOptions::Default, kPenMask, count(tailCalls));

    // The proxy is kept as a separate object so that it can still be used after the tap's handle
    // has been dropped further down.
    EventTapProxy proxy = own->proxy();
    proxy.post(mouse(EventType::LeftMouseUp, {3, 4}));  // e.g. from a replay timer

    EXPECT_EQ(headCalls, 0);
    EXPECT_EQ(ownCalls, 0);
    EXPECT_EQ(tailCalls, 1);
    ASSERT_EQ(receivedTypes(), std::vector{EventType::LeftMouseUp});

    // Once the tap is gone its proxy posts nothing.
    own.reset();
    proxy.post(mouse(EventType::LeftMouseUp, {3, 4}));
    // The one event is the release posted while the tap existed. A second would mean that a proxy
    // still posts for a removed tap.
    EXPECT_EQ(sim->received().size(), 1u);
}

// The ids are the expected running positions, not the creation order. The taps are created as 3,
// 2, 1, 4, so a system that ran them as created would fail.
TEST_F(EventSystemTest, TapsRunByLocationThenPlacement) {
    std::vector<int> order;
    auto tap = [&](int id) {
        // The id is captured by value because every tap needs its own, while all of them append to
        // the one shared list.
        return [&order, id](EventTapProxy, EventType, Event& e) -> Event* {
            order.push_back(id);
            return &e;
        };
    };
    auto a = system.createTap(TapLocation::Session, TapPlacement::TailAppend, TapOptions::Default, kPenMask, tap(3));
    auto b = system.createTap(TapLocation::HID, TapPlacement::TailAppend, TapOptions::Default, kPenMask, tap(2));
    // Created after tap 2 at the same location, yet expected ahead of it: head insertion beats an
    // earlier append.
    auto c = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask, tap(1));
    auto d = system.createTap(TapLocation::AnnotatedSession, TapPlacement::HeadInsert, TapOptions::Default, kPenMask, tap(4));
    // This tap stands at the very front but asks for key presses alone. If masks were ignored, 99
    // would turn up in the order for a mouse move.
    auto keys = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default,
                                 eventMaskBit(EventType::KeyDown), tap(99));

    system.post(mouse(EventType::MouseMoved, {0, 0}));
    EXPECT_EQ(order, (std::vector{1, 2, 3, 4}));

    // Posting at the session level skips the HID taps.
    order.clear();
    // Entering at Session passes over taps 1 and 2 and still runs everything from there on,
    // including the AnnotatedSession tap 4.
    system.post(mouse(EventType::MouseMoved, {0, 0}), TapLocation::Session);
    EXPECT_EQ(order, (std::vector{3, 4}));
}

// The chain is listener, swallowDrags, later. The listener tries both to move and to swallow each
// event, so the press arriving at (7, 8) shows that neither attempt had an effect.
TEST_F(EventSystemTest, SwallowedEventsStopAndListenOnlyTapsCannotChangeAnything) {
    bool laterTapCalled = false;
    auto listener = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::ListenOnly, kPenMask,
                                     [](EventTapProxy, EventType, Event& e) -> Event* {
                                         e.setLocation({-1, -1});  // cannot stick
                                         return nullptr;           // cannot swallow
                                     });
    auto swallowDrags = system.createTap(TapLocation::HID, TapPlacement::TailAppend, TapOptions::Default, kPenMask,
                                         [](EventTapProxy, EventType type, Event& e) -> Event* {
                                             // A null return ends the event's way through the
                                             // chain. The press gets its own event back, which
                                             // lets it go on.
                                             return type == EventType::LeftMouseDragged ? nullptr : &e;
                                         });
    auto later = system.createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                  [&](EventTapProxy, EventType type, Event& e) -> Event* {
                                      // Only a drag sets the flag, because the press rightly
                                      // reaches this tap as well.
                                      if (type == EventType::LeftMouseDragged) laterTapCalled = true;
                                      return &e;
                                  });

    system.post(mouse(EventType::LeftMouseDown, {7, 8}));
    system.post(mouse(EventType::LeftMouseDragged, {9, 9}));
    EXPECT_FALSE(laterTapCalled);
    // Two events went in and one came out: the drag is missing because of the second tap, and the
    // press is present in spite of the listener's null.
    ASSERT_EQ(receivedTypes(), std::vector{EventType::LeftMouseDown});
    EXPECT_EQ(sim->received()[0].location(), Point(7, 8));
}

TEST_F(EventSystemTest, ACallbackMayReturnAnotherEventInPlaceOfItsOwn) {
    // The callback hands out a pointer to this event, which is still needed after the callback has
    // returned. It therefore lives in the test body and not inside the lambda.
    Event replacement = mouse(EventType::MouseMoved, {42, 43});
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                [&](EventTapProxy, EventType, Event&) -> Event* { return &replacement; });
    system.post(mouse(EventType::LeftMouseDown, {1, 1}));
    ASSERT_EQ(sim->received().size(), 1u);
    // Both type and location come from the replacement, so the press was exchanged as a whole and
    // not merely edited.
    EXPECT_EQ(sim->received()[0].type(), EventType::MouseMoved);
    EXPECT_EQ(sim->received()[0].location(), Point(42, 43));
}

TEST_F(EventSystemTest, AnOverrunningTapIsDisabledPassesEventsUntouchedAndGetsItsNotice) {
    std::vector<EventType> calls;
    bool reenableOnNotice = false;
    // Declared before it is assigned because the callback calls tap->setEnabled(). The capture by
    // reference sees the handle stored by the assignment below.
    std::shared_ptr<EventTap> tap;
    tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                           [&](EventTapProxy, EventType type, Event& e) -> Event* {
                               // Notices are recorded along with ordinary events, so the list
                               // shows when a notice came relative to the event that carried it.
                               calls.push_back(type);
                               // Notices have to be sorted out first. The code below would
                               // otherwise treat one as input, and could overrun again or swallow.
                               if (isTapDisabledNotice(type)) {
                                   if (reenableOnNotice) tap->setEnabled(true);
                                   return &e;
                               }
                               // The timeout is in nanoseconds and the clock in seconds, hence the
                               // division; the extra half second puts the call clearly over the
                               // limit. The size is 1 just for the first recorded call. After the
                               // later clear() that first call is a notice, which returns above,
                               // so the drag behind it is call 2 and does not overrun.
                               if (calls.size() == 1) clock.advance(system.tapTimeout() / 1e9 + 0.5);
                               e.setLocation({999, 999});
                               return nullptr;  // would swallow
                           });

    system.post(mouse(EventType::LeftMouseDown, {1, 1}));  // overruns
    EXPECT_FALSE(tap->isEnabled());
    // The callback moved the press to (999, 999) and returned null, yet the press is delivered: an
    // answer that comes too late cannot swallow.
    ASSERT_EQ(sim->received().size(), 1u) << "the overrunning callback's answer does not count";

    // The callback runs for this drag with the notice type and leaves the tap disabled, so the
    // drag itself passes at (2, 2) without being offered to it.
    system.post(mouse(EventType::LeftMouseDragged, {2, 2}));  // carries the notice
    system.post(mouse(EventType::LeftMouseUp, {3, 3}));
    // Three events give two calls. The release adds none, because the notice is given once and not
    // with every event that passes a disabled tap.
    EXPECT_EQ(calls, (std::vector{EventType::LeftMouseDown, EventType::TapDisabledByTimeout}));
    ASSERT_EQ(sim->received().size(), 3u);
    EXPECT_EQ(sim->received()[1].location(), Point(2, 2));
    EXPECT_EQ(sim->received()[2].location(), Point(3, 3));
    // Notices are meant for the tap's callback and must not show up among the events an
    // application receives.
    for (const auto& e : sim->received()) EXPECT_FALSE(isTapDisabledNotice(e.type()));

    // A callback that enables its tap again from the notice also handles the event that carried it.
    tap->disableByUserInput();
    reenableOnNotice = true;
    calls.clear();
    sim->clearReceived();
    // The callback gets the notice and enables the tap, then is called again with the drag itself,
    // moves it and returns null. That makes two calls for one posted event and nothing delivered.
    system.post(mouse(EventType::LeftMouseDragged, {4, 4}));
    EXPECT_EQ(calls, (std::vector{EventType::TapDisabledByUserInput, EventType::LeftMouseDragged}));
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_TRUE(sim->received().empty());  // swallowed by the enabled tap
}

// The callback swallows whatever it is given, so each event that arrives is one the tap did not
// handle.
TEST_F(EventSystemTest, ATapDisabledByTheProgramGetsNoNotice) {
    int calls = 0;
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                [&](EventTapProxy, EventType, Event&) -> Event* {
                                    ++calls;
                                    return nullptr;
                                });
    tap->setEnabled(false);
    system.post(mouse(EventType::LeftMouseDown, {1, 1}));
    // Zero also rules out a notice, since the callback counts every call whatever its type.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(sim->received().size(), 1u);
    tap->setEnabled(true);
    system.post(mouse(EventType::LeftMouseUp, {1, 1}));
    EXPECT_EQ(calls, 1);
    // Still the one press from the disabled time: the release was swallowed as soon as the tap was
    // enabled again.
    EXPECT_EQ(sim->received().size(), 1u);
}

// One callback adds a tap behind itself, posts an event downstream and drops its own tap. Delivery
// of the event in progress has to survive all three changes to the chain.
TEST_F(EventSystemTest, TapsCanBeRemovedAndCreatedFromInsideACallback) {
    std::shared_ptr<EventTap> self, added;
    int addedCalls = 0;
    self = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                            [&](EventTapProxy proxy, EventType, Event& e) -> Event* {
                                // The handle goes to a variable outside the callback, because a
                                // tap is removed with its handle and a local one would end on
                                // return.
                                added = system.createTap(TapLocation::HID, TapPlacement::TailAppend,
                                                         TapOptions::Default, kPenMask,
                                                         [&](EventTapProxy, EventType, Event& ev) -> Event* {
                                                             ++addedCalls;
                                                             return &ev;
                                                         });
                                // Posted after the new tap has been appended behind this one, so
                                // the move would reach that tap if it joined the chain at once.
                                proxy.post(mouse(EventType::MouseMoved, {5, 5}));
                                self.reset();  // the running callback stays valid
                                return &e;
                            });
    system.post(mouse(EventType::LeftMouseDown, {1, 1}));
    // The move overtakes the press, and the press is still delivered although the tap handling it
    // was removed halfway through.
    EXPECT_EQ(receivedTypes(), (std::vector{EventType::MouseMoved, EventType::LeftMouseDown}));
    EXPECT_EQ(addedCalls, 0) << "a tap made during delivery joins with the next event";
    // The first tap is gone by now, so no further tap is made and the added one counts exactly
    // this release.
    system.post(mouse(EventType::LeftMouseUp, {1, 1}));
    EXPECT_EQ(addedCalls, 1);
}

// Refusal is reported by a null handle, which callers have to check for. The second half shows
// that permission is looked at on each call, so an earlier refusal does not last.
TEST_F(EventSystemTest, TapsCannotBeCreatedWithoutPermission) {
    system.setTapsPermitted(false);
    EXPECT_EQ(system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                               [](EventTapProxy, EventType, Event& e) { return &e; }),
              nullptr);
    system.setTapsPermitted(true);
    EXPECT_NE(system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                               [](EventTapProxy, EventType, Event& e) { return &e; }),
              nullptr);
}

TEST_F(EventSystemTest, GlobalMonitorsWatchOtherApplicationsLocalMonitorsEditThisProgramsEvents) {
    std::vector<EventType> global;
    std::vector<Event> program;
    // This predicate decides the road of an event: true sends it to the local monitors and the
    // program handler, false to the applications and the global monitors.
    system.setProgramTargetTest([](const Event& e) { return e.location().x < 0; });  // our window: x < 0
    system.setProgramHandler([&](const Event& e) { program.push_back(e); });
    MonitorToken g = system.addGlobalMonitor(eventMaskBit(EventType::MouseMoved) | eventMaskBit(EventType::KeyDown),
                                             [&](const Event& e) { global.push_back(e.type()); });
    // A local monitor gets a modifiable event and may return null, like a tap. The global one gets
    // a const event and returns nothing, so it can watch but not interfere.
    MonitorToken l = system.addLocalMonitor(eventMaskBit(EventType::LeftMouseDown) | eventMaskBit(EventType::MouseMoved),
                                            [](Event& e) -> Event* {
                                                if (e.type() == EventType::LeftMouseDown) return nullptr;  // drop
                                                e.setLocation({-50, 0});
                                                return &e;
                                            });

    system.post(mouse(EventType::MouseMoved, {10, 10}));   // other application
    system.post(mouse(EventType::LeftMouseDown, {20, 20}));  // other application, not in the global mask
    // The predicate is false for this event, so it counts as another application's: it is expected
    // in both the global list and the backend's.
    system.post(Event::keyEvent(KeyCode::Space, true));
    system.post(mouse(EventType::MouseMoved, {-5, 5}));    // this program: edited
    system.post(mouse(EventType::LeftMouseDown, {-5, 5}));  // this program: dropped

    // The move at (-5, 5) matches the global mask but is absent, because it belonged to this
    // program.
    EXPECT_EQ(global, (std::vector{EventType::MouseMoved, EventType::KeyDown}));
    EXPECT_EQ(receivedTypes(), (std::vector{EventType::MouseMoved, EventType::LeftMouseDown, EventType::KeyDown}));
    ASSERT_EQ(program.size(), 1u);
    // The handler runs after the local monitor and so sees the edited place, not the posted (-5,
    // 5).
    EXPECT_EQ(program[0].location(), Point(-50, 0));

    system.removeMonitor(g);
    system.removeMonitor(l);
    system.post(mouse(EventType::MouseMoved, {10, 10}));
    system.post(mouse(EventType::LeftMouseDown, {-5, 5}));
    EXPECT_EQ(global.size(), 2u);
    // The second entry is the press at (-5, 5). The same kind of event was dropped earlier, so its
    // arrival shows that the local monitor is really gone.
    EXPECT_EQ(program.size(), 2u);
}

// A modifier's press and release have the same event type, FlagsChanged, so what tells them apart
// has to come from the key code together with the flags.
TEST_F(EventSystemTest, KeyStateFollowsTheKeyboardAndMouseStateTheDeliveredEvents) {
    Event shiftDown(EventType::FlagsChanged);
    shiftDown.setIntegerValue(EventField::KeyboardKeycode, KeyCode::Shift);
    shiftDown.setFlags(EventFlag::Shift | 0x2);
    system.post(shiftDown);
    EXPECT_TRUE(system.isKeyDown(KeyCode::Shift));
    EXPECT_FALSE(system.isKeyDown(KeyCode::RightShift));
    // Masked before comparing, because the flags sent here also hold bits other than the general
    // Shift bit.
    EXPECT_EQ(system.modifierFlags() & EventFlag::Shift, EventFlag::Shift);

    Event rightShiftDown = shiftDown;
    rightShiftDown.setIntegerValue(EventField::KeyboardKeycode, KeyCode::RightShift);
    rightShiftDown.setFlags(EventFlag::Shift | 0x2 | 0x4);
    system.post(rightShiftDown);
    Event leftShiftUp = shiftDown;
    // The general Shift bit stays set since the right key is still held; what has gone is 0x2.
    // Going by the general bit alone would leave the left key marked as down.
    leftShiftUp.setFlags(EventFlag::Shift | 0x4);
    system.post(leftShiftUp);
    EXPECT_FALSE(system.isKeyDown(KeyCode::Shift));
    EXPECT_TRUE(system.isKeyDown(KeyCode::RightShift));

    system.post(Event::keyEvent(KeyCode::Space, true));
    EXPECT_TRUE(system.isKeyDown(KeyCode::Space));
    system.post(Event::keyEvent(KeyCode::Space, false));
    EXPECT_FALSE(system.isKeyDown(KeyCode::Space));

    // A tap that moves the pointer moves the mouse location applications see.
    auto offset = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                   [](EventTapProxy, EventType, Event& e) -> Event* {
                                       // The shift is relative, so a press posted at x = 10 is
                                       // delivered at 110 and the release posted at 12 arrives at
                                       // 112. The mouse location must follow the delivered values.
                                       e.setLocation(e.location() + Point(100, 0));
                                       return &e;
                                   });
    system.post(mouse(EventType::LeftMouseDown, {10, 10}));
    EXPECT_EQ(system.pressedMouseButtons(), 1u);
    EXPECT_EQ(system.mouseLocation(), Point(110, 10));
    system.post(mouse(EventType::LeftMouseUp, {12, 10}));
    EXPECT_EQ(system.pressedMouseButtons(), 0u);
    EXPECT_EQ(system.mouseLocation(), Point(112, 10));
}

// Keys seen on the whole desktop (they already reached the program with the keyboard) set the key
// state and the flags and reach the global monitors, and nothing else: no tap, no hot key, no
// application gets them again. Every pen event posted meanwhile carries the modifiers held.
TEST_F(EventSystemTest, ObservedKeysSetTheStateReachOnlyGlobalMonitorsAndFlagThePen) {
    int tapped = 0, hotKeys = 0;
    // A mask with all bits set lets this tap see every type, so a count of zero cannot be due to a
    // narrow mask. Listening only, it leaves the pen events below alone.
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::ListenOnly, ~EventMask{0},
                                [&](EventTapProxy, EventType t, Event& e) -> Event* {
                                    // The boolean adds 0 or 1. Pen events do reach this tap and
                                    // must not count.
                                    tapped += isKeyEventType(t);
                                    return &e;
                                });
    system.setHotKeyFilter([&](const Event&) {
        ++hotKeys;
        return false;
    });
    std::vector<EventType> monitored;
    // The returned token is not kept. The monitor goes on working without it, unlike a tap, which
    // ends with its handle.
    system.addGlobalMonitor(eventMaskBit(EventType::KeyDown) | eventMaskBit(EventType::KeyUp),
                            [&](const Event& e) { monitored.push_back(e.type()); });
    const auto penFlags = [&] {
        // Nothing in this test swallows the drag, so it is the last event received and its flags
        // are the ones an application would see.
        system.post(mouse(EventType::LeftMouseDragged, {10, 10}));
        return sim->received().back().flags() & EventFlag::ShortcutModifiers;
    };

    Event shift(EventType::FlagsChanged);
    shift.setIntegerValue(EventField::KeyboardKeycode, KeyCode::Shift);
    // The key code names Shift alone while the flags hold Shift and Command. The key state follows
    // the code, but the pen must carry both modifiers.
    shift.setFlags(modifierKeyFlags(KeyCode::Shift) | modifierKeyFlags(KeyCode::Command));
    system.postObservedKey(shift);
    EXPECT_TRUE(system.isKeyDown(KeyCode::Shift));
    EXPECT_EQ(penFlags(), EventFlag::Shift | EventFlag::Command);
    system.postObservedKey(Event::keyEvent(KeyCode::Space, true, shift.flags()));
    EXPECT_TRUE(system.isKeyDown(KeyCode::Space));
    system.postObservedKey(Event::keyEvent(KeyCode::Space, false, shift.flags()));
    // The same key code with no flags left is the release. It also clears Command, so the next pen
    // event carries no modifier.
    shift.setFlags(0);
    system.postObservedKey(shift);
    EXPECT_FALSE(system.isKeyDown(KeyCode::Shift));
    EXPECT_EQ(penFlags(), 0u);

    // Just the two Space events appear; the FlagsChanged events are outside this monitor's mask.
    EXPECT_EQ(monitored, (std::vector<EventType>{EventType::KeyDown, EventType::KeyUp}));
    EXPECT_EQ(tapped, 0);
    EXPECT_EQ(hotKeys, 0);
    for (const auto& e : sim->received()) EXPECT_FALSE(isKeyEventType(e.type())) << "delivered again";
    // A key code outside the virtual keys changes only the flags.
    Event lock(EventType::FlagsChanged);
    lock.setIntegerValue(EventField::KeyboardKeycode, 0xFFFF);
    lock.setFlags(EventFlag::AlphaShift);
    system.postObservedKey(lock);
    EXPECT_EQ(system.modifierFlags(), EventFlag::AlphaShift);
}

// The key observer is asked for what it was sent before each pointer or tablet event a device
// posts: a key it has not handed on yet goes with that event. Key events, events posted while
// routing and the observer's own work ask nothing.
TEST_F(EventSystemTest, TheKeyObserverIsReadBeforeEachPenEventSoThatKeysSentEarlierGoWithIt) {
    int reads = 0;
    Event shift(EventType::FlagsChanged);
    shift.setIntegerValue(EventField::KeyboardKeycode, KeyCode::Shift);
    shift.setFlags(modifierKeyFlags(KeyCode::Shift));
    system.setObservedKeyReader([&] {
        // The counter goes up on every read, but the key is handed on by the first one alone, like
        // a key that had been waiting.
        if (++reads == 1) system.postObservedKey(shift);  // sent before the pen came down
        // What the observer hands on reaches the monitors, which may move the pointer.
        system.post(mouse(EventType::MouseMoved, {1, 1}));
    });
    std::vector<Event> tapped;
    bool postFromTap = true;
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::ListenOnly, kPenMask,
                                [&](EventTapProxy, EventType t, Event& e) -> Event* {
                                    // The reader's own move passes this tap before the press does.
                                    // Recording it would take index 0, where the press is
                                    // expected.
                                    if (t == EventType::MouseMoved) return &e;
                                    // Stored before the nested post, so the press keeps index 0
                                    // and the drag follows it even if the drag is routed at once.
                                    tapped.push_back(e);
                                    // The exchange clears the flag before posting. Without that,
                                    // the nested drag would come back to this callback and post
                                    // another drag, without end.
                                    if (std::exchange(postFromTap, false)) system.post(mouse(EventType::LeftMouseDragged, {6, 6}));
                                    return &e;
                                });

    system.post(Event::keyEvent(KeyCode::Space, true, 0));
    EXPECT_EQ(reads, 0) << "a key event asks nothing";
    system.post(mouse(EventType::LeftMouseDown, {5, 5}));
    // The press caused the one read. Neither the reader's own move nor the nested drag caused
    // another; a reader asked again for its own posts would call itself endlessly.
    EXPECT_EQ(reads, 1) << "asked once, not for the drag posted while the press was routed";
    ASSERT_GE(tapped.size(), 2u);
    EXPECT_EQ(tapped[0].type(), EventType::LeftMouseDown);
    EXPECT_EQ(tapped[0].flags() & EventFlag::ShortcutModifiers, EventFlag::Shift) << "the key sent first goes with the press";
    EXPECT_EQ(tapped[1].flags() & EventFlag::ShortcutModifiers, EventFlag::Shift);

    system.setObservedKeyReader(nullptr);
    system.post(mouse(EventType::LeftMouseUp, {7, 7}));
    EXPECT_EQ(reads, 1);
    // Shift is still carried with no reader set: it is part of the kept key state, and no release
    // of it was ever observed.
    EXPECT_EQ(tapped.back().flags() & EventFlag::ShortcutModifiers, EventFlag::Shift);
}

// The pointer moved by a mouse the program does not read becomes the mouse location and reaches
// the global monitors as a move with the keys held, and nothing else; while the devices' own
// pointer is busy (a held button, a moment after its last event) or where the pointer already is,
// it changes nothing.
TEST_F(EventSystemTest, AnObservedPointerMovesTheMouseLocationForTheGlobalMonitorsOnly) {
    int tapped = 0;
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::ListenOnly, ~EventMask{0},
                                [&](EventTapProxy, EventType, Event& e) -> Event* {
                                    ++tapped;
                                    return &e;
                                });
    std::vector<Event> monitored;
    system.addGlobalMonitor(kPenMask, [&](const Event& e) { monitored.push_back(e); });
    Event shift(EventType::FlagsChanged);
    shift.setIntegerValue(EventField::KeyboardKeycode, KeyCode::Shift);
    shift.setFlags(modifierKeyFlags(KeyCode::Shift));
    system.postObservedKey(shift);

    system.postObservedPointer({300, 200});
    // The Shift event is not counted, since the pen mask of this monitor leaves it out.
    ASSERT_EQ(monitored.size(), 1u);
    EXPECT_EQ(monitored[0].type(), EventType::MouseMoved);
    EXPECT_EQ(monitored[0].location(), Point(300, 200));
    EXPECT_EQ(monitored[0].flags() & EventFlag::ShortcutModifiers, EventFlag::Shift);
    EXPECT_EQ(system.mouseLocation(), Point(300, 200));
    system.postObservedPointer({300, 200});  // where it is
    EXPECT_EQ(monitored.size(), 1u);
    // Checked before any pen event is posted, because those do reach the tap.
    EXPECT_EQ(tapped, 0);
    EXPECT_TRUE(sim->received().empty()) << "delivered to an application";

    // The pen down and moving: the window system's pointer shows its moves late.
    system.post(mouse(EventType::LeftMouseDown, {500, 500}));
    // A full second is far beyond the quiet time, so it is the held button alone that keeps the
    // next observed place from being followed.
    clock.advance(1.0);
    system.postObservedPointer({480, 490});
    system.post(mouse(EventType::LeftMouseUp, {510, 500}));
    system.postObservedPointer({505, 500});
    // Counted from the release at 0: the place seen at 0 and at 0.2 is too early, and the step of
    // 0.06 brings the time to 0.26, just past the quarter second.
    clock.advance(0.2);
    system.postObservedPointer({505, 500});
    // The pen's own press and release have reached the monitor too. Dropping them leaves the count
    // below to the observed move alone.
    monitored.clear();
    EXPECT_EQ(system.mouseLocation(), Point(510, 500));
    clock.advance(0.06);  // a quarter second after the pen's last event
    system.postObservedPointer({505, 500});
    // A place seen too soon is followed once the quiet time is over, so the clock step may already
    // have produced this move. The call above then repeats the current place and adds nothing; one
    // move is right either way.
    ASSERT_EQ(monitored.size(), 1u);
    EXPECT_EQ(system.mouseLocation(), Point(505, 500));

    // The pen comes down elsewhere: a tap sees the pointer where the pen is, not where it was seen.
    std::optional<Point> seenByTap;
    auto pen = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default,
                                eventMaskBit(EventType::LeftMouseDown), [&](EventTapProxy, EventType, Event& e) -> Event* {
                                    // Read from inside the callback, while the press is still on
                                    // its way: the location must already be the press's own, not
                                    // the (505, 500) observed before.
                                    seenByTap = system.mouseLocation();
                                    return &e;
                                });
    system.post(mouse(EventType::LeftMouseDown, {900, 100}));
    EXPECT_EQ(seenByTap, Point(900, 100));
}

// Posting from another thread must only queue the event. Callbacks and delivery belong to the main
// thread, which takes the events in the order they were posted.
TEST_F(EventSystemTest, EventsPostedFromAnotherThreadGoInOnTheMainLoopInOrder) {
    std::vector<EventType> seenOnMain;
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                [&](EventTapProxy, EventType type, Event& e) -> Event* {
                                    EXPECT_TRUE(isMainThread());
                                    seenOnMain.push_back(type);
                                    return &e;
                                });
    std::thread device([&] {
        system.post(mouse(EventType::LeftMouseDown, {1, 1}));
        system.post(mouse(EventType::LeftMouseDragged, {2, 2}));
        system.post(mouse(EventType::LeftMouseUp, {3, 3}));
    });
    // Joining first means that all three posts are done and that the test reads the results
    // without the worker running beside it.
    device.join();
    // Still empty although posting has finished: the worker delivered nothing itself, and the main
    // loop has not run yet.
    EXPECT_TRUE(sim->received().empty());
    RunLoop::runUntilIdle();
    EXPECT_EQ(seenOnMain, (std::vector{EventType::LeftMouseDown, EventType::LeftMouseDragged, EventType::LeftMouseUp}));
    EXPECT_EQ(sim->received().size(), 3u);
}

// The mouse moved right after the pen and then left at rest (the desktop's pointer says nothing
// more while it rests): the place seen too soon is followed once the devices have been quiet a
// quarter second, and not when the pen moved again meanwhile (its own moves show late).
TEST_F(EventSystemTest, AnObservedPointerSeenTooSoonAfterThePenIsFollowedOnceThePenRests) {
    std::vector<Point> monitored;
    system.addGlobalMonitor(kPenMask, [&](const Event& e) { monitored.push_back(e.location()); });
    system.post(mouse(EventType::LeftMouseDown, {500, 500}));
    system.post(mouse(EventType::LeftMouseUp, {510, 500}));
    monitored.clear();
    clock.advance(0.05);
    system.postObservedPointer({700, 300});  // the mouse, moved on at once
    EXPECT_TRUE(monitored.empty());
    // The time since the release is now 0.05 + 0.25 = 0.30. Nothing is posted here, so the move
    // below comes from the clock passing the quarter second.
    clock.advance(0.25);
    EXPECT_EQ(monitored, (std::vector{Point(700, 300)}));
    EXPECT_EQ(system.mouseLocation(), Point(700, 300));

    system.post(mouse(EventType::MouseMoved, {520, 500}));
    monitored.clear();
    system.postObservedPointer({515, 500});  // the pen's move before this one, shown late
    clock.advance(0.1);
    // This move makes the waiting (515, 500) out of date. It has to be discarded, not just put off
    // for another quarter second.
    system.post(mouse(EventType::MouseMoved, {530, 500}));
    // Removes the pen's own move, so that anything recorded afterwards can only be the old place
    // being followed.
    monitored.clear();
    clock.advance(0.5);
    EXPECT_TRUE(monitored.empty()) << "a place older than the pen's last move was followed";
    EXPECT_EQ(system.mouseLocation(), Point(530, 500));
}

// A backend whose sink lives on after it: what the applications got before and at its stop.
class KeptSinkBackend final : public InputBackend {
public:
    // The sink is held by reference and must outlive the backend. That lets the test read what was
    // delivered after the system has let go of the backend.
    explicit KeptSinkBackend(std::vector<Event>& sink) : sink_(sink) {}
    std::string_view name() const override { return "kept"; }
    void start(EventSystem&) override {}
    void stop() override { stopped_ = true; }
    void deliver(const Event& event) override {
        // Fixes the order at the end of a backend: the release of a held button has to be
        // delivered before stop() is called.
        EXPECT_FALSE(stopped_) << "delivered after its stop";
        sink_.push_back(event);
    }

private:
    std::vector<Event>& sink_;
    bool stopped_ = false;
};

// However the road ends while the applications hold the pen's button (the backend replaced or
// removed, the program ending), they get its release where the stroke left the pointer, once, with
// the press's tablet fields and no pressure, and no tap sees it. A stroke that ended, a press the
// program itself got, and a tap that swallowed the press leave nothing to release.
TEST_F(EventSystemTest, ButtonsTheApplicationsHoldAreReleasedWhenTheRoadEnds) {
    enum class End { backendReplaced, backendRemoved, releasedDirectly };
    enum class Stroke { underWay, ended, pressSwallowed, pressToTheProgram };
    struct Case {
        const char* name;
        End end;
        Stroke stroke;
        // Whether a release is expected. It is true just for strokes still under way, whichever of
        // the three ends follows.
        bool released;
    };
    const Case cases[] = {
        {"replaced mid-stroke", End::backendReplaced, Stroke::underWay, true},
        {"removed mid-stroke", End::backendRemoved, Stroke::underWay, true},
        {"program ends mid-stroke", End::releasedDirectly, Stroke::underWay, true},
        {"stroke ended", End::backendRemoved, Stroke::ended, false},
        {"press swallowed by a tap", End::backendRemoved, Stroke::pressSwallowed, false},
        {"press to this program", End::backendRemoved, Stroke::pressToTheProgram, false},
    };
    std::vector<Event> sink;  // outlives every backend that delivers to it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run on one system, so each starts from a reset and then installs its own
        // backend and tap.
        system.reset();
        sink.clear();
        system.setBackend(std::make_unique<KeptSinkBackend>(sink));
        int tapped = 0;
        auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                    [&](EventTapProxy, EventType type, Event& e) -> Event* {
                                        ++tapped;
                                        return c.stroke == Stroke::pressSwallowed && type == EventType::LeftMouseDown
                                                   ? nullptr
                                                   : &e;
                                    });
        if (c.stroke == Stroke::pressToTheProgram) system.setProgramTargetTest([](const Event&) { return true; });
        Event press = mouse(EventType::LeftMouseDown, {10, 10});
        press.setIntegerValue(EventField::MouseSubtype, static_cast<std::int64_t>(MouseSubtype::TabletPoint));
        press.setIntegerValue(EventField::TabletDeviceID, 7);
        // A pressure other than zero, so that the zero expected in the release shows it was
        // cleared, while the device ID 7 must be carried over.
        press.setDoubleValue(EventField::MousePressure, 0.6);
        system.post(press);
        // Copied from the press to keep its tablet fields. The new place (40, 25) is where the
        // release is expected, not the press's (10, 10).
        Event drag = press;
        drag.setType(EventType::LeftMouseDragged);
        drag.setLocation({40, 25});
        system.post(drag);
        if (c.stroke == Stroke::ended) system.post(mouse(EventType::LeftMouseUp, {40, 25}));
        // Both counts are taken right before the end because the strokes leave different totals.
        // Under way, the sink holds press and drag, so 2 must become 3; a finished stroke has 3
        // and must stay at 3.
        const int tappedBefore = tapped;
        const std::size_t before = sink.size();
        // Replacing and removing take the backend away, and the release has to come as part of
        // that. The direct call leaves the backend in place.
        switch (c.end) {
        case End::backendReplaced: system.setBackend(std::make_unique<SimulatedInputBackend>()); break;
        case End::backendRemoved: system.setBackend(nullptr); break;
        case End::releasedDirectly: system.releaseButtonsHeldByApplications(); break;
        }
        EXPECT_EQ(tapped, tappedBefore) << "a tap saw the release";
        EXPECT_EQ(system.buttonsHeldByApplications(), 0u);
        // This has to stop the test on failure, since back() on an empty sink would be undefined.
        ASSERT_EQ(sink.size(), before + (c.released ? 1 : 0));
        if (!c.released) continue;
        // A reference into the vector, good only while the sink does not grow, so all reads of it
        // come before the next release call.
        const Event& up = sink.back();
        EXPECT_EQ(up.type(), EventType::LeftMouseUp);
        EXPECT_EQ(up.location(), Point(40, 25));
        EXPECT_EQ(up.integerValue(EventField::MouseSubtype), static_cast<std::int64_t>(MouseSubtype::TabletPoint));
        EXPECT_EQ(up.integerValue(EventField::TabletDeviceID), 7);
        EXPECT_EQ(up.doubleValue(EventField::MousePressure), 0.0);
        // Released once: a later end finds nothing held.
        system.releaseButtonsHeldByApplications();
        EXPECT_EQ(sink.size(), before + 1);
    }
}

}  // namespace
