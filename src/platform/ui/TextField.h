#pragma once
// Text fields: one line of text that the user may edit, over a Qt line edit.
//
// Editing: a click (or makeFirstResponder / beginEditing) focuses the field and it becomes its
// window's first responder. Every edit first passes the field's filter (which returns the text
// to keep) and then, when the text changed, reaches the text-change handler. Return commits (the
// field stays focused); losing the focus to another view commits and ends editing; Escape puts
// back the text from the start of editing, ends editing without a commit and calls the cancel
// handler. A window losing its activation does not end editing.
//
// The selection of the field being edited (the platform's field editor) is selectedRange /
// setSelectedRange / selectAll, in UTF-16 units like the platform's ranges.

#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace nw::platform {

class TextField : public View {
 public:
  /// Why editing ended or a commit happened (the platform's text-movement values).
  enum class EndReason { other = 0, returnKey = 0x10, tab = 0x11, cancel = 0x17 };
  struct Range {
    int location = 0;
    int length = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };

  explicit TextField(const Rect& frame = Rect::zero());
  ~TextField() override;
  /// A label: not editable, not selectable, no bezel, no background.
  static std::shared_ptr<TextField> makeLabel(const std::string& text, const Rect& frame = Rect::zero());

  std::string stringValue() const;
  /// Sets the text without calling the change handler (the selection goes to the end).
  void setStringValue(const std::string& text);
  std::string placeholderString() const;
  void setPlaceholderString(const std::string& text);

  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable);
  /// A field that refuses first responder takes the keyboard focus only from a click on it: not
  /// when its window becomes key, nor by Tab.
  bool refusesFirstResponder() const { return refusesFirstResponder_; }
  void setRefusesFirstResponder(bool refuses);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isBezeled() const { return bezeled_; }
  /// The sunken frame and the text background.
  void setBezeled(bool bezeled);
  void setFont(const Font& font);
  Font font() const { return font_; }
  void setTextColor(const Color& color);
  Color textColor() const { return textColor_; }
  void setAlignment(TextAlignment alignment);

  // ---- Handlers ----------------------------------------------------------------------------
  /// Turns every proposed text (after a keystroke, a paste) into the text kept.
  void setFilter(std::function<std::string(const std::string& proposed)> filter) { filter_ = std::move(filter); }
  void setOnTextChange(std::function<void(TextField&)> handler) { onChange_ = std::move(handler); }
  /// Return or focus loss.
  void setOnCommit(std::function<void(TextField&, EndReason)> handler) { onCommit_ = std::move(handler); }
  void setOnCancel(std::function<void(TextField&)> handler) { onCancel_ = std::move(handler); }
  /// The field took (true) or lost (false) the keyboard focus.
  void setOnFocusChange(std::function<void(TextField&, bool)> handler) { onFocus_ = std::move(handler); }

  // ---- Editing -----------------------------------------------------------------------------
  bool isEditing() const { return editing_; }
  /// Focuses the field (its window becomes key when it can) and starts editing.
  bool beginEditing();
  /// Commits and ends editing (the field gives up the focus).
  void endEditing();
  /// Ends editing the way Escape does.
  void cancelEditing();
  void selectAll();
  Range selectedRange() const;
  void setSelectedRange(Range range);
  /// The field being edited in a window (the first responder when it is an editing field).
  static TextField* editingField(const Window* window);

  bool acceptsFirstResponder() const override { return editable_ || selectable_; }
  bool needsPanelToBecomeKey() const override { return editable_; }
  bool mouseDownCanMoveWindow() const override { return false; }
  /// Giving up first responder ends editing (with a commit).
  bool resignFirstResponder() override;
  void viewDidChangeEffectiveAppearance() override { applyStyle(); }
  /// Mouse-downs on the field arrive here first; the base does the ordinary handling
  /// (placing the caret, focusing). An override that does not call the base ends the event.
  void mouseDown(UIEvent& event) override;

  /// Used by the line edit underneath.
  struct Access;

 private:
  friend struct Access;
  void applyFlags();
  void applyStyle();
  void focusIn();
  void focusOut(bool byActivation);
  void keyReturn();
  void keyEscape();
  void textEdited(const QString& text);
  bool routeMouseDown(UIEvent& event);

  QLineEdit* edit_;
  Font font_ = Font::system(Font::systemFontSize());
  Color textColor_ = Color::labelColor();
  bool editable_ = true;
  bool selectable_ = true;
  bool refusesFirstResponder_ = false;
  bool enabled_ = true;
  bool bezeled_ = true;
  bool editing_ = false;
  bool defaultMouseDown_ = false;
  bool ending_ = false;
  std::string textAtStart_;
  std::string shown_;  // the text after the last change, to tell real edits
  std::function<std::string(const std::string&)> filter_;
  std::function<void(TextField&)> onChange_;
  std::function<void(TextField&, EndReason)> onCommit_;
  std::function<void(TextField&)> onCancel_;
  std::function<void(TextField&, bool)> onFocus_;
};

}  // namespace nw::platform
