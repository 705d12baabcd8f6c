/*
 * Joins the settings store to the parts that act on it: the filter state, the overlay with its
 * guide tools, the preset library and the updater. Changes reach this code through hooks and
 * observers registered on the store; it pushes them on to the overlay and the filter chain, or
 * judges anew whether the pen is suspended in the application in front. Applying a preset fills
 * the settings first and then rebuilds filter state, rulers, perspective and frame position from
 * them. The overlay may be missing, so the methods that need it fetch it on entry and return
 * without it. The suspension functions are free functions that work on the shared coordinator and
 * on two function-local statics.
 */
#include "app/AppCoordinator.h"

#include <any>

#include "app/OverlayBridge.h"
#include "app/V4BetaChannelDelegate.h"
#include "app/V4UpdateWindowArbiter.h"
#include "engine/FilterTiming.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "overlay/VanishingPointRules.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Screen.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/ui/Updater.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::Point;
using platform::Rect;
using platform::UserDefaults;

using guides::storedRulerPoints;
using guides::storeRulerPoints;
using vanishing::addressedPoint;

// Built on first use and never deleted, so the hooks that capture its pointer stay valid until the
// process ends. The hooks are installed inside the initializer of the static; nothing run there
// may call shared() again, and updateAppSuspension does, so the hooks must not fire before this
// returns.
AppCoordinator& AppCoordinator::shared() {
    static AppCoordinator* coordinator = [] {
        auto* c = new AppCoordinator(SettingsStore::shared());
        c->installSettingsHooks();
        return c;
    }();
    return *coordinator;
}

// The arbiter and the delegate are made here, ahead of any updater, because updaterController()
// passes on their plain pointers.
AppCoordinator::AppCoordinator(SettingsStore& store) : settings(store) {
    updateWindowArbiter = std::make_unique<V4UpdateWindowArbiter>();
    betaChannelDelegate = std::make_unique<V4BetaChannelDelegate>(store.defaults());
}

AppCoordinator::~AppCoordinator() = default;

// Creates the updater on the first call and returns the same one afterwards. It receives raw
// pointers to the delegate and the arbiter, so both must live as long as the updater uses them.
// The null check takes no lock.
platform::StandardUpdaterController& AppCoordinator::updaterController() {
    if (!updater_)
        updater_ = std::make_unique<platform::StandardUpdaterController>(
            true, betaChannelDelegate.get(), updateWindowArbiter.get(), settings.defaults());
    return *updater_;
}

// Two of the hooks capture this coordinator, so it has to outlive the store's use of them. The
// suspension hook does not: it goes through shared(), whichever coordinator installed it.
void AppCoordinator::installSettingsHooks() {
    SettingsStore::Hooks hooks;
    hooks.syncEngine = [this](SettingsStore& store) { algorithmState.syncFromSettings(store); };
    hooks.applySettings = [this] { applySettings(); };
    hooks.updateAppSuspension = [] { updateAppSuspension(nullptr); };
    settings.setHooks(std::move(hooks));
    // The panel says where the pen is suspended: a change of the list or the mode is judged at
    // once, not at the next switch between applications.
    // Judged once the change is complete: loading assigns the mode and the list one after the
    // other, and a judgement between the two would spread a state neither stands for.
    if (&settings == &SettingsStore::shared() && !filterObserved_) {
        // A second call replaces the hooks but must not add the observers again. They are limited
        // to the shared store because rejudgeAppSuspension reads the shared coordinator's
        // settings, not those of this object.
        filterObserved_ = true;
        auto schedule = [] {
            // Being static, the flag is common to both copies of the lambda captured below. When
            // loading sets the mode and then the list, the first change queues a judgement and the
            // second returns early, so one judgement sees both new values.
            static bool pending = false;
            if (pending) return;
            pending = true;
            platform::MainQueue::async([] {
                // Cleared before judging, so that a change made during the judgement queues
                // another one instead of being lost.
                pending = false;
                rejudgeAppSuspension();
            });
        };
        settings.appChooserModeProperty().observe([schedule](const std::int64_t&, const std::int64_t&) { schedule(); });
        settings.appChooserBundleIDsProperty().observe(
            [schedule](const std::vector<std::string>&, const std::vector<std::string>&) { schedule(); });
    }
}

