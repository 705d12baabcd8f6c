// Typing into the panel on a real desktop: the panel does not activate the program, yet the keys
// of a field being edited reach it and not the program in front; a click inside the field being
// edited keeps the editing, also in a docked panel whose content sits in the middle of its window;
// a click on another row ends a rename with the name typed; names and numbers typed on other
// layouts arrive as typed, a composed character in its place also when the keys come in a burst; a
// German keypad's decimal comma is the point of an angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "presets/PresetManager.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

// The panel with the preset list and the grid open (the grid on: its size fields show). Places in
// the panel's content, in pixels from its top left.
constexpr int kContentHeight = 589;
constexpr QPoint kNewGroupButton(189, 114);
// With presets in the list: the first one's row and its rename button (shown while the pointer is
// over the row), and the height of a row.
constexpr QPoint kFirstPresetRow(60, 109);
constexpr QPoint kFirstPresetRenameButton(190, 109);
constexpr int kPresetRowPitch = 28;
constexpr QPoint kGridSizeField(108, 529);
// Docked, the header is lower and the content sits in the middle of the window.
constexpr int kDockedContentHeight = 560;
constexpr QPoint kDockedGridSizeField(108, 530);
// With the perspective section open on its precise angles, the first angle's field, from the
// panel window's top left.
constexpr QPoint kFirstAngleField(56, 484);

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
    // The program started on a desktop without a compositing manager, the presets and the grid
    // open in its floating panel: the panel's window once it shows (none if it never did).
    std::optional<XWindowInfo> startWithTheFloatingPanel() {
        startDesktop({.compositor = false});
        auto panel = startNibwise(withPresetsAndGridOpen(0)).waitForWindowOfClass("V4PanelWindow");
        if (panel) waitForPanel(contentOf(*panel));
        return panel;
    }
    // The floating panel beside another program, which has the keyboard (the one the user draws
    // in): the panel's window once it shows, none (the failure said) where it did not.
    std::optional<XWindowInfo> startBesideTheProgramInFront() {
        startDesktop({.compositor = false});
        other_ = &startOtherProgram("Drawing", qRgb(0x99, 0x33, 0x33), QRect(500, 100, 600, 500));
        auto panel = startNibwise(withPresetsAndGridOpen(0)).waitForWindowOfClass("V4PanelWindow");
        if (!panel) {
            ADD_FAILURE() << nibwise().log();
            return std::nullopt;
        }
        x().activate(other_->window());
        if (!x().waitUntil([&] { return x().activeWindow() == other_->window(); }, 5s)) {
            ADD_FAILURE() << "the other program did not take the keyboard";
            return std::nullopt;
        }
        waitForPanel(contentOf(*panel));
        return panel;
    }
    OtherProgram& other() { return *other_; }
    // A click into the grid's size field of the floating panel, and its two digits deleted once
    // the panel has the keyboard (false, the failure said, where it did not take it).
    bool clearTheGridSize(const QRect& content, XWindowId panel) {
        x().click(content.topLeft() + kGridSizeField);
        if (!x().waitUntil([&] { return x().isInside(x().inputFocus(), panel); }, 5s)) {
            ADD_FAILURE() << "the panel did not take the keyboard for the number";
            return false;
        }
        for (const char* key : {"End", "BackSpace", "BackSpace"}) x().pressKeys(key);
        return true;
    }
    // A click on the new group button, and its name field shown with the keyboard (false, the
    // failure said, where it did not take it).
    bool startNamingANewGroup(const QRect& content, XWindowId panel) {
        const QImage beforeGroup = screenshot();
        x().click(content.topLeft() + kNewGroupButton);
        const QRect rows(content.left(), content.top() + 90, content.width(), 40);
        waitForScreen([&](const QImage& s) { return image::changed(s, beforeGroup, rows) > 200; });
        if (x().waitUntil([&] { return x().isInside(x().inputFocus(), panel); }, 5s)) return true;
        ADD_FAILURE() << "the panel did not take the keyboard for the name";
        return false;
    }
    // The names of the stored preset groups, each followed by "|".
    std::string storedGroupNames() {
        std::string names;
        for (const PresetListEntry& e : PresetManager(&nibwise().storedDefaults()).loadEntries())
            if (e.isGroup()) names += e.groupValue().name + "|";
        return names;
    }

