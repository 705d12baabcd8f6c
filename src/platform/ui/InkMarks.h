#pragma once
// Where a draw pass put text and symbols, and how strongly each is meant to read: the part of a
// window's picture that someone must be able to make out. Drawing code notes each mark as it
// draws it; nothing is kept unless a recording runs (a check of a window's contrast records one
// draw pass of it). Main thread only.
#include <QRectF>
#include <QTransform>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QPaintDevice;
class QWidget;

namespace nw::platform {

enum class InkRole {
  text,       // a label in the primary or secondary style: must read against its background
  faintText,  // dimmed on purpose (hints, placeholders, a switched-off control): must still show
  glyph,      // the symbol of a control: must read against its background
  absent,     // a symbol asked for that could not be drawn (none by that name): never readable
};

struct InkMark {
  QRectF rect;  // in pixels of the picture (the outermost surface)
  InkRole role = InkRole::text;
  std::string what;
};

class InkMarks {
 public:
  /// Notes `rect` (in the painter's current coordinates) as drawn in `role`, cut to the
  /// painter's clip. Kept only while a recording runs and the painter paints on the innermost
  /// surface: what is drawn into icons and other images is noted where those land, if at all.
  static void note(const QPainter& painter, const QRectF& rect, InkRole role, std::string_view what);
  /// Notes a symbol that was asked for and is not there (at its look-up, without a place).
  static void noteAbsent(std::string_view what);
  static bool isRecording();
  static void startRecording();
  static std::vector<InkMark> stopRecording();

  /// For tests that read the real screen: the folder named by the environment variable
  /// NW_INK_MARKS_DIR, where every shown window keeps the marks of its last picture, in its own
  /// pixels, as "<X window id>.json" (a list of {x, y, width, height, role, what}); none without it.
  static const std::optional<std::string>& exportFolder();
  static void writeExport(const std::string& fileName, const std::vector<InkMark>& marks);
  /// Notes the shown texts of the Qt labels and push buttons within `top`, and of `top`'s items
  /// when it is a menu (which draw no marks themselves), in `top`'s pixels.
  static void appendWidgetTexts(QWidget& top, std::vector<InkMark>& marks);
  /// Exports the marks of a window made of Qt widgets alone (an alert, a menu): one picture of it drawn
  /// with its marks noted, and its texts (only with the export folder).
  static void exportWidget(QWidget& top);

  /// A surface being painted for the picture while it lives: the picture itself (a window's
  /// grab), or an image that is then shown in it (an effect's cache), whose pixels `toOuter`
  /// maps into those of the surface around it.
  class Surface {
   public:
    explicit Surface(const QPaintDevice& device, const QTransform& toOuter = {});
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
  };
};

}  // namespace nw::platform
