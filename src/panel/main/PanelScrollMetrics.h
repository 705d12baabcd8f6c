#pragma once
// The scroll geometry of the panel's section list and the rules of its own scrollbar: where the
// thumb sits for an offset, and which offset a press or drag at a height of the track asks for.
// Heights in points; y measured down from the top of the track.

namespace nw {

struct PanelScrollMetrics {
    double offsetY = 0;         // 0 at the top; may leave 0 ... max while the view bounces
    double contentHeight = 0;
    double viewportHeight = 0;
    friend bool operator==(const PanelScrollMetrics&, const PanelScrollMetrics&) = default;
};

namespace panel_scrollbar {

inline constexpr double kMinimumThumbHeight = 28;
inline constexpr double kBarWidth = 12;
inline constexpr double kTrailingInset = 2;
inline constexpr double kThumbWidth = 5;

// The bar is shown only while the content is more than 1 pt taller than the viewport.
inline bool isShown(const PanelScrollMetrics& m) { return m.contentHeight > m.viewportHeight + 1.0; }

double thumbHeight(const PanelScrollMetrics& m, double trackHeight);
double maxOffset(const PanelScrollMetrics& m);
// Distance of the thumb's top from the track's top.
double thumbOffset(const PanelScrollMetrics& m, double trackHeight);
// The content offset for a press at `y`: the thumb's centre follows the pointer.
double offsetForPointer(const PanelScrollMetrics& m, double trackHeight, double y);

}  // namespace panel_scrollbar
}  // namespace nw
