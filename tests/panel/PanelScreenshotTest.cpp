// Screenshots of the panel as it stands on the screen, written into the build folder:
// panel-floating.png (two sections expanded), panel-docked.png (docked right) and
// panel-notch.png (collapsed to its handle, the screen's right edge enlarged).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "panel/main/V4NotchView.h"
#include "panel/main/V4PanelWindow.h"
#include "support/PanelFixture.h"

namespace nw {
namespace {

// The visible windows painted at their frames on a screen-sized canvas (y up -> y down).
QImage screenImage(const std::vector<platform::Window*>& windows) {
    QImage canvas(1440, 900, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(58, 72, 96));
    QPainter p(&canvas);
    for (auto* w : windows) {
        if (!w || !w->isVisible()) continue;
        const auto f = w->frame();
        p.drawImage(QPointF(f.minX(), 900 - f.maxY()), w->grabImage(1.0));
    }
    return canvas;
}

class PanelScreenshotTest : public test::PanelFixture {};

TEST_F(PanelScreenshotTest, FloatingDockedAndNotch) {
    settings->setPowerEnabled(true);
    settings->setV4ExpandedSectionsRaw({"recordingPlayback", "smoothing"});
    make();
    const QImage floating = screenImage({&window()});
    EXPECT_TRUE(floating.save(QString(NW_BINARY_DIR) + "/panel-floating.png"));

    controller->setPanelState(PanelState::dockedRight);
    settle();
    const QImage docked = screenImage({&window()});
    EXPECT_TRUE(docked.save(QString(NW_BINARY_DIR) + "/panel-docked.png"));
    // The docked panel sits at the right edge, its content centred on the visible height.
    EXPECT_NE(docked.pixelColor(1439, 25 + 875 / 2), QColor(58, 72, 96));
    EXPECT_EQ(docked.pixelColor(1439, 30), QColor(58, 72, 96));

    controller->setPanelState(PanelState::collapsed);
    settle();
    ASSERT_NE(controller->notchWindow(), nullptr);
    const QImage collapsed = screenImage({controller->notchWindow()});
    const QImage edge = collapsed.copy(1340, 340, 100, 220).scaled(400, 880);
    EXPECT_TRUE(edge.save(QString(NW_BINARY_DIR) + "/panel-notch.png"));
    // The bar (1425, 418 ... 458 in screen coordinates) is drawn in the accent colour.
    EXPECT_NE(collapsed.pixelColor(1427, 900 - 438), QColor(58, 72, 96));
}

}  // namespace
}  // namespace nw
