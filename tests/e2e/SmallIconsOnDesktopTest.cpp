// The panel's small icons at one pixel per point, the size a screen of normal density shows them,
// light and dark: the section icons and those of a recording's row each show their strokes apart,
// ink separated by the row's background, rather than strokes run together into a blot.
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "e2e/support/DesktopTest.h"
#include "e2e/support/RecordingFiles.h"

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
    double scale = 1;  // QT_SCALE_FACTOR
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class SmallIcons : public DesktopTest, public ::testing::WithParamInterface<IconCase> {
protected:
    // Starts the program in the case's appearance with these sections expanded; the panel's frame
    // once it shows, with the pointer away from it.
    QRect startWithThePanel(const std::vector<std::string>& sections) {
        NibwiseOptions options = withDefaults([&](platform::UserDefaults& d) {
            d.setInteger("skinMode", GetParam().dark ? 1 : 2);
            d.setDouble("v4PanelPositionX", 100);
            d.setDouble("v4PanelPositionY", 100);
            d.setStringArray("v4ExpandedSections", sections);
        });
        if (GetParam().scale != 1) options.environment["QT_SCALE_FACTOR"] = QString::number(GetParam().scale).toStdString();
        auto& nw = startNibwise(options);
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        EXPECT_TRUE(panel) << nw.log();
        if (!panel) return {};
        x().movePointer(QPoint(1200, 700));  // no row hovered
        return x().settledGeometry(panel->id);
    }
    void expectTheSectionIconsApart();
};

// The closed Presets and Pressure Mapping rows' icons, at the case's scale.
void SmallIcons::expectTheSectionIconsApart() {
    startDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    const QRect frame = startWithThePanel({});
    ASSERT_FALSE(frame.isEmpty());
    const QImage shot = waitForStillScreen(frame, 400ms, 10s, "panel");
    const double scale = GetParam().scale;
    const auto px = [scale](double points) { return int(std::lround(points * scale)); };
    // The section rows, all closed: 32 points high, 38 apart, below the header; the presets row
    // first, the pressure mapping row fourth. Their icons lie left of the titles.
    struct Row {
        const char* section;
        int index;
    };
    for (const Row row : {Row{"Presets", 0}, Row{"Pressure Mapping", 3}}) {
        SCOPED_TRACE(row.section);
        const QPoint middle = frame.topLeft() + QPoint(px(30), px(66 + 38 * row.index));
        const QRgb background = shot.pixel(frame.left() + px(10), middle.y());
        const QRect box = iconBox(shot, middle, frame.left() + px(10), frame.left() + px(33), background);
        ASSERT_FALSE(box.isEmpty()) << "no icon in the row";
        EXPECT_GE(box.height(), 9) << "smaller than at one pixel per point";
        EXPECT_LE(box.height(), px(16));
        QImage zoom = shot.copy(box.adjusted(-3, -3, 3, 3));
        keep(zoom.scaled(zoom.size() * 12), std::string(row.section) == "Presets" ? "presets-icon" : "pressure-icon");
        std::string picture;
        const int rows = rowsWithThreeStrokes(shot, box, background, picture);
        EXPECT_GE(rows, 3) << "the icon's strokes run together at " << scale << " pixels per point:\n" << picture;
    }
}

TEST_P(SmallIcons, ThePresetsAndPressureMappingIconsShowTheirStrokesApart) { expectTheSectionIconsApart(); }

// At a fractional scale (1.25: 16 pixels for a 13-point icon) the strokes stay apart too.
class SmallIconsScaled : public SmallIcons {};

TEST_P(SmallIconsScaled, ThePresetsAndPressureMappingIconsShowTheirStrokesApart) { expectTheSectionIconsApart(); }

// The rows of the recording list, a stroke recording above a session recording: the mode icon
// (10 pt: a scribble, a waveform) and the delete button's trash (9 pt) left and right of each.
TEST_P(SmallIcons, TheRecordingRowsIconsShowTheirStrokesApart) {
    startDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto recordings = session().folder() / "data" / "Nibwise" / "Recordings";
    writeRecording(recordings / "session.nwrec", RecordMode::session, "2026-12-17T00:10:00Z");
    writeRecording(recordings / "stroke.nwrec", RecordMode::stroke, "2026-12-17T00:11:00Z");
    const QRect frame = startWithThePanel({"recordingPlayback"});
    ASSERT_FALSE(frame.isEmpty());
    // The rows' middles, 35 pixels apart below the buttons; they show once the files are read.
    const auto rowMiddle = [&](int row) { return frame.topLeft() + QPoint(26, 221 + 35 * row); };
    const auto listed = [&](const QImage& s) {
        return image::ink(s, QRect(rowMiddle(1) - QPoint(8, 6), QSize(16, 12)), s.pixel(frame.left() + 10, rowMiddle(1).y())) > 4;
    };
    const QImage shot = waitForStillScreen(frame, 400ms, 10s, "panel", listed);
    ASSERT_TRUE(listed(shot)) << "the recordings are not listed";
    struct Icon {
        const char* name;
        int row;
        int left, right;  // from the panel's left edge
    };
    for (const Icon icon : {Icon{"scribble", 0, 16, 37}, Icon{"waveform", 1, 16, 37}, Icon{"trash", 0, 205, 225},
                            Icon{"trash", 1, 205, 225}}) {
        SCOPED_TRACE(std::string(icon.name) + " of row " + std::to_string(icon.row));
        const QPoint middle = rowMiddle(icon.row);
        const QRgb background = shot.pixel(frame.left() + 14, middle.y());
        const QRect box = iconBox(shot, middle, frame.left() + icon.left, frame.left() + icon.right, background);
        ASSERT_FALSE(box.isEmpty()) << "no icon in the row";
        EXPECT_GE(box.height(), std::string(icon.name) == "trash" ? 8 : 9) << "smaller than its point size";
        EXPECT_LE(box.height(), 12);
        QImage zoom = shot.copy(box.adjusted(-3, -3, 3, 3));
        keep(zoom.scaled(zoom.size() * 12), std::string(icon.name) + "-icon-" + std::to_string(icon.row));
        std::string picture;
        const int rows = rowsWithThreeStrokes(shot, box, background, picture);
        EXPECT_GE(rows, 2) << "the icon's strokes run together at one pixel per point:\n" << picture;
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, SmallIcons, ::testing::Values(IconCase{"Light", false}, IconCase{"Dark", true}),
                         [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(LightAndDark, SmallIconsScaled,
                         ::testing::Values(IconCase{"Light125", false, 1.25}, IconCase{"Dark125", true, 1.25},
                                           IconCase{"Light150", false, 1.5}),
                         [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw::e2e