private:
    OtherProgram* other_ = nullptr;
};

TEST_F(PanelKeyboard, APresetNameAndANumberTypedIntoThePanelReachItAndNotTheProgramInFront) {
    const auto panel = startBesideTheProgramInFront();
    ASSERT_TRUE(panel);
    NibwiseProcess& nw = nibwise();
    OtherProgram& other = this->other();
    const QRect content = contentOf(*panel);

    // The grid's size: a click in the field begins editing, and once the caret shows (the panel
    // has the keyboard) the digits typed replace the number.
    const QRect fieldArea(content.topLeft() + kGridSizeField - QPoint(20, 10), QSize(60, 20));
    const QImage beforeEdit = screenshot();
    x().click(content.topLeft() + kGridSizeField);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel->id); }, 5s))
        << "the panel did not take the keyboard for the number";
    // The field shows that it is edited (its caret, which blinks) before a person types.
    const QImage editing = waitForScreen([&](const QImage& s) { return image::changed(s, beforeEdit, fieldArea) > 6; });
    EXPECT_GT(image::changed(editing, beforeEdit, fieldArea), 6) << "the number field does not show it is edited";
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

// A number being edited, then a click on the new group button and its name typed at once, while
// the window manager acts late: every key reaches the name. The panel keeps the keyboard through
// the click; given back to the program in front at the press and asked for again at the release,
// it went where a slow window manager had put it meanwhile, and so did the keys. The window
// manager here acts on what was asked during the press, then stands still for the release and the
// typing (as one that got the processor for a moment only).
TEST_F(PanelKeyboard, ANameTypedAtOnceAfterTheClickOnNewGroupReachesItWhateverTheWindowManagersSpeed) {
    const auto panel = startBesideTheProgramInFront();
    ASSERT_TRUE(panel);
    const QRect content = contentOf(*panel);
    ASSERT_TRUE(clearTheGridSize(content, panel->id));
    x().typeText("24", 20ms);

    x().movePointer(content.topLeft() + kNewGroupButton);
    x().pressButton(1);
    ASSERT_TRUE(x().roundTripWith(panel->id)) << "the program did not take the press";
    // What the press asked of the window manager is done (the keyboard moves only if it was asked to).
    x().waitUntil([&] { return x().activeWindow() == other().window(); }, 2s);
    ASSERT_TRUE(x().roundTripWithWindowManager());
    session().holdWindowManager(true);
    x().releaseButton(1);
    x().typeText("Inks\n", 20ms);
    const bool taken = x().roundTripWith(panel->id);
    session().holdWindowManager(false);
    ASSERT_TRUE(taken) << "the program did not take the click and the keys";

    x().waitUntil([&] { return storedGroupNames() == "Inks|" && storedGridSize() == 24; }, 10s);
    screenshot();
    EXPECT_EQ(storedGroupNames(), "Inks|") << "keys typed right after the click did not reach the new group's name";
    EXPECT_EQ(storedGridSize(), 24) << "the number did not reach the panel";
    EXPECT_EQ(other().typedText(), "") << "the program in front received the keys meant for the panel";
    // The name committed, the keyboard goes back to the program in front.
    EXPECT_TRUE(x().waitUntil([&] { return x().activeWindow() == other().window(); }, 5s));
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

// Return commits a number: a digit typed next begins a new number, it does not add to the one
// committed (31, Return, 5 is 5, not 315).
TEST_F(PanelKeyboard, ADigitTypedAfterReturnBeginsANewNumber) {
    const auto panel = startWithTheFloatingPanel();
    ASSERT_TRUE(panel) << nibwise().log();
    ASSERT_TRUE(clearTheGridSize(contentOf(*panel), panel->id));
    x().typeText("31\n", 60ms);
    ASSERT_TRUE(x().waitUntil([&] { return storedGridSize() == 31; }, 10s)) << "Return did not commit 31";
    x().typeText("5\n", 60ms);
    x().waitUntil([&] { return storedGridSize() != 31; }, 10s);
    screenshot();
    EXPECT_EQ(storedGridSize(), 5) << "the digit typed after Return did not begin a new number";
}

// Escape in a number field gives the keyboard back to the program in front: after Return (the
// field keeps the keyboard, selected) and after typing (taken back, nothing stored); the keys typed
// next reach that program.
TEST_F(PanelKeyboard, EscapeInANumberFieldGivesTheKeyboardBackToTheProgramInFront) {
    const auto panel = startBesideTheProgramInFront();
    ASSERT_TRUE(panel);
    const QRect content = contentOf(*panel);
    ASSERT_TRUE(clearTheGridSize(content, panel->id));
    x().typeText("31\n", 60ms);
    ASSERT_TRUE(x().waitUntil([&] { return storedGridSize() == 31; }, 10s)) << "Return did not commit 31";
    ASSERT_TRUE(x().isInside(x().inputFocus(), panel->id)) << "after Return the field gave up the keyboard";
    x().pressKeys("Escape");
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other().window(); }, 5s))
        << "Escape after Return left the keyboard with the panel";
    x().typeText("a", 60ms);
    EXPECT_TRUE(x().waitUntil([&] { return other().typedText() == "a"; }, 5s)) << other().typedText();

    // Typed, then Escape: the number is taken back and the keyboard goes too.
    ASSERT_TRUE(clearTheGridSize(content, panel->id));
    x().typeText("7", 60ms);
    x().pressKeys("Escape");
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other().window(); }, 5s))
        << "Escape after typing left the keyboard with the panel";
    x().typeText("b", 60ms);
    EXPECT_TRUE(x().waitUntil([&] { return other().typedText() == "ab"; }, 5s)) << other().typedText();
    screenshot();
    ASSERT_TRUE(nibwise().quit());
    EXPECT_EQ(storedGridSize(), 31) << "the number taken back by Escape was stored";
}

