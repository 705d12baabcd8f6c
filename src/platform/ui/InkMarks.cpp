/*
 * Collects the rectangles of text and glyphs as painting code reports them, and can write them as
 * JSON into a folder named by an environment variable. One process-wide recording holds an on
 * switch, a stack of surfaces and the marks taken so far. A painted mark counts only while
 * recording is on and the painter draws into the innermost surface; it is then mapped outward
 * through the stack. Exporting a widget paints it into an image registered as a surface, ends the
 * recording, and adds the texts of labels, push buttons and menu items, read from the widgets
 * themselves.
 */
#include "platform/ui/InkMarks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEngine>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace nw::platform {

namespace {
struct SurfaceEntry {
  const QPaintDevice* device;
  // Maps this device's pixels to the next surface outward; the outermost entry's maps to the
  // coordinates the marks are kept in.
  QTransform toOuter;
};
struct Recording {
  bool on = false;
  std::vector<SurfaceEntry> surfaces;  // innermost last
  std::vector<InkMark> marks;
};
Recording& recording() {
  static Recording r;
  return r;
}
}  // namespace

void InkMarks::note(const QPainter& painter, const QRectF& rect, InkRole role, std::string_view what) {
  Recording& r = recording();
  if (!r.on || r.surfaces.empty() || rect.isEmpty() || !painter.isActive()) return;
  // The engine's device is where the pixels go, also when Qt redirects a widget's painter.
  const QPaintEngine* engine = painter.paintEngine();
  // Ink drawn into a device that is not the innermost surface is skipped: no transform is known
  // that would place it.
  if (!engine || engine->paintDevice() != r.surfaces.back().device) return;
  const QTransform toDevice = painter.deviceTransform();
  QRectF device = toDevice.mapRect(rect);
  // The clip's bounding box is used, so a rounded or slanted clip counts as its enclosing
  // rectangle. The result may be empty, which the check before the push catches.
  if (painter.hasClipping()) device &= toDevice.mapRect(painter.clipBoundingRect());
  // What Qt leaves out of a widget's paint (the part of a row scrolled out of a scroll area) is
  // the engine's system clip, in the device's pixels. A mark mostly scrolled out of view is not
  // noted: what shows of it is no more meant to be read than what is hidden.
  const QRegion system = engine->systemClip();
  // An empty system clip means no limit, not that everything is hidden. Otherwise a mark 20 pixels
  // high with 11 showing is dropped (11 < 12), while one with 13 showing is kept, cut to those 13.
  if (!system.isEmpty()) {
    const QRectF shown = device & QRectF(system.boundingRect());
    if (shown.height() < 0.6 * device.height() || shown.width() < 0.6 * device.width()) return;
    device = shown;
  }
  // Innermost first, since each transform yields the coordinates the next one expects: through a
  // surface shifted by (10, 5) in an outer one left unshifted, a mark at (2, 3) ends at (12, 8).
  for (auto it = r.surfaces.rbegin(); it != r.surfaces.rend(); ++it) device = it->toOuter.mapRect(device);
  if (device.isEmpty()) return;
  r.marks.push_back(InkMark{device, role, std::string(what)});
}

void InkMarks::noteAbsent(std::string_view what) {
  Recording& r = recording();
  if (!r.on) return;
  // Nothing was painted, so the rectangle is null and no surface is needed.
  r.marks.push_back(InkMark{QRectF(), InkRole::absent, std::string(what)});
}

bool InkMarks::isRecording() { return recording().on; }

void InkMarks::startRecording() {
  recording().on = true;
  // Only the marks are reset; surfaces already on the stack stay valid for the new recording.
  recording().marks.clear();
}

std::vector<InkMark> InkMarks::stopRecording() {
  recording().on = false;
  return std::exchange(recording().marks, {});
}

const std::optional<std::string>& InkMarks::exportFolder() {
  // Evaluated on the first call and kept, so later changes to the environment have no effect. An
  // unset, empty or relative path turns exporting off.
  static const std::optional<std::string> folder = []() -> std::optional<std::string> {
    const char* dir = std::getenv("NW_INK_MARKS_DIR");
    if (!dir || !*dir || !std::filesystem::path(dir).is_absolute()) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      Log::error(std::string("[UI] cannot keep ink marks in ") + dir + ": " + ec.message());
      return std::nullopt;
    }
    return std::string(dir);
  }();
  return folder;
}

