// The preset section as a user meets it: clicks, keys and drags on its widgets over a real
// coordinator, settings store and preset store in temporary defaults; after every step the stored
// list must decode to what the section shows, also after a restart over the same defaults.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/AppCoordinator.h"
#include "overlay/support/QtTestApplication.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/PopupMenu.h"
#include "panel/controls/SymbolButton.h"
#include "panel/presets/PresetListModel.h"
#include "panel/presets/PresetListRow.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/DispatchQueue.h"
#include <QScrollArea>
#include <QScrollBar>
#include "platform/UserDefaults.h"
#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Updater.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"
#include "support/ManualTime.h"
#include "panel/support/PanelClicks.h"
#include "support/TempDefaults.h"
#include "support/UIActions.h"

namespace nw {
namespace {

using platform::Uuid;
namespace MainQueue = platform::MainQueue;

// A list, one line per item: "P title" for a top-level preset, "  P title" for a folder member
// (also of a closed folder, whose rows are hidden), "F name" or "F name (closed)" for a folder.
std::vector<std::string> listOutline(const std::vector<PresetListEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        if (e.isPreset()) {
            lines.push_back("P " + e.presetValue().title);
            continue;
        }
        const auto& g = e.groupValue();
        lines.push_back("F " + g.name + (g.collapsed ? " (closed)" : ""));
        for (const auto& p : g.presets) lines.push_back("  P " + p.title);
    }
    return lines;
}

// The program's stores over the standard defaults, and the section over them.
struct Program {
    Program() : settings(&platform::UserDefaults::standard()), presets(&platform::UserDefaults::standard()),
                coordinator(settings) {
        coordinator.setPresetManager(&presets);
        coordinator.installSettingsHooks();
        settings.loadPersistedSettings();
        view = std::make_unique<PresetsSectionView>(&coordinator);
        view->resize(300, 400);
        view->show();
        MainQueue::drain();
    }
    ~Program() {
        view.reset();
        MainQueue::drain();
    }
    SettingsStore settings;
    PresetManager presets;
    AppCoordinator coordinator;
    std::unique_ptr<PresetsSectionView> view;
};

class PresetsSectionTest : public ::testing::Test {
protected:
    PresetsSectionTest() {
        test::ensureQtApplication();
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"}});
        alerts.clear();
        platform::Alert::setTestResponder([this](const platform::Alert& a) {
            alerts.push_back(a.messageText() + " | " + a.informativeText());
            return platform::kAlertFirstButton;
        });
        program = std::make_unique<Program>();
    }
    ~PresetsSectionTest() override {
        program.reset();
        platform::Alert::setTestResponder({});
        platform::SavePanel::setTestResponder({});
        platform::FakeScreens::uninstall();
    }

    PresetsSectionView& view() { return *program->view; }
    PresetManager& presets() { return program->presets; }
    SettingsStore& settings() { return program->settings; }

    // The stored list must decode to the rows shown; a restart over the same defaults shows it too.
    void expectStoredAsShown(const std::vector<std::string>& expected) {
        SCOPED_TRACE(::testing::PrintToString(expected));
        EXPECT_EQ(listOutline(view().entries()), expected);
        EXPECT_EQ(listOutline(presets().loadEntries()), expected);
        std::vector<std::string> rows;
        for (const auto& e : view().entries()) {
            auto* row = view().rowFor(e.id());
            ASSERT_NE(row, nullptr);
            rows.push_back(row->titleLabel()->text().toStdString());
            if (e.isGroup() && !e.groupValue().collapsed)
                for (const auto& p : e.groupValue().presets) {
                    auto* member = view().rowFor(p.id);
                    ASSERT_NE(member, nullptr);
                    EXPECT_TRUE(member->look().inGroup);
                    rows.push_back(member->titleLabel()->text().toStdString());
                }
        }
        EXPECT_EQ(int(rows.size()), view().visibleRowCount());
    }
    void restart() {
        platform::UserDefaults::synchronizeAll();
        program.reset();
        platform::UserDefaults::resetForTesting();
        program = std::make_unique<Program>();
    }