// A library set on this coordinator takes precedence over the shared one.
PresetManager& AppCoordinator::presets() { return presets_ ? *presets_ : PresetManager::shared(); }

void AppCoordinator::redrawOverlay() {
    if (auto o = overlay()) overlay_bridge::redraw(*o);
}

// ---- settings -------------------------------------------------------------------------------

void AppCoordinator::applySettings() {
    // Without an overlay nothing below runs: the filter chain keeps its configuration and the
    // older menu bar is not told.
    auto o = overlay();
    if (!o) return;
    // The guide tools' switches, magnets and precise angles, the display state (perspective wins
    // over rulers) and the stage parameters.
    overlay_bridge::pushSettings(*o, settings);
    overlay_bridge::redraw(*o);

    auto& chain = algorithmState.filterChain();
    // Smoothing slots are applied only if some are stored; otherwise the chain keeps those it has.
    // Modulation differs: with nothing stored it is set back to a default configuration.
    if (const auto& slotConfig = settings.v4SmoothingSlots()) chain.apply(*slotConfig);
    chain.setModulation(settings.v4ModulationConfig().value_or(ModulationConfiguration{}));
    chain.configurePressureMapping(settings.pressureMapEnabled(), settings.pressureMapType(),
                                   settings.linearMapBreakPoints(), settings.bezierMapBreakPoints(),
                                   settings.bezierMapHandles(), settings.graphMapValues());
    overlay_bridge::redraw(*o);
    // The older menu bar shows the same settings: it follows what was just saved.
    if (auto follower = storeFollower.lock()) follower->settingsDidChangeInStore();
}

// ---- application filter -----------------------------------------------------------------------

namespace {

// The application the filter last judged (not the program itself): a change of the list or the
// mode is judged against it, since the program is in front while its preferences are edited.
std::optional<platform::RunningApplication>& lastJudgedApplication() {
    static std::optional<platform::RunningApplication> app;
    return app;
}

// The identifier the pen is suspended for now; empty while it is not.
std::string& suspendedBundleID() {
    static std::string id;
    return id;
}

// A program's name or identifier as the defaults tool writes a string: quoted with its control
// characters escaped when it is more than a plain word (a desktop entry's Name= is anyone's text).
std::string printable(const std::string& text) { return platform::PropertyList(text).describe(); }

// Spreads the decision and logs each suspension and resumption with the program's identifier.
// `why` says what resumed the pen when no application did.
void decideAppSuspension(bool suspended, const std::string& bundleID, const std::string& name, SettingsStore& settings,
                         const char* why = "Strom aus") {
    // A reference to the static, so it still holds the previous identifier while the messages are
    // chosen and must be overwritten only after them. Going from one suspended program straight to
    // another logs just the new suspension; being suspended again in the same program logs
    // nothing. The state is passed on in either case.
    std::string& current = suspendedBundleID();
    if (suspended && current != bundleID)
        platform::Log::info("[AppFilter] Angehalten in " + printable(bundleID) + " (" +
                            printable(name) + ")");
    else if (!suspended && !current.empty())
        platform::Log::info("[AppFilter] Fortgesetzt" +
                            (bundleID.empty() ? " (" + std::string(why) + ")" : " in " + printable(bundleID)) +
                            ", zuvor angehalten in " + printable(current));
    current = suspended ? bundleID : std::string();
    setAppSuspension(suspended, name, settings);
}

// The application must have an identifier, since it is dereferenced unchecked; callers see to that
// before an application is remembered or judged. In mode 0 the list names the programs that
// suspend the pen, in any other mode those that do not. With the list {"krita"}, mode 0 suspends
// in krita alone and mode 1 everywhere but krita; an empty list in mode 1 suspends in every
// application judged.
void judgeApplication(const platform::RunningApplication& app, SettingsStore& settings) {
    const std::string& bundleID = *app.bundleIdentifier;
    const auto& list = settings.appChooserBundleIDs();
    const bool listed = std::find(list.begin(), list.end(), bundleID) != list.end();
    const bool suspended = settings.appChooserMode() == 0 ? listed : !listed;
    const std::string name = app.localizedName.empty() ? bundleID : app.localizedName;
    decideAppSuspension(suspended, bundleID, name, settings);
}

}  // namespace

