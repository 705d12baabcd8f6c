// Names chosen by users and files, shown as they stand: on one line, and never as markup.
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/ui/PlainText.h"

namespace nw::platform {
namespace {

TEST(PlainTextTest, ControlCharactersInANameBecomeOneSpace) {
    const struct {
        const char* name;
        std::string_view given;
        std::string shown;
    } cases[] = {
        {"tab", "Krita\tCtrl+Q", "Krita Ctrl+Q"},
        {"line feed", "Krita\nDelete everything", "Krita Delete everything"},
        {"a run of them", "A\r\n\t\x01" "B", "A B"},
        {"at the ends", "\n\tKrita\t\n", "Krita"},
        {"DEL", "Kri\x7Fta", "Kri ta"},
        {"C1 (U+0085)", "Kri\xC2\x85ta", "Kri ta"},
        {"other UTF-8 stays", "Gr\xC3\xBC\xC3\x9F Gott \xE2\x80\x94 ok", "Gr\xC3\xBC\xC3\x9F Gott \xE2\x80\x94 ok"},
        {"only controls", "\t\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(singleLineName(c.given), c.shown) << c.name;
}

TEST(PlainTextTest, ATooltipThatLooksLikeMarkupIsEscaped) {
    EXPECT_EQ(plainToolTip("Sketch 2024-01-01"), "Sketch 2024-01-01");
    const QString tip = plainToolTip("<b>bold</b> & <font color=red>red</font>");
    EXPECT_FALSE(tip.contains("<b>"));
    EXPECT_TRUE(tip.contains("&lt;b&gt;bold&lt;/b&gt; &amp; &lt;font color=red&gt;"));
}

TEST(PlainTextTest, ALabelShowsItsTextLiterally) {
    QLabel label;
    showPlainText(label);
    label.setText("<font size=7>big</font>");
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace nw::platform
