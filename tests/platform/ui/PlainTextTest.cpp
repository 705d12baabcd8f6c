// Names chosen by users and files, shown as they stand: on one line, and never as markup.
#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>
#include <QTextLayout>
#include <algorithm>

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

// A name set apart: an override or embedding in it acts within it; what the line shows after it
// (the closing quote, the ellipsis of a name cut at its end) stays in the line's direction, to the
// right of every letter of the name. A closing mark of the name's own cannot end the isolation.
TEST(PlainTextTest, AnOverrideInANameTurnsNothingAfterIt) {
    const QString rlo(QChar(0x202E)), pdi(QChar(0x2069)), ellipsis(QChar(0x2026));
    const struct {
        const char* label;
        QString name;
        QString after;
    } cases[] = {
        {"override", "ab" + rlo + "cd", "' end"},
        {"override and a stray closing mark", "ab" + pdi + rlo + "cd", "' end"},
        {"cut at its end", "ab" + rlo + "cd" + ellipsis, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString before = "In '";
        const QString shown = isolatedName(c.name);
        EXPECT_EQ(shown.count(pdi), 1);
        const QString line = before + shown + c.after;
        QTextLayout layout(line, QFont());
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        layout.endLayout();
        // The letters' left edges: the name's right end, and the rest of the line right of it,
        // from left to right.
        const int restStart = c.after.isEmpty() ? int(line.size()) - 1 : int(before.size() + shown.size());
        double nameRight = 0;
        for (int i = int(before.size()); i < restStart; ++i) nameRight = std::max(nameRight, textLine.cursorToX(i));
        double last = -1;
        for (int i = restStart; i < int(line.size()); ++i) {
            const double x = textLine.cursorToX(i);
            EXPECT_GE(x, nameRight) << "position " << i << " lies within the name";
            EXPECT_GT(x, last) << "position " << i << " turned";
            last = x;
        }
    }
}

}  // namespace
}  // namespace nw::platform