// With a notification the application is taken from its payload, without one the workspace is
// asked for the frontmost. With the power off the pen is released before any lookup, and the last
// judged application stays remembered for when the power returns.
void updateAppSuspension(const platform::Notification* notification) {
    auto& settings = AppCoordinator::shared().settings;
    auto clear = [&] { decideAppSuspension(false, "", "", settings); };
    if (!settings.powerEnabled()) return clear();

    std::optional<platform::RunningApplication> app;
    if (notification) {
        if (const auto* object = notification->get<platform::UserInfoObject>(platform::Workspace::kApplicationKey))
            if (const auto* running = std::any_cast<platform::RunningApplication>(&object->value)) app = *running;
    } else {
        app = platform::Workspace::shared().frontmostApplication();
    }
    // A notification that carries no application, or one without an identifier, ends here too: an
    // unknown program never suspends the pen. The remembered application is dropped so that a
    // later change of the list is not judged against a program no longer in front.
    if (!app || !app->bundleIdentifier) {
        lastJudgedApplication().reset();
        return decideAppSuspension(false, "", "", settings, "Anwendung unbekannt");
    }
    const std::string& bundleID = *app->bundleIdentifier;

    const auto own = platform::Bundle::main().identifier;
    // Leaves both the current decision and the remembered application as they are, so bringing
    // this program to the front neither suspends nor resumes the pen. If the bundle has no
    // identifier the test is skipped.
    if (!own.empty() && own == bundleID) return;

    lastJudgedApplication() = app;
    judgeApplication(*app, settings);
}

// Judges the remembered application against the present list and mode. With the power off, or
// nothing remembered, the full path decides, which also covers releasing the pen.
void rejudgeAppSuspension() {
    auto& settings = AppCoordinator::shared().settings;
    if (settings.powerEnabled() && lastJudgedApplication()) return judgeApplication(*lastJudgedApplication(), settings);
    updateAppSuspension(nullptr);
}

// The decision is kept in the settings and in the gate flags, which have to change together. The
// flags are those of the shared coordinator, whichever store is passed in. The name is emptied on
// resumption, so it is only set while suspended.
void setAppSuspension(bool suspended, const std::string& appName, SettingsStore& settings) {
    settings.setV4AppSuspended(suspended);
    settings.setV4SuspendedAppName(suspended ? appName : "");
    AppCoordinator::shared().algorithmState.gateFlags.setAppSuspended(suspended);
}

// ---- active display ---------------------------------------------------------------------------

void AppCoordinator::updateActiveDisplay() {
    // Makes two independent repairs after displays have changed: first a chosen display that is
    // gone, then a frame that lies on no display. Each saves the settings only if it changed
    // something.
    if (!overlay()) return;
    const auto screens = platform::Screen::screens();
    // An identifier of 0 means no display is chosen and is left alone. A missing one becomes the
    // first screen that has a number, or 0 if none has.
    if (settings.frameActiveDisplayID() != 0) {
        std::vector<std::uint32_t> numbers;
        for (const auto& s : screens)
            if (auto n = s->displayNumber()) numbers.push_back(*n);
        if (std::find(numbers.begin(), numbers.end(), settings.frameActiveDisplayID()) == numbers.end()) {
            settings.setFrameActiveDisplayID(numbers.empty() ? 0 : numbers.front());
            settings.savePersistedSettings();
        }
    }
    const Rect frame(settings.frameBoundsOrigin(), settings.frameBoundsSize());
    for (const auto& s : screens) {
        const auto n = s->displayNumber();
        // Any overlap with one display is enough to keep the frame where it is, even if most of it
        // lies outside.
        if (n && frame.intersects(platform::Screen::displayBounds(*n))) return;
    }
    const Rect main = platform::Screen::displayBounds(platform::Screen::mainDisplayNumber());
    // With no usable main display there is nothing to centre on, so the stored origin is kept.
    if (main.isEmpty()) return;
    const auto size = settings.frameBoundsSize();
    // Centres the frame and keeps its size: an 800 by 600 frame on a 1920 by 1080 display at the
    // origin goes to (960 - 400, 540 - 300) = (560, 240).
    settings.setFrameBoundsOrigin(Point(main.midX() - size.width / 2, main.midY() - size.height / 2));
    settings.savePersistedSettings();
}

