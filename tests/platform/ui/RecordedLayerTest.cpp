// A recorded layer tells a changed drawing from an unchanged one and where it changed, keeps its
// pixels while nothing changes and never shows an old drawing after a change.
#include "platform/ui/RecordedLayer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPicture>
#include <algorithm>
#include <cmath>
#include <functional>
#include <QPainter>

#include "platform/ui/Font.h"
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

// Text that moved with a drawing (a frame's ruler labels beside their ticks) is found where it was
// and where it is, in either way of placing it: the area held only the ticks, and the labels' old
// pixels stayed on the screen beside the new ones.
TEST(RecordedLayer, MovedTextIsFoundWhereItWasAndWhereItIs) {
    const auto label = [](double x, bool inRect) {
        return [x, inRect] {
            auto* context = GraphicsContext::current();
            context->fillRect({x, 40, 1, 10});  // its tick, below it
            TextAttributes attributes;
            attributes.font = Font::system(10);
            if (inRect) context->drawText("250", Rect{x, 60, 30, 14}, attributes);
            else context->drawText("250", Point(x, 60), attributes);
        };
    };
    for (const bool inRect : {false, true}) {
        RecordedLayer layer;
        ASSERT_TRUE(layer.record(kLayerSize, {[] { drawBox(30); }, label(20, inRect)}));
        const QImage before = shown(layer);
        const auto moved = layer.record(kLayerSize, {[] { drawBox(30); }, label(140, inRect)});
        ASSERT_TRUE(moved) << inRect;
        const auto inked = [](const QImage& image, int from, int to) {
            QRect ink;
            for (int y = 0; y < 100 - 52; ++y)  // above the tick and the box
                for (int x = from; x < to; ++x)
                    if (qAlpha(image.pixel(x, y)) > 0) ink |= QRect(x, y, 1, 1);
            return ink;
        };
        // The letters' pixels, before and after, in view points (y up).
        for (const QRect ink : {inked(before, 10, 80), inked(shown(layer), 130, 200)}) {
            ASSERT_FALSE(ink.isEmpty()) << inRect;
            const Rect letters{double(ink.x()), double(100 - ink.bottom() - 1), double(ink.width()), double(ink.height())};
            EXPECT_TRUE(moved->contains(letters))
                << (inRect ? "in a rect: " : "at a point: ") << letters.origin.x << "," << letters.origin.y << " "
                << letters.size.width << "x" << letters.size.height << " not in " << moved->origin.x << ","
                << moved->origin.y << " " << moved->size.width << "x" << moved->size.height;
        }
    }
}

// A drawing in parts: a small mark in the corner that stays as it is adds nothing to the area of a
// change elsewhere (it would stretch it across the layer), and the pixels show every part, in
// order, blended or in solid ink.
TEST(RecordedLayer, APartThatStaysTheSameAddsNothingToTheChangedArea) {
    const auto corner = [] {
        auto* context = GraphicsContext::current();
        context->setFillColor(Color::calibratedRGB(1, 0, 0, 1));
        context->fillRect({0, 0, 2, 2});
    };
    for (const bool solid : {false, true}) {
        RecordedLayer layer;
        layer.setSolidInk(solid);
        ASSERT_TRUE(layer.record(kLayerSize, {[] { drawBox(30); }, corner}));
        const auto moved = layer.record(kLayerSize, {[] { drawBox(120); }, corner});
        ASSERT_TRUE(moved);
        EXPECT_TRUE(moved->contains(Rect{30, 20, 10, 10})) << solid;
        EXPECT_TRUE(moved->contains(Rect{120, 20, 10, 10})) << solid;
        EXPECT_FALSE(moved->intersects(Rect{0, 0, 2, 2})) << "the unchanged corner mark stretched the area";
        const QImage image = shown(layer);
        EXPECT_EQ(qAlpha(image.pixel(35, 75)), 0) << "the old drawing is still shown";
        EXPECT_GT(qAlpha(image.pixel(125, 75)), 0) << solid;
        EXPECT_EQ(qRed(image.pixel(0, 99)), 255) << "the corner mark is gone";

        // The mark changes too: both are in the area; the same drawing in one part differs everywhere.
        const auto both = layer.record(kLayerSize, {[] { drawBox(150); }, [] {}});
        ASSERT_TRUE(both);
        EXPECT_TRUE(both->contains(Rect{0, 0, 2, 2}) && both->contains(Rect{120, 20, 40, 10})) << solid;
        EXPECT_EQ(qAlpha(shown(layer).pixel(0, 99)), 0) << "the corner mark stays after it went";
        EXPECT_EQ(layer.record(kLayerSize, [] { drawBox(150); }), (Rect{0, 0, 200, 100})) << solid;
    }
}

