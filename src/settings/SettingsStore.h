#pragma once
// The one settings object of the program: every user setting (each persisted under its own
// user-defaults key) and the few transient states the user interface observes.
//
// Each property has a getter `name()`, a setter `setName(value)` and its observable
// `nameProperty()` for observers. A read is reported to an active observation tracking; an
// assignment runs the property's change handler (clamps, padding fit, active state) every time,
// also when it keeps the value, and tells the observers only when the value really changed.
// Main thread only.
//
// Loading and saving are explicit (loadPersistedSettings / savePersistedSettings); the store
// never touches the user defaults by itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"
#include "platform/Observable.h"
#include "settings/Angle.h"
#include "settings/Breakpoint.h"
#include "settings/GridGuide.h"
#include "settings/Handle.h"
#include "settings/ModulationConfiguration.h"
#include "settings/PressureMapTransferType.h"
#include "settings/RulerPoint.h"
#include "settings/SmoothingSlotConfiguration.h"
#include "settings/ToolTypes.h"

namespace nw {

namespace platform {
class UserDefaults;
}

// Phase of the virtual-device input model as shown to the user.
enum class HIDVirtualDevicePhase { off, connecting, active, fallback };

// Flips and rotation handed to the composition-guide drawing.
struct FrameGuideTransform {
    bool flipH = false;
    bool flipV = false;
    std::int64_t rotation = 0;  // degrees
    friend bool operator==(const FrameGuideTransform&, const FrameGuideTransform&) = default;
};

// An RGBA colour in the calibrated RGB space.
struct CalibratedRGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const CalibratedRGBA&, const CalibratedRGBA&) = default;
};

using IndicatorColor = platform::ArchivedColor;