void InkMarks::writeExport(const std::string& fileName, const std::vector<InkMark>& marks) {
  const auto& folder = exportFolder();
  if (!folder) return;
  QJsonArray list;
  for (const auto& m : marks) {
    const char* role = m.role == InkRole::text ? "text" : m.role == InkRole::faintText ? "faintText"
                       : m.role == InkRole::glyph ? "glyph" : "absent";
    list.append(QJsonObject{{"x", m.rect.x()}, {"y", m.rect.y()}, {"width", m.rect.width()},
                            {"height", m.rect.height()}, {"role", role},
                            {"what", QString::fromStdString(m.what)}});
  }
  const QByteArray bytes = QJsonDocument(list).toJson(QJsonDocument::Compact);
  (void)writeFileAtomically(std::filesystem::path(*folder) / fileName, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void InkMarks::appendWidgetTexts(QWidget& top, std::vector<InkMark>& marks) {
  const auto faint = [](const QWidget* w) {
    if (!w->isEnabled()) return true;
    // The property is looked up through all ancestors, so setting it on a container makes every
    // text inside it faint.
    for (const QWidget* a = w; a; a = a->parentWidget())
      if (a->property("nwInkRole").toString() == QLatin1String("faint")) return true;
    return false;
  };
  for (QLabel* label : top.findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->pixmap().isNull() || !label->isVisibleTo(&top)) continue;
    // Cut to what parents leave visible, so a label partly scrolled away yields only its showing
    // part.
    const QRect shown = label->visibleRegion().boundingRect() & label->contentsRect();
    if (shown.isEmpty()) continue;
    marks.push_back(InkMark{QRectF(QRect(label->mapTo(&top, shown.topLeft()), shown.size())),
                            faint(label) ? InkRole::faintText : InkRole::text, label->text().toStdString()});
  }
  // A push button's label where the style lays it out.
  for (QPushButton* button : top.findChildren<QPushButton*>()) {
    if (button->text().isEmpty() || !button->isVisibleTo(&top)) continue;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QRect shown = button->visibleRegion().boundingRect() & contents;
    if (shown.isEmpty()) continue;
    marks.push_back(InkMark{QRectF(QRect(button->mapTo(&top, shown.topLeft()), shown.size())),
                            faint(button) ? InkRole::faintText : InkRole::text, button->text().remove('&').toStdString()});
  }
  // A menu's items where the menu lays them out ("&&" is an ampersand shown).
  if (auto* menu = qobject_cast<QMenu*>(&top))
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || action->text().isEmpty() || !action->isVisible()) continue;
      // Already in the coordinates of `top`, which is the menu itself, so no mapping is needed.
      const QRect shown = menu->actionGeometry(action);
      if (shown.isEmpty()) continue;
      marks.push_back(InkMark{QRectF(shown), action->isEnabled() ? InkRole::text : InkRole::faintText,
                              action->text().replace(QLatin1String("&&"), QLatin1String("&")).toStdString()});
    }
}

void InkMarks::exportWidget(QWidget& top) {
  if (!exportFolder() || !top.isVisible()) return;
  // One pixel per logical unit, so painted marks share the coordinates of the texts added
  // afterwards.
  QImage image(top.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  startRecording();
  {
    // Must exist before the widget renders, or its marks would find no matching surface; the block
    // ends its registration before the image goes.
    Surface picture(image);
    top.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  auto marks = stopRecording();
  appendWidgetTexts(top, marks);
  writeExport(std::to_string(top.winId()) + ".json", marks);
}

InkMarks::Surface::Surface(const QPaintDevice& device, const QTransform& toOuter) {
  // Only the address is kept, so the device has to outlive this object.
  recording().surfaces.push_back(SurfaceEntry{&device, toOuter});
}
// Removes the last entry, whichever it is: surfaces must end in the reverse order of their
// creation, as nested scopes do.
InkMarks::Surface::~Surface() { recording().surfaces.pop_back(); }

}  // namespace nw::platform
