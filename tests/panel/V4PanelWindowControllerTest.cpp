// The panel window's states, placement, sizing, docking by drag, notch and auto-collapse, on a
// fake screen and the manual clock.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <algorithm>

#include "panel/main/PanelPersistence.h"
#include "panel/main/PanelHeaderView.h"
#include "panel/main/V4NotchView.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "panel/main/V4PanelWindow.h"
#include "support/PanelFixture.h"

namespace nw {
namespace {

namespace MainQueue = platform::MainQueue;
using platform::Notification;
using platform::NotificationCenter;
using platform::Point;
using platform::Rect;
using platform::UIEvent;
using platform::UIEventType;
namespace keys = panel_defaults;

class PanelControllerTest : public test::PanelFixture {
protected:
    void reportIdealHeight(double h) {
        NotificationCenter::shared().post(V4PanelWindowController::kContentSizeDidChangeNotification, {},
                                          {{"idealHeight", h}});
    }
    // A drag of the window with the left button held, then its release.
    void dragWindowTo(double x, double y) {
        UIEvent::simulatePressedMouseButtons(platform::MouseButtonMask::left);
        window().setFrameOrigin({x, y});
    }
    void release() {
        UIEvent::simulatePressedMouseButtons(0u);
        UIEvent up = UIEvent::mouse(UIEventType::leftMouseUp, {10, 10});
        up.window = &window();
        platform::LocalEventMonitor::run(up);
        settle();
    }
};

TEST_F(PanelControllerTest, FreshStartFloatsCentredOnTheScreen) {
    make();
    EXPECT_EQ(controller->panelState(), PanelState::floating);
    EXPECT_TRUE(window().isVisible());
    const Rect f = window().frame();
    EXPECT_EQ(f.minX(), 600);
    EXPECT_EQ(f.width(), 240);
    EXPECT_GT(controller->lastKnownIdealHeight(), 0);
    EXPECT_EQ(f.height(), controller->lastKnownIdealHeight());
}

TEST_F(PanelControllerTest, OpensWhereTheStoredStatePutsIt) {
    struct Case {
        const char* name;
        int state, lastSide;
        PanelState expected;
        Rect frame;
    } cases[] = {
        {"collapsed on the left comes back docked left", 3, 1, PanelState::dockedLeft, {0, 0, 240, 875}},
        {"docked right", 2, 2, PanelState::dockedRight, {1200, 0, 240, 875}},
    };
    for (const auto& c : cases) {
        defaults().setInteger(keys::kPanelState, c.state);
        defaults().setInteger(keys::kLastDockSide, c.lastSide);
        make();
        EXPECT_EQ(controller->panelState(), c.expected) << c.name;
        EXPECT_EQ(window().frame(), c.frame) << c.name;
        controller.reset();
        settle();
    }
    // A stored floating position is kept (clamped into the screen).
    defaults().setInteger(keys::kPanelState, 0);
    defaults().setDouble(keys::kPositionX, 300);
    defaults().setDouble(keys::kPositionY, 200);
    make();
    EXPECT_EQ(window().frame().origin.x, 300);
}

// The stored place is the panel's bottom-left corner as it was left: a panel left floating opens
// there again, not higher by what its content lacks of the window's first height.
TEST_F(PanelControllerTest, AFloatingPanelOpensWhereItWasLeft) {
    defaults().setDouble(keys::kPositionX, 300);
    defaults().setDouble(keys::kPositionY, 200);
    make();
    const double h = controller->lastKnownIdealHeight();
    ASSERT_GT(h, 0);
    ASSERT_LT(h, 500) << "the case needs content lower than the window's first height";
    EXPECT_EQ(window().frame(), (Rect{300, 200, 240, h}));

    // Moved by hand, then a restart.
    dragWindowTo(500, 120);
    release();
    const Rect left = window().frame();
    controller.reset();
    settle();
    make();
    EXPECT_EQ(window().frame(), left);

    // Later changes of the content keep the top edge where it is.
    reportIdealHeight(h + 40);
    settle();
    EXPECT_EQ(window().frame(), (Rect{500, 80, 240, h + 40}));

    // A corner near the screen's top, where the window's first height does not fit: still there.
    controller.reset();
    settle();
    defaults().setDouble(keys::kPositionY, kVisible.height() - h - 10);
    make();
    EXPECT_EQ(window().frame(), (Rect{500, kVisible.height() - h - 10, 240, h}));
}

TEST_F(PanelControllerTest, StateChangesAndWhatTheySave) {
    make();
    struct Step {
        PanelState to;
        int stored;
        std::int64_t sideRaw;
        bool minimizedFlag;
        bool panelVisible;
        bool notch;
    } steps[] = {
        {PanelState::dockedLeft, 1, 1, false, true, false},
        {PanelState::collapsed, 1, 1, false, false, true},
        {PanelState::dockedLeft, 1, 1, false, true, false},
        {PanelState::floating, 0, 0, false, true, false},
        {PanelState::minimized, 0, 0, true, true, false},
        {PanelState::floating, 0, 0, false, true, false},
    };
    for (const auto& s : steps) {
        controller->setPanelState(s.to);
        settle();
        const int raw = rawValue(s.to);
        EXPECT_EQ(controller->panelState(), s.to) << raw;
        EXPECT_EQ(defaults().integerForKey(keys::kPanelState), s.stored) << raw;
        EXPECT_EQ(settings->v4DockedSideRaw(), s.sideRaw) << raw;
        EXPECT_EQ(settings->v4PanelMinimized(), s.minimizedFlag) << raw;
        EXPECT_EQ(window().isVisible(), s.panelVisible) << raw;
        EXPECT_EQ(controller->notchWindow() != nullptr, s.notch) << raw;
    }
    // The same state again saves nothing.
    defaults().removeObjectForKey(keys::kPanelState);
    controller->setPanelState(PanelState::floating);
    EXPECT_FALSE(defaults().contains(keys::kPanelState));
}

TEST_F(PanelControllerTest, MinimizingKeepsTheTopEdgeAndComesBack) {
    make();
    const Rect before = window().frame();
    controller->setPanelState(PanelState::minimized);
    settle();
    EXPECT_EQ(window().frame(), Rect(before.minX(), before.maxY() - 44, 240, 44));
    controller->setPanelState(PanelState::floating);
    settle();
    EXPECT_EQ(window().frame(), before);
}

// The screens change while the panel is the minimized bar (a second monitor plugged in, one
// unplugged): the bar stays where it is, and the panel comes back from it as it was.
TEST_F(PanelControllerTest, TheScreensChangingUnderTheMinimizedBarKeepThePanelItComesBackTo) {
    make();
    const Rect before = window().frame();
    controller->setPanelState(PanelState::minimized);
    settle();
    const Rect bar = window().frame();
    const platform::FakeScreen main{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"};
    platform::FakeScreens::install({main, platform::FakeScreen{{1440, 0, 1280, 800}, {1440, 0, 1280, 800}, 2, "Other"}});
    settle();
    platform::FakeScreens::install({main});
    settle();
    EXPECT_EQ(window().frame(), bar);
    controller->setPanelState(PanelState::floating);
    settle();
    EXPECT_EQ(window().frame(), before);
}

TEST_F(PanelControllerTest, ComingBackFromTheMinimizedBarSavesThePanelsPlaceNotTheBars) {
    make();
    dragWindowTo(300, 200);
    release();
    const Rect before = window().frame();
    controller->setPanelState(PanelState::minimized);
    settle();
    controller->setPanelState(PanelState::floating);
    // Saved at once, while the window is still on its way back from the bar.
    EXPECT_EQ(defaults().doubleForKey(keys::kPositionX), before.minX());
    EXPECT_EQ(defaults().doubleForKey(keys::kPositionY), before.minY());
    settle();
    EXPECT_EQ(window().frame(), before);
    EXPECT_EQ(defaults().doubleForKey(keys::kPositionY), before.minY());
}

TEST_F(PanelControllerTest, ACloseRequestDocksRightAndNeverCloses) {
    make();
    EXPECT_EQ(controller->lastDockSide(), PanelState::floating);  // fresh: no side yet
    window().performClose();
    settle();
    EXPECT_EQ(controller->panelState(), PanelState::dockedRight);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().frame(), Rect(1200, 0, 240, 875));
}

TEST_F(PanelControllerTest, ContentReportsResizeOncePerTurnAndWidenForTheGutter) {
    make();
    const double top = window().frame().maxY();
    std::vector<double> heights;
    auto token = NotificationCenter::shared().addObserver(
        platform::kViewFrameDidChangeNotification,
        static_cast<const void*>(static_cast<const platform::View*>(controller->hostingView())), nullptr,
        [&](const Notification&) { heights.push_back(controller->hostingView()->frame().height()); });
    reportIdealHeight(300);
    reportIdealHeight(420);
    reportIdealHeight(-5);  // ignored, still schedules
    MainQueue::drain();
    EXPECT_EQ(std::count(heights.begin(), heights.end(), 300.0), 0);  // one resize, to 420 only
    EXPECT_EQ(window().frame().height(), 420);
    controller->hostingView()->window()->layoutIfNeeded();
    EXPECT_EQ(controller->hostingView()->frame().height(), 420);
    EXPECT_EQ(window().frame().maxY(), top);

    reportIdealHeight(900);
    MainQueue::drain();
    EXPECT_EQ(window().frame().size, platform::Size(254, 875));
    EXPECT_TRUE(settings->v4PanelHeightCapped());
    reportIdealHeight(875.4);
    MainQueue::drain();
    EXPECT_EQ(window().frame().size, platform::Size(240, 875));
    EXPECT_FALSE(settings->v4PanelHeightCapped());

    // Docked, the panel widens towards the screen and keeps its full height.
    controller->setPanelState(PanelState::dockedRight);
    settle();
    reportIdealHeight(900);
    MainQueue::drain();
    EXPECT_EQ(window().frame(), Rect(1186, 0, 254, 875));
}

TEST_F(PanelControllerTest, DraggingToAnEdgeDocksAndDraggingAwayUndocks) {
    make();
    const double y = window().frame().minY();
    dragWindowTo(70, y);
    ASSERT_NE(controller->dockIndicatorWindow(), nullptr);
    EXPECT_EQ(controller->dockIndicatorWindow()->frame(), Rect(0, 0, 5, 875));
    release();
    EXPECT_EQ(controller->panelState(), PanelState::dockedLeft);
    EXPECT_EQ(controller->dockIndicatorWindow(), nullptr);

    controller->setPanelState(PanelState::dockedRight);
    settle();
    dragWindowTo(1165, 0);
    EXPECT_EQ(window().frame(), Rect(1200, 0, 240, 875));
    dragWindowTo(1159, 0);
    settle();
    EXPECT_EQ(controller->panelState(), PanelState::floating);
    // Just undocked: no indicator near the edge until the panel was once clear of both edges.
    dragWindowTo(1170, 300);
    EXPECT_EQ(controller->dockIndicatorWindow(), nullptr);
    dragWindowTo(600, 300);
    dragWindowTo(1125, 300);
    ASSERT_NE(controller->dockIndicatorWindow(), nullptr);
    EXPECT_EQ(controller->dockIndicatorWindow()->frame(), Rect(1435, 0, 5, 875));
    dragWindowTo(600, 300);
    EXPECT_EQ(controller->dockIndicatorWindow(), nullptr);
    release();
    EXPECT_EQ(controller->panelState(), PanelState::floating);
}

TEST_F(PanelControllerTest, ADockedPanelPulledFromItsEdgeFollowsThePointerToTheEndOfTheDrag) {
    defaults().setInteger(keys::kPanelState, 1);
    defaults().setInteger(keys::kLastDockSide, 1);
    make();
    ASSERT_EQ(window().frame(), Rect(0, 0, 240, 875));
    // The hand on the panel's header, as the window system reports it: every event of the drag
    // to the native window, at Qt's global points (y down from the top of the 900 pt screen).
    // Coming loose rebuilds the header the hand took hold of.
    QPointer<QWidget> grip = panel().header();
    QWindow* native = window().qtWindow()->windowHandle();
    ASSERT_NE(native, nullptr);
    auto send = [&](QEvent::Type type, QPointF global) {
        UIEvent::simulateMouseLocation(Point{global.x(), 900 - global.y()});
        UIEvent::simulatePressedMouseButtons(type == QEvent::MouseButtonRelease ? 0u : platform::MouseButtonMask::left);
        QMouseEvent e(type, QPointF(native->mapFromGlobal(global.toPoint())), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(native, &e);
    };
    const QPointF press = grip->mapToGlobal(QPointF(120, 10));
    send(QEvent::MouseButtonPress, press);
    // Pulled less than 40 pt it snaps back to its edge, and the pull goes on from the press.
    for (const double x : {20.0, 35.0}) {
        send(QEvent::MouseMove, press + QPointF(x, 0));
        EXPECT_EQ(window().frame(), Rect(0, 0, 240, 875));
    }
    // 50 pt from the edge it comes loose, centred on the pointer; its content's height follows.
    send(QEvent::MouseMove, press + QPointF(50, 0));
    EXPECT_EQ(controller->panelState(), PanelState::floating);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(grip.isNull()) << "the case expects the header rebuilt";
    for (const double x : {200.0, 400.0, 600.0}) send(QEvent::MouseMove, press + QPointF(x, 20));
    send(QEvent::MouseButtonRelease, press + QPointF(600, 20));
    settle();
    const Point pointer = UIEvent::mouseLocation();
    const Rect f = window().frame();
    EXPECT_TRUE(f.contains(pointer)) << toString(f) << " pointer " << pointer.x << ", " << pointer.y;
    EXPECT_EQ(f.minX(), pointer.x - 120) << "the pointer keeps its place across the panel";
    EXPECT_EQ(controller->panelState(), PanelState::floating);
}

TEST_F(PanelControllerTest, ADragWhoseReleaseWentElsewhereEndsAtTheNextMoveWithoutTheButton) {
    make();
    QWindow* native = window().qtWindow()->windowHandle();
    ASSERT_NE(native, nullptr);
    auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(native->mapFromGlobal(global.toPoint())), global, Qt::LeftButton, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(native, &e);
    };
    const QPointF press = panel().header()->mapToGlobal(QPointF(120, 10));
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    send(QEvent::MouseMove, press + QPointF(-100, 40), Qt::LeftButton);
    const Rect dropped = window().frame();
    EXPECT_EQ(dropped.minX(), 500);
    // The pointer moves on with the button up: the panel stays where the drag left it.
    for (const double x : {50.0, 200.0}) send(QEvent::MouseMove, press + QPointF(x, 0), Qt::NoButton);
    EXPECT_EQ(window().frame(), dropped);
}

// A modal alert that opens during a drag of the panel to an edge (its release goes to the alert's
// session, never to the panel) ends the drag: the dock indicator goes with it at once, and the
// panel stays floating where the drag left it.
TEST_F(PanelControllerTest, AModalAlertDuringADragTakesTheDockIndicatorWithIt) {
    make();
    QWindow* native = window().qtWindow()->windowHandle();
    ASSERT_NE(native, nullptr);
    auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(native->mapFromGlobal(global.toPoint())), global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(native, &e);
    };
    const QPointF press = panel().header()->mapToGlobal(QPointF(120, 10));
    const double fromEdge = window().frame().minX();
    UIEvent::simulatePressedMouseButtons(platform::MouseButtonMask::left);
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    send(QEvent::MouseMove, press + QPointF(-fromEdge + 20, 0), Qt::LeftButton);
    ASSERT_NE(controller->dockIndicatorWindow(), nullptr) << "the drag to the edge offers to dock";
    const Rect left = window().frame();
    {
        QDialog alert;
        alert.setWindowModality(Qt::ApplicationModal);
        alert.show();
        EXPECT_EQ(controller->dockIndicatorWindow(), nullptr) << "the indicator stayed under the alert";
        UIEvent::simulatePressedMouseButtons(0u);
        alert.hide();
    }
    settle();
    EXPECT_EQ(controller->dockIndicatorWindow(), nullptr);
    EXPECT_EQ(controller->panelState(), PanelState::floating) << "the interrupted drag docked the panel";
    EXPECT_EQ(window().frame(), left);
}

TEST_F(PanelControllerTest, APanelNearAnEdgeThatMovesByItselfDoesNotDockAtTheNextClick) {
    defaults().setInteger(keys::kPanelState, 0);
    defaults().setDouble(keys::kPositionX, 20);
    defaults().setDouble(keys::kPositionY, 300);
    make();
    ASSERT_EQ(window().frame().minX(), 20);
    // The window system reports the panel elsewhere (it grew downwards), no button is held.
    window().setFrameOrigin({20, 150});
    EXPECT_EQ(controller->dockIndicatorWindow(), nullptr);
    // A click elsewhere in the program (a close button of another window) is released.
    release();
    EXPECT_EQ(controller->panelState(), PanelState::floating);
    EXPECT_EQ(window().frame().minX(), 20);
}

TEST_F(PanelControllerTest, AFloatingPanelIsClampedOnlyOnRelease) {
    make();
    dragWindowTo(-150, 300);
    EXPECT_EQ(window().frame().minX(), -150);
    release();
    EXPECT_EQ(window().frame().minX(), 0);
    EXPECT_EQ(defaults().doubleForKey(keys::kPositionX), 0);
}

TEST_F(PanelControllerTest, NotchSitsAtTheDockSideAndExpandsOnHoverAfterTheDelay) {
    settings->setV4HoverExpandDelay(0.6);
    make();
    controller->setPanelState(PanelState::dockedRight);
    settle();
    controller->setPanelState(PanelState::collapsed);
    settle();
    ASSERT_NE(controller->notchWindow(), nullptr);
    EXPECT_EQ(controller->notchWindow()->frame(), Rect(1405, 398, 35, 80));
    V4NotchView* notch = controller->notchView();
    EXPECT_EQ(notch->barRect(), Rect(20, 20, 5, 40));

    // Shorter than the delay: nothing.
    UIEvent enter = UIEvent::mouse(UIEventType::mouseEntered, {20, 40});
    notch->mouseEntered(enter);
    time.advance(0.5);
    UIEvent exit = UIEvent::mouse(UIEventType::mouseExited, {60, 40});
    notch->mouseExited(exit);
    time.advance(2);
    MainQueue::drain();
    EXPECT_EQ(controller->panelState(), PanelState::collapsed);

    // Longer: expands once, docked on its side again.
    notch->mouseEntered(enter);
    time.advance(0.6);
    MainQueue::drain();
    EXPECT_EQ(controller->panelState(), PanelState::dockedRight);
    EXPECT_EQ(controller->notchWindow(), nullptr);
    settle();
    EXPECT_TRUE(window().isVisible());
}

// The panel folds away while it stands lowered for a moment (the update check's alert lowers the
// program's raised windows and raises them again; the notch is none of them): the notch stands
// at the panel's own level, above other programs' windows, not at the lowered one for good.
TEST_F(PanelControllerTest, TheNotchStandsAtThePanelsOwnLevelWhenMadeWhileThePanelIsLowered) {
    make();
    controller->setPanelState(PanelState::dockedRight);
    settle();
    const int own = window().level();
    ASSERT_GT(own, platform::WindowLevel::normal);
    window().setLevel(platform::WindowLevel::normal);
    controller->setPanelState(PanelState::collapsed);
    settle();
    ASSERT_NE(controller->notchWindow(), nullptr);
    EXPECT_EQ(controller->notchWindow()->level(), own);
}

TEST_F(PanelControllerTest, AutoCollapseArmsInTheZoneAndCollapsesOnLeaving) {
    make();
    UIEvent::simulateMouseLocation(Point{300, 400});  // far from the right edge
    controller->setPanelState(PanelState::dockedRight);
    settle();
    ASSERT_TRUE(controller->hasAutoHideTimer());
    time.advance(1);
    EXPECT_EQ(controller->panelState(), PanelState::dockedRight);  // never came near
    UIEvent::simulateMouseLocation(Point{1150, 400});                // within 80 pt
    time.advance(0.15);
    UIEvent::simulateMouseLocation(Point{1000, 400});
    time.advance(0.15);
    EXPECT_EQ(controller->panelState(), PanelState::collapsed);
    settle();
    EXPECT_NE(controller->notchWindow(), nullptr);

    // Switched off: the timer never starts.
    defaults().setBool(keys::kAutoCollapse, false);
    controller->setPanelState(PanelState::dockedRight);
    settle();
    EXPECT_FALSE(controller->hasAutoHideTimer());
}

TEST_F(PanelControllerTest, ASlideCancelledByDockingAgainShowsNoNotch) {
    make();
    controller->setPanelState(PanelState::dockedRight);
    settle();
    controller->setPanelState(PanelState::collapsed);
    time.advance(0.1);  // half way out
    EXPECT_TRUE(controller->isSliding());
    controller->setPanelState(PanelState::dockedRight);
    settle();
    EXPECT_EQ(controller->notchWindow(), nullptr);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().contentView()->contentTransform().isIdentity());
}

