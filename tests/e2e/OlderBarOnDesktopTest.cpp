// The older bar's own windows on a real desktop: its preferences close by their close button and
// leave the bar (and the panel) where they were, and stay in front of the panel; a preset name typed into the bar's presets
// popover at a person's pace arrives whole; its Import adds a document's presets after the
// stored ones and says so; its popovers open one after another by clicks, every one of them; the
// rulers popover's tools are chosen and switched off by clicks, and a perspective tool takes over;
// the held pull knob's circle shows over the bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

// Places on the bar's window (772x384 at the top centre), in pixels from its top left.
constexpr QPoint kOlderPreferencesButton(65, 192);
constexpr QPoint kPresetsButton(703, 192);
constexpr QPoint kPerspectiveButton(657, 192);
// In the perspective popover that opens below the bar's right end, on its precise angles: the last
// digit of the first box ("0.0") and the first digit of the second ("90.0").
constexpr QPoint kFirstAngleLastDigit(673, 288);
constexpr QPoint kSecondAngleFirstDigit(743, 288);
constexpr QPoint kOlderPreferencesClose(17, 14);  // in the older preferences window
constexpr QPoint kOlderPreferencesReset(127, 234);           // "Reset Tools to Defaults", on their first page
constexpr QPoint kOlderPreferencesAppearanceTab(280, 36);    // the second pill
constexpr QPoint kOlderPreferencesAppearanceMenu(240, 110);  // the appearance pop-up on that page
constexpr QPoint kNewPreset(84, 89);              // in the presets popover
// The popover's Import button, from the popover's top right corner: its header's first icon.
constexpr QPoint kImportFromTopRight(-58, 30);

// The bar's row of buttons.
QRect barRow(const XWindowInfo& bar) { return QRect(bar.geometry.x() + 10, bar.geometry.y() + 170, 740, 44); }

class OlderBar : public DesktopTest {
protected:
    // The bar at its default place, the panel at the left beside it (near the screen's edge, where
    // a stray release of the button could dock it); `more` writes further defaults.
    void startWithBarAndPanel(std::function<void(platform::UserDefaults&)> more = {}) {
        startDesktop();
        auto& nw = startNibwise(withDefaults([more](platform::UserDefaults& d) {
            d.setBool("legacyMenuBar", true);
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 300);
            if (more) more(d);
        }));
        bar = nw.waitForWindowOfClass("MenuContainerWindow");
        panel = nw.waitForWindowOfClass("V4PanelWindow");
        ASSERT_TRUE(bar && panel) << nw.log();
        shown = waitForScreen([&](const QImage& s) {
            return image::spread(s, barRow(*bar)) > 60 && image::spread(s, panel->geometry) > 60;
        });
        ASSERT_GT(image::spread(shown, barRow(*bar)), 60) << "the bar does not show";
    }

    std::optional<XWindowInfo> bar, panel;
    QImage shown;
};

TEST_F(OlderBar, ClosingItsPreferencesLeavesTheBarAndThePanelWhereTheyWere) {
    ASSERT_NO_FATAL_FAILURE(startWithBarAndPanel());
    auto& nw = nibwise();
    x().click(bar->geometry.topLeft() + kOlderPreferencesButton);
    const auto prefs = nw.waitForWindowOfClass("MenuPreferencesWindow");
    ASSERT_TRUE(prefs) << "the bar's dial did not open its preferences";
    const QRect content = prefs->geometry.adjusted(20, 40, -20, -20);
    const QImage open = waitForScreen([&](const QImage& s) { return image::changed(s, shown, content) > 1000; }, 10s, "open");
    EXPECT_GT(image::ink(open, content, open.pixel(content.topLeft())), 1500) << "the older preferences show no content";

    x().click(prefs->geometry.topLeft() + kOlderPreferencesClose);
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s)) << "the close button left them open";
    // The bar is still there and takes a click: its presets popover opens.
    EXPECT_TRUE(x().isViewable(bar->id)) << "closing the older preferences closed the bar";
    x().click(bar->geometry.topLeft() + kPresetsButton);
    EXPECT_TRUE(nw.waitForWindowOfClass("PopoverWindow", 5s)) << "the bar does not take clicks any more";
    const QImage after = screenshot("after");
    EXPECT_GT(image::spread(after, barRow(*bar)), 60) << "the bar is not on the screen";
    EXPECT_EQ(x().geometry(panel->id), panel->geometry) << "the panel moved (docked)";
}

