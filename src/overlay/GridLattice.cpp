#include "overlay/GridLattice.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "overlay/FrameInteraction.h"
#include "overlay/OverlayView.h"
#include "platform/ui/GraphicsContext.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace {

// The number of whole steps from `from` before `visibleFrom`; 0 when nothing lies before it.
double stepsBefore(double from, double visibleFrom, double step) {
    const double k = std::floor((visibleFrom - from) / step);
    return k > 0 && std::isfinite(k) ? k : 0;
}

// Lines from `from` every `step` while they stay at most `to` (within 0.001), and within the
// visible span [visibleFrom, visibleTo] (unbounded by default).
std::vector<double> steppedLines(double from, double to, double step, double visibleFrom = -INFINITY,
                                 double visibleTo = INFINITY) {
    std::vector<double> lines;
    const double last = std::min(to + 0.001, visibleTo);
    const double first = from + stepsBefore(from, visibleFrom, step) * step;
    lines.reserve(static_cast<std::size_t>(std::max(0.0, std::min((last - first) / step, 1e7))) + 2);
    for (double v = first; v <= last; v += step) lines.push_back(v);
    return lines;
}

std::vector<double> subLines(double from, double to, double step, const std::vector<double>& major,
                             std::int64_t subdivisions, double minimumStep, double visibleFrom = -INFINITY,
                             double visibleTo = INFINITY) {
    std::vector<double> lines;
    const double s = std::max(step / static_cast<double>(subdivisions), minimumStep);
    if (!(s > 0)) return lines;
    const double last = std::min(to - 0.01, visibleTo);
    // Candidates start one sub-step into the rectangle, or at the last one before what shows.
    const double first = from + std::max(stepsBefore(from, visibleFrom, s), 1.0) * s;
    lines.reserve(static_cast<std::size_t>(std::max(0.0, std::min((last - first) / s, 1e7))) + 1);
    // The candidates rise, and so do the major lines: one walk along both finds the major line
    // next to each candidate (time linear in their numbers, not their product).
    const bool ascending = std::is_sorted(major.begin(), major.end());
    std::size_t next = 0;  // the first major line not below the current candidate by 0.01 or more
    const auto taken = [&](double v) {
        if (std::abs(v - from) < 0.01 || std::abs(v - to) < 0.01) return true;
        if (!ascending)
            return std::any_of(major.begin(), major.end(), [v](double m) { return std::abs(v - m) < 0.01; });
        while (next < major.size() && major[next] <= v - 0.01) ++next;
        return next < major.size() && std::abs(major[next] - v) < 0.01;
    };
    for (double v = first; v < last; v += s)
        if (!taken(v)) lines.push_back(v);
    return lines;
}

}  // namespace

GridLines pixelGridLines(const platform::Rect& rect, double step) {
    const platform::Rect r = rect.standardized();
    if (!(step >= 1) || !(r.width() > 0) || !(r.height() > 0)) return {};
    return {steppedLines(r.minX(), r.maxX(), step), steppedLines(r.minY(), r.maxY(), step)};
}

DivisionGridLines divisionGridLines(const platform::Rect& rect, std::int64_t divisionsX, std::int64_t divisionsY) {
    const platform::Rect r = rect.standardized();
    const std::int64_t nX = std::max<std::int64_t>(divisionsX, 1), nY = std::max<std::int64_t>(divisionsY, 1);
    DivisionGridLines d;
    d.stepX = r.width() / static_cast<double>(nX);
    d.stepY = r.height() / static_cast<double>(nY);
    for (std::int64_t i = 0; i <= nX; ++i) d.lines.x.push_back(r.minX() + static_cast<double>(i) * d.stepX);
    for (std::int64_t i = 0; i <= nY; ++i) d.lines.y.push_back(r.minY() + static_cast<double>(i) * d.stepY);
    return d;
}

GridLines subGridLines(const platform::Rect& rect, double stepX, double stepY, const std::vector<double>& majorX,
                       const std::vector<double>& majorY, std::int64_t subdivisions, double minimumStep) {
    if (subdivisions <= 1 || !(stepX > 0) || !(stepY > 0)) return {};
    const platform::Rect r = rect.standardized();
    return {subLines(r.minX(), r.maxX(), stepX, majorX, subdivisions, minimumStep),
            subLines(r.minY(), r.maxY(), stepY, majorY, subdivisions, minimumStep)};
}