// A preset's new name typed into its field and left without Return: a click on another preset
// row (which applies that preset) ends the rename with the name typed, as a click anywhere else
// in the panel does.
TEST_F(PanelKeyboard, AClickOnAnotherPresetRowEndsTheRenameUnderWayWithTheNameTyped) {
    startDesktop({.compositor = false});
    // Only the list open: applying a preset then rebuilds nothing else that might end the rename.
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {"presets"});
        std::vector<PresetListEntry> entries;
        for (const char* title : {"Pencil", "Charcoal"}) {
            PresetDataSnapshot preset;
            preset.id = platform::Uuid::random();
            preset.title = title;
            entries.push_back(PresetListEntry::preset(preset));
        }
        PresetManager(&d).saveEntries(entries);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect content = contentOf(*panel, panel->geometry.height());
    waitForPanel(content);
    const QPoint firstRow = content.topLeft() + kFirstPresetRow;
    const QPoint secondRow = firstRow + QPoint(0, kPresetRowPitch);
    // Over the first row its buttons show; its pencil opens the name for typing. A click before
    // they show would apply the preset instead.
    const QRect row(content.left(), firstRow.y() - 12, content.width(), 24);
    const QImage unhovered = screenshot();
    x().movePointer(firstRow);
    const QPoint pencil = content.topLeft() + kFirstPresetRenameButton;
    const QRect pencilArea(pencil - QPoint(8, 8), QSize(17, 17));
    const auto pencilShown = [&](const QImage& s) { return image::changed(s, unhovered, pencilArea) > 10; };
    const QImage before = waitForScreen(pencilShown);
    ASSERT_TRUE(pencilShown(before)) << "the row's buttons did not show under the pointer";
    x().click(pencil);
    waitForScreen([&](const QImage& s) { return image::changed(s, before, row) > 100; });
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel->id); }, 5s))
        << "the panel did not take the keyboard for the name";
    x().typeText("Graphite", 60ms);
    ASSERT_TRUE(x().roundTripWith(panel->id)) << "the program did not take the keys";

    x().click(secondRow);
    const auto firstTitle = [&] {
        const auto entries = PresetManager(&nw.storedDefaults()).loadEntries();
        return entries.empty() || !entries.front().isPreset() ? std::string() : entries.front().presetValue().title;
    };
    x().waitUntil([&] { return firstTitle() == "Graphite"; }, 10s);
    screenshot();
    EXPECT_EQ(firstTitle(), "Graphite") << "the click on the other row left the rename open";
}

