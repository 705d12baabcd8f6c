#pragma once
// Pop-up buttons: a button that shows the chosen one of a list of titles and opens the list on a
// click, over a Qt combo box. The action runs when the user chooses an item.

#include <QComboBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace nw::platform {

class PopUpButton : public View {
 public:
  using Action = std::function<void(PopUpButton&)>;
  explicit PopUpButton(const Rect& frame = Rect::zero());

  void addItem(const std::string& title, int tag = 0);
  void addItems(const std::vector<std::string>& titles);
  void removeAllItems();
  int numberOfItems() const;
  std::string itemTitle(int index) const;
  int indexOfItemWithTitle(const std::string& title) const;
  int indexOfItemWithTag(int tag) const;

  /// The chosen item (-1 when there are none).
  int indexOfSelectedItem() const;
  std::string titleOfSelectedItem() const;
  int selectedTag() const;
  /// Chooses an item without running the action.
  void selectItemAtIndex(int index);
  void selectItemWithTitle(const std::string& title) { selectItemAtIndex(indexOfItemWithTitle(title)); }
  bool isEnabled() const;
  void setEnabled(bool enabled);
  void setAction(Action action) { action_ = std::move(action); }

  /// What the user's choice of an item does: selects it and runs the action.
  void chooseItemAtIndex(int index);

  bool mouseDownCanMoveWindow() const override { return false; }

 private:
  QComboBox* box_;
  Action action_;
};

}  // namespace nw::platform
