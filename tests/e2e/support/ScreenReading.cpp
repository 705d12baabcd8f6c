/*
 * Gives the desktop its light or dark preference through a portal process, and turns the marks a
 * program noted into ink readings on a screenshot. The preference travels through a control file
 * in the session's folder: the constructor writes it, then starts the portal with its path, and
 * later set() calls replace it. Reading marks needs no portal: the JSON list is scaled to pixels,
 * moved to the window's place and clipped before the ink is measured.
 */
#include "e2e/support/ScreenReading.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace nw::e2e {

DesktopScheme::DesktopScheme(DesktopSession& session, bool dark, std::chrono::milliseconds answerAfter)
    : control_((session.folder() / "color-scheme").string()) {
    set(dark);
    const std::string log = (session.folder() / "portal.log").string();
    std::vector<std::string> argv{std::string(NW_BINARY_DIR) + "/tests/e2e/nwtest_portal", control_};
    if (answerAfter > 0ms) argv.push_back(std::to_string(answerAfter.count()));
    process_ = ChildProcess({argv, session.environment(), log});
    // The log may not exist yet when the wait starts, so a failed open counts as "not yet"; after
    // ten seconds ready_ stays false.
    ready_ = session.x().waitUntil([&] {
        QFile f(QString::fromStdString(log));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("ready");
    }, 10s);
}

void DesktopScheme::set(bool dark) {
    QFile f(QString::fromStdString(control_ + ".new"));
    if (f.open(QIODevice::WriteOnly)) f.write(dark ? "1\n" : "2\n");
    f.close();
    // The rename swaps the file in one step, so a reader finds the old line or the new one, not an
    // empty file. It has to follow close(), which flushes the line.
    std::rename((control_ + ".new").c_str(), control_.c_str());
}

std::vector<test::InkReading> readOnScreen(const QImage& shot, const std::string& marksFile, const QRect& window,
                                           double scale) {
    std::vector<test::InkReading> readings;
    QFile file(QString::fromStdString(marksFile));
    if (!file.open(QIODevice::ReadOnly)) return readings;
    for (const QJsonValue v : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject m = v.toObject();
        const QString role = m["role"].toString();
        const auto inkRole = role == "text" ? platform::InkRole::text
                             : role == "faintText" ? platform::InkRole::faintText
                             : role == "glyph" ? platform::InkRole::glyph : platform::InkRole::absent;
        const std::string what = m["what"].toString().toStdString();
        if (inkRole == platform::InkRole::absent) {
            test::InkReading absent;
            absent.role = inkRole;
            absent.what = what;
            readings.push_back(absent);
            continue;
        }
        const QRectF local(m["x"].toDouble() * scale, m["y"].toDouble() * scale, m["width"].toDouble() * scale,
                           m["height"].toDouble() * scale);
        // Edges are rounded outwards: x 5 and width 3 at scale 1.5 span 7.5 to 12, so pixel
        // columns 7 to 11 are read, moved right by the window's left edge.
        const QRect place = local.toAlignedRect().translated(window.topLeft()) & window & shot.rect();
        if (!place.isEmpty()) readings.push_back(test::readInk(shot, place, inkRole, what));
    }
    return readings;
}

}  // namespace nw::e2e