    PresetListRow& row(const Uuid& id) {
        auto* r = view().rowFor(id);
        if (!r) throw std::runtime_error("no row");
        return *r;
    }
    const PresetListEntry& entry(std::size_t i) { return view().entries().at(i); }
    static void key(QWidget* w, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        field->del();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }
    // Press on one row, move past the drag threshold and release over another widget.
    static void dragRow(QWidget& from, QWidget& onto, QPoint ontoAt) {
        const QPointF start(from.width() / 2.0, from.height() / 2.0);
        test::sendMouse(&from, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        const QPoint target = onto.mapToGlobal(ontoAt);
        for (int step = 1; step <= 3; ++step) {
            const QPointF global = from.mapToGlobal(start) + (QPointF(target) - from.mapToGlobal(start)) * (step / 3.0);
            QMouseEvent move(QEvent::MouseMove, from.mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&from, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, from.mapFromGlobal(QPointF(target)), QPointF(target),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&from, &release);
    }
    static void hover(QWidget& w, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), w.mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(&w, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&w, &leave);
        }
        MainQueue::drain();  // the rows restyle on the next turn
    }

    test::TempDefaults temp;
    test::ManualTime time;
    std::vector<std::string> alerts;
    std::unique_ptr<Program> program;
};

TEST_F(PresetsSectionTest, WholeRoadThroughTheWidgets) {
    // Two presets from the current setup, by the "+" button.
    settings().setPositionPullEnabled(true);
    settings().setPositionPullSlider(0.3);
    settings().savePersistedSettings();
    test::click(view().addPresetButton());
    const Uuid a = entry(0).id();
    EXPECT_EQ(view().selectedPresetID(), a);
    EXPECT_EQ(row(a).markerSymbol(), "checkmark");  // baseline = what was just captured
    settings().setPositionPullSlider(0.8);
    settings().savePersistedSettings();
    test::click(view().addPresetButton());
    const Uuid b = entry(1).id();
    expectStoredAsShown({"P Preset 1", "P Preset 2"});

    // Rename: Return commits, Escape cancels.
    hover(row(a), true);
    ASSERT_TRUE(row(a).renameButton()->isVisible());
    test::click(row(a).renameButton());
    ASSERT_EQ(view().editingID(), a);
    ASSERT_TRUE(row(a).nameField()->isVisible());
    EXPECT_EQ(row(a).nameField()->text(), "Preset 1");
    EXPECT_TRUE(row(a).confirmButton()->isVisible());
    EXPECT_FALSE(row(a).renameButton()->isVisible());
    type(row(a).nameField(), "  Ink  ");
    key(row(a).nameField(), Qt::Key_Return);
    EXPECT_FALSE(view().editingID());
    expectStoredAsShown({"P Ink", "P Preset 2"});
    test::click(row(a).renameButton());
    type(row(a).nameField(), "Thrown away");
    key(row(a).nameField(), Qt::Key_Escape);
    EXPECT_FALSE(view().editingID());
    expectStoredAsShown({"P Ink", "P Preset 2"});
    hover(row(a), false);
    EXPECT_FALSE(row(a).renameButton()->isVisible());

    // A folder: it opens with its name in the field; the name is committed with Return.
    test::click(view().addGroupButton());
    const Uuid f = entry(2).id();
    ASSERT_EQ(view().editingID(), f);
    EXPECT_EQ(row(f).nameField()->text(), "New Group");
    type(row(f).nameField(), "Inks");
    key(row(f).nameField(), Qt::Key_Return);
    expectStoredAsShown({"P Ink", "P Preset 2", "F Inks"});

    // Drag "Preset 2" onto the folder header: into the folder.
    dragRow(row(b), row(f), {40, 12});
    expectStoredAsShown({"P Ink", "F Inks", "  P Preset 2"});
    EXPECT_FALSE(view().dropTargetID());
    // Collapse and open the folder with its chevron.
    test::click(row(f).chevronButton());
    expectStoredAsShown({"P Ink", "F Inks (closed)", "  P Preset 2"});
    EXPECT_EQ(row(f).chevronButton()->look().degrees, -90);
    // The header's and the rows' small symbols are bold, like the panel's other row buttons.
    for (SymbolButton* b : {row(f).chevronButton(), row(f).renameButton(), row(f).deleteButton(),
                            row(f).confirmButton(), row(a).saveButton()})
        EXPECT_EQ(b->look().weight, platform::FontWeight::bold) << b->look().symbol;
    restart();
    expectStoredAsShown({"P Ink", "F Inks (closed)", "  P Preset 2"});
    test::click(row(f).chevronButton());
    expectStoredAsShown({"P Ink", "F Inks", "  P Preset 2"});

    // Drag "Ink" above the member: into the folder, before it; then out onto the end strip.
    dragRow(row(a), row(b), {40, 12});
    expectStoredAsShown({"F Inks", "  P Ink", "  P Preset 2"});
    dragRow(row(b), *view().endDropStrip(), {40, 0});
    expectStoredAsShown({"F Inks", "  P Ink", "P Preset 2"});
    // And "Ink" out of the folder, above "Preset 2".
    dragRow(row(a), row(b), {40, 12});
    expectStoredAsShown({"F Inks", "P Ink", "P Preset 2"});

    // Apply "Ink" with a click: store, engine, notification, marker.
    std::vector<std::string> announced;
    auto token = platform::NotificationCenter::shared().addObserver(
        AppCoordinator::kPresetDidApplyNotification, {}, nullptr, [&](const platform::Notification& n) {
            announced.push_back(std::get<std::string>(n.object));
        });
    test::click(&row(a));
    EXPECT_EQ(announced, std::vector<std::string>{a.string()});
    EXPECT_DOUBLE_EQ(settings().positionPullSlider(), 0.3);
    EXPECT_DOUBLE_EQ(program->coordinator.algorithmState.positionPullRadius, 0.3);
    EXPECT_TRUE(program->coordinator.algorithmState.positionPullEnabled);
    EXPECT_EQ(view().selectedPresetID(), a);
    EXPECT_EQ(row(a).markerSymbol(), "checkmark");
    EXPECT_EQ(row(b).markerSymbol(), "");
    // An edit anywhere brings the modified dot; applying again clears it.
    settings().setPositionPullSlider(0.55);
    MainQueue::drain();
    EXPECT_EQ(row(a).markerSymbol(), "circle.fill");
    EXPECT_EQ(row(a).marker()->toolTip(), "Modified, not saved to this preset");
    hover(row(a), true);
    EXPECT_TRUE(row(a).saveButton()->isVisible());
    hover(row(a), false);
    test::click(&row(a));
    EXPECT_EQ(row(a).markerSymbol(), "checkmark");
    EXPECT_DOUBLE_EQ(settings().positionPullSlider(), 0.3);

    // Delete it: the selection, the baseline and the last applied preset go; the settings stay.
    hover(row(a), true);
    test::click(row(a).deleteButton());
    expectStoredAsShown({"F Inks", "P Preset 2"});
    EXPECT_FALSE(view().selectedPresetID());
    EXPECT_FALSE(presets().activePresetBaseline());
    EXPECT_FALSE(presets().lastActivePresetSnapshot());
    EXPECT_DOUBLE_EQ(settings().positionPullSlider(), 0.3);
    restart();
    expectStoredAsShown({"F Inks", "P Preset 2"});
    EXPECT_FALSE(view().selectedPresetID());
}

TEST_F(PresetsSectionTest, SectionScreenshotWithAFolderAndASelectedPreset) {
    test::click(view().addPresetButton());
    test::click(view().addPresetButton());
    test::click(view().addGroupButton());
    type(row(entry(2).id()).nameField(), "Inking");
    key(row(entry(2).id()).nameField(), Qt::Key_Return);
    const Uuid member = entry(1).id();
    dragRow(row(member), row(entry(2).id()), {40, 12});
    test::click(view().addPresetButton());
    test::click(&row(member));
    hover(row(member), true);
    view().resize(260, view().sizeHint().height());
    MainQueue::drain();
    const QImage shot = view().grab().toImage();
    test::writeScreenshot(shot, "preset-browser-section");
    EXPECT_EQ(listOutline(view().entries()), (std::vector<std::string>{"P Preset 1", "F Inking", "  P Preset 2", "P Preset 3"}));
    EXPECT_EQ(row(member).markerSymbol(), "checkmark");
}

// The folder's chevron: its hit area begins at the header's background edge, the glyph 8 points
// further in, and the name 6 points after the 12-point glyph.
TEST_F(PresetsSectionTest, TheFolderChevronSitsEightPointsInsideItsHitArea) {
    test::click(view().addGroupButton());
    const Uuid f = entry(0).id();
    key(row(f).nameField(), Qt::Key_Return);
    view().resize(260, view().sizeHint().height());
    view().refresh();
    SymbolButton* chevron = row(f).chevronButton();
    EXPECT_EQ(chevron->geometry().left(), PresetListRow::kLeadingInset);
    EXPECT_EQ(chevron->width(), 20);
    const QImage shot = chevron->grab().toImage();
    const QRgb plain = shot.pixel(0, 0);
    int first = shot.width(), last = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(plain)) > 24) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    ASSERT_GE(last, first) << "the chevron draws";
    EXPECT_NEAR((first + last + 1) / 2.0, 14.0, 1.5) << first << ".." << last;
    EXPECT_GE(first, 8);
}

