// The preferences panel: one panel for the process, its height following the content, the tabs
// switched as a user clicks them, and a screenshot of every tab.
#include "preferences/V4PrefsWindowController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include "platform/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Updater.h"
#include "platform/ui/Button.h"
#include "preferences/V4PrefsGuideView.h"
#include "preferences/V4PrefsOptionsView.h"
#include "preferences/V4PrefsShortcutsView.h"
#include "preferences/V4PrefsApplicationsView.h"
#include "preferences/V4PrefsWindow.h"
#include "preferences/support/PrefsFixture.h"

namespace nw {
namespace {

using platform::Rect;

class V4PrefsWindowControllerTest : public test::PrefsFixture {
protected:
    void postHeight(platform::UserInfo info) {
        platform::NotificationCenter::shared().post(V4PrefsWindowController::kContentSizeDidChangeNotification, {},
                                                    std::move(info));
        platform::MainQueue::drain();
    }
};

TEST_F(V4PrefsWindowControllerTest, ShowOpensOnePanelAndBringsTheSameOneBackWithItsTab) {
    V4PrefsWindowController::show();
    platform::MainQueue::drain();
    auto* shared = V4PrefsWindowController::shared();
    ASSERT_NE(shared, nullptr);
    platform::Window* panel = shared->window();
    ASSERT_NE(dynamic_cast<V4PrefsWindow*>(panel), nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->title(), "Nibwise! Preferences");
    EXPECT_EQ(panel->level(), platform::windowLevelForKey(platform::WindowLevelKey::overlay));

    shared->prefsView().setSelectedTab(V4PrefsView::shortcuts);
    platform::MainQueue::drain();  // the panel fits the new tab
    panel->setFrameOrigin({100, 200});
    const Rect before = panel->frame();
    panel->performClose();
    EXPECT_FALSE(panel->isVisible());

    V4PrefsWindowController::show();
    platform::MainQueue::drain();
    EXPECT_EQ(V4PrefsWindowController::shared(), shared) << "the second show() makes no new controller";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frame().origin, before.origin) << "neither re-created nor re-centred";
    EXPECT_EQ(shared->prefsView().selectedTab(), V4PrefsView::shortcuts);
}

TEST_F(V4PrefsWindowControllerTest, TheHeightNotificationFitsThePanelFromAFixedTopEdge) {
    make();
    window().setFrame({300, 300, 640, 400});
    const struct {
        const char* name;
        platform::UserInfo info;
        Rect expected;
    } cases[] = {
        {"height 0", {{"height", 0.0}}, {300, 300, 640, 400}},
        {"negative", {{"height", -20.0}}, {300, 300, 640, 400}},
        {"not a number", {{"height", std::nan("")}}, {300, 300, 640, 400}},
        {"a text", {{"height", std::string("500")}}, {300, 300, 640, 400}},
        {"no height", {}, {300, 300, 640, 400}},
        {"within half a point", {{"height", 400.4}}, {300, 300, 640, 400}},
        {"grows downward", {{"height", 500.0}}, {300, 200, 640, 500}},
        {"shrinks upward", {{"height", 300.0}}, {300, 400, 640, 300}},
        {"taller than the screen", {{"height", 2000.0}}, {300, 0, 640, 875}},
        {"a whole number", {{"height", std::int64_t{500}}}, {300, 375, 640, 500}},
    };
    for (const auto& c : cases) {
        postHeight(c.info);
        EXPECT_EQ(window().frame(), c.expected) << c.name;
    }
    window().setFrame({300, 50, 640, 300});
    postHeight({{"height", 600.0}});
    EXPECT_EQ(window().frame(), (Rect{300, 0, 640, 600})) << "rests on the bottom of the visible area";
}

TEST_F(V4PrefsWindowControllerTest, SwitchingTabsResizesThePanelAndAScreenshotShowsEachTab) {
    make();
    EXPECT_NE(dynamic_cast<V4PrefsOptionsView*>(view().tabView()), nullptr) << "the first display shows Options";
    EXPECT_DOUBLE_EQ(window().frame().height(), view().measuredHeight());
    screenshot("prefs-options");

    const struct {
        int tab;
        const char* screenshot;
    } tabs[] = {{V4PrefsView::applications, "prefs-applications"},
                {V4PrefsView::shortcuts, "prefs-shortcuts"},
                {V4PrefsView::guide, "prefs-guide"}};
    double previous = window().frame().height();
    for (const auto& t : tabs) {
        selectTab(t.tab);
        EXPECT_EQ(view().selectedTab(), t.tab);
        EXPECT_DOUBLE_EQ(window().frame().height(), view().measuredHeight()) << t.screenshot;
        EXPECT_NE(window().frame().height(), previous) << t.screenshot;
        previous = window().frame().height();
        screenshot(t.screenshot);
    }
    EXPECT_NE(dynamic_cast<V4PrefsGuideView*>(view().tabView()), nullptr);
    view().setSelectedTab(7);
    EXPECT_NE(dynamic_cast<V4PrefsGuideView*>(view().tabView()), nullptr) << "any other value shows the Guide";

    // Every tab in the dark appearance, switched to while the window is shown, and back.
    selectTab(V4PrefsView::options);
    for (bool dark : {true, false}) {
        platform::Color::setDarkAppearance(dark);
        for (int tab : {V4PrefsView::options, V4PrefsView::applications, V4PrefsView::shortcuts, V4PrefsView::guide}) {
            selectTab(tab);
            screenshot("prefs-tab" + std::to_string(tab) + (dark ? "-dark" : "-light-again"));
        }
    }
    platform::Color::setDarkAppearance(std::nullopt);
}

// A monitor unplugged, or a smaller resolution chosen, while the panel lies on the part of the
// desktop that goes: the panel, open or closed, comes whole onto the screen that holds its top left
// corner, else the main one, no taller than that screen. One left partly off the screens by the
// user, or still whole on them, stays where it is.
TEST_F(V4PrefsWindowControllerTest, APanelOnAPartOfTheDesktopThatGoesComesWholeOntoAScreen) {
    const platform::FakeScreen main{{0, 0, 1440, 900}, kVisible, 1, "Main"};
    const platform::FakeScreen right{{1440, 0, 1920, 1080}, Rect{1440, 0, 1920, 1080}, 2, "Right"};
    const platform::FakeScreen smaller{{0, 0, 1024, 768}, Rect{0, 0, 1024, 740}, 1, "Main"};
    using platform::Point;
    const struct {
        const char* name;
        Point topLeft;  // on the two screens side by side
        bool shown;
        platform::FakeScreen after;  // the one screen left
        Point expected;  // the top left corner afterwards
    } cases[] = {
        {"on the monitor unplugged", {2000, 1000}, true, main, {800, 875}},
        {"closed there", {2000, 1000}, false, main, {800, 875}},
        {"across both monitors", {1100, 850}, true, main, {800, 850}},
        {"on the monitor that stays", {100, 850}, true, main, {100, 850}},
        {"left partly off the screens", {3000, 850}, true, main, {3000, 850}},
        {"the screen made smaller", {700, 850}, true, smaller, {384, 740}},
        {"taller than the smaller screen", {100, 850}, true,
         platform::FakeScreen{{0, 0, 1024, 500}, Rect{0, 0, 1024, 480}, 1, "Main"}, {100, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeScreens::install({main, right});
        make();
        postHeight({{"height", 600.0}});
        window().setFrameOrigin({c.topLeft.x, c.topLeft.y - 600});
        if (!c.shown) window().orderOut();
        settle();
        platform::FakeScreens::install({c.after});
        settle();
        const Rect frame = window().frame();
        EXPECT_EQ(frame.minX(), c.expected.x);
        EXPECT_EQ(frame.maxY(), c.expected.y);
        if (c.expected != c.topLeft) {
            EXPECT_GE(frame.minY(), c.after.visibleFrame.minY()) << "the panel's bottom off the screen";
        }
        EXPECT_EQ(window().isVisible(), c.shown);
        controller.reset();
        settle();
    }
}

// The colour panel opened from the preferences follows the same rule, open or closed: on the
// monitor unplugged it comes whole onto the one left; one left partly off the screens stays.
TEST_F(V4PrefsWindowControllerTest, TheColourPanelOnAMonitorUnpluggedComesWholeOntoTheOther) {
    const platform::FakeScreen main{{0, 0, 1440, 900}, kVisible, 1, "Main"};
    const platform::FakeScreen right{{1440, 0, 1920, 1080}, Rect{1440, 0, 1920, 1080}, 2, "Right"};
    auto& colors = platform::ColorPanel::shared();
    const struct {
        const char* name;
        platform::Point topLeft;
        bool shown;
        bool moves;
    } cases[] = {
        {"on the monitor unplugged", {2400, 900}, true, true},
        {"closed there", {2400, 900}, false, true},
        {"on the monitor that stays", {100, 850}, true, false},
        {"left partly off the screens", {3300, 900}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeScreens::install({main, right});
        make();
        settle();
        colors.orderFront();
        const auto opened = colors.frame();
        ASSERT_TRUE(opened);
        colors.setFrameOrigin({c.topLeft.x, c.topLeft.y - opened->height()});
        ASSERT_EQ(colors.frame()->minX(), c.topLeft.x);
        if (!c.shown) colors.orderOut();
        settle();
        platform::FakeScreens::install({main});
        settle();
        const Rect frame = *colors.frame();
        if (c.moves) {
            EXPECT_GE(frame.minX(), main.visibleFrame.minX());
            EXPECT_LE(frame.maxX(), main.visibleFrame.maxX());
            EXPECT_GE(frame.minY(), main.visibleFrame.minY());
            EXPECT_LE(frame.maxY(), main.visibleFrame.maxY());
        } else {
            EXPECT_EQ(frame.minX(), c.topLeft.x);
            EXPECT_EQ(frame.maxY(), c.topLeft.y);
        }
        EXPECT_EQ(colors.isVisible(), c.shown);
        colors.orderOut();
        controller.reset();
        settle();
    }
}

// On a 1366 x 768 screen (a 28 pt bar at its top) every tab fits the screen: a tab taller than
// the room left scrolls, so that its last control can be brought into the window and clicked.
TEST_F(V4PrefsWindowControllerTest, EveryTabFitsASmallScreenAndScrollsToItsLastControl) {
    const Rect visible{0, 0, 1366, 740};
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1366, 768}, visible, 1, "Laptop"}});
    make();
    for (int tab : {V4PrefsView::options, V4PrefsView::applications, V4PrefsView::shortcuts, V4PrefsView::guide}) {
        selectTab(tab);
        const Rect frame = window().frame();
        EXPECT_LE(frame.height(), visible.height()) << "tab " << tab;
        EXPECT_GE(frame.minY(), visible.minY()) << "tab " << tab;
        EXPECT_LE(frame.maxY(), visible.maxY()) << "tab " << tab;
        auto& scroll = view().scrollView();
        EXPECT_DOUBLE_EQ(scroll.viewportHeight(), frame.height()) << "tab " << tab;
        // What the window cannot show is there to scroll to, and no more.
        EXPECT_NEAR(scroll.maxOffsetY(), std::max(0.0, view().measuredHeight() - frame.height()), 1) << "tab " << tab;
        scroll.scrollToOffsetY(scroll.maxOffsetY());
        settle();
        // The tab's bottom edge, in the window, lies inside it.
        platform::View* body = view().tabView();
        ASSERT_NE(body, nullptr);
        const auto bottom = body->convertRectToView({0, 0, body->bounds().size.width, body->bounds().size.height}, nullptr);
        EXPECT_GE(bottom.minY(), -0.5) << "tab " << tab;
        EXPECT_LE(bottom.maxY(), frame.height() + 0.5) << "tab " << tab;
        if (tab == V4PrefsView::shortcuts) screenshot("prefs-shortcuts-1366x768-scrolled");
        scroll.scrollToOffsetY(0);
    }
}

