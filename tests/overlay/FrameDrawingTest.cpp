// Drawing the frame and the grid lattice into the overlay: where the padding and the guide go, the
// highlighted grip, the ruler ticks and labels, and what a real draw pass of the overlay view puts
// on screen (checked on its pixels), with a screenshot of frame, guide and dotted grid.
#include "overlay/FrameDrawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "overlay/FrameInteraction.h"
#include "overlay/GridLattice.h"
#include "overlay/OverlayView.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::FakeScreen;
using platform::FakeScreens;
using platform::Point;
using platform::Rect;

TEST(FrameDrawing, TheGripInUseOrElseTheHoveredOneIsHighlighted) {
    using M = FrameInteractionMode;
    struct Case {
        FrameInteractionMode mode;
        FrameZone hover, expected;
    };
    const Case cases[] = {
        {M::resizing(HandlePosition::topLeft), FrameZone::none, FrameZone::cornerTL},
        {M::resizing(HandlePosition::topCenter), FrameZone::cornerBR, FrameZone::none},
        {M::resizing(HandlePosition::topRight), FrameZone::none, FrameZone::cornerTR},
        {M::resizing(HandlePosition::middleLeft), FrameZone::none, FrameZone::edgeLeft},
        {M::resizing(HandlePosition::middleRight), FrameZone::none, FrameZone::edgeRight},
        {M::resizing(HandlePosition::bottomLeft), FrameZone::none, FrameZone::cornerBL},
        {M::resizing(HandlePosition::bottomCenter), FrameZone::none, FrameZone::edgeBottom},
        {M::resizing(HandlePosition::bottomRight), FrameZone::cornerTL, FrameZone::cornerBR},
        {M::moving, FrameZone::edgeLeft, FrameZone::move},
        {M::none, FrameZone::edgeLeft, FrameZone::edgeLeft},
        {M::drawing, FrameZone::cornerTR, FrameZone::cornerTR},
    };
    for (const auto& c : cases) EXPECT_EQ(highlightedFrameZone(c.mode, c.hover), c.expected);
}

TEST(FrameDrawing, RulersTickEveryTenPointsAndLabelEveryFifty) {
    const auto labels = [](const std::vector<RulerTick>& ticks, bool top) {
        std::vector<std::string> out;
        for (const auto& t : ticks)
            if ((t.from.x != t.to.x) != top && t.label) out.push_back(*t.label);
        return out;
    };
    const Rect r{100, 300, 250, 95};
    const auto ticks = pixelRulerTicks(r);
    EXPECT_EQ(labels(ticks, true), (std::vector<std::string>{"0", "50", "100", "150", "200", "250"}));
    EXPECT_EQ(labels(ticks, false), (std::vector<std::string>{"0", "50"}));
    ASSERT_EQ(ticks.size(), 26u + 10u);
    // Top ruler: up from the top edge, 8 pt for a major tick, label at (x + 2, maxY + 9).
    EXPECT_EQ(ticks[0].from, (Point{100, 395}));
    EXPECT_EQ(ticks[0].to, (Point{100, 403}));
    EXPECT_EQ(ticks[0].labelOrigin, (Point{102, 404}));
    EXPECT_EQ(ticks[1].to, (Point{110, 399}));
    // Left ruler: counted down from the top edge, the last tick at 90.
    EXPECT_EQ(ticks[26].from, (Point{100, 395}));
    EXPECT_EQ(ticks[26].labelOrigin, (Point{72, 396}));
    EXPECT_EQ(ticks[31].to, (Point{92, 345}));
    EXPECT_EQ(ticks.back().from, (Point{100, 305}));
    // A frame on a fractional point keeps a label every 50 pt.
    EXPECT_EQ(labels(pixelRulerTicks({100.3, 300, 250, 95}), true),
              (std::vector<std::string>{"0", "50", "100", "150", "200", "250"}));
}

TEST(FrameDrawing, RulersOfAFrameFarLargerThanTheScreenKeepToWhatShows) {
    // A stored frame can be any size: its rulers are worked out for the visible area only, with
    // the same ticks and labels there as for the whole frame.
    const Rect screen{0, 0, 800, 600};
    const Rect normal{100, 300, 250, 95};
    const auto all = pixelRulerTicks(normal);
    const auto shown = pixelRulerTicks(normal, screen);
    ASSERT_EQ(shown.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(shown[i].from, all[i].from);
        EXPECT_EQ(shown[i].label, all[i].label);
    }

    // Top-left corner at (-5e11, 500) in view space, 1e12 wide and high.
    const Rect huge{-5e11, 500 - 1e12, 1e12, 1e12};
    const auto ticks = pixelRulerTicks(huge, screen);
    EXPECT_LT(ticks.size(), 200u);
    std::vector<std::string> topLabels;
    for (const auto& t : ticks)
        if (t.from.x == t.to.x && t.label && t.from.x >= 0 && t.from.x <= 800) topLabels.push_back(*t.label);
    ASSERT_FALSE(topLabels.empty());
    EXPECT_EQ(topLabels.front(), "500000000000");
    for (const auto& t : ticks) {
        if (t.from.y == 500 && t.to.x == t.from.x) {
            EXPECT_GE(t.from.x, -40);
            EXPECT_LE(t.from.x, 810);
        }
    }
}

