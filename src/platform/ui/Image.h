#pragma once
// Images: bitmaps, drawings made with a handler, and the project's own SVG icons standing in
// for the platform's system symbols. Template images are drawn as a single colour (tinted).

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace nw::platform {

class GraphicsContext;

class Image {
 public:
  Image() = default;
  /// A bitmap shown at `size` points (the bitmap's pixel size when `size` is zero).
  explicit Image(QImage bitmap, Size size = {});
  /// A drawing made by `handler` in a context of `size` (not flipped unless asked).
  static Image drawn(Size size, bool flipped, const std::function<void(GraphicsContext&)>& handler);
  static std::optional<Image> fromFile(const std::string& path);
  /// The icon standing in for the system symbol `name` ("chevron.down", "xmark", ...), as a
  /// template image whose height follows the font size; none for an unknown name.
  static std::optional<Image> systemSymbol(const std::string& name, double pointSize = 13.0,
                                           FontWeight weight = FontWeight::regular);
  /// Whether an icon exists for the name.
  static bool hasSystemSymbol(const std::string& name);
  /// The icon of the desktop's icon theme with the name (a desktop entry's Icon=), `side` points
  /// square; none when the theme has none. A name that is a path is not looked up: an entry
  /// names the icon, it does not choose a file for the program to read.
  static std::optional<Image> themeIcon(const std::string& name, double side);

  bool isValid() const { return d_ != nullptr; }
  Size size() const { return size_; }
  void setSize(Size s) { size_ = s; }
  bool isTemplate() const { return isTemplate_; }
  void setTemplate(bool t) { isTemplate_ = t; }
  const std::string& symbolName() const;

  /// Renders at `pixelSize` device pixels; template images are filled with `tint` when given
  /// (black otherwise), other images are left as they are.
  QImage render(QSize pixelSize, std::optional<Color> tint = std::nullopt) const;
  /// The image as a bitmap at its point size times `scale`.
  QImage toQImage(double scale = 1.0) const { return render(QSize(int(std::lround(size_.width * scale)), int(std::lround(size_.height * scale)))); }

  /// Draws into `rect` of the current graphics context, upright in flipped and unflipped views,
  /// with the opacity `fraction`; template images take `tint` (the context's fill colour when none).
  void drawInRect(const Rect& rect, double fraction = 1.0, std::optional<Color> tint = std::nullopt) const;

  struct Data;

 private:
  std::shared_ptr<const Data> d_;
  Size size_;
  bool isTemplate_ = false;
  double weightSpread_ = 0;
};

}  // namespace nw::platform