// On a screen only 400 pt high (so that controls of every tab lie below the window's bottom edge),
// Tab walks through every control of each tab: each one it reaches is scrolled into the window.
TEST_F(V4PrefsWindowControllerTest, EveryControlTabReachesOnASmallScreenIsScrolledIntoTheWindow) {
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1024, 400}, Rect{0, 0, 1024, 372}, 1, "Small"}});
    make();
    int belowReached = 0;
    for (int tab : {V4PrefsView::options, V4PrefsView::applications, V4PrefsView::shortcuts, V4PrefsView::guide}) {
        selectTab(tab);
        window().makeKeyAndOrderFront();
        QApplication::setActiveWindow(window().qtWindow());  // the offscreen window system's activation
        auto& scroll = view().scrollView();
        scroll.scrollToOffsetY(0);
        settle();
        QWidget* viewport = scroll.widget();
        // The controls Tab stops at, and those of them the window does not show yet.
        std::vector<QWidget*> stops, below;
        for (QWidget* w = viewport->nextInFocusChain(); w != viewport; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window().qtWindow()) && w->isEnabled() &&
                viewport->isAncestorOf(w)) {
                stops.push_back(w);
                if (w->mapTo(viewport, QPoint(0, w->height())).y() > viewport->height()) below.push_back(w);
            }
        if (stops.empty()) continue;
        stops.front()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), stops.front()) << "tab " << tab;
        for (std::size_t step = 0; step < stops.size() + 2; ++step) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused || !viewport->isAncestorOf(focused)) break;  // Tab went on to the header
            const QRect at(focused->mapTo(viewport, QPoint(0, 0)), focused->size());
            EXPECT_TRUE(viewport->rect().contains(at))
                << "tab " << tab << ": " << focused->metaObject()->className() << " at " << at.top() << ".."
                << at.bottom() << " of " << viewport->height();
            belowReached += int(std::count(below.begin(), below.end(), focused));
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(focused, &key);
            settle();
        }
    }
    EXPECT_GT(belowReached, 0) << "no tab has a control below the window's edge: the case shows nothing";
}

