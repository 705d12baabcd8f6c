/*
 * Shortcuts are fired through a simulated keyboard, and the effect on settings, presets, panel and
 * recorder is checked. A key event passes through the shortcut component to the handler that the
 * manager registered. Some handlers go on to a reader queue and come back through the main queue,
 * so the fixture has one helper that only presses and one that also waits for that work. Saved
 * settings are checked by loading a second store from the same defaults. The fixture gives each
 * name a combination of its own before the handlers are registered, so one press reaches one
 * action.
 */
#include "preferences/ShortcutsManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/OverlayBridge.h"
#include "app/OverlayViewControllerFixture.h"
#include "panel/main/V4PanelWindowController.h"
#include "platform/DispatchQueue.h"
#include "platform/Semaphore.h"
#include "platform/UserDefaults.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/ShortcutRecorder.h"
#include "platform/ui/Window.h"
#include "presets/PresetListEntry.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "preferences/ShortcutNames.h"
#include "preferences/V4PrefsShortcutsView.h"
#include "support/UIActions.h"

namespace nw {
namespace {

namespace name = shortcut_name;
// Option (0x80000) together with Command (0x100000).
constexpr platform::EventFlags kOptionCommand = 0x180000;

// A panel window controller that only remembers the states it was asked for.
class FakePanel final : public platform::WindowController, public HideablePanel {
public:
    // The base class wants a window, so it gets a small one that is not shown here.
    FakePanel() : platform::WindowController(std::make_shared<platform::Window>(platform::Rect{0, 0, 100, 100}, 0)) {}
    PanelState panelState() const override { return state; }
    PanelState lastDockSide() const override { return dockSide; }
    void setPanelState(PanelState s) override { state = s; }
    PanelState state = PanelState::floating;
    // Set by the test alone; setPanelState leaves it as it is. A case can therefore pair any state
    // with any last side.
    PanelState dockSide = PanelState::floating;
};

// A recordings folder of its own for each test.
struct TempRecordings {
    // The process id keeps test programs that run at the same time apart. The folder is emptied
    // first in case an earlier process with the same id left recordings behind, which a replay
    // could otherwise pick up.
    TempRecordings() {
        folder = std::filesystem::temp_directory_path() / ("nw-shortcuts-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~TempRecordings() {
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

// Builds one stroke with three samples, the number the stamp test counts back. The name follows
// the mode, so a stroke recording and a session recording do not share one.
RecordedSession recording(RecordMode mode) {
    RecordedSession s;
    s.mode = mode;
    s.name = mode == RecordMode::session ? "session_test" : "stroke_test";
    RecordedStroke stroke;
    for (int i = 0; i < 3; ++i) stroke.samples.push_back({100.0 + i, 100, 100.0 + i, 100, 0.5, 0, 0, i ? 5.0 : 0.0});
    s.strokes.push_back(stroke);
    return s;
}

class ShortcutsManagerTest : public test::OverlayControllerFixture {
protected:
    ShortcutsManagerTest() {
        load();
        // The preset shortcuts step through this manager's list by way of the coordinator.
        coordinator->setPresetManager(&presets);
        // Every name gets a combination of its own: key codes 20, 21, ... with Option + Command.
        for (std::size_t i = 0; i < name::all.size(); ++i)
            shortcuts.setCombination(name::all[i], static_cast<std::uint16_t>(20 + i), kOptionCommand);
        manager.registerAllShortcuts();
    }

    // Press and release the name's combination through the simulated keyboard.
    void press(std::string_view shortcut) {
        // The name must have a combination at this moment, because the optional is dereferenced
        // without a check. Asking the component each time lets a test press a combination it
        // recorded only a moment ago.
        const auto combo = *shortcuts.combination(shortcut);
        sim->postKey(combo.keyCode, true, combo.modifiers);
        sim->postKey(combo.keyCode, false, combo.modifiers);
        // Only the main queue is drained. A recording may still be waiting to be read when this
        // returns, which the tests of the reader queue rely on.
        platform::MainQueue::drain();
    }
    void fire(std::string_view shortcut) {
        press(shortcut);
        // A replay reads its recording off the main thread: let the read end and hand it back.
        RecordingEngine::readerQueue().sync([] {});
        // The order matters: the sync returns after a read queued ahead of it, and that read hands
        // its result to the main queue. Without this second drain the result would still be
        // waiting there.
        platform::MainQueue::drain();
    }

    // The settings as a fresh start would load them.
    const SettingsStore& stored() {
        // Replaces the store of the previous call, so a reference kept from an earlier call is no
        // longer valid.
        reloaded = std::make_unique<SettingsStore>();
        reloaded->loadPersistedSettings();
        return *reloaded;
    }

    // Valid only while the controller exists; some tests reset it to take the overlay away.
    OverlayView& view() { return controller->overlayView(); }

    // Keeps the store returned by stored() alive after that call ends.
    std::unique_ptr<SettingsStore> reloaded;
    TempRecordings recordings;
    PresetManager presets{&platform::UserDefaults::standard()};
    platform::Shortcuts shortcuts{system, platform::UserDefaults::standard()};
    // Declared last because it is given the shortcut component above it. It is therefore destroyed
    // before that component.
    ShortcutsManager manager{*coordinator, recorder, shortcuts};
};

// Every action, fired as a key-up; `check` runs on the live store and, for the actions that save,
// on the store a fresh start loads.
TEST_F(ShortcutsManagerTest, EveryActionChangesWhatItOwnsAndSavesTheSettings) {
    using Store = SettingsStore;
    // `before` puts the settings where the action has something to change, and `check` describes
    // the state after one release. The check takes a const store so that it can run on the live
    // one and on the reloaded one alike.
    struct Case {
        std::string_view shortcut;
        std::function<void(Store&)> before;
        std::function<void(const Store&)> check;
    };
    // Returns a check for one tool. The tool is captured by value, because the returned function
    // outlives this call.
    auto ruler = [](RulersToolType t) { return [t](const Store& s) {
        EXPECT_TRUE(s.rulersEnabled());
        EXPECT_EQ(s.rulersToolType(), t);
        EXPECT_FALSE(s.perspectiveEnabled());
    }; };
    auto perspective = [](PerspectiveToolType t) { return [t](const Store& s) {
        EXPECT_TRUE(s.perspectiveEnabled());
        EXPECT_EQ(s.perspectiveToolType(), t);
        EXPECT_FALSE(s.rulersEnabled());
    }; };
    // The ruler cases start with perspective on and the perspective cases with rulers on, so each
    // check also shows that the other side was switched off.
    auto perspectiveOn = [](Store& s) { s.setPerspectiveEnabled(true); };
    auto rulersOn = [](Store& s) { s.setRulersEnabled(true); };
    // The rows share one store that is not reset between them. Neighbouring ruler and perspective
    // rows choose different tools, since firing the tool already in use would switch it off.
    const Case cases[] = {
        {name::togglePower, [](Store& s) { s.setPowerEnabled(false); }, [](const Store& s) { EXPECT_TRUE(s.powerEnabled()); }},
        {name::toggleInstantRuler, perspectiveOn, ruler(RulersToolType::Instant)},
        {name::toggleVanishingPointRuler, perspectiveOn, ruler(RulersToolType::OnePoint)},
        {name::toggleLinearRuler, perspectiveOn, ruler(RulersToolType::TwoPoint)},
        {name::toggleBendyRuler, perspectiveOn, ruler(RulersToolType::Bendy)},
        {name::toggleCircularRuler, perspectiveOn, ruler(RulersToolType::Circular)},
        {name::togglePreciseAngles, rulersOn, perspective(PerspectiveToolType::PreciseAngles)},
        {name::toggleVanishingPoint1, rulersOn, perspective(PerspectiveToolType::OnePoint)},
        {name::toggleVanishingPoint2, rulersOn, perspective(PerspectiveToolType::TwoPoint)},
        {name::toggleVanishingPoint3, rulersOn, perspective(PerspectiveToolType::ThreePoint)},
        {name::toggleVanishingPoint4, rulersOn, perspective(PerspectiveToolType::FourPoint)},
        {name::toggleFrame, [](Store& s) { s.setFrameEnabled(true); }, [](const Store& s) { EXPECT_FALSE(s.frameEnabled()); }},
        {name::toggleGrid, [](Store&) {}, [](const Store& s) { EXPECT_TRUE(s.gridEnabled()); }},
        {name::toggleHelperLines, [](Store&) {}, [](const Store& s) { EXPECT_TRUE(s.showHelperLines()); }},
        {name::toggleGridSnap,
         [](Store& s) {
             s.setRulersEnabled(true);
             s.setPerspectiveEnabled(false);
             SmoothingSlotConfiguration c;
             // Different algorithms and slider values let the check tell a slot that was only
             // switched off from one that was reset or replaced.
             c.positionSlots = {SlotAssignment{FilterAlgorithmID::pull, 0.5, true},
                                SlotAssignment{FilterAlgorithmID::oneEuro, 0.2, true},
                                SlotAssignment{FilterAlgorithmID::pull, 0.7, true}};
             c.pressureSlot = SlotAssignment{FilterAlgorithmID::pull, 0.3, true};
             s.setV4SmoothingSlots(c);
         },
         [](const Store& s) {
             EXPECT_TRUE(s.gridSnapEnabled());
             EXPECT_FALSE(s.rulersEnabled());
             // ASSERT leaves just this lambda when it fails, which is enough to keep the lines
             // below from dereferencing an empty optional.
             ASSERT_TRUE(s.v4SmoothingSlots());
             const auto& c = *s.v4SmoothingSlots();
             ASSERT_EQ(c.positionSlots.size(), 3u);
             // Grid snap switches off the position slots but keeps their setup, such as 0.7 in the
             // third. The pressure slot stays on.
             for (const auto& slot : c.positionSlots) EXPECT_FALSE(slot.enabled);
             EXPECT_EQ(c.positionSlots[0].algorithmID, FilterAlgorithmID::pull);
             EXPECT_DOUBLE_EQ(c.positionSlots[2].sliderValue, 0.7);
             ASSERT_TRUE(c.pressureSlot);
             EXPECT_TRUE(c.pressureSlot->enabled);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shortcut));
        c.before(*settings);
        // Saves the starting state first. The reloaded store can then show the new value only if
        // the action itself saved it.
        settings->savePersistedSettings();
        fire(c.shortcut);
        c.check(*settings);
        c.check(stored());
    }
    // The power reached the tap and the proxy gate.
    EXPECT_TRUE(overlay_bridge::eventTapEnabled(*controller));
    EXPECT_TRUE(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled));
}

TEST_F(ShortcutsManagerTest, RulerAndPerspectiveShortcutsSelectSwitchOffAndNeverLeaveBothOn) {
    fire(name::toggleLinearRuler);
    EXPECT_TRUE(settings->rulersEnabled());
    fire(name::toggleLinearRuler);  // the same tool again: off, still selected
    EXPECT_FALSE(settings->rulersEnabled());
    EXPECT_EQ(settings->rulersToolType(), RulersToolType::TwoPoint);
    fire(name::toggleLinearRuler);
    fire(name::toggleInstantRuler);  // another tool: stays on
    EXPECT_TRUE(settings->rulersEnabled());
    EXPECT_EQ(settings->rulersToolType(), RulersToolType::Instant);
    fire(name::togglePreciseAngles);
    EXPECT_TRUE(settings->perspectiveEnabled());
    EXPECT_FALSE(settings->rulersEnabled());
    // Switching perspective off does not bring back the ruler it displaced, so both end up off.
    fire(name::togglePreciseAngles);
    EXPECT_FALSE(settings->perspectiveEnabled());
    EXPECT_FALSE(settings->rulersEnabled());
    EXPECT_FALSE(stored().perspectiveEnabled());
}

TEST_F(ShortcutsManagerTest, PowerWithoutOverlayStillTogglesAndSavesButLeavesTheGateAlone) {
    // The gate is shared by the whole process, so the test sets it to a known value. Power goes
    // from on to off below, and a gate that still followed it would read false.
    ProxyGateState::shared().setFlag(&ProxyGateState::tapEnabled, true);
    controller.reset();
    settings->setPowerEnabled(true);
    fire(name::togglePower);
    EXPECT_FALSE(settings->powerEnabled());
    EXPECT_FALSE(stored().powerEnabled());
    EXPECT_TRUE(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled));
}

TEST_F(ShortcutsManagerTest, GridSnapWithoutSlotsOnlyTurnsRulersOffAndSwitchingItOffRestoresNothing) {
    settings->setRulersEnabled(true);
    fire(name::toggleGridSnap);
    EXPECT_FALSE(settings->rulersEnabled());
    // With no slots configured, grid snap must not create a configuration just to switch it off.
    EXPECT_FALSE(settings->v4SmoothingSlots());
    fire(name::toggleGridSnap);
    EXPECT_FALSE(settings->gridSnapEnabled());
    EXPECT_FALSE(settings->rulersEnabled());
}

TEST_F(ShortcutsManagerTest, PresetShortcutsStepThroughTheList) {
    // Both presets capture a fresh store, so they differ in id and title only. That is why the
    // checks below compare ids.
    auto preset = [](const char* title) {
        SettingsStore scratch;
        return PresetDataSnapshot{platform::Uuid::random(), title, PresetSnapshot::capturePresetSnapshot(scratch)};
    };
    const auto a = preset("A"), b = preset("B");
    // Stops the test if the list was not saved, since the lines below dereference the active
    // preset.
    ASSERT_TRUE(presets.saveEntries({PresetListEntry::preset(a), PresetListEntry::preset(b)}));
    fire(name::presetUp);  // nothing active: the previous is the last
    EXPECT_EQ(presets.lastActivePresetSnapshot()->id, b.id);
    fire(name::presetDown);  // from the last round to the first
    EXPECT_EQ(presets.lastActivePresetSnapshot()->id, a.id);
}

TEST_F(ShortcutsManagerTest, HidingCyclesThePanelStates) {
    // Nothing here passes the panel to the manager: creating it is enough for the shortcut to
    // reach it.
    auto panel = std::make_shared<FakePanel>();
    // A collapsed panel goes back to the side it was last docked on. When that side is floating,
    // as in the last row, it opens docked on the right.
    const struct {
        PanelState from, dockSide, to;
    } cases[] = {
        {PanelState::floating, PanelState::floating, PanelState::minimized},
        {PanelState::minimized, PanelState::floating, PanelState::floating},
        {PanelState::dockedLeft, PanelState::dockedLeft, PanelState::collapsed},
        {PanelState::dockedRight, PanelState::dockedRight, PanelState::collapsed},
        {PanelState::collapsed, PanelState::dockedLeft, PanelState::dockedLeft},
        {PanelState::collapsed, PanelState::floating, PanelState::dockedRight},
    };
    for (const auto& c : cases) {
        panel->state = c.from;
        panel->dockSide = c.dockSide;
        fire(name::toggleHiding);
        EXPECT_EQ(panel->state, c.to) << rawValue(c.from) << " " << rawValue(c.dockSide);
    }
}

// The program's own panel controller answers the hide shortcut: each release moves the real panel
// one step through its states, and the panel keeps the settings it owns up to date.
TEST_F(ShortcutsManagerTest, HidingCyclesTheRealPanelThroughItsStates) {
    auto panel = std::make_unique<V4PanelWindowController>(settings.get(), &platform::UserDefaults::standard());
    panel->showWindow();
    // The first drain runs what is queued, the clock step lets timed work come due, and the second
    // drain runs what that work queued in turn.
    auto settle = [&] {
        platform::MainQueue::drain();
        clock.advance(1.0);
        platform::MainQueue::drain();
    };
    settle();
    const struct {
        // The rows come in pairs and their order matters: a row without a start goes on from the
        // state the row before it left. Docked left, for example, collapses and then returns to
        // docked left.
        std::optional<PanelState> start;  // set on the panel first, when given
        PanelState after;
        bool minimized;
        // 0 while the panel floats or is minimized, 1 for left and 2 for right. The value stays
        // while the panel is collapsed.
        std::int64_t dockedSide;
    } steps[] = {
        {PanelState::floating, PanelState::minimized, true, 0},
        {std::nullopt, PanelState::floating, false, 0},
        {PanelState::dockedLeft, PanelState::collapsed, false, 1},
        {std::nullopt, PanelState::dockedLeft, false, 1},
        {PanelState::dockedRight, PanelState::collapsed, false, 2},
        {std::nullopt, PanelState::dockedRight, false, 2},
    };
    for (const auto& step : steps) {
        if (step.start) panel->setPanelState(*step.start);
        // Lets the chosen start state take full effect, so that the shortcut does not act in the
        // middle of a change.
        settle();
        fire(name::toggleHiding);
        settle();
        EXPECT_EQ(panel->panelState(), step.after) << rawValue(step.after);
        EXPECT_EQ(settings->v4PanelMinimized(), step.minimized) << rawValue(step.after);
        EXPECT_EQ(settings->v4DockedSideRaw(), step.dockedSide) << rawValue(step.after);
    }
}

TEST_F(ShortcutsManagerTest, ARegisteredNameRunsOneActionPerReleaseAfterRepeatedRegistration) {
    // A second handler for the same name would switch the frame on and straight off again, and the
    // last check would fail.
    manager.registerAllShortcuts();  // the older bar registers again each time it is shown
    // Posts the events one by one instead of calling press(), to look at the setting between press
    // and release.
    const auto combo = *shortcuts.combination(name::toggleFrame);
    sim->postKey(combo.keyCode, true, combo.modifiers);
    sim->postKey(combo.keyCode, true, combo.modifiers, true);  // auto-repeat
    EXPECT_FALSE(settings->frameEnabled());                    // nothing before the release
    sim->postKey(combo.keyCode, false, combo.modifiers);
    // No queue is drained before this check, so the action has to run within the release event
    // itself.
    EXPECT_TRUE(settings->frameEnabled());
}

TEST_F(ShortcutsManagerTest, RecordingShortcutsStartStopAndEitherNameStopsTheOther) {
    fire(name::recordSession);
    EXPECT_TRUE(recorder.isRecording);
    EXPECT_EQ(recorder.recordMode, RecordMode::session);
    fire(name::disarmRecording);  // leaves a recording alone
    EXPECT_TRUE(recorder.isRecording);
    fire(name::recordStrokes);  // stops the session recording, starts nothing
    EXPECT_FALSE(recorder.isRecording);
    // With nothing running, the same name now starts a recording. Going from a session to a stroke
    // recording thus takes two releases.
    fire(name::recordStrokes);
    EXPECT_TRUE(recorder.isRecording);
    EXPECT_EQ(recorder.recordMode, RecordMode::stroke);
}

TEST_F(ShortcutsManagerTest, ReplayAndStampShortcutsArmAndDisarm) {
    fire(name::replayStrokes);  // no recording: nothing
    EXPECT_FALSE(recorder.stampArmed);
    // Written straight to the recordings folder, as if recorded earlier, so the next release finds
    // something to arm.
    RecordingEngine::writeSession(recording(RecordMode::stroke));
    fire(name::replayStrokes);
    EXPECT_TRUE(recorder.stampArmed);
    ASSERT_TRUE(recorder.replaySession);
    EXPECT_EQ(recorder.replaySession->mode, RecordMode::stroke);
    fire(name::replayStrokes);  // armed: disarms
    EXPECT_FALSE(recorder.stampArmed);
    EXPECT_FALSE(recorder.replaySession);

    // The stroke recording written above does not count here: this shortcut looks for a session
    // recording.
    fire(name::replaySession);  // no session recording yet
    EXPECT_FALSE(recorder.replaySession);
    RecordingEngine::writeSession(recording(RecordMode::session));
    // Without a tap the view cannot post events. The replay must then give up completely, leaving
    // neither the injecting mark nor the session set, or the next release would be taken as a
    // stop.
    view().eventTap.reset();
    fire(name::replaySession);  // the overlay has no way to post: nothing stays held
    EXPECT_FALSE(view().stampInjecting);
    EXPECT_FALSE(recorder.replaySession);
    ASSERT_TRUE(controller->eventTap);
    // Gives the view a way to post again, taken from the controller's own tap.
    view().eventTap = controller->eventTap->proxy();
    fire(name::replaySession);
    EXPECT_TRUE(view().stampInjecting);
    ASSERT_TRUE(recorder.replaySession);
    // A session replay plays at once and is marked on the view; arming belongs to the stamp only.
    EXPECT_FALSE(recorder.stampArmed);
    fire(name::replaySession);  // a running replay stops
    EXPECT_FALSE(view().stampInjecting);
    EXPECT_FALSE(recorder.replaySession);
    fire(name::replayStrokes);
    // Set by hand so that disarming has a hover point to clear.
    view().stampHoverPoint = platform::Point{5, 5};
    fire(name::disarmRecording);
    EXPECT_FALSE(recorder.stampArmed);
    EXPECT_FALSE(view().stampHoverPoint);
}

// While a recording runs the recorder takes no session to replay: the replay shortcut then plays
// nothing, neither the newest recording nor one the recorder still holds from before.
TEST_F(ShortcutsManagerTest, TheReplayShortcutPlaysNothingWhileARecordingRuns) {
    RecordingEngine::writeSession(recording(RecordMode::session));
    RecordedSession older = recording(RecordMode::session);
    // The recorder holds this one but it is never written. Its name differs from the stored
    // "session_test", so the last check shows that the shortcut did not load the stored one in its
    // place.
    older.name = "older_session";
    recorder.replay(older);
    fire(name::recordSession);
    ASSERT_TRUE(recorder.isRecording);
    fire(name::replaySession);
    EXPECT_FALSE(view().stampInjecting);
    ASSERT_TRUE(recorder.replaySession);
    EXPECT_EQ(recorder.replaySession->name, "older_session");
}

// The newest stroke recording holds strokes without samples (a file from elsewhere): the stamp
// shortcut arms what they can place, and nothing when none has a sample.
TEST_F(ShortcutsManagerTest, TheStampShortcutArmsOnlySamplesToPlace) {
    RecordedSession stroke = recording(RecordMode::stroke);
    // The empty stroke goes first, so taking the first stroke without looking would arm nothing to
    // place. Of the two strokes, the one with three samples must remain.
    stroke.strokes.insert(stroke.strokes.begin(), RecordedStroke{});
    RecordingEngine::writeSession(stroke);
    fire(name::replayStrokes);
    ASSERT_TRUE(recorder.stampArmed);
    ASSERT_TRUE(recorder.replaySession);
    EXPECT_EQ(recorder.replaySession->strokes.size(), 1u);
    EXPECT_EQ(recorder.replaySession->strokes.front().samples.size(), 3u);
    // Needed before the second half: with the stamp still armed, the next release would only
    // disarm it, and the last checks would pass without the new recording being read.
    fire(name::disarmRecording);

    stroke.strokes = {RecordedStroke{}};
    RecordingEngine::writeSession(stroke);
    fire(name::replayStrokes);
    EXPECT_FALSE(recorder.stampArmed);
    EXPECT_FALSE(recorder.replaySession);
}

// The replay shortcuts read their recording off the main thread: the stamp is armed once the read
// is done, and a stop pressed meanwhile keeps the late read from arming anything.
TEST_F(ShortcutsManagerTest, ReplayShortcutsReadTheirRecordingOffTheMainThread) {
    RecordingEngine::writeSession(recording(RecordMode::stroke));
    platform::Semaphore gate;
    // Blocks the reader queue with a task that waits for the gate, so a read requested afterwards
    // stays queued behind it. The task refers to the local gate, so each hold must be followed by
    // a release before the test ends.
    const auto holdTheReader = [&] { RecordingEngine::readerQueue().async([&] { gate.wait(); }); };
    const auto letTheReaderGo = [&] {
        // The signal must come before the sync. The other way round, the sync would wait for a
        // task that is itself waiting for the signal.
        gate.signal();
        RecordingEngine::readerQueue().sync([] {});
        platform::MainQueue::drain();
    };
    holdTheReader();
    // Uses press(), not fire(): the sync inside fire() would wait forever on the held queue.
    press(name::replayStrokes);
    EXPECT_FALSE(recorder.stampArmed) << "armed before the recording was read";
    letTheReaderGo();
    EXPECT_TRUE(recorder.stampArmed);
    fire(name::disarmRecording);
    // The second half must start disarmed, or its replay shortcut would disarm the stamp and
    // request no read.
    ASSERT_FALSE(recorder.stampArmed);

    holdTheReader();
    press(name::replayStrokes);
    // The stop arrives while the read is still queued and nothing is armed yet, so it has to
    // cancel the pending request.
    press(name::disarmRecording);
    letTheReaderGo();
    EXPECT_FALSE(recorder.stampArmed) << "a read that ended after the stop armed the stamp";
    EXPECT_FALSE(recorder.replaySession);
}

TEST_F(ShortcutsManagerTest, ReplayActionsDoNothingWithoutTheOverlay) {
    RecordingEngine::writeSession(recording(RecordMode::stroke));
    // With both kinds of recording stored, the missing overlay is the only reason left for nothing
    // to be replayed.
    RecordingEngine::writeSession(recording(RecordMode::session));
    controller.reset();
    fire(name::replayStrokes);
    fire(name::replaySession);
    EXPECT_FALSE(recorder.replaySession);
    settings->setShowHelperLines(false);
    fire(name::toggleHelperLines);  // still toggles and saves
    EXPECT_TRUE(stored().showHelperLines());
}


// The Shortcuts tab over the same shortcut component: a combination recorded there acts on its
// next release with no restart, and a cleared name keeps its handler for the next combination.
TEST_F(ShortcutsManagerTest, TheShortcutsTabRecordsAndClearsCombinationsThatActAtOnce) {
    auto window = std::make_shared<platform::Window>(platform::Rect{100, 100, 640, 600}, platform::WindowStyle::titled);
    auto tab = std::make_shared<V4PrefsShortcutsView>(shortcuts);
    window->setContentView(tab);
    window->orderFront();
    window->layoutIfNeeded();
    for (auto shortcut : name::all) EXPECT_NE(tab->recorder(shortcut), nullptr) << shortcut;
    // Every recorder of a card starts at the same place, whatever its label's length.
    EXPECT_EQ(tab->recorder(name::togglePower)->convertPointToView({0, 0}, nullptr).x,
              tab->recorder(name::toggleHelperLines)->convertPointToView({0, 0}, nullptr).x);

    // Starts without a combination, so the check after typing proves that the recorder set one.
    shortcuts.clear(name::toggleGridSnap);
    // Hides the fixture's member of the same name: from here on `recorder` is the control in the
    // tab, not the object that holds recordings.
    auto* recorder = tab->recorder(name::toggleGridSnap);
    // The click makes the control start recording. The key then goes through the window, as real
    // input would, and not to the control directly.
    auto type = [&](std::uint16_t keyCode, platform::ModifierFlags flags) {
        test::click(*recorder, {20, recorder->bounds().midY()});
        window->sendEvent(platform::UIEvent::key(platform::UIEventType::keyDown, keyCode, "", flags));
    };
    constexpr std::uint16_t kG = 5, kDelete = 51;
    type(kG, platform::ModifierFlag::control | platform::ModifierFlag::option);
    ASSERT_TRUE(shortcuts.hasCombination(name::toggleGridSnap));
    EXPECT_EQ(recorder->displayedText(), shortcuts.combination(name::toggleGridSnap)->description());
    const bool before = settings->gridSnapEnabled();
    fire(name::toggleGridSnap);
    EXPECT_NE(settings->gridSnapEnabled(), before) << "the new combination acts on its first release";

    // Delete without modifiers clears the combination instead of being recorded as one. The
    // handler must stay registered.
    type(kDelete, 0);
    EXPECT_FALSE(shortcuts.hasCombination(name::toggleGridSnap));
    EXPECT_TRUE(shortcuts.hasHandlers(name::toggleGridSnap));
    type(kG, platform::ModifierFlag::command | platform::ModifierFlag::shift);
    fire(name::toggleGridSnap);
    // The setting has now been toggled twice, so it is back at its first value. A handler lost by
    // the clearing would have left it changed.
    EXPECT_EQ(settings->gridSnapEnabled(), before) << "recorded again, the same handler fires";
    // Writes a picture of the tab for people to look at; no check depends on it.
    window->grabImage().save(QStringLiteral(NW_BINARY_DIR "/prefs-shortcuts-recorded.png"));
}

}  // namespace
}  // namespace nw
