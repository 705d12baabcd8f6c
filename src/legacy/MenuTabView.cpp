/*
 * Keeps its item views stacked and shows one by hiding the others.
 */
#include "legacy/MenuTabView.h"

namespace nw {

void MenuTabView::addTabViewItem(std::shared_ptr<platform::View> item) {
    item->setHidden(!items_.empty());
    addSubview(item);
    items_.push_back(std::move(item));
}

void MenuTabView::selectTabViewItemAtIndex(int index) {
    // An index out of range leaves both the page and selected_ unchanged.
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    selected_ = index;
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setHidden(static_cast<int>(i) != index);
}

}  // namespace nw