// The properties in declaration order: X(type, name, Name, initial value). The transient ones
// carry no key; which is which, and every key, is the persistence code's business (a property it
// neither stores nor names as transient is reported by persistenceCoverageGaps()).
#define NW_SETTINGS_PROPERTIES(X)                                                                   \
    X(std::int64_t, v4DockedSideRaw, V4DockedSideRaw, 0)                                            \
    X(bool, showHelperLines, ShowHelperLines, false)                                                \
    X(double, indicatorAlpha, IndicatorAlpha, 1.0)                                                  \
    X(std::optional<IndicatorColor>, indicatorColor, IndicatorColor, std::nullopt)                  \
    X(bool, deactivateOnEraser, DeactivateOnEraser, false)                                          \
    X(bool, automaticFocusSwitching, AutomaticFocusSwitching, false)                                \
    X(bool, allowSyntheticMouseEvents, AllowSyntheticMouseEvents, false)                            \
    X(bool, autoCollapseMenu, AutoCollapseMenu, false)                                              \
    X(bool, launchOnStartup, LaunchOnStartup, false)                                                \
    X(bool, useHIDVirtualDevice, UseHIDVirtualDevice, false)                                        \
    X(std::string, hidVirtualDeviceStatus, HidVirtualDeviceStatus, "")                              \
    X(HIDVirtualDevicePhase, hidVirtualDevicePhase, HidVirtualDevicePhase, HIDVirtualDevicePhase::off) \
    X(std::string, hidVirtualDeviceHint, HidVirtualDeviceHint, "")                                  \
    X(std::string, hidVirtualDeviceHeaderHint, HidVirtualDeviceHeaderHint, "")                      \
    X(bool, hidVirtualDeviceHintIsWarning, HidVirtualDeviceHintIsWarning, true)                     \
    X(std::int64_t, skinMode, SkinMode, 0)                                                          \
    X(std::optional<platform::Point>, windowPosition, WindowPosition, std::nullopt)                 \
    X(std::optional<platform::Point>, windowPositionRelative, WindowPositionRelative, std::nullopt) \
    X(double, positionPullSlider, PositionPullSlider, 0.5)                                          \
    X(double, positionStringSlider, PositionStringSlider, 0.5)                                      \
    X(double, positionGravitySlider, PositionGravitySlider, 0.5)                                    \
    X(double, positionAverageSlider, PositionAverageSlider, 0.5)                                    \
    X(double, pressureBufferSlider, PressureBufferSlider, 0.5)                                      \
    X(double, pressureAverageSlider, PressureAverageSlider, 0.5)                                    \
    X(double, rotationSmoothSlider, RotationSmoothSlider, 0.5)                                      \
    X(double, tiltSmoothSlider, TiltSmoothSlider, 0.5)                                              \
    X(bool, positionPullEnabled, PositionPullEnabled, false)                                        \
    X(bool, positionStringEnabled, PositionStringEnabled, false)                                    \
    X(bool, positionGravityEnabled, PositionGravityEnabled, false)                                  \
    X(bool, positionAverageEnabled, PositionAverageEnabled, false)                                  \
    X(bool, pressureBufferEnabled, PressureBufferEnabled, false)                                    \
    X(bool, pressureAverageEnabled, PressureAverageEnabled, false)                                  \
    X(bool, rotationSmoothEnabled, RotationSmoothEnabled, false)                                    \
    X(bool, tiltSmoothEnabled, TiltSmoothEnabled, false)                                            \
    X(bool, pressureMapEnabled, PressureMapEnabled, false)                                          \
    X(PressureMapTransferType, pressureMapType, PressureMapType, PressureMapTransferType::Linear)   \
    X(std::optional<BreakpointList>, linearMapBreakPoints, LinearMapBreakPoints, std::nullopt)      \
    X(std::optional<BreakpointList>, bezierMapBreakPoints, BezierMapBreakPoints, std::nullopt)      \
    X(std::optional<HandleList>, bezierMapHandles, BezierMapHandles, std::nullopt)                  \
    X(std::optional<std::vector<double>>, graphMapValues, GraphMapValues, std::nullopt)             \
    X(double, pressureMapGamma, PressureMapGamma, 2.2)                                              \
    X(double, pressureMapNoise, PressureMapNoise, 0.15)                                             \
    X(double, pressureMapGrain, PressureMapGrain, 0.5)                                              \
    X(std::int64_t, pressureMapParametricFunction, PressureMapParametricFunction, 0)                \
    X(bool, rulersEnabled, RulersEnabled, false)                                                    \
    X(RulersToolType, rulersToolType, RulersToolType, RulersToolType::Instant)                      \
    X(double, rulersMagnetSlider, RulersMagnetSlider, 1.0)                                          \
    X(std::shared_ptr<RulerPoint>, oneLockRulerPoint, OneLockRulerPoint, nullptr)                   \
    X(std::optional<RulerPointList>, twoLockRulerPoints, TwoLockRulerPoints, std::nullopt)          \
    X(std::optional<RulerPointList>, bendyRulerPoints, BendyRulerPoints, std::nullopt)              \
    X(std::optional<RulerPointList>, circularRulerPoints, CircularRulerPoints, std::nullopt)        \
    X(std::optional<RulerPointList>, bezierRulerPoints, BezierRulerPoints, std::nullopt)            \
    X(std::optional<std::vector<platform::Point>>, bezierRulerHandlebars, BezierRulerHandlebars, std::nullopt) \
    X(bool, perspectiveEnabled, PerspectiveEnabled, false)                                          \
    X(PerspectiveToolType, perspectiveToolType, PerspectiveToolType, PerspectiveToolType::PreciseAngles) \
    X(double, perspectiveMagnetSlider, PerspectiveMagnetSlider, 1.0)                                \
    X(std::optional<AngleList>, perspectivePreciseAnglesData, PerspectivePreciseAnglesData, std::nullopt) \
    X(std::optional<RulerPointList>, perspectiveOnePointData, PerspectiveOnePointData, std::nullopt) \
    X(std::optional<RulerPointList>, perspectiveTwoPointData, PerspectiveTwoPointData, std::nullopt) \
    X(std::optional<RulerPointList>, perspectiveThreePointData, PerspectiveThreePointData, std::nullopt) \
    X(std::optional<RulerPointList>, perspectiveFourPointData, PerspectiveFourPointData, std::nullopt) \
    X(bool, perspectiveFourPointBentRays, PerspectiveFourPointBentRays, false)                      \
    X(std::int64_t, perspectiveRayAmount, PerspectiveRayAmount, 16)                                 \
    X(std::int64_t, gridsSubDivisions, GridsSubDivisions, 2)                                        \
    X(std::optional<std::vector<GridGuide>>, gridsGuides, GridsGuides, std::nullopt)                \
    X(std::string, gridsLineColor, GridsLineColor, "#FFFFFF")                                       \
    X(bool, frameEnabled, FrameEnabled, false)                                                      \
    X(bool, gridEnabled, GridEnabled, false)                                                        \
    X(std::int64_t, gridSizeMode, GridSizeMode, 0)                                                  \
    X(double, gridSize, GridSize, 16.0)                                                             \
    X(std::int64_t, gridDivisionsX, GridDivisionsX, 4)                                              \
    X(std::int64_t, gridDivisionsY, GridDivisionsY, 4)                                              \
    X(double, gridOpacity, GridOpacity, 0.3)                                                        \
    X(std::int64_t, subGridDivisions, SubGridDivisions, 1)                                          \
    X(std::int64_t, gridStyle, GridStyle, 0)                                                        \
    X(bool, gridSnapEnabled, GridSnapEnabled, false)                                                \
    X(platform::Point, frameBoundsOrigin, FrameBoundsOrigin, platform::Point(200, 200))             \
    X(platform::Size, frameBoundsSize, FrameBoundsSize, platform::Size(400, 300))                   \
    X(std::int64_t, framePaddingMode, FramePaddingMode, 0)                                          \
    X(double, framePaddingTop, FramePaddingTop, 0)                                                  \
    X(double, framePaddingRight, FramePaddingRight, 0)                                              \
    X(double, framePaddingBottom, FramePaddingBottom, 0)                                            \
    X(double, framePaddingLeft, FramePaddingLeft, 0)                                                \
    X(std::int64_t, frameGuideType, FrameGuideType, 0)                                              \
    X(std::int64_t, frameGuideSubVariant, FrameGuideSubVariant, 0)                                  \
    X(bool, frameGuideFlipH, FrameGuideFlipH, false)                                                \
    X(bool, frameGuideFlipV, FrameGuideFlipV, false)                                                \
    X(std::int64_t, frameGuideRotation, FrameGuideRotation, 0)                                      \
    X(bool, frameShowRulers, FrameShowRulers, false)                                                \
    X(std::uint32_t, frameActiveDisplayID, FrameActiveDisplayID, 0)                                 \
    X(double, frameColorR, FrameColorR, 65.0 / 255.0)                                               \
    X(double, frameColorG, FrameColorG, 165.0 / 255.0)                                              \
    X(double, frameColorB, FrameColorB, 250.0 / 255.0)                                              \
    X(double, frameAlpha, FrameAlpha, 0.5)                                                          \
    X(double, gridColorR, GridColorR, 1.0)                                                          \
    X(double, gridColorG, GridColorG, 55.0 / 255.0)                                                 \
    X(double, gridColorB, GridColorB, 120.0 / 255.0)                                                \
    X(bool, v4SectionVisiblePresets, V4SectionVisiblePresets, true)                                 \
    X(bool, v4SectionVisibleRecordingPlayback, V4SectionVisibleRecordingPlayback, true)             \
    X(bool, v4SectionVisibleSmoothing, V4SectionVisibleSmoothing, true)                             \
    X(bool, v4SectionVisiblePressureMapping, V4SectionVisiblePressureMapping, true)                 \
    X(bool, v4SectionVisibleRulers, V4SectionVisibleRulers, true)                                   \
    X(bool, v4SectionVisiblePerspective, V4SectionVisiblePerspective, true)                         \
    X(bool, v4SectionVisibleGrids, V4SectionVisibleGrids, true)                                     \
    X(bool, v4SectionVisibleModulation, V4SectionVisibleModulation, true)                           \
    X(std::vector<std::string>, v4ExpandedSectionsRaw, V4ExpandedSectionsRaw, {})                  \
    X(bool, v4AppSuspended, V4AppSuspended, false)                                                  \
    X(std::string, v4SuspendedAppName, V4SuspendedAppName, "")                                      \
    X(bool, v4PanelMinimized, V4PanelMinimized, false)                                              \
    X(bool, v4PanelHeightCapped, V4PanelHeightCapped, false)                                        \
    X(bool, v4AutoCollapse, V4AutoCollapse, true)                                                   \
    X(double, v4HoverExpandDelay, V4HoverExpandDelay, 0.6)                                          \
    X(bool, v4RememberPosition, V4RememberPosition, true)                                           \
    X(std::int64_t, appChooserMode, AppChooserMode, 0)                                              \
    X(std::vector<std::string>, appChooserBundleIDs, AppChooserBundleIDs, {"com.apple.finder"})     \
    X(std::optional<SmoothingSlotConfiguration>, v4SmoothingSlots, V4SmoothingSlots, std::nullopt) \
    X(std::optional<ModulationConfiguration>, v4ModulationConfig, V4ModulationConfig, std::nullopt) \
    X(bool, powerEnabled, PowerEnabled, false)