// The line of a drop before a preset row lies in the gap above that row, not on the row; before
// the first row it lies at the list's top edge.
TEST_F(PresetsSectionTest, TheInsertionLineOfARowLiesInTheGapAboveIt) {
    for (int i = 0; i < 3; ++i) test::click(view().addPresetButton());
    view().resize(260, view().sizeHint().height());
    view().refresh();
    QWidget* list = view().scrollArea()->widget();
    // The rows of the pixel column through the list's middle where the accent shows.
    const auto lineRows = [&] {
        const QImage shot = list->grab().toImage();
        const QColor accent = panelAccentNow();
        const int x = shot.width() / 2;
        std::vector<int> ys;
        for (int y = 0; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                    std::abs(c.blue() - accent.blue()) < 120)
                ys.push_back(y);
        }
        return ys;
    };
    EXPECT_TRUE(lineRows().empty());
    const int second = PresetListModel::rowTop(1);
    view().setDropTarget(true, entry(1).id());
    view().refresh();
    const auto gap = lineRows();
    ASSERT_FALSE(gap.empty());
    EXPECT_GE(gap.front(), second - 4);
    EXPECT_LT(gap.back(), second) << "not on the row itself";
    view().setDropTarget(true, entry(0).id());
    view().refresh();
    const auto top = lineRows();
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front(), 0);
    EXPECT_LE(top.back(), 1);
    view().setDropTarget(false, entry(0).id());
    view().refresh();
    EXPECT_TRUE(lineRows().empty());
}