// Answers false when there are no screens at all, which makes every stored ruler or perspective
// layout count as invalid.
bool isPointOnAnyScreen(Point point) {
    for (const auto& s : platform::Screen::screens())
        if (s->frame().contains(point)) return true;
    return false;
}

// ---- presets --------------------------------------------------------------------------------

void AppCoordinator::applyPreset(const platform::Uuid& id) {
    // The snapshot goes into the settings first because the later steps read them. The baseline is
    // taken last, since updateActiveDisplay may still alter the display or the frame origin, and
    // the notification follows once everything is in place. An unknown identifier changes nothing
    // and posts nothing.
    auto& library = presets();
    const auto preset = library.preset(id);
    if (!preset) return;
    applySnapshot(settings, preset->preset);
    library.setLastActivePresetSnapshot(preset);
    library.expandGroup(id);
    algorithmState.syncFromSettings(settings);
    restoreRulers();
    restorePerspective();
    updateActiveDisplay();
    library.setActivePresetBaseline(id, settings);
    platform::NotificationCenter::shared().post(kPresetDidApplyNotification, id.string());
}

void AppCoordinator::stepPreset(bool forward) {
    auto& library = presets();
    const auto all = library.allPresets();
    if (all.empty()) return;
    const auto active = library.lastActivePresetSnapshot();
    std::optional<std::size_t> index;
    if (active)
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].id == active->id) {
                index = i;
                break;
            }
    // Steps wrap around at both ends. Adding n - 1 instead of subtracting 1 keeps the unsigned
    // index from underflowing: with 5 presets, going back from 0 gives (0 + 4) % 5 = 4. If no
    // preset is active, or the active one is no longer in the list, forward starts at the first
    // and backward at the last.
    const std::size_t n = all.size();
    std::size_t next;
    if (index)
        next = forward ? (*index + 1) % n : (*index + n - 1) % n;
    else
        next = forward ? 0 : n - 1;
    applyPreset(all[next].id);
}

// ---- restoring the guide tools ------------------------------------------------------------------

void AppCoordinator::normalizeBezierRulerPoints(const RulerPointList& points) {
    // Turns the older form, two ends and one shared control point, into two ends with a handlebar
    // each. Points past the third are ignored, and fewer than three, or a null among them, changes
    // nothing.
    if (points.size() < 3 || !points[0] || !points[1] || !points[2]) return;
    const Point a = points[0]->position, b = points[1]->position, c = points[2]->position;
    auto make = [](Point p) {
        auto point = std::make_shared<RulerPoint>();
        point->position = p;
        point->state = RulerPoint::State::Locked;
        point->updateAppearance();
        return point;
    };
    settings.setBezierRulerPoints(RulerPointList{make(a), make(b)});
    // Handlebars are offsets from their own end, not positions: with a = (0, 0), b = (10, 0) and c
    // = (5, 4) they are (5, 4) and (-5, 4).
    const std::vector<Point> handlebars{c - a, c - b};
    if (settings.bezierRulerHandlebars() != handlebars) settings.setBezierRulerHandlebars(handlebars);
    settings.savePersistedSettings();
}

namespace {

// A stored layout counts when it has enough points and its first point, taken from the overlay
// view into screen coordinates, lies on a screen.
bool isValidLayout(OverlayViewController& overlay, const std::optional<RulerPointList>& points, std::size_t minimum) {
    // The minimum must be at least 1, as the size test is what keeps front() off an empty list.
    // Only the first point is checked for null and for its place; later ones may be null or off
    // screen.
    if (!points || points->size() < minimum || !points->front()) return false;
    return isPointOnAnyScreen(overlay_bridge::viewToScreen(overlay, points->front()->position));
}

}  // namespace

