#pragma once
// The editor of one vanishing point in the perspective popover: an x and a y number box (offsets
// in points from the centre of the active screen, x to the right, y upward) and a button that
// stands for the point. The editor keeps no value: each change of a box sends both numbers to the
// delegate, and each hover, exit and press of the button sends the button's states.
// Main thread only.
#include <memory>

#include "legacy/LabeledNumberBox.h"
#include "legacy/MenuButton.h"
#include "platform/ui/View.h"

namespace nw {

class PerspectivePointView;

class PerspectivePointViewDelegate {
public:
    virtual ~PerspectivePointViewDelegate() = default;
    virtual void perspectivePointView(PerspectivePointView& sender, double x, double y, bool isDragging) = 0;
    virtual void perspectivePointView(PerspectivePointView& sender, MenuButton::InteractionState interaction,
                                                   MenuButton::ActivationState activation) = 0;
};

class PerspectivePointView : public platform::View, public LabeledNumberBoxDelegate, public MenuButtonDelegate {
public:
    // The button at the left, then the x and the y box.
    explicit PerspectivePointView(const platform::Rect& frame);

    std::shared_ptr<LabeledNumberBox> xCoordinateNumberBox;
    std::shared_ptr<LabeledNumberBox> yCoordinateNumberBox;
    std::shared_ptr<HoverableMenuButton> image;
    PerspectivePointViewDelegate* delegate = nullptr;  // owned elsewhere (the popover's controller)

    // Both coordinates as the boxes show them. A coordinate may have a fraction ("12.5"); a box
    // whose text is no finite number sends nothing and is logged, so the point stays put.
    void numberBoxDidChange(bool isDragging) override;
    void didPressMenuButton(MenuButton& sender) override;
    void didEnterMenuButton(MenuButton& sender) override;
    void didExitMenuButton(MenuButton& sender) override;

    // A coordinate as a box's text gives it: a finite number, none otherwise.
    static std::optional<double> coordinate(const std::string& text);

private:
    void reportButton(MenuButton& sender);
};

}  // namespace nw
