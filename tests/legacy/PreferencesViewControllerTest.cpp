// The older preferences as a user meets them, opened by the bar's preferences button: what the
// controls show, what each change stores and tells the overlay, that the settings store and the
// newer preferences window see the same settings (both ways), the reset, the tabs and their
// one-time warning, the shortcut recorders, closing and dragging the window, and how it looks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "legacy/LegacyColors.h"
#include "legacy/MenuContainerWindow.h"
#include "legacy/MenuTabViewItem.h"
#include "legacy/PreferencesViewController.h"
#include "legacy/TextField.h"
#include "panel/main/V4PanelWindow.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ShortcutRecorder.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "preferences/ShortcutNames.h"
#include "preferences/V4PrefsOptionsView.h"
#include "preferences/V4PrefsShortcutsView.h"
#include "preferences/V4PrefsWindowController.h"
#include "settings/SettingsArchiving.h"
#include "support/MenuBarFixture.h"

namespace nw {
namespace {

using platform::ArchivedColor;
using platform::Color;
using platform::ControlState;
using platform::Point;
using platform::Rect;
using platform::UIEvent;
using platform::UIEventType;

// Fixture for the tests below. It answers alerts itself and records what they said, presses the
// bar's real button to open the older preferences, and can hold one window of the newer
// preferences beside them. Tests compare the two windows, the stored keys, the settings store and
// the overlay after a change. The usual order is to store keys, call open(), act, then settle()
// before reading what another part shows.
class LegacyPreferencesTest : public test::MenuBarFixture {
protected:
    // The responder stands in for the person at the screen: it notes the alert and presses its
    // first button, so no test waits for a click. The texts pile up in alerts, while the last...
    // members are overwritten and describe the newest alert.
    LegacyPreferencesTest() {
        platform::Alert::setTestResponder([this](const platform::Alert& alert) {
            alerts.push_back(alert.messageText());
            lastAlertLevel = alert.level();
            lastAlertInformative = alert.informativeText();
            lastAlertButtons = alert.buttons();
            lastAlertActivates = alert.activatesApplication();
            return platform::kAlertFirstButton;
        });
    }
    // The responder captured this, so it is taken away before the members it writes to are gone.
    // The colour panel and the appearance override belong to shared objects that outlive the test,
    // and left as they are they would show up in the next one.
    ~LegacyPreferencesTest() override {
        platform::Alert::setTestResponder(nullptr);
        if (platform::ColorPanel::shared().isVisible()) platform::ColorPanel::shared().orderOut();
        platform::Workspace::shared().setAppearanceOverride(std::nullopt);
        v4.reset();
    }

    // Shows the bar and presses its preferences button.
    PreferencesViewController& open() {
        // A bar that is already up is kept, so a test may call show() first, or call open() again
        // to press the same button a second time.
        if (!menuBar.bar) show();
        test::click(*bar().preferencesButton);
        settle();
        // EXPECT_NE is used because gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns a reference.
        auto* prefs = dynamic_cast<PreferencesViewController*>(bar().preferencesViewController.get());
        EXPECT_NE(prefs, nullptr);
        return *prefs;
    }
    // Works while the preferences' view sits in a window, as it does after open(). A controller
    // built directly in a test has no window until its view is placed in one.
    platform::Window& window(PreferencesViewController& prefs) { return *prefs.view()->window(); }
    // The newer preferences window, on its Options tab.
    V4PrefsWindowController& openV4() {
        // Assigning to v4 drops a window made earlier, so the fixture holds at most one of the
        // newer preferences.
        v4 = std::make_unique<V4PrefsWindowController>(PrefsEnvironment::shared());
        v4->showWindow();
        settle();
        return *v4;
    }
    // Selects the tab at index and returns its view as the type the caller names. openV4() has to
    // run first, because v4 is empty until then, and index and Tab have to match or the cast
    // yields null and the expectation fails.
    template <class Tab>
    Tab& v4Tab(int index) {
        v4->prefsView().setSelectedTab(index);
        settle();
        auto* tab = dynamic_cast<Tab*>(v4->prefsView().tabView());
        EXPECT_NE(tab, nullptr);
        return *tab;
    }
    V4PrefsOptionsView& v4Options() { return v4Tab<V4PrefsOptionsView>(V4PrefsView::options); }
    // Clicks the middle of the tab's pill instead of setting the index, so the mouse handling and
    // whatever selecting a page sets off are tested too. Page 0 is general, 1 appearance and 2
    // shortcuts.
    void selectPage(PreferencesViewController& prefs, int page) {
        const Rect pill = prefs.tabView->labelRect(page);
        test::click(*prefs.tabView, Point{pill.midX(), pill.midY()});
        settle();
    }
    static bool isOn(const platform::Button& b) { return b.state() == ControlState::on; }