// On a 1366 x 768 screen the older preferences open centred, over the panel: they stay in front of
// it after "Reset Tools to Defaults" and after an appearance chosen in them, both of which change
// what the panel shows.
TEST_F(OlderBar, ThePreferencesStayInFrontOfThePanelAfterAResetAndAnAppearanceChange) {
    startDesktop({.screen = QSize(1366, 768)});
    if (IsSkipped()) return;
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setDouble("v4PanelPositionX", 330);
        d.setDouble("v4PanelPositionY", 180);
        d.setInteger("perspectiveRayAmount", 32);  // a tool setting the reset puts back (to 16)
    }));
    bar = nw.waitForWindowOfClass("MenuContainerWindow");
    panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(bar && panel) << nw.log();
    shown = waitForScreen([&](const QImage& s) {
        return image::spread(s, barRow(*bar)) > 60 && image::spread(s, x().geometry(panel->id)) > 60;
    });
    x().click(bar->geometry.topLeft() + kOlderPreferencesButton);
    const auto prefs = nw.waitForWindowOfClass("MenuPreferencesWindow");
    ASSERT_TRUE(prefs) << "the bar's dial did not open its preferences";
    const QRect panelNow = x().geometry(panel->id);
    const QRect overlap = prefs->geometry.intersected(panelNow).adjusted(4, 4, -4, -4);
    ASSERT_GT(overlap.width() * overlap.height(), 60 * 60) << "the case's panel does not lie under the preferences";
    const QImage open = waitForStillScreen(prefs->geometry, 300ms, 10s, "open");
    ASSERT_TRUE(x().isAbove(prefs->id, panel->id)) << "the preferences opened behind the panel";
    // In front: the place they share shows the preferences' own pixels, as they showed when opened.
    const auto inFront = [&](const QImage& before, const char* label) {
        EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(prefs->id, panel->id); }, 5s)) << label << ": behind the panel";
        const QImage now = waitForStillScreen(prefs->geometry, 300ms, 10s, label);
        EXPECT_LT(image::changed(now, before, overlap), overlap.width() * overlap.height() / 20)
            << label << ": the panel shows where the preferences were";
    };

    x().click(prefs->geometry.topLeft() + kOlderPreferencesReset);
    ASSERT_TRUE(x().waitUntil([&] { return nw.storedDefaults().integerForKey("perspectiveRayAmount") == 16; }, 10s))
        << "the tools were not reset";
    inFront(open, "reset");

    // The appearance page, its pop-up, "Dark".
    x().click(prefs->geometry.topLeft() + kOlderPreferencesAppearanceTab);
    const QImage page = waitForScreen([&](const QImage& s) { return image::changed(s, open, prefs->geometry) > 500; },
                                      10s, "appearance page");
    x().click(prefs->geometry.topLeft() + kOlderPreferencesAppearanceMenu);
    ASSERT_TRUE(nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w); }, 5s)) << "the pop-up did not open";
    x().pressKeys("Down");
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return nw.storedDefaults().integerForKey("skinMode") == 1; }, 10s))
        << "Dark was not chosen";
    const QImage dark = waitForScreen([&](const QImage& s) { return image::changed(s, page, prefs->geometry) > 2000; },
                                      10s, "dark");
    ASSERT_GT(image::changed(dark, page, prefs->geometry), 2000) << "the preferences did not turn dark";
    inFront(dark, "dark");
}

// The bar's popover buttons, from the bar window's top left.
struct PopoverButton {
    const char* name;
    QPoint at;
};
constexpr PopoverButton kPopoverButtons[] = {
    {"pressure", {568, 192}}, {"rulers", {613, 192}}, {"perspective", kPerspectiveButton}, {"presets", kPresetsButton}};

