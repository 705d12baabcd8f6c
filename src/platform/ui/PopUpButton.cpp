/*
 * Shows a pop-up button through a Qt combo box hosted in a View; the box itself holds the titles,
 * the tags and the selection. The action runs when the user picks an item or chooseItemAtIndex is
 * called, while filling, clearing or selecting from code stays silent.
 */
#include "platform/ui/PopUpButton.h"

#include <QSignalBlocker>

#include "platform/ui/FocusRing.h"
#include "platform/ui/Font.h"

namespace nw::platform {

namespace {

// A pop-up button shows the keyboard by the ring the push buttons draw: the style's mark stood
// out from the unfocused button by hardly 1.2:1 in the light appearance.
class PopUpBox final : public QComboBox {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QComboBox::paintEvent(event);
    paintFocusRingIfFocused(*this);
  }
};

}  // namespace

PopUpButton::PopUpButton(const Rect& frame) : View(frame), box_(new PopUpBox()) {
  box_->setFont(Font::system(Font::controlFontSize()).toQFont());
  hostQtWidget(box_);
  QObject::connect(box_, &QComboBox::activated, [this](int index) {
    if (index >= 0 && action_) {
      // Runs a copy, so that an action that replaces action_ does not destroy the function being
      // executed.
      auto action = action_;
      action(*this);
    }
  });
}

void PopUpButton::addItem(const std::string& title, int tag) {
  // Qt makes the first item added to an empty box the current one, which would otherwise send
  // change signals.
  QSignalBlocker block(box_);
  box_->addItem(QString::fromStdString(title), tag);
}

void PopUpButton::addItems(const std::vector<std::string>& titles) {
  for (const auto& t : titles) addItem(t);
}

void PopUpButton::removeAllItems() {
  QSignalBlocker block(box_);
  box_->clear();
}

int PopUpButton::numberOfItems() const { return box_->count(); }

std::string PopUpButton::itemTitle(int index) const { return box_->itemText(index).toStdString(); }

// Gives -1 when no title matches, and the first match among duplicates.
int PopUpButton::indexOfItemWithTitle(const std::string& title) const {
  return box_->findText(QString::fromStdString(title), Qt::MatchExactly);
}

int PopUpButton::indexOfItemWithTag(int tag) const { return box_->findData(tag); }

int PopUpButton::indexOfSelectedItem() const { return box_->currentIndex(); }

std::string PopUpButton::titleOfSelectedItem() const { return box_->currentText().toStdString(); }

// With nothing selected the result is 0, the same as for an item tagged 0.
int PopUpButton::selectedTag() const { return box_->currentIndex() < 0 ? 0 : box_->currentData().toInt(); }

void PopUpButton::selectItemAtIndex(int index) {
  // -1 is let through because it clears the selection in Qt.
  if (index < -1 || index >= numberOfItems()) return;
  QSignalBlocker block(box_);
  box_->setCurrentIndex(index);
}

bool PopUpButton::isEnabled() const { return box_->isEnabled(); }

void PopUpButton::setEnabled(bool enabled) { box_->setEnabled(enabled); }

void PopUpButton::chooseItemAtIndex(int index) {
  if (index < 0 || index >= numberOfItems() || !isEnabled()) return;
  // Selected before the action runs, so the action reads the new item; it runs even if that item
  // was already selected.
  selectItemAtIndex(index);
  if (action_) {
    auto action = action_;
    action(*this);
  }
}

}  // namespace nw::platform
