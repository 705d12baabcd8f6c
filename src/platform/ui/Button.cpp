#include "platform/ui/Button.h"

#include <QCheckBox>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <cmath>

#include "platform/ui/FocusRing.h"

namespace nw::platform {

namespace {

// A push button that shows the keyboard focus: the style marks a focused button on its border,
// which a borderless one lacks and which on a bordered one in the light appearance differs from
// the unfocused border by hardly 1.2:1, so Space pressed a button nobody could see chosen. It
// draws the ring the segmented controls draw over the button as the style drew it.
class PushButton final : public QPushButton {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    paintFocusRingIfFocused(*this);
  }
};

// A checkbox shows the keyboard by the same ring around its box and title: the style's own mark
// stood out from the unfocused box by hardly 1.4:1.
class CheckBox final : public QCheckBox {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QCheckBox::paintEvent(event);
    paintFocusRingIfFocused(*this);
  }
};

}  // namespace

Button::Button(const Rect& frame, ButtonType type) : View(frame), type_(type) {
  if (type == ButtonType::checkbox) button_ = new CheckBox();
  else button_ = new PushButton();
  button_->setFont(Font::system(Font::controlFontSize()).toQFont());
  button_->setCheckable(type != ButtonType::momentaryPushIn);
  hostQtWidget(button_);
  QObject::connect(button_, &QAbstractButton::clicked, [this](bool) { clicked(); });
}

std::shared_ptr<Button> Button::make(const std::string& title, Action action, const Rect& frame) {
  auto b = std::make_shared<Button>(frame);
  b->setTitle(title);
  b->setAction(std::move(action));
  return b;
}

std::shared_ptr<Button> Button::makeImage(const Image& image, Action action, const Rect& frame) {
  auto b = std::make_shared<Button>(frame);
  b->setBordered(false);
  b->setImage(image);
  b->setAction(std::move(action));
  return b;
}

std::shared_ptr<Button> Button::makeCheckbox(const std::string& title, Action action, const Rect& frame) {
  auto b = std::make_shared<Button>(frame, ButtonType::checkbox);
  b->setTitle(title);
  b->setAction(std::move(action));
  return b;
}

std::string Button::title() const { return button_->text().toStdString(); }

void Button::setTitle(const std::string& title) { button_->setText(QString::fromStdString(title)); }

void Button::setImage(std::optional<Image> image) {
  image_ = std::move(image);
  refreshIcon();
}

void Button::setContentTintColor(std::optional<Color> color) {
  tint_ = std::move(color);
  refreshIcon();
}

void Button::refreshIcon() {
  if (!image_ || !image_->isValid()) {
    button_->setIcon(QIcon());
    return;
  }
  double scale = button_->devicePixelRatioF();
  QSize px(int(std::lround(image_->size().width * scale)), int(std::lround(image_->size().height * scale)));
  std::optional<Color> tint;
  if (image_->isTemplate()) tint = tint_.value_or(Color::labelColor());
  QPixmap pixmap = QPixmap::fromImage(image_->render(px, tint));
  pixmap.setDevicePixelRatio(scale);
  button_->setIcon(QIcon(pixmap));
  button_->setIconSize(QSize(int(std::lround(image_->size().width)), int(std::lround(image_->size().height))));
}

void Button::setBordered(bool bordered) {
  bordered_ = bordered;
  if (auto* push = qobject_cast<QPushButton*>(button_)) push->setFlat(!bordered);
}

bool Button::isEnabled() const { return button_->isEnabled(); }

void Button::setEnabled(bool enabled) { button_->setEnabled(enabled); }

void Button::setState(ControlState state) {
  if (type_ == ButtonType::momentaryPushIn) return;
  state_ = state;
  syncing_ = true;
  button_->setChecked(state == ControlState::on);
  syncing_ = false;
}

void Button::setFont(const Font& font) { button_->setFont(font.toQFont()); }

void Button::setFocusable(bool focusable) { button_->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus); }

void Button::performClick() {
  if (!isEnabled()) return;
  if (type_ != ButtonType::momentaryPushIn) setState(state_ == ControlState::on ? ControlState::off : ControlState::on);
  if (action_) {
    auto action = action_;
    action(*this);
  }
}

void Button::clicked() {
  if (syncing_) return;
  // Qt has flipped the check already.
  if (type_ != ButtonType::momentaryPushIn) state_ = button_->isChecked() ? ControlState::on : ControlState::off;
  if (action_) {
    auto action = action_;
    action(*this);
  }
}

}  // namespace nw::platform
