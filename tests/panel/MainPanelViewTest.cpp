// The main panel as a user meets it: its rows, cards and detached windows, the context menu,
// the header's buttons and the power switch.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <QEnterEvent>
#include <functional>
#include <map>
#include <QLineEdit>

#include "panel/controls/PanelControls.h"
#include "panel/controls/SymbolButton.h"
#include "panel/main/DetachedSectionContainer.h"
#include "panel/main/PanelHeaderView.h"
#include "panel/main/PanelScrollbar.h"
#include "panel/main/RecordingSectionView.h"
#include "panel/main/SectionDetachCoordinator.h"
#include "panel/main/SectionListModel.h"
#include "panel/main/PanelSectionViews.h"
#include "overlay/OwnWindows.h"
#include "overlay/support/QtTestApplication.h"
#include "panel/main/V4PanelWindow.h"
#include "panel/presets/PresetListRow.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WidgetEffects.h"
#include "support/NamesSetApart.h"
#include "support/PanelClicks.h"
#include "support/PanelFixture.h"

namespace nw {
namespace {

namespace MainQueue = platform::MainQueue;
using platform::Menu;
using platform::Point;
using S = FeatureSection;

class MainPanelTest : public test::PanelFixture {
protected:
    ~MainPanelTest() override { Menu::setTestResponder({}); }
    void tap(S section) {
        SectionRow* row = panel().row(section);
        ASSERT_NE(row, nullptr) << rawValue(section);
        test::click(row, QPointF(60, 16));
        settle();
    }
    void hoverAndDetach(S section) {
        SectionRow* row = panel().row(section);
        ASSERT_NE(row, nullptr);
        QEnterEvent enter(QPointF(60, 16), QPointF(60, 16), QPointF(60, 16));
        QApplication::sendEvent(row, &enter);
        const QRectF button = row->detachButtonRect();
        ASSERT_FALSE(button.isEmpty());
        test::click(row, button.center());
        settle();
    }
    // Answers the next context menu with the item at `index` and opens it on the section's row.
    void chooseInContextMenu(S section, int index, std::vector<std::string>* titles = nullptr) {
        Menu::setTestResponder([=](const Menu& menu) -> std::optional<int> {
            if (titles)
                for (const auto& item : menu.items()) titles->push_back(item->title());
            return index;
        });
        panel().showSectionContextMenu(section);
        settle();
    }
};

TEST_F(MainPanelTest, RowsInOrderAndTappingExpandsIntoACard) {
    make();
    std::vector<S> shown;
    for (auto s : allFeatureSections)
        if (panel().row(s)) shown.push_back(s);
    EXPECT_EQ(shown.size(), 8u);
    tap(S::recordingPlayback);
    EXPECT_EQ(settings->v4ExpandedSectionsRaw(), std::vector<std::string>{"recordingPlayback"});
    EXPECT_TRUE(panel().row(S::recordingPlayback)->config().isInCard);
    EXPECT_NE(dynamic_cast<RecordingSectionView*>(panel().sectionContentWidget(S::recordingPlayback)), nullptr);
    tap(S::recordingPlayback);
    EXPECT_TRUE(settings->v4ExpandedSectionsRaw().empty());
    EXPECT_EQ(panel().sectionContentWidget(S::recordingPlayback), nullptr);
}

// A tool section stays collapsed while its feature is switched on, but shows as a card: its row
// still says collapsed and the card holds the section's compact view (pressure mapping's with
// 8 pt more above it). Switched off again, it is a plain row without content.
TEST_F(MainPanelTest, ACollapsedSectionWhoseFeatureIsOnIsACardWithItsCompactView) {
    make();
    std::map<S, std::vector<bool>> built;
    const std::vector<S> tools{S::smoothing, S::pressureMapping, S::modulation, S::rulers, S::perspective, S::grids};
    for (auto s : tools)
        PanelSectionViews::setBuilder(s, [&built, s](bool isExpanded, SettingsStore&) {
            built[s].push_back(isExpanded);
            auto* view = new QWidget;
            view->setFixedHeight(20);
            return view;
        });
    const struct {
        S section;
        std::function<void(bool)> turn;
    } features[] = {
        {S::smoothing,
         [&](bool on) {
             SmoothingSlotConfiguration slots;
             SlotAssignment slot;
             slot.enabled = on;
             slots.positionSlots.push_back(slot);
             settings->setV4SmoothingSlots(slots);
         }},
        {S::pressureMapping, [&](bool on) { settings->setPressureMapEnabled(on); }},
        {S::modulation,
         [&](bool on) {
             ModulationConfiguration config;
             config.pressure = ModulationSlot{};
             config.pressure->enabled = on;
             settings->setV4ModulationConfig(config);
         }},
        {S::rulers, [&](bool on) { settings->setRulersEnabled(on); }},
        {S::perspective, [&](bool on) { settings->setPerspectiveEnabled(on); }},
        {S::grids, [&](bool on) { settings->setGridEnabled(on); }},
    };
    for (const auto& f : features) {
        SCOPED_TRACE(rawValue(f.section));
        built.clear();
        f.turn(true);
        settle();
        ASSERT_NE(panel().row(f.section), nullptr);
        EXPECT_TRUE(panel().row(f.section)->config().isInCard);
        EXPECT_FALSE(panel().row(f.section)->config().isExpanded);
        QWidget* content = panel().sectionContentWidget(f.section);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(built[f.section], std::vector<bool>{false});
        EXPECT_EQ(content->contentsMargins().top(), f.section == S::pressureMapping ? 8 : 0);
        f.turn(false);
        settle();
        ASSERT_NE(panel().row(f.section), nullptr);
        EXPECT_FALSE(panel().row(f.section)->config().isInCard);
        EXPECT_EQ(panel().sectionContentWidget(f.section), nullptr);
    }
    EXPECT_TRUE(settings->v4ExpandedSectionsRaw().empty());
    for (auto s : tools) PanelSectionViews::setBuilder(s, {});
}

TEST_F(MainPanelTest, DetachingOpensAWindowBesideThePanelAndTheRowTakesItBack) {
    make();
    tap(S::smoothing);
    hoverAndDetach(S::smoothing);
    auto& coordinator = panel().detachCoordinator();
    ASSERT_TRUE(coordinator.isDetached(S::smoothing));
    auto* detached = coordinator.window(S::smoothing);
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached->frame().minX(), window().frame().maxX() + 12);
    EXPECT_EQ(detached->frame().maxY(), window().frame().maxY());
    EXPECT_TRUE(settings->v4ExpandedSectionsRaw().empty());
    EXPECT_EQ(panel().row(S::smoothing)->config().trailingSymbol, std::optional<std::string>("xmark"));