// Every popover of the bar opens from its button right after another one closed, whether that one
// was closed by its own button or by the click on the next button; a click swallowed while a
// popover closes left the next one unopened (or opened and at once closed again).
TEST_F(OlderBar, EachPopoverOpensByAClickRightAfterAnotherOneCloses) {
    ASSERT_NO_FATAL_FAILURE(startWithBarAndPanel());
    auto& nw = nibwise();
    auto openPopovers = [&] {
        std::vector<XWindowInfo> open;
        for (const auto& w : nw.windows())
            if (w.role == "PopoverWindow" && x().isViewable(w.id)) open.push_back(w);
        return open;
    };
    // What the screen shows of the popovers, for a failure's message: each open one's place and
    // the button it stands over.
    auto seen = [&] {
        const auto open = openPopovers();
        std::string text = std::to_string(open.size()) + " popovers open";
        for (const auto& w : open) {
            const QRect g = x().geometry(w.id);
            text += " [" + std::to_string(g.left()) + ".." + std::to_string(g.right()) + " x " +
                    std::to_string(g.top()) + ".." + std::to_string(g.bottom());
            for (const auto& b : kPopoverButtons) {
                const int at = bar->geometry.left() + b.at.x();
                if (at >= g.left() && at <= g.right()) text += std::string(", over ") + b.name;
            }
            text += "]";
        }
        return text + (nw.running() ? "" : "; the program has ended");
    };
    // The one popover open, standing over the clicked button (it is centred on it).
    auto openOver = [&](QPoint button) -> std::optional<XWindowInfo> {
        const auto open = openPopovers();
        if (open.size() != 1) return std::nullopt;
        const QRect g = x().geometry(open.front().id);
        if (button.x() < g.left() || button.x() > g.right()) return std::nullopt;
        return open.front();
    };
    // Still open once the screen settled: a popover closed again at once counts as not opened.
    auto expectOpenAndSettled = [&](const PopoverButton& b, const std::string& how) {
        const QPoint at = bar->geometry.topLeft() + b.at;
        ASSERT_TRUE(x().waitUntil([&] { return openOver(at).has_value(); }, 5s))
            << b.name << " did not open " << how << " (" << seen() << ")";
        QImage last;
        waitForScreen([&](const QImage& s) { return std::exchange(last, s) == s; }, 10s);
        EXPECT_TRUE(openOver(at)) << b.name << " closed again after opening " << how << " (" << seen() << ")";
    };
    for (int round = 0; round < 2; ++round) {
        // Each closed by its own button, the next clicked at once.
        for (const auto& b : kPopoverButtons) {
            SCOPED_TRACE(b.name);
            x().click(bar->geometry.topLeft() + b.at);
            ASSERT_NO_FATAL_FAILURE(expectOpenAndSettled(b, "after the last one was closed by its button"));
            x().click(bar->geometry.topLeft() + b.at);
            ASSERT_TRUE(x().waitUntil([&] { return openPopovers().empty(); }, 5s))
                << "its button did not close it (" << seen() << ")";
            // Closed for good: the click that closed it did not open it again.
            QImage last;
            waitForScreen([&](const QImage& s) { return std::exchange(last, s) == s; }, 10s);
            ASSERT_TRUE(openPopovers().empty()) << "its button opened it again after closing it (" << seen() << ")";
        }
        // Each closed by the click on the next button.
        for (const auto& b : kPopoverButtons) {
            SCOPED_TRACE(b.name);
            x().click(bar->geometry.topLeft() + b.at);
            ASSERT_NO_FATAL_FAILURE(expectOpenAndSettled(b, "from the last one"));
        }
        x().click(bar->geometry.topLeft() + kPopoverButtons[3].at);
        ASSERT_TRUE(x().waitUntil([&] { return openPopovers().empty(); }, 5s))
            << "the presets button did not close its popover (" << seen() << ")";
    }
}

