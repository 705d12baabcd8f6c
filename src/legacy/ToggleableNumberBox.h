#pragma once
// A small rounded box with an angle field (degrees) and an on/off toggle: one precise angle of
// the perspective popover. The field keeps what is typed or pasted to a number of at most eight
// characters between -359 and 359, puts the decimal point in after a leading zero, and the box
// dims while it is switched off. Every change of the number or of the state goes to the delegate.
// Main thread only.
#include <memory>
#include <optional>

#include "legacy/MenuButton.h"
#include "legacy/ToggleableNumberBoxTextField.h"
#include "platform/ui/View.h"
#include "settings/ToolTypes.h"

namespace nw {

class ToggleableNumberBox;

class ToggleableNumberBoxDelegate {
public:
    virtual ~ToggleableNumberBoxDelegate() = default;
    // The number the field now shows (none while it shows none).
    virtual void didChangeValue(std::optional<double> value, ToggleableNumberBox& sender) = 0;
    virtual void didChangeState(GridRulersAngleState state, ToggleableNumberBox& sender) = 0;
};

class ToggleableNumberBox : public platform::View, public MenuButtonDelegate {
public:
    // Texts longer than this lose their last character.
    static constexpr std::size_t kMaxCharacters = 8;
    static constexpr double kLimit = 359;  // degrees either way
    static constexpr double kDimmedAlpha = 0.3;

    // The field takes the left part, the toggle a square at the right.
    explicit ToggleableNumberBox(const platform::Rect& frame);

    std::shared_ptr<ToggleableNumberBoxTextField> textField;
    std::shared_ptr<PopOverButton> toggle;
    ToggleableNumberBoxDelegate* delegate = nullptr;  // owned elsewhere (the popover's controller)

    // On: full alpha and an enabled field; off: dimmed and disabled. The toggle's own state is the
    // caller's to set.
    void setToggled(bool on);
    void didPressMenuButton(MenuButton& sender) override;

    void controlTextDidBeginEditing();
    void controlTextDidChange();
    void controlTextDidEndEditing();

private:
    void reportValue();
    void reportState(GridRulersAngleState state);
};

}  // namespace nw