TEST_F(PanelControllerTest, TheMinimizedBarOpensWhenThePointerEntersItOnlyWithAutoCollapseOn) {
    make();
    controller->setPanelState(PanelState::minimized);
    settle();
    auto enter = [&](platform::Window* target) {
        UIEvent e = UIEvent::mouse(UIEventType::mouseEntered, {20, 20});
        e.window = target;
        platform::LocalEventMonitor::run(e);
        MainQueue::drain();
    };
    enter(nullptr);  // an enter that belongs to no window is not the bar's
    EXPECT_EQ(controller->panelState(), PanelState::minimized);
    defaults().setBool(keys::kAutoCollapse, false);
    enter(&window());
    EXPECT_EQ(controller->panelState(), PanelState::minimized);
    defaults().removeObjectForKey(keys::kAutoCollapse);  // absent counts as on
    enter(&window());
    EXPECT_EQ(controller->panelState(), PanelState::floating);
}

TEST_F(PanelControllerTest, ANotchThatDoesNotFitItsScreenIsLoggedWithItsBarAndWindow) {
    // A visible frame reaching past the screen's right edge: the handle's window would leave it.
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1500, 875}, 1, "Main"}});
    make();
    controller->setPanelState(PanelState::dockedRight);
    settle();
    platform::LogCapture log;
    controller->setPanelState(PanelState::collapsed);
    settle();
    EXPECT_TRUE(log.contains("Notch-Geometrie unbrauchbar bar=" + platform::toString(Rect(1485, 418, 5, 40)) +
                             " frame=" + platform::toString(Rect(0, 0, 1440, 900)) +
                             " window=" + platform::toString(Rect::null())));
    ASSERT_NE(controller->notchWindow(), nullptr);  // the emergency place at the left edge
    EXPECT_EQ(controller->notchWindow()->frame(), Rect(0, 410, 45, 80));
}

TEST_F(PanelControllerTest, ShowWindowDoesNothingWhileCollapsed) {
    defaults().setInteger(keys::kPanelState, 2);
    make();
    controller->setPanelState(PanelState::collapsed);
    settle();
    controller->showWindow();
    EXPECT_FALSE(window().isVisible());
}

}  // namespace
}  // namespace nw
