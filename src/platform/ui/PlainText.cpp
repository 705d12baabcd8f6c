/*
 * Prepares names from outside for display: control characters are folded into spaces, markup is
 * shown literally, and writing direction is kept inside the name. The functions share no state and
 * can be used separately.
 */
#include "platform/ui/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace nw::platform {

std::string singleLineName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool pendingSpace = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // C1 controls are U+0080..U+009F, in UTF-8 0xC2 0x80..0x9F.
        const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            // The space waits for the next visible character, so leading and trailing runs leave
            // none: "\ta\r\nb\n" becomes "a b".
            pendingSpace = !out.empty();
            // Skips the second byte too, which alone would be invalid UTF-8 in the result.
            if (c1) ++i;
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += static_cast<char>(c);
    }
    return out;
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // Escaping turns "<b>" into visible text, and white-space:pre keeps the line breaks and runs
    // of spaces that HTML would fold.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void showPlainText(QLabel& label) { label.setTextFormat(Qt::PlainText); }

QString isolatedName(const QString& name) {
    // First strong isolate ... pop directional isolate. A closing mark of the name's own that
    // closes nothing in it would close this isolate early: it goes.
    QString inner;
    inner.reserve(name.size());
    int open = 0;
    for (const QChar c : name) {
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068) ++open;
        if (c.unicode() == 0x2069) {
            if (open == 0) continue;
            --open;
        }
        inner += c;
    }
    const QChar ellipsis(0x2026);
    // A name that is nothing but an ellipsis stays inside the isolate.
    const bool cut = inner.size() > 1 && inner.endsWith(ellipsis);
    if (cut) inner.chop(1);
    return QChar(0x2068) + inner + QChar(0x2069) + (cut ? QString(ellipsis) : QString());
}

std::string isolatedName(const std::string& name) {
    return isolatedName(QString::fromStdString(name)).toStdString();
}

}  // namespace nw::platform
