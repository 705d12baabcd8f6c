#include "panel/controls/TabFocusKeeper.h"

#include <QApplication>
#include <QWidget>
#include <vector>

#include "platform/ui/Window.h"

namespace nw {

namespace {
// The shown controls under `root` that Tab reaches, in the order they were built (the order they
// show in, top to bottom): Qt's own focus order puts controls made anew behind all the others.
void collectStops(QWidget& parent, QWidget& root, std::vector<QWidget*>& stops) {
    for (QObject* child : parent.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(&root)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) stops.push_back(w);
        collectStops(*w, root, stops);
    }
}

std::vector<QWidget*> tabStops(QWidget& root) {
    std::vector<QWidget*> stops;
    collectStops(root, root, stops);
    return stops;
}
}  // namespace

TabFocusKeeper::TabFocusKeeper(QWidget& root) : root_(root) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !root.isAncestorOf(focused)) return;
    const auto stops = tabStops(root);
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focused) place_ = int(i);
    // As Tab would move it: a panel walked by the keyboard keeps the keyboard.
    if (place_ >= 0) platform::Window::focusAsTabWould(root);
}

TabFocusKeeper::~TabFocusKeeper() {
    const auto stops = tabStops(root_);
    // Tab walks the new controls in the order they show.
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
    if (place_ < 0 || !root_.hasFocus()) return;  // someone chose another control meanwhile
    if (place_ < int(stops.size())) platform::Window::focusAsTabWould(*stops[std::size_t(place_)]);
}

}  // namespace nw