// An 800 x 600 screen; the frame at (150, 120) 480 x 300 in display space, which is x 150 ... 630,
// y 180 ... 480 in view space.
class FrameRenderTest : public ::testing::Test {
protected:
    FrameRenderTest() {
        test::ensureQtApplication();
        FakeScreens::install({FakeScreen{{0, 0, 800, 600}, {0, 0, 800, 575}, 1, "Main"}});
        view = std::make_shared<OverlayView>(Rect{0, 0, 800, 600});
        view->setSettings(&store);
        view->setPrimaryScreen(platform::Screen::screens().front());
        view->setActiveScreen(platform::Screen::screens().front());
        view->setFrame({0, 0, 800, 600});
        store.setPowerEnabled(true);
        store.setFrameEnabled(true);
        store.setFrameBoundsOrigin({150, 120});
        store.setFrameBoundsSize({480, 300});
        store.setFrameAlpha(1.0);
    }
    ~FrameRenderTest() override {
        view.reset();
        FakeScreens::uninstall();
    }

    // Alpha of the pixel covering the view point (x, y): rows run down from the top.
    int alphaAt(const QImage& image, double x, double y) const {
        return qAlpha(image.pixel(static_cast<int>(x), static_cast<int>(600 - y)));
    }
    // Rows with colour along the two pixel columns that a thin line at x touches, between two view
    // heights.
    int coveredInColumn(const QImage& image, double x, double fromY, double toY) const {
        int n = 0;
        for (double y = fromY; y < toY; y += 1) n += alphaAt(image, x, y) > 0 || alphaAt(image, x - 1, y) > 0 ? 1 : 0;
        return n;
    }

    test::TempDefaults defaults;
    SettingsStore store;
    std::shared_ptr<OverlayView> view;
};

TEST_F(FrameRenderTest, LayoutPutsTheGuideInThePaddingOrInTheFrame) {
    const FrameLayout plain = frameLayout(*view);
    EXPECT_EQ(plain.outline, (Rect{150, 180, 480, 300}));
    EXPECT_FALSE(plain.padded);
    EXPECT_EQ(plain.guideArea, plain.outline);

    store.setFramePaddingLeft(0.5);
    const FrameLayout half = frameLayout(*view);
    EXPECT_EQ(half.padded, (Rect{150.5, 180, 479.5, 300}));
    EXPECT_EQ(half.guideArea, half.padded);

    store.setFramePaddingTop(20);
    store.setFramePaddingBottom(30);
    EXPECT_EQ(frameLayout(*view).padded, (Rect{150.5, 210, 479.5, 250}));
}

TEST_F(FrameRenderTest, TheFrameShowsOnlyWithPowerAndFrameOnAndNoDrawArmed) {
    struct Case {
        bool power, frame, pending, drawn;
    };
    const Case cases[] = {{true, true, false, true}, {false, true, false, false}, {true, false, false, false},
                          {true, true, true, false}};
    for (const auto& c : cases) {
        store.setPowerEnabled(c.power);
        store.setFrameEnabled(c.frame);
        view->frameDrawPending = c.pending;
        const QImage image = view->grabImage();
        EXPECT_EQ(alphaAt(image, 150, 330) > 0 || alphaAt(image, 149, 330) > 0, c.drawn) << c.power << c.frame;
    }
}

TEST_F(FrameRenderTest, AFrameFarLargerThanTheScreenDrawsItsRulersGuideAndGridAtOnce) {
    store.setFrameShowRulers(true);
    store.setFrameGuideType(13);  // isometric: its number of lines grows with the frame's proportions
    store.setGridEnabled(true);
    store.setGridSize(1);
    store.setSubGridDivisions(2);
    // The largest frame the store keeps, some 40 screens wide.
    store.setFrameBoundsOrigin({-16000, 100});
    store.setFrameBoundsSize({SettingsStore::maximumFrameSide, 50});
    const QImage image = view->grabImage();
    // The top edge at view y 500 with the ruler's ticks above it (a major one at x 400).
    EXPECT_GT(alphaAt(image, 400, 503) + alphaAt(image, 399, 503), 0);
}

