#include "support/ContrastCheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

// The place of a widget in the window's picture, cut to what its ancestors show.
QRect visiblePlace(const QWidget* w, const QRect& local, const QWidget* top, double scale) {
    QRect r(w->mapTo(top, local.topLeft()), local.size());
    for (const QWidget* a = w->parentWidget(); a && a != top; a = a->parentWidget())
        r &= QRect(a->mapTo(top, QPoint(0, 0)), a->size());
    if (r.isEmpty()) return {};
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
            if (button->text().isEmpty()) continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool box = qobject_cast<QCheckBox*>(w) != nullptr;
            local = button->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                                    &option, button);
            text = button->text();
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
    for (const QColor& c : pixels) {
        const double ratio = contrastRatio(c, reading.background);
        ratios.push_back(ratio);
        if (ratio >= 1.1) ++reading.inkPixels;
    }
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    reading.contrast = ratios[std::min<std::size_t>(kMinimumInk - 1, ratios.size() - 1)];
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
        const QRect place = mark.rect.toAlignedRect() & picture.image.rect();
        if (!place.isEmpty()) picture.readings.push_back(readInk(picture.image, place, mark.role, mark.what));
    }
    if (QWidget* top = window.qtWindow()) readWidgets(picture.image, top, scale, picture.readings);
    return picture;
}

::testing::AssertionResult isReadable(const WindowPicture& picture, double minimum) {
    if (picture.readings.empty()) return ::testing::AssertionFailure() << "nothing to read in the picture";
    std::ostringstream faults;
    int count = 0;
    for (const auto& r : picture.readings) {
        const bool fails = r.inkPixels < kMinimumInk || (r.role != InkRole::faintText && r.contrast < minimum);
        if (fails) faults << "\n  " << describe(r), ++count;
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " of " << picture.readings.size() << " places below " << minimum
                                         << ":1 or without ink:" << faults.str();
}

::testing::AssertionResult hasInk(const WindowPicture& picture) {
    if (picture.readings.empty()) return ::testing::AssertionFailure() << "nothing to read in the picture";
    std::ostringstream faults;
    int count = 0;
    for (const auto& r : picture.readings)
        if (r.inkPixels < kMinimumInk) faults << "\n  " << describe(r), ++count;
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " places without ink:" << faults.str();
}

const InkReading* findReading(const WindowPicture& picture, const std::string& what) {
    for (const auto& r : picture.readings)
        if (r.what.find(what) != std::string::npos) return &r;
    return nullptr;
}

}  // namespace nw::test
