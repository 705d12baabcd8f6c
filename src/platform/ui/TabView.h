#pragma once
// Tab views: pages of views of which one shows at a time, chosen by clicking its tab in the tab
// row at the top (or by the program). Items draw their own tab labels (drawLabel), so a subclass
// can give the tabs its own look.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace nw::platform {

class TabView;

class TabViewItem {
 public:
  explicit TabViewItem(std::string identifier = {}) : identifier_(std::move(identifier)) {}
  virtual ~TabViewItem() = default;

  const std::string& identifier() const { return identifier_; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }
  std::shared_ptr<View> view() const { return view_; }
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
  TabView* tabView() const { return tabView_; }

  /// Draws the tab's label into `rect` (the current graphics context, the tab view's
  /// coordinates); the base draws the label text centred.
  virtual void drawLabel(bool shouldTruncate, const Rect& rect);
  /// The size the label needs; the base measures the text.
  virtual Size sizeOfLabel(bool shouldTruncate) const;

 private:
  friend class TabView;
  std::string identifier_;
  std::string label_;
  std::shared_ptr<View> view_;
  TabView* tabView_ = nullptr;
};

class TabViewDelegate {
 public:
  virtual ~TabViewDelegate() = default;
  virtual bool shouldSelect(TabView&, TabViewItem&) { return true; }
  virtual void willSelect(TabView&, TabViewItem&) {}
  virtual void didSelect(TabView&, TabViewItem&) {}
};

class TabView : public View {
 public:
  enum class Type { topTabs, noTabs };
  static constexpr double kTabRowHeight = 24;

  explicit TabView(const Rect& frame = Rect::zero());

  void addItem(std::shared_ptr<TabViewItem> item);
  void insertItem(std::shared_ptr<TabViewItem> item, int index);
  void removeItem(const TabViewItem* item);
  const std::vector<std::shared_ptr<TabViewItem>>& items() const { return items_; }
  int numberOfItems() const { return int(items_.size()); }
  int indexOfItem(const TabViewItem* item) const;
  int indexOfItemWithIdentifier(const std::string& identifier) const;

  /// Selects a page (the delegate may refuse); nothing for an index outside the items.
  void selectItemAtIndex(int index);
  void selectItemWithIdentifier(const std::string& identifier);
  TabViewItem* selectedItem() const;
  int indexOfSelectedItem() const { return selected_; }

  Type type() const { return type_; }
  void setType(Type t);
  void setDelegate(TabViewDelegate* d) { delegate_ = d; }
  void setFont(const Font& f) { font_ = f; setNeedsDisplay(); }
  Font font() const { return font_; }

  /// The area the selected page fills (below the tab row).
  Rect contentRect() const;
  /// The rect of a tab's label in the tab row (zero when there is no tab row).
  Rect labelRect(int index) const;

  void draw(const Rect& dirty) override;
  void mouseDown(UIEvent& event) override;
  void layout() override;
  void setFrameSize(Size size) override;
  bool mouseDownCanMoveWindow() const override { return false; }

 private:
  void showSelected();
  std::vector<std::shared_ptr<TabViewItem>> items_;
  int selected_ = -1;
  Type type_ = Type::topTabs;
  TabViewDelegate* delegate_ = nullptr;
  Font font_ = Font::system(Font::smallSystemFontSize());
};

}  // namespace nw::platform
