#pragma once
// The Guide tab: one read-only card per section of the floating panel (icon, title, summary, its
// main points and a closing tip), scrolling inside a fixed height of 520 points.
#include <memory>

#include "preferences/PrefsLayout.h"

namespace nw {

namespace platform {
class ScrollView;
}

class V4PrefsGuideView final : public prefs::TabView {
public:
    static constexpr double kHeight = 520;  // pt

    V4PrefsGuideView();
    platform::Size sizeThatFits(platform::Size proposal) const override { return {proposal.width, kHeight}; }
    void layout() override;

    platform::ScrollView& scrollView() const { return *scroll_; }
    // The cards, in section order.
    const std::vector<std::shared_ptr<platform::StackView>>& cards() const { return cards_; }

private:
    std::shared_ptr<platform::ScrollView> scroll_;
    std::shared_ptr<platform::StackView> document_;
    std::vector<std::shared_ptr<platform::StackView>> cards_;
};

}  // namespace nw