    // The hosting view of the window has its one click monitor and takes it along when it goes.
    auto* host = dynamic_cast<PanelHostingView*>(detached->contentView());
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->focusReleaseMonitor(), 0);
    std::weak_ptr<platform::View> weakHost = detached->contentViewShared();

    tap(S::smoothing);  // the placeholder re-docks and expands
    EXPECT_FALSE(coordinator.isDetached(S::smoothing));
    EXPECT_EQ(settings->v4ExpandedSectionsRaw(), std::vector<std::string>{"smoothing"});
    settle();
    EXPECT_TRUE(weakHost.expired());
}

// A pen stroke that begins on the panel or on a detached section is the user working the
// controls: the pen's filters and guides leave it alone, which they learn from these windows.
TEST_F(MainPanelTest, ThePanelAndADetachedSectionCountAsTheProgramsOwnWindows) {
    make();
    ASSERT_TRUE(window().isVisible());
    EXPECT_EQ(firstPanelWindow(), &window());
    const platform::Rect panelFrame = window().frame();
    EXPECT_TRUE(isPointOverOwnWindows({panelFrame.midX(), panelFrame.midY()}));
    const Point beside{panelFrame.maxX() + 3, panelFrame.midY()};
    EXPECT_FALSE(isPointOverOwnWindows(beside));

    hoverAndDetach(S::smoothing);
    auto* detached = panel().detachCoordinator().window(S::smoothing);
    ASSERT_NE(detached, nullptr);
    const platform::Rect section = detached->frame();
    EXPECT_TRUE(isPointOverOwnWindows({section.midX(), section.midY()}));
    EXPECT_EQ(firstPanelWindow(), &window()) << "a detached section is not the panel";

    window().orderOut();
    EXPECT_FALSE(isPointOverOwnWindows({panelFrame.midX(), panelFrame.midY()})) << "a hidden panel takes no stroke";
}

