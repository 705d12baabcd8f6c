/*
 * Turns Font values into Qt fonts, and measures, shortens and draws text with them. Measuring and
 * drawing share their helpers so that a box sized by measureText fits what draw paints:
 * layoutWrapped places the lines of wrapping text, lineWidth gives the width of any other line.
 * With monospacedDigits, lineWidth and draw both give each digit a cell as wide as the widest
 * digit. A change to line placement or digit spacing has to reach both sides.
 */
#include "platform/ui/Font.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

#include "platform/ui/InkMarks.h"
#include "platform/ui/TextRendering.h"

namespace nw::platform {

namespace {
QFont::Weight qtWeight(FontWeight w) {
  switch (w) {
    case FontWeight::ultraLight: return QFont::ExtraLight;
    case FontWeight::thin: return QFont::Thin;
    case FontWeight::light: return QFont::Light;
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    case FontWeight::bold: return QFont::Bold;
    case FontWeight::heavy: return QFont::ExtraBold;
    case FontWeight::black: return QFont::Black;
  }
  return QFont::Normal;
}

bool isDigit(QChar c) { return c >= QChar('0') && c <= QChar('9'); }

// The widest of the ten digits sets the cell, so a number keeps its width while its digits change.
double digitCell(const QFontMetricsF& fm) {
  double w = 0;
  for (char c = '0'; c <= '9'; ++c) w = std::max(w, fm.horizontalAdvance(QChar(c)));
  return w;
}

// Lays out a wrapping text in `width` and returns its height: lines break between words, and
// inside a word only where that word alone is wider than the width (a long path), so that no
// line runs past the box and is cut off there. Lines stand as QPainter stands a word-wrapped
// text (the font's leading between them, each top on a whole pixel).
double layoutWrapped(QTextLayout& layout, double width, double leading) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height = std::ceil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

// QTextLayout does not break lines at '\n'; it does at the Unicode line separator, which keeps the
// text's own line breaks when it wraps.
QString withLineSeparators(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('\n'), QChar::LineSeparator);
}

Qt::Alignment horizontal(TextAlignment a) {
  switch (a) {
    case TextAlignment::center: return Qt::AlignHCenter;
    case TextAlignment::right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}
}  // namespace

QFont Font::toQFont() const {
  // The font database needs a running QGuiApplication; without one a default QFont is used.
  QFont f = qGuiApp ? QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
                    : QFont();
  if (monospaced) f.setStyleHint(QFont::Monospace);
  // One point is one device-independent pixel on this platform.
  f.setPixelSize(std::max(1, int(std::lround(pointSize))));
  f.setWeight(qtWeight(weight));
  return f;
}

double Font::lineHeight() const { return QFontMetricsF(toQFont()).lineSpacing(); }
double Font::ascender() const { return QFontMetricsF(toQFont()).ascent(); }
// Negated because Qt gives the descent as a positive distance, while here what lies below the
// baseline is negative.
double Font::descender() const { return -QFontMetricsF(toQFont()).descent(); }

Size measureText(const std::string& text, const Font& font) {
  QFontMetricsF fm(font.toQFont());
  // Splitting an empty text still gives one empty line, so its size is 0 wide and one line high; a
  // trailing newline adds a line too.
  QStringList lines = QString::fromStdString(text).split('\n');
  double w = 0;
  for (const QString& line : lines) w = std::max(w, textrendering::lineWidth(line.toStdString(), font));
  return {std::ceil(w), std::ceil(fm.lineSpacing() * lines.size())};
}

// Text that does not wrap keeps its full height and only has its width capped at `width`. Wrapped
// text reports its widest line, which can be narrower than the width offered.
Size measureText(const std::string& text, const TextAttributes& attributes, double width) {
  if (attributes.overflow != TextOverflow::wrap) {
    Size s = measureText(text, attributes.font);
    return {std::min(s.width, width), s.height};
  }
  const QFont font = attributes.font.toQFont();
  QTextLayout layout(withLineSeparators(text), font);
  const double height = layoutWrapped(layout, width, QFontMetricsF(font).leading());
  double widest = 0;
  for (int i = 0; i < layout.lineCount(); ++i) widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
  return {std::ceil(widest), std::ceil(height)};
}

std::string truncateTail(const std::string& text, const Font& font, double width) {
  QFontMetricsF fm(font.toQFont());
  if (textrendering::lineWidth(text, font) <= width) return text;
  return fm.elidedText(QString::fromStdString(text), Qt::ElideRight, width).toStdString();
}

namespace textrendering {

// Measures the text between digits as whole runs, so that kerning inside a run counts, and adds
// one cell for each digit. With a cell of 8 and an "a" 7 wide, "a12" comes to 7 + 8 + 8 = 23.
double lineWidth(const std::string& text, const Font& font) {
  QFontMetricsF fm(font.toQFont());
  QString s = QString::fromStdString(text);
  if (!font.monospacedDigits) return fm.horizontalAdvance(s);
  double cell = digitCell(fm), w = 0;
  QString run;
  for (QChar c : s) {
    if (isDigit(c)) {
      w += fm.horizontalAdvance(run) + cell;
      run.clear();
    } else {
      run += c;
    }
  }
  return w + fm.horizontalAdvance(run);
}

void draw(QPainter& painter, const std::string& text, const QRectF& box, const TextAttributes& attributes) {
  QFont qf = attributes.font.toQFont();
  QFontMetricsF fm(qf);
  painter.save();
  painter.setFont(qf);
  painter.setPen(attributes.color.toQColor());
  // Intersects with the clip already set, so drawing never gets past an outer clip; the save and
  // restore around it keep this clip, the pen and the font from the caller.
  painter.setClipRect(box, Qt::IntersectClip);
  QString s = QString::fromStdString(text);
  Qt::Alignment h = horizontal(attributes.alignment);
  // Tertiary and quaternary label colours are dim on purpose.
  const bool faint = attributes.color.name() == "tertiaryLabelColor" || attributes.color.name() == "quaternaryLabelColor";
  // Notes the part of the box that the lines take, not all of it: with a font height of 16 and two
  // newlines, the top 16 * 3 + 2 = 50 pixels at most.
  InkMarks::note(painter, box.intersected(QRectF(box.topLeft(), QSizeF(box.width(), fm.height() * (s.count('\n') + 1) + 2))),
                 faint ? InkRole::faintText : InkRole::text, text);

  if (attributes.overflow == TextOverflow::wrap) {
    QTextLayout layout(withLineSeparators(text), qf);
    layoutWrapped(layout, box.width(), fm.leading());
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      double x = box.left();
      if (h == Qt::AlignHCenter) x += (box.width() - line.horizontalAdvance()) / 2;
      else if (h == Qt::AlignRight) x += box.width() - line.horizontalAdvance();
      // The line adds the position that layoutWrapped gave it, so the top of the box is passed for
      // every line.
      line.draw(&painter, QPointF(x, box.top()));
    }
    painter.restore();
    return;
  }
  double y = box.top();
  for (QString line : s.split('\n')) {
    std::string lineText = line.toStdString();
    if (attributes.overflow == TextOverflow::truncateTail) lineText = truncateTail(lineText, attributes.font, box.width());
    line = QString::fromStdString(lineText);
    double w = lineWidth(lineText, attributes.font);
    double x = box.left();
    if (h == Qt::AlignHCenter) x += (box.width() - w) / 2;
    else if (h == Qt::AlignRight) x += box.width() - w;
    // drawText with a point takes the baseline, not the top of the line.
    double baseline = y + fm.ascent();
    if (!attributes.font.monospacedDigits) {
      painter.drawText(QPointF(x, baseline), line);
    } else {
      double cell = digitCell(fm);
      QString run;
      // Draws the text gathered since the last digit in one piece and moves x past it; it has to
      // run before each digit and once more at the end of the line.
      auto flush = [&] {
        painter.drawText(QPointF(x, baseline), run);
        x += fm.horizontalAdvance(run);
        run.clear();
      };
      for (QChar c : line) {
        if (isDigit(c)) {
          flush();
          // Centres the digit in its cell: one 5 wide in a cell of 8 starts 1.5 further right, and
          // x still advances by the full 8.
          painter.drawText(QPointF(x + (cell - fm.horizontalAdvance(c)) / 2, baseline), QString(c));
          x += cell;
        } else {
          run += c;
        }
      }
      flush();
    }
    // The same step that measureText multiplies by the number of lines.
    y += fm.lineSpacing();
  }
  painter.restore();
}

}  // namespace textrendering
}  // namespace nw::platform
