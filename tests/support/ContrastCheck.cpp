#include "support/ContrastCheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/ui/Window.h"

namespace nw::test {

using platform::InkRole;

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The place of a widget in the window's picture, cut to what its ancestors show; none when most
// of it is hidden (a row scrolled mostly out of view is not there to be read).
QRect visiblePlace(const QWidget* w, const QRect& local, const QWidget* top, double scale) {
    const QRect whole(w->mapTo(top, local.topLeft()), local.size());
    QRect r = whole;
    for (const QWidget* a = w->parentWidget(); a && a != top; a = a->parentWidget())
        r &= QRect(a->mapTo(top, QPoint(0, 0)), a->size());
    if (r.isEmpty() || r.height() < 0.6 * whole.height() || r.width() < 0.6 * whole.width()) return {};
    return QRect(int(std::floor(r.x() * scale)), int(std::floor(r.y() * scale)), int(std::ceil(r.width() * scale)),
                 int(std::ceil(r.height() * scale)));
}

bool shownIn(const QWidget* w, const QWidget* top) {
    for (const QWidget* a = w; a && a != top; a = a->parentWidget())
        if (a->isHidden()) return false;
    return true;
}

InkRole roleOf(const QWidget* w, InkRole otherwise) {
    if (!w->isEnabled()) return InkRole::faintText;
    for (const QWidget* a = w; a; a = a->parentWidget())
        if (a->property("nwInkRole").toString() == QLatin1String("faint")) return InkRole::faintText;
    return otherwise;
}

// The Qt controls of the window that show text of their own.
void readWidgets(const QImage& picture, QWidget* top, double scale, std::vector<InkReading>& out) {
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!shownIn(w, top)) continue;
        QString text;
        QRect local;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->pixmap().isNull() == false) continue;
            text = label->text();
            local = label->contentsRect();
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool box = qobject_cast<QCheckBox*>(w) != nullptr;
            // The box or circle itself, checked or not, is the control's glyph: an unchecked one
            // must show where to click.
            const QRect indicator = button->style()->subElementRect(
                box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
            const QRect indicatorPlace = visiblePlace(w, indicator, top, scale);
            if (!indicatorPlace.isEmpty())
                out.push_back(readInk(picture, indicatorPlace, roleOf(w, InkRole::glyph),
                                      (box ? "check box of \"" : "radio button of \"") + button->text().toStdString() + "\""));
            if (button->text().isEmpty()) continue;
            local = button->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                                    &option, button);
            text = button->text();
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            if (push->text().isEmpty()) continue;
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            local = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            text = push->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal) continue;
            text = edit->text();
            local = edit->contentsRect();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->currentText().isEmpty()) continue;
            text = combo->currentText();
            local = combo->rect().adjusted(4, 2, -18, -2);
        } else {
            continue;
        }
        const QRect place = visiblePlace(w, local, top, scale);
        if (place.isEmpty()) continue;
        out.push_back(readInk(picture, place, roleOf(w, InkRole::text), text.toStdString()));
    }
}

const char* roleName(InkRole role) {
    switch (role) {
        case InkRole::text: return "text";
        case InkRole::faintText: return "faint text";
        case InkRole::glyph: return "glyph";
        case InkRole::absent: return "absent symbol";
    }
    return "?";
}

std::string describe(const InkReading& r) {
    std::ostringstream s;
    s << roleName(r.role) << " \"" << r.what << "\" at " << r.rect.x() << "," << r.rect.y() << " " << r.rect.width()
      << "x" << r.rect.height() << ": contrast " << std::round(r.contrast * 100) / 100 << ":1 against "
      << r.background.name().toStdString() << ", " << r.inkPixels << " ink pixels";
    return s.str();
}

constexpr int kMinimumInk = 3;
// The contrast of a place is that of its n-th most distinct pixel: a mark must be carried by
// enough pixels, not by a few stray ones (a faint glyph with three bright pixels). Three for a
// text, whose stems cover whole pixels; for a glyph n grows with its ink (8 % of the pixels that
// stand out from the background by 1.5:1, so that the edge of a plate around it does not count),
// as a symbol's strokes at one pixel per point are mostly smoothed
// edges around a middle that must still stand out. The thinnest, a 9 x 9 cross, keeps eight.
constexpr int kCarryingPixels = 4;
constexpr double kCarryingShare = 0.08;

}  // namespace

double relativeLuminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