// A long list during a drag: only the rows in view take the drop, a release below them lands
// after the last one in view (not before a row scrolled out of sight), and the list scrolls while
// the drag rests near an edge.
TEST_F(PresetsSectionTest, DragsInALongListSeeOnlyTheRowsInViewAndScrollNearAnEdge) {
    for (int i = 0; i < 20; ++i) view().addPreset();
    view().cancelRename();
    view().refresh();
    ASSERT_TRUE(view().needsScrolling());
    QWidget* viewport = view().scrollArea()->viewport();
    auto* bar = view().scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the last preset added is in view";
    bar->setValue(0);
    auto firstTitles = [&](std::size_t n) {
        auto lines = listOutline(view().entries());
        lines.resize(n);
        return lines;
    };

    // Ten rows are in view; well below them (over the buttons) lie, in the list's own
    // coordinates, rows 12 and 13, out of sight.
    const int lastInView = 9;
    const QPoint below(viewport->width() / 2, viewport->height() + 60);
    ASSERT_TRUE(view().rect().contains(view().mapFromGlobal(viewport->mapToGlobal(below))));
    dragRow(row(entry(0).id()), *viewport, below);
    EXPECT_EQ(firstTitles(11), (std::vector<std::string>{"P Preset 2", "P Preset 3", "P Preset 4", "P Preset 5",
                                                          "P Preset 6", "P Preset 7", "P Preset 8", "P Preset 9",
                                                          "P Preset 10", "P Preset 1", "P Preset 11"}))
        << "the row lands after the last row in view, " << lastInView + 1;
    EXPECT_EQ(listOutline(presets().loadEntries()), listOutline(view().entries()));

    // Resting near the bottom edge scrolls the list; near the top edge, back.
    PresetListRow& dragged = row(entry(0).id());
    const QPointF start(dragged.width() / 2.0, dragged.height() / 2.0);
    test::sendMouse(&dragged, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    auto moveTo = [&](QPoint inViewport) {
        const QPointF global = viewport->mapToGlobal(QPointF(inViewport));
        QMouseEvent move(QEvent::MouseMove, dragged.mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&dragged, &move);
    };
    moveTo({viewport->width() / 2, 100});
    ASSERT_TRUE(view().isDragging());
    time.advance(0.5);
    EXPECT_EQ(bar->value(), 0) << "away from the edges nothing scrolls";
    moveTo({viewport->width() / 2, viewport->height() - 4});
    time.advance(0.25);
    const int scrolled = bar->value();
    EXPECT_GT(scrolled, 4 * PresetsSectionView::kAutoScrollStep);
    time.advance(5);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the list scrolls to its end and stops there";
    moveTo({viewport->width() / 2, 4});
    time.advance(0.25);
    EXPECT_LT(bar->value(), bar->maximum());
    moveTo({viewport->width() / 2, 100});
    const int rested = bar->value();
    time.advance(1);
    EXPECT_EQ(bar->value(), rested);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), dragged.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dragged, &release);
    EXPECT_FALSE(view().isDragging());
}

