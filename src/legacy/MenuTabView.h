#pragma once
// A tab view without tabs of its own: it shows one of its item views, chosen by index.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace nw {

class MenuTabView final : public platform::View {
public:
    using platform::View::View;
    // Adds an item view filling the tab view (hidden unless it is the first).
    void addTabViewItem(std::shared_ptr<platform::View> item);
    void selectTabViewItemAtIndex(int index);
    int indexOfSelectedTabViewItem() const { return selected_; }
    std::size_t numberOfTabViewItems() const { return items_.size(); }

private:
    std::vector<std::shared_ptr<platform::View>> items_;
    int selected_ = 0;
};

}  // namespace nw