// On a small screen the bar sits at its bottom and its right end near the screen's side: each
// popover opens above its button, slid into the screen, and never covers the button that opened it
// (nor the bar's row); each button closes its popover again.
TEST_F(OlderBar, OnASmallScreenEachPopoverOpensAboveItsButtonAndNeverOverIt) {
    startDesktop({.screen = QSize(800, 600)});
    if (IsSkipped()) return;
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    }));
    bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(bar) << nw.log();
    const QRect row = barRow(*bar);
    shown = waitForScreen([&](const QImage& s) { return image::spread(s, row) > 60; });
    ASSERT_GT(row.bottom(), 500) << "the bar is not at the bottom of the small screen";
    const QRect screen(QPoint(0, 0), x().screenSize());
    for (const auto& b : kPopoverButtons) {
        SCOPED_TRACE(b.name);
        const QPoint button = bar->geometry.topLeft() + b.at;
        x().click(button);
        std::optional<XWindowInfo> popover;
        ASSERT_TRUE(x().waitUntil([&] {
            for (const auto& w : nw.windows())
                if (w.role == "PopoverWindow" && x().isViewable(w.id)) popover = w;
            return popover.has_value();
        }, 5s)) << "it did not open";
        const QRect placed = x().settledGeometry(popover->id);
        keep(x().screenshot(), b.name);
        EXPECT_TRUE(screen.contains(placed)) << "it reaches off the screen";
        EXPECT_LE(placed.bottom(), row.top() + 8) << "it covers the bar's row: its bottom at " << placed.bottom();
        EXPECT_FALSE(placed.contains(button)) << "it covers its own button";
        x().click(button);
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(popover->id); }, 5s)) << "its button did not close it";
        QImage last;
        waitForScreen([&](const QImage& s) { return std::exchange(last, s) == s; }, 10s);
    }
}

TEST_F(OlderBar, ThirtyCharactersTypedAsAPresetNameAtTenKeysASecondAreAllStored) {
    ASSERT_NO_FATAL_FAILURE(startWithBarAndPanel());
    auto& nw = nibwise();
    x().click(bar->geometry.topLeft() + kPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open";
    const QImage listed = waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; });
    x().click(popover->geometry.topLeft() + kNewPreset);
    // The new preset's row shows (the popover grows by it), as a person waits to see it.
    waitForScreen([&](const QImage& s) { return image::changed(s, listed, x().geometry(popover->id)) > 300; });
    // The new preset's name is being edited once the popover has the keyboard (the input focus:
    // the bar may be the active window already from the click that opened the popover).
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), popover->id); }, 5s))
        << "the popover did not take the keyboard";
    const std::string name = "Legacy mine, thirty characters";
    ASSERT_EQ(name.size(), 30u);
    x().typeText(name, 100ms);
    x().pressKeys("Return");
    // The program saves the renamed preset by itself: read its files until it has.
    const auto storedName = [&] {
        const auto presets = PresetManager(&nw.storedDefaults()).legacyPresets();
        return presets.empty() ? std::string() : presets.back()->title.value_or("");
    };
    x().waitUntil([&] { return storedName() == name; }, 10s);
    screenshot("typed");
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(storedName(), name) << "typed keys were lost";
}

