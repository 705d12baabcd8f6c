// The keyboard steering the guides on a real desktop: while another program has the keyboard, keys
// held through XTEST reach the program (nothing is grabbed: that program gets them too) and
// change what the simulated pen does to the frame through its handle, read back from the stored
// frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e/support/DesktopTest.h"
#include "overlay/GuideRules.h"

namespace nw::e2e {
namespace {

constexpr QRgb kCanvasColour = qRgb(0x66, 0x66, 0x99);
// The frame (display coordinates, 3:2) and the pen's stroke from its bottom-right corner (that
// corner's handle) to the right and down, by 120 x 60 (free, that would make it 420 x 260).
const QRect kFrame(200, 200, 300, 200);
constexpr int kStrokeFromX = 500, kStrokeFromY = 400, kStrokeToX = 620, kStrokeToY = 460;

struct StoredFrame {
    double x = 0, y = 0, width = 0, height = 0;
};

struct Case {
    const char* name;
    const char* keys;   // held through the stroke ("" for none)
    const char* typed;  // what the other program records of them
    void (*check)(const StoredFrame&);
};

// Starts the program with the simulated pen waiting to draw one stroke (display coordinates), the
// panel clear on the right, another program in front with the keyboard; then holds the keys there
// (it receives them: nothing is grabbed), lets the pen draw and quits the program, whose stored
// defaults the case then reads.
class PenWithKeysHeld : public DesktopTest {
protected:
    NibwiseProcess& start(QLine stroke, const std::function<void(platform::UserDefaults&)>& defaults) {
        startDesktop({.compositor = false});
        other_ = &startOtherProgram("Canvas", kCanvasColour, QRect(100, 100, 700, 500));
        trigger_ = (session().folder() / "pen-stroke").string();
        NibwiseOptions options = withDefaults([defaults](platform::UserDefaults& d) {
            d.setBool("powerEnabled", true);
            d.setDouble("v4PanelPositionX", 1000);
            d.setDouble("v4PanelPositionY", 20);
            defaults(d);
        });
        char text[64];
        std::snprintf(text, sizeof text, "%d,%d,%d,%d,", stroke.x1(), stroke.y1(), stroke.x2(), stroke.y2());
        options.arguments = {"--input=simulated:stroke=" + std::string(text) + trigger_};
        return startNibwise(options);
    }

    // `shows`, when given, is what the screen shows once the pen drew (waited for; the last look is
    // kept in after_).
    void drawWithKeysHeld(const char* keys, const char* typed, const std::function<bool(const QImage&)>& shows = {}) {
        ASSERT_TRUE(other_ && other_->started());
        x().activate(other_->window());
        ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other_->window(); }));
        if (*keys) {
            x().holdKeys(keys, true);
            ASSERT_TRUE(x().waitUntil([&] { return other_->typedText() == typed; }, 5s))
                << "the other program got \"" << other_->typedText() << "\"";
        }
        std::FILE* file = std::fopen(trigger_.c_str(), "w");
        ASSERT_TRUE(file);
        std::fclose(file);
        const bool drawn = x().waitUntil([&] { return std::filesystem::exists(trigger_ + ".done"); }, 10s);
        if (*keys) x().holdKeys(keys, false);
        ASSERT_TRUE(drawn) << "the pen did not draw";
        after_ = shows ? waitForScreen(shows, 10s, "after") : screenshot("after");
        ASSERT_TRUE(nibwise().quit());
    }

    OtherProgram* other_ = nullptr;
    std::string trigger_;
    QImage after_;
};

