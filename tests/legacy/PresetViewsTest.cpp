// The small views of the preset interface: the confirm button (square on the left, rounded on the
// right, a white title clipped at its edges), the plain colour view (its colour shows from the next
// layout pass) and the new-preset view (its name field takes the keys at once).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "legacy/ColorView.h"
#include "legacy/LegacyColors.h"
#include "legacy/NewPresetView.h"
#include "legacy/PresetButtonOk.h"
#include "support/LegacyFixture.h"

namespace nw {
namespace {

using platform::Point;
using platform::Rect;

bool closeToColour(const QColor& c, const platform::Color& expected, double tolerance = 0.02) {
    return std::abs(c.redF() - expected.redComponent()) < tolerance &&
           std::abs(c.greenF() - expected.greenComponent()) < tolerance &&
           std::abs(c.blueF() - expected.blueComponent()) < tolerance && c.alpha() > 250;
}


class PresetViewsTest : public test::LegacyWidgetFixture {};

TEST_F(PresetViewsTest, TheConfirmButtonIsSquareOnTheLeftAndRoundedOnTheRight) {
    // The outline of a 40 x 20 frame at the origin, corner by corner.
    const auto path = PresetButtonOkCell::outline(Rect{0, 0, 40, 20});
    std::vector<Point> ends;
    for (const auto& e : path.elements())
        ends.push_back(e.type == platform::BezierPath::ElementType::curveTo ? e.points[2] : e.points[0]);
    const std::vector<Point> expected{{0, 0}, {37.5, 0}, {40, 2.5}, {40, 17.5}, {37.5, 20}, {0, 20}, {0, 0}};
    EXPECT_EQ(ends, expected);

    auto button = place<PresetButtonOk>(Rect{20, 20, 80, 28}, "");
    QImage image = button->grabImage();
    const double scale = image.width() / 80.0;
    EXPECT_TRUE(closeToColour(image.pixelColor(image.width() / 2, image.height() / 2), valueBlue()));
    EXPECT_TRUE(closeToColour(image.pixelColor(0, 0), valueBlue())) << "square corner on the left";
    EXPECT_LT(image.pixelColor(image.width() - 1, 0).alpha(), 128) << "rounded corner on the right";
    EXPECT_EQ(test::whitePixels(image), 0) << "no title, no text";

    button->setTitle("OK — and a title far too long for the button");
    image = button->grabImage();
    EXPECT_GT(test::whitePixels(image), static_cast<int>(20 * scale * scale)) << "the title is drawn in white";
    EXPECT_TRUE(test::saveScreenshot(image, "legacy-preset-ok-button"));
    EXPECT_EQ(PresetButtonOk::titleAttributes().overflow, platform::TextOverflow::clip);

    test::RecordingButtonDelegate delegate;
    button->delegate = &delegate;
    test::click(*button);
    EXPECT_EQ(delegate.presses, 1);
}

TEST_F(PresetViewsTest, AColourViewShowsItsColourFromTheNextLayoutPass) {
    auto view = place<ColorView>(Rect{10, 10, 60, 40});
    EXPECT_TRUE(view->isFlipped());
    view->layoutSubtreeIfNeeded();
    const auto red = platform::Color::sRGB(0.9, 0.1, 0.1, 1.0);
    view->setBackgroundColor(red);
    EXPECT_EQ(view->backgroundColor(), red);
    QImage image = view->grabImage();
    EXPECT_FALSE(closeToColour(image.pixelColor(image.width() / 2, image.height() / 2), red)) << "stored only";
    view->setNeedsLayout();
    view->layoutSubtreeIfNeeded();
    image = view->grabImage();
    EXPECT_TRUE(closeToColour(image.pixelColor(image.width() / 2, image.height() / 2), red));
    EXPECT_TRUE(test::saveScreenshot(image, "legacy-color-view"));
}

TEST_F(PresetViewsTest, TheNewPresetViewsNameFieldTakesTheKeysAtOnce) {
    auto view = std::make_shared<NewPresetView>(Rect{0, 0, 200, 60});
    auto field = std::make_shared<TextField>(Rect{10, 20, 180, 22});
    view->addSubview(field);
    view->textField = field;
    view->awakeFromNib();  // not in a window yet: the focus follows when it is
    content->addSubview(view);
    EXPECT_EQ(window->firstResponder(), field.get());
    QApplication::processEvents();
    for (QChar c : QString("Inks")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field->hostedQtWidget(), &press);
    }
    EXPECT_EQ(field->stringValue(), "Inks");
}

}  // namespace
}  // namespace nw