// From a field of the panel, Tab and Shift+Tab walk the panel's other controls while another
// program is in front: the rulers' magnet slider, whose Left arrow and Home store its strength, and
// the header's switch, whose Space turns the power on. The panel keeps the keyboard all the while,
// the program in front receives none of the keys, and a click on it takes the keyboard back.
TEST_F(PanelKeyboard, TabWalksFromAFieldToThePanelsSliderAndSwitchWhichTheKeysWork) {
    startDesktop({.compositor = false});
    auto& other = startOtherProgram("Drawing", qRgb(0x99, 0x33, 0x33), QRect(500, 100, 600, 500));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {"rulers", "grids"});
        d.setBool("gridEnabled", true);
        d.setBool("rulersToggle", true);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    const QImage shown = waitForPanel(panel->geometry, "shown");
    // Places in the panel, from its top left: the grid's size field, the rulers' magnet slider, the
    // header's switch.
    const QPoint corner = panel->geometry.topLeft();
    const QRect slider(corner + QPoint(35, 326), QSize(165, 26)), powerSwitch(corner + QPoint(8, 12), QSize(44, 22));
    x().click(corner + QPoint(108, 569));
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel->id); }, 5s))
        << "the panel did not take the keyboard for the number";
    // Shift+Tab until the control shows the ring.
    const auto backTo = [&](const QRect& control) {
        const auto ringed = [&](const QImage& s) { return image::changed(s, shown, control) > 30; };
        for (int i = 0; i < 8; ++i) {
            x().pressKeys("shift+Tab");
            if (ringed(waitForScreen(ringed, 700ms))) return true;
        }
        return false;
    };
    const auto stored = [&](const char* key, double expected) {
        x().waitUntil([&] { return nw.storedDefaults().doubleForKey(key) == expected; }, 5s);
        return nw.storedDefaults().doubleForKey(key);
    };

    ASSERT_TRUE(backTo(slider)) << "Shift+Tab never reached the magnet slider";
    screenshot("slider");
    x().pressKeys("Left");
    EXPECT_NEAR(stored("rulersMagnetSlider", 0.99), 0.99, 1e-9) << "Left from full strength";
    x().pressKeys("Home");
    EXPECT_EQ(stored("rulersMagnetSlider", 0), 0) << "Home";
    EXPECT_TRUE(x().isInside(x().inputFocus(), panel->id)) << "the panel gave the keyboard away on the slider";

    ASSERT_TRUE(backTo(powerSwitch)) << "Shift+Tab never reached the header's switch";
    x().pressKeys("space");
    x().waitUntil([&] { return nw.storedDefaults().boolForKey("powerEnabled"); }, 5s);
    screenshot("switched");
    EXPECT_TRUE(nw.storedDefaults().boolForKey("powerEnabled")) << "Space on the switch did not turn the power on";
    EXPECT_TRUE(x().isInside(x().inputFocus(), panel->id)) << "the panel gave the keyboard away on the switch";
    EXPECT_EQ(other.typedText(), "") << "the program in front received the keys meant for the panel";

    x().click(QPoint(800, 350));  // into the program in front
    EXPECT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s))
        << "a click on the program in front did not take the keyboard back";
}

