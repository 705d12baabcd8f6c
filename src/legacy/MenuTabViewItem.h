#pragma once
// A tab of the older interface's tab views: drawn as a plain rounded pill in the slider colour,
// without its label's text (the label still sizes the pill).
#include "platform/ui/TabView.h"

namespace nw {

class MenuTabViewItem final : public platform::TabViewItem {
public:
    using platform::TabViewItem::TabViewItem;
    // The pills' corner radius (points).
    static constexpr double kCornerRadius = 2;
    void drawLabel(bool shouldTruncate, const platform::Rect& rect) override;
};

}  // namespace nw