const Case kCases[] = {
    {"NoKey", "", "",
     [](const StoredFrame& f) {
         EXPECT_EQ(f.x, kFrame.x());
         EXPECT_EQ(f.y, kFrame.y());
         EXPECT_GT(f.width, kFrame.width() + 30) << "the corner followed the pen";
         EXPECT_GT(f.height, kFrame.height() + 15);
         EXPECT_GT(f.width / f.height, 1.55) << f.width << " x " << f.height << ": free, the corner goes where the pen goes";
     }},
    {"ShiftKeepsTheAspect", "shift", "<Shift_L>",
     [](const StoredFrame& f) {
         EXPECT_EQ(f.x, kFrame.x());
         EXPECT_EQ(f.y, kFrame.y());
         EXPECT_GT(f.height, kFrame.height() + 15) << "the corner followed the pen";
         EXPECT_NEAR(f.width / f.height, double(kFrame.width()) / kFrame.height(), 0.01)
             << f.width << " x " << f.height << ": Shift keeps the frame's aspect";
     }},
    {"SpaceMovesTheFrame", "space", " ",
     [](const StoredFrame& f) {
         EXPECT_EQ(f.width, kFrame.width()) << "the space bar turns the grip into a move";
         EXPECT_EQ(f.height, kFrame.height());
         EXPECT_GT(f.x, kFrame.x() + 30) << "the frame followed the pen to the right";
         EXPECT_GT(f.y, kFrame.y() + 15) << "and down";
     }},
};

class GuideKeys : public PenWithKeysHeld, public ::testing::WithParamInterface<Case> {};

TEST_P(GuideKeys, TheFramesCornerDraggedByThePenWithKeysHeldInAnotherProgram) {
    const Case& c = GetParam();
    start(QLine(kStrokeFromX, kStrokeFromY, kStrokeToX, kStrokeToY), [](platform::UserDefaults& d) {
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", kFrame.x());
        d.setDouble("frameBoundsOriginY", kFrame.y());
        d.setDouble("frameBoundsWidth", kFrame.width());
        d.setDouble("frameBoundsHeight", kFrame.height());
    });
    // The frame is drawn over the other program: the overlay and its guides are up.
    const QRect rightEdge(kFrame.right() - 3, kFrame.top() + 40, 8, kFrame.height() - 80);
    waitForScreen([&](const QImage& s) { return image::ink(s, rightEdge, kCanvasColour) > 20; }, 10s, "frame");

    drawWithKeysHeld(c.keys, c.typed);
    if (HasFatalFailure()) return;
    auto& stored = nibwise().storedDefaults();
    c.check({stored.doubleForKey("frameBoundsOriginX"), stored.doubleForKey("frameBoundsOriginY"),
             stored.doubleForKey("frameBoundsWidth"), stored.doubleForKey("frameBoundsHeight")});
}

INSTANTIATE_TEST_SUITE_P(Desktop, GuideKeys, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The one-point perspective's vanishing point (at the screen's centre until moved) dragged by the
// pen 78 pixels to the right: it follows the pen; with Shift held it moves twice the pen's drag
// movements (38 drags of 2 pixels: the press and the lift at the ends move nothing).
struct PointCase {
    const char* name;
    const char* keys;
    const char* typed;
    double expectedX;  // overlay view coordinates
    double tolerance;
    const char* layout = nullptr;  // set before the keys are held (setxkbmap's arguments)
};

class VanishingPointKeys : public PenWithKeysHeld, public ::testing::WithParamInterface<PointCase> {};

TEST_P(VanishingPointKeys, TheOnePointVanishingPointDraggedByThePen) {
    const PointCase& c = GetParam();
    // From the centre of the 1280 x 800 screen, 2 pixels per report.
    start(QLine(640, 400, 718, 400), [](platform::UserDefaults& d) {
        d.setBool("perspectiveToggle", true);
        d.setInteger("perspectiveToolType", 1);  // one point
    });
    // The point drawn over the other program (without helper lines no rays are drawn).
    const QRect centre(630, 390, 20, 20);
    ASSERT_TRUE(image::ink(waitForScreen([&](const QImage& s) { return image::ink(s, centre, kCanvasColour) > 10; },
                                         10s, "point"),
                           centre, kCanvasColour) > 10)
        << "the vanishing point is not drawn";
    if (c.layout) {
        ASSERT_EQ(std::system(("setxkbmap -display " + session().display() + " " + c.layout).c_str()), 0);
    }

    drawWithKeysHeld(c.keys, c.typed);
    if (HasFatalFailure()) return;
    const auto points = guides::storedRulerPoints(nibwise().storedDefaults(), "perspectiveOnePointData");
    ASSERT_TRUE(points && points->size() == 1 && points->front()) << "no vanishing point stored";
    EXPECT_NEAR(points->front()->position.x, c.expectedX, c.tolerance);
    EXPECT_NEAR(points->front()->position.y, 400, 2);
}

