// The perspective section as the user meets it: tiles clicked, the magnet clicked and dragged,
// Bent Rays ticked, the editor of each tool shown; then the store, the saved keys and the
// overlay's perspective tools. Screenshots of the expanded section go into the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLayout>

#include "panel/controls/PanelControls.h"
#include "panel/sections/AngleTextField.h"
#include "panel/sections/AngleVisualizationView.h"
#include "panel/sections/FourPointAxisEditor.h"
#include "panel/sections/FourPointTiltField.h"
#include "panel/sections/PointEditorRow.h"
#include "panel/sections/ToolTile.h"
#include "panel/sections/support/PerspectiveSectionFixture.h"
#include "platform/ui/Color.h"

namespace nw {
namespace {

using test::click;

// Adds only a widget lookup to the fixture. Settings, the view, the save count and the readers for
// the store and the overlay come from the base class, so the tests can compare what was clicked
// with what each of them holds afterwards.
class PerspectiveSectionTest : public test::PerspectiveSectionFixture {
protected:
    // Goes through all descendants of root, not root itself, and returns the first that casts to
    // W, or null if none does. The dynamic_cast tests the C++ type, so a W without a Q_OBJECT
    // macro of its own is still told apart from its base class.
    template <class W>
    static W* find(QWidget* root) {
        for (auto* w : root->findChildren<QWidget*>())
            if (auto* hit = dynamic_cast<W*>(w)) return hit;
        return nullptr;
    }
};

TEST_F(PerspectiveSectionTest, TilesChooseTheToolAndSwitchTheRulersOff) {
    // Both switches start on, so the checks after the first tap can tell a setting that was turned
    // off from one that was left as it was.
    settings->setRulersEnabled(true);
    settings->setGridSnapEnabled(true);
    open();
    const std::pair<P, std::string> tips[] = {{P::PreciseAngles, "Precise Angles"},
                                              {P::OnePoint, "1-Point"},
                                              {P::TwoPoint, "2-Point"},
                                              {P::ThreePoint, "3-Point"},
                                              {P::FourPoint, "4-Point"}};
    for (const auto& [tool, tip] : tips) {
        ASSERT_NE(view->tile(tool), nullptr);
        EXPECT_EQ(view->tile(tool)->toolTip().toStdString(), tip);
        EXPECT_FALSE(view->tile(tool)->config().isActive);
    }

    // This tap changes two perspective settings, the switch and the tool, hence two saves below.
    // The rulers going off adds no third one.
    tap(P::TwoPoint);
    EXPECT_TRUE(settings->perspectiveEnabled());
    EXPECT_EQ(settings->perspectiveToolType(), P::TwoPoint);
    EXPECT_FALSE(settings->rulersEnabled());
    EXPECT_TRUE(settings->gridSnapEnabled());  // grid snapping is left alone
    EXPECT_EQ(saves, 2);                       // once per changed perspective setting
    EXPECT_TRUE(stored().boolForKey("perspectiveToggle"));
    EXPECT_EQ(stored().integerForKey("perspectiveToolType"), 2);
    // The store is read as well as the settings object, because a value that changed only in
    // memory would be lost on the next start.
    EXPECT_FALSE(stored().boolForKey("rulersToggle"));
    EXPECT_TRUE(tools().currentPerspectiveEnabled);
    EXPECT_EQ(tools().currentPerspectiveToolType, P::TwoPoint);
    EXPECT_FALSE(tools().currentRulersEnabled);
    EXPECT_EQ(overlay().displayState, OverlayViewDisplayState::TwoLockedPerspective);
    EXPECT_TRUE(view->tile(P::TwoPoint)->config().isActive);

    // Only the switch changes here, so the save count goes from 2 to 3. Keeping the tool is what
    // lets the next tap bring back the same one.
    tap(P::TwoPoint);  // the active tile: perspective off, the tool kept
    EXPECT_FALSE(settings->perspectiveEnabled());
    EXPECT_EQ(settings->perspectiveToolType(), P::TwoPoint);
    EXPECT_FALSE(tools().currentPerspectiveEnabled);
    EXPECT_EQ(saves, 3);
    tap(P::TwoPoint);  // and on again with the same tool
    EXPECT_TRUE(settings->perspectiveEnabled());
    EXPECT_EQ(settings->perspectiveToolType(), P::TwoPoint);
    // Perspective is already on, so only the tool changes. Running total: 3, plus 1 for switching
    // on again, plus 1 for this tool, gives 5.
    tap(P::FourPoint);
    EXPECT_EQ(settings->perspectiveToolType(), P::FourPoint);
    EXPECT_EQ(tools().currentPerspectiveToolType, P::FourPoint);
    EXPECT_EQ(saves, 5);
}

TEST_F(PerspectiveSectionTest, TheTilesAndTheDetailsFollowExpansionAndTheSwitch) {
    // The tiles show if the section is expanded or perspective is on; the details need both. The
    // bottom margin of the tile row is 8 when it ends the section and 0 when the details follow.
    // In the row without tiles, tileBottom is not looked at.
    struct Case {
        bool expanded, enabled;
        bool tiles;
        int tileBottom;
        bool details;
    } cases[] = {
        {true, false, true, 8, false},
        {false, true, true, 8, false},
        {false, false, false, 0, false},
        {true, true, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "expanded " << c.expanded << ", on " << c.enabled);
        settings->setPerspectiveEnabled(c.enabled);
        open(c.expanded);
        // An assertion that stops the test, since the lines below dereference the tile row
        // whenever the case expects one.
        ASSERT_EQ(view->tileRow() != nullptr, c.tiles);
        if (c.tiles) {
            EXPECT_EQ(view->tileRow()->layout()->contentsMargins(), QMargins(8, 8, 44, c.tileBottom));
            // Five 28 pt tiles spread with gaps of at least 8 pt.
            for (std::size_t i = 1; i < std::size(kAllTools); ++i)
                EXPECT_GE(view->tile(kAllTools[i])->x() - view->tile(kAllTools[i - 1])->x(), 28 + 8);
        }
        EXPECT_EQ(view->details() != nullptr, c.details);
        EXPECT_EQ(view->magnetRow() != nullptr, c.details);
    }
    // Collapsed: switching perspective off with the active tile takes the tiles away.
    settings->setPerspectiveEnabled(true);
    // In this state the tiles are there only because perspective is on. The stored tool is the
    // active tile, so tapping it switches perspective off and removes the last reason to show
    // them.
    open(false);
    tap(settings->perspectiveToolType());
    EXPECT_EQ(view->tileRow(), nullptr);
}

TEST_F(PerspectiveSectionTest, EachToolShowsItsEditor) {
    // rowLabels lists the expected point rows in order. The two flags say whether the
    // precise-angle widgets and the four-point widgets exist; for the other tools their accessors
    // must return null.
    struct Case {
        P tool;
        std::vector<std::string> rowLabels;
        bool angles, fourPoint;
    } cases[] = {
        {P::PreciseAngles, {}, true, false},
        {P::OnePoint, {"VP"}, false, false},
        {P::TwoPoint, {"Left VP", "Right VP"}, false, false},
        {P::ThreePoint, {"Left VP", "Center VP", "Right VP"}, false, false},
        {P::FourPoint, {"Center"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PerspectiveSectionView::toolTip(c.tool));
        openWith(c.tool);
        std::vector<std::string> labels;
        // A point row is identified by the tooltip of its dot. Comparing the whole list checks the
        // number of rows and their order too.
        for (auto* row : view->pointRows()) labels.push_back(row->dot()->toolTip().toStdString());
        EXPECT_EQ(labels, c.rowLabels);
        EXPECT_EQ(view->anglePreview() != nullptr, c.angles);
        for (int i = 0; i < 7; ++i) {
            ASSERT_EQ(view->presetButton(i) != nullptr, c.angles);
            if (c.angles) {
                EXPECT_EQ(view->presetButton(i)->toolTip(), QString("Preset %1").arg(i + 1));
            }
        }
        EXPECT_EQ(view->angleField(5) != nullptr, c.angles);
        // The slots run from 0 to 5, so index 6 must give null even while the angle editor is
        // shown.
        EXPECT_EQ(view->angleField(6), nullptr);
        EXPECT_EQ(view->axisEditor() != nullptr, c.fourPoint);
        EXPECT_EQ(view->tiltField() != nullptr, c.fourPoint);
        ASSERT_EQ(view->bentRaysBox() != nullptr, c.fourPoint);
        if (c.fourPoint) {
            EXPECT_EQ(view->bentRaysBox()->text(), "Bent Rays");
            EXPECT_EQ(view->axisEditor()->hField()->toolTip(), "Horizontal distance");
            EXPECT_EQ(view->axisEditor()->vField()->toolTip(), "Vertical distance");
            EXPECT_EQ(view->tiltField()->field()->toolTip(), "Tilt");
        }
        ASSERT_NE(view->magnetRow(), nullptr);
        EXPECT_EQ(saves, 0);  // showing saves nothing
    }
    // Another tool from elsewhere (a shortcut, a preset) switches the editor.
    settings->setPerspectiveToolType(P::OnePoint);
    // The loop ended on FourPoint, so the view must now drop the axis editor and build a single
    // point row. The tool was set on the settings object, not through a tile, so the section has
    // to notice the change by itself.
    settle();
    EXPECT_EQ(view->pointRows().size(), 1u);
    EXPECT_EQ(view->axisEditor(), nullptr);
    EXPECT_EQ(saves, 1);
}

TEST_F(PerspectiveSectionTest, MagnetAndRayCountAreSavedAndReachTheOverlay) {
    // A value other than 0 makes the first click go to 0. The second click then goes to 1, not
    // back to 0.51.
    settings->setPerspectiveMagnetSlider(0.51);
    openWith(P::OnePoint);
    auto* button = find<QAbstractButton>(view->magnetRow());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Magnet (click to toggle)");
    click(button);
    settle();
    EXPECT_EQ(settings->perspectiveMagnetSlider(), 0.0);
    EXPECT_EQ(stored().doubleForKey("perspectiveMagnetSlider"), 0.0);
    EXPECT_EQ(overlay().perspectiveMagnetValue, 0.0);
    EXPECT_EQ(saves, 1);
    // The button is looked up again, so this click does not depend on the row having survived the
    // first one.
    click(find<QAbstractButton>(view->magnetRow()));  // 0 -> 1
    settle();
    EXPECT_EQ(settings->perspectiveMagnetSlider(), 1.0);

    auto* slider = find<PanelSlider>(view->magnetRow());
    ASSERT_NE(slider, nullptr);
    const int before = saves;
    QWidget* row = view->magnetRow();
    // The track is taken to run from 10 to width - 10, so the press lands on its right end, where
    // the value already is 1 and nothing changes. Each of the four moves goes back an eighth of
    // the track: 0.875, 0.75, 0.625, 0.5. The release is at the position of the last move and adds
    // no save, which leaves four.
    test::sendMouse(slider, QEvent::MouseButtonPress, QPointF(slider->width() - 10.0, 12), Qt::LeftButton,
                    Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        test::sendMouse(slider, QEvent::MouseMove, QPointF(slider->width() - 10.0 - i * (slider->width() - 20) / 8.0, 12),
                        Qt::NoButton, Qt::LeftButton);
    test::sendMouse(slider, QEvent::MouseButtonRelease, QPointF(10 + (slider->width() - 20) / 2.0, 12), Qt::LeftButton,
                    Qt::NoButton);
    settle();
    EXPECT_NEAR(settings->perspectiveMagnetSlider(), 0.5, 1e-9);
    EXPECT_EQ(saves - before, 4);  // each step
    EXPECT_NEAR(overlay().perspectiveMagnetValue, 0.5, 1e-9);
    EXPECT_EQ(view->magnetRow(), row);  // updated in place: the point rows keep their state

    // The ray count is chosen in the rulers section; shown here, its change is saved once more.
    settings->setPerspectiveRayAmount(48);
    settle();
    EXPECT_EQ(stored().integerForKey("perspectiveRayAmount"), 48);
    EXPECT_EQ(saves - before, 5);
}

TEST_F(PerspectiveSectionTest, BentRaysIsWrittenAtOnceAndBendsTheFourPointRays) {
    std::vector<bool> storedAtSave;
    auto& hooks = settings->hooks();
    // Wraps the existing hook to note what the store holds each time the engine is synced. The old
    // hook is copied into the lambda before the assignment replaces it, and must still be called,
    // or the overlay would not get the new value.
    hooks.syncEngine = [this, &storedAtSave, sync = hooks.syncEngine](SettingsStore& s) {
        storedAtSave.push_back(stored().boolForKey("perspectiveFourPointBentRays"));
        sync(s);
    };
    openWith(P::FourPoint);
    QCheckBox* box = view->bentRaysBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    click(box);
    settle();
    EXPECT_TRUE(settings->perspectiveFourPointBentRays());
    EXPECT_EQ(storedAtSave, std::vector<bool>{true});  // before the full save
    EXPECT_TRUE(stored().boolForKey("perspectiveFourPointBentRays"));
    EXPECT_TRUE(points().fourPointBentRaysEnabled);
    EXPECT_EQ(saves, 1);

    // Switched off elsewhere: the box follows and the overlay too.
    settings->setPerspectiveFourPointBentRays(false);
    settle();
    // Read through the view again and not through box, since the section may have replaced its
    // widgets after the change.
    EXPECT_FALSE(view->bentRaysBox()->isChecked());
    EXPECT_FALSE(points().fourPointBentRaysEnabled);
    EXPECT_FALSE(stored().boolForKey("perspectiveFourPointBentRays"));
    EXPECT_EQ(saves, 2);
}

// The expanded section with each kind of editor, light and dark.
TEST_F(PerspectiveSectionTest, ScreenshotsOfTheExpandedSection) {
    // A mix of whole, fractional and negative angles with an unchecked and an empty slot, so one
    // picture shows the different looks of a row.
    const AngleList angles = {std::make_shared<Angle>(GridRulersAngleState::Enabled, 0.0),
                              std::make_shared<Angle>(GridRulersAngleState::Enabled, 90.0),
                              std::make_shared<Angle>(GridRulersAngleState::Enabled, 30.0),
                              std::make_shared<Angle>(GridRulersAngleState::Disabled, -30.0),
                              std::make_shared<Angle>(GridRulersAngleState::Enabled, 22.5),
                              std::make_shared<Angle>(GridRulersAngleState::None, std::nullopt)};
    settings->setPerspectivePreciseAnglesData(angles);
    settings->setPerspectiveMagnetSlider(0.6);
    for (auto tool : {P::PreciseAngles, P::TwoPoint, P::FourPoint}) {
        for (bool dark : {false, true}) {
            // Set before the section is opened, so that it is built in the appearance being
            // photographed.
            platform::Color::setDarkAppearance(dark);
            openWith(tool);
            // Puts the 22.5 field into editing, so the picture also shows a focused field.
            if (tool == P::PreciseAngles) view->angleField(4)->field()->lineEdit()->setFocus();
            settle();
            const QImage shot = view->grab().toImage();
            // Spaces are removed from the tooltip: "Precise Angles" in dark gives
            // section-perspective-PreciseAngles-dark.png, and "2-Point" in light gives
            // section-perspective-2-Point.png.
            const QString name = QString("section-perspective-%1%2.png")
                                     .arg(QString::fromStdString(PerspectiveSectionView::toolTip(tool)).remove(' '),
                                          dark ? "-dark" : "");
            EXPECT_TRUE(shot.save(QString(NW_BINARY_DIR) + "/" + name)) << name.toStdString();
            if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        }
    }
    // The appearance is set through a static function and would otherwise carry over into tests
    // run later in the same process.
    platform::Color::setDarkAppearance(std::nullopt);
}

}  // namespace
}  // namespace nw
