#pragma once
// The sliders of the older menu-bar interface and the cells that draw them.
//
// MenuSlider is a vertical slider from 0 to 1 that tells its delegate every change made with the
// mouse, together with whether the mouse is still down. Its cell draws a thin bar split in two
// colours at the knob and a knob from two images (normal and pressed); without images the
// platform's knob. HorizontalSlider is the horizontal variant (the magnet sliders); MenuSlider2D
// also reads a second value from sideways drags.
#include <optional>

#include "legacy/MenufunctionalityType.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

namespace nw {

// Shared by the sliders and their cells (not the button's states of the same names).
enum class InteractionState { None = 0, Pressed = 1 };
enum class ActivationState { Enabled = 0, Disabled = 1 };

class MenuSlider;

class MenuSliderDelegate {
public:
    virtual ~MenuSliderDelegate() = default;
    // The slider was moved by a mouse down, drag or up; the delegate reads the value itself.
    virtual void didChangeMenuSlider(MenuSlider& sender, InteractionState state) = 0;
    // Sent only by MenuSlider2D: the horizontal value 0...1.
    virtual void didMoveMenuSlider(MenuSlider& /*sender*/, InteractionState /*state*/, double /*value*/) {}
};

class MenuSliderCell {
public:
    // Draws the knob once with the empty rectangle, so that the cell's own bar shows at once.
    MenuSliderCell();
    virtual ~MenuSliderCell() = default;

    std::optional<platform::Image> knobImage;
    std::optional<platform::Image> knobImagePressed;
    std::optional<platform::Rect> actualKnobRect;
    ActivationState activationState = ActivationState::Disabled;
    InteractionState interactionState = InteractionState::None;
    MenuSlider* slider = nullptr;

    virtual bool isVertical() const { return true; }
    // Works out where the knob's image goes for `knobRect` (the slider's knob for its value) and
    // notes it in actualKnobRect and the slider's drawnKnobRect; drawKnob draws it there.
    void placeKnob(const platform::Rect& knobRect);
    void drawKnob(const platform::Rect& knobRect);
    virtual void drawBarInside(const platform::Rect& barRect);

    // The rectangle the knob image travels in: over the whole control and one point beyond each
    // end, while the platform's (larger) knob travels from 0 to length - knob length.
    virtual void updateActualKnobRect(const platform::Image& image, const platform::Rect& knobRect,
                                      const platform::Rect& centredRect, double inset);
    virtual void drawBarTop(const platform::Rect& barRect);
    virtual void drawBarBottom(const platform::Rect& barRect);

    // The split of the vertical bar (distance from the control's top edge).
    double barSplit(const platform::Rect& barRect) const;

protected:
    void setKnobRect(const platform::Rect& rect);
    double valueFraction() const;
};

class HorizontalSliderCell : public MenuSliderCell {
public:
    static constexpr double knobSize = 20;
    bool isVertical() const override { return false; }
    void drawBarInside(const platform::Rect& barRect) override;
    void updateActualKnobRect(const platform::Image& image, const platform::Rect& knobRect,
                              const platform::Rect& centredRect, double inset) override;
    virtual void drawBarLeft(const platform::Rect& barRect);
    virtual void drawBarRight(const platform::Rect& barRect);
    // The split of the horizontal bar (distance from the control's left edge).
    double barSplit(const platform::Rect& barRect) const;
};

class MenuSlider : public platform::Slider {
public:
    explicit MenuSlider(const platform::Rect& frame);

    ActivationState activationState = ActivationState::Disabled;
    InteractionState interactionState = InteractionState::None;
    MenuSliderDelegate* delegate = nullptr;
    std::optional<MenufunctionalityType> type;
    // The knob's rectangle as last drawn (written by the cell).
    platform::Rect drawnKnobRect;

    MenuSliderCell& cell() { return *cell_; }
    const MenuSliderCell& cell() const { return *cell_; }
    void setKnobImages(std::optional<platform::Image> knob, std::optional<platform::Image> pressed);

    // The action of the slider's own mouse handling.
    virtual void valueChanged();

    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    void drawBar(const platform::Rect& barRect, bool flipped) override;
    void drawKnob(const platform::Rect& knobRect) override;

protected:
    MenuSlider(const platform::Rect& frame, std::unique_ptr<MenuSliderCell> cell);
    void setInteraction(InteractionState state);

private:
    std::unique_ptr<MenuSliderCell> cell_;
};

class HorizontalSlider : public MenuSlider {
public:
    explicit HorizontalSlider(const platform::Rect& frame);
};

class MenuSlider2D : public MenuSlider {
public:
    using MenuSlider::MenuSlider;

    platform::Point previousLocation{0, 0};
    int angle = 0;
    platform::Point floatDelta{0, 0};
    std::optional<double> previousValue;
    int horizontalMovementDetectionCount = 0;

    void valueChanged() override;
    void updateInteractionState(const platform::UIEvent& event);
    void updateMovement(const platform::UIEvent& event);
    void handleHorizontalDrag(const platform::UIEvent& event);
    void handleVerticalMove();
};

}  // namespace nw