// On a list scrolled away from its end, the new preset and the new folder come into view, and
// the name typed into the new folder survives the wheel taking its row out of sight; a rename
// open elsewhere keeps what was typed when a new folder starts its own.
TEST_F(PresetsSectionTest, NewRowsComeIntoViewOnAScrolledListAndKeepTheNameBeingTyped) {
    for (int i = 0; i < 20; ++i) view().addPreset();
    auto* bar = view().scrollArea()->verticalScrollBar();
    QWidget* viewport = view().scrollArea()->viewport();
    auto inView = [&](const Uuid& id) {
        auto* r = view().rowFor(id);
        if (!r || !r->isVisible()) return false;
        const int top = r->mapTo(viewport, QPoint(0, 0)).y();
        return top >= 0 && top + r->height() <= viewport->height();
    };
    bar->setValue(0);
    test::click(view().addPresetButton());
    const Uuid preset = view().entries().back().id();
    EXPECT_TRUE(inView(preset));
    EXPECT_EQ(view().selectedPresetID(), preset);

    bar->setValue(0);
    test::click(view().addGroupButton());
    const Uuid folder = view().entries().back().id();
    ASSERT_EQ(view().editingID(), folder);
    ASSERT_TRUE(inView(folder));
    ASSERT_TRUE(row(folder).nameField()->isVisible());
    type(row(folder).nameField(), "Inks");
    bar->setValue(0);  // the wheel, up to the top
    ASSERT_NE(view().rowFor(folder), nullptr) << "the row being renamed went with its field";
    EXPECT_EQ(row(folder).nameField()->text(), "Inks");
    type(row(folder).nameField(), "Inks and washes");
    key(row(folder).nameField(), Qt::Key_Return);
    EXPECT_FALSE(view().editingID());
    EXPECT_EQ(presets().loadEntries().back().groupValue().name, "Inks and washes");

    // A rename open at the top while a new folder is made: the typed title is stored.
    const Uuid first = entry(0).id();
    view().beginRename(first);
    type(row(first).nameField(), "Kept");
    test::click(view().addGroupButton());
    EXPECT_EQ(presets().loadEntries().front().presetValue().title, "Kept");
    EXPECT_EQ(view().editingID(), view().entries().back().id());
    EXPECT_TRUE(inView(view().entries().back().id()));
}

