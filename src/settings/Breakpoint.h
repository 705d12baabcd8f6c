#pragma once
// A point of a pressure curve, in the curve's unit square (x input, y output), with the editor's
// view state. Points are shared by reference and edited in place on the main thread; two points are
// equal only when they are the same object.
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Json.h"

namespace nw {

class Breakpoint {
public:
    // Archived class name.
    static constexpr const char* archiveClassName = "BreakPoint";
    static constexpr double defaultSizeScale = 17.0;

    Breakpoint() = default;
    explicit Breakpoint(platform::Point coordinate) : coordinate(coordinate) {}
    virtual ~Breakpoint() = default;
    Breakpoint(const Breakpoint&) = delete;
    Breakpoint& operator=(const Breakpoint&) = delete;

    std::optional<platform::Size> mapScale;  // curve to editor view, set by the editor
    std::optional<double> sizeScale = defaultSizeScale;  // marker size in the editor
    bool selected = false;
    platform::Point mouseOffset;
    platform::Point coordinate;

    // Position in the editor view; also caches coordinate x mapScale in scaledPoint(). Without a
    // map scale the coordinate is taken unscaled; without a size scale the marker offset is 1.5.
    platform::Point viewPoint();
    platform::Point scaledPoint() const { return scaledPoint_; }

    // Whether the coded field holds finite numbers (a stored value may not).
    bool isFinite() const { return std::isfinite(coordinate.x) && std::isfinite(coordinate.y); }

    // {"coordinate": [x, y]}; only the coordinate is coded.
    platform::JsonValue toJson() const;
    // "coordinate" is required; the size scale comes back as 17.
    static std::shared_ptr<Breakpoint> fromJson(const platform::JsonDecoder& d);

protected:
    void readJson(const platform::JsonDecoder& d);

private:
    platform::Point scaledPoint_;
};

using BreakpointList = std::vector<std::shared_ptr<Breakpoint>>;

// The straight default curve: (0, 0) to (1, 1).
BreakpointList unitDiagonal();

}  // namespace nw