// Fits two paddings of one axis into `extent` − 10: negative or NaN paddings become 0; when they
// do not fit together they keep their proportion, the first rounded to a whole number, and fill
// the room exactly. An extent below 10 (or NaN) gives (0, 0).
std::pair<double, double> clampPaddingPair(double first, double second, double extent);

class SettingsStore {
public:
    // Posted on the default notification centre when the active state changes.
    static constexpr const char* activeStateDidChangeNotification = "NWV4ActiveStateDidChange";
    // A drawn pressure curve is kept as this many values, equally spaced over the input 0...1 (the
    // points the curve editor offers); a stored or preset curve of another length is resampled.
    static constexpr int graphMapValueCount = 40;
    // The frame's sides are kept within 50 ... this many points on assignment.
    static constexpr double maximumFrameSide = 32767;

    // Calls that reach beyond the store, installed by the application core. Unset hooks do
    // nothing.
    struct Hooks {
        // Refresh the engine's runtime copy from this store (first step of a save).
        std::function<void(SettingsStore&)> syncEngine;
        // Push the settings into the overlay and the guide tools (last step of a save).
        std::function<void()> applySettings;
        // Re-evaluate the application filter for the frontmost application (power changes).
        std::function<void()> updateAppSuspension;
    };

    // The single instance, created on first use with the standard user defaults.
    static SettingsStore& shared();