TEST_F(MainPanelTest, ClosingOrPinningADetachedWindowBringsTheSectionBackExpanded) {
    make();
    panel().detachSection(S::grids);
    settle();
    auto& coordinator = panel().detachCoordinator();
    coordinator.window(S::grids)->performClose();
    settle();
    EXPECT_FALSE(coordinator.isDetached(S::grids));
    EXPECT_EQ(settings->v4ExpandedSectionsRaw(), std::vector<std::string>{"grids"});

    panel().detachSection(S::rulers);
    settle();
    auto* container = dynamic_cast<DetachedSectionContainer*>(
        dynamic_cast<PanelHostingView*>(coordinator.window(S::rulers)->contentView())->content());
    ASSERT_NE(container, nullptr);
    const double top = coordinator.window(S::rulers)->frame().maxY();
    const double tall = coordinator.window(S::rulers)->frame().height();
    test::click(container->foldButton());
    settle();
    EXPECT_LT(coordinator.window(S::rulers)->frame().height(), tall);
    EXPECT_EQ(coordinator.window(S::rulers)->frame().maxY(), top);
    test::click(container->pinButton());
    settle();
    EXPECT_FALSE(coordinator.isDetached(S::rulers));
    EXPECT_EQ(settings->v4ExpandedSectionsRaw(), (std::vector<std::string>{"grids", "rulers"}));
}

// Word that a detached window closed brings the named section back, expanded; word without a
// section's exact name changes nothing.
TEST_F(MainPanelTest, AClosedWindowNoticeActsOnlyOnASectionsExactName) {
    make();
    panel().detachSection(S::grids);
    settle();
    auto& coordinator = panel().detachCoordinator();
    ASSERT_TRUE(coordinator.isDetached(S::grids));
    const auto notice = SectionDetachCoordinator::kSectionWindowDidCloseNotification;
    const std::vector<platform::UserInfo> ignored{{},
                                                  {{"section", std::int64_t(7)}},
                                                  {{"section", std::string("Grids")}},
                                                  {{"section", std::string("")}},
                                                  {{"section", std::vector<std::string>{"grids"}}},
                                                  {{"sections", std::string("grids")}}};
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        SCOPED_TRACE(i);
        platform::NotificationCenter::shared().post(notice, {}, ignored[i]);
        settle();
        EXPECT_TRUE(coordinator.isDetached(S::grids));
        EXPECT_TRUE(settings->v4ExpandedSectionsRaw().empty());
    }
    platform::NotificationCenter::shared().post(notice, {}, {{"section", std::string("grids")}});
    settle();
    EXPECT_FALSE(coordinator.isDetached(S::grids));
    EXPECT_EQ(settings->v4ExpandedSectionsRaw(), std::vector<std::string>{"grids"});
    ASSERT_NE(panel().row(S::grids), nullptr);
    EXPECT_TRUE(panel().row(S::grids)->config().isExpanded);
}