// On the user's keyboard layout, set while the program runs: a group's name typed with dead keys,
// the Compose key, AltGr characters and another script, and a number typed on the layout's digit
// keys (shifted on a French one), reach the panel as the layout types them, a key at a time as a
// person types and in one burst (keys the program reads together, as when it was busy). Keys by
// their X key codes: their places.
struct TypedOnLayout {
    const char* name;
    const char* layout;
    std::vector<const char*> nameKeys;
    const char* typedName;
    std::vector<const char*> digitKeys;  // "24"
};

void PrintTo(const TypedOnLayout& c, std::ostream* os) { *os << c.name; }

class PanelKeyboardLayouts : public PanelKeyboard, public ::testing::WithParamInterface<TypedOnLayout> {
protected:
    // The floating panel's content once the layout is set; empty (the failure said) where it did not show.
    std::optional<QRect> startOnTheLayout() {
        const auto panel = startWithTheFloatingPanel();
        if (!panel) {
            ADD_FAILURE() << nibwise().log();
            return std::nullopt;
        }
        panel_ = panel->id;
        const std::string setLayout = "setxkbmap -display " + session().display() + " " + GetParam().layout;
        EXPECT_EQ(std::system(setLayout.c_str()), 0);
        return contentOf(*panel);
    }
    // A new group named with the case's keys, each sent once the program took the one before (a
    // round trip through it) or all at once: the names of the groups stored once it is named
    // ("name|"), or as they stood after 10 s.
    std::string nameANewGroup(const QRect& content, bool aKeyAtATime) {
        if (!startNamingANewGroup(content, panel_)) return {};
        for (const char* key : GetParam().nameKeys) {
            x().pressKeys(key);
            if (aKeyAtATime) {
                EXPECT_TRUE(x().roundTripWith(panel_)) << "the program did not take the keys";
            }
        }
        x().pressKeys("Return");
        const std::string named = std::string(GetParam().typedName) + "|";
        x().waitUntil([&] { return storedGroupNames() == named; }, 10s);
        screenshot("named");
        return storedGroupNames();
    }

    XWindowId panel_ = 0;
};

TEST_P(PanelKeyboardLayouts, ANameAndANumberReachThePanelAsTheLayoutTypesThem) {
    const TypedOnLayout& c = GetParam();
    const auto content = startOnTheLayout();
    ASSERT_TRUE(content);

    const QRect fieldArea(content->topLeft() + kGridSizeField - QPoint(20, 10), QSize(60, 20));
    const QImage beforeEdit = screenshot();
    x().click(content->topLeft() + kGridSizeField);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel_); }, 5s))
        << "the panel did not take the keyboard for the number";
    waitForScreen([&](const QImage& s) { return image::changed(s, beforeEdit, fieldArea) > 6; }, 5s, "editing");
    for (const char* key : {"End", "BackSpace", "BackSpace"}) x().pressKeys(key);
    for (const char* key : c.digitKeys) x().pressKeys(key);
    x().pressKeys("Return");
    x().waitUntil([&] { return storedGridSize() == 24; }, 10s);
    screenshot("number");
    EXPECT_EQ(storedGridSize(), 24) << "the digits typed on the layout did not make 24";

    EXPECT_EQ(nameANewGroup(*content, true), std::string(c.typedName) + "|");
}

// A composed character came before the keys typed just before it when the program read them
// together ("êé€a" for "é€êa").
TEST_P(PanelKeyboardLayouts, ANameTypedInOneBurstReachesThePanelAsTyped) {
    const auto content = startOnTheLayout();
    ASSERT_TRUE(content);
    EXPECT_EQ(nameANewGroup(*content, false), std::string(GetParam().typedName) + "|");
}

