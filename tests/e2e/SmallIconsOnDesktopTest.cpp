// The panel's small section icons at one pixel per point, the size a screen of normal density shows
// them, light and dark: each shows its strokes apart, ink separated by the row's background, rather
// than strokes run together into a blot.
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

int distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The icon of a section row whose middle is `rowMiddle` (screen pixels): the box of the pixels
// that differ from the row's background, left of the row's title.
QRect iconBox(const QImage& shot, QPoint rowMiddle, int left, int right, QRgb background) {
    QRect box;
    for (int y = rowMiddle.y() - 10; y <= rowMiddle.y() + 10; ++y)
        for (int x = left; x <= right; ++x)
            if (distance(shot.pixel(x, y), background) > 40) box |= QRect(x, y, 1, 1);
    return box;
}

// The rows of `box` along which the icon's ink is interrupted by background at least twice: three
// strokes or more apart. Ink: at least half as far from the background as the icon's strongest.
int rowsWithThreeStrokes(const QImage& shot, const QRect& box, QRgb background, std::string& picture) {
    int strongest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) strongest = std::max(strongest, distance(shot.pixel(x, y), background));
    int rows = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int strokes = 0;
        bool inInk = false;
        for (int x = box.left(); x <= box.right(); ++x) {
            const int d = distance(shot.pixel(x, y), background);
            const bool ink = 2 * d >= strongest;
            picture += ink ? '#' : d > strongest / 5 ? '+' : '.';
            strokes += ink && !inInk;
            inInk = ink;
        }
        picture += '\n';
        rows += strokes >= 3;
    }
    return rows;
}

struct IconCase {
    const char* name;
    bool dark;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class SmallIcons : public DesktopTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(SmallIcons, ThePresetsAndPressureMappingIconsShowTheirStrokesApart) {
    const IconCase c = GetParam();
    startDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setInteger("skinMode", c.dark ? 1 : 2);
        d.setDouble("v4PanelPositionX", 100);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {});
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect frame = x().settledGeometry(panel->id);
    x().movePointer(QPoint(1200, 700));  // no row hovered
    const QImage shot = waitForStillScreen(frame, 400ms, 10s, "panel");
    // The section rows, all closed: 32 pixels high, 38 apart, below the header; the presets row
    // first, the pressure mapping row fourth. Their icons lie left of the titles.
    struct Row {
        const char* section;
        int index;
    };
    for (const Row row : {Row{"Presets", 0}, Row{"Pressure Mapping", 3}}) {
        SCOPED_TRACE(row.section);
        const QPoint middle = frame.topLeft() + QPoint(30, 66 + 38 * row.index);
        const QRgb background = shot.pixel(frame.left() + 10, middle.y());
        const QRect box = iconBox(shot, middle, frame.left() + 10, frame.left() + 33, background);
        ASSERT_FALSE(box.isEmpty()) << "no icon in the row";
        EXPECT_GE(box.height(), 9);
        EXPECT_LE(box.height(), 16);
        QImage zoom = shot.copy(box.adjusted(-3, -3, 3, 3));
        keep(zoom.scaled(zoom.size() * 12), std::string(row.section) == "Presets" ? "presets-icon" : "pressure-icon");
        std::string picture;
        const int rows = rowsWithThreeStrokes(shot, box, background, picture);
        EXPECT_GE(rows, 3) << "the icon's strokes run together at one pixel per point:\n" << picture;
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, SmallIcons, ::testing::Values(IconCase{"Light", false}, IconCase{"Dark", true}),
                         [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