// The detached frame folds to its title bar and back: the chevron turns to the trailing side
// while folded, the content and its separator go and come back, and each fold or unfold (not the
// making of the frame) asks once for the window to follow. With the power off it has no colour.
TEST_F(MainPanelTest, ADetachedFrameFoldsToItsTitleBarAndTellsEachFoldOnce) {
    int heightChanges = 0, pins = 0;
    auto* content = new QWidget;
    content->setFixedHeight(120);
    DetachedSectionContainer container(S::rulers, [&] { ++pins; }, [&] { ++heightChanges; }, content, *settings);
    container.show();
    QApplication::sendPostedEvents();
    EXPECT_EQ(heightChanges, 0);
    const int open = container.sizeHint().height();
    EXPECT_EQ(container.foldButton()->toolTip(), "Collapse section (stays detached)");
    EXPECT_EQ(container.pinButton()->toolTip(), "Return section to the main panel");
    test::click(container.foldButton());
    QApplication::sendPostedEvents();
    EXPECT_TRUE(container.isCollapsed());
    EXPECT_EQ(heightChanges, 1);
    EXPECT_EQ(container.foldButton()->look().degrees, -90);
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(container.sizeHint().height(), 10 + container.titleBar()->sizeHint().height());
    test::click(container.foldButton());
    QApplication::sendPostedEvents();
    EXPECT_FALSE(container.isCollapsed());
    EXPECT_EQ(heightChanges, 2);
    EXPECT_EQ(container.foldButton()->look().degrees, 0);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(container.sizeHint().height(), open);
    test::click(container.pinButton());
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(heightChanges, 2);

    settings->setPowerEnabled(false);
    EXPECT_EQ(platform::widgetSaturation(container), 0.0);
    settings->setPowerEnabled(true);
    EXPECT_EQ(platform::widgetSaturation(container), 1.0);
}

// While the program is suspended for the application in front, detached sections step aside
// with the panel's work and come back after; with the power off nothing is suspended.
TEST_F(MainPanelTest, DetachedWindowsStepAsideWhileTheProgramIsSuspended) {
    make();
    settings->setPowerEnabled(true);
    panel().detachSection(S::grids);
    settle();
    auto* w = panel().detachCoordinator().window(S::grids);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    settings->setV4AppSuspended(true);
    settle();
    EXPECT_FALSE(w->isVisible());
    settings->setV4AppSuspended(false);
    settle();
    EXPECT_TRUE(w->isVisible());
    settings->setPowerEnabled(false);
    settings->setV4AppSuspended(true);
    settle();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(panel().detachCoordinator().isDetached(S::grids));
}

TEST_F(MainPanelTest, ADetachedWindowFollowsItsContentWhenItGrowsOrShrinks) {
    make();
    // A section whose content grows by rows, as the preset list does when a preset is added.
    QVBoxLayout* rows = nullptr;
    PanelSectionViews::setBuilder(S::presets, [&rows](bool, SettingsStore&) {
        auto* content = new QWidget;
        rows = new QVBoxLayout(content);
        rows->addWidget(new QLabel("first"));
        return content;
    });
    panel().detachSection(S::presets);
    settle();
    auto* w = panel().detachCoordinator().window(S::presets);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(rows, nullptr);
    const platform::Rect before = w->frame();
    // The layouts' requests, passed up one layout a turn as the event loop delivers them.
    const auto deliverLayoutRequests = [] {
        for (int turn = 0; turn < 4; ++turn) QApplication::sendPostedEvents();
    };

    auto* added = new QWidget;
    added->setFixedHeight(60);
    rows->addWidget(added);
    deliverLayoutRequests();
    settle();
    auto* host = dynamic_cast<PanelHostingView*>(w->contentView());
    ASSERT_NE(host, nullptr);
    EXPECT_GE(w->frame().height(), before.height() + 60) << "the window kept its height: its content is cut";
    EXPECT_EQ(w->frame().height(), host->fittingHeight());
    EXPECT_EQ(w->frame().maxY(), before.maxY()) << "the top edge stays";

    delete added;
    deliverLayoutRequests();
    settle();
    EXPECT_NEAR(w->frame().height(), before.height(), 1);
    EXPECT_EQ(w->frame().maxY(), before.maxY());
    PanelSectionViews::setBuilder(S::presets, {});
}

TEST_F(MainPanelTest, AClickBesideAFieldInADetachedWindowEndsTheEditing) {
    make();
    PanelSectionViews::setBuilder(S::modulation, [](bool, SettingsStore&) { return new QLineEdit; });
    panel().detachSection(S::modulation);
    settle();
    auto* w = panel().detachCoordinator().window(S::modulation);
    auto* host = dynamic_cast<PanelHostingView*>(w->contentView());
    auto* field = host->content()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    w->makeKeyAndOrderFront();
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    auto down = platform::UIEvent::mouse(platform::UIEventType::leftMouseDown, {20, w->frame().height() - 10});
    w->sendEvent(down);
    EXPECT_FALSE(field->hasFocus());
    PanelSectionViews::setBuilder(S::modulation, {});
}

