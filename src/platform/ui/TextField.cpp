/*
 * Wraps a Qt line edit in a View and turns Qt's focus, key and mouse events into editing sessions
 * with commit, cancel and focus handlers. The flag editing_ marks an open session: focusIn opens
 * it, and focusOut, endEditing and cancelEditing close it, clearing the flag before they call a
 * handler so that a nested call returns early. Typed text goes through textEdited, which filters
 * it and compares it with shown_; text set by the program bypasses that path. The setters store
 * their value and push it to the line edit, several through applyFlags or applyStyle.
 */
#include "platform/ui/TextField.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>
#include <limits>

#include "platform/ui/Window.h"

namespace nw::platform {

// Lets FieldEdit, which lives in an unnamed namespace and so cannot be befriended in the header,
// reach the field's private event entry points.
struct TextField::Access {
  static void focusIn(TextField& f) { f.focusIn(); }
  static void focusOut(TextField& f, bool byActivation) { f.focusOut(byActivation); }
  static void keyReturn(TextField& f) { f.keyReturn(); }
  static void keyEscape(TextField& f) { f.keyEscape(); }
  static bool mouseDown(TextField& f, UIEvent& e) { return f.routeMouseDown(e); }
};

namespace {

class FieldEdit final : public QLineEdit {
 public:
  // A line edit takes 32,767 characters unless told otherwise: a longer text set into the field
  // (a preset's name read from a file) would be cut at the first key typed.
  explicit FieldEdit(TextField* owner) : owner_(owner) { setMaxLength(std::numeric_limits<int>::max()); }
  // Called from ~TextField. An event that reaches the edit afterwards gets plain QLineEdit
  // handling and does not touch the dying field.
  void detach() { owner_ = nullptr; }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Return and the keypad's Enter stop here, even when no session is open: QLineEdit does not
    // see them, and accepting them keeps them from the parent widgets.
    if (owner_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
      TextField::Access::keyReturn(*owner_);
      e->accept();
      return;
    }
    if (owner_ && e->key() == Qt::Key_Escape) {
      TextField::Access::keyEscape(*owner_);
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    QLineEdit::focusInEvent(e);
    if (owner_) TextField::Access::focusIn(*owner_);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    // Opening a popup, such as the edit's own context menu, also takes the focus. Like a window's
    // deactivation it must not commit, so both reasons are passed on as activation changes.
    bool byActivation = e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
    if (owner_) TextField::Access::focusOut(*owner_, byActivation);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (route(e, 1)) QLineEdit::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (route(e, 2)) QLineEdit::mouseDoubleClickEvent(e);
  }