InkReading readInk(const QImage& picture, const QRect& rect, InkRole role, std::string what) {
    InkReading reading;
    reading.what = std::move(what);
    reading.role = role;
    reading.place = rect;
    // One pixel of margin, so that a tight text box still holds some of its background.
    reading.rect = rect.adjusted(-1, -1, 1, 1) & picture.rect();
    if (reading.rect.isEmpty()) return reading;
    // The background is the commonest colour of the place (colours a few steps apart counted as one).
    std::map<QRgb, int> counts;
    std::vector<QColor> pixels;
    pixels.reserve(std::size_t(reading.rect.width()) * std::size_t(reading.rect.height()));
    for (int y = reading.rect.top(); y <= reading.rect.bottom(); ++y)
        for (int x = reading.rect.left(); x <= reading.rect.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            pixels.push_back(c);
            ++counts[qRgb(c.red() & ~3, c.green() & ~3, c.blue() & ~3)];
        }
    const QRgb common = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    reading.background = QColor(common);
    std::vector<double> ratios;
    ratios.reserve(pixels.size());
    std::size_t strongInk = 0;
    for (const QColor& c : pixels) {
        const double ratio = contrastRatio(c, reading.background);
        ratios.push_back(ratio);
        if (ratio >= 1.1) ++reading.inkPixels;
        if (ratio >= 1.5) ++strongInk;
    }
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    const std::size_t carrying =
        role == InkRole::glyph
            ? std::max<std::size_t>(kCarryingPixels, std::size_t(std::ceil(double(strongInk) * kCarryingShare)))
            : kMinimumInk;
    reading.contrast = ratios[std::min<std::size_t>(carrying - 1, ratios.size() - 1)];
    return reading;
}

WindowPicture readWindow(platform::Window& window, double scale, const QColor& desktop) {
    platform::InkMarks::startRecording();
    const QImage drawn = window.grabImage(scale);
    const std::vector<platform::InkMark> marks = platform::InkMarks::stopRecording();
    WindowPicture picture;
    picture.image = QImage(drawn.size(), QImage::Format_RGB32);
    picture.image.fill(desktop);
    {
        QPainter p(&picture.image);
        p.drawImage(0, 0, drawn);
    }
    for (const auto& mark : marks) {
        if (mark.role == InkRole::absent) {
            InkReading absent;
            absent.what = mark.what;
            absent.role = InkRole::absent;
            picture.readings.push_back(absent);
            continue;
        }
        const QRect place = mark.rect.toAlignedRect() & picture.image.rect();
        if (!place.isEmpty()) picture.readings.push_back(readInk(picture.image, place, mark.role, mark.what));
    }
    if (QWidget* top = window.qtWindow()) readWidgets(picture.image, top, scale, picture.readings);
    return picture;
}

::testing::AssertionResult isReadable(const WindowPicture& picture, double textMinimum, double glyphMinimum) {
    if (picture.readings.empty()) return ::testing::AssertionFailure() << "nothing to read in the picture";
    std::ostringstream faults;
    int count = 0;
    for (const auto& r : picture.readings) {
        const double minimum = r.role == InkRole::glyph ? glyphMinimum : r.role == InkRole::text ? textMinimum : 0;
        const bool fails = r.role == InkRole::absent || r.inkPixels < kMinimumInk || r.contrast < minimum;
        if (fails) faults << "\n  " << describe(r), ++count;
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " of " << picture.readings.size() << " places below "
                                         << textMinimum << ":1 (text) or " << glyphMinimum
                                         << ":1 (glyphs), without ink or absent:" << faults.str();
}

::testing::AssertionResult hasInk(const WindowPicture& picture) {
    if (picture.readings.empty()) return ::testing::AssertionFailure() << "nothing to read in the picture";
    std::ostringstream faults;
    int count = 0;
    for (const auto& r : picture.readings)
        if (r.role == InkRole::absent || r.inkPixels < kMinimumInk) faults << "\n  " << describe(r), ++count;
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " places without ink or absent:" << faults.str();
}

WindowPicture readAgain(const WindowPicture& picture, const QImage& image) {
    WindowPicture again;
    again.image = image;
    for (const auto& r : picture.readings)
        again.readings.push_back(r.role == InkRole::absent ? r : readInk(image, r.place, r.role, r.what));
    return again;
}

const InkReading* findReading(const WindowPicture& picture, const std::string& what) {
    for (const auto& r : picture.readings)
        if (r.what.find(what) != std::string::npos) return &r;
    return nullptr;
}

}  // namespace nw::test