// A double click on an angle box of the perspective popover selects its whole value: typing 45
// then stores 45, wherever in the digits the click landed (the last "0" of "0.0", the "9" of
// "90.0": the line edit's own double click would give 0.45 and 450.0).
TEST_F(OlderBar, ADoubleClickOnAnAngleBoxThenTyping45Stores45) {
    ASSERT_NO_FATAL_FAILURE(startWithBarAndPanel());
    auto& nw = nibwise();
    x().click(bar->geometry.topLeft() + kPerspectiveButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the perspective popover did not open";
    QImage before = waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; },
                                  10s, "popover");
    for (const QPoint at : {kFirstAngleLastDigit, kSecondAngleFirstDigit}) {
        const QPoint box = bar->geometry.topLeft() + at;
        const QRect field(box - QPoint(40, 10), QSize(60, 20));
        x().click(box);
        x().click(box);  // the second press within the double-click time
        ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), popover->id); }, 5s))
            << "the popover did not take the keyboard";
        // The window manager holds the clicks on a window it is about to focus, not the keys: a
        // person sees the value selected before typing.
        before = waitForScreen([&](const QImage& s) { return image::changed(s, before, field) > 150; }, 5s, "selected");
        x().typeText("45");
        x().pressKeys("Return");
        before = waitForScreen([&](const QImage& s) { return image::changed(s, before, field) > 20; }, 5s, "typed");
    }
    ASSERT_TRUE(nw.quit());
    const auto data = nw.storedDefaults().dataForKey("perspectivePreciseAnglesData");
    ASSERT_TRUE(data) << "no precise angles stored";
    const auto angles = unarchiveSetting<AngleList>(*data);
    ASSERT_TRUE(angles && angles->size() >= 2);
    EXPECT_EQ((*angles)[0]->theta, 45.0);
    EXPECT_EQ((*angles)[1]->theta, 45.0);
}

std::vector<std::string> legacyTitles(platform::UserDefaults& stored) {
    std::vector<std::string> titles;
    for (const auto& p : PresetManager(&stored).legacyPresets()) titles.push_back(p->title.value_or(""));
    return titles;
}

TEST_F(OlderBar, ImportAddsTheDocumentsPresetsAfterTheStoredOnesAndSaysHowMany) {
    ASSERT_NO_FATAL_FAILURE(startWithBarAndPanel([](platform::UserDefaults& d) {
        PresetManager(&d).saveLegacyPresets({std::make_shared<PresetData>("Inking steady", platform::Uuid::random(), nullptr),
                                             std::make_shared<PresetData>("Keep", platform::Uuid::random(), nullptr)});
    }));
    auto& nw = nibwise();
    const std::filesystem::path file = session().configHome().parent_path() / "Shared presets.nwv3";
    {
        Document document;
        document.presets = {std::make_shared<PresetData>("From the file", platform::Uuid::random(), nullptr)};
        ASSERT_TRUE(document.writeToURL(file, "", nullptr));
    }
    x().click(bar->geometry.topLeft() + kPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open";
    waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; });
    const auto before = x().windowsOf(nw.pid()).size();
    x().click(popover->geometry.topRight() + kImportFromTopRight);
    // The open panel ("Load file...") takes the keyboard; its file name field takes a whole path.
    const auto dialog = nw.waitForWindow([](const XWindowInfo& w) { return w.title == "Load file..." && w.viewable; });
    ASSERT_TRUE(dialog) << "the Import button opened no file panel (" << before << " windows before)";
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), dialog->id); }, 5s));
    x().typeText(file.string());
    x().pressKeys("Return");
    // The log line and the alert of a document opened with the program.
    ASSERT_TRUE(x().waitUntil([&] { return nw.log().find("1 Presets an die Preset-Liste der Menüleiste angehängt") !=
                                           std::string::npos; }, 10s))
        << nw.log();
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.viewable && w.id != dialog->id && w.role.empty() && w.title != "Load file..." &&
               x().isInside(x().inputFocus(), w.id);
    }, 10s);
    ASSERT_TRUE(alert) << "no alert took the keyboard";
    screenshot("alert");
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";
    const std::vector<std::string> expected{"Inking steady", "Keep", "From the file"};
    x().waitUntil([&] { return legacyTitles(nw.storedDefaults()) == expected; }, 10s);
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(legacyTitles(nw.storedDefaults()), expected) << "the stored presets were not kept";

    // After a restart the three are still there.
    auto& again = startNibwise();
    ASSERT_TRUE(again.quit());
    EXPECT_EQ(legacyTitles(again.storedDefaults()), expected);
}

