/*
 * Turns a section or an algorithm into the fixed texts and icon names the panel shows for it. The
 * enum value itself is the index into constant tables, so the order of the rows is the only link
 * between a case and its texts. The lookup from a raw string goes the other way by searching the
 * same table. The longer guide texts are kept apart and are built only when one is first asked
 * for.
 */
#include "panel/controls/FeatureSection.h"

namespace nw {

namespace {

// The views point at string literals, which last as long as the program, so callers may keep what
// the accessors return. A changed raw string no longer matches names stored under the old one.
struct SectionInfo {
    std::string_view raw;
    std::string_view title;
    std::string_view icon;
};

// One row per section, in case order.
constexpr std::array<SectionInfo, 8> kSections{{
    {"presets", "Presets", "slider.horizontal.2.square"},
    {"recordingPlayback", "Recording / Playback", "record.circle"},
    {"smoothing", "Smoothing", "waveform.path.ecg"},
    {"pressureMapping", "Pressure Mapping", "scribble.variable"},
    {"modulation", "Modulation", "dial.medium"},
    {"rulers", "Rulers", "ruler"},
    {"perspective", "Perspective", "NWV4_Perspective"},
    {"grids", "Grids", "grid"},
}};

// No bounds check: a new case needs its row at the same position. A missing last row would still
// compile, because std::array fills the rest with empty views, and the section would show no title
// or icon.
const SectionInfo& info(FeatureSection s) { return kSections[static_cast<std::size_t>(s)]; }

// The title is for display and does not identify an algorithm: "Blender" stands in three rows,
// told apart only by their symbols.
struct AlgorithmInfo {
    std::string_view symbol;
    std::string_view title;
};

// In the order of FilterAlgorithmID's cases.
constexpr std::array<AlgorithmInfo, 12> kAlgorithms{{
    {"eurosign", "Adapter"},
    {"function", "Sketcher"},
    {"chart.line.uptrend.xyaxis", "Coaster"},
    {"waveform.path.ecg", "Tracer"},
    {"point.topleft.down.to.point.bottomright.curvepath", "Damper"},
    {"arrow.up.and.down", "Tracker"},
    {"chart.line.flattrend.xyaxis", "Blender"},
    {"waveform.path", "Cushion"},
    {"arrow.trianglehead.2.clockwise.rotate.90", "Blender"},
    {"angle", "Blender"},
    {"arrow.down.right.circle", "CatchUp"},
    {"arrow.down.right.circle.fill", "Coupler"},
}};

}  // namespace

std::string_view rawValue(FeatureSection s) { return info(s).raw; }

// Compares with the same table that rawValue() reads, so the two are inverses: "rulers" gives
// FeatureSection::rulers, while "Rulers", which is the title, gives none.
std::optional<FeatureSection> featureSectionFromRawValue(std::string_view raw) {
    for (auto s : allFeatureSections)
        if (info(s).raw == raw) return s;
    // An unknown or empty name is an ordinary result here, so the caller has to check before using
    // it.
    return std::nullopt;
}

std::string_view title(FeatureSection s) { return info(s).title; }
std::string_view iconName(FeatureSection s) { return info(s).icon; }
// Must agree with the icon column above: a section whose icon becomes an asset, or stops being
// one, needs a change here as well.
bool iconIsAsset(FeatureSection s) { return s == FeatureSection::perspective; }

const FeatureSectionGuide& guideContent(FeatureSection s) {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The rows hold strings and vectors, hence a static local and not a constexpr table
    // like the others. They follow the order of the enum's cases: summary, tips, closing tip.
    static const std::array<FeatureSectionGuide, 8> guides{{
        {"Save complete setups and switch between them in one tap.",
         {"A preset captures smoothing, pressure mapping, modulation and your guide setups (rulers, perspective, "
          "grids).",
          "Group presets into folders, reorder by drag and drop, rename inline.",
          "Import and export presets as files to share or back them up."},
         "Assign shortcuts to the previous and next preset (Shortcuts tab) to switch while drawing."},
        {"Record strokes and play them back.",
         {"Session records everything you draw as it happened; Replay plays it back at the original position.",
          "Stroke records a single stroke as a stamp you can place anywhere.",
          "Recordings are listed below the controls; play or delete them there."},
         "Use Stroke to repeat a hand-drawn element in several places."},
        {"Steady the cursor without losing your intent.",
         {"Three position slots run as a chain: Pull for a steady hand, Sketcher for fast drawing, Adapter for slow "
          "curves; Coaster, Tracer, Damper and Blender for other characters.",
          "Pressure, Tilt and Rotation get their own slot; CatchUp keeps pressure honest at stroke ends.",
          "Drag on a slot to set its strength, tap to toggle, hold or right-click to pick the algorithm.",
          "Timing follows the real sample rate of your tablet, so a setting feels the same on any device."},
         "Start with one slot. Add a second only when a specific problem remains."},
        {"Shape how pen pressure turns into stroke pressure.",
         {"Linear, Bezier, or Draw your own curve.",
          "Lift the light end for softer starts, flatten the top to keep from maxing out."},
         "Test inside the app you draw in; every brush engine reads pressure a little differently."},
        {"Add controlled randomness to a stroke.",
         {"Noise or Grain modulates position, pressure, tilt or rotation.",
          "Mode: Scale multiplies the value, Add offsets it, Replace overrides it.", "Amount is set per target."},
         "A little pressure noise makes uniform lines feel hand-made."},
        {"Straight lines and clean curves with a guide under the pen.",
         {"Instant, Vanishing Point, Linear, Bezier, Circular and Form rulers.",
          "Magnet pulls the pen onto the ruler; set how strong.",
          "Some ruler types have options on hold or right-click."},
         "Instant follows the direction of your first movement, no setup needed."},
        {"Draw into a perspective grid.",
         {"One to four vanishing points, isometric, and precise angle presets.",
          "Vanishing points are placed on screen; the pen snaps along their rays.",
          "Magnet strength per type; the ray count lives in Preferences next to Show Helper Lines."},
         "Combine with a ruler for construction lines that stay in perspective."},
        {"Frames, guides and grids on top of any app.",
         {"Frame: a canvas rectangle with padding, aspect presets, snapping and composition guides (thirds, golden "
          "ratio, phi grid, diagonals and more).",
          "Grid: pixels or divisions, sub-grid, solid or dotted, optional ruling.",
          "Video: safe areas (HD and SD) and quincunx markers on the power points.",
          "Fit the frame to the screen, snap it, or draw it by hand."},
         "Guides with variants and orientation live in the frame subpanel."},
    }};
    // Unchecked like info(); a row out of place would show one section's guide under another's
    // title.
    return guides[static_cast<std::size_t>(s)];
}

// The id's number picks the row, so it has to lie in 0 ... 11. Adding or moving a case in
// FilterAlgorithmID calls for the same change in kAlgorithms.
std::string_view symbolName(FilterAlgorithmID id) { return kAlgorithms[static_cast<std::size_t>(id)].symbol; }
std::string_view displayName(FilterAlgorithmID id) { return kAlgorithms[static_cast<std::size_t>(id)].title; }

}  // namespace nw