// With the pointer resting on the list, rows shown, hidden and moved under it get enter and leave
// events at once. Deleting the rows under it, scrolling and dropping never lay the list out
// inside a layout: afterwards every row in sight has one widget, in its place, and the hover is
// the row under the pointer.
TEST_F(PresetsSectionTest, RowsMovingUnderAPointerRestingOnTheListKeepOneWidgetEach) {
    for (int i = 0; i < 30; ++i) view().addPreset();
    auto* bar = view().scrollArea()->verticalScrollBar();
    bar->setValue(0);
    MainQueue::drain();
    QWidget* viewport = view().scrollArea()->viewport();
    const QPoint pointer = viewport->mapToGlobal(QPoint(60, PresetListModel::kRowPitch + 12));
    // The pointer arrives over the second row.
    QCursor::setPos(pointer);
    QEnterEvent enter(QPointF(60, 40), QPointF(60, 40), QPointF(pointer));
    QApplication::sendEvent(viewport, &enter);
    auto expectOneWidgetPerRow = [&](const std::string& step) {
        SCOPED_TRACE(step);
        MainQueue::drain();
        std::vector<Uuid> shown;
        for (auto* object : view().scrollArea()->widget()->children()) {
            auto* child = dynamic_cast<PresetListRow*>(object);
            if (!child || !child->isVisible()) continue;
            const int top = child->mapTo(viewport, QPoint(0, 0)).y();
            if (top + child->height() <= 0 || top >= viewport->height()) continue;
            EXPECT_EQ(std::count(shown.begin(), shown.end(), child->id()), 0) << "two widgets for one row";
            shown.push_back(child->id());
            EXPECT_EQ(view().rowFor(child->id()), child);
        }
        EXPECT_GE(shown.size(), 10u);
        // The row under the pointer, none in the gap between two rows.
        const QPoint at = view().scrollArea()->widget()->mapFromGlobal(pointer);
        const std::size_t under = std::size_t(at.y() / PresetListModel::kRowPitch);
        if (at.y() % PresetListModel::kRowPitch < PresetListModel::kRowHeight)
            EXPECT_EQ(view().hoveredID(), view().entries().at(under).id());
        else
            EXPECT_FALSE(view().hoveredID());
    };
    expectOneWidgetPerRow("resting");
    for (int i = 0; i < 3; ++i) {
        const Uuid under = *view().hoveredID();
        test::click(row(under).deleteButton());
        EXPECT_FALSE(view().rowFor(under)) << "deleted";
        expectOneWidgetPerRow("delete " + std::to_string(i));
    }
    for (int value : {40, 200, 13, 500, 0}) {
        bar->setValue(value);
        expectOneWidgetPerRow("scrolled to " + std::to_string(value));
    }
    const Uuid last = view().entries().back().id();
    bar->setValue(bar->maximum());
    MainQueue::drain();
    dragRow(row(last), row(*view().hoveredID()), {40, 12});
    expectOneWidgetPerRow("dropped");
}

TEST_F(PresetsSectionTest, ANameLongerThanItsRowEndsInAnEllipsisAndAShortOneShowsWhole) {
    const QString longName = "A very long preset name that goes on and on beyond the row";
    for (const auto kind : {PresetListRow::Kind::preset, PresetListRow::Kind::groupHeader}) {
        SCOPED_TRACE(kind == PresetListRow::Kind::preset ? "preset row" : "folder header");
        PresetListRow row(kind, Uuid::random(), {});
        row.resize(240, PresetListRow::kHeight);
        PresetListRow::Look look;
        look.title = longName;
        row.setLook(look, "");
        row.show();
        QApplication::processEvents();
        const QLabel& label = *row.titleLabel();
        const QString shown = row.shownTitle();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_GT(shown.size(), 8) << shown.toStdString();
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
        EXPECT_EQ(label.text(), longName);

        look.title = "Pen";
        row.setLook(look, "");
        EXPECT_EQ(row.shownTitle(), "Pen");
    }
}

