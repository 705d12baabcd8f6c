// Turning a preset snapshot back into the current settings.
#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/Log.h"
#include "presets/PresetSnapshot.h"
#include "settings/DrawCurveValues.h"
#include "settings/SettingsStore.h"
#include "settings/ToolTypes.h"

namespace nw {

namespace {

template <class T>
constexpr bool isStdOptional = false;
template <class T>
constexpr bool isStdOptional<std::optional<T>> = true;

// Assigns one snapshot field to its store property by the field's restore rule. Every assignment
// goes through the property, so its clamps and change handlers run as for an edit.
template <PresetFieldRestore rule, class StoreType, class SnapshotType>
void restoreField(platform::Observable<StoreType>& property, const SnapshotType& value, bool versioned) {
    using R = PresetFieldRestore;
    if constexpr (rule == R::always) {
        static_assert(std::is_same_v<StoreType, SnapshotType>);
        property.set(value);
    } else if constexpr (rule == R::noneWhenEmpty || rule == R::resampledUnlessEmpty) {
        static_assert(std::is_same_v<StoreType, std::optional<SnapshotType>>);
        if (value.empty())
            property.set(std::nullopt);
        else if constexpr (rule == R::resampledUnlessEmpty)
            property.set(DrawCurve::resampledDrawValues(value, SettingsStore::graphMapValueCount));
        else
            property.set(value);
    } else if constexpr (rule == R::whenPresent) {
        // The store holds the plain value, or (the engine's configurations) an optional of its own.
        static_assert(isStdOptional<SnapshotType> && (std::is_same_v<SnapshotType, std::optional<StoreType>> ||
                                                      std::is_same_v<SnapshotType, StoreType>));
        if (value) property.set(StoreType(*value));
    } else if constexpr (rule == R::rayCount) {
        // A preset from outside may ask for any count, and the overlay draws as many rays as it
        // is told; a count below one would draw none while the pickers show 16.
        static_assert(std::is_same_v<StoreType, std::int64_t> && std::is_same_v<SnapshotType, std::int64_t>);
        const std::int64_t largest = rayCountId(allRayCounts.back());
        const std::int64_t fitted = value < 1 ? rayCountId(RayCount::r16) : std::min(value, largest);
        if (fitted != value)
            platform::Log::info("[PresetManager] Strahlenzahl " + std::to_string(value) +
                                " des Presets nicht angeboten, verwendet wird " + std::to_string(fitted));
        property.set(fitted);
    } else if constexpr (rule == R::byVersion) {
        // Snapshots written before versioning left these out rather than clearing them.
        static_assert(std::is_same_v<StoreType, SnapshotType>);
        if (versioned || value) property.set(value);
    }
}

}  // namespace

void applySnapshot(SettingsStore& store, const PresetSnapshot& p) {
    const bool versioned = p.snapshotVersion.has_value();
#define NW_RESTORE_PRESET_FIELD(type, name, restore) \
    restoreField<PresetFieldRestore::restore>(store.name##Property(), p.name, versioned);
    NW_PRESET_SNAPSHOT_FIELDS(NW_RESTORE_PRESET_FIELD)
#undef NW_RESTORE_PRESET_FIELD
    // The paddings were clamped one by one against the previous frame; fit all four together.
    store.clampPadding();

    // Every expanded section but the presets collapses.
    std::vector<std::string> expanded;
    for (const auto& raw : store.v4ExpandedSectionsRawProperty().peek())
        if (raw == "presets") expanded.push_back(raw);
    store.setV4ExpandedSectionsRaw(std::move(expanded));

    store.savePersistedSettings();
}

}  // namespace nw