    // A store over the given defaults (the standard ones when null); every property at its
    // initial value. Tests make their own.
    explicit SettingsStore(platform::UserDefaults* defaults = nullptr);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    Hooks& hooks() { return hooks_; }

#define NW_SETTINGS_ACCESSORS(type, name, Name, initial)                  \
    const type& name() const { return name##_.get(); }                   \
    void set##Name(type value) { name##_.set(std::move(value)); }        \
    platform::Observable<type>& name##Property() { return name##_; }
    NW_SETTINGS_PROPERTIES(NW_SETTINGS_ACCESSORS)
#undef NW_SETTINGS_ACCESSORS

    // Fits the four paddings into the frame (see clampPaddingPair).
    void clampPadding();
    // Writes both paddings of one axis at once (left and right, or top and bottom), fitted together
    // into the frame: neither is clamped against the other's old value, as two single writes would.
    enum class PaddingAxis { horizontal, vertical };
    void setFramePaddingPair(PaddingAxis axis, double first, double second);
    // Recomputes powerEnabled && !v4AppSuspended and posts the notification when it differs from
    // the state last announced (always the first time).
    void updateActiveState();

    bool isClampingPadding() const { return isClampingPadding_; }
    std::optional<bool> lastReportedActiveState() const { return lastReportedActiveState_; }

    // Derived, read-only.
    FrameGuideTransform frameGuideTransform() const;
    CalibratedRGBA frameColor() const;
    CalibratedRGBA gridColor() const;
    // The frame less its paddings (global display coordinates).
    platform::Rect frameInnerRect() const;

    // Reads every persisted key, each with its own fallback, through the setters. While it loads,
    // nothing writes the store's keys: a save asked for by an observer meanwhile, or a write of one
    // of the keys straight into the defaults, is held back and made as one save once every key
    // is loaded (the half-loaded store would otherwise write old values over stored ones).
    void loadPersistedSettings();
    bool isLoading() const { return isLoading_; }
    // Refreshes the engine, writes every persisted key, then pushes the settings. During a load it
    // runs once the load is done.
    void savePersistedSettings();
    // Writes only the eight section-visibility switches (during a load: the whole save after it).
    void saveSectionVisibility();

    // The 110 keys a save writes, in writing order.
    static const std::vector<std::string>& persistedKeys();
    // The properties that are never stored (the virtual-device status, the panel's momentary state).
    static const std::vector<std::string>& transientProperties();
    // Where the persistence table and the property list disagree: a property that is neither
    // stored nor transient (it would be silently lost), one stored twice, a transient one stored.
    // One line per finding, naming the property; empty when they agree.
    static std::vector<std::string> persistenceCoverageGaps();

    platform::UserDefaults& defaults() const { return *defaults_; }

private:
    // Installs the change handlers (clamps and side effects); most properties have none.
    void installChangeHandlers();

    void writeAllKeys();

    platform::UserDefaults* defaults_;
    Hooks hooks_;

#define NW_SETTINGS_FIELDS(type, name, Name, initial) platform::Observable<type> name##_{type(initial)};
    NW_SETTINGS_PROPERTIES(NW_SETTINGS_FIELDS)
#undef NW_SETTINGS_FIELDS

    bool isClampingPadding_ = false;
    bool isLoading_ = false;
    bool saveHeldBack_ = false;
    std::optional<bool> lastReportedActiveState_;
};

}  // namespace nw
