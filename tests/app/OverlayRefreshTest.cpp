// The overlay draws at the display's pace, not the pen's: a 1000 Hz pen with the grid, the frame,
// a ruler, a two-point perspective and the smoothing visual shown gets at most one drawing pass per
// refresh of a 60 Hz display; the guides that did not change keep their pixels; a guide that
// changed is drawn as it now is at the next refresh.
#include <cmath>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>

#include "app/OverlayViewControllerFixture.h"
#include "platform/UserDefaults.h"
#include "overlay/GuideTools.h"
#include "platform/ui/Window.h"

namespace nw {
namespace {

class OverlayRefreshTest : public test::OverlayControllerFixture {
protected:
    void SetUp() override {
        configureEndToEnd();
        settings->setRulersEnabled(true);
        settings->setRulersToolType(RulersToolType::Instant);
        settings->setPerspectiveEnabled(true);
        settings->setPerspectiveToolType(PerspectiveToolType::TwoPoint);
        settings->defaults().setInteger("perspectiveRayAmount", 48);
        settings->setFrameBoundsOrigin({200, 200});
        settings->setFrameBoundsSize({800, 500});
        load();
        coordinator->applySettings();
        window = std::make_unique<platform::Window>(platform::Rect{0, 0, 1920, 1080}, platform::WindowStyle::borderless);
        window->setContentViewController(controller);
        window->orderFront();
    }
    void TearDown() override { window.reset(); }

    // One pen report every millisecond of the manual clock; after each the overlay draws what it
    // was asked to (as the window system's next paint would).
    void driveAt1000Hz(const std::vector<platform::PenSample>& samples) {
        auto& driver = sim->driver();
        driver.setSource(std::make_unique<platform::ScriptedPenSource>(samples));
        while (driver.step()) {
            clock.advance(0.001);
            QCoreApplication::sendPostedEvents();
        }
    }
    // Rows inside the frame (display y 200 ... 700) with ink within a pixel of column x.
    int inkInColumn(const QImage& image, int x) {
        int ink = 0;
        for (int y = 210; y < 690; ++y) {
            bool inked = false;
            for (int dx = -1; dx <= 1; ++dx) inked = inked || qAlpha(image.pixel(x + dx, y)) > 0;
            ink += inked ? 1 : 0;
        }
        return ink;
    }
    OverlayView& view() { return controller->overlayView(); }
    // The guides show in a window of their own, below the overlay's.
    platform::Window& guides() { return *controller->guidesWindow(); }

