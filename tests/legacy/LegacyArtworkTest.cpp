// The older bar's button artwork as a screen of one pixel per point shows it: the strokes of the
// small symbols stay apart (the grip's three bars, the info sign's dot, stem and ring), in both
// appearances.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "legacy/LegacyArtwork.h"
#include "support/LegacyFixture.h"
#include "support/UIActions.h"

namespace nw {
namespace {

using platform::Size;

class LegacyArtworkTest : public test::LegacyWidgetFixture {};

// The strokes met going down a column of the glyph: runs of pixels that stand out from
// the button's background by half the glyph's full contrast, separated by pixels that do not.
// The most found in one of the three middle columns.
int strokesDownTheColumn(const QImage& image, QRgb background, int x) {
    auto distance = [&](QRgb c) { return std::abs(qGray(c) - qGray(background)); };
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) strongest = std::max(strongest, distance(image.pixel(x, y)));
    int strokes = 0;
    bool inStroke = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool ink = strongest > 0 && distance(image.pixel(x, y)) * 2 >= strongest;
        if (ink && !inStroke) ++strokes;
        inStroke = ink;
    }
    return strokes;
}
int strokesDownTheMiddle(const QImage& image, QRgb background) {
    const int middle = image.width() / 2;
    return std::max({strokesDownTheColumn(image, background, middle - 1), strokesDownTheColumn(image, background, middle),
                     strokesDownTheColumn(image, background, middle + 1)});
}

TEST_F(LegacyArtworkTest, TheSmallSymbolsKeepTheirStrokesApartAtOnePixelPerPoint) {
    const struct {
        const char* symbol;
        Size size;
        int strokes;  // met going down the middle
    } cases[] = {{"nw.grip", {24, 40}, 3}, {"nw.info", {22, 20}, 4}};
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.symbol) + (dark ? " dark" : " light"));
            for (const double scale : {1.0, 2.0}) {
                QImage image = legacyButtonImages(c.symbol, c.size).none_off->toQImage(scale);
                // Over the bar's background, which the image leaves showing.
                QImage shown(image.size(), QImage::Format_ARGB32);
                shown.fill(dark ? QColor(41, 43, 48) : QColor(237, 237, 240));
                {
                    QPainter p(&shown);
                    p.drawImage(0, 0, image);
                }
                EXPECT_EQ(strokesDownTheMiddle(shown, shown.pixel(0, 0)), c.strokes) << "at scale " << scale;
                if (HasFailure()) test::writeScreenshot(shown, std::string("artwork-") + c.symbol + (scale > 1 ? "@2x" : ""));
            }
        }
    }
}

}  // namespace
}  // namespace nw