TEST_F(MainPanelTest, AClickInsideTheEditedFieldKeepsEditingWhereverTheContentSits) {
    // A docked panel centres its content in the full-height window: the content's top is not
    // the window's top.
    V4PanelWindow window;
    window.setFrame({0, 0, 240, 900});
    auto* content = new QWidget;
    auto* field = new QLineEdit(content);
    field->setGeometry(20, 10, 200, 24);
    auto host = std::make_shared<PanelHostingView>(content);
    window.contentView()->addSubview(host);
    host->setFrame({0, 200, 240, 500});
    window.makeKeyAndOrderFront();
    QApplication::setActiveWindow(window.qtWindow());
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    const double contentTop = 700;  // window coordinates, y up
    auto click = [&](double x, double y) {
        window.sendEvent(platform::UIEvent::mouse(platform::UIEventType::leftMouseDown, {x, y}));
    };
    click(120, contentTop - 22);  // the field's middle
    EXPECT_TRUE(field->hasFocus()) << "a click inside the field ended the editing";
    click(120, contentTop - 100);  // below it, still in the content
    EXPECT_FALSE(field->hasFocus());
}

// Qt hands a press on the panel's widgets straight to the widget that takes it: a click on
// another preset row or a button beside the field being edited ends the editing (the field's
// focus handler commits a rename), as a click on the background or another section's header
// does; a click into the field keeps it.
TEST_F(MainPanelTest, APressOnAnyOtherWidgetOfThePanelEndsTheEditingOfAField) {
    make();
    QLineEdit* field = nullptr;
    QWidget* row = nullptr;
    QWidget* button = nullptr;
    QWidget* background = nullptr;
    PanelSectionViews::setBuilder(S::modulation, [&](bool, SettingsStore&) {
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        field = new QLineEdit;
        row = new PresetListRow(PresetListRow::Kind::preset, platform::Uuid::random(), {});
        button = new SymbolButton(SymbolButton::Look{}, [] {});
        background = content;
        rows->addWidget(field);
        rows->addWidget(row);
        rows->addWidget(button);
        return content;
    });
    tap(S::modulation);
    ASSERT_NE(field, nullptr);
    window().makeKeyAndOrderFront();
    QApplication::setActiveWindow(window().qtWindow());
    const struct {
        const char* where;
        QWidget* target;
        bool keepsEditing;
    } presses[] = {{"the field itself", field, true},
                   {"another preset row", row, false},
                   {"a button", button, false},
                   {"the section's background", background, false},
                   {"another section's header", panel().row(S::smoothing), false}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.where);
        ASSERT_NE(press.target, nullptr);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        const QPointF at(press.target->width() / 2.0, press.target->height() / 2.0);
        test::sendMouse(press.target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(field->hasFocus(), press.keepsEditing);
        test::sendMouse(press.target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle();
    }
    PanelSectionViews::setBuilder(S::modulation, {});
}

TEST_F(MainPanelTest, ContextMenuDetachesReDocksAndHidesSections) {
    make();
    std::vector<std::string> titles;
    chooseInContextMenu(S::rulers, 0, &titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"Detach", "", "Presets", "Recording / Playback", "Smoothing",
                                                "Pressure Mapping", "Modulation", "Rulers", "Perspective", "Grids"}));
    ASSERT_TRUE(panel().detachCoordinator().isDetached(S::rulers));
    titles.clear();
    chooseInContextMenu(S::rulers, 0, &titles);
    EXPECT_EQ(titles.front(), "Re-Dock");
    EXPECT_FALSE(panel().detachCoordinator().isDetached(S::rulers));

    // Hiding a detached section closes its window first; the choice is stored.
    panel().detachSection(S::smoothing);
    settle();
    chooseInContextMenu(S::presets, 2 + 2);  // "Smoothing"
    EXPECT_FALSE(panel().detachCoordinator().isDetached(S::smoothing));
    EXPECT_EQ(panel().row(S::smoothing), nullptr);
    EXPECT_FALSE(defaults().boolForKey("v4SectionVisibleSmoothing"));
    chooseInContextMenu(S::presets, 2 + 2);
    EXPECT_NE(panel().row(S::smoothing), nullptr);
}

