/*
 * Works on the tool settings kept in the user defaults: one method puts them back to their initial
 * state, the other gathers them into a new Preset without writing anything. The reset deletes many
 * keys instead of storing a value, so the initial sliders, maps and magnet strengths are really
 * the fallbacks in makePresetFromStoredSettings, and changing a fallback there also changes what a
 * reset leads to. The helpers at the top turn missing or unusable values into nothing or zero,
 * which is what lets those fallbacks apply.
 */
#include "presets/PersistencyManager.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "platform/UserDefaults.h"
#include "settings/SettingsArchiving.h"
#include "settings/ToolTypes.h"

namespace nw {

namespace {

// The number stored under the key (a Boolean counts as 0 or 1); nothing for other kinds and for a
// number that is not finite, which no slider means and which would reach the settings.
std::optional<double> storedNumber(const platform::UserDefaults& d, std::string_view key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    if (v->isBool()) return v->asBool() ? 1.0 : 0.0;
    const auto n = v->numberValue();
    if (n && !std::isfinite(*n)) return std::nullopt;
    return n;
}

// A missing value, or one that is neither a number nor a Boolean, gives 0, so a caller cannot tell
// it from a stored 0.
std::int64_t storedInteger(const platform::UserDefaults& d, std::string_view key) {
    const auto v = d.objectForKey(key);
    if (!v || !(v->isNumber() || v->isBool())) return 0;
    return d.integerForKey(key);
}

// A switch of the older interface: it counts as on only at exactly 1, as its popovers read it, so
// a number between whole ones (1.5, say) is off rather than truncated to an "on" 1; a whole number
// is taken as it stands.
std::int64_t storedSwitch(const platform::UserDefaults& d, std::string_view key) {
    const auto n = storedNumber(d, key);
    // A stored 2 equals its own truncation, so it is passed on as 2 and not turned into 1.
    if (!n || *n != std::trunc(*n)) return 0;
    return storedInteger(d, key);
}

// An absent key and data that yields no T look the same to the caller: an empty result.
template <class T>
std::optional<T> storedArchive(const platform::UserDefaults& d, std::string_view key) {
    const auto data = d.dataForKey(key);
    if (!data) return std::nullopt;
    return unarchiveSetting<T>(*data);
}

}  // namespace

PersistencyManager& PersistencyManager::shared() {
    // Made on the first call and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static PersistencyManager* manager = new PersistencyManager();
    return *manager;
}

// Defaults passed in are held by pointer and must outlive the manager.
PersistencyManager::PersistencyManager(platform::UserDefaults* defaults)
    : defaults_(defaults ? defaults : &platform::UserDefaults::standard()) {}

void PersistencyManager::resetToolSettings() {
    platform::UserDefaults& d = *defaults_;
    // Removed, not set to 0: a missing slider is read back as 0.5, while a stored 0 would count as
    // a real value.
    for (auto key : Preset::sliderKeys) d.removeObjectForKey(key);
    for (auto key : Preset::toggleKeys) d.setInteger(key, 0);
    d.setInteger("rulersToggle", 0);
    d.removeObjectForKey("rulersMagnetSlider");
    d.setInteger("pressureMapType", 0);
    d.setInteger("rulersToolType", 0);
    // With these keys gone the three maps fall back to their built-in shapes, while the ruler
    // points and the precise angles have no substitute and stay absent from the next preset.
    for (const char* key : {"linearMapBreakPoints", "bezierMapBreakPoints", "bezierMapHandles", "graphMapValues",
                            "oneLockRulerPoint", "twoLockRulerPoints", "bendyRulerPoints", "circularRulerPoints",
                            "bezierRulerPoints", "bezierRulerHandlebars", "perspectivePreciseAnglesData"})
        d.removeObjectForKey(key);
    d.removeObjectForKey("perspectiveMagnetSlider");
    d.setInteger("perspectiveToggle", 0);
    d.setInteger("perspectiveToolType", 0);
    for (const char* key : {"perspectiveOnePointData", "perspectiveTwoPointData", "perspectiveThreePointData"})
        d.removeObjectForKey(key);
    d.setInteger("perspectiveRayAmount", 16);
    d.setInteger("appChooserMode", 0);
    d.setStringArray("appChooserBundleIDs", {"com.apple.finder"});

    // Called last, when the defaults already hold the reset state; the hook may be unset.
    if (hooks_.resetOverlayGuides) hooks_.resetOverlayGuides();
}

std::shared_ptr<Preset> PersistencyManager::makePresetFromStoredSettings() const {
    const platform::UserDefaults& d = *defaults_;
    // The constructor call below reads elements 0 to 7, so sliderKeys needs at least eight
    // entries.
    double sliders[std::size(Preset::sliderKeys)];
    for (std::size_t i = 0; i < std::size(Preset::sliderKeys); ++i)
        sliders[i] = storedNumber(d, Preset::sliderKeys[i]).value_or(0.5);
    // The pressure map's toggle is followed by the rulers' in the preset's fields.
    std::int64_t toggles[std::size(Preset::toggleKeys) + 1];
    for (std::size_t i = 0; i < std::size(Preset::toggleKeys); ++i) toggles[i] = storedSwitch(d, Preset::toggleKeys[i]);
    // Goes into the extra last element. The call below reads up to toggles[9], which is this one
    // only while toggleKeys holds nine entries.
    toggles[std::size(Preset::toggleKeys)] = storedSwitch(d, "rulersToggle");

    // Without a stored list the map is the diagonal from (0, 0) to (1, 1). The points are made
    // anew on each call, so two presets never share these defaults.
    auto linear = storedArchive<BreakpointList>(d, "linearMapBreakPoints");
    if (!linear) linear = BreakpointList{std::make_shared<Breakpoint>(platform::Point{0, 0}),
                                         std::make_shared<Breakpoint>(platform::Point{1, 1})};
    auto bezier = storedArchive<BreakpointList>(d, "bezierMapBreakPoints");
    if (!bezier) bezier = BreakpointList{std::make_shared<Breakpoint>(platform::Point{0, 0}),
                                         std::make_shared<Breakpoint>(platform::Point{1, 1})};
    // Both default handles lie on that same diagonal, so the default curve is a straight line too.
    auto handles = storedArchive<HandleList>(d, "bezierMapHandles");
    if (!handles) handles = HandleList{std::make_shared<Handle>(platform::Point{0.45, 0.45}),
                                       std::make_shared<Handle>(platform::Point{0.55, 0.55})};
    auto graph = storedArchive<std::vector<double>>(d, "graphMapValues");
    if (!graph) {
        graph.emplace();
        // Nineteen values from 0.05 to 0.95, the tenth being 0.5; the ends 0 and 1 are not among
        // them.
        for (int i = 1; i <= 19; ++i) graph->push_back(i * 0.05);
    }
    std::shared_ptr<RulerPoint> oneLock;
    if (const auto data = d.dataForKey("oneLockRulerPoint")) oneLock = unarchiveRulerPoint(*data);

    // An absent or non-positive count is the initial 16, as the settings load it (and 1 is 16 too).
    std::int64_t rays = storedInteger(d, "perspectiveRayAmount");
    // So -3, 0 and 1 all become the initial count, while 2 and above are kept as stored.
    if (rays <= 1) rays = rayCountId(RayCount::r16);

    // The arguments go by position and many neighbours share a type, so a swapped pair would still
    // compile. Both magnet strengths fall back to 1.0, unlike the sliders' 0.5. The ruler lists
    // and angles are passed on empty when nothing is stored.
    return std::make_shared<Preset>(
        sliders[0], sliders[1], sliders[2], sliders[3], sliders[4], sliders[5], sliders[6], sliders[7], toggles[0],
        toggles[1], toggles[2], toggles[3], toggles[4], toggles[5], toggles[6], toggles[7], toggles[8], toggles[9],
        storedNumber(d, "rulersMagnetSlider").value_or(1.0), storedInteger(d, "pressureMapType"), std::move(*linear),
        std::move(*bezier), std::move(*handles), std::move(*graph), std::move(oneLock),
        storedArchive<RulerPointList>(d, "bendyRulerPoints"), storedArchive<RulerPointList>(d, "circularRulerPoints"),
        storedArchive<RulerPointList>(d, "perspectiveOnePointData"),
        storedArchive<RulerPointList>(d, "perspectiveTwoPointData"),
        storedArchive<RulerPointList>(d, "perspectiveThreePointData"), rays, storedSwitch(d, "perspectiveToggle"),
        storedInteger(d, "perspectiveToolType"), storedNumber(d, "perspectiveMagnetSlider").value_or(1.0),
        storedArchive<AngleList>(d, "perspectivePreciseAnglesData"), storedArchive<RulerPointList>(d, "twoLockRulerPoints"),
        storedInteger(d, "rulersToolType"));
}

}  // namespace nw
