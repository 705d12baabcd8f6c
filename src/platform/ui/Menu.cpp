/*
 * Keeps menus as plain item trees and turns one into a temporary QMenu whenever it is popped up or
 * rendered. A pop-up runs the open handler, builds the QMenu, blocks in its exec, clears the open
 * state, runs the close handler, and only then looks up the picked item and runs its action. build
 * records which QAction stands for which item, and that list leads back from the toolkit's answer.
 * Two statics are shared by all menus: the test responder, which replaces the QMenu altogether,
 * and the menu now open.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/Log.h"
#include "platform/ui/InkMarks.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/View.h"

namespace nw::platform {
namespace {
std::function<std::optional<int>(const Menu&)>& testResponder() {
  static std::function<std::optional<int>(const Menu&)> r;
  return r;
}
// Handed out by reference so that popUpAtGlobal can save and restore it around a nested pop-up.
Menu*& currentMenu() {
  static Menu* m = nullptr;
  return m;
}
}  // namespace

MenuItem::MenuItem(std::string title, Action action) : title_(std::move(title)), action_(std::move(action)) {}

std::shared_ptr<MenuItem> MenuItem::separator() {
  auto item = std::make_shared<MenuItem>();
  item->separator_ = true;
  item->enabled_ = false;
  return item;
}

std::shared_ptr<MenuItem> MenuItem::header(std::string title) {
  auto item = std::make_shared<MenuItem>(std::move(title));
  item->enabled_ = false;
  return item;
}

Menu::Menu(std::string title) : title_(std::move(title)) {}

Menu::~Menu() {
  // Keeps openMenu from returning a menu that no longer exists.
  if (currentMenu() == this) currentMenu() = nullptr;
}

std::shared_ptr<MenuItem> Menu::addItem(std::string title, MenuItem::Action action) {
  auto item = std::make_shared<MenuItem>(std::move(title), std::move(action));
  items_.push_back(item);
  return item;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
  if (item) items_.push_back(std::move(item));
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, int index) {
  if (!item) return;
  // Out-of-range positions land at the nearest end: with 3 items, 9 appends and -1 puts the item
  // first.
  index = std::clamp(index, 0, numberOfItems());
  items_.insert(items_.begin() + index, std::move(item));
}

std::shared_ptr<MenuItem> Menu::addHeader(std::string title) {
  auto item = MenuItem::header(std::move(title));
  items_.push_back(item);
  return item;
}

void Menu::removeItemAt(int index) {
  if (index >= 0 && index < numberOfItems()) items_.erase(items_.begin() + index);
}

std::shared_ptr<MenuItem> Menu::itemAt(int index) const {
  return index >= 0 && index < numberOfItems() ? items_[std::size_t(index)] : nullptr;
}

// Looks at this menu's own items only, not those of submenus. Tags start at 0, so asking for 0
// finds the first item that was never given one, a separator included.
std::shared_ptr<MenuItem> Menu::itemWithTag(int tag) const {
  for (const auto& item : items_)
    if (item->tag() == tag) return item;
  return nullptr;
}

int Menu::indexOfItem(const MenuItem* item) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[std::size_t(i)].get() == item) return i;
  return -1;
}

bool Menu::isItemEnabled(const MenuItem& item) const {
  if (item.isSeparator() || !item.isEnabled()) return false;
  // An item with a submenu needs no action of its own, since opening the submenu is its purpose.
  if (autoenables_ && !item.action() && !item.submenu()) return false;
  return true;
}

Menu* Menu::openMenu() { return currentMenu(); }

void Menu::cancelTracking() {
  // Closing ends the exec in popUpAtGlobal, which then tidies up and returns; qmenu_ is set only
  // while that call runs.
  if (qmenu_) qmenu_->close();
}

void Menu::setTestResponder(std::function<std::optional<int>(const Menu&)> responder) {
  testResponder() = std::move(responder);
}

// A menu title is shown as written: Qt would take "&" for the mark of a keyboard mnemonic
// ("Diagonals & Armatures" showed an underlined A); "&&" is Qt's literal ampersand. A tab would
// open the shortcut column and a line feed a second line.
QString MenuItem::shownTitle() const {
  QString line = QString::fromStdString(singleLineName(title_));
  if (titleIsName_) line = isolatedName(line);
  // Doubling comes last, on the finished line: "Cut & Paste" goes to Qt as "Cut && Paste".
  return line.replace(QLatin1Char('&'), QLatin1String("&&"));
}

namespace {
constexpr const char* kDestructiveProperty = "nwDestructive";

// Draws the titles of destructive items in the system's red while they are not highlighted (the
// highlight keeps its own contrast); everything else as the toolkit's style draws it.
class DestructiveItemStyle final : public QProxyStyle {
 public:
  // As the application's style (dimmed text not etched, a long menu scrolled).
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    return QApplication::style()->styleHint(hint, option, widget, returnData);
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* menu = qobject_cast<const QMenu*>(widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && menu && item && !(item->state & State_Selected) && (item->state & State_Enabled)) {
      // The style option does not say which action it draws, so the action is found by the middle
      // of the item's rectangle.
      const QAction* action = menu->actionAt(item->rect.center());
      if (action && action->property(kDestructiveProperty).toBool()) {
        // The colour goes into a copy, because the option belongs to the caller. All three text
        // roles are set, so that it does not matter which of them the underlying style paints
        // with.
        QStyleOptionMenuItem red(*item);
        const QColor color = Color::systemRed().toQColor();
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
          red.palette.setColor(role, color);
        QProxyStyle::drawControl(element, &red, painter, widget);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};
}  // namespace

// Fills `qmenu` from the items, calling itself for each submenu. Only items without a submenu
// enter `actions`, from all levels into one list. The list holds bare pointers, so it is of use
// only while the QMenu and the items live.
void Menu::build(QMenu& qmenu, std::vector<std::pair<void*, MenuItem*>>& actions) const {
  if (font_) qmenu.setFont(*font_);
  const bool anyDestructive =
      std::any_of(items_.begin(), items_.end(), [](const auto& item) { return item->isDestructive(); });
  if (anyDestructive) {
    auto* style = new DestructiveItemStyle;
    // QWidget::setStyle does not take ownership, so the menu is made the parent and deletes the
    // style with itself.
    style->setParent(&qmenu);
    qmenu.setStyle(style);
  }
  for (const auto& item : items_) {
    if (item->isSeparator()) {
      qmenu.addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (item->submenu()) {
      QMenu* sub = qmenu.addMenu(item->shownTitle());
      item->submenu()->build(*sub, actions);
      action = sub->menuAction();
    } else {
      action = qmenu.addAction(item->shownTitle());
      actions.emplace_back(action, item.get());
    }
    // Asked of the menu that holds the item, so each submenu goes by its own automatic enabling.
    action->setEnabled(isItemEnabled(*item));
    if (item->state() != ControlState::off) {
      action->setCheckable(true);
      action->setChecked(item->state() == ControlState::on);
    }
    if (auto image = item->image(); image && image->isValid()) {
      // A template image has no colours of its own to keep and is tinted like a label; others are
      // rendered untinted.
      QImage bitmap = image->render(QSize(32, 32), image->isTemplate() ? std::optional<Color>(Color::labelColor()) : std::nullopt);
      action->setIcon(QIcon(QPixmap::fromImage(bitmap)));
    }
    if (!item->toolTip().empty()) action->setToolTip(plainToolTip(QString::fromStdString(item->toolTip())));
    if (item->isDestructive()) action->setProperty(kDestructiveProperty, true);
  }
}

bool Menu::choose(MenuItem* item) {
  // Checked again here because a test responder may name a separator or a disabled item, which the
  // toolkit would not let anyone pick. An enabled item without an action still counts as chosen.
  if (!item || !isItemEnabled(*item)) return false;
  if (item->action()) {
    auto action = item->action();  // the action may change the menu
    action(*item);
  }
  return true;
}

bool Menu::popUp(const MenuItem* positioning, Point location, const View* view) {
  const Point screen = view ? view->convertPointToScreen(location) : location;
  return popUpAtGlobal(positioning, qtbridge::qtGlobalFromScreen(screen).toPoint());
}

bool Menu::popUpAtGlobal(const MenuItem* positioning, QPoint global) {
  if (open_) return false;
  // Runs before the items are read, so the handler can still fill or change the menu, for a test
  // responder too.
  if (onOpen_) onOpen_(*this);
  if (auto& responder = testResponder()) {
    std::optional<int> index = responder(*this);
    if (onClose_) onClose_(*this);
    if (!index) return false;
    auto item = itemAt(*index);
    return choose(item.get());
  }

  QMenu qmenu;
  std::vector<std::pair<void*, MenuItem*>> actions;
  build(qmenu, actions);
  if (minimumWidth_ > 0) qmenu.setMinimumWidth(minimumWidth_);
  QAction* at = nullptr;
  if (positioning)
    for (auto& [a, item] : actions)
      if (item == positioning) at = static_cast<QAction*>(a);
  open_ = true;
  qmenu_ = &qmenu;
  // A menu can be popped up while another is still open; the outer one becomes current again when
  // this one ends.
  Menu* outer = currentMenu();
  currentMenu() = this;
  QAction* picked = nullptr;
  QObject::connect(&qmenu, &QMenu::triggered, [&picked](QAction* a) { picked = a; });
  // The screens change under the open menu (another resolution, a monitor unplugged): it closes,
  // choosing nothing, rather than stay where it was, perhaps off every screen, holding the pointer.
  const auto closeMenu = [&qmenu] { qmenu.close(); };
  // `qmenu` is the context of these connections, so they end with it when this function returns.
  QObject::connect(qApp, &QGuiApplication::screenAdded, &qmenu, closeMenu);
  QObject::connect(qApp, &QGuiApplication::screenRemoved, &qmenu, closeMenu);
  for (QScreen* screen : QGuiApplication::screens())
    QObject::connect(screen, &QScreen::geometryChanged, &qmenu, closeMenu);
  // Tests that read the screen learn what the menu shows and where.
  if (InkMarks::exportFolder()) QTimer::singleShot(0, &qmenu, [&qmenu] { InkMarks::exportWidget(qmenu); });
  if (QAction* returned = qmenu.exec(global, at)) picked = returned;
  // The open state is cleared before the close handler and the action run, so either may pop this
  // same menu up again.
  currentMenu() = outer;
  qmenu_ = nullptr;
  open_ = false;
  if (onClose_) onClose_(*this);
  MenuItem* chosen = nullptr;
  for (auto& [a, item] : actions)
    if (a == picked) chosen = item;
  // Submenus hold their own items; find the owner by walking them.
  std::function<bool(Menu&)> run = [&](Menu& m) -> bool {
    for (auto& item : m.items_) {
      // `chosen` is only compared until it is found among the present items, so one that the close
      // handler removed is not run. The holding menu does the choosing, since its automatic
      // enabling decides whether the item is enabled.
      if (item.get() == chosen) return m.choose(chosen);
      if (item->submenu() && run(*item->submenu())) return true;
    }
    return false;
  };
  return chosen ? run(*this) : false;
}

bool Menu::popUpOver(const QWidget& button) {
  const MenuItem* chosen = nullptr;
  for (const auto& item : items_)
    if (!item->isSeparator() && item->state() == ControlState::on) {
      chosen = item.get();
      break;
    }
  minimumWidth_ = button.width();
  // With an item that is on, the menu is placed at the button's top left corner with that item
  // there; otherwise it starts at the lower edge, at y = 24 for a button 24 high.
  const bool result = popUpAtGlobal(chosen, button.mapToGlobal(QPoint(0, chosen ? 0 : button.height())));
  // The width is meant for this pop-up alone; left set, it would widen a later one from elsewhere.
  minimumWidth_ = 0;
  return result;
}

QImage Menu::renderImage(double scale) const {
  QMenu qmenu;
  std::vector<std::pair<void*, MenuItem*>> actions;
  build(qmenu, actions);
  // A menu that is never shown gets no polish or layout from Qt, so both are forced before its
  // size is read.
  qmenu.ensurePolished();
  qmenu.adjustSize();
  QImage image((QSizeF(qmenu.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  // At scale 2 a menu of 200 by 150 points gets 400 by 300 pixels, and the ratio makes the menu's
  // drawing fill them. It is set back to 1 afterwards, so the caller receives a plain image
  // measured in pixels.
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  qmenu.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  image.setDevicePixelRatio(1.0);
  return image;
}

bool Menu::popUpContextMenu(Menu& menu, const UIEvent& event, const View& view) {
  // popUp takes a location in the view's own coordinates when given a view, so the window location
  // is converted first.
  Point inView = view.convertPointFromView(event.locationInWindow, nullptr);
  return menu.popUp(nullptr, inView, &view);
}

}  // namespace nw::platform
