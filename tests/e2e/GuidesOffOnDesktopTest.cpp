// A guide tool switched off leaves nothing of its drawing on the desktop: read off the root window
// after the pen has drawn with it and the pointer has hovered it, every pixel outside the panel is
// the desktop's again, and stays so while the pointer moves on, with and without a compositing
// manager; switched off by its shortcut between strokes or by its tile in the panel while the pen
// rests pressed in a stroke the tool holds (which it then takes to its end).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/support/DesktopTest.h"
#include "platform/KeyCodes.h"
#include "platform/PropertyList.h"
#include "preferences/ShortcutNames.h"

namespace nw::e2e {
namespace {

// The pen's stroke (display coordinates), away from the panel.
constexpr QPoint kStrokeFrom(300, 400), kStrokeTo(520, 330);

struct Tool {
    const char* name;
    const char* toggleKey;  // "rulersToggle" or "perspectiveToggle"
    const char* typeKey;
    int type;
    std::string_view shortcut;  // switches the tool on and off
    QPoint tile;                // its tile in the panel, from the panel's top left (a click switches it)
};

// The panel's tool tiles, shown in the section of the tools switched on.
constexpr QPoint rulerTile(int i) { return {27 + 36 * i, 305}; }
constexpr QPoint perspectiveTile(int i) { return {27 + 75 * i / 2, 343}; }

// Every ruler and perspective tool that a shortcut switches; the form ruler has none of its own and
// goes off through the rulers' toggle (the same road).
const Tool kTools[] = {
    {"Instant", "rulersToggle", "rulersToolType", 0, shortcut_name::toggleInstantRuler, rulerTile(0)},
    {"OnePointRuler", "rulersToggle", "rulersToolType", 1, shortcut_name::toggleVanishingPointRuler, rulerTile(1)},
    {"TwoPointRuler", "rulersToggle", "rulersToolType", 2, shortcut_name::toggleLinearRuler, rulerTile(2)},
    {"Bendy", "rulersToggle", "rulersToolType", 3, shortcut_name::toggleBendyRuler, rulerTile(3)},
    {"Circular", "rulersToggle", "rulersToolType", 4, shortcut_name::toggleCircularRuler, rulerTile(4)},
    {"OnePointPerspective", "perspectiveToggle", "perspectiveToolType", 1, shortcut_name::toggleVanishingPoint1,
     perspectiveTile(1)},
    {"TwoPointPerspective", "perspectiveToggle", "perspectiveToolType", 2, shortcut_name::toggleVanishingPoint2,
     perspectiveTile(2)},
    {"ThreePointPerspective", "perspectiveToggle", "perspectiveToolType", 3, shortcut_name::toggleVanishingPoint3,
     perspectiveTile(3)},
    {"FourPointPerspective", "perspectiveToggle", "perspectiveToolType", 4, shortcut_name::toggleVanishingPoint4,
     perspectiveTile(4)},
};

struct Case {
    Tool tool;
    bool compositor;
    // Its tile in the panel switches it off while the pen rests pressed in a stroke the tool holds
    // (the stroke ends with it), else its shortcut between strokes.
    bool byPanelMidStroke;
};

// The pixels outside `exclude` (the panel) that are not the desktop's colour.
int pixelsLeftOfGuides(const QImage& shot, const QRect& exclude) {
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (exclude.contains(x, y)) continue;
            const QRgb p = line[x];
            n += std::max({std::abs(qRed(p) - qRed(kDesktopColour)), std::abs(qGreen(p) - qGreen(kDesktopColour)),
                           std::abs(qBlue(p) - qBlue(kDesktopColour))}) > 6;
        }
    }
    return n;
}