GridDrawing gridDrawing(const SettingsStore& store, const std::optional<platform::Rect>& visible) {
    const platform::Rect inner = store.frameInnerRect();
    GridDrawing d;
    double stepX = store.gridSize(), stepY = store.gridSize();
    const bool cells = store.gridSizeMode() == 0;
    if (cells) {
        const platform::Rect r = inner.standardized();
        const double step = store.gridSize();
        if (!visible) {
            d.major = pixelGridLines(inner, step);
        } else if (step >= 1 && r.width() > 0 && r.height() > 0) {
            // Cells are anchored at the inner rectangle's corner, however far off screen it lies;
            // only the lines that can show are listed.
            d.major.x = steppedLines(r.minX(), r.maxX(), step, visible->minX() - 1, visible->maxX() + 1);
            d.major.y = steppedLines(r.minY(), r.maxY(), step, visible->minY() - 1, visible->maxY() + 1);
        }
    } else {
        auto divisions = divisionGridLines(inner, store.gridDivisionsX(), store.gridDivisionsY());
        d.major = std::move(divisions.lines);
        stepX = divisions.stepX;
        stepY = divisions.stepY;
    }
    // Cells are floored like the snap lattice's step, so each drawn line carries nodes.
    const double minimumStep = cells ? kMinimumCellSubStep : 0;
    const std::int64_t subdivisions = store.subGridDivisions();
    if (subdivisions > 1 && stepX > 0 && stepY > 0 && visible) {
        const platform::Rect r = inner.standardized();
        d.sub.x = subLines(r.minX(), r.maxX(), stepX, d.major.x, subdivisions, minimumStep, visible->minX() - 1,
                           visible->maxX() + 1);
        d.sub.y = subLines(r.minY(), r.maxY(), stepY, d.major.y, subdivisions, minimumStep, visible->minY() - 1,
                           visible->maxY() + 1);
    } else {
        d.sub = subGridLines(inner, stepX, stepY, d.major.x, d.major.y, subdivisions, minimumStep);
    }
    return d;
}

void drawGridLattice(const OverlayView& view) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    const auto& store = view.settings();
    const platform::Rect inner = store.frameInnerRect();
    if (!(inner.width() > 0) || !(inner.height() > 0)) return;
    const platform::Rect clip = rectInView(view, {inner.minX(), inner.minY()}, {inner.maxX(), inner.maxY()});
    if (!(clip.width() > 0) || !(clip.height() > 0)) return;

    const CalibratedRGBA c = store.gridColor();
    const platform::Color color = platform::Color::calibratedRGB(c.red, c.green, c.blue, c.alpha);
    const bool dotted = store.gridStyle() == 1;
    context->saveGraphicsState();
    context->clipToRect(clip);
    context->setStrokeColor(color);
    context->setLineWidth(1.0);
    if (dotted) context->setLineDash({1, 3}, 0);

    // The view's bounds in display space: only the lines there are worked out.
    const platform::Point offset = view.globalToView({0, 0});
    const platform::Rect bounds = view.bounds();
    const GridDrawing drawing =
        gridDrawing(store, platform::Rect{bounds.minX() - offset.x, offset.y - bounds.maxY(), bounds.width(), bounds.height()});
    // Display space (y down) to view space (y up): the lines' own conversion, one coordinate each.
    const auto stroke = [&](const GridLines& lines) {
        for (const double x : lines.x) {
            const double vx = view.globalToView({x, 0}).x;
            context->strokeLine({vx, clip.minY()}, {vx, clip.maxY()});
        }
        for (const double y : lines.y) {
            const double vy = view.globalToView({0, y}).y;
            context->strokeLine({clip.minX(), vy}, {clip.maxX(), vy});
        }
    };
    stroke(drawing.major);
    if (store.subGridDivisions() > 1) {
        context->setStrokeColor(color.withAlphaComponent(store.gridOpacity() * 0.5));
        stroke(drawing.sub);
    }
    if (dotted) context->setLineDash({}, 0);
    context->restoreGraphicsState();
}

}  // namespace nw
