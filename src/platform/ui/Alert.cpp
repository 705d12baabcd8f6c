#include "platform/ui/Alert.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/Log.h"
#include "platform/ui/InkMarks.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowActivation.h"

namespace nw::platform {
namespace {
std::function<ModalResponse(const Alert&)>& responder() {
  static std::function<ModalResponse(const Alert&)> r;
  return r;
}
int runningAlerts = 0;  // nested: an alert may open while another waits

// The alert's text column is as wide as the platform's alerts have it, so that a long informative
// text reads in a few long lines rather than many short ones; on a narrow screen it stays on it.
constexpr int kTextColumnWidth = 320;
constexpr int kScreenMargin = 120;

void widenTextColumn(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const int index = grid && message ? grid->indexOf(message) : -1;
  if (index < 0) return;
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
  int width = kTextColumnWidth;
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) width = std::max(0, std::min(width, screen->availableGeometry().width() - kScreenMargin));
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), column, 1,
                columnSpan);
}

// Once the window system shows the alert, it asks for the keyboard for it: a program that was
// behind another one would otherwise leave the keyboard where it was.
class KeyboardOnExpose final : public QObject {
 public:
  explicit KeyboardOnExpose(QWidget& box) : box_(box) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !asked_ && box_.windowHandle() == watched && box_.windowHandle()->isExposed()) {
      asked_ = true;
      box_.raise();
      box_.activateWindow();
      WindowActivation::shared().giveKeyboardTo(WindowActivation::WindowId(box_.winId()));
    }
    return false;
  }

 private:
  QWidget& box_;
  bool asked_ = false;
};
}  // namespace

bool Alert::isRunning() { return runningAlerts > 0; }

void Alert::setTestResponder(std::function<ModalResponse(const Alert&)> r) { responder() = std::move(r); }

ModalResponse Alert::runModal() {
  if (auto& r = responder()) return r(*this);

  QMessageBox box;
  switch (style_) {
    case AlertStyle::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertStyle::informational: box.setIcon(QMessageBox::Information); break;
    case AlertStyle::critical: box.setIcon(QMessageBox::Critical); break;
  }
  box.setText(QString::fromStdString(message_));
  box.setInformativeText(QString::fromStdString(informative_));
  // The texts name files and presets that others chose: shown as they stand, never as markup.
  box.setTextFormat(Qt::PlainText);
  for (QLabel* label : box.findChildren<QLabel*>()) showPlainText(*label);
  // Titled with the program's name, as the window system shows it.
  box.setWindowTitle(QGuiApplication::applicationDisplayName());
  widenTextColumn(box);
  std::vector<std::string> titles = buttons_.empty() ? std::vector<std::string>{"OK"} : buttons_;
  std::vector<QPushButton*> pushes;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
    QPushButton* b = box.addButton(QString::fromStdString(titles[i]), role);
    pushes.push_back(b);
    if (titles[i] == "Cancel") box.setEscapeButton(b);
  }
  box.setDefaultButton(pushes.front());
  if (level_.value_or(WindowLevel::modalPanel) > WindowLevel::normal)
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  KeyboardOnExpose keyboard(box);
  if (activatesApplication_) {
    // The program's own windows at the normal level come in front of the other programs' windows,
    // keeping their order among themselves (the higher levels already stand above those).
    Window::restack();
    box.winId();  // made now, so that its showing can be watched
    box.windowHandle()->installEventFilter(&keyboard);
  }
  // Tests that read the real screen learn where its texts and button edges are, once it shows.
  if (InkMarks::exportFolder()) QTimer::singleShot(300, &box, [&box] { InkMarks::exportWidget(box); });
  ++runningAlerts;
  box.exec();
  --runningAlerts;
  for (std::size_t i = 0; i < pushes.size(); ++i)
    if (box.clickedButton() == pushes[i]) return kAlertFirstButton + ModalResponse(i);
  return kAlertFirstButton;  // closed by the window system: the default button
}

}  // namespace nw::platform
