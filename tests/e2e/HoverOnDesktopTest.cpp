// The pointer's hover reaches the guides on the running program, read off the root window: a
// vanishing point under the mouse or the hovering pen is marked (its dot grows), also when the mouse
// comes right after a stroke of the pen, and one taken up by a click of the mouse shows its rays
// (helper lines off) and follows the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

// The one-point perspective's point, on the screen (1280 x 800; the view's y runs up).
constexpr QPoint kPoint(600, 400);

// Pixels of `region` that are not the desktop's colour.
int inkIn(const QImage& shot, const QRect& region) {
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            if (!shot.rect().contains(x, y)) continue;
            const QRgb p = shot.pixel(x, y);
            n += std::max({std::abs(qRed(p) - qRed(kDesktopColour)), std::abs(qGreen(p) - qGreen(kDesktopColour)),
                           std::abs(qBlue(p) - qBlue(kDesktopColour))}) > 6;
        }
    return n;
}

// Who hovers the point: the simulated pen, the mouse, or the mouse moved at once after a stroke of
// the pen elsewhere (the pen's own moves show late on the desktop, so the mouse's first moves come
// while the program still sets the desktop's pointer aside).
enum class Hand { pen, mouse, mouseRightAfterThePen };

struct Case {
    const char* name;
    Hand hand;
    bool compositor;
};

class Hover : public DesktopTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Hover, MarksTheVanishingPointUnderThePointer) {
    startDesktop({.compositor = GetParam().compositor});
    const std::string trigger = (session().folder() / "pen-hover").string();
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        auto point = std::make_shared<RulerPoint>();
        point->position = {double(kPoint.x()), 800.0 - kPoint.y()};
        point->state = RulerPoint::State::Locked;
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", false);
        d.setBool("gridEnabled", false);
        d.setBool("showHelperLines", false);
        d.setBool("perspectiveToggle", true);
        d.setInteger("perspectiveToolType", 1);
        d.set("perspectiveOnePointData", archiveSetting(RulerPointList{point}));
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
    });
    const Hand hand = GetParam().hand;
    if (hand == Hand::pen)
        options.arguments = {"--input=simulated:hover=300,600," + std::to_string(kPoint.x()) + "," +
                             std::to_string(kPoint.y()) + "," + trigger};
    if (hand == Hand::mouseRightAfterThePen) options.arguments = {"--input=simulated:stroke=200,650,400,700," + trigger};
    const auto penMoves = [&] {
        std::FILE* file = std::fopen(trigger.c_str(), "w");
        if (!file) return false;
        std::fclose(file);
        return x().waitUntil([&] { return std::filesystem::exists(trigger + ".done"); }, 10s);
    };
    auto& nw = startNibwise(options);
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();

    // The point, settled, away from the pointer.
    const QRect aroundPoint(kPoint - QPoint(12, 12), QSize(25, 25));
    x().movePointer({300, 600});
    x().movePointer({302, 601});
    const QImage away =
        waitForStillScreen(aroundPoint, 300ms, 10s, "away", [&](const QImage& s) { return inkIn(s, aroundPoint) > 5; });
    const int settled = inkIn(away, aroundPoint);
    ASSERT_GT(settled, 5) << "the vanishing point does not show";
    // (The bottom-left corner holds the dot of a stroke's start, none drawn yet.)
    EXPECT_EQ(inkIn(away, QRect(0, 0, 900, 790)) - settled, 0) << "rays show though the point is settled";

    // Over the point, its dot grows.
    if (hand == Hand::pen) {
        ASSERT_TRUE(penMoves()) << "the pen did not hover";
    } else {
        if (hand == Hand::mouseRightAfterThePen) {
            ASSERT_TRUE(penMoves()) << "the pen did not draw";
        }
        x().movePointer(kPoint + QPoint(2, 1));
        x().movePointer(kPoint);
    }
    const auto marked = [&](const QImage& s) { return inkIn(s, aroundPoint) > settled + 10; };
    const QImage over = waitForScreen(marked, 10s, "over");
    EXPECT_TRUE(marked(over)) << "the hovered point looks as before: " << inkIn(over, aroundPoint) << " pixels against "
                              << settled;
    if (hand != Hand::mouse) {
        EXPECT_TRUE(nw.quit()) << nw.log();
        return;
    }

    // Taken up by a click, the point shows its rays and follows the pointer.
    x().click(kPoint);
    x().movePointer({700, 320});
    x().movePointer({720, 300});
    const QRect farFromIt(20, 600, 480, 190);  // the rays cross it, the point does not come near
    const auto rays = [&](const QImage& s) { return inkIn(s, farFromIt) > 100; };
    const QRect whereItWent(QPoint(720, 300) - QPoint(6, 6), QSize(13, 13));
    const auto followed = [&](const QImage& s) { return inkIn(s, whereItWent) > 20; };
    // (A screen drawn between the two moves shows the rays with the point at the first place.)
    const QImage carried = waitForScreen([&](const QImage& s) { return rays(s) && followed(s); }, 10s, "carried");
    EXPECT_TRUE(rays(carried)) << "the point taken up shows no rays";
    EXPECT_TRUE(followed(carried)) << "the point did not follow the pointer";
    x().click({720, 300});
    const auto stored = [&] {
        const auto data = nw.storedDefaults().dataForKey("perspectiveOnePointData");
        const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
        return points && !points->empty() && points->front() && points->front()->state == RulerPoint::State::Locked &&
               std::abs(points->front()->position.x - 720) < 2;
    };
    EXPECT_TRUE(x().waitUntil(stored, 10s)) << "the click did not put the point down";
    const auto noRays = [&](const QImage& s) { return inkIn(s, farFromIt) == 0; };
    EXPECT_TRUE(noRays(waitForScreen(noRays, 10s, "put-down"))) << "the rays stay after the point was put down";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(Desktop, Hover,
                         ::testing::Values(Case{"Mouse", Hand::mouse, false},
                                           Case{"MouseWithCompositor", Hand::mouse, true}, Case{"Pen", Hand::pen, false},
                                           Case{"PenWithCompositor", Hand::pen, true},
                                           Case{"MouseRightAfterThePen", Hand::mouseRightAfterThePen, false},
                                           Case{"MouseRightAfterThePenWithCompositor", Hand::mouseRightAfterThePen, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