TEST_F(V4PrefsWindowControllerTest, TheHeaderShowsTheVersionAndDrivesTheUpdater) {
    make();
    EXPECT_EQ(view().versionLine(), "Version 4.2 (421)");
    EXPECT_EQ(prefsVersionLine(std::nullopt, std::nullopt), "Version ? (?)");

    EXPECT_EQ(view().autoCheckBox().state(), platform::ControlState::on) << "on while the key is absent";
    EXPECT_EQ(view().betaBox().state(), platform::ControlState::off);
    test::performClick(view().autoCheckBox());
    EXPECT_FALSE(defaults().boolForKey(platform::Updater::kAutomaticChecksKey));
    EXPECT_FALSE(AppCoordinator::shared().updaterController().updater().automaticallyChecksForUpdates());
    test::performClick(view().betaBox());
    EXPECT_TRUE(defaults().boolForKey("receiveBetaUpdates"));

    defaults().setBool("receiveBetaUpdates", false);  // changed elsewhere: the box follows
    settle();
    EXPECT_EQ(view().betaBox().state(), platform::ControlState::off);

    // The boxes sit over the note that this build's updates come from the package manager, and the
    // button's check says the same instead of claiming the program is up to date.
    EXPECT_EQ(view().updateSourceNote().text(), "This build gets its updates from the system's package manager.");
    EXPECT_GT(view().updateSourceNote().frame().size.height, 0);
    std::string shown;
    platform::Alert::setTestResponder([&](const platform::Alert& alert) {
        shown = alert.messageText() + " " + alert.informativeText();
        return platform::kAlertFirstButton;
    });
    test::performClick(view().checkForUpdatesButton());
    platform::Alert::setTestResponder({});
    EXPECT_NE(shown.find("package manager"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("up to date"), std::string::npos) << shown;
}

}  // namespace
}  // namespace nw
