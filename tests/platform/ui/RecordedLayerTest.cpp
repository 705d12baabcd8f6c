// A recorded layer tells a changed drawing from an unchanged one and where it changed, keeps its
// pixels while nothing changes and never shows an old drawing after a change.
#include "platform/ui/RecordedLayer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/ui/GraphicsContext.h"

namespace nw::platform {
namespace {

const Size kLayerSize{200, 100};

void drawBox(double x) {
    auto* context = GraphicsContext::current();
    context->setFillColor(Color::calibratedRGB(0, 0, 1, 1));
    context->fillRect({x, 20, 10, 10});
}

// The layer's pixels as a view of kLayerSize would show them.
QImage shown(RecordedLayer& layer) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GraphicsContext context(painter, kLayerSize.height, false);
    layer.drawCached(context);
    return image;
}

TEST(RecordedLayer, ChangesAreFoundWhereTheyAreAndPixelsFollowThem) {
    RecordedLayer layer;
    const auto first = layer.record(kLayerSize, [] { drawBox(30); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->contains(Rect{30, 20, 10, 10}));

    EXPECT_FALSE(layer.record(kLayerSize, [] { drawBox(30); })) << "the same drawing counts as a change";
    QImage image = shown(layer);
    EXPECT_GT(qAlpha(image.pixel(35, 100 - 25)), 0);  // y up in the view, down in the image
    shown(layer);
    EXPECT_EQ(layer.renderCount(), 1u) << "unchanged pixels were rendered again";

    const auto moved = layer.record(kLayerSize, [] { drawBox(120); });
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->contains(Rect{30, 20, 10, 10}));   // where it was
    EXPECT_TRUE(moved->contains(Rect{120, 20, 10, 10}));  // and where it is
    EXPECT_LT(moved->width(), 130);                       // not the whole layer
    image = shown(layer);
    EXPECT_EQ(qAlpha(image.pixel(35, 75)), 0) << "the old drawing is still shown";
    EXPECT_GT(qAlpha(image.pixel(125, 75)), 0);
    EXPECT_EQ(layer.renderCount(), 2u);

    const auto resized = layer.record({300, 100}, [] { drawBox(120); });
    ASSERT_TRUE(resized);
    EXPECT_EQ(*resized, (Rect{0, 0, 300, 100}));
}

}  // namespace
}  // namespace nw::platform