    // Grows by one text per alert and is not emptied by the fixture. A test that goes through
    // several cases clears it between them, or the comparison with a single headline would fail on
    // the second.
    std::vector<std::string> alerts;
    // Empty until an alert has been shown, so a comparison with an expected level also fails when
    // there was no alert.
    std::optional<int> lastAlertLevel;
    std::string lastAlertInformative;
    std::vector<std::string> lastAlertButtons;
    bool lastAlertActivates = false;
    std::unique_ptr<V4PrefsWindowController> v4;
};

TEST_F(LegacyPreferencesTest, WithNothingStoredTheControlsShowTheDefaultsInOneWindow) {
    auto& prefs = open();
    EXPECT_FALSE(isOn(*prefs.launchOnStartupToggle));
    EXPECT_FALSE(isOn(*prefs.deactivateOnEraserToggle));
    EXPECT_FALSE(isOn(*prefs.autoFocusToggle));
    EXPECT_FALSE(isOn(*prefs.showHelperLinesToggle));
    EXPECT_EQ(prefs.colorWell->color(), accentBlue());
    EXPECT_EQ(prefs.numberField->stringValue(), "1");
    EXPECT_EQ(prefs.appearanceDropdownMenu->indexOfSelectedItem(), 0);
    EXPECT_EQ(prefs.perspectivePointRaysDropdownMenu->titleOfSelectedItem(), "16");
    // The menu's titles are checked against the table the controller itself uses, so the order
    // counts as well as the numbers: index 0 is 16 and index 4 is 184.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(prefs.perspectivePointRaysDropdownMenu->itemTitle(i), std::to_string(PreferencesViewController::kRayCounts[std::size_t(i)]));

    // A window of its own at the level of the bar and the panel (never below the panel it opens
    // over), centred, with the overlay as the delegate.
    auto* w = dynamic_cast<MenuPreferencesWindow*>(&window(prefs));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->level(), floatingPanelLevel());
    EXPECT_EQ(w->level(), bar().view()->window()->level());
    EXPECT_TRUE(w->hasShadow());
    // 720 is half of the 1440-point screen width. One point of slack allows for rounding the
    // origin.
    EXPECT_NEAR(w->frame().midX(), 720, 1);
    EXPECT_NE(dynamic_cast<OverlayPreferencesDelegate*>(prefs.delegate.get()), nullptr);
    // A second press while it is shown opens nothing new.
    test::click(*bar().preferencesButton);
    settle();
    EXPECT_EQ(bar().preferencesViewController.get(), &prefs);
}

// The dial the pointer lit as it opened the preferences shows as the pointer leaves it when they
// close: its leaving went unseen while the preferences had the keyboard. Still over it, it stays lit.
TEST_F(LegacyPreferencesTest, ClosingThePreferencesShowsTheDialAsThePointerLeftIt) {
    using IS = MenuButton::InteractionState;
    // The bar is shown here already because its dial is needed before the preferences open; open()
    // then finds the bar and leaves it in place.
    show();
    auto& dial = *bar().preferencesButton;
    // A point inside the dial, in screen coordinates, which is what the simulated pointer uses.
    const Point over = dial.convertPointToScreen(Point{11, 10});
    for (const auto& [where, pointer, shown] : {std::tuple{"away", Point{700, 500}, IS::None}, std::tuple{"over it", over, IS::Hover}}) {
        SCOPED_TRACE(where);
        platform::UIEvent::simulateMouseLocation(over);
        dial.onHoverEnter();
        auto& prefs = open();
        // The pointer is moved without telling the dial that it left. In the "away" case the dial
        // is therefore still lit at this point, and the closing has to look up the pointer's place
        // and put it out.
        platform::UIEvent::simulateMouseLocation(pointer);
        window(prefs).close();
        settle();
        EXPECT_EQ(dial.interactionState, shown);
    }
}

// Each case stores its keys, loads a fresh controller and checks the controls. No bar is involved,
// so what is shown comes from the stored keys alone.
TEST_F(LegacyPreferencesTest, StoredSettingsAreShownWhenTheViewLoads) {
    struct Case {
        const char* what;
        std::function<void()> store;
        std::function<void(PreferencesViewController&)> check;
    };
    const Case cases[] = {
        {"dark appearance selects the second item", [] { defaults().setInteger("skinMode", 1); },
         [](auto& p) { EXPECT_EQ(p.appearanceDropdownMenu->indexOfSelectedItem(), 1); }},
        {"an unknown ray count shows 16", [] { defaults().setInteger("perspectiveRayAmount", 100); },
         [](auto& p) { EXPECT_EQ(p.perspectivePointRaysDropdownMenu->titleOfSelectedItem(), "16"); }},
        {"184 rays", [] { defaults().setInteger("perspectiveRayAmount", 184); },
         [](auto& p) { EXPECT_EQ(p.perspectivePointRaysDropdownMenu->indexOfSelectedItem(), 4); }},
        {"a stored colour at the stored opacity",
         [] {
             // The colour carries an opacity of 0.3 of its own, which has to give way to the
             // separate indicatorAlpha of 0.6. The well then shows red at 0.6, neither 0.3 nor the
             // product 0.18.
             defaults().set("indicatorColor", archiveSetting(ArchivedColor::deviceRGB(1, 0, 0, 0.3)));
             defaults().setDouble("indicatorAlpha", 0.6);
         },
         [](auto& p) {
             EXPECT_EQ(p.colorWell->color(), Color::deviceRGB(1, 0, 0, 0.6));
             EXPECT_EQ(p.numberField->stringValue(), "0.6");
             EXPECT_FLOAT_EQ(p.indicatorAlpha, 0.6f);
             // The slider counts in tenths: an opacity of 0.6 stands at 6, while the number field
             // beside it shows the fraction itself.
             EXPECT_DOUBLE_EQ(p.opacitySlider->doubleValue(), 6);
         }},
        {"an unreadable colour shows the accent blue at full opacity",
         [] {
             // Three bytes that do not unarchive to a colour. The fallback replaces colour and
             // opacity together, so the stored 0.4 must not be applied to the accent blue.
             defaults().set("indicatorColor", platform::PropertyList(platform::PlistData{1, 2, 3}));
             defaults().setDouble("indicatorAlpha", 0.4);
         },
         [](auto& p) { EXPECT_EQ(p.colorWell->color(), accentBlue()); }},
        {"switches on", [] { defaults().setBool("automaticFocusSwitching", true); defaults().setBool("showHelperLines", true); },
         [](auto& p) {
             EXPECT_TRUE(isOn(*p.autoFocusToggle));
             EXPECT_TRUE(isOn(*p.showHelperLinesToggle));
             // This key was not stored by the case, so the switch staying off shows that the
             // others are not read from one common value.
             EXPECT_FALSE(isOn(*p.launchOnStartupToggle));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.store();
        // Built after the keys are stored, because the controls are filled when view() first loads
        // them.
        PreferencesViewController prefs;
        (void)prefs.view();
        c.check(prefs);
        // Clears whatever the case stored, so the next one starts with nothing. A case that stores
        // a further key needs it added to this list, or its value would leak into the cases after
        // it.
        for (const char* key : {"skinMode", "perspectiveRayAmount", "indicatorColor", "indicatorAlpha",
                                "automaticFocusSwitching", "showHelperLines"})
            defaults().removeObjectForKey(key);
    }
}

TEST_F(LegacyPreferencesTest, SwitchesStoreTheirKeysAndTheStoreAndTheNewerPreferencesSeeThem) {
    auto& prefs = open();
    openV4();
    auto& options = v4Options();
    struct Case {
        const char* key;
        // The table holds pointers to members, so one row can name a switch of the older
        // preferences and, in v4Box, its counterpart in the newer ones before either object is
        // looked up.
        std::shared_ptr<platform::Button> PreferencesViewController::*toggle;
        std::function<bool()> inStore;
        std::shared_ptr<platform::Button> V4PrefsOptionsView::Controls::*v4Box;  // null: not shown there
    };
    const Case cases[] = {
        {"launchOnStartup", &PreferencesViewController::launchOnStartupToggle, [] { return settings().launchOnStartup(); },
         &V4PrefsOptionsView::Controls::launchOnStartup},
        {"deactivateOnEraser", &PreferencesViewController::deactivateOnEraserToggle,
         [] { return settings().deactivateOnEraser(); }, &V4PrefsOptionsView::Controls::deactivateOnEraser},
        {"automaticFocusSwitching", &PreferencesViewController::autoFocusToggle,
         [] { return settings().automaticFocusSwitching(); }, nullptr},
        {"showHelperLines", &PreferencesViewController::showHelperLinesToggle, [] { return settings().showHelperLines(); },
         &V4PrefsOptionsView::Controls::showHelperLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Nothing is stored at the start, so the first click turns the switch on and the second
        // turns it off again. Both directions are tested and the next row begins with its switch
        // off.
        for (bool on : {true, false}) {
            test::performClick(*(prefs.*c.toggle));
            settle();
            EXPECT_EQ(defaults().boolForKey(c.key), on);
            // In the off round this tells a stored false from a key that was removed or not
            // written at all.
            EXPECT_TRUE(defaults().contains(c.key));
            EXPECT_EQ(c.inStore(), on);
            if (c.v4Box) {
                EXPECT_EQ(isOn(*(options.controls().*c.v4Box)), on);
            }
        }
    }
    // The eraser switch reaches the overlay's eraser gate at once.
    test::performClick(*prefs.deactivateOnEraserToggle);
    settle();
    EXPECT_TRUE(overlay->ignoreOnEraser);
    test::performClick(*prefs.deactivateOnEraserToggle);
    EXPECT_FALSE(overlay->ignoreOnEraser);
}

TEST_F(LegacyPreferencesTest, OpacityAndColourKeepTheChosenColourAndShowItAtTheOwnOpacity) {
    auto& prefs = open();
    openV4();
    selectPage(prefs, 1);
    // The opacity control to 5: half opacity everywhere; the archive keeps its colour whole.
    auto& slider = *prefs.opacitySlider;
    // The drag starts two points inside the bar's left end and stops at its middle. Pixel steps
    // make the result only roughly 5, which is why the check allows 0.5 and an exact 5 is set
    // right after it.
    const Rect bar = slider.barRect();
    test::drag(slider, Point{bar.minX() + 2, bar.midY()}, Point{bar.minX() + bar.size.width / 2, bar.midY()});
    settle();
    const double value = slider.doubleValue();
    EXPECT_NEAR(value, 5, 0.5);
    prefs.didChangeIndicatorAlpha(5);  // exactly 5 for the numbers below
    // The control's 5 is stored as 5 / 10 = 0.5, and the number field, the settings store and the
    // overlay all have to agree on that fraction.
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("indicatorAlpha"), 0.5);
    EXPECT_EQ(prefs.numberField->stringValue(), "0.5");
    EXPECT_DOUBLE_EQ(settings().indicatorAlpha(), 0.5);
    EXPECT_NEAR(overlayView().indicatorColor.alphaComponent(), 0.5, 1e-9);
    EXPECT_NEAR(overlayView().indicatorColor.blueComponent(), accentBlue().blueComponent(), 1e-6);
    auto archived = unarchiveSetting<ArchivedColor>(*defaults().dataForKey("indicatorColor"));
    ASSERT_TRUE(archived);
    // Opacity has a key of its own, so moving it must leave the archived colour's alpha at 1.
    // Written into both, it would be lost from the colour and could not be raised again without
    // choosing the colour anew.
    EXPECT_DOUBLE_EQ(archived->alpha, 1.0);
    EXPECT_EQ(v4Options().controls().indicatorOpacityValue->text(), "50%");

    // A half-transparent red from the colour panel with the opacity at 0.8: the well and the
    // overlay show red at 0.8, the archive holds the panel's red at 0.5.
    prefs.didChangeIndicatorAlpha(8);
    test::click(*prefs.colorWell);
    // Asserted before the pick, since everything after it depends on the shared panel's colour
    // reaching this well.
    ASSERT_TRUE(prefs.colorWell->isActive());
    platform::ColorPanel::shared().pickColor(Color::deviceRGB(1, 0, 0, 0.5));
    settle();
    EXPECT_EQ(prefs.colorWell->color().redComponent(), 1);
    EXPECT_EQ(prefs.colorWell->color().blueComponent(), 0);
    // The panel's own 0.5 is replaced by the opacity setting, not multiplied with it: the result
    // is 0.8 and not 0.4.
    EXPECT_NEAR(prefs.colorWell->color().alphaComponent(), 0.8, 1e-6);
    EXPECT_NEAR(overlayView().indicatorColor.redComponent(), 1, 1e-9);
    EXPECT_NEAR(overlayView().indicatorColor.alphaComponent(), 0.8, 1e-6);
    archived = unarchiveSetting<ArchivedColor>(*defaults().dataForKey("indicatorColor"));
    ASSERT_TRUE(archived);
    EXPECT_DOUBLE_EQ(archived->red, 1);
    EXPECT_DOUBLE_EQ(archived->blue, 0);
    // The archive keeps the colour exactly as picked, alpha included. What is shown and what is
    // stored differ on purpose, 0.8 against 0.5.
    EXPECT_DOUBLE_EQ(archived->alpha, 0.5);
    ASSERT_TRUE(settings().indicatorColor());
    EXPECT_DOUBLE_EQ(settings().indicatorColor()->red, 1);
    EXPECT_NEAR(v4Options().indicatorColor().redComponent(), 1, 1e-9);
}

TEST_F(LegacyPreferencesTest, AppearanceAndRayCountReachTheStoreTheOverlayAndTheNewerPreferences) {
    auto& prefs = open();
    openV4();
    // For the appearance the item's index is the stored value: 0 sets no override, 1 is dark and 2
    // is light. Reordering the menu would change the meaning of settings already stored.
    prefs.appearanceDropdownMenu->chooseItemAtIndex(2);
    settle();
    EXPECT_EQ(platform::Workspace::shared().appearanceOverride(), platform::Appearance::Light);
    EXPECT_EQ(defaults().integerForKey("skinMode"), 2);
    EXPECT_EQ(settings().skinMode(), 2);
    EXPECT_EQ(v4Options().controls().appearance->selectedTag(), 2);
    prefs.appearanceDropdownMenu->chooseItemAtIndex(1);
    EXPECT_EQ(platform::Workspace::shared().appearanceOverride(), platform::Appearance::Dark);
    prefs.appearanceDropdownMenu->chooseItemAtIndex(0);
    EXPECT_FALSE(platform::Workspace::shared().appearanceOverride().has_value());
    EXPECT_EQ(defaults().integerForKey("skinMode"), 0);

    // Here the number of rays is stored and not the index: choosing item 4 writes 184. A stored
    // count can therefore be matched to its title again when the view loads.
    prefs.perspectivePointRaysDropdownMenu->chooseItemAtIndex(4);
    settle();
    EXPECT_EQ(defaults().integerForKey("perspectiveRayAmount"), 184);
    EXPECT_EQ(settings().perspectiveRayAmount(), 184);
    EXPECT_EQ(v4Options().controls().rays->titleOfSelectedItem(), "184");
    prefs.perspectivePointRaysDropdownMenu->chooseItemAtIndex(0);
    EXPECT_EQ(defaults().integerForKey("perspectiveRayAmount"), 16);
}

TEST_F(LegacyPreferencesTest, ChangesInTheNewerPreferencesShowWhenTheOlderOnesOpen) {
    // The newer window changes the settings while the older preferences do not exist yet. This is
    // the opposite direction to the tests above, where the older window makes the change.
    openV4();
    auto& options = v4Options();
    test::performClick(*options.controls().deactivateOnEraser);
    test::performClick(*options.controls().showHelperLines);
    options.setAppearance(1);
    options.setRayCount(360);
    // Set through the store itself, so the older window is also shown to pick up an opacity that
    // came from no control of either window.
    settings().setIndicatorAlpha(0.3);
    // The older controls are filled as their view loads, so the changes are allowed to finish
    // before the window opens.
    settle();
    auto& prefs = open();
    EXPECT_TRUE(isOn(*prefs.deactivateOnEraserToggle));
    EXPECT_TRUE(isOn(*prefs.showHelperLinesToggle));
    EXPECT_FALSE(isOn(*prefs.launchOnStartupToggle));
    EXPECT_EQ(prefs.appearanceDropdownMenu->indexOfSelectedItem(), 1);
    EXPECT_EQ(prefs.perspectivePointRaysDropdownMenu->titleOfSelectedItem(), "360");
    EXPECT_EQ(prefs.numberField->stringValue(), "0.3");
    EXPECT_NEAR(prefs.colorWell->color().alphaComponent(), 0.3, 1e-9);
}

TEST_F(LegacyPreferencesTest, ResetPutsTheToolsBackAndLeavesThePreferences) {
    defaults().setInteger("perspectiveRayAmount", 184);
    defaults().setInteger("positionPullToggle", 1);
    defaults().setDouble("positionPullSlider", 0.9);
    defaults().setBool("showHelperLines", true);
    defaults().setBool("deactivateOnEraser", true);
    defaults().set("indicatorColor", archiveSetting(ArchivedColor::deviceRGB(0, 1, 0, 1)));
    // The keys above were written straight to the defaults. The store has to read them before the
    // bar is built, or the bar would start from the store's earlier values.
    settings().loadPersistedSettings();
    auto& prefs = open();
    // This assertion and the next make sure the tools really are away from their defaults. Without
    // them the checks after the reset could pass with nothing having been reset.
    ASSERT_EQ(prefs.perspectivePointRaysDropdownMenu->titleOfSelectedItem(), "184");
    ASSERT_EQ(bar().positionPull->activationState, MenuButton::ActivationState::Enabled);

    test::performClick(*prefs.resetSettingsButton);
    settle();
    EXPECT_EQ(prefs.perspectivePointRaysDropdownMenu->titleOfSelectedItem(), "16");
    EXPECT_EQ(defaults().integerForKey("perspectiveRayAmount"), 16);
    EXPECT_EQ(settings().perspectiveRayAmount(), 16);
    // The slider is back at its default (the key removed, or the store's default saved).
    EXPECT_DOUBLE_EQ(defaults().contains("positionPullSlider") ? defaults().doubleForKey("positionPullSlider") : 0.5, 0.5);
    // Accepts both a removed key and a stored 0, as either means that the tool is off.
    EXPECT_NE(defaults().integerForKey("positionPullToggle"), 1);
    EXPECT_FALSE(settings().positionPullEnabled());
    // The bar shows the reset tools at once.
    EXPECT_EQ(bar().positionPull->activationState, MenuButton::ActivationState::Disabled);
    EXPECT_EQ(bar().rulers->activationState, MenuButton::ActivationState::Disabled);
    // The preferences' own settings stay, and so do their controls.
    EXPECT_TRUE(defaults().boolForKey("showHelperLines"));
    EXPECT_TRUE(defaults().boolForKey("deactivateOnEraser"));
    EXPECT_TRUE(defaults().contains("indicatorColor"));
    EXPECT_TRUE(isOn(*prefs.showHelperLinesToggle));
    // The reset acts at once and asks nothing first.
    EXPECT_TRUE(alerts.empty());
}

TEST_F(LegacyPreferencesTest, TheWebsiteButtonOpensTheProductSite) {
    std::vector<std::string> opened;
    // Replaces the call that would start a browser and keeps the address instead. The list is
    // captured by reference, so it has to be alive when the button is clicked.
    overlay->systemActions().openURL = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    auto& prefs = open();
    test::performClick(*prefs.websiteButton);
    EXPECT_EQ(opened, std::vector<std::string>{PreferencesViewController::kWebsiteURL});
    // The check above follows the constant wherever it goes. This one spells the address out, so
    // changing the constant by mistake makes the test fail.
    EXPECT_EQ(opened, std::vector<std::string>{"https://quorvale.com/nibwise"}) << "the address the preferences open";
}

// With no launcher beside the program the switch cannot hold: it goes back off, nothing is stored
// as on, and an alert in front of whatever program was in use says why.
TEST_F(LegacyPreferencesTest, LaunchOnStartupWithoutTheLauncherSaysWhyAndStaysOff) {
    auto& prefs = open();
    const std::filesystem::path bin(std::filesystem::path(platform::Bundle::main().executablePath).parent_path());
    // Taken from the folder of the running test program, which is where the launcher is looked
    // for. Removing a file that is not there is no error for std::filesystem, so this also works
    // when there was none.
    std::filesystem::remove(bin / "nwlauncher");
    test::performClick(*prefs.launchOnStartupToggle);
    settle();
    ASSERT_EQ(alerts, std::vector<std::string>{"Nibwise cannot launch on startup"});
    EXPECT_NE(lastAlertInformative.find("nwlauncher is not installed beside nibwise"), std::string::npos)
        << lastAlertInformative;
    EXPECT_EQ(lastAlertLevel, platform::windowLevelForKey(platform::WindowLevelKey::overlay));
    EXPECT_TRUE(lastAlertActivates) << "shown behind the program in use";
    EXPECT_FALSE(isOn(*prefs.launchOnStartupToggle));
    // The key has to be present and false: the refused switch is written back as off, not merely
    // left out.
    EXPECT_TRUE(defaults().contains("launchOnStartup"));
    EXPECT_FALSE(defaults().boolForKey("launchOnStartup"));
    // No login item may remain from the attempt, or the next login would do what the switch says
    // it does not.
    EXPECT_FALSE(platform::Workspace::shared().isLoginItemEnabled("com.quorvale.NWLauncherV4"));
}

// A login item that cannot be written (the autostart folder's place taken by a file) or removed
// (its place a folder with something in it) leaves the switch as the next login will be, stored
// so, and an alert says why, in the newer preferences' words.
TEST_F(LegacyPreferencesTest, ALoginItemThatCannotBeWrittenOrRemovedLeavesTheSwitchAsTheLoginIs) {
    auto& prefs = open();
    const std::filesystem::path folder = platform::Workspace::autostartDirectory();
    const std::filesystem::path entry = folder / "com.quorvale.NWLauncherV4.desktop";
    // Each row gives the state the switch starts from, a way to make the file operation fail, and
    // the alert expected. The click asks for the opposite of from, and the failure has to bring
    // the switch back to from.
    const struct {
        const char* what;
        bool from;
        std::function<void()> block;
        const char* headline;
        const char* reason;
    } cases[] = {
        {"unwritable", false, [&] { std::ofstream(folder) << "not a folder"; }, "Nibwise cannot launch on startup",
         "The login item could not be written to "},
        {"unremovable", true, [&] { std::filesystem::create_directories(entry / "kept"); },
         "Nibwise still launches on startup", "The login item could not be removed from "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves a file where the second needs a folder; without this,
        // create_directories would fail on it.
        std::filesystem::remove_all(folder);
        c.block();
        // The stored key and the switch are given the same starting state, so the click is a real
        // change from it: off to on in the first case, on to off in the second.
        defaults().setBool("launchOnStartup", c.from);
        prefs.launchOnStartupToggle->setState(c.from ? ControlState::on : ControlState::off);
        // Each case compares the whole list with one headline, so the alert of the case before has
        // to go.
        alerts.clear();
        test::performClick(*prefs.launchOnStartupToggle);
        settle();
        ASSERT_EQ(alerts, std::vector<std::string>{c.headline});
        EXPECT_EQ(lastAlertInformative, c.reason + platform::isolatedName(folder.string()) + ".");
        EXPECT_EQ(isOn(*prefs.launchOnStartupToggle), c.from);
        EXPECT_EQ(defaults().boolForKey("launchOnStartup"), c.from) << "the setting stored is not what the login does";
        EXPECT_EQ(settings().launchOnStartup(), c.from);
    }
    // The obstacle is removed again, so that a later test can write its login item.
    std::filesystem::remove_all(folder);
}

TEST_F(LegacyPreferencesTest, TheShortcutsPageWarnsOnceAndForAll) {
    auto& prefs = open();
    selectPage(prefs, 0);
    // Visiting the other two pages must neither warn nor use up the warning by storing its flag.
    selectPage(prefs, 1);
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(defaults().contains(PreferencesViewController::kShortcutsWarningShownKey));
    selectPage(prefs, 2);
    EXPECT_EQ(prefs.tabView->indexOfSelectedItem(), 2);
    ASSERT_EQ(alerts, std::vector<std::string>{"Heads up!"});
    EXPECT_EQ(lastAlertButtons, std::vector<std::string>{"Got it!"});
    EXPECT_EQ(lastAlertLevel, platform::windowLevelForKey(platform::WindowLevelKey::overlay));
    EXPECT_TRUE(lastAlertActivates) << "shown behind the program in use";
    // rfind with position 0 can match at the very start only, so this tests how the text begins
    // and leaves the rest of it open.
    EXPECT_EQ(lastAlertInformative.rfind("Nibwise!' shortcuts might interfere", 0), 0u);
    EXPECT_TRUE(defaults().boolForKey(PreferencesViewController::kShortcutsWarningShownKey));
    // Leaving the page and coming back selects it anew, which would warn again if the flag were
    // not looked at.
    selectPage(prefs, 0);
    selectPage(prefs, 2);
    EXPECT_EQ(alerts.size(), 1u);
    // A later run: the flag is stored, nothing shows.
    PreferencesViewController later;
    later.view();
    later.tabView->selectItemAtIndex(2);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(LegacyPreferencesTest, RecordersFillTheirContainersAndStoreForTheirNames) {
    // A set of shortcuts of the test's own, on the fixture's events and defaults. What is recorded
    // here stays out of the shared set that the bar's preferences use.
    platform::Shortcuts shortcuts{events, defaults()};
    PreferencesViewController prefs(nullptr, &shortcuts);
    // There is no bar in this test, so the view gets a plain window. It is made key because the
    // combination is typed into it further down.
    auto holder = std::make_shared<MenuContainerWindow>(Rect{200, 200, 560, 330}, platform::WindowStyle::borderless);
    holder->setContentView(prefs.viewShared());
    holder->makeKeyAndOrderFront();
    const auto& rows = PreferencesViewController::shortcutRows();
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0].name, shortcut_name::togglePower);
    EXPECT_EQ(rows[12].name, shortcut_name::toggleVanishingPoint3);
    // Containers and rows run in parallel: container i holds the recorder for the name in row i.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* recorder = prefs.recorder(rows[i].name);
        ASSERT_NE(recorder, nullptr);
        auto& container = *prefs.shortcutContainers[i];
        EXPECT_EQ(recorder->superview(), &container);
        EXPECT_EQ(recorder->frame(), container.bounds());
    }
    // Whatever size the container takes, the recorder fills it.
    auto& container = *prefs.shortcutContainers[1];
    // The recorder's expected origin is 0, 0 although the container keeps its own, because a
    // view's frame is measured in its superview.
    container.setFrame(Rect{container.frame().origin, {90, 30}});
    EXPECT_EQ(prefs.recorder(shortcut_name::presetUp)->frame(), (Rect{0, 0, 90, 30}));

    // A combination typed into the previous-preset recorder belongs to presetUp and fires it.
    int previousPreset = 0;
    shortcuts.onKeyUp(shortcut_name::presetUp, [&] { ++previousPreset; });
    // The recorders are on the third page, so it has to be selected before one of them can be
    // clicked.
    prefs.tabView->selectItemAtIndex(2);
    auto& recorder = *prefs.recorder(shortcut_name::presetUp);
    test::click(recorder, Point{10, 10});
    ASSERT_TRUE(recorder.isRecording());
    const auto flags = platform::ModifierFlag::control | platform::ModifierFlag::option;
    holder->sendEvent(UIEvent::key(UIEventType::keyDown, 35, "p", flags));
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(shortcuts.combination(shortcut_name::presetUp));
    EXPECT_EQ(shortcuts.combination(shortcut_name::presetUp)->keyCode, 35);
    // The neighbouring name stays empty, which shows that the recorder writes under its own name
    // and not under the next row's.
    EXPECT_FALSE(shortcuts.combination(shortcut_name::presetDown));
    // The modifiers are read back from the stored combination, so the events below carry them in
    // the form the shortcuts compare with.
    const auto stored = shortcuts.combination(shortcut_name::presetUp)->modifiers;
    // The action is registered for the release of the key. Both events have to be taken, and the
    // pair counts as one firing.
    EXPECT_TRUE(shortcuts.handleKeyEvent(platform::Event::keyEvent(35, true, stored)));
    EXPECT_TRUE(shortcuts.handleKeyEvent(platform::Event::keyEvent(35, false, stored)));
    EXPECT_EQ(previousPreset, 1);
    holder->close();
}

TEST_F(LegacyPreferencesTest, ShortcutsRecordedHereShowInTheNewerPreferences) {
    auto& prefs = open();
    selectPage(prefs, 2);
    auto& recorder = *prefs.recorder(shortcut_name::toggleCircularRuler);
    test::click(recorder, Point{10, 10});
    ASSERT_TRUE(recorder.isRecording());
    // Sent to the window and not to the recorder, so the key takes the same way as a typed one.
    window(prefs).sendEvent(UIEvent::key(UIEventType::keyDown, 8, "c", platform::ModifierFlag::command | platform::ModifierFlag::option));
    ASSERT_FALSE(recorder.isRecording());
    openV4();
    auto& shortcutsTab = v4Tab<V4PrefsShortcutsView>(V4PrefsView::shortcuts);
    auto* v4Recorder = shortcutsTab.recorder(shortcut_name::toggleCircularRuler);
    ASSERT_NE(v4Recorder, nullptr);
    EXPECT_EQ(v4Recorder->displayedText(), recorder.displayedText());
    // Two empty recorders would also show equal texts, so this makes sure that a combination is
    // really displayed.
    EXPECT_NE(recorder.displayedText(), "Record Shortcut");
    // The bar's preferences record into the shared shortcuts, which outlive the test, so the
    // combination is taken out again.
    platform::Shortcuts::shared().clear(shortcut_name::toggleCircularRuler);
}

TEST_F(LegacyPreferencesTest, TheCloseButtonClosesTheWindowAndItsColourPanel) {
    auto& prefs = open();
    auto& w = window(prefs);
    EXPECT_FALSE(tapEnabled());  // the window is key
    EXPECT_EQ(&open(), &prefs) << "a second press while it is shown opens no second window";
    selectPage(prefs, 1);
    test::click(*prefs.colorWell);
    ASSERT_TRUE(platform::ColorPanel::shared().isVisible());
    test::click(*prefs.closeButton, Point{10, 10});
    settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(platform::ColorPanel::shared().isVisible());
    // The bar's power decides the tap again; the button opens a new window.
    EXPECT_EQ(tapEnabled(), bar().powerToggle->isOn());
    auto& again = open();
    EXPECT_NE(&again, &prefs);
    EXPECT_TRUE(window(again).isVisible());
}

TEST_F(LegacyPreferencesTest, DraggingTheBackgroundMovesTheWindowBelowTheMenuBar) {
    auto& prefs = open();
    auto& w = window(prefs);
    const Rect start = w.frame();
    // Sends one mouse event for a place on the screen. The simulated pointer is moved too, and the
    // place is converted to window coordinates at every call, because the window itself moves
    // during a drag and an earlier conversion would be out of date.
    auto at = [&](UIEventType type, Point screen) {
        UIEvent::simulateMouseLocation(screen);
        w.sendEvent(UIEvent::mouse(type, w.convertPointFromScreen(screen)));
    };
    // A drag that did not start with a press on the background moves nothing.
    at(UIEventType::leftMouseDragged, Point{start.minX() + 300, start.minY() + 2});
    EXPECT_EQ(w.frame(), start);
    // Pressed on the background near the bottom edge (below the pages).
    const Point grab{start.minX() + 300, start.minY() + 5};
    at(UIEventType::leftMouseDown, grab);
    EXPECT_TRUE(prefs.isDragging);
    at(UIEventType::leftMouseDragged, Point{grab.x - 40, grab.y + 30});
    EXPECT_EQ(w.frame().origin, (Point{start.minX() - 40, start.minY() + 30}));
    // Up as far as it goes: the top edge stays one point below the 25-point menu bar.
    at(UIEventType::leftMouseDragged, Point{grab.x + 10, 3000});
    EXPECT_DOUBLE_EQ(w.frame().maxY(), 875 - 1);
    // The top is held but sideways movement still follows the pointer. The offset is 10 from where
    // the press began, although the step before had taken the window 40 to the left.
    EXPECT_DOUBLE_EQ(w.frame().minX(), start.minX() + 10);
    at(UIEventType::leftMouseUp, Point{grab.x + 10, 3000});
    EXPECT_FALSE(prefs.isDragging);
    const Rect after = w.frame();
    // After the release the same movement has no effect, so the drag has really ended and is not
    // just paused.
    at(UIEventType::leftMouseDragged, Point{grab.x + 100, 400});
    EXPECT_EQ(w.frame(), after);
}

TEST_F(LegacyPreferencesTest, WithAScreenAboveTheWindowPassesTheMenuBarOnlyOntoThatScreen) {
    // A second screen stands on top of the main one.
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"},
                                    platform::FakeScreen{{0, 900, 1440, 900}, {0, 900, 1440, 875}, 2, "Above"}});
    platform::FakeScreens::setMainIndex(0);
    auto& prefs = open();
    // One press starts a single drag, and the four cases below are steps of it. That they pass in
    // turn shows that being held at the menu bar does not end the drag or shift it.
    auto& w = window(prefs);
    const Rect start = w.frame();
    const Point grab{start.minX() + 300, start.minY() + 5};
    UIEvent::simulateMouseLocation(grab);
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, w.convertPointFromScreen(grab)));
    struct Case {
        const char* what;
        double top;      // where the pointer would take the window's top edge
        double shownTop;  // where it is
    };
    // The menu bar covers 875 to 900 on the main screen, so the highest place below it is 874. A
    // top edge of 860 is under that and stays, 890 falls into the bar and is held at 874, and from
    // 900 on the window belongs to the screen above.
    const Case cases[] = {
        {"below the menu bar: free", 860, 860},
        {"into the menu bar: held one point below it", 890, 874},
        {"at the main screen's top: onto the screen above", 900, 900},
        {"on the screen above", 1100, 1100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is worked out from the frame before the drag, not from the present one. To
        // bring the top edge to 890, the pointer goes 890 - start.maxY() above the point where it
        // was pressed.
        const Point to{grab.x, grab.y + (c.top - start.maxY())};
        UIEvent::simulateMouseLocation(to);
        w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, w.convertPointFromScreen(to)));
        EXPECT_DOUBLE_EQ(w.frame().maxY(), c.shownTop);
    }
    // The main screen was set in shared state, so the choice is withdrawn for the tests that
    // follow.
    platform::FakeScreens::setMainIndex(std::nullopt);
}

