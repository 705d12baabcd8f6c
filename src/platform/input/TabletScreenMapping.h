#pragma once
// Which part of the desktop a tablet covers. A pen display (a tablet built into a screen, as
// libwacom knows it) is mapped to its own screen so that the pen stays under the nib: the screen
// that says it is that display (its EDID's maker and model, through RandR), else one that names
// the tablet's maker with its size or none, else one whose physical size (RandR's millimetres)
// matches the tablet's, and only then one naming the maker with another size (another display
// of that maker). Among equals the laptop's own panel
// for a pen built into the computer, another screen for one plugged in, then the one whose size
// lies nearest the tablet's, then the first in the list. A screen whose EDID names another maker
// is never a plugged-in pen display. Every other tablet covers the whole desktop, as the
// desktops map a tablet by default. The reason for the choice is kept for the log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopLayout.h"
#include "platform/Geometry.h"

namespace nw::platform {

struct TabletModel {
    std::string name;
    bool builtIntoDisplay = false;  // libwacom's integrated-display flag
    double widthMm = 0, heightMm = 0;  // libwacom's size of the active area (whole inches)
    bool builtIntoComputer = false;  // libwacom's integrated-system flag: a laptop's own panel
    std::uint16_t vendor = 0;        // USB vendor id (the maker)
};

struct ScreenChoice {
    Rect area;
    std::string reason;
    std::string screen{};  // the chosen screen's name; empty for the whole desktop
    int rotation = 0;      // how the chosen screen's picture is turned (ScreenSpan::rotation)
};

// How far a screen's size may lie from the tablet's: libwacom gives whole inches, and the
// panel's glass is a little larger or smaller than the sensor.
inline constexpr double kScreenSizeTolerance = 0.12;  // of each side

ScreenChoice chooseTabletArea(const std::optional<TabletModel>& tablet, const std::vector<ScreenSpan>& screens,
                              Rect desktop);

// The tablet as libwacom describes it (by bus and USB ids); nothing when libwacom does not know it.
std::optional<TabletModel> libwacomTabletModel(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product);

}  // namespace nw::platform
