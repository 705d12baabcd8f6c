#pragma once
// Fonts and text: the system font at a size and weight, bold, monospaced digits; drawing text
// into a rectangle with a colour, an alignment and clipping or tail truncation; measuring.

#include <QFont>
#include <string>

#include "platform/Geometry.h"
#include "platform/ui/Color.h"

namespace nw::platform {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

struct Font {
  double pointSize = 13.0;
  FontWeight weight = FontWeight::regular;
  /// Digits all take the width of the widest digit, so that changing numbers do not jiggle.
  bool monospacedDigits = false;
  /// A fixed-pitch face for all characters.
  bool monospaced = false;

  static Font system(double size, FontWeight weight = FontWeight::regular) { return {size, weight, false, false}; }
  static Font boldSystem(double size) { return {size, FontWeight::bold, false, false}; }
  static Font monospacedDigitSystem(double size, FontWeight weight = FontWeight::regular) {
    return {size, weight, true, false};
  }
  static Font monospacedSystem(double size, FontWeight weight = FontWeight::regular) {
    return {size, weight, false, true};
  }
  static double systemFontSize() { return 13.0; }
  static double smallSystemFontSize() { return 11.0; }
  /// The text of a box, button or pop-up menu given no font of its own: the size the usual
  /// desktop font (9 points at 96 dpi) gives, whatever size the desktop's font has, since the
  /// windows lay their controls out in columns of their own width.
  static double controlFontSize() { return 12.0; }

  bool isBold() const { return weight >= FontWeight::bold; }
  /// Line height (ascent + descent + leading) in points.
  double lineHeight() const;
  double ascender() const;
  double descender() const;  // negative, as the platform reports it
  QFont toQFont() const;

  friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment { left, center, right, natural };
enum class TextOverflow { clip, truncateTail, wrap };

struct TextAttributes {
  Font font;
  Color color = Color::labelColor();
  TextAlignment alignment = TextAlignment::natural;
  TextOverflow overflow = TextOverflow::clip;
};

/// Size of the text on one line (several lines for text with line breaks).
Size measureText(const std::string& text, const Font& font);
/// Size of the text laid out in a width (wrapping where the attributes ask for it).
Size measureText(const std::string& text, const TextAttributes& attributes, double width);
/// The text shortened at its end with an ellipsis so that it fits in `width`.
std::string truncateTail(const std::string& text, const Font& font, double width);

}  // namespace nw::platform