TEST_F(LegacyPreferencesTest, EachPageLooksRightInLightAndDark) {
    auto& prefs = open();
    // Stored beforehand so that selecting the shortcuts page brings up no warning while the pages
    // are being pictured.
    defaults().setBool(PreferencesViewController::kShortcutsWarningShownKey, true);
    const char* names[] = {"general", "appearance", "shortcuts"};
    for (bool dark : {false, true}) {
        // Lasts for one round of the loop. The window is drawn and the expected colours are
        // resolved inside it, so both use the same appearance.
        test::ScopedAppearance appearance(dark);
        for (int page = 0; page < 3; ++page) {
            selectPage(prefs, page);
            const QImage image = window(prefs).grabImage();
            EXPECT_TRUE(test::saveScreenshot(window(prefs), (std::string("legacy-preferences-") + names[page] +
                                                             (dark ? "-dark" : "")).c_str()));
            // Every pill is a plain rounded bar: its middle row carries no text; the selected one is
            // blue, the others in the slider colour.
            for (int i = 0; i < 3; ++i) {
                const auto pill = (i == page ? readableBlue() : legacyColor(legacy_color::sliderTop)).resolved();
                // The pill's rectangle is in the tab view's coordinates; converting to a null view
                // gives those of the window, which is what the picture shows.
                const Rect r = prefs.tabView->convertRectToView(prefs.tabView->labelRect(i), nullptr);
                // Views count y upwards and pictures count rows downwards, so the middle row is
                // found from the picture's height.
                const int y = int(image.height() - r.midY());
                // Three points are left out at either end, where the rounded corners blend with
                // the background. In between, a letter on the middle row would show as a pixel of
                // another colour.
                for (int x = int(r.minX()) + 3; x < int(r.maxX()) - 3; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // 0.02 is about 5 of the 255 steps of a colour channel. ASSERT ends the test
                    // at the first pixel that differs, instead of reporting every pixel of a wrong
                    // pill.
                    ASSERT_NEAR(c.redF(), pill.redComponent(), 0.02) << names[page] << " pill " << i << " x " << x;
                    ASSERT_NEAR(c.blueF(), pill.blueComponent(), 0.02) << names[page] << " pill " << i << " x " << x;
                }
            }
        }
    }
}

}  // namespace
}  // namespace nw
