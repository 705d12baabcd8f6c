#include "hid/HIDStatusHUD.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QWindow>

#include "hid/CoreHIDStatusTexts.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/HIDStatusHUDView.h"
#include "hid/ProxyReportPipeline.h"
#include "platform/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "support/ContrastCheck.h"
#include "support/ManualTime.h"
#include "support/UIActions.h"

namespace nw {
namespace {

using Tone = HIDStatusHUD::Tone;
using platform::FakeScreen;
using platform::FakeScreens;
using platform::Rect;

// Some slack past an animation's end: its last frame lands on the 60 Hz frame timer.
constexpr double frameSlack = 0.02;

struct HUDTest : ::testing::Test {
    HUDTest() { FakeScreens::install(FakeScreens::standardPair()); }
    ~HUDTest() override {
        FakeScreens::setMainIndex(std::nullopt);
        FakeScreens::uninstall();
    }
    test::ManualTime time;
    HIDStatusHUD hud;

    // The window on a desktop-grey backdrop, at the alpha it has now, twice the point size.
    QImage onDesktop() {
        auto* panel = hud.panel();
        const QImage window = panel->grabImage(2.0);
        QImage shot(window.width() + 80, window.height() + 48, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&shot);
        QLinearGradient desktop(0, 0, shot.width(), shot.height());
        desktop.setColorAt(0, platform::Color::isDarkAppearance() ? QColor(40, 44, 58) : QColor(170, 190, 214));
        desktop.setColorAt(1, platform::Color::isDarkAppearance() ? QColor(20, 22, 30) : QColor(120, 140, 170));
        p.fillRect(shot.rect(), desktop);
        p.setOpacity(panel->alphaValue());
        p.drawImage(40, 24, window);
        return shot;
    }
};

TEST_F(HUDTest, ANewerMessageCancelsTheOlderOnesHide) {
    hud.show("Pen connected", Tone::success, 2.5);
    time.advance(1);
    hud.show("Connecting to the tablet…", Tone::info, std::nullopt);
    time.advance(10);
    EXPECT_TRUE(hud.isVisible());
    EXPECT_EQ(hud.text(), "Connecting to the tablet…");
    EXPECT_EQ(hud.tone(), Tone::info);
    EXPECT_DOUBLE_EQ(hud.panel()->alphaValue(), 1.0);
}

// A message looks for the tablet's screen once: the display mapping is logged once a message.
TEST_F(HUDTest, AMessageLogsTheDisplayMappingOnce) {
    HIDDiagnosticsLog::shared().flushAndWait();  // lines of the cases before, written by the log's thread
    platform::LogCapture log;
    hud.show("Pen ready", Tone::success, 2.0);
    time.advance(3);
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_EQ(log.count("Display-Mapping"), 1u);
}

TEST_F(HUDTest, AShowDuringTheFadeOutKeepsTheWindow) {
    hud.show("Standard mode: HID device unavailable", Tone::attention, 6.0);
    time.advance(6.0 + HIDStatusHUD::fadeOutSeconds / 2);  // fading out
    const double halfway = hud.panel()->alphaValue();
    EXPECT_GT(halfway, 0.0);
    EXPECT_LT(halfway, 1.0);
    hud.show("Pen ready", Tone::success, std::nullopt);
    EXPECT_DOUBLE_EQ(hud.panel()->alphaValue(), halfway);  // back up from where it was
    time.advance(1);
    EXPECT_TRUE(hud.isVisible());
    EXPECT_DOUBLE_EQ(hud.panel()->alphaValue(), 1.0);
    hud.hide();
    time.advance(HIDStatusHUD::fadeOutSeconds + frameSlack);
    EXPECT_FALSE(hud.isVisible());
    const auto generation = hud.hideGeneration();
    hud.hide();  // not visible: nothing but cancelling
    EXPECT_EQ(hud.hideGeneration(), generation);
}

TEST_F(HUDTest, TwoShowsInOneTurnKeepTheSecondTextAndTiming) {
    hud.show("first", Tone::info, 1.0);
    hud.show("second", Tone::success, 3.0);
    time.advance(2.0);
    EXPECT_TRUE(hud.isVisible());
    EXPECT_EQ(hud.text(), "second");
    time.advance(1.0 + HIDStatusHUD::fadeOutSeconds + frameSlack);
    EXPECT_FALSE(hud.isVisible());
}

TEST_F(HUDTest, FadesInAndOutOnTheClock) {
    hud.show("Pen ready", Tone::success, 1.0);
    auto* panel = hud.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_DOUBLE_EQ(panel->alphaValue(), 0.0);  // a hidden window starts transparent
    time.advance(HIDStatusHUD::fadeInSeconds / 2);
    EXPECT_GT(panel->alphaValue(), 0.1);
    EXPECT_LT(panel->alphaValue(), 0.9);
    time.advance(HIDStatusHUD::fadeInSeconds / 2 + frameSlack);
    EXPECT_DOUBLE_EQ(panel->alphaValue(), 1.0);
    time.advance(1.0 - HIDStatusHUD::fadeInSeconds - frameSlack + HIDStatusHUD::fadeOutSeconds / 2);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_LT(panel->alphaValue(), 0.9);
    time.advance(HIDStatusHUD::fadeOutSeconds / 2 + frameSlack);
    EXPECT_FALSE(panel->isVisible());
    // The window is made once and kept.
    hud.show("again", Tone::info, std::nullopt);
    EXPECT_EQ(hud.panel(), panel);
}

TEST_F(HUDTest, FloatsAboveEverythingWithoutFocusAndLetsClicksThrough) {
    // A window of the user's, key, under the place where the status window will appear.
    auto below = std::make_shared<platform::Window>(Rect(1440 + 700, 900, 520, 140),
                                                    platform::WindowStyle::titled | platform::WindowStyle::closable);
    below->makeKeyAndOrderFront();
    ASSERT_TRUE(below->isKeyWindow());

    hud.show("Connecting to the tablet…", Tone::info, std::nullopt);
    time.advance(1);
    auto* panel = hud.panel();
    EXPECT_EQ(panel->styleMask(), platform::WindowStyle::nonactivatingPanel);
    EXPECT_EQ(panel->level(), platform::WindowLevel::overlay);
    EXPECT_TRUE(panel->isFloatingPanel());
    EXPECT_FALSE(panel->hidesOnDeactivate());
    EXPECT_TRUE(panel->becomesKeyOnlyIfNeeded());
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_TRUE(panel->hasShadow());
    EXPECT_EQ(panel->collectionBehavior(), platform::CollectionBehavior::canJoinAllSpaces |
                                               platform::CollectionBehavior::fullScreenAuxiliary);
    EXPECT_EQ(platform::Window::orderedWindows().front(), panel);

    // Showing took nothing from the user's window.
    EXPECT_TRUE(below->isKeyWindow());
    EXPECT_FALSE(panel->isKeyWindow());

    // A click on the status window: the window never sees it, and the window system is told
    // to pass it on to whatever lies below.
    EXPECT_TRUE(panel->ignoresMouseEvents());
    test::click(*panel->contentView());
    EXPECT_TRUE(below->isKeyWindow());
    EXPECT_FALSE(panel->isKeyWindow());
    ASSERT_TRUE(panel->qtWindow()->windowHandle());
    EXPECT_TRUE(panel->qtWindow()->windowHandle()->flags() & Qt::WindowTransparentForInput);
    below->orderOut();
}

TEST_F(HUDTest, TheWindowFollowsItsTextBetweenTheWidthBounds) {
    using View = HIDStatusHUDView;
    const double frame = 2 * (View::outerPadding + View::materialPadding);
    struct Case {
        const char* name;
        std::string text;
        double minWidth, maxWidth;
        int lines;
        bool shortened;
    } cases[] = {
        {"short text gets the minimum", "Pen ready", View::minimumCardWidth, View::minimumCardWidth, 1, false},
        {"a longer line widens it", "Connecting: restarting the Wacom driver…", View::minimumCardWidth + 1,
         View::maximumCardWidth, 1, false},
        {"a long text wraps to two lines", statusTexts::inputMonitoringMissing().hint.value() + " now",
         View::maximumCardWidth, View::maximumCardWidth, 2, false},
        {"a very long text is shortened", std::string(statusTexts::inputMonitoringMissing().status),
         View::maximumCardWidth, View::maximumCardWidth, 2, true},
    };
    const double oneLine = platform::Font::system(11, platform::FontWeight::medium).lineHeight();
    for (const auto& c : cases) {
        hud.show(c.text, Tone::info, std::nullopt);
        const auto layout = View::layoutFor(c.text);
        const Rect f = hud.panel()->frame();
        EXPECT_EQ(f.size, layout.size) << c.name;
        EXPECT_GE(f.width(), c.minWidth + frame) << c.name;
        EXPECT_LE(f.width(), c.maxWidth + frame) << c.name;
        EXPECT_NEAR(layout.text.height(), c.lines * oneLine, 2) << c.name;
        EXPECT_EQ(layout.shownText != c.text, c.shortened) << c.name;
        if (c.shortened) {
            EXPECT_EQ(layout.shownText.substr(layout.shownText.size() - 3), "…") << c.name;
        }
        // Everything inside the card, the symbol at its trailing edge.
        EXPECT_TRUE(layout.card.contains(layout.text)) << c.name;
        EXPECT_TRUE(layout.card.contains(layout.symbol)) << c.name;
        EXPECT_NEAR(layout.card.maxX() - layout.symbol.maxX(), 10, 1e-9) << c.name;
    }
}

TEST_F(HUDTest, PlacedAtTheTopOfTheTabletsScreen) {
    struct Case {
        const char* name;
        std::vector<FakeScreen> screens;
        std::optional<std::size_t> mainIndex;
        std::size_t expected;  // index of the screen the window goes to
    } cases[] = {
        // The tablet (a Cintiq Pro 24) maps to the screen of its size.
        {"pen display beside the built-in one", {
             FakeScreen{Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805), 1u, "eDP-1", 2.0, {286, 179}},
             FakeScreen{Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1055), 2u, "DP-1", 1.0, {522, 294}}},
         std::nullopt, 1},
        {"a screen named as a pen display", {
             FakeScreen{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1u, "Built-in", 2.0},
             FakeScreen{Rect(1440, 0, 2560, 1440), Rect(1440, 0, 2560, 1415), 2u, "LG UltraFine", 1.0},
             FakeScreen{Rect(-1920, 0, 1920, 1080), Rect(-1920, 0, 1920, 1055), 3u, "Wacom Cintiq Pro 24", 1.0}},
         std::nullopt, 2},
        // Overlapping screens: the first one the tablet's rectangle touches has another centre.
        {"centres apart are no match", {
             FakeScreen{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1u, "Left", 1.0},
             FakeScreen{Rect(1000, 0, 1920, 1200), Rect(1000, 0, 1920, 1175), 2u, "Right", 1.0, {522, 294}}},
         std::nullopt, 1},
        // No display numbers: the tablet's rectangle is empty and no screen matches.
        {"no match falls back to the main screen", {
             FakeScreen{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), std::nullopt, "Built-in", 2.0},
             FakeScreen{Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1055), std::nullopt, "External", 1.0}},
         0, 0},
    };
    ProxyReportPipeline::setProxiedTablet(0x056a, 0x0351);
    for (const auto& c : cases) {
        FakeScreens::install(c.screens);
        FakeScreens::setMainIndex(c.mainIndex);
        hud.show("Connecting to the tablet…", Tone::info, std::nullopt);
        const Rect visible = c.screens[c.expected].visibleFrame;
        const Rect f = hud.panel()->frame();
        EXPECT_DOUBLE_EQ(f.midX(), visible.midX()) << c.name;
        EXPECT_DOUBLE_EQ(f.maxY(), visible.maxY() - HIDStatusHUD::topMargin) << c.name;
        // Placed again after this turn, where it already is.
        time.advance(0);
        platform::MainQueue::drain();
        EXPECT_EQ(hud.panel()->frame(), f) << c.name;
    }
}

