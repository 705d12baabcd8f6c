#pragma once
// Buttons: push buttons with a title and/or an image, toggle buttons that keep an on or off
// state, and checkboxes, over Qt buttons. The action runs after the state changed.

#include <QAbstractButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/ControlState.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace nw::platform {

enum class ButtonType { momentaryPushIn, toggle, checkbox };

class Button : public View {
 public:
  using Action = std::function<void(Button&)>;
  explicit Button(const Rect& frame = Rect::zero(), ButtonType type = ButtonType::momentaryPushIn);
  static std::shared_ptr<Button> make(const std::string& title, Action action, const Rect& frame = Rect::zero());
  /// A borderless button showing only an image.
  static std::shared_ptr<Button> makeImage(const Image& image, Action action, const Rect& frame = Rect::zero());
  static std::shared_ptr<Button> makeCheckbox(const std::string& title, Action action, const Rect& frame = Rect::zero());

  ButtonType type() const { return type_; }
  std::string title() const;
  void setTitle(const std::string& title);
  std::optional<Image> image() const { return image_; }
  void setImage(std::optional<Image> image);
  /// Colour of a template image (labelColor when none).
  void setContentTintColor(std::optional<Color> color);
  bool isBordered() const { return bordered_; }
  void setBordered(bool bordered);
  bool isEnabled() const;
  void setEnabled(bool enabled);
  ControlState state() const { return state_; }
  /// Sets the state of a toggle or checkbox (the action does not run).
  void setState(ControlState state);
  void setFont(const Font& font);
  /// Whether the button takes the keyboard focus (off for panel buttons).
  void setFocusable(bool focusable);
  void setAction(Action action) { action_ = std::move(action); }

  /// What a click does: a toggle or checkbox flips its state, then the action runs.
  void performClick();

  bool mouseDownCanMoveWindow() const override { return false; }

 private:
  void refreshIcon();
  void clicked();
  ButtonType type_;
  QAbstractButton* button_;
  std::optional<Image> image_;
  std::optional<Color> tint_;
  bool bordered_ = true;
  ControlState state_ = ControlState::off;
  Action action_;
  bool syncing_ = false;
};

}  // namespace nw::platform