INSTANTIATE_TEST_SUITE_P(Desktop, VanishingPointKeys,
                         ::testing::Values(PointCase{"NoKey", "", "", 718, 6},
                                           PointCase{"ShiftMovesItTwiceAsFar", "shift", "<Shift_L>", 640 + 2 * 2 * 38, 2},
                                           // With Alt and Super swapped the key in Super's place
                                           // is Alt: the point follows the pen (it went four
                                           // times as far, the key taken for Super by its place).
                                           PointCase{"TheSuperKeyMadeAltLeavesTheMoveAsIs", "#133", "<Alt_L>", 718, 6,
                                                     "us -option altwin:swap_alt_win"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pen over a one-point perspective with its rays shown: a stroke beside the point leaves the
// rays where they are; a stroke from the point moves it, and the rays are drawn from where the pen
// let it go (the drawing is recorded again only for a press or release that changes the point).
class PenOnThePerspective : public PenWithKeysHeld {
protected:
    // Rows of the 5 pixel wide column above a point (200 rows up to 40 above it) crossed by a ray.
    static int raysAbove(const QImage& shot, int x, int y) {
        int rows = 0;
        for (int row = y - 240; row < y - 40; ++row) rows += image::ink(shot, QRect(x - 2, row, 5, 1), kCanvasColour, 3) > 0;
        return rows;
    }
    void drawAndExpectRaysAt(QLine stroke, QPoint rays) {
        start(stroke, [](platform::UserDefaults& d) {
            d.setBool("perspectiveToggle", true);
            d.setInteger("perspectiveToolType", 1);  // one point, at the centre of the 1280 x 800 screen
            d.setBool("showHelperLines", true);
            d.setInteger("perspectiveRayAmount", 16);
        });
        // 16 rays 22.5 degrees apart: one runs straight up from the point, and the column above
        // another place is crossed by a few rays for a few rows only.
        const QImage before = waitForScreen([&](const QImage& s) { return raysAbove(s, 640, 400) > 150; }, 10s, "rays");
        ASSERT_GT(raysAbove(before, 640, 400), 150) << "no ray up from the point";
        const QPoint away = rays == QPoint(640, 400) ? QPoint(718, 400) : QPoint(640, 400);
        const auto shows = [&](const QImage& s) { return raysAbove(s, rays.x(), rays.y()) > 150 && raysAbove(s, away.x(), away.y()) < 60; };
        drawWithKeysHeld("", "", shows);
        if (HasFatalFailure()) return;
        const QImage& after = after_;
        EXPECT_TRUE(shows(after)) << "rows with a ray above " << rays.x() << ": " << raysAbove(after, rays.x(), rays.y())
                                  << ", above " << away.x() << ": " << raysAbove(after, away.x(), away.y());
    }
};

TEST_F(PenOnThePerspective, AStrokeBesideThePointLeavesItsRaysWhereTheyAre) {
    drawAndExpectRaysAt(QLine(300, 600, 420, 640), QPoint(640, 400));
}

TEST_F(PenOnThePerspective, AStrokeFromThePointMovesItAndItsRays) {
    drawAndExpectRaysAt(QLine(640, 400, 718, 400), QPoint(718, 400));
}

}  // namespace
}  // namespace nw::e2e
