// A small gallery window of the drawing layer, captured under Xvfb as a screenshot for people
// to look at. The capture is written to the build folder ("ui-gallery.png"), not to the sources.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>

#include "platform/Process.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/support/DrawingView.h"

namespace nw::platform {
namespace {

using testing::DrawingView;

const char* kChildFlag = "NW_UI_GALLERY_CHILD";

std::string galleryPath() { return std::string(NW_BINARY_DIR "/ui-gallery.png"); }

std::shared_ptr<Window> makeGallery() {
  auto window = std::make_shared<Window>(Rect{40, 40, 560, 360}, WindowStyle::titled | WindowStyle::closable);
  window->setTitle("Nibwise UI gallery");
  auto content = window->contentViewShared();
  content->setBackgroundColor(Color::sRGB(0.16, 0.17, 0.19));

  // Card with a rounded fill, a dashed ruler, an arc and a label.
  auto card = std::make_shared<DrawingView>(Rect{20, 180, 250, 160}, false, [](GraphicsContext& ctx, const Rect&) {
    ctx.setStrokeColor(Color::calibratedRGB(65 / 255.0, 165 / 255.0, 250 / 255.0));
    BezierPath ruler;
    ruler.moveTo({20, 30});
    ruler.lineTo({230, 30});
    ruler.setLineWidth(2);
    ruler.setLineDash({8, 5}, 0);
    ruler.stroke();
    BezierPath arc;
    arc.appendArc({125, 60}, 40, 20, 160);
    arc.setLineWidth(3);
    arc.setLineCapStyle(LineCap::round);
    arc.stroke();
    ctx.setFillColor(Color::calibratedRGB(65 / 255.0, 165 / 255.0, 250 / 255.0, 0.2));
    ctx.fillEllipse({115, 50, 20, 20});
    TextAttributes a;
    a.font = Font::system(15, FontWeight::semibold);
    a.color = Color::white();
    ctx.drawText("Guides", Rect{20, 120, 210, 24}, a);
    a.font = Font::monospacedDigitSystem(12);
    a.color = Color::gray(1, 0.6);
    ctx.drawText("Angle 45.0°  Magnet 100 %", Rect{20, 100, 210, 18}, a);
  });
  card->setBackgroundColor(Color::gray(1, 0.13));
  card->setCornerRadius(8);
  content->addSubview(card);

  // Icons, tinted.
  auto icons = std::make_shared<DrawingView>(Rect{290, 180, 250, 160}, true, [](GraphicsContext& ctx, const Rect&) {
    const char* names[] = {"chevron.down", "xmark", "plus", "trash", "grid", "ruler", "record.circle",
                           "play.fill", "stop.fill", "waveform.path.ecg", "scribble.variable", "dial.medium",
                           "arrow.up.right", "rotate.right", "exclamationmark.triangle.fill", "checkmark.circle.fill",
                           "arrow.down.right.circle.fill", "circle.grid.3x3.fill"};
    int i = 0;
    for (const char* n : names) {
      if (auto img = Image::systemSymbol(n, 22)) {
        double x = 16 + (i % 6) * 38, y = 16 + (i / 6) * 44;
        ctx.drawImage(*img, {x, y, img->size().width, img->size().height}, 1.0,
                      i % 3 == 0 ? Color::systemBlue() : Color::gray(1, 0.85));
      }
      ++i;
    }
  });
  icons->setBackgroundColor(Color::gray(1, 0.13));
  icons->setCornerRadius(8);
  content->addSubview(icons);

  // Curve editor look: grid, Bezier curve, handles; even-odd ring.
  auto curve = std::make_shared<DrawingView>(Rect{20, 20, 520, 140}, false, [](GraphicsContext& ctx, const Rect&) {
    ctx.setStrokeColor(Color::gray(1, 0.12));
    for (int x = 0; x <= 300; x += 30) ctx.strokeLine({double(10 + x), 10}, {double(10 + x), 130});
    for (int y = 0; y <= 120; y += 30) ctx.strokeLine({10, double(10 + y)}, {310, double(10 + y)});
    BezierPath c;
    c.moveTo({10, 10});
    c.curveTo({310, 130}, {160, 10}, {160, 130});
    c.setLineWidth(2.5);
    ctx.setStrokeColor(Color::systemBlue());
    c.stroke();
    ctx.setFillColor(Color::white());
    ctx.fillEllipse({155, 5, 10, 10});
    ctx.fillEllipse({155, 125, 10, 10});
    BezierPath ring = BezierPath::withOval({360, 15, 110, 110});
    ring.appendOval({390, 45, 50, 50});
    ring.setWindingRule(WindingRule::evenOdd);
    ctx.setFillColor(Color::sRGB(0.98, 0.6, 0.2, 0.8));
    ring.fill();
  });
  curve->setBackgroundColor(Color::gray(1, 0.08));
  curve->setCornerRadius(8);
  content->addSubview(curve);
  return window;
}

TEST(Gallery, ScreenshotUnderXvfb) {
  if (std::getenv(kChildFlag)) GTEST_SKIP() << "runs in the parent only";
  const std::string xvfb = "/usr/bin/xvfb-run";
  if (!std::filesystem::exists(xvfb)) GTEST_SKIP() << "xvfb-run is not installed";
  if (!std::filesystem::exists("/usr/bin/xauth")) GTEST_SKIP() << "xvfb-run needs xauth, which is not installed";
  std::filesystem::remove(galleryPath());
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The child renders on a real X server; /usr/bin/env sets its environment.
  ProcessResult r = ProcessRunner::system().run(
      "/usr/bin/env",
      {"QT_QPA_PLATFORM=xcb", std::string(kChildFlag) + "=1", xvfb, "-a", "-s", "-screen 0 800x600x24", self,
       "--gtest_filter=Gallery.Render"},
      true);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_TRUE(r.succeeded()) << r.standardOutput;
  QImage shot(QString::fromStdString(galleryPath()));
  ASSERT_FALSE(shot.isNull()) << "no screenshot at " << galleryPath();
  EXPECT_EQ(shot.size(), QSize(560, 360));
  // Not a blank capture: the cards are lighter than the window's background.
  EXPECT_NE(shot.pixelColor(10, 10), shot.pixelColor(300, 300));
}

TEST(Gallery, Render) {
  if (!std::getenv(kChildFlag)) GTEST_SKIP() << "runs under Xvfb, started by ScreenshotUnderXvfb";
  auto window = makeGallery();
  window->makeKeyAndOrderFront();
  // Wait for the X server to map and expose the window (bounded by real time: this waits on
  // another process, not on the program's clock).
  QElapsedTimer waited;
  waited.start();
  QWindow* handle = window->qtWindow()->windowHandle();
  while ((!handle || !handle->isExposed()) && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    handle = window->qtWindow()->windowHandle();
  }
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QImage shot;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen && QGuiApplication::platformName() == "xcb") {
    // What the X server shows: the window system's own picture of the window.
    shot = screen->grabWindow(window->qtWindow()->winId()).toImage();
  }
  if (shot.isNull() || shot.size() != QSize(560, 360)) shot = window->grabImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(galleryPath())));
}

TEST(Gallery, RendersOffscreenToo) {
  auto window = makeGallery();
  QImage img = window->grabImage();
  ASSERT_EQ(img.size(), QSize(560, 360));
  // The window background shows between the cards; the icon card is lighter.
  QColor between = img.pixelColor(280, 10);
  EXPECT_TRUE(testing::near(between, 41, 43, 48, 255, 6));
}

}  // namespace
}  // namespace nw::platform
