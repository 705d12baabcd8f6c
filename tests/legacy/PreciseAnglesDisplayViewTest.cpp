// The precise-angles preview and its preset tiles: which lines are drawn in which colour, the
// seven built-in sets, and a click handing the tile to its delegate.
#include <gtest/gtest.h>

#include "legacy/GridRulersViewDefault.h"
#include "legacy/LegacyColors.h"
#include "legacy/PreciseAnglesDisplayView.h"
#include "support/ContrastCheck.h"
#include "support/LegacyFixture.h"
#include "support/UIActions.h"

namespace nw {
namespace {

using platform::Rect;
using S = GridRulersAngleState;

class PreciseAnglesDisplayViewTest : public test::LegacyWidgetFixture {
public:
    // The colour at a point of the view (y up), in the grabbed image.
    static QColor pixel(platform::View& view, double x, double y) {
        const QImage image = view.grabImage();
        return image.pixelColor(static_cast<int>(x), static_cast<int>(view.bounds().size.height - y));
    }
};

TEST_F(PreciseAnglesDisplayViewTest, LinesFollowTheStateOfTheirAngle) {
    auto view = place<PreciseAnglesDisplayView>(Rect{20, 20, 100, 100});
    ASSERT_EQ(view->angles.size(), 6u);
    for (const auto& a : view->angles) EXPECT_EQ(a->state, S::None);
    const QColor background = pixel(*view, 50, 80);

    struct Case {
        S state;
        std::optional<double> theta;
        bool drawn;
    } const cases[] = {{S::Enabled, 0.0, true}, {S::Disabled, 0.0, true}, {S::Editing, 0.0, true},
                       {S::None, 0.0, false},   {S::Enabled, std::nullopt, false}};
    for (const auto& c : cases) {
        view->angles = {std::make_shared<Angle>(c.state, c.theta)};
        view->setNeedsDisplay();
        // Theta 0 is the vertical line through the centre: a point above the centre circle.
        EXPECT_EQ(pixel(*view, 50, 80) != background, c.drawn) << static_cast<int>(c.state);
    }
    // 90 degrees is horizontal; 45 runs from lower left to upper right.
    view->angles = {std::make_shared<Angle>(S::Enabled, 90.0), std::make_shared<Angle>(S::Enabled, 45.0)};
    view->setNeedsDisplay();
    EXPECT_NE(pixel(*view, 85, 50), background);
    EXPECT_NE(pixel(*view, 75, 75), background);
    EXPECT_EQ(pixel(*view, 25, 75), background);
}

// The preview and a tile read in either appearance: an enabled line and the centre circle stand out
// from the box's fill as a control's glyph must (3:1), also the tile's one-pixel lines.
TEST_F(PreciseAnglesDisplayViewTest, LinesAndTheCentreReadOnTheBoxInLightAndDark) {
    auto view = place<PreciseAnglesDisplayView>(Rect{20, 20, 100, 100});
    view->lineWidth = 2.0;
    auto tile = place<GridRulersViewDefault1>(Rect{140, 20, 38, 38});
    view->angles = {std::make_shared<Angle>(S::Enabled, 0.0)};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::ScopedAppearance appearance(dark);
        view->setNeedsDisplay();
        tile->setNeedsDisplay();
        // The box's fill beside the line, the line above the centre, the circle's ring.
        const QColor fill = pixel(*view, 25, 80);
        EXPECT_GE(test::contrastRatio(pixel(*view, 50, 80), fill), 3.0) << "the enabled line";
        EXPECT_GE(test::contrastRatio(pixel(*view, 50, 54), fill), 3.0) << "the centre circle";
        // The tile's vertical line at its centre, and its fill beside it: a one-pixel line, read
        // at its strongest pixel across.
        const QImage tileImage = tile->grabImage();
        const QColor tileFill = tileImage.pixelColor(8, 8);
        double best = 1.0;
        for (int x = 17; x <= 21; ++x)
            best = std::max(best, test::contrastRatio(tileImage.pixelColor(x, 8), tileFill));
        EXPECT_GE(best, 3.0) << "the tile's line";
    }
}

struct TileRecorder : GridRulersViewDefaultDelegate {
    std::vector<GridRulersViewDefault*> clicked;
    void didSelectDefault(GridRulersViewDefault& tile) override { clicked.push_back(&tile); }
};

TEST_F(PreciseAnglesDisplayViewTest, TilesCarryTheirSetAndReportClicks) {
    const std::vector<std::vector<double>> expected = {{0, 90},         {45, -45},      {0, 90, 45, -45}, {0, 90, 30, -30},
                                                       {0, 90, 60, -60}, {0, 90, 15, -15}, {0, 90, 75, -75}};
    std::vector<std::shared_ptr<GridRulersViewDefault>> tiles = {
        place<GridRulersViewDefault1>(Rect{10, 10, 38, 38}),  place<GridRulersViewDefault2>(Rect{52, 10, 38, 38}),
        place<GridRulersViewDefault3>(Rect{94, 10, 38, 38}),  place<GridRulersViewDefault4>(Rect{136, 10, 38, 38}),
        place<GridRulersViewDefault5>(Rect{178, 10, 38, 38}), place<GridRulersViewDefault6>(Rect{220, 10, 38, 38}),
        place<GridRulersViewDefault7>(Rect{262, 10, 38, 38})};
    TileRecorder recorder;
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const auto& angles = tiles[t]->angles;
        ASSERT_EQ(angles.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            if (i < expected[t].size()) {
                EXPECT_EQ(angles[i]->state, S::Enabled);
                EXPECT_EQ(angles[i]->theta, expected[t][i]);
            } else {
                EXPECT_EQ(angles[i]->state, S::None);
                EXPECT_FALSE(angles[i]->theta);
            }
        }
        EXPECT_DOUBLE_EQ(tiles[t]->lineWidth, GridRulersViewDefault::kDefaultLineWidth);
        tiles[t]->delegate = &recorder;
    }
    test::click(*tiles[2], test::centerOf(*tiles[2]));
    ASSERT_EQ(recorder.clicked.size(), 1u);
    EXPECT_EQ(recorder.clicked[0], tiles[2].get());
    EXPECT_EQ(recorder.clicked[0]->angles[2]->theta, 45.0) << "the tile's own set is unchanged";
}

}  // namespace
}  // namespace nw
