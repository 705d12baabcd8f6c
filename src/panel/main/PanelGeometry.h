#pragma once
// The panel's geometry as plain functions of rectangles (screen coordinates, origin bottom left,
// y up, points): clamping into a visible frame, the docked and minimized frames, the notch
// handle's bar and trigger window, docking by drag and the place of a detached section window.
// The window controller and the detach coordinator apply what these compute.
#include <optional>

#include "panel/main/PanelState.h"
#include "platform/Geometry.h"

namespace nw::panel_geometry {

inline constexpr double kPanelWidth = 240;
inline constexpr double kGutterWidth = 14;          // room for the panel's own scrollbar
inline constexpr double kPanelDefaultHeight = 500;
inline constexpr double kMinimizedHeight = 44;
inline constexpr double kApproachThreshold = 80;    // dock indicator zone from each edge
inline constexpr double kUndockDistance = 40;       // a docked panel dragged further comes loose
inline constexpr double kIndicatorWidth = 5;
inline constexpr double kAutoHideMargin = 80;       // hot zone around the docked panel
inline constexpr double kNotchBarWidth = 5;
inline constexpr double kNotchBarHeight = 40;
inline constexpr double kNotchEdgeInset = 10;       // gap between the bar and the visible edge
inline constexpr double kNotchTriggerPadding = 20;  // trigger area around the bar
inline constexpr double kSizeTolerance = 0.5;       // frame changes up to this are not applied
inline constexpr double kDetachGap = 12;            // between the panel and a detached window

inline double panelWidth(bool showsScrollGutter) { return showsScrollGutter ? kPanelWidth + kGutterWidth : kPanelWidth; }

// The rectangle moved and shrunk into the visible frame.
platform::Rect clampFrame(const platform::Rect& rect, const platform::Rect& visible);

// The largest rectangle with whole-point edges inside `rect` (null or non-finite: unchanged).
platform::Rect integralRectInside(const platform::Rect& rect);

// The full-height frame at the left (dockedLeft) or right edge of the visible frame.
platform::Rect dockedFrame(PanelState side, const platform::Rect& visible, double width);

// The 44 pt bar whose top edge stays at the panel's top edge.
platform::Rect minimizedFrame(const platform::Rect& panelFrame, const platform::Rect& visible);

// The floating window fitted to a content height: capped at the visible height, top edge kept.
platform::Rect floatingFrameForContent(const platform::Rect& frame, double desiredHeight, double width,
                                       const platform::Rect& visible);

// The part of `visible` a floating panel at `frame` grows into when it keeps clear of `other`
// (another of the program's windows, y up): where `other` lies across the panel's column, above or
// below it, or reaches over its top or bottom edge only, the room ends at its edge; elsewhere (over
// the panel's middle or all of it) it is all of `visible`.
platform::Rect roomClearOf(const platform::Rect& visible, const platform::Rect& frame, const platform::Rect& other);

// True when the content is more than 0.5 pt taller than the visible height.
bool needsScrollGutter(double idealHeight, const platform::Rect& visible);

struct NotchGeometry {
    platform::Rect bar;     // the visible handle
    platform::Rect window;  // the trigger area; always contains the bar
};
enum class NotchRejection { none, unusableScreen, unusableWindow };
// The bar and its window on a screen (visible and full frame) for a side and alignment. None
// for a screen too small (`rejection` unusableScreen) or a window that would not hold the bar
// (unusableWindow: the caller logs it, with the bar and the window that did not hold it, which
// `rejected` receives).
std::optional<NotchGeometry> notchGeometry(const platform::Rect& visible, const platform::Rect& full, PanelState side,
                                           DockAlignment alignment, NotchRejection* rejection = nullptr,
                                           NotchGeometry* rejected = nullptr);
// At the left edge of a full frame, vertically centred; the emergency placement.
std::optional<NotchGeometry> fallbackNotchGeometry(const platform::Rect& full);

// Docking by drag. For a floating panel moved to `frame`: the side whose indicator shows (none
// when no indicator) and whether the drag is armed afterwards.
struct FloatingDragOutcome {
    std::optional<PanelState> indicatorSide;
    bool armed;
};
FloatingDragOutcome floatingDrag(const platform::Rect& frame, const platform::Rect& visible, bool armed);
// For a docked panel moved to `frame`: the frame it snaps back to, or none when it comes loose.
std::optional<platform::Rect> dockedDragSnap(PanelState side, const platform::Rect& frame, const platform::Rect& visible,
                                             double width);
// The dock indicator strip of a side.
platform::Rect indicatorFrame(PanelState side, const platform::Rect& visible);

// Where a new detached window of `size` goes next to the panel frame: right of it, else left of
// it, top edges aligned, inside the visible frame.
platform::Point detachedWindowOrigin(const platform::Rect& panel, const platform::Rect& visible, platform::Size size);

// A detached window kept inside the visible frame (size unchanged); none when it already is
// (within 0.5 pt).
std::optional<platform::Point> clampedWindowOrigin(const platform::Rect& frame, const platform::Rect& visible);

// The frame growing by `fitting` height downwards with the top edge kept; none within 0.5 pt.
std::optional<platform::Rect> fittedToHeight(const platform::Rect& frame, double fitting);

}  // namespace nw::panel_geometry