TEST_F(FrameRenderTest, TheGripInUseIsDrawnThicker) {
    // The bottom-right bracket's arm along y 180: 2 pt reaches y 181, 3 pt half into the next row.
    const QImage idle = view->grabImage();
    view->frameInteractionMode = FrameInteractionMode::resizing(HandlePosition::bottomRight);
    const QImage resizing = view->grabImage();
    EXPECT_EQ(alphaAt(idle, 624, 181.5), 0);
    EXPECT_GT(alphaAt(resizing, 624, 181.5), 0);
    // The move tab grows by 1.5 pt while moving.
    EXPECT_EQ(alphaAt(idle, 390, 488.2), 0);
    view->frameInteractionMode = FrameInteractionMode::moving;
    EXPECT_GT(alphaAt(view->grabImage(), 390, 488.2), 0);
}

TEST_F(FrameRenderTest, TheGuideFollowsThePadding) {
    store.setFrameGuideType(1);  // centre cross
    EXPECT_GT(coveredInColumn(view->grabImage(), 390, 200, 460), 200);
    store.setFramePaddingLeft(100);  // the centre moves 50 pt right
    const QImage padded = view->grabImage();
    EXPECT_LE(coveredInColumn(padded, 390, 200, 460), 2);  // where the horizontal arm crosses
    EXPECT_GT(coveredInColumn(padded, 440, 200, 460), 200);
}

TEST_F(FrameRenderTest, TheLatticeIsDrawnWhereItsLinesAreSolidOrDottedAndTheSubGridAtHalfOpacity) {
    store.setFrameEnabled(false);  // the lattice shows without the frame
    store.setGridEnabled(true);
    store.setFrameBoundsOrigin({150.5, 120});  // lines on half points fill whole pixel columns
    store.setGridSize(40);
    store.setGridOpacity(1.0);
    store.setSubGridDivisions(2);
    const QImage solid = view->grabImage();
    // Major lines at 150.5 + 40 k, sub-lines halfway; nothing in between (y 310 is between rows).
    EXPECT_EQ(alphaAt(solid, 190, 310), 255);
    EXPECT_NEAR(alphaAt(solid, 210, 310), 128, 2);
    EXPECT_EQ(alphaAt(solid, 200, 310), 0);
    EXPECT_EQ(alphaAt(solid, 100, 310), 0);  // clipped to the inner rectangle

    // Dotted: a quarter of the column. Twelve columns of 40 and one row keep crossings out.
    store.setSubGridDivisions(1);
    store.setGridSizeMode(1);
    store.setGridDivisionsX(12);
    store.setGridDivisionsY(1);
    const int solidRun = coveredInColumn(view->grabImage(), 191, 200, 460);
    store.setGridStyle(1);
    const int dottedRun = coveredInColumn(view->grabImage(), 191, 200, 460);
    EXPECT_EQ(solidRun, 260);
    EXPECT_NEAR(dottedRun, solidRun / 4, 6);

    // Paddings that leave no inner rectangle draw nothing; an armed draw hides the lattice.
    store.setGridStyle(0);
    view->frameDrawPending = true;
    EXPECT_EQ(coveredInColumn(view->grabImage(), 190, 200, 460), 0);
}

TEST_F(FrameRenderTest, ScreenshotOfFrameGuideAndDottedGrid) {
    store.setFramePaddingLeft(24);
    store.setFramePaddingRight(24);
    store.setFramePaddingTop(24);
    store.setFramePaddingBottom(24);
    store.setFrameGuideType(8);  // golden spiral
    store.setFrameShowRulers(true);
    store.setFrameAlpha(0.9);
    store.setGridEnabled(true);
    store.setGridStyle(1);
    store.setGridSize(36);
    store.setSubGridDivisions(2);
    store.setGridOpacity(0.6);
    view->frameHoverZone = FrameZone::cornerBR;
    const QImage overlay = view->grabImage();

    QImage shot(overlay.size(), QImage::Format_ARGB32);
    shot.fill(QColor(38, 40, 46));
    QPainter painter(&shot);
    painter.drawImage(0, 0, overlay);
    painter.end();
    const QString path = QStringLiteral(NW_BINARY_DIR) + QStringLiteral("/overlay-frame-guides.png");
    ASSERT_TRUE(shot.save(path));
    // The spiral's first arc starts in the bottom-left corner of the padded rectangle.
    EXPECT_GT(alphaAt(overlay, 175, 205), 0);
}

}  // namespace
}  // namespace nw
