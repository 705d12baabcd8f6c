#pragma once
// Whether a window can be read as it stands on the screen: every text in the primary or
// secondary label style stands out from what lies behind it by at least 4.5:1 and every glyph of
// a control by at least 3:1 (the usual accessibility measures of contrast), judged at the size
// the screen shows them, every text dimmed on purpose still shows ink, and no symbol asked for is
// absent. What to look at comes from the window itself: the marks its views note while
// they draw (platform/ui/InkMarks.h) and the Qt labels, boxes and fields of its widget tree.
//
//     auto picture = nw::test::readWindow(window);
//     EXPECT_TRUE(nw::test::isReadable(picture));
//     nw::test::writeScreenshot(picture.image, "panel-dark");
//
// A Qt widget whose text is dim on purpose carries the property "nwInkRole" = "faint".
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

#include "platform/ui/InkMarks.h"

namespace nw::platform {
class Window;
}

namespace nw::test {

// WCAG's relative luminance of an opaque colour, and the contrast ratio of two (1 ... 21).
double relativeLuminance(const QColor& c);
double contrastRatio(const QColor& a, const QColor& b);

struct InkReading {
    std::string what;
    platform::InkRole role = platform::InkRole::text;
    QRect place;            // as the drawing noted it, in the picture's pixels
    QRect rect;             // the place and a pixel around it: what was read
    QColor background;      // the commonest colour of the place
    double contrast = 1.0;  // of the ink that carries it (a text's 3rd most distinct pixel; a glyph's 8 %, at least 4)
    int inkPixels = 0;      // pixels that differ visibly from the background
};

struct WindowPicture {
    QImage image;  // opaque: the window over the desktop colour
    std::vector<InkReading> readings;
};

// The desktop behind translucent windows in the pictures.
inline const QColor kDesktopColor{58, 72, 96};

// Draws the window at `scale` over `desktop` and reads every text and glyph in it. One pixel per
// point by default, the size a screen of normal density shows: there the smoothing of a thin
// stroke spreads its colour, and what carries it must still stand out.
WindowPicture readWindow(platform::Window& window, double scale = 1.0, const QColor& desktop = kDesktopColor);
// Reads one place of an opaque picture.
InkReading readInk(const QImage& picture, const QRect& rect, platform::InkRole role, std::string what);

// Success when there is something to read, every text reaches `textMinimum`, every glyph
// `glyphMinimum`, every faint text shows ink and no symbol is absent; the failure names each
// place that does not.
::testing::AssertionResult isReadable(const WindowPicture& picture, double textMinimum = 4.5, double glyphMinimum = 3.0);
// The same with no ratio: every text and glyph shows ink (a window faded or greyed on purpose).
::testing::AssertionResult hasInk(const WindowPicture& picture);

// The same places read again on another picture of the window (a changed copy of its image).
WindowPicture readAgain(const WindowPicture& picture, const QImage& image);

// The reading of the first place whose text or symbol name contains `what`; none when absent.
const InkReading* findReading(const WindowPicture& picture, const std::string& what);

}  // namespace nw::test