// A document opened with the program while the older bar is hidden: its presets go to the bar's
// list, and the alert that says so shows the bar by its default button, whose presets button then
// lists them. The document's name, chosen by whoever made the file, is shown as it stands: markup
// in it does not restyle the alert (no large red text).
TEST_F(OlderBar, TheDocumentsAlertShowsTheHiddenBarAndItsNameAsItStands) {
    startDesktop();
    const std::filesystem::path file =
        session().configHome().parent_path() / "<font size=7 color=red>Warning<br>Your presets were deleted.nwv4";
    {
        Document document;
        document.presets = {std::make_shared<PresetData>("From the file", platform::Uuid::random(), nullptr)};
        ASSERT_TRUE(document.writeToURL(file, "", nullptr));
    }
    NibwiseOptions options;
    options.arguments.push_back(file.string());
    auto& nw = startNibwise(options);
    const auto alert = waitForAlertWithTheKeyboard();
    ASSERT_TRUE(alert) << "no alert took the keyboard\n" << nw.log();
    const QRect area = x().geometry(alert->id);
    const QImage shown = waitForScreen([&](const QImage& s) { return image::spread(s, area) > 60; }, 10s, "alert");
    int red = 0;
    for (int v = area.top(); v <= area.bottom(); ++v)
        for (int u = area.left(); u <= area.right(); ++u) {
            const QRgb p = shown.pixel(u, v);
            red += qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    EXPECT_EQ(red, 0) << "the file's name restyled the alert";
    EXPECT_LT(area.height(), 300) << "the file's name made the alert's text large";
    // Titled with the program's name, and wide enough that its text reads in long lines.
    EXPECT_EQ(alert->title, "Nibwise");
    EXPECT_GE(area.width(), 380);
    EXPECT_FALSE(nw.waitForWindowOfClass("MenuContainerWindow", 200ms)) << "the bar showed before it was asked for";

    x().pressKeys("Return");  // the default button: "Show Older Menu Bar"
    bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(bar) << "the alert's button did not show the older bar";
    const QImage withBar = waitForScreen([&](const QImage& s) { return image::spread(s, barRow(*bar)) > 60; });
    x().click(bar->geometry.topLeft() + kPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the bar's presets popover did not open";
    // The list holds the document's preset: the popover is taller than an empty one (124).
    EXPECT_GT(popover->geometry.height(), 124);
    waitForScreen([&](const QImage& s) { return image::changed(s, withBar, popover->geometry) > 1000; }, 10s, "listed");
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(legacyTitles(nw.storedDefaults()), std::vector<std::string>{"From the file"});
    EXPECT_TRUE(nw.storedDefaults().boolForKey("legacyMenuBar")) << "the bar would be hidden again at the next start";
}

// The rulers popover's tools as a person meets them: a click on a tool switches the rulers on with
// it, a click on another tool moves to that one, a click on the tool that is on switches the rulers
// off (the tool stays chosen); each click is stored at once, and the magnet's full strength is
// stored when the popover first opens. The perspective's tool, chosen next, switches the rulers
// off, as any guide tool switches the other family off.
TEST_F(OlderBar, TheRulersPopoversToolsAreChosenAndSwitchedOffByClicks) {
    ASSERT_NO_FATAL_FAILURE(startWithBarAndPanel());
    auto& nw = nibwise();
    x().click(bar->geometry.topLeft() + kPopoverButtons[1].at);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the rulers popover did not open";
    const QRect placed = x().settledGeometry(popover->id);
    waitForScreen([&](const QImage& s) { return image::changed(s, shown, placed) > 1000; }, 10s, "rulers");
    // The stored settings, read afresh at each look (a read forgets the one before).
    auto stored = [&]() -> platform::UserDefaults& { return nw.storedDefaults(); };
    EXPECT_TRUE(x().waitUntil([&] { return stored().contains("rulersMagnetSlider"); }, 10s)) << "no magnet stored";
    EXPECT_EQ(stored().doubleForKey("rulersMagnetSlider"), 1.0);
    // The five tools side by side along the popover's top (260 x 96), 50 points apart.
    auto tool = [&](int i) { return placed.topLeft() + QPoint(30 + 50 * i, 30); };
    const struct {
        const char* name;
        int button;
        std::int64_t toolType;
        std::int64_t toggle;
    } clicks[] = {{"bendy", 3, 3, 1},   {"circular", 4, 4, 1}, {"circular again", 4, 4, 0},
                  {"instant", 0, 0, 1}, {"one point", 1, 1, 1}, {"two point", 2, 2, 1}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        x().click(tool(c.button));
        EXPECT_TRUE(x().waitUntil([&] {
            return stored().integerForKey("rulersToolType") == c.toolType && stored().integerForKey("rulersToggle") == c.toggle;
        }, 5s)) << "stored: tool " << stored().integerForKey("rulersToolType") << ", switch "
                << stored().integerForKey("rulersToggle");
        ASSERT_TRUE(x().isViewable(popover->id)) << "the click closed the popover";
    }
    // Opening the perspective popover leaves the rulers on; its first tool (precise angles) switches
    // them off.
    x().click(bar->geometry.topLeft() + kPerspectiveButton);
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(popover->id); }, 5s)) << "the rulers popover stayed open";
    std::optional<XWindowInfo> perspective;
    ASSERT_TRUE(x().waitUntil([&] {
        for (const auto& w : nw.windows())
            if (w.role == "PopoverWindow" && w.id != popover->id && x().isViewable(w.id)) perspective = w;
        return perspective.has_value();
    }, 5s)) << "the perspective popover did not open";
    const QRect perspectivePlaced = x().settledGeometry(perspective->id);
    waitForStillScreen(perspectivePlaced);
    EXPECT_EQ(stored().integerForKey("rulersToggle"), 1) << "opening the perspective popover switched the rulers off";
    // Four tools along the top of the popover (300 points wide), 68 points apart.
    x().click(perspectivePlaced.topLeft() + QPoint(48, 30));
    EXPECT_TRUE(x().waitUntil([&] {
        return stored().integerForKey("perspectiveToggle") == 1 && stored().integerForKey("rulersToggle") == 0;
    }, 5s)) << "stored: perspective " << stored().integerForKey("perspectiveToggle") << ", rulers "
            << stored().integerForKey("rulersToggle");
    ASSERT_TRUE(nw.quit());
    // The bar writes its state as it leaves the screen: the same.
    EXPECT_EQ(nw.storedDefaults().integerForKey("rulersToolType"), 2);
    EXPECT_EQ(nw.storedDefaults().integerForKey("rulersToggle"), 0);
    EXPECT_EQ(nw.storedDefaults().integerForKey("perspectiveToolType"), 0);
    EXPECT_EQ(nw.storedDefaults().integerForKey("perspectiveToggle"), 1);
}