TEST_F(MainPanelTest, PowerSwitchReachesTheHostAndIsSaved) {
    std::vector<bool> tap;
    PanelHost::shared().setEventTapEnabled = [&](bool on) {
        tap.push_back(on);
        return true;
    };
    make();
    EXPECT_TRUE(panel().isGreyed());
    test::click(panel().header()->powerToggle());
    settle();
    EXPECT_TRUE(settings->powerEnabled());
    EXPECT_EQ(tap, std::vector<bool>{true});
    EXPECT_TRUE(defaults().boolForKey("powerEnabled"));
    EXPECT_FALSE(panel().isGreyed());
    EXPECT_EQ(panel().opacity(), 1.0);
    settings->setV4AppSuspended(true);
    settings->setV4SuspendedAppName("Paint");
    settle();
    EXPECT_EQ(panel().opacity(), 0.6);
    EXPECT_EQ(panel().header()->statusText(), "Suspended in 'Paint'");
    // The name whole, set apart from the line's direction of writing.
    EXPECT_EQ(panel().header()->shownStatusText(), QString("Suspended in '") + QChar(0x2068) + "Paint" + QChar(0x2069) + "'");
    // A name too long for the header is cut in its middle with an ellipsis; the line lies under the
    // switch and the buttons, within the header's insets, its start, the name's end and its
    // closing quote shown, and it takes the room there is: what is left over is less than a few
    // letters.
    settings->setV4SuspendedAppName("A Very Long Application Name For Painting");
    settle();
    panel().header()->layout()->activate();
    const QString shown = panel().header()->shownStatusText();
    EXPECT_TRUE(shown.startsWith(QString("Suspended in '") + QChar(0x2068) + "A")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("\u2026"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString("g") + QChar(0x2069) + "'")) << shown.toStdString();
    EXPECT_EQ(panel().header()->statusText(), "Suspended in 'A Very Long Application Name For Painting'");
    QLabel* line = nullptr;
    for (auto* label : panel().header()->findChildren<QLabel*>())
        if (label->text() == shown) line = label;
    ASSERT_NE(line, nullptr);
    // Its tool-tip holds the whole line, the name set apart there too.
    EXPECT_TRUE(test::nameSetApart(line->toolTip(), QStringLiteral("A Very Long Application Name For Painting")))
        << line->toolTip().toStdString();
    const QRect place(line->mapTo(panel().header(), QPoint(0, 0)), line->size());
    const QWidget* settingsButton = panel().header()->settingsButton();
    EXPECT_GE(place.top(), panel().header()->powerToggle()->geometry().bottom());
    EXPECT_GE(place.top(), settingsButton->mapTo(panel().header(), QPoint(0, settingsButton->height())).y() - 1);
    EXPECT_GE(place.left(), 10);
    EXPECT_LE(place.right(), panel().header()->width() - 10);
    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(shown), line->width());
    // Centred under the title, which lies in the middle between the switch and the buttons.
    const int left = panel().header()->powerToggle()->geometry().right() + 1 - 10;
    const int right = panel().header()->width() - 10 - settingsButton->mapTo(panel().header(), QPoint(0, 0)).x() + 7;
    const int room = panel().header()->width() - 20 - std::abs(right - left);
    EXPECT_GT(QFontMetrics(line->font()).horizontalAdvance(shown), room - 4 * QFontMetrics(line->font()).averageCharWidth())
        << "the line leaves room unused: " << shown.toStdString();

    // Without an overlay the switch is still saved.
    PanelHost::shared().setEventTapEnabled = {};
    test::click(panel().header()->powerToggle());
    settle();
    EXPECT_FALSE(defaults().boolForKey("powerEnabled"));
}