TEST_F(HUDTest, EachPhaseAsTheUserSeesIt) {
    struct Phase {
        const char* name;
        std::string text;
        Tone tone;
    } phases[] = {
        {"connecting", statusTexts::restartingDriver().hint.value(), Tone::info},
        {"lift-pen", statusTexts::liftPen().hint.value(), Tone::attention},
        {"ready", statusTexts::penReadyWindowText, Tone::success},
        {"fallback", statusTexts::penNotCreated().hint.value(), Tone::attention},
        {"long", statusTexts::inputMonitoringMissing().hint.value(), Tone::attention},
    };
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        for (const auto& phase : phases) {
            hud.show(phase.text, phase.tone, std::nullopt);
            time.advance(HIDStatusHUD::fadeInSeconds + frameSlack);
            std::string name = "hid-hud-";
            name.append(phase.name).append(dark ? "-dark" : "-light");
            test::writeScreenshot(onDesktop(), name);
            const auto picture = test::readWindow(*hud.panel());
            EXPECT_TRUE(test::isReadable(picture)) << name;
            if (phase.tone == Tone::info) continue;
            // The orange or green symbol shows at the trailing edge of the card.
            const auto layout = HIDStatusHUDView::layoutFor(phase.text);
            const QImage window = hud.panel()->grabImage(1.0);
            bool symbolSeen = false;
            const QColor expected = HIDStatusHUDView::symbolColor(phase.tone).toQColor();
            for (int y = int(layout.symbol.minY()); y < int(layout.symbol.maxY()); ++y)
                for (int x = int(layout.symbol.minX()); x < int(layout.symbol.maxX()); ++x) {
                    const QColor px = window.pixelColor(x, y);
                    if (px.alpha() > 200 && std::abs(px.red() - expected.red()) < 40 &&
                        std::abs(px.green() - expected.green()) < 40 && std::abs(px.blue() - expected.blue()) < 40)
                        symbolSeen = true;
                }
            EXPECT_TRUE(symbolSeen) << phase.name << (dark ? " dark" : " light");
        }
    }
    // Halfway through the fade-out of the fallback message.
    hud.show(statusTexts::penNotCreated().hint.value(), Tone::attention, 6.0);
    time.advance(6.0 + HIDStatusHUD::fadeOutSeconds / 2);
    test::writeScreenshot(onDesktop(), "hid-hud-fading-out-light");
    EXPECT_TRUE(test::hasInk(test::readWindow(*hud.panel())));
}

}  // namespace
}  // namespace nw
