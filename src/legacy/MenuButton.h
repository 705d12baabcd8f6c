#pragma once
// The image buttons of the older menu-bar interface.
//
// A MenuButton shows one of six images chosen by its pointer state (none, hover, pressed) and its
// on/off state, flips itself on and off with every click and tells its delegate (the controller
// that owns it) about each click. The subclasses change single steps: when the click is reported
// (press or release), whether the state flips, whether hovering is reported, and which area
// reacts to the pointer.
//
// Hover events arrive through a tracking area that is active only while the button's window is
// the key window. Main thread only.
#include <memory>
#include <optional>

#include "legacy/MenufunctionalityType.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace nw {

class MenuButton;

class MenuButtonDelegate {
public:
    virtual ~MenuButtonDelegate() = default;
    virtual void didPressMenuButton(MenuButton& sender) = 0;
    // Sent by the hoverable kinds only.
    virtual void didEnterMenuButton(MenuButton& /*sender*/) {}
    virtual void didExitMenuButton(MenuButton& /*sender*/) {}
};

// The six state images of a button; an absent image leaves the shown one as it is.
struct MenuButtonImageSet {
    std::optional<platform::Image> none_on, none_off, hover_on, hover_off, pressed_on, pressed_off;
};

class MenuButton : public platform::View {
public:
    enum class InteractionState { Hover = 0, Pressed = 1, None = 2 };
    enum class ActivationState { Enabled = 0, Disabled = 1 };

    // The frame is the button's place in its superview; the tracking rectangle is fixed to the
    // bounds it has now.
    explicit MenuButton(const platform::Rect& frame);

    std::optional<MenufunctionalityType> type;
    MenuButtonDelegate* delegate = nullptr;  // owned elsewhere; outlives the button's use
    InteractionState interactionState = InteractionState::None;
    ActivationState activationState = ActivationState::Disabled;
    MenuButtonImageSet images;

    bool isOn() const { return activationState == ActivationState::Enabled; }

    // Shows the image of the two states (table: hover/pressed/none x on/off).
    void updateImage();
    // The image on show (none until the first state change or updateImage()).
    const std::optional<platform::Image>& shownImage() const { return shown_; }
    // The rectangle the pointer is tracked in.
    virtual platform::Rect trackingAreaRect() const { return trackingAreaRect_; }
    const std::shared_ptr<platform::TrackingArea>& trackingArea() const { return trackingArea_; }

    virtual void onHoverEnter();
    virtual void onHoverExit();
    virtual void onPress();
    virtual void onRelease();

    void updateTrackingAreas() override;
    void mouseEntered(platform::UIEvent& event) override;
    void mouseExited(platform::UIEvent& event) override;
    void mouseDown(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    bool mouseDownCanMoveWindow() const override { return false; }
    void draw(const platform::Rect& dirtyRect) override;

protected:
    // The flip-and-report release of the base button.
    void releaseAndToggle();

private:
    platform::Rect trackingAreaRect_;
    std::shared_ptr<platform::TrackingArea> trackingArea_;
    std::optional<platform::Image> shown_;
};

// Tells its delegate when the pointer enters and leaves it.
class HoverableMenuButton : public MenuButton {
public:
    using MenuButton::MenuButton;
    void onHoverEnter() override;
    void onHoverExit() override;
};

// The bar's grip: its release only clears the highlight. A double click would iconify the bar's
// window, but the bar is a borderless tool window without a task-bar entry, and nothing in the
// program shows it again while it runs: an iconified bar would be lost to the user until the next
// start. The double click is therefore ignored.
class MenuDragButton : public MenuButton {
public:
    using MenuButton::MenuButton;
    void mouseDown(platform::UIEvent& event) override;
    void onRelease() override;
};

// Handles its own press and release (nothing passes on); drags on it do nothing.
class PopOverButton : public MenuButton {
public:
    using MenuButton::MenuButton;
    void mouseDown(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
};

class HoverablePopOverButton : public PopOverButton {
public:
    using PopOverButton::PopOverButton;
    void onHoverEnter() override;
    void onHoverExit() override;
};

// Press and release like PopOverButton; drags pass on.
class MenuCollapseButton : public MenuButton {
public:
    using MenuButton::MenuButton;
    void mouseDown(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
};

// Only changes between its hover and none images.
class MenuHoverButton : public MenuButton {
public:
    using MenuButton::MenuButton;
    void onPress() override {}
    void onRelease() override {}
};

// The small close, guide and preferences buttons: hover only in a 12 x 12 area at (5, 4); the
// click is reported on the release without a state change.
class MenuSmallButton : public MenuHoverButton {
public:
    static constexpr platform::Rect kTrackingRect{5, 4, 12, 12};
    using MenuHoverButton::MenuHoverButton;
    platform::Rect trackingAreaRect() const override { return kTrackingRect; }
    void onRelease() override;
};

// Reports the click on the press, without a state change; the release does nothing.
class MenuPresetsButton : public MenuButton {
public:
    using MenuButton::MenuButton;
    void onPress() override;
    void onRelease() override {}
};

}  // namespace nw