// Each ruler is emptied before its stored layout is looked at, so a missing or invalid layout
// leaves that ruler unset rather than showing the previous preset's. The stored data itself is not
// replaced, unlike in restorePerspective.
void AppCoordinator::restoreRulers() {
    auto o = overlay();
    if (!o) return;
    auto& view = overlay_bridge::overlayView(*o);
    auto* tools = overlay_bridge::guideTools(*o);
    if (!tools) return;
    auto& defaults = settings.defaults();

    // The older layout is converted only while the newer key is absent, so it cannot overwrite a
    // ruler stored in the present form. This has to precede the reading of bezierRulerPoints
    // further down.
    if (!defaults.objectForKey("bezierRulerPoints"))
        if (auto old = storedRulerPoints(defaults, "bendyRulerPoints"); old && old->size() >= 3)
            normalizeBezierRulerPoints(*old);

    tools->oneLockRuler.clear();
    if (auto data = defaults.dataForKey("oneLockRulerPoint"))
        if (auto anchor = unarchiveRulerPoint(*data);
            anchor && isPointOnAnyScreen(overlay_bridge::viewToScreen(*o, anchor->position))) {
            tools->oneLockRuler.anchor = anchor;
            // The anchor is locked whatever state it was archived in, so it does not come back in
            // the middle of a drag.
            anchor->state = RulerPoint::State::Locked;
            anchor->updateAppearance();
        }

    tools->twoLockRuler.clear();
    if (auto two = storedRulerPoints(defaults, "twoLockRulerPoints"); isValidLayout(*o, two, 2))
        tools->twoLockRuler.restore(view, *two);

    tools->bendyRuler.reset();
    if (auto bezier = storedRulerPoints(defaults, "bezierRulerPoints"); isValidLayout(*o, bezier, 2)) {
        // Stays empty if no handlebars are stored; the ruler is then restored from its end points
        // alone.
        std::optional<std::vector<Point>> handlebars;
        if (auto data = defaults.dataForKey("bezierRulerHandlebars")) handlebars = decodePointPairs(*data);
        tools->bendyRuler.restore(view, *bezier, handlebars);
    }

    tools->circularRuler.clear();
    if (auto circle = storedRulerPoints(defaults, "circularRulerPoints"); isValidLayout(*o, circle, 3))
        tools->circularRuler.restore(view, RulerPointList(*circle));
}

// For each kind of perspective the old points are dropped, then the stored layout is restored if
// valid; otherwise a default is built for the active screen and saved at once. A layout whose
// first point lies on no screen is therefore replaced, not just hidden.
void AppCoordinator::restorePerspective() {
    auto o = overlay();
    if (!o) return;
    auto* tools = overlay_bridge::guideTools(*o);
    if (!tools) return;
    auto& g = tools->vanishingPoints;
    auto& defaults = settings.defaults();
    const Rect screen = overlay_bridge::activeScreenRectInView(*o);

    // If the angles are absent or cannot be read, the tool keeps those it has.
    if (auto data = defaults.dataForKey("perspectivePreciseAnglesData"))
        if (auto angles = unarchiveSetting<AngleList>(*data)) tools->preciseAngles.angles = *angles;

    g.onePointVanishingPoint = nullptr;
    if (auto one = storedRulerPoints(defaults, "perspectiveOnePointData"); isValidLayout(*o, one, 1)) {
        g.restoreOnePointPerspective(*one, screen);
    } else {
        g.defaultOnePointPerspective(screen);
        g.saveOnePointPerspective(defaults, settings);
    }

    g.twoPointVanishingPoints = {};
    if (auto two = storedRulerPoints(defaults, "perspectiveTwoPointData"); isValidLayout(*o, two, 2)) {
        g.restoreTwoPointPerspective(*two, screen);
    } else {
        g.defaultTwoPointPerspective(screen);
        g.saveTwoPointPerspective(defaults, settings);
    }

    g.threePointVanishingPoints = {};
    if (auto three = storedRulerPoints(defaults, "perspectiveThreePointData"); isValidLayout(*o, three, 3)) {
        g.restoreThreePointPerspective(*three, screen);
    } else {
        g.defaultThreePointPerspective(screen);
        g.saveThreePointPerspective(defaults, settings);
    }

    g.clearFourPointPerspective();
    // Three points suffice for the four-point kind: the centre and one point on each axis. The
    // others are derived from them.
    if (auto four = storedRulerPoints(defaults, "perspectiveFourPointData"); isValidLayout(*o, four, 3)) {
        g.restoreFourPointPerspective(*four, screen);
    } else {
        g.defaultFourPointPerspective(screen);
        g.saveFourPointPerspective(defaults, settings);
    }

    g.fourPointBentRaysEnabled = defaults.boolForKey("perspectiveFourPointBentRays");
}

// ---- panel edits of the perspective points ------------------------------------------------------