TEST_F(MainPanelTest, HeaderButtonsChangeThePanelState) {
    make();
    EXPECT_EQ(panel().header()->titleText(), "NW! V4");
    test::click(panel().header()->dockButton());  // no dock side yet: right
    settle();
    EXPECT_EQ(controller->panelState(), PanelState::dockedRight);
    EXPECT_EQ(panel().header()->titleText(), "Nibwise! V4");
    controller->setPanelState(PanelState::dockedLeft);
    settle();
    controller->setPanelState(PanelState::collapsed);
    settle();
    panel().hideToggle();  // from collapsed back to the last side
    settle();
    EXPECT_EQ(controller->panelState(), PanelState::dockedLeft);
    test::click(panel().header()->dockButton());  // undock
    settle();
    EXPECT_EQ(controller->panelState(), PanelState::floating);
    panel().hideToggle();
    settle();
    EXPECT_EQ(controller->panelState(), PanelState::minimized);
    ASSERT_NE(panel().header()->expandButton(), nullptr);
    test::click(panel().header()->expandButton());
    settle();
    EXPECT_EQ(controller->panelState(), PanelState::floating);
    int quits = 0;
    PanelHost::shared().terminate = [&] { ++quits; };
    test::click(panel().header()->quitButton());
    EXPECT_EQ(quits, 1);
}

// Docking changes the title and puts the undock button where the dock button was; the expand
// button exists only while minimized, a semibold chevron on a 24 pt circle.
TEST(PanelHeader, DockingExchangesTitleAndButtonInOnePlace) {
    test::ensureQtApplication();
    for (bool minimized : {false, true}) {
        SCOPED_TRACE(minimized);
        std::vector<std::string> calls;
        auto make = [&](bool docked) {
            PanelHeaderView::Inputs in;
            in.isEnabled = {[] { return true; }, [](bool) {}};
            in.isDocked = docked;
            in.isMinimized = minimized;
            in.onPin = [&] { calls.push_back("pin"); };
            in.onUndock = [&] { calls.push_back("undock"); };
            in.onExpand = [&] { calls.push_back("expand"); };
            auto header = std::make_unique<PanelHeaderView>(std::move(in));
            header->resize(240, 40);
            header->layout()->activate();
            return header;
        };
        const auto floating = make(false), docked = make(true);
        EXPECT_EQ(floating->titleText(), "NW! V4");
        EXPECT_EQ(docked->titleText(), "Nibwise! V4");
        EXPECT_EQ(floating->dockButton()->look().symbol, "arrow.down.left");
        EXPECT_EQ(floating->dockButton()->toolTip(), "Dock to the last used side");
        EXPECT_EQ(docked->dockButton()->look().symbol, "arrow.up.right");
        EXPECT_EQ(docked->dockButton()->toolTip(), "Undock into a floating window");
        // (A docked panel is never minimized: it collapses into its edge instead.)
        if (!minimized) {
            EXPECT_EQ(floating->dockButton()->geometry(), docked->dockButton()->geometry());
        }
        test::click(floating->dockButton());
        test::click(docked->dockButton());
        EXPECT_EQ(docked->quitButton()->toolTip(), "Quit Nibwise");
        EXPECT_EQ(docked->expandButton() != nullptr, minimized);
        if (minimized) {
            const auto& look = docked->expandButton()->look();
            EXPECT_EQ(look.symbol, "chevron.down");
            EXPECT_EQ(look.pointSize, 10);
            EXPECT_EQ(look.weight, platform::FontWeight::semibold);
            EXPECT_EQ(docked->expandButton()->size(), QSize(24, 24));
            EXPECT_EQ(docked->expandButton()->toolTip(), "Expand");
            test::click(docked->expandButton());
        }
        EXPECT_EQ(calls, minimized ? (std::vector<std::string>{"pin", "undock", "expand"})
                                   : (std::vector<std::string>{"pin", "undock"}));
    }
}

