#pragma once
// The pressure-curve editors of the older interface: a linear curve with two draggable points, a
// Bezier curve with two points and two handles (BezierMapView.h), and a hand-drawn curve of
// vertical bars.
//
// Curve space is the unit square (x the pen's pressure, y the result); view space is the view's
// own, unflipped coordinates. A point's view position is coordinate x mapScale; its handle square
// has the side sizeScale. The editors keep their curves in the user defaults under the settings'
// keys, in the settings' stored form, and tell their delegate (the pressure-map popover) of every
// change. Main thread only.
#include <optional>
#include <vector>

#include "platform/ui/View.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class PressureMapViewDelegate {
public:
    virtual ~PressureMapViewDelegate() = default;
    virtual void linearMapDidChange(const BreakpointList& points) = 0;
    virtual void bezierMapDidChange(const BreakpointList& points, const HandleList& handles) = 0;
    virtual void graphMapDidChange(const std::vector<double>& values) = 0;
};

class PressureMapView : public platform::View {
public:
    // The side of a curve point's handle square and of the square a dragged point may not push
    // into the other's (points).
    static constexpr double kPointSize = 20;

    // Where a curve point may sit in view space: shared by every editor and set from the bounds of
    // the editor made last (23 points less on each axis).
    static platform::Size mapSize;

    PressureMapView(const platform::Rect& frame, platform::UserDefaults& defaults);

    std::optional<BreakpointList> points;
    PressureMapViewDelegate* delegate = nullptr;

    virtual void loadMap() {}
    virtual void saveMap() {}
    virtual void drawBackground();
    virtual void mapDidChange() = 0;
    // Moves a selected point to the location less its grab offset, kept inside 0...mapSize and
    // never onto the other point's square.
    virtual void dragPoint(Breakpoint& point, Breakpoint& other, platform::Point location);
    void selectPointIfHit(Breakpoint& point, platform::Point location);

    // A point's position in view space (coordinate x mapScale).
    static platform::Point scaledPoint(const Breakpoint& point);
    // The scales the linear and hand-drawn editors give their points: side 20, map width on both axes.
    static void scaleForEditor(BreakpointList& points);

    void draw(const platform::Rect& dirtyRect) override;
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    bool mouseDownCanMoveWindow() const override { return false; }

protected:
    platform::UserDefaults& defaults() const { return defaults_; }
    // The first two points, when there are two.
    bool hasTwoPoints() const;
    // A point or handle moved: the change is reported at once, or, while a drag event is being
    // handled, once when it is done however many of them moved.
    void curveMoved();
    // Reports the curve once at the end of the drag event it spans (nested ones join the outer).
    class DragEventScope {
    public:
        explicit DragEventScope(PressureMapView& view) : view_(view) { ++view_.dragEventDepth_; }
        ~DragEventScope();
        DragEventScope(const DragEventScope&) = delete;
        DragEventScope& operator=(const DragEventScope&) = delete;

    private:
        PressureMapView& view_;
    };
    // A curve point's marker: a 20-point circle at its view position, outlined 2 points wide.
    static void drawPointMarker(const Breakpoint& point);

private:
    platform::UserDefaults& defaults_;
    int dragEventDepth_ = 0;
    bool movedInDragEvent_ = false;
};

class LinearMapView final : public PressureMapView {
public:
    // Loads the stored curve and scales its points.
    LinearMapView(const platform::Rect& frame, platform::UserDefaults& defaults);
    void loadMap() override;
    void saveMap() override;
    void mapDidChange() override;
    void draw(const platform::Rect& dirtyRect) override;
    void drawOutsideLines();
    void drawInsideLine();
    void drawHandle(const Breakpoint& point);
};

class GraphMapView final : public PressureMapView {
public:
    // Loads the stored values, or the default line.
    GraphMapView(const platform::Rect& frame, platform::UserDefaults& defaults);
    std::optional<std::vector<double>> values;

    // The default hand-drawn curve: 0.05, 0.10 ... 0.95.
    static std::vector<double> defaultGraphMapValues();
    // The stored curve, or the default when nothing usable is stored.
    void loadValues();
    void saveMap() override;
    void mapDidChange() override;
    void drawValues();
    // Sets the bar under the event's location from its height. The bars are spread over the
    // width by their number (the stored curve has 40), so every value can be reached.
    void setValue(const platform::UIEvent& event);
    // The bar a horizontal position (view space) falls on, for `count` bars over the inset width.
    static int barIndex(double x, double insetMinX, double insetWidth, std::size_t count);

    void draw(const platform::Rect& dirtyRect) override;
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent&) override {}
};

// The stored forms of the curves (keyed archives as data; an absent list removes the key).
std::optional<BreakpointList> readBreakpoints(const platform::UserDefaults& defaults, const char* key);
std::optional<HandleList> readHandles(const platform::UserDefaults& defaults, const char* key);
std::optional<std::vector<double>> readGraphValues(const platform::UserDefaults& defaults, const char* key);
void writeCurve(platform::UserDefaults& defaults, const char* key, const std::optional<BreakpointList>& points);
void writeCurve(platform::UserDefaults& defaults, const char* key, const std::optional<HandleList>& handles);
void writeCurve(platform::UserDefaults& defaults, const char* key, const std::optional<std::vector<double>>& values);
// The editors work on the first two entries: a stored list with fewer (or with an empty one) is
// of no use and reads as none.
std::optional<BreakpointList> firstTwo(std::optional<BreakpointList> points);
std::optional<HandleList> firstTwo(std::optional<HandleList> handles);

namespace curve_key {
inline constexpr const char* linear = "linearMapBreakPoints";
inline constexpr const char* bezierPoints = "bezierMapBreakPoints";
inline constexpr const char* bezierHandles = "bezierMapHandles";
inline constexpr const char* graph = "graphMapValues";
}  // namespace curve_key

}  // namespace nw
