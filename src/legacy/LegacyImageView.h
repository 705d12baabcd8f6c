#pragma once
// An image view of the older interface: draws its image over its bounds (a template image in the
// label colour of the appearance), and runs `onClick` when a press on it is released inside it
// (the click recognizer of an icon). Main thread only.
#include <functional>
#include <optional>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace nw {

class LegacyImageView : public platform::View {
public:
    using platform::View::View;
    std::optional<platform::Image> image;
    std::function<void()> onClick;
    void draw(const platform::Rect& dirtyRect) override;
    void mouseDown(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    bool mouseDownCanMoveWindow() const override { return false; }

private:
    bool pressed_ = false;
};

}  // namespace nw
