#pragma once
// A plain view filled with one colour, for the containers of the older interface. Its origin is
// at the top left. Setting the colour only stores it: the next layout pass shows it. Main thread
// only.
#include <optional>

#include "platform/ui/View.h"

namespace nw {

class ColorView final : public platform::View {
public:
    explicit ColorView(const platform::Rect& frame = platform::Rect::zero());

    // The colour the view shows from the next layout pass on; none shows no colour.
    std::optional<platform::Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<platform::Color> color) { backgroundColor_ = std::move(color); }

    bool isFlipped() const override { return true; }
    void layout() override;

private:
    std::optional<platform::Color> backgroundColor_;
};

}  // namespace nw