 private:
  bool route(QMouseEvent* e, int clicks) {
    // True means Qt should handle the press itself, as it does for other buttons and after detach.
    if (!owner_ || e->button() != Qt::LeftButton) return true;
    QPointF local = e->position();
    // Qt counts y downwards, an unflipped view upwards: in a field 22 high, a press at y 5 becomes
    // y 17.
    Point inView = owner_->isFlipped() ? Point{local.x(), local.y()}
                                       : Point{local.x(), owner_->bounds().size.height - local.y()};
    UIEvent ev = UIEvent::mouse(UIEventType::leftMouseDown, owner_->convertPointToView(inView, nullptr), 0, clicks);
    if (!TextField::Access::mouseDown(*owner_, ev)) {
      e->accept();
      return false;
    }
    return true;
  }
  TextField* owner_;
};

}  // namespace

TextField::TextField(const Rect& frame) : View(frame) {
  auto* edit = new FieldEdit(this);
  edit_ = edit;
  hostQtWidget(edit_);
  widget()->setFocusProxy(edit_);
  // Qt emits textEdited for the user's edits only, not for setText, so setStringValue and the
  // filter's rewrite do not come back through here.
  QObject::connect(edit_, &QLineEdit::textEdited, [this](const QString& text) { textEdited(text); });
  applyFlags();
  applyStyle();
}

TextField::~TextField() {
  static_cast<FieldEdit*>(edit_)->detach();
}

std::shared_ptr<TextField> TextField::makeLabel(const std::string& text, const Rect& frame) {
  auto field = std::make_shared<TextField>(frame);
  field->setEditable(false);
  field->setSelectable(false);
  field->setBezeled(false);
  field->setStringValue(text);
  return field;
}

std::string TextField::stringValue() const { return edit_->text().toStdString(); }

void TextField::setStringValue(const std::string& text) {
  edit_->setText(QString::fromStdString(text));
  // Read back from the edit rather than taken from the argument, so textEdited later compares like
  // with like. textAtStart_ stays as it is: Escape still returns to the text from the start of the
  // session.
  shown_ = stringValue();
}

std::string TextField::placeholderString() const { return edit_->placeholderText().toStdString(); }

void TextField::setPlaceholderString(const std::string& text) { edit_->setPlaceholderText(QString::fromStdString(text)); }

void TextField::setEditable(bool editable) {
  editable_ = editable;
  if (editable) selectable_ = true;  // an editable field is always selectable
  applyFlags();
}

void TextField::setSelectable(bool selectable) {
  selectable_ = selectable;
  // Turning selection on again does not bring editing back; that needs setEditable(true).
  if (!selectable) editable_ = false;
  applyFlags();
}

void TextField::setRefusesFirstResponder(bool refuses) {
  refusesFirstResponder_ = refuses;
  applyFlags();
}

void TextField::setEnabled(bool enabled) {
  enabled_ = enabled;
  edit_->setEnabled(enabled);
}

void TextField::setBezeled(bool bezeled) {
  bezeled_ = bezeled;
  applyStyle();
}

void TextField::setFont(const Font& font) {
  font_ = font;
  applyStyle();
}

void TextField::setTextColor(const Color& color) {
  textColor_ = color;
  applyStyle();
}

void TextField::setAlignment(TextAlignment alignment) {
  // Qt sets both axes in one value, so the vertical part must be included each time.
  Qt::Alignment a = Qt::AlignVCenter;
  switch (alignment) {
    case TextAlignment::center: a |= Qt::AlignHCenter; break;
    case TextAlignment::right: a |= Qt::AlignRight; break;
    default: a |= Qt::AlignLeft; break;
  }
  edit_->setAlignment(a);
}

void TextField::applyFlags() {
  edit_->setReadOnly(!editable_);
  // Three cases: a label takes no focus, a refusing field takes it by click but not by Tab, any
  // other takes both. A read-only but selectable field can therefore still open a session.
  edit_->setFocusPolicy(!selectable_ ? Qt::NoFocus : refusesFirstResponder_ ? Qt::ClickFocus : Qt::StrongFocus);
  // A plain label lets the mouse through to the view, so clicks reach mouseDown and the superviews.
  edit_->setAttribute(Qt::WA_TransparentForMouseEvents, !selectable_);
  // A field turned into a label during editing commits and closes its session here.
  if (!selectable_ && editing_) endEditing();
}

void TextField::applyStyle() {
  edit_->setFont(font_.toQFont());
  edit_->setFrame(bezeled_);
  // From the application's palette, which follows the appearance; the field's own colours on top.
  QPalette p = QApplication::palette(edit_);
  p.setColor(QPalette::Text, textColor_.toQColor());
  if (!bezeled_) p.setColor(QPalette::Base, Qt::transparent);
  else p.setColor(QPalette::Base, Color::windowBackgroundColor().toQColor());
  edit_->setPalette(p);
  edit_->setAutoFillBackground(false);
}

// ---- Editing ------------------------------------------------------------------------------------

bool TextField::beginEditing() {
  if (!acceptsFirstResponder() || !enabled_) return false;
  // Must come before makeFirstResponder: editingField finds the previous field only while it is
  // still first responder.
  if (TextField* previous = editingField(window()); previous && previous != this) previous->focusOut(false);
  if (Window* w = window()) {
    if (!w->isKeyWindow() && w->canBecomeKeyWindow()) w->makeKeyWindow();
    if (w->firstResponder() != this) w->makeFirstResponder(this);
  }
  edit_->setFocus(Qt::OtherFocusReason);
  focusIn();  // Qt tells an inactive window's widgets of their focus only later
  return true;
}

void TextField::endEditing() {
  if (!editing_) return;
  // Cleared first, so a resignFirstResponder call caused by the steps below returns at once and
  // the commit is not repeated.
  editing_ = false;
  if (onFocus_) onFocus_(*this, false);
  if (onCommit_) onCommit_(*this, EndReason::other);
  // Makes focusOut ignore the focus loss caused by clearFocus, which the handlers have already
  // been told about.
  ending_ = true;
  edit_->clearFocus();
  ending_ = false;
  // A handler may have made another view first responder; that choice is left alone.
  if (Window* w = window(); w && w->firstResponder() == this) w->makeFirstResponder(nullptr);
}

bool TextField::resignFirstResponder() {
  endEditing();
  return true;
}

void TextField::cancelEditing() {
  if (!editing_) return;
  editing_ = false;
  // Restored before the handlers run, so they read the old text. With "Lead" at the start and
  // "Leads" typed, onCancel_ sees "Lead", and neither onChange_ nor onCommit_ is called.
  setStringValue(textAtStart_);
  if (onFocus_) onFocus_(*this, false);
  if (onCancel_) onCancel_(*this);
  ending_ = true;
  edit_->clearFocus();
  ending_ = false;
  if (Window* w = window(); w && w->firstResponder() == this) w->makeFirstResponder(nullptr);
}

void TextField::selectAll() { edit_->selectAll(); }

TextField::Range TextField::selectedRange() const {
  if (edit_->hasSelectedText()) return {edit_->selectionStart(), int(edit_->selectedText().size())};
  // Qt reports a selection start of -1 when nothing is selected, so the caret's position is used
  // instead.
  return {edit_->cursorPosition(), 0};
}

void TextField::setSelectedRange(Range range) {
  int n = int(edit_->text().size());
  // Out-of-range values are clamped: in a text of 5 units, {3, 10} selects {3, 2}, and {9, 1} puts
  // the caret at 5.
  int loc = std::clamp(range.location, 0, n);
  int len = std::clamp(range.length, 0, n - loc);
  if (len == 0) edit_->setCursorPosition(loc);
  else edit_->setSelection(loc, len);
}

TextField* TextField::editingField(const Window* window) {
  if (!window) return nullptr;
  auto* field = dynamic_cast<TextField*>(window->firstResponder());
  return field && field->isEditing() ? field : nullptr;
}

void TextField::mouseDown(UIEvent& event) {
  if (!selectable_) {
    View::mouseDown(event);
    return;
  }
  // Tells routeMouseDown that this base handling ran; an override that does not call it leaves the
  // flag false, and QLineEdit then gets no press.
  defaultMouseDown_ = true;
  beginEditing();
}

bool TextField::routeMouseDown(UIEvent& event) {
  defaultMouseDown_ = false;
  mouseDown(event);
  return defaultMouseDown_;
}

void TextField::focusIn() {
  // Both Qt's focus event and beginEditing arrive here; whichever is first opens the session and
  // the other returns.
  if (editing_ || !selectable_) return;
  // The field edited before in this window loses the focus now, whether or not Qt tells it
  // (an inactive window's widgets hear of focus changes only later).
  if (TextField* previous = editingField(window()); previous && previous != this) previous->focusOut(false);
  editing_ = true;
  textAtStart_ = stringValue();
  if (Window* w = window(); w && w->firstResponder() != this) w->makeFirstResponder(this);
  if (onFocus_) onFocus_(*this, true);
}

void TextField::focusOut(bool byActivation) {
  // When the window is only deactivated, editing_ stays set, so the focus event on its return does
  // not restart the session or replace textAtStart_.
  if (byActivation || ending_ || !editing_) return;
  editing_ = false;
  if (onFocus_) onFocus_(*this, false);
  if (onCommit_) onCommit_(*this, EndReason::other);
}

void TextField::keyReturn() {
  if (!editing_) return;
  // Return sets a new point for Escape: after committing "Bass" and typing "Bass 2", Escape gives
  // "Bass".
  textAtStart_ = stringValue();
  if (onCommit_) onCommit_(*this, EndReason::returnKey);
  // The commit handler may have ended the session.
  if (editing_) edit_->selectAll();
}

void TextField::keyEscape() { cancelEditing(); }

void TextField::textEdited(const QString& text) {
  std::string before = shown_;
  if (filter_) {
    std::string proposed = text.toStdString();
    std::string kept = filter_(proposed);
    if (kept != proposed) {
      int cursor = edit_->cursorPosition();
      QString q = QString::fromStdString(kept);
      edit_->setText(q);
      // Moves the caret back by the number of units the filter removed. Typing "a" into "123"
      // after the 2 gives "12a3" with the caret at 3; the filter keeps "123", so the caret goes to
      // 3 - 1 = 2. Sizes come from the QStrings because the caret counts UTF-16 units, not bytes.
      edit_->setCursorPosition(std::clamp<int>(cursor - int(text.size() - q.size()), 0, int(q.size())));
    }
  }
  shown_ = stringValue();
  // A keystroke the filter undid leaves the text equal to before, so no change is reported.
  if (shown_ != before && onChange_) onChange_(*this);
}

}  // namespace nw::platform