// X key codes: 49 the key left of 1, 10 to 19 the digits, 24 Q, 26 E, 34 and 35 right of P, 20
// right of 0, 38 to 40 A S D, 48 the apostrophe (US), 108 the right Alt (AltGr, or Compose).
INSTANTIATE_TEST_SUITE_P(
    Layouts, PanelKeyboardLayouts,
    ::testing::Values(
        // A dead circumflex and e, AltGr+Q, Ü, ß.
        TypedOnLayout{"German", "de", {"#49", "#26", "#108+#24", "#34", "#20"}, "\u00ea@\u00fc\u00df", {"#11", "#13"}},
        // É, AltGr+E, a dead circumflex and e, A (where Q is elsewhere); the digits are shifted.
        TypedOnLayout{"French", "fr", {"#11", "#108+#26", "#34", "#26", "#24"}, "\u00e9\u20ac\u00eaa",
                      {"shift+#11", "shift+#13"}},
        // a, then Compose, ' and e make é, then s.
        TypedOnLayout{"Compose", "us -option compose:ralt", {"#38", "#108", "#48", "#26", "#39"}, "a\u00e9s",
                      {"#11", "#13"}},
        TypedOnLayout{"Russian", "ru", {"#38", "#39", "#40", "shift+#38"}, "\u0444\u044b\u0432\u0424", {"#11", "#13"}},
        TypedOnLayout{"Dvorak", "us -variant dvorak", {"#24", "#25", "#26", "#27"}, "',.p", {"#11", "#13"}}),
    [](const ::testing::TestParamInfo<TypedOnLayout>& info) { return std::string(info.param.name); });

// Compose and ' typed into the grid's size field, then a click on the new group button: the
// sequence left unfinished is given up, and the e typed into the name is an e (it completed the
// sequence into an é).
TEST_F(PanelKeyboard, AComposeSequenceLeftForAnotherFieldIsGivenUp) {
    const auto panel = startWithTheFloatingPanel();
    ASSERT_TRUE(panel) << nibwise().log();
    const QRect content = contentOf(*panel);
    ASSERT_EQ(std::system(("setxkbmap -display " + session().display() + " us -option compose:ralt").c_str()), 0);
    const QRect fieldArea(content.topLeft() + kGridSizeField - QPoint(20, 10), QSize(60, 20));
    const QImage beforeEdit = screenshot();
    x().click(content.topLeft() + kGridSizeField);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel->id); }, 5s))
        << "the panel did not take the keyboard for the number";
    waitForScreen([&](const QImage& s) { return image::changed(s, beforeEdit, fieldArea) > 6; }, 5s, "editing");
    for (const char* key : {"#108", "#48"}) x().pressKeys(key);  // Compose, '
    ASSERT_TRUE(x().roundTripWith(panel->id)) << "the program did not take the keys";

    ASSERT_TRUE(startNamingANewGroup(content, panel->id));
    for (const char* key : {"#26", "Return"}) x().pressKeys(key);  // e
    // The new group is stored under its first name at once; the name typed comes with the Return.
    x().waitUntil([&] { return !storedGroupNames().empty() && storedGroupNames() != "New Group|"; }, 10s);
    screenshot("named");
    EXPECT_EQ(storedGroupNames(), "e|") << "the e completed the sequence begun in the other field";
}