    std::unique_ptr<platform::Window> window;
};

TEST_F(OverlayRefreshTest, AThousandReportsASecondDrawAtMostSixtyTimes) {
    clock.advance(0.1);
    QCoreApplication::sendPostedEvents();
    const auto before = view().drawingCounters();
    // One second of drawing inside the frame.
    driveAt1000Hz(platform::ScriptedPenSource::stroke({300, 400}, {900, 600}, 1000));
    const auto after = view().drawingCounters();
    // Everything the overlay shows changes only at a refresh: at most one a display refresh.
    EXPECT_GT(after.refreshes - before.refreshes, 10u) << "the overlay did not follow the pen";
    EXPECT_LE(after.refreshes - before.refreshes, 61u);
    EXPECT_LE(after.passes - before.passes, 61u);
    EXPECT_EQ(after.guideRenders, before.guideRenders) << "an unchanged grid and frame were drawn again";
    EXPECT_EQ(after.perspectiveRenders, before.perspectiveRenders) << "unchanged vanishing points and rays were drawn again";
    // Nor recorded again: the stroke's press and release leave the points as they were.
    EXPECT_EQ(after.perspectiveRecords, before.perspectiveRecords) << "a stroke that moved no point recorded the rays";
    // The tools' layer shows the stroke's dot alone under a vanishing-point tool: the hovers of
    // every drag leave it as it was (its press and release may still record it).
    EXPECT_LE(after.toolRecords - before.toolRecords, 4u) << "the unchanged tools' layer was recorded at every refresh";
    ASSERT_TRUE(controller->v4SmoothingVisualLine);
}

// A press on a vanishing point takes it: the rays follow it while it is dragged, and the drawing
// after the release shows where it was let go.
TEST_F(OverlayRefreshTest, AVanishingPointDraggedIsDrawnWhereItIs) {
    clock.advance(0.1);
    QCoreApplication::sendPostedEvents();
    auto& v = view();
    const auto* tools = GuideTools::of(v);
    ASSERT_TRUE(tools && tools->vanishingPoints.twoPointVanishingPoints[0]);
    const RulerPoint& point = *tools->vanishingPoints.twoPointVanishingPoints[0];
    const platform::Point from = v.viewToGlobal(point.position);
    const platform::Point to = from + platform::Point(-60, 40);
    const auto before = v.drawingCounters().perspectiveRecords;
    driveAt1000Hz(platform::ScriptedPenSource::stroke(from, to, 200));
    clock.advance(0.05);
    QCoreApplication::sendPostedEvents();
    const auto moved = v.drawingCounters().perspectiveRecords - before;
    EXPECT_GE(moved, 3u) << "the rays did not follow the dragged point";
    EXPECT_LE(moved, 14u) << "recorded more often than the display refreshes";
    const platform::Point now = v.viewToGlobal(point.position);
    EXPECT_GT(std::hypot(now.x - from.x, now.y - from.y), 30) << "the press did not take the point";
    EXPECT_FALSE(v.perspectiveRedrawPending()) << "the point's last place was never recorded";
}

// The smoothing visual shows during a stroke and is gone after it. Its going repaints what it
// showed, not the whole overlay: without a compositing manager a whole repaint also has the whole
// window looked at again for its shape, at every stroke's end and start.
TEST_F(OverlayRefreshTest, TheSmoothingVisualGoesAtAStrokesEndRepaintingOnlyWhereItWas) {
    // The parts of the pen's window that its widgets paint.
    struct PaintLog final : QObject {
        QWidget* top = nullptr;
        QRegion painted;
        bool eventFilter(QObject* object, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(object);
            if (event->type() == QEvent::Paint && widget && widget->window() == top)
                painted += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(top, QPoint()));
            return false;
        }
    } log;
    log.top = window->qtWindow();
    // No ruler: the tools' own drawing (a ruler's line across the screen) stays out of the way.
    settings->setRulersEnabled(false);
    coordinator->applySettings();
    // Shown and exposed: the window's first paint is all of it.
    QElapsedTimer waited;
    waited.start();
    while (!(log.top->windowHandle() && log.top->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    clock.advance(0.1);
    QCoreApplication::sendPostedEvents();
    auto samples = platform::ScriptedPenSource::stroke({500, 400}, {700, 450}, 200);
    const std::vector<platform::PenSample> lift(samples.end() - 2, samples.end());
    samples.erase(samples.end() - 2, samples.end());
    driveAt1000Hz(samples);
    clock.advance(0.05);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(controller->v4SmoothingVisualLine && controller->v4SmoothingVisualTip);
    EXPECT_FALSE(controller->v4SmoothingVisualLine->path().isEmpty()) << "no visual during the stroke";

    log.top->repaint();  // what the stroke asked for is on screen
    qApp->installEventFilter(&log);
    driveAt1000Hz(lift);
    clock.advance(0.05);
    // The window system asks for the next paint a moment later.
    waited.restart();
    while (log.painted.isEmpty() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    qApp->removeEventFilter(&log);
    for (const auto* layer : {controller->v4SmoothingVisualLine.get(), controller->v4SmoothingVisualTip.get()})
        EXPECT_TRUE(layer->isHidden() || layer->path().isEmpty()) << "the visual stayed after the stroke";
    EXPECT_FALSE(log.painted.isEmpty()) << "the visual's place was not repainted";
    const QRect box = log.painted.boundingRect();
    EXPECT_LT(box.width() * box.height(), 1920 * 1080 / 4) << "the stroke's end repainted " << box.width() << " x "
                                                           << box.height();
}

// With a ruler and no perspective the tools' drawing changes as a stroke starts and ends (the
// ruler's anchor and line); the start point's dot in the view's corner stays as it is. The areas
// to repaint lie around the ruler, not in the box from that corner to the pen (without a
// compositing manager each repaint is also looked at again for the window's shape), and the dot
// still shows.
TEST_F(OverlayRefreshTest, ARulersChangesAreRepaintedAroundTheRulerNotFromTheCornersDot) {
    settings->setPerspectiveEnabled(false);
    coordinator->applySettings();
    driveAt1000Hz(platform::ScriptedPenSource::stroke({400, 700}, {700, 720}, 300));
    clock.advance(0.1);
    QCoreApplication::sendPostedEvents();
    auto& v = view();
    const auto before = v.drawingCounters().toolChanges;
    const platform::Rect dot{-1, -1, 2, 2};  // around the start point (0, 0), the view's bottom left
    // A few samples at a time, fewer than a refresh takes: each change is looked at.
    const auto stroke = platform::ScriptedPenSource::stroke({900, 300}, {1200, 320}, 300);
    for (std::size_t n = 0; n <= stroke.size(); n += 8) {
        const auto seen = v.drawingCounters().toolChanges;
        if (n < stroke.size()) {
            driveAt1000Hz({stroke.begin() + long(n), stroke.begin() + long(std::min(stroke.size(), n + 8))});
        } else {  // the release's refresh
            clock.advance(0.05);
            QCoreApplication::sendPostedEvents();
        }
        const auto& now = v.drawingCounters();
        if (now.toolChanges == seen) continue;
        const platform::Rect& c = now.lastToolChange;
        EXPECT_FALSE(c.intersects(dot)) << "a change of the tools reached the corner: " << c.minX() << "," << c.minY()
                                        << " " << c.width() << " x " << c.height();
    }
    EXPECT_GT(v.drawingCounters().toolChanges, before) << "the ruler was not drawn";
    EXPECT_GT(qAlpha(window->qtWindow()->grab().toImage().pixel(0, 1079)), 0) << "no dot at the start point";
}

TEST_F(OverlayRefreshTest, AChangedGuideIsDrawnAsItIsNow) {
    settings->setGridSize(16);
    clock.advance(0.1);
    ASSERT_TRUE(controller->guidesWindow());
    const QImage before = guides().grabImage();
    const auto renders = view().drawingCounters().guideRenders;
    // A cell of 50 puts a line at x = 250 (200 + 50), where cells of 16 have none.
    settings->setGridSize(50);
    coordinator->applySettings();
    clock.advance(0.05);
    const QImage after = guides().grabImage();
    EXPECT_GT(view().drawingCounters().guideRenders, renders);
    EXPECT_GT(inkInColumn(after, 250), inkInColumn(before, 250) + 200);
    // And the same without anyone asking for a redraw: a picture taken now shows the change.
    settings->setGridSize(16);
    EXPECT_LT(inkInColumn(guides().grabImage(), 250), inkInColumn(after, 250) - 200);
    // The pen's window shows none of the grid.
    EXPECT_EQ(inkInColumn(window->grabImage(), 250), 0);
}

// The pen hovers at every event, a stroke's drags included: the perspective is recorded again only
// when a hover changes how it looks (the point under the pen lights up), never for a hover that
// leaves it as it was.
TEST_F(OverlayRefreshTest, AHoverRecordsThePerspectiveOnlyWhenItChangesHowItLooks) {
    clock.advance(0.1);
    auto& v = view();
    const auto* tools = GuideTools::of(v);
    ASSERT_TRUE(tools && tools->vanishingPoints.twoPointVanishingPoints[0]);
    const RulerPoint& point = *tools->vanishingPoints.twoPointVanishingPoints[0];
    const auto hover = [](platform::Point from, platform::Point to, std::size_t count) {
        auto samples = platform::ScriptedPenSource::stroke(from, to, count);
        for (auto& s : samples) {
            s.touching = false;
            s.pressure = 0;
        }
        return samples;
    };
    // Far from both points (the frame's middle), then along a line there.
    driveAt1000Hz(hover({500, 400}, {520, 420}, 50));
    clock.advance(0.05);
    const auto before = v.drawingCounters().perspectiveRecords;
    driveAt1000Hz(hover({520, 420}, {800, 500}, 300));
    clock.advance(0.05);
    EXPECT_EQ(v.drawingCounters().perspectiveRecords, before) << "a hover that changed nothing recorded the rays";
    EXPECT_NE(point.state, RulerPoint::State::Detected);

    // Onto the first vanishing point: it lights up, and shows so at the next refresh.
    const platform::Point on = v.viewToGlobal(point.position);
    driveAt1000Hz(hover({800, 500}, on, 100));
    clock.advance(0.05);
    EXPECT_EQ(point.state, RulerPoint::State::Detected);
    EXPECT_GT(v.drawingCounters().perspectiveRecords, before);
}

// The overlay's windows take the mouse on the handles of what they show, and nowhere while the
// power is off.
TEST_F(OverlayRefreshTest, TheWindowsTakeTheMouseOnTheHandlesOnly) {
    auto& view = controller->overlayView();
    view.requestRedraw();
    clock.advance(0.05);
    const auto covers = [](const std::vector<platform::Rect>& areas, platform::Point p) {
        for (const auto& a : areas)
            if (a.contains(p)) return true;
        return false;
    };
    // The frame (display 200, 200, 800 x 500) as the overlay's 1080-high view sees it.
    const platform::Point corner{1000, 1080 - 700}, inside{600, 1080 - 450};
    for (platform::Window* w : {window.get(), controller->guidesWindow()}) {
        ASSERT_TRUE(w);
        EXPECT_TRUE(covers(w->mouseAreas(), corner));
        EXPECT_FALSE(covers(w->mouseAreas(), inside)) << "the inside of the frame is the applications'";
    }
    // The two vanishing points are handles too.
    const auto* tools = GuideTools::of(view);
    ASSERT_TRUE(tools && tools->vanishingPoints.twoPointVanishingPoints[0]);
    EXPECT_TRUE(covers(window->mouseAreas(), tools->vanishingPoints.twoPointVanishingPoints[0]->position));

    settings->setPowerEnabled(false);
    coordinator->applySettings();
    view.requestRedraw();
    clock.advance(0.05);
    EXPECT_TRUE(window->mouseAreas().empty());
    EXPECT_TRUE(controller->guidesWindow()->mouseAreas().empty());
}

}  // namespace
}  // namespace nw
