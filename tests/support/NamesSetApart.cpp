/*
 * Lays out the line that quotes a name and compares cursor positions, to show that the name's
 * writing direction does not spill over into the text behind it.
 */
#include "support/NamesSetApart.h"

#include <QFont>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>

#include "platform/ui/PlainText.h"

namespace nw::test {

::testing::AssertionResult nameSetApart(const QString& text, const QString& name) {
    const QString apart = platform::isolatedName(name);
    QString line;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (l.contains(apart)) line = l;
    if (line.isEmpty())
        return ::testing::AssertionFailure() << "\"" << name.toStdString() << "\" is not set apart in \""
                                             << text.toStdString() << "\"";
    QTextLayout layout(line, QFont());
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    // Wide enough to keep the text on one QTextLine; after a wrap the later positions would not be
    // on this line.
    textLine.setLineWidth(1e6);
    layout.endLayout();
    const int start = int(line.indexOf(apart));
    const int restStart = start + int(apart.size());
    double nameRight = 0;
    // The largest position counts, not the last: letters running right to left may sit at 30, 20,
    // 10, and the name then reaches to 30.
    for (int i = start; i < restStart; ++i) nameRight = std::max(nameRight, textLine.cursorToX(i));
    double last = nameRight;
    for (int i = restStart; i < int(line.size()); ++i) {
        const double x = textLine.cursorToX(i);
        if (x < nameRight)
            return ::testing::AssertionFailure() << "position " << i << " of \"" << line.toStdString()
                                                 << "\" lies within the name";
        // Marks that take no room (the next name's opening mark) leave the cursor where it was.
        if (x < last)
            return ::testing::AssertionFailure() << "position " << i << " of \"" << line.toStdString() << "\" turned";
        last = x;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult nameSetApart(const std::string& text, const std::string& name) {
    return nameSetApart(QString::fromStdString(text), QString::fromStdString(name));
}

}  // namespace nw::test