namespace {

// A null point is ignored, so callers can pass the result of a lookup unchecked.
void place(const std::shared_ptr<RulerPoint>& point, Point position, RulerPoint::State state) {
    if (!point) return;
    point->position = position;
    point->state = state;
    point->updateAppearance();
}

}  // namespace

// Places one point as the panel asks, then refreshes what depends on it, saves and redraws. The
// order matters: edge handles and derived points are computed from the new position. Saving
// happens on every call, also while the point is still being calculated. Precise angles have no
// point to move and only cause a redraw.
void AppCoordinator::setPerspectivePointPosition(PerspectiveToolType tool, int index, Point position, bool calculating) {
    auto o = overlay();
    if (!o) return;
    auto* tools = overlay_bridge::guideTools(*o);
    if (!tools) return;
    auto& g = tools->vanishingPoints;
    auto& defaults = settings.defaults();
    const Rect screen = overlay_bridge::activeScreenRectInView(*o);
    const auto state = calculating ? RulerPoint::State::Calculating : RulerPoint::State::Locked;
    switch (tool) {
        case PerspectiveToolType::PreciseAngles: break;
        case PerspectiveToolType::OnePoint: {
            place(g.onePointVanishingPoint, position, state);
            g.updateOffscreenHandle(g.onePointVanishingPoint, g.onePointEdgeHandle, screen);
            g.saveOnePointPerspective(defaults, settings);
            break;
        }
        case PerspectiveToolType::TwoPoint:
            place(addressedPoint(g, tool, index), position, state);
            g.updateTwoPointEdgeHandles(screen);
            g.saveTwoPointPerspective(defaults, settings);
            break;
        case PerspectiveToolType::ThreePoint:
            place(addressedPoint(g, tool, index), position, state);
            g.updateThreePointEdgeHandles(screen);
            g.saveThreePointPerspective(defaults, settings);
            break;
        case PerspectiveToolType::FourPoint: {
            auto& p = g.fourPointPerspectivePoints;
            if (index == 0) {
                if (p[0]) {
                    // The shift must be taken before the centre itself moves, or it would be zero.
                    // Moving the centre from (100, 100) to (110, 95) gives (10, -5), and an axis
                    // point at (300, 100) follows to (310, 95), so the axes keep their directions.
                    const Point d = position - p[0]->position;
                    for (int i = 1; i <= 2; ++i)
                        if (p[i]) p[i]->position = p[i]->position + d;
                }
                place(p[0], position, state);
            } else {
                // Any index other than 0 and 1 addresses the second axis point. The call after it
                // is told which of the two was moved, so that the right angle between the axes can
                // be kept.
                place(p[index == 1 ? 1 : 2], position, state);
                g.keepFourPointAxesPerpendicular(index == 1);
            }
            g.updateFourPointDerivedPoints(screen);
            g.saveFourPointPerspective(defaults, settings);
            break;
        }
    }
    overlay_bridge::redraw(*o);
}

void AppCoordinator::setPerspectivePointState(PerspectiveToolType tool, int index, bool dragging, bool released) {
    auto o = overlay();
    if (!o) return;
    // Released wins over dragging, and with neither flag set the point is locked. Only the look of
    // the point changes here; its position is not touched and nothing is saved.
    const auto state = released   ? RulerPoint::State::RepositionHover
                       : dragging ? RulerPoint::State::RepositionDrag
                                  : RulerPoint::State::Locked;
    auto* tools = overlay_bridge::guideTools(*o);
    if (!tools) return;
    if (auto point = addressedPoint(tools->vanishingPoints, tool, index)) {
        point->state = state;
        point->updateAppearance();
    }
    overlay_bridge::redraw(*o);
}

void AppCoordinator::setFourPointHighlight(PerspectiveToolType tool, int index, bool highlighted) {
    auto o = overlay();
    if (!o) return;
    if (tool != PerspectiveToolType::FourPoint) return;
    // Without a highlight the index is not considered: whichever point is highlighted is cleared.
    // An unchanged value returns below without a redraw.
    const std::optional<int> next = highlighted ? std::optional<int>(index) : std::nullopt;
    auto* tools = overlay_bridge::guideTools(*o);
    if (!tools) return;
    auto& g = tools->vanishingPoints;
    if (next == g.fourPointHighlightIndex) return;
    g.fourPointHighlightIndex = next;
    overlay_bridge::redraw(*o);
}

}  // namespace nw
