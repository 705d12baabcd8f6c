#pragma once
// The physics popover of the older interface: one row per parameter of the overlay's spring
// follower (stiffness, mass, damping, frame rate), each with a slider (0...100), a number box that
// shows the slider's value divided by 100, and a title. A change of either is written into the
// overlay view's field.
#include <array>
#include <memory>
#include <optional>

#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace nw {

class OverlayView;

enum class PhysicsSettingsParameterType { Stiffness = 0, Mass = 1, Damping = 2, Framerate = 3 };

class PhysicsSettingsSliderView;

class PhysicsSettingsSliderViewDelegate {
public:
    virtual ~PhysicsSettingsSliderViewDelegate() = default;
    virtual void physicsParameterDidChange(PhysicsSettingsSliderView& row, double value) = 0;
};

class PhysicsSettingsSliderView final : public platform::View {
public:
    PhysicsSettingsSliderView(const platform::Rect& frame, const std::string& title);
    std::shared_ptr<platform::Slider> slider;
    std::shared_ptr<platform::TextField> numberBox;
    std::shared_ptr<platform::TextField> title;
    PhysicsSettingsSliderViewDelegate* delegate = nullptr;
    std::optional<PhysicsSettingsParameterType> type;

    // The slider moved: the box shows min(value / 100, 0.999) and the delegate hears the value.
    void valueChanged();
    // Editing the box ended: the slider takes the box's number x 100 (within its range).
    void controlTextDidEndEditing();
};

class PhysicsSettingsViewController final : public platform::ViewController,
                                            public PhysicsSettingsSliderViewDelegate {
public:
    std::shared_ptr<PhysicsSettingsSliderView> StiffnessView, MassView, DampingView, FramerateView;
    // The overlay view the values go to (none: changes go nowhere).
    OverlayView* overlayView = nullptr;

    void viewDidLoad() override;
    void physicsParameterDidChange(PhysicsSettingsSliderView& row, double value) override;

protected:
    std::shared_ptr<platform::View> loadView() override;
};

}  // namespace nw
