#include "platform/ui/Image.h"

#include "platform/ui/InkMarks.h"

#include <QIcon>

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/ui/GraphicsContext.h"

// The icons are compiled into this static library; registering them here keeps the linker from
// dropping them.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace nw::platform {

struct Image::Data {
  QImage bitmap;
  std::shared_ptr<QSvgRenderer> svg;
  // A symbol's own drawings for the few pixels a screen of normal density gives a small one, one
  // per size: its strokes on whole pixels and apart by whole pixels, where the large drawing made
  // smaller would run together.
  std::vector<std::shared_ptr<QSvgRenderer>> smallSvgs;
  std::function<void(GraphicsContext&)> handler;
  bool handlerFlipped = false;
  std::string symbolName;
};

namespace {
QString symbolPath(const std::string& name) {
  static bool once = [] {
    initIconResources();
    return true;
  }();
  (void)once;
  return QStringLiteral(":/nw/icons/") + QString::fromStdString(name) + QStringLiteral(".svg");
}
// The small drawings of a symbol: "small/<name>.svg" and "small/<pixels>/<name>.svg" for each
// further size, listed once.
const std::vector<QString>& smallSymbolPaths(const std::string& name) {
  static const auto index = [] {
    symbolPath({});  // the resources registered
    std::map<std::string, std::vector<QString>, std::less<>> paths;
    QDirIterator files(QStringLiteral(":/nw/icons/small"), {QStringLiteral("*.svg")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      paths[files.fileInfo().completeBaseName().toStdString()].push_back(path);
    }
    return paths;
  }();
  static const std::vector<QString> none;
  const auto found = index.find(name);
  return found == index.end() ? none : found->second;
}
// How many pixels from its own size a small drawing is used at (made a little larger or smaller).
constexpr int kSmallSymbolReach = 1;

constexpr double kMinimumStrokePixels = 1.5;

// Stroke weight of the icons follows the font weight: the SVGs are drawn with a regular weight
// and heavier weights are emulated by drawing the icon slightly widened.
double weightSpread(FontWeight w) {
  switch (w) {
    case FontWeight::semibold: return 0.35;
    case FontWeight::bold: return 0.55;
    case FontWeight::heavy:
    case FontWeight::black: return 0.75;
    default: return 0.0;
  }
}
}  // namespace

Image::Image(QImage bitmap, Size size) {
  auto d = std::make_shared<Data>();
  if (size.width <= 0 || size.height <= 0) size = Size(bitmap.width(), bitmap.height());
  d->bitmap = std::move(bitmap);
  d_ = std::move(d);
  size_ = size;
}

Image Image::drawn(Size size, bool flipped, const std::function<void(GraphicsContext&)>& handler) {
  Image img;
  auto d = std::make_shared<Data>();
  d->handler = handler;
  d->handlerFlipped = flipped;
  img.d_ = std::move(d);
  img.size_ = size;
  return img;
}

std::optional<Image> Image::fromFile(const std::string& path) {
  QString p = QString::fromStdString(path);
  if (p.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    auto svg = std::make_shared<QSvgRenderer>(p);
    if (!svg->isValid()) {
      Log::error("[UI] cannot read image " + path);
      return std::nullopt;
    }
    Image img;
    auto d = std::make_shared<Data>();
    d->svg = svg;
    img.d_ = std::move(d);
    QSizeF ds = svg->defaultSize();
    img.size_ = Size(ds.width(), ds.height());
    return img;
  }
  QImage bitmap(p);
  if (bitmap.isNull()) {
    Log::error("[UI] cannot read image " + path);
    return std::nullopt;
  }
  return Image(bitmap);
}

bool Image::hasSystemSymbol(const std::string& name) { return QFile::exists(symbolPath(name)); }

std::optional<Image> Image::themeIcon(const std::string& name, double side) {
  if (name.empty() || name.find('/') != std::string::npos || side <= 0) return std::nullopt;
  const QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
  if (icon.isNull()) return std::nullopt;
  const int px = int(std::ceil(side * 2));  // sharp on a screen of twice the density
  const QImage bitmap = icon.pixmap(QSize(px, px)).toImage();
  if (bitmap.isNull()) return std::nullopt;
  return Image(bitmap, Size{side, side});
}

std::optional<Image> Image::systemSymbol(const std::string& name, double pointSize, FontWeight weight) {
  // The main thread reads a symbol's drawings once (a drawing draws on the thread that read it):
  // a list's rows each take the same few symbols, and reading one costs more than drawing it.
  static auto& read = *new std::map<std::string, std::shared_ptr<const Data>, std::less<>>();
  const bool keep = isMainThread();
  std::shared_ptr<const Data> d;
  if (const auto it = keep ? read.find(name) : read.end(); it != read.end()) {
    d = it->second;
  } else {
    QString path = symbolPath(name);
    if (!QFile::exists(path)) {
      Log::error("[UI] no icon for symbol " + name);
      InkMarks::noteAbsent(name);
      return std::nullopt;
    }
    auto svg = std::make_shared<QSvgRenderer>(path);
    if (!svg->isValid()) {
      Log::error("[UI] the icon of symbol " + name + " does not load");
      InkMarks::noteAbsent(name);
      return std::nullopt;
    }
    auto made = std::make_shared<Data>();
    made->svg = svg;
    made->symbolName = name;
    for (const QString& small : smallSymbolPaths(name)) {
      auto drawing = std::make_shared<QSvgRenderer>(small);
      if (drawing->isValid()) made->smallSvgs.push_back(std::move(drawing));
      else Log::error("[UI] the small icon of symbol " + name + " does not load");
    }
    d = std::move(made);
    if (keep) read.emplace(name, d);
  }
  // The symbol keeps its own proportions; its height follows the font size.
  const QSizeF ds = d->svg->defaultSize();
  Image img;
  img.d_ = std::move(d);
  double h = pointSize * 1.1;
  double w = ds.height() > 0 ? h * ds.width() / ds.height() : h;
  img.size_ = Size(w, h);
  img.isTemplate_ = true;
  img.weightSpread_ = weightSpread(weight);
  return img;
}

const std::string& Image::symbolName() const {
  static const std::string empty;
  return d_ ? d_->symbolName : empty;
}

QImage Image::render(QSize px, std::optional<Color> tint) const {
  QImage out(px.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (!d_) return out;
  {
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QRectF target(0, 0, out.width(), out.height());
    // The small drawing nearest in size, within reach.
    QSvgRenderer* small = nullptr;
    int nearest = kSmallSymbolReach + 1;
    for (const auto& drawing : d_->smallSvgs) {
      const QSize size = drawing->defaultSize();
      const int off = std::max(std::abs(out.height() - size.height()), std::abs(out.width() - size.width()));
      if (off < nearest) {
        nearest = off;
        small = drawing.get();
      }
    }
    // Above their own sizes, up to where the large drawing's strokes reach 1.5 pixels (a 13-point
    // symbol at 1.25 pixels a point: 16 pixels), the largest small drawing is drawn larger: the
    // large drawing's detail would run together there as it does at one pixel a point.
    if (!small && 2.0 * out.height() / 24.0 < kMinimumStrokePixels) {
      int largest = 0;
      for (const auto& drawing : d_->smallSvgs) {
        const QSize size = drawing->defaultSize();
        if (size.height() < out.height() && size.width() < out.width() && size.height() > largest) {
          largest = size.height();
          small = drawing.get();
        }
      }
    }
    if (small) {
      small->render(&p, target);
    } else if (d_->svg) {
      // The symbols' strokes are 2 units of 24: below about 18 pixels they would be thinner than
      // 1.5 pixels, and smoothing would spread a thin stroke over two half-covered pixels, too
      // faint to read at the size a screen of normal density shows it. Drawn widened by what is
      // missing, they keep a middle that covers whole pixels.
      const double strokePixels = 2.0 * out.height() / 24.0;
      const double spread = std::max(weightSpread_ * out.height() / 24.0, (kMinimumStrokePixels - strokePixels) / 2);
      if (spread > 0) {
        // Heavier weights: the icon drawn a few times, shifted by a fraction of a pixel.
        double s = spread;
        for (double dx : {-s, 0.0, s})
          for (double dy : {-s, 0.0, s}) d_->svg->render(&p, target.translated(dx, dy));
      } else {
        d_->svg->render(&p, target);
      }
    } else if (d_->handler) {
      p.scale(out.width() / std::max(size_.width, 1e-9), out.height() / std::max(size_.height, 1e-9));
      GraphicsContext ctx(p, size_.height, d_->handlerFlipped);
      d_->handler(ctx);
    } else {
      p.drawImage(target, d_->bitmap);
    }
    if (isTemplate_ && tint) {
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(target, tint->toQColor());
    } else if (isTemplate_) {
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(target, Qt::black);
    }
  }
  return out;
}

void Image::drawInRect(const Rect& rect, double fraction, std::optional<Color> tint) const {
  if (auto* ctx = GraphicsContext::current()) ctx->drawImage(*this, rect, fraction, tint);
}

}  // namespace nw::platform