// A name longer than a line field takes by default (32,767 characters; read from a preset file or
// pasted): its row shows it elided, and a rename that adds to it, or a paste of one as long,
// stores it whole rather than cut at the field's limit.
TEST_F(PresetsSectionTest, ANameOfTensOfThousandsOfCharactersIsNeverCut) {
    const std::string longName = std::string(40000, 'n') + "\xC3\xA4";  // ends in a letter of two bytes
    const Uuid id = Uuid::random();
    presets().saveEntries({PresetListEntry::preset({id, longName, PresetSnapshot::capturePresetSnapshot(settings())})});
    restart();
    EXPECT_TRUE(row(id).shownTitle().endsWith(QChar(0x2026)));
    EXPECT_LT(row(id).shownTitle().size(), 200);

    view().beginRename(id);
    QLineEdit* field = row(id).nameField();
    ASSERT_TRUE(field && field->isVisible());
    EXPECT_EQ(field->text().size(), 40001) << "the field holds the whole name";
    field->end(false);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, "!");
    QApplication::sendEvent(field, &press);
    key(field, Qt::Key_Return);
    const std::string stored = presets().loadEntries().at(0).presetValue().title;
    EXPECT_EQ(stored.size(), longName.size() + 1);
    EXPECT_TRUE(stored == longName + "!") << "the whole name with the letter typed";

    // Pasted whole.
    view().beginRename(id);
    field = row(id).nameField();
    const QString pasted(50000, QChar(u'p'));
    field->selectAll();
    field->insert(pasted);
    key(field, Qt::Key_Return);
    EXPECT_EQ(presets().loadEntries().at(0).presetValue().title.size(), 50000u);
}

// A name with line breaks (pasted into the field, or read from a preset file) shows on its row's
// one line, each break as a space; the name itself keeps them.
TEST_F(PresetsSectionTest, ANameWithLineBreaksShowsOnOneLine) {
    struct Case {
        const char* name;
        QString title;
        QString shown;
    };
    const Case cases[] = {
        {"line feed", "Ink\nWash", "Ink Wash"},
        {"carriage return and line feed", "Ink\r\nWash", "Ink Wash"},
        {"carriage return", "Ink\rWash", "Ink Wash"},
        {"line and paragraph separators", QString::fromUtf16(u"Ink\u2028Wash\u2029Pen"), "Ink Wash Pen"},
        {"next line", QString::fromUtf16(u"Ink\u0085Wash"), "Ink Wash"},
    };
    for (const auto kind : {PresetListRow::Kind::preset, PresetListRow::Kind::groupHeader}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind == PresetListRow::Kind::preset ? "preset row, " : "folder header, ") + c.name);
            PresetListRow row(kind, Uuid::random(), {});
            row.resize(240, PresetListRow::kHeight);
            PresetListRow::Look look;
            look.title = c.title;
            row.setLook(look, "");
            row.show();
            QApplication::processEvents();
            EXPECT_EQ(row.shownTitle().toStdString(), c.shown.toStdString());
            EXPECT_EQ(row.titleLabel()->text(), c.title);
        }
    }
    // Through the list: the stored name keeps its break, the row shows one line.
    const Uuid id = Uuid::random();
    presets().saveEntries({PresetListEntry::preset({id, "Ink\nWash", PresetSnapshot::capturePresetSnapshot(settings())})});
    restart();
    EXPECT_EQ(row(id).shownTitle().toStdString(), "Ink Wash");
    EXPECT_EQ(presets().loadEntries().at(0).presetValue().title, "Ink\nWash");
}

}  // namespace
}  // namespace nw