// Without blending every pixel a drawing touches shows in the drawing's colour at full opacity,
// faint ones too; the far fringe of an edge (under a twentieth) stays out.
TEST(RecordedLayer, SolidInkShowsFaintDrawingInItsOwnColour) {
    struct Case {
        double alpha;
        bool shown;
    };
    for (const Case c : {Case{1.0, true}, Case{0.2, true}, Case{0.08, true}, Case{0.02, false}}) {
        RecordedLayer layer;
        layer.setSolidInk(true);
        layer.record(kLayerSize, [&] {
            auto* context = GraphicsContext::current();
            context->setFillColor(Color::calibratedRGB(0.25, 0.65, 1.0, c.alpha));
            context->fillRect({30, 20, 10, 10});
        });
        const QImage image = shown(layer);
        const QRgb inside = image.pixel(35, 100 - 25);
        if (c.shown) {
            EXPECT_EQ(qAlpha(inside), 255) << c.alpha;
            EXPECT_NEAR(qRed(inside), 64, 3) << c.alpha;
            EXPECT_NEAR(qGreen(inside), 166, 3) << c.alpha;
            EXPECT_NEAR(qBlue(inside), 255, 3) << c.alpha;
        } else {
            EXPECT_EQ(qAlpha(inside), 0) << c.alpha;
        }
        EXPECT_EQ(qAlpha(image.pixel(100, 50)), 0) << "ink where nothing was drawn";
        // Blending again: the same pixels at their own opacity.
        layer.setSolidInk(false);
        EXPECT_NEAR(qAlpha(shown(layer).pixel(35, 100 - 25)), c.alpha * 255, 2) << c.alpha;
    }
}

// Solid ink over a whole layer, worked out for every pixel: what the layer must show, at any
// resolution.
QImage solidEverywhere(Size size, double scale, const std::function<void()>& draw) {
    QPicture picture;
    {
        QPainter painter(&picture);
        GraphicsContext context(painter, size.height, false);
        draw();
    }
    QImage deep(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)), QImage::Format_RGBA64_Premultiplied);
    deep.fill(Qt::transparent);
    {
        QPainter render(&deep);
        render.scale(scale, scale);
        render.drawPicture(QPointF(0, 0), picture);
    }
    QImage out(deep.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x) {
            const QRgba64 p = reinterpret_cast<const QRgba64*>(deep.constScanLine(y))[x];
            const unsigned a = p.alpha();
            const auto channel = [a](unsigned c) { return int(std::min(255u, (c * 255u + a / 2) / a)); };
            out.setPixel(x, y, a < 65535 / 20 ? 0 : qRgba(channel(p.red()), channel(p.green()), channel(p.blue()), 255));
        }
    return out;
}

// A solid layer at a new size, after a small change, emptied and drawn again shows exactly the
// solid ink of its drawing at every pixel, at 1, 1.5 and 2 pixels a point: thick antialiased
// lines, text and a faint fill near the edges, nothing left of the drawing before.
TEST(RecordedLayer, SolidInkAfterResizesChangesAndEmptinessIsTheDrawingsEveryPixel) {
    const auto drawing = [](double shift) {
        return [shift] {
            auto* context = GraphicsContext::current();
            context->setStrokeColor(Color::calibratedRGB(0.9, 0.3, 0.1, 0.8));
            context->setLineWidth(3.5);
            context->strokeLine({10 + shift, 5}, {180 + shift, 93});
            context->setFillColor(Color::calibratedRGB(0.25, 0.65, 1.0, 0.1));
            context->fillRect({150 + shift, 70, 47, 29.5});
            TextAttributes attributes;
            attributes.font = Font::system(11);
            context->drawText("Wg 250", Point(3 + shift, 80), attributes);
        };
    };
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        RecordedLayer layer;
        layer.setSolidInk(true);
        const auto show = [&](Size size) {
            QImage image(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            GraphicsContext context(painter, size.height, false);
            layer.drawCached(context);
            painter.end();
            image.setDevicePixelRatio(1);
            return image;
        };
        const struct Step {
            const char* what;
            Size size;
            double shift;  // negative: nothing drawn
        } steps[] = {{"first", {200, 100}, 0}, {"wider", {320, 120}, 40}, {"moved a little", {320, 120}, 43},
                     {"emptied", {320, 120}, -1}, {"drawn again", {320, 120}, 90}, {"narrower", {210, 100}, 5}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const std::function<void()> draw = step.shift < 0 ? std::function<void()>([] {}) : drawing(step.shift);
            layer.record(step.size, draw);
            const QImage shown = show(step.size);
            const QImage expected = solidEverywhere(step.size, scale, draw);
            ASSERT_EQ(shown.size(), expected.size());
            int differing = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
}  // namespace nw::platform
