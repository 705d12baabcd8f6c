// The panel's sections as a user meets them on a real desktop: the context menu of a section's row
// moves the section into a window of its own beside the panel, that window's return button brings
// it back open, and the menu's check marks take a section out of the panel and keep that. What the
// screen shows and what the program stores follow each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The smoothing section's row, in pixels from the panel's top left, below the rows of the presets
// and the recording (both closed).
constexpr QPoint kSmoothingRow(60, 142);
// The return button in the title bar of a detached section's window, from its top left.
constexpr QPoint kReturnButton(198, 20);
// Rows are 32 px high and 6 px apart.
constexpr int kRowPitch = 38;

class PanelSections : public DesktopTest {
protected:
    std::optional<XWindowInfo> startWithSmoothingOpen() {
        startDesktop();
        auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 100);
            d.setDouble("v4PanelPositionY", 100);
            d.setStringArray("v4ExpandedSections", {"smoothing"});
        }));
        auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        if (panel) waitForStillScreen(panel->geometry, 300ms, 10s, "panel");
        return panel;
    }
    // Opens the context menu of the smoothing row and chooses its item `index` (0: "Detach" or
    // "Re-Dock", then one check mark per section) with the keyboard.
    bool chooseInSmoothingMenu(const XWindowInfo& panel, int index) {
        x().click(panel.geometry.topLeft() + kSmoothingRow, 3);
        const auto menu =
            nibwise().waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
        if (!menu || !chooseMenuItem(*menu, index)) return false;
        return x().waitUntil([&] { return !x().isViewable(menu->id); }, 5s);
    }
    bool storedOpen(const std::string& section) {
        const auto list = nibwise().storedDefaults().stringArrayForKey("v4ExpandedSections");
        return list && std::find(list->begin(), list->end(), section) != list->end();
    }
    int panelHeight(const XWindowInfo& panel) { return x().geometry(panel.id).height(); }
};

TEST_F(PanelSections, DetachPlacesTheSectionBesideThePanelAndItsReturnButtonBringsItBackOpen) {
    const auto panel = startWithSmoothingOpen();
    ASSERT_TRUE(panel) << nibwise().log();
    auto& nw = nibwise();
    const int openHeight = panel->geometry.height();

    ASSERT_TRUE(chooseInSmoothingMenu(*panel, 0)) << "no context menu on the smoothing row";
    const auto detached = nw.waitForWindowOfClass("DetachableSectionWindow");
    ASSERT_TRUE(detached) << "no window of its own for the section\n" << nw.log();
    EXPECT_EQ(detached->title, "Smoothing");
    // Beside the panel on its right, 12 pt apart, top edges aligned.
    EXPECT_NEAR(detached->geometry.left(), panel->geometry.right() + 1 + 12, 2);
    EXPECT_NEAR(detached->geometry.top(), panel->geometry.top(), 2);
    EXPECT_TRUE(x().waitUntil([&] { return !storedOpen("smoothing"); }, 5s))
        << "the detached section is still stored as open in the panel";
    // The panel keeps a row in the section's place: its card (the filters) is gone from it.
    EXPECT_TRUE(x().waitUntil([&] { return panelHeight(*panel) < openHeight - 40; }, 5s))
        << "the panel is " << panelHeight(*panel) << " px high, " << openHeight << " with the section open";
    const QImage shot = waitForStillScreen(detached->geometry, 300ms, 10s, "detached");
    // The window shows the section (drawn, neither black nor the desktop).
    const QRect content = detached->geometry.adjusted(8, 8, -8, -8);
    EXPECT_GT(image::spread(shot, content), 60) << "the detached window shows nothing";
    EXPECT_LT(image::blackShare(shot, content), 0.1);
    EXPECT_LT(image::share(shot, content, kDesktopColour), 0.1);

    x().click(detached->geometry.topLeft() + kReturnButton);
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(detached->id); }, 5s)) << "the window stayed";
    EXPECT_TRUE(x().waitUntil([&] { return storedOpen("smoothing"); }, 5s))
        << "the section brought back is not open in the panel";
    EXPECT_TRUE(x().waitUntil([&] { return panelHeight(*panel) == openHeight; }, 5s))
        << "the panel is " << panelHeight(*panel) << " px high, was " << openHeight << " with the section open";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

TEST_F(PanelSections, UncheckingASectionInTheMenuTakesItOutOfThePanelAndIsKept) {
    const auto panel = startWithSmoothingOpen();
    ASSERT_TRUE(panel) << nibwise().log();
    auto& nw = nibwise();
    const QImage before = screenshot("before");
    // Presets, Recording / Playback, Smoothing (open), Pressure Mapping, Modulation, Rulers, ...
    const QRect atModulation(panel->geometry.left() + 8, panel->geometry.top() + 269, panel->geometry.width() - 16, 32);
    const QRect atRulers = atModulation.translated(0, kRowPitch);
    ASSERT_GT(image::spread(before, atModulation), 60) << "no row where the modulation section's should be";
    const QImage rulersBefore = before.copy(atRulers);
    ASSERT_GT(image::changed(before.copy(atModulation), rulersBefore, rulersBefore.rect()), 50)
        << "the rows of the modulation and rulers sections look alike";

    ASSERT_TRUE(chooseInSmoothingMenu(*panel, 5)) << "no context menu on the smoothing row";
    ASSERT_TRUE(x().waitUntil([&] {
        const auto stored = nw.storedDefaults().objectForKey("v4SectionVisibleModulation");
        return stored && !nw.storedDefaults().boolForKey("v4SectionVisibleModulation");
    }, 5s)) << "the modulation section is not stored as hidden";
    // One row less, and the rows below move up into its place.
    EXPECT_TRUE(x().waitUntil([&] { return panelHeight(*panel) == panel->geometry.height() - kRowPitch; }, 5s))
        << "the panel is " << panelHeight(*panel) << " px high, was " << panel->geometry.height();
    const QImage after = waitForStillScreen(x().geometry(panel->id), 300ms, 10s, "hidden");
    EXPECT_EQ(image::changed(rulersBefore, after.copy(atModulation), rulersBefore.rect()), 0)
        << "the modulation section's place does not show the rulers' row";
    for (const char* other : {"v4SectionVisiblePresets", "v4SectionVisibleRecordingPlayback", "v4SectionVisibleSmoothing",
                              "v4SectionVisiblePressureMapping", "v4SectionVisibleRulers", "v4SectionVisiblePerspective",
                              "v4SectionVisibleGrids"})
        EXPECT_TRUE(nw.storedDefaults().boolForKey(other) || !nw.storedDefaults().objectForKey(other))
            << other << " was hidden too";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