// On a German keyboard the keypad's decimal key types a comma: 22,5 typed there into the first
// precise angle of the panel's perspective section (Num Lock on) is 22.5 degrees, not 225.
TEST_F(PanelKeyboard, AnAngleTypedOnAGermanKeypadKeepsItsDecimalComma) {
    startDesktop({.compositor = false});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {"perspective"});
        d.setBool("perspectiveToggle", true);
        d.setInteger("perspectiveToolType", 0);  // precise angles: their six fields show
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QImage shown = waitForPanel(panel->geometry);
    ASSERT_EQ(std::system(("setxkbmap -display " + session().display() + " de").c_str()), 0);
    x().pressKeys("Num_Lock");

    const QPoint field = panel->geometry.topLeft() + kFirstAngleField;
    x().click(field);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel->id); }, 5s))
        << "the panel did not take the keyboard for the angle";
    waitForScreen([&](const QImage& s) { return image::changed(s, shown, QRect(field - QPoint(20, 10), QSize(40, 20))) > 6; },
                  5s, "editing");
    for (const char* key : {"KP_2", "KP_2", "KP_Separator", "KP_5", "KP_Enter"}) x().pressKeys(key);
    const auto firstAngle = [&]() -> std::optional<double> {
        const auto data = nw.storedDefaults().dataForKey("perspectivePreciseAnglesData");
        const auto angles = data ? unarchiveSetting<AngleList>(*data) : std::nullopt;
        if (!angles || angles->empty() || !angles->front()) return std::nullopt;
        return angles->front()->theta;
    };
    x().waitUntil([&] { return firstAngle().has_value(); }, 10s);
    screenshot("typed");
    EXPECT_EQ(firstAngle(), std::optional<double>(22.5));
}

// On a keyboard that types another script only (Russian, no Latin layout beside it), Control with
// the keys in the places of A, C and V selects, copies and pastes in a name field, as a Russian
// user expects (the keys did nothing: Qt named them by their Cyrillic letters).
TEST_F(PanelKeyboard, TheCommandKeysOfAFieldWorkOnAKeyboardOfAnotherScriptOnly) {
    const auto panel = startWithTheFloatingPanel();
    ASSERT_TRUE(panel) << nibwise().log();
    const QRect content = contentOf(*panel);
    ASSERT_EQ(std::system(("setxkbmap -display " + session().display() + " ru").c_str()), 0);
    ASSERT_TRUE(startNamingANewGroup(content, panel->id));
    // X key codes: 38 to 40 the keys of A S D, 54 C, 55 V.
    for (const char* key : {"#38", "#39", "#40", "ctrl+#38", "ctrl+#54", "End", "ctrl+#55", "ctrl+#55", "Return"}) {
        x().pressKeys(key);
        ASSERT_TRUE(x().roundTripWith(panel->id)) << "the program did not take the keys";
    }
    const std::string typed = "\u0444\u044b\u0432";  // фыв
    x().waitUntil([&] { return storedGroupNames() == typed + typed + typed + "|"; }, 10s);
    screenshot("named");
    EXPECT_EQ(storedGroupNames(), typed + typed + typed + "|") << "Ctrl+A, Ctrl+C, Ctrl+V did not select, copy and paste";
}

// A docked panel that collapsed to its notch (the pointer left it) and was hovered open again
// takes the digits typed into a number field, while another program is in front: they reach the
// panel, not that program. Both windows take the pointer where they draw: the panel with no holes
// where its content slid in (else clicks on its fields fall through to the desktop). Without a
// compositing manager they are cut to what they draw too, the notch before it first shows (else a
// black box flashes).
class PanelKeyboardFromTheNotch : public PanelKeyboard, public ::testing::WithParamInterface<bool> {};

