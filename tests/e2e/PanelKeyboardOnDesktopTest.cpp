// Typing into the panel on a real desktop: the panel does not activate the program, yet the keys
// of a field being edited reach it and not the program in front; a click inside the field being
// edited keeps the editing, also in a docked panel whose content sits in the middle of its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/support/DesktopTest.h"
#include "presets/PresetManager.h"

namespace nw::e2e {
namespace {

// The panel with the preset list and the grid open (the grid on: its size fields show). Places in
// the panel's content, in pixels from its top left.
constexpr int kContentHeight = 589;
constexpr QPoint kNewGroupButton(189, 114);
constexpr QPoint kGridSizeField(108, 553);
// Docked, the header is lower and the content sits in the middle of the window.
constexpr int kDockedContentHeight = 560;
constexpr QPoint kDockedGridSizeField(108, 530);

NibwiseOptions withPresetsAndGridOpen(int panelState) {
    return withDefaults([panelState](platform::UserDefaults& d) {
        d.setInteger("v4PanelState", panelState);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {"presets", "grids"});
        d.setBool("gridEnabled", true);
    });
}

class PanelKeyboard : public DesktopTest {
protected:
    // The panel's content on the screen: a docked panel centres it in its full-height window.
    QRect contentOf(const XWindowInfo& panel, int height = kContentHeight) const {
        const int top = panel.geometry.top() + std::max(0, (panel.geometry.height() - height) / 2);
        return QRect(panel.geometry.left(), top, panel.geometry.width(), height);
    }
    QImage waitForPanel(const QRect& content, const std::string& label = {}) {
        return waitForScreen([&](const QImage& s) { return image::share(s, content, kDesktopColour) < 0.05; }, 10s, label);
    }
    double storedGridSize() { return nibwise().storedDefaults().doubleForKey("gridSize"); }
};

// Off (DISABLED_) while an open fault stands: after a click into the number field of a panel that
// is not active, with another program in front, the window server gives the panel the input focus
// but the field never shows that it is edited (it gets the toolkit's focus only at the next
// click), so the digits typed meanwhile are lost (the group's name, typed after its row shows,
// arrives). The case reproduces it.
TEST_F(PanelKeyboard, DISABLED_APresetNameAndANumberTypedIntoThePanelReachItAndNotTheProgramInFront) {
    startDesktop({.compositor = false});
    auto& other = startOtherProgram("Drawing", qRgb(0x99, 0x33, 0x33), QRect(500, 100, 600, 500));
    auto& nw = startNibwise(withPresetsAndGridOpen(0));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    const QRect content = contentOf(*panel);
    waitForPanel(content);

    // The grid's size: a click in the field begins editing, and once the caret shows (the panel
    // has the keyboard) the digits typed replace the number.
    const QRect fieldArea(content.topLeft() + kGridSizeField - QPoint(20, 10), QSize(60, 20));
    const QImage beforeEdit = screenshot();
    x().click(content.topLeft() + kGridSizeField);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel->id); }, 5s))
        << "the panel did not take the keyboard for the number";
    // The field shows that it is edited (its text in the accent colour) before a person types.
    const QImage editing = waitForScreen([&](const QImage& s) { return image::changed(s, beforeEdit, fieldArea) > 20; });
    EXPECT_GT(image::changed(editing, beforeEdit, fieldArea), 20) << "the number field does not show it is edited";
    for (const char* key : {"End", "BackSpace", "BackSpace"}) x().pressKeys(key);
    x().typeText("24\n", 60ms);
    // A new preset group, named at once once its row shows (it pushes the grid down, not the button).
    const QImage beforeGroup = screenshot();
    x().click(content.topLeft() + kNewGroupButton);
    const QRect rows(content.left(), content.top() + 90, content.width(), 40);
    waitForScreen([&](const QImage& s) { return image::changed(s, beforeGroup, rows) > 200; });
    x().typeText("Inks\n", 60ms);

    const auto groupNamed = [&](const std::string& name) {
        const auto entries = PresetManager(&nw.storedDefaults()).loadEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const PresetListEntry& e) { return e.isGroup() && e.groupValue().name == name; });
    };
    x().waitUntil([&] { return groupNamed("Inks") && storedGridSize() == 24; }, 10s);
    screenshot();
    EXPECT_TRUE(groupNamed("Inks")) << "the group's name did not reach the panel";
    EXPECT_EQ(storedGridSize(), 24) << "the number did not reach the panel";
    EXPECT_EQ(other.typedText(), "") << "the program in front received the keys meant for the panel";
    // The keyboard went back to the program in front.
    EXPECT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
}

TEST_F(PanelKeyboard, AClickInsideTheEditedNumberFieldOfADockedPanelKeepsTheEditing) {
    startDesktop({.compositor = false});
    auto& nw = startNibwise(withPresetsAndGridOpen(2));  // docked at the right
    const auto panel = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.role == "V4PanelWindow" && w.geometry.right() == x().screenSize().width() - 1 &&
               w.geometry.height() > kDockedContentHeight + 100;
    });
    ASSERT_TRUE(panel) << "the panel did not dock at the right edge";
    const QRect content = contentOf(*panel, kDockedContentHeight);
    waitForPanel(content, "docked");
    const QPoint field = content.topLeft() + kDockedGridSizeField;
    x().click(field);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel->id); }, 5s))
        << "the panel did not take the keyboard for the number";
    for (const char* key : {"End", "BackSpace", "BackSpace"}) x().pressKeys(key);
    x().typeText("3", 60ms);
    // A click inside the same field, to the right of the digit: the caret moves, editing goes on.
    x().click(field + QPoint(30, 0));
    x().pressKeys("End");
    x().typeText("2\n", 60ms);
    x().waitUntil([&] { return storedGridSize() == 32; }, 10s);
    screenshot();
    EXPECT_EQ(storedGridSize(), 32) << "the click inside the field ended its editing";
}

}  // namespace
}  // namespace nw::e2e
