// The virtual-device model's status window as a user meets it: with "Use HID Virtual Device" on
// and no tablet to take over, the program says so in a small window centred near the top of the
// screen, which never takes the keyboard from the program in use, lets clicks through to the
// window below and goes by itself after its six seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

constexpr QRgb kStatusCanvasColour = qRgb(0x66, 0x99, 0x66);

using StatusWindowOnDesktop = DesktopTest;

TEST_F(StatusWindowOnDesktop, SaysThereIsNoTabletNearTheTopWithoutTakingTheKeyboardAndGoesBySixSecondsLater) {
    startDesktop({.compositor = false});
    const QSize screen = x().screenSize();
    auto& other = startOtherProgram("Canvas", kStatusCanvasColour, QRect(screen.width() / 2 - 300, 120, 600, 300));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("useHIDVirtualDevice", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 400);
    }));
    // Another program in use.
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }));
    // The status window: a window of the program's, centred, at the top, no wider than 340 points
    // and no narrower than 240.
    const auto status = waitForStatusWindow();
    ASSERT_TRUE(status) << nw.log();
    const auto shownAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(nw.logContains("[CoreHID] Proxy nicht gestartet: kein USB-Wacom-Pen-Interface (0 Interfaces geprobt)"))
        << nw.log();
    const QRect where = x().settledGeometry(status->id);
    // The text's frame of 240 to 340 points, within its card's margin (5) and the window's (4).
    EXPECT_GE(where.width(), 240 + 2 * 9) << "the text gets at least 240 points";
    EXPECT_LE(where.width(), 340 + 2 * 9) << "the text gets at most 340 points";
    EXPECT_NEAR(where.center().x(), screen.width() / 2.0, 1.0) << "centred on the screen";
    EXPECT_EQ(where.top(), 14) << "14 points below the top of the screen's visible area";

    // It shows its text and symbol: ink on its card.
    const QImage shown = waitForScreen(
        [&](const QImage& s) {
            return image::ink(s, where.adjusted(10, 10, -10, -10), s.pixel(where.topLeft() + QPoint(12, 12))) > 20;
        },
        5s, "shown");
    EXPECT_GT(image::ink(shown, where.adjusted(10, 10, -10, -10), shown.pixel(where.topLeft() + QPoint(12, 12))), 20)
        << "the status window shows no text";

    // It takes neither the keyboard nor the mouse: the other program keeps the keyboard, and the
    // window takes the pointer nowhere (a click there reaches the window below).
    EXPECT_EQ(x().activeWindow(), other.window()) << "the status window took the keyboard";
    EXPECT_TRUE(x().shape(status->id, XClient::ShapeKind::input)
                    .intersected(x().shape(status->id, XClient::ShapeKind::bounding))
                    .isEmpty())
        << "the status window takes the pointer";

    // It goes by itself: shown for six seconds, then faded out.
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(status->id); }, 12s)) << "the status window stays";
    const double shownFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - shownAt).count();
    EXPECT_GT(shownFor, 4.5) << "it went before its six seconds";
    EXPECT_LT(shownFor, 9.0) << "it stayed well beyond its six seconds";
    EXPECT_TRUE(nw.running());
}

// At a scale of 1.25 the window is found as before, its sizes in points: 240 to 340 points of
// text within the margins, 14 points below the top.
TEST_F(StatusWindowOnDesktop, IsFoundAtAFractionalScaleWithItsSizesInPoints) {
    startDesktop({.compositor = false});
    constexpr double kScale = 1.25;
    auto options = withDefaults([](platform::UserDefaults& d) {
        d.setBool("useHIDVirtualDevice", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 400);
    });
    options.environment["QT_SCALE_FACTOR"] = "1.25";
    auto& nw = startNibwise(options);
    const auto status = waitForStatusWindow();
    ASSERT_TRUE(status) << nw.log();
    const QRect where = x().settledGeometry(status->id);
    EXPECT_GE(where.width(), std::floor((240 + 2 * 9) * kScale)) << "the text gets at least 240 points";
    EXPECT_LE(where.width(), std::ceil((340 + 2 * 9) * kScale)) << "the text gets at most 340 points";
    EXPECT_NEAR(where.center().x(), x().screenSize().width() / 2.0, 1.0) << "centred on the screen";
    EXPECT_NEAR(where.top(), 14 * kScale, 1.0) << "14 points below the top of the screen's visible area";
}

}  // namespace
}  // namespace nw::e2e