TEST_P(PanelKeyboardFromTheNotch, ADockedPanelHoveredOpenFromItsNotchTakesTheDigitsTyped) {
    const bool compositor = GetParam();
    startDesktop({.compositor = compositor});
    auto& other = startOtherProgram("Drawing", qRgb(0x99, 0x33, 0x33), QRect(100, 100, 600, 500));
    auto& nw = startNibwise(withPresetsAndGridOpen(2));  // docked at the right
    const auto docked = [&](const XWindowInfo& w) {
        return w.role == "V4PanelWindow" && w.geometry.right() == x().screenSize().width() - 1 &&
               w.geometry.height() > kDockedContentHeight + 100;
    };
    const auto panel = nw.waitForWindow(docked);
    ASSERT_TRUE(panel) << "the panel did not dock at the right edge";
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));

    // Over the panel, then away: it collapses to its notch. The panel looks where the pointer is
    // every 150 ms and collapses only after it has seen the pointer near it; nothing outside the
    // program shows that it looked, so the pointer stays for two of its looks, and longer once
    // more where a loaded machine let the program look at none meanwhile.
    std::optional<XWindowInfo> notch;
    for (int attempt = 1; attempt <= 3 && !notch; ++attempt) {
        x().movePointer(panel->geometry.center());
        x().waitUntil([] { return false; }, attempt * 300ms);  // the program's own clock: see above
        x().movePointer(QPoint(400, 700));
        notch = nw.waitForWindow([](const XWindowInfo& w) { return w.role == "Panel"; }, 5s);
    }
    ASSERT_TRUE(notch) << "the docked panel did not collapse to its notch";
    if (!compositor) {
        EXPECT_NE(x().shape(notch->id, XClient::ShapeKind::bounding), QRegion(notch->geometry))
            << "the notch showed before it was cut to its bar";
    }
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(panel->id); }, 5s));
    // The notch shows as its bar over the desktop (once cut to what it draws).
    const QImage collapsed = waitForScreen(
        [&](const QImage& s) {
            const double desktop = image::share(s, notch->geometry, kDesktopColour);
            return desktop > 0.7 && desktop < 0.99;
        },
        5s, "notch");

    // Hovered, the notch opens the panel again. It takes the pointer only where it draws its bar.
    std::optional<QPoint> bar;
    for (int y = notch->geometry.top(); y <= notch->geometry.bottom() && !bar; ++y)
        for (int x = notch->geometry.left(); x <= notch->geometry.right() && !bar; ++x)
            if (qGray(collapsed.pixel(x, y)) < 60) bar = QPoint(x + 1, y + 8);  // the bar is drawn dark
    ASSERT_TRUE(bar) << "the notch draws no bar";
    x().movePointer(*bar);
    const auto reopened = nw.waitForWindow(docked);
    ASSERT_TRUE(reopened) << "hovering the notch did not open the panel";
    const QRect content = contentOf(*reopened, kDockedContentHeight);
    waitForPanel(content, "reopened");
    // Its content (the rounded corners aside) takes the pointer everywhere.
    const QRegion inner(content.adjusted(8, 8, -8, -8));
    const auto holes = [&] { return inner - x().shape(reopened->id, XClient::ShapeKind::input); };
    x().waitUntil([&] { return holes().isEmpty(); }, 5s);
    ASSERT_TRUE(holes().isEmpty()) << "the reopened panel takes no clicks in " << holes().rectCount()
                                   << " parts of its content, within " << holes().boundingRect().x() << ","
                                   << holes().boundingRect().y() << " " << holes().boundingRect().width() << "x"
                                   << holes().boundingRect().height();

    const QPoint field = content.topLeft() + kDockedGridSizeField;
    const QRect fieldArea(field - QPoint(20, 10), QSize(60, 20));
    const QImage beforeEdit = screenshot();
    x().click(field);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), reopened->id); }, 5s))
        << "the panel did not take the keyboard for the number";
    waitForScreen([&](const QImage& s) { return image::changed(s, beforeEdit, fieldArea) > 6; }, 5s, "editing");
    for (const char* key : {"End", "BackSpace", "BackSpace"}) x().pressKeys(key);
    x().typeText("24\n", 60ms);
    x().waitUntil([&] { return storedGridSize() == 24; }, 10s);
    screenshot();
    EXPECT_EQ(storedGridSize(), 24) << "the digits did not reach the panel";
    EXPECT_EQ(other.typedText(), "") << "the program in front received the digits meant for the panel";
}

INSTANTIATE_TEST_SUITE_P(Compositing, PanelKeyboardFromTheNotch, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e
