#pragma once
// Composition guides: the thirds, golden grids, armatures, root rectangles, spirals, circles and
// safe areas that the frame draws inside its padding rectangle. Every guide is a list of straight
// segments in overlay view coordinates (y up, so v = 1 is the top edge on screen); arcs and circles
// are approximated by short segments. The list depends only on the kind, the variant, the flips and
// rotation and the rectangle; nothing here reads the settings except drawCompositionGuide().
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace platform {
class GraphicsContext;
}

class OverlayView;

struct GuideSegment {
    platform::Point from;
    platform::Point to;
    friend bool operator==(const GuideSegment&, const GuideSegment&) = default;
};
using GuideSegments = std::vector<GuideSegment>;

// One square cut from a reference rectangle: its minimum corner, its side, and the side of the
// remainder it was cut from (0 left, 1 top, 2 right, 3 bottom).
struct SquareRecord {
    double x0 = 0;
    double y0 = 0;
    double s = 0;
    int pivot = 0;
};

// The picker's entries: a kind (the frameGuideType value) with its title, in the order of its
// section. Kind 0 ("None") comes first and has no section.
struct CompositionGuideKind {
    std::int64_t kind;
    const char* title;
    const char* section;
};
const std::vector<CompositionGuideKind>& compositionGuideKinds();
// The section titles in picker order.
const std::vector<std::string>& compositionGuideSections();

// The variant titles of a kind (empty for kinds without variants).
std::vector<std::string> compositionGuideVariants(std::int64_t kind);
// Whether flips and rotation apply to a kind in a variant.
bool compositionGuideIsRotatable(std::int64_t kind, std::int64_t variant);
// The width-to-height ratio a guide is built on, for the frame's Shift-resize; none for the kinds
// that fit any proportions.
std::optional<double> compositionGuideAspectRatio(std::int64_t kind, std::int64_t variant);

// The guide's segments in `rect`. Flips and rotation apply only to rotatable kinds; a quarter turn
// lays the guide out in the exchanged rectangle first, so the turned guide fills `rect`. With
// `visible`, a guide whose number of lines grows with the rectangle's proportions (the isometric
// one) leaves out the lines that miss that area, so a frame far larger than the screen stays cheap.
GuideSegments compositionSegments(const platform::Rect& rect, std::int64_t kind, std::int64_t variant,
                                  const FrameGuideTransform& transform,
                                  const std::optional<platform::Rect>& visible = std::nullopt);

// Squares cut from [0, ratio] x [0, 1], each from the side the spiral has reached.
std::vector<SquareRecord> squareDecomposition(int count, double ratio);

// The integers strictly between a and b, ascending; a bound that is an integer up to rounding is
// left out.
std::vector<std::int64_t> interiorIntegers(double a, double b);

// Mirrors (x first, then y) and turns (quarter turns counter-clockwise on screen) about `centre`;
// other rotations than 90, 180 and 270 (modulo 360) leave the points where the flips put them.
GuideSegments transformedSegments(GuideSegments segments, bool flipH, bool flipV, std::int64_t rotation,
                                  platform::Point centre);

// Strokes the guide of `kind` in `rect` with the frame colour, 0.5 pt, one path per segment; the
// variant and transform come from the view's settings.
void drawCompositionGuide(const OverlayView& view, std::int64_t kind, const platform::Rect& rect,
                          platform::GraphicsContext& context);

}  // namespace nw
