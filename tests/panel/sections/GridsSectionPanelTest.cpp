// The Frame and Grid section inside the floating panel: when the panel builds it, and how it looks
// (grids-section.png, the section expanded with both cards; grids-grid-card.png, the grid card
// enlarged), written into the build folder.
#include <gtest/gtest.h>

#include <QImage>

#include "panel/main/PanelSectionViews.h"
#include "panel/main/SectionListModel.h"
#include "panel/sections/GridsSectionView.h"
#include "support/ContrastCheck.h"
#include "support/UIActions.h"
#include "panel/support/PanelFixture.h"

namespace nw {
namespace {

using S = FeatureSection;

class GridsSectionPanelTest : public test::PanelFixture {
protected:
    GridsSectionPanelTest() { GridsSectionView::registerWithPanel(); }
    ~GridsSectionPanelTest() override { PanelSectionViews::setBuilder(S::grids, {}); }

    // The section alone in the panel, expanded, with both its cards and every kind of row.
    void showBothCards() {
        settings->setPowerEnabled(true);
        settings->setV4ExpandedSectionsRaw({"grids"});
        for (const char* name : {"presets", "recordingPlayback", "smoothing", "pressureMapping", "modulation", "rulers",
                                 "perspective"})
            section_list::setSectionVisibleValue(*settings, *featureSectionFromRawValue(name), false);
        settings->setFrameEnabled(true);
        settings->setGridEnabled(true);
        settings->setFramePaddingMode(1);
        settings->setFramePaddingLeft(20);
        settings->setFrameGuideType(7);
        settings->setFrameGuideSubVariant(2);
        settings->setFrameGuideRotation(90);
        settings->setFrameShowRulers(true);
        settings->setGridSize(32);
        settings->setSubGridDivisions(2);
        settings->setGridStyle(1);
        settings->setGridSnapEnabled(true);
        make();
        settle();
    }
    GridsSectionView* section() { return dynamic_cast<GridsSectionView*>(panel().sectionContentWidget(S::grids)); }
};

TEST_F(GridsSectionPanelTest, ACollapsedSectionShowsItsContentWhileAGuideIsOn) {
    settings->setPowerEnabled(true);
    settings->setV4ExpandedSectionsRaw({});
    make();
    struct Case {
        bool frame, grid;
        bool content;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        settings->setFrameEnabled(c.frame);
        settings->setGridEnabled(c.grid);
        settle();
        ASSERT_EQ(section() != nullptr, c.content) << c.frame << c.grid;
        if (section()) {
            EXPECT_FALSE(section()->isExpanded());
        }
    }
    settings->setV4ExpandedSectionsRaw({"grids"});
    settings->setGridEnabled(false);
    settle();
    ASSERT_NE(section(), nullptr);
    EXPECT_TRUE(section()->isExpanded());
}

TEST_F(GridsSectionPanelTest, ScreenshotOfTheExpandedSection) {
    showBothCards();
    GridsSectionView* view = section();
    ASSERT_NE(view, nullptr);
    const QImage panelImage = window().grabImage(2.0);
    EXPECT_TRUE(panelImage.save(QString(NW_BINARY_DIR) + "/grids-section.png"));
    QWidget* grid = view->findChild<QWidget*>("gridCard");
    ASSERT_NE(grid, nullptr);
    const QImage card = grid->grab().toImage().scaled(grid->width() * 3, grid->height() * 3);
    EXPECT_TRUE(card.save(QString(NW_BINARY_DIR) + "/grids-grid-card.png"));
    EXPECT_GT(view->height(), 250);
}

// Every text and glyph of both cards reads at the screen's own size, in the appearance the panel
// was built in and after a switch each way while it is shown: nothing keeps the colours of the
// appearance it was built in (the fields' box glyphs among them).
TEST_F(GridsSectionPanelTest, BothCardsReadInEitherAppearanceAndAfterASwitchEachWay) {
    for (bool startDark : {false, true}) {
        SCOPED_TRACE(startDark ? "started dark" : "started light");
        platform::Color::setDarkAppearance(startDark);
        showBothCards();
        ASSERT_NE(section(), nullptr);
        const std::string name = std::string("grids-readable-") + (startDark ? "dark" : "light");
        for (const auto& [dark, label] : {std::pair{startDark, ""}, std::pair{!startDark, "-switched"},
                                          std::pair{startDark, "-switched-back"}}) {
            platform::Color::setDarkAppearance(dark);
            settle();
            const auto picture = test::readWindow(window());
            test::writeScreenshot(picture.image, name + label);
            EXPECT_TRUE(test::isReadable(picture)) << name << label;
            EXPECT_NE(test::findReading(picture, "BoxGlyph."), nullptr) << name << label;
        }
        controller.reset();
        settle();
    }
    platform::Color::setDarkAppearance(std::nullopt);
}

}  // namespace
}  // namespace nw
