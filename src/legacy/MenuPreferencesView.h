#pragma once
// The background of the older preferences: a rounded plate (radius 7.5) in the interface's
// default colour, clipping what it holds. Presses and drags on the plate itself go to the
// handlers (its controller moves the window by them).
#include <functional>

#include "platform/ui/View.h"

namespace nw {

class MenuPreferencesView final : public platform::View {
public:
    static constexpr double kCornerRadius = 7.5;
    explicit MenuPreferencesView(const platform::Rect& frame);

    std::function<void(platform::UIEvent&)> onMouseDown, onMouseDragged, onMouseUp;
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    bool mouseDownCanMoveWindow() const override { return false; }
};

}  // namespace nw
