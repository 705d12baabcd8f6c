// The pen's shaping controls in the panel show what the pen gets: a stored value the engine takes
// otherwise (a strength beyond 0...1) or a curve nothing was stored for shows as the engine uses
// it, and a hand that drags from what it sees moves on from there.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

platform::PropertyList dataOf(const std::string& text) {
    return platform::PropertyList::data(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST_F(DesktopTest, AStrengthStoredBeyondItsRangeShowsAndDragsAsThePenGetsIt) {
    startDesktop();
    auto& nw = startNibwise(withInkMarks(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setDouble("v4PanelPositionX", 40);
        d.setDouble("v4PanelPositionY", 60);
        d.setStringArray("v4ExpandedSections", {"smoothing"});
        // A hand-edited file: the filters take 1.5 as 1.
        d.set("v4SmoothingSlots",
              dataOf(R"({"positionSlots":[{"algorithmID":"oneEuro","sliderValue":1.5,"enabled":true}]})"));
    })));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const std::string marks = inkMarksFile(*panel);
    const QRect frame = x().settledGeometry(panel->id);
    std::optional<QRect> percent, caption;
    ASSERT_TRUE(x().waitUntil([&] { return (caption = textOnScreen(marks, frame, "1")).has_value(); }, 10s))
        << "no first position tile";
    percent = textOnScreen(marks, frame, "100");
    EXPECT_TRUE(percent) << "the strength row does not read 100";
    EXPECT_FALSE(textOnScreen(marks, frame, "150")) << "the row reads the stored 150 the pen never gets";
    waitForStillScreen(frame, 200ms, 5s, "shown");

    // 30 pt to the left on the tile: the strength shown less 0.3.
    const QPoint from = caption->center();
    x().movePointer(from);
    x().pressButton();
    for (int i = 1; i <= 10; ++i) x().movePointer(from - QPoint(3 * i, 0));
    x().releaseButton();
    ASSERT_TRUE(waitUntilIdle()) << nw.log();
    ASSERT_TRUE(nw.quit()) << nw.log();
    const auto stored = nw.storedDefaults().dataForKey("v4SmoothingSlots");
    ASSERT_TRUE(stored);
    const auto slots = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(stored->data()),
                                                          qsizetype(stored->size())))
                           .object()["positionSlots"]
                           .toArray();
    ASSERT_EQ(slots.size(), 1);
    EXPECT_NEAR(slots[0].toObject()["sliderValue"].toDouble(), 0.7, 0.02)
        << "the drag did not start from the strength shown";
}

}  // namespace
}  // namespace nw::e2e
