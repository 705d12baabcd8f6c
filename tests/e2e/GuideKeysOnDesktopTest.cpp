// The keyboard steering the guides on a real desktop: while another program has the keyboard, keys
// held through XTEST reach the program (nothing is grabbed: that program gets them too) and
// change what the simulated pen does to the frame through its handle, read back from the stored
// frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/support/DesktopTest.h"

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
    const char* keys;  // held through the stroke ("" for none)
    const char* typed;  // what the other program records of them
    void (*check)(const StoredFrame&);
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

class GuideKeys : public DesktopTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GuideKeys, TheFramesCornerDraggedByThePenWithKeysHeldInAnotherProgram) {
    const Case& c = GetParam();
    startDesktop({.compositor = false});
    auto& other = startOtherProgram("Canvas", kCanvasColour, QRect(100, 100, 700, 500));
    ASSERT_TRUE(other.started());

    const std::string trigger = (session().folder() / "pen-stroke").string();
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", kFrame.x());
        d.setDouble("frameBoundsOriginY", kFrame.y());
        d.setDouble("frameBoundsWidth", kFrame.width());
        d.setDouble("frameBoundsHeight", kFrame.height());
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
    });
    char stroke[64];
    std::snprintf(stroke, sizeof stroke, "%d,%d,%d,%d,", kStrokeFromX, kStrokeFromY, kStrokeToX, kStrokeToY);
    options.arguments = {"--input=simulated:stroke=" + std::string(stroke) + trigger};
    auto& nw = startNibwise(options);

    // The frame is drawn over the other program: the overlay and its guides are up.
    const QRect rightEdge(kFrame.right() - 3, kFrame.top() + 40, 8, kFrame.height() - 80);
    waitForScreen([&](const QImage& s) { return image::ink(s, rightEdge, kCanvasColour) > 20; }, 10s, "frame");

    // The other program has the keyboard; the keys are held there and it receives them.
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }));
    if (*c.keys) {
        x().holdKeys(c.keys, true);
        ASSERT_TRUE(x().waitUntil([&] { return other.typedText() == c.typed; }, 5s))
            << "the other program got \"" << other.typedText() << "\"";
    }

    // The pen draws its stroke, from the handle.
    std::FILE* file = std::fopen(trigger.c_str(), "w");
    ASSERT_TRUE(file);
    std::fclose(file);
    const bool drawn = x().waitUntil([&] { return std::filesystem::exists(trigger + ".done"); }, 10s);
    if (*c.keys) x().holdKeys(c.keys, false);
    ASSERT_TRUE(drawn) << "the pen did not draw";
    screenshot("after");

    ASSERT_TRUE(nw.quit());
    auto& stored = nw.storedDefaults();
    const StoredFrame frame{stored.doubleForKey("frameBoundsOriginX"), stored.doubleForKey("frameBoundsOriginY"),
                            stored.doubleForKey("frameBoundsWidth"), stored.doubleForKey("frameBoundsHeight")};
    c.check(frame);
}

INSTANTIATE_TEST_SUITE_P(Desktop, GuideKeys, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