// A hint of the virtual pen too long for the header is cut to two lines, its start shown and an
// ellipsis at the end of the second; its tool tip holds the whole text. A short hint shows whole.
TEST(PanelHeader, ALongHintIsCutToTwoLinesWithTheWholeTextInItsToolTip) {
    test::ensureQtApplication();
    const std::string longHint =
        "The virtual pen could not be set up: /dev/uhid is not writable for this user; add a udev rule "
        "for it or run the set-up again, and meanwhile the tablet is read as it is";
    for (const std::string& hint : {std::string("Waiting for the pen"), longHint}) {
        SCOPED_TRACE(hint);
        PanelHeaderView::Inputs in;
        in.isEnabled = {[] { return true; }, [](bool) {}};
        in.hidPhase = HIDVirtualDevicePhase::fallback;
        in.hidHint = hint;
        PanelHeaderView header(std::move(in));
        header.resize(240, 60);
        header.show();
        header.layout()->activate();
        QLabel* line = nullptr;
        for (auto* label : header.findChildren<QLabel*>())
            if (!label->toolTip().isEmpty()) line = label;
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->toolTip().toStdString(), hint);
        EXPECT_EQ(header.statusText().toStdString(), hint);
        const QString shown = header.shownStatusText();
        const QFontMetrics metrics(line->font());
        const QRect needed = metrics.boundingRect(QRect(0, 0, line->width(), 10000), Qt::TextWordWrap | Qt::AlignCenter, shown);
        EXPECT_LE(shown.count('\n'), 1) << shown.toStdString();
        EXPECT_LE(needed.height(), line->height()) << shown.toStdString();
        if (hint == longHint) {
            EXPECT_TRUE(shown.startsWith("The virtual pen")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QString::fromUtf8("\u2026"))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown.toStdString(), hint);
        }
    }
}

// A list taller than the screen: the panel takes the screen's height and 14 pt more width, in
// which its own bar runs beside the sections; a press at either end of the bar scrolls the list
// to that end. Once the list fits again, the bar and the extra width go.
TEST_F(MainPanelTest, ATallListScrollsByItsOwnBarBesideTheSections) {
    const std::vector<S> tall{S::smoothing, S::pressureMapping, S::rulers, S::grids};
    for (auto s : tall)
        PanelSectionViews::setBuilder(s, [](bool, SettingsStore&) {
            auto* view = new QWidget;
            view->setFixedHeight(300);
            return view;
        });
    settings->setV4ExpandedSectionsRaw({"smoothing", "pressureMapping", "rulers", "grids"});
    make();
    EXPECT_TRUE(settings->v4PanelHeightCapped());
    EXPECT_EQ(window().frame().size, platform::Size(254, 875));
    PanelScrollbar* bar = panel().scrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(&panel()));
    EXPECT_EQ(bar->geometry().left(), 240);
    EXPECT_EQ(bar->width(), 12);
    const PanelScrollMetrics m = panel().scrollMetrics();
    ASSERT_GT(m.contentHeight, m.viewportHeight + 1);
    EXPECT_EQ(bar->metrics(), m);

    test::click(bar, QPointF(6, bar->height() - 1));
    settle();
    EXPECT_EQ(panel().scrollMetrics().offsetY, m.contentHeight - m.viewportHeight);
    test::click(bar, QPointF(6, 1));
    settle();
    EXPECT_EQ(panel().scrollMetrics().offsetY, 0);

    settings->setV4ExpandedSectionsRaw({});
    settle();
    EXPECT_FALSE(settings->v4PanelHeightCapped());
    EXPECT_EQ(window().frame().width(), 240);
    EXPECT_FALSE(bar->isVisibleTo(&panel()));
    for (auto s : tall) PanelSectionViews::setBuilder(s, {});
}

TEST_F(MainPanelTest, ReportsTheHeightItNeeds) {
    make();
    const double collapsed = panel().lastReportedIdealHeight();
    EXPECT_GT(collapsed, 0);
    tap(S::recordingPlayback);
    EXPECT_GT(panel().lastReportedIdealHeight(), collapsed);
    EXPECT_EQ(window().frame().height(), panel().lastReportedIdealHeight());
}

}  // namespace
}  // namespace nw