// The pull slider's knob held: its circle shows over the plate (the overlay, which draws it over the
// rest of the screen, lies below the bar), and goes with the release. Beside the pull slider,
// where nothing else of the plate changes.
TEST_F(OlderBar, TheHeldPullKnobsCircleShowsOverThePlate) {
    startWithBarAndPanel();
    const QPoint origin = bar->geometry.topLeft();
    const QPoint knob = origin + QPoint(168, 292);  // the pull slider's knob at the middle
    const QRect besidePull(origin + QPoint(185, 215), QSize(40, 160));
    const QImage before = waitForStillScreen(besidePull, 300ms, 5s, "before");
    x().movePointer(knob);
    x().pressButton();
    x().movePointer(knob - QPoint(0, 10));
    x().movePointer(knob - QPoint(0, 20));
    // The circle's faint fill (a tenth of grey) over the plate, and its outline.
    const auto circle = [&](const QImage& s) { return image::changed(before, s, besidePull, 4); };
    const QImage held = waitForScreen([&](const QImage& s) { return circle(s) > 500; }, 5s, "held");
    EXPECT_GT(circle(held), 500) << "no circle over the plate while the knob is held";
    x().releaseButton();
    const QImage released = waitForScreen([&](const QImage& s) { return circle(s) == 0; }, 5s, "released");
    EXPECT_EQ(circle(released), 0) << "the circle stays after the release";
}

}  // namespace
}  // namespace nw::e2e
