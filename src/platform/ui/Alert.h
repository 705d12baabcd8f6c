#pragma once
// Modal alerts: a message, an informative text, a style and buttons, run modally. The response
// names the button: the first added button answers kAlertFirstButton, the next +1 and so on.
// Return presses the first button; Escape presses a button titled "Cancel" when there is one.
//
// Tests answer alerts without showing them: Alert::setTestResponder gets each alert and returns
// the response.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {

using ModalResponse = long;
inline constexpr ModalResponse kModalResponseOK = 1;
inline constexpr ModalResponse kModalResponseCancel = 0;
inline constexpr ModalResponse kAlertFirstButton = 1000;
inline constexpr ModalResponse kAlertSecondButton = 1001;
inline constexpr ModalResponse kAlertThirdButton = 1002;

enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

class Alert {
 public:
  AlertStyle style() const { return style_; }
  void setStyle(AlertStyle s) { style_ = s; }
  const std::string& messageText() const { return message_; }
  void setMessageText(std::string t) { message_ = std::move(t); }
  const std::string& informativeText() const { return informative_; }
  void setInformativeText(std::string t) { informative_ = std::move(t); }
  /// Adds a button; its response is kAlertFirstButton plus its index.
  void addButton(std::string title) { buttons_.push_back(std::move(title)); }
  /// The button titles; an alert without buttons shows "OK".
  const std::vector<std::string>& buttons() const { return buttons_; }
  /// The window level of the alert (none: the modal-panel level).
  std::optional<int> level() const { return level_; }
  void setLevel(std::optional<int> level) { level_ = level; }

  /// Whether the program comes in front of the other programs before the alert shows, as one that
  /// activates itself: its windows that the others may cover come forward, and the alert takes
  /// the keyboard (through the window manager, which lets a program's own request through).
  bool activatesApplication() const { return activatesApplication_; }
  void setActivatesApplication(bool activates) { activatesApplication_ = activates; }

  /// Shows the alert and returns when the user dismissed it.
  ModalResponse runModal();
  /// Whether an alert is waiting for the user's answer (main thread).
  static bool isRunning();

  static void setTestResponder(std::function<ModalResponse(const Alert&)> responder);

 private:
  AlertStyle style_ = AlertStyle::warning;
  std::string message_;
  std::string informative_;
  std::vector<std::string> buttons_;
  std::optional<int> level_;
  bool activatesApplication_ = false;
};

}  // namespace nw::platform