class GuidesOff : public DesktopTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GuidesOff, LeaveNoPixelOnTheDesktop) {
    const Tool& tool = GetParam().tool;
    startDesktop({.compositor = GetParam().compositor});
    const bool midStroke = GetParam().byPanelMidStroke;
    const std::string trigger = (session().folder() / "pen-stroke").string();
    NibwiseOptions options = withDefaults([&tool](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", false);
        d.setBool("gridEnabled", false);
        d.setBool("showHelperLines", false);
        d.setBool(tool.toggleKey, true);
        d.setInteger(tool.typeKey, tool.type);
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
        // Ctrl+Alt+T switches the tool.
        const auto modifiers = static_cast<std::int64_t>(platform::EventFlag::Control | platform::EventFlag::Option);
        d.set("GlobalShortcut_" + std::string(tool.shortcut),
              platform::PropertyList(platform::PlistDictionary{
                  {"keyCode", platform::PropertyList(std::int64_t{platform::KeyCode::T})},
                  {"modifierFlags", platform::PropertyList(modifiers)}}));
    });
    char stroke[64];
    std::snprintf(stroke, sizeof stroke, "%d,%d,%d,%d,", kStrokeFrom.x(), kStrokeFrom.y(), kStrokeTo.x(), kStrokeTo.y());
    options.arguments = {"--input=simulated:hold=" + std::string(stroke) + trigger};
    // The pen presses and rests pressed at the stroke's end, or lifts there (a second appearance).
    const auto penMoves = [&] {
        std::filesystem::remove(trigger + ".done");
        std::FILE* file = std::fopen(trigger.c_str(), "w");
        if (!file) return false;
        std::fclose(file);
        return x().waitUntil([&] { return std::filesystem::exists(trigger + ".done"); }, 10s);
    };
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect panelArea = panel->geometry.adjusted(-20, -20, 20, 20);

    // The pointer hovers the tool, the pen draws with it (its press leaves the start point's dot)
    // and, between strokes, lifts, and the pointer comes to rest beside the stroke.
    x().movePointer({400, 500});
    x().movePointer({410, 505});
    ASSERT_TRUE(penMoves()) << "the pen did not draw";
    if (!midStroke) {
        ASSERT_TRUE(penMoves()) << "the pen did not lift";
    }
    x().movePointer({600, 450});
    x().movePointer({605, 452});
    const auto shows = [&](const QImage& s) { return pixelsLeftOfGuides(s, panelArea) > 0; };
    const QImage on = waitForStillScreen({}, 300ms, 15s, "on", shows);
    ASSERT_TRUE(shows(on)) << "the tool shows nothing: the case tests nothing";

    if (midStroke)
        x().click(panel->geometry.topLeft() + tool.tile);
    else
        x().pressKeys("ctrl+alt+t");
    ASSERT_TRUE(x().waitUntil([&] { return !nw.storedDefaults().boolForKey(tool.toggleKey); }, 10s))
        << "the " << (midStroke ? "tile" : "shortcut") << " did not switch the tool off";
    if (midStroke) {
        ASSERT_TRUE(penMoves()) << "the pen did not lift";
    }
    const auto gone = [&](const QImage& s) { return pixelsLeftOfGuides(s, panelArea) == 0; };
    QImage off = waitForStillScreen({}, 300ms, 15s, "off", gone);
    EXPECT_EQ(pixelsLeftOfGuides(off, panelArea), 0) << "pixels of the guide stay on the desktop after its tool went off";
    // The pointer moving on repaints nothing of it either.
    for (const QPoint to : {QPoint(350, 420), QPoint(500, 340), QPoint(700, 600)}) x().movePointer(to);
    ASSERT_TRUE(waitUntilIdle());
    off = waitForStillScreen({}, 300ms, 15s, "moved-on");
    EXPECT_EQ(pixelsLeftOfGuides(off, panelArea), 0) << "pixels of the guide show again after the pointer moved";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const bool midStroke : {false, true})
        for (const bool compositor : {false, true})
            for (const Tool& tool : kTools) out.push_back({tool, compositor, midStroke});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Desktop, GuidesOff, ::testing::ValuesIn(cases()), [](const auto& info) {
    return std::string(info.param.tool.name) +
           (info.param.byPanelMidStroke ? "ByItsTileMidStroke" : "ByItsShortcutBetweenStrokes") +
           (info.param.compositor ? "WithCompositor" : "WithoutCompositor");
});

}  // namespace
}  // namespace nw::e2e
