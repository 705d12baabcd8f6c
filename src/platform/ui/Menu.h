#pragma once
// Menus: context and pop-up menus of items that run a closure, with check marks, disabled items
// (headers) and separators. Popping up blocks until the menu is dismissed, as on the platform;
// the chosen item's action runs after the menu has closed.
//
// Tests answer menus without showing them: Menu::setTestResponder picks an item index (or none
// to dismiss) for every pop-up.

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/ControlState.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIEvent.h"

class QMenu;
class QWidget;

namespace nw::platform {

class Menu;
class View;

class MenuItem {
 public:
  using Action = std::function<void(MenuItem&)>;
  explicit MenuItem(std::string title = {}, Action action = {});
  static std::shared_ptr<MenuItem> separator();
  /// A disabled item that titles the items below it.
  static std::shared_ptr<MenuItem> header(std::string title);

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  bool isSeparator() const { return separator_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  ControlState state() const { return state_; }
  void setState(ControlState s) { state_ = s; }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  const Action& action() const { return action_; }
  void setAction(Action a) { action_ = std::move(a); }
  std::optional<Image> image() const { return image_; }
  void setImage(std::optional<Image> image) { image_ = std::move(image); }
  std::shared_ptr<Menu> submenu() const { return submenu_; }
  void setSubmenu(std::shared_ptr<Menu> menu) { submenu_ = std::move(menu); }
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(std::string t) { toolTip_ = std::move(t); }
  /// A title that is a name (an application's, a file's) rather than a command: shown set apart
  /// for the direction of writing, so that an override in it turns its own letters only.
  bool titleIsName() const { return titleIsName_; }
  void setTitleIsName(bool v) { titleIsName_ = v; }
  /// The title as the toolkit gets it: on one line, an "&" doubled (shown as itself, no
  /// keyboard mnemonic), a name set apart.
  QString shownTitle() const;
  /// An item that destroys something (a "Delete"): its title is drawn in the system's red.
  bool isDestructive() const { return destructive_; }
  void setDestructive(bool d) { destructive_ = d; }

 private:
  std::string title_;
  Action action_;
  bool separator_ = false;
  bool enabled_ = true;
  ControlState state_ = ControlState::off;
  int tag_ = 0;
  std::optional<Image> image_;
  std::shared_ptr<Menu> submenu_;
  std::string toolTip_;
  bool destructive_ = false;
  bool titleIsName_ = false;
};

class Menu {
 public:
  explicit Menu(std::string title = {});
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  const std::string& title() const { return title_; }
  std::shared_ptr<MenuItem> addItem(std::string title, MenuItem::Action action);
  void addItem(std::shared_ptr<MenuItem> item);
  void insertItem(std::shared_ptr<MenuItem> item, int index);
  void addSeparator() { addItem(MenuItem::separator()); }
  std::shared_ptr<MenuItem> addHeader(std::string title);
  void removeItemAt(int index);
  void removeAllItems() { items_.clear(); }
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  int numberOfItems() const { return int(items_.size()); }
  std::shared_ptr<MenuItem> itemAt(int index) const;
  std::shared_ptr<MenuItem> itemWithTag(int tag) const;
  int indexOfItem(const MenuItem* item) const;

  /// With automatic enabling (the default) items without an action are disabled; without it
  /// each item's own enabled flag decides.
  bool autoenablesItems() const { return autoenables_; }
  void setAutoenablesItems(bool v) { autoenables_ = v; }
  /// Whether an item can be chosen now.
  bool isItemEnabled(const MenuItem& item) const;

  /// The font of the items; none is the toolkit's menu font. A menu popped up from a small
  /// control takes the control's font.
  const std::optional<QFont>& font() const { return font_; }
  void setFont(std::optional<QFont> f) { font_ = std::move(f); }

  void setOnOpen(std::function<void(Menu&)> h) { onOpen_ = std::move(h); }
  void setOnClose(std::function<void(Menu&)> h) { onClose_ = std::move(h); }

  /// Pops the menu up with `positioning` (may be null) at `location` in `view`'s coordinates, or
  /// in screen coordinates when `view` is null; blocks until dismissed. True when an item was chosen.
  bool popUp(const MenuItem* positioning, Point location, const View* view);
  /// Pops up at the global mouse location.
  bool popUpAtMouse() { return popUp(nullptr, UIEvent::mouseLocation(), nullptr); }
  /// Pops up as a pop-up button's menu over `button`: the chosen item (the first that is on) over
  /// the button, or the menu below it when none is, and never narrower than the button.
  bool popUpOver(const QWidget& button);
  /// The context menu for `event` in `view`, at the event's location.
  static bool popUpContextMenu(Menu& menu, const UIEvent& event, const View& view);

  bool isOpen() const { return open_; }
  /// The menu being shown now, if any.
  static Menu* openMenu();
  /// Dismisses the open menu without a choice.
  void cancelTracking();

  /// The menu as it looks when popped up, without showing it (screenshots); `scale` is device
  /// pixels per point.
  QImage renderImage(double scale = 1.0) const;

  /// Tests: every pop-up is answered by `responder` (an item index, or none to dismiss) without
  /// being shown; an empty function restores real menus.
  static void setTestResponder(std::function<std::optional<int>(const Menu&)> responder);

 private:
  bool popUpAtGlobal(const MenuItem* positioning, QPoint global);
  void build(QMenu& qmenu, std::vector<std::pair<void*, MenuItem*>>& actions) const;
  bool choose(MenuItem* item);

  std::string title_;
  std::vector<std::shared_ptr<MenuItem>> items_;
  bool autoenables_ = true;
  bool open_ = false;
  int minimumWidth_ = 0;  // of the menu as shown; a pop-up button's width
  std::optional<QFont> font_;
  QMenu* qmenu_ = nullptr;
  std::function<void(Menu&)> onOpen_;
  std::function<void(Menu&)> onClose_;
};

}  // namespace nw::platform
