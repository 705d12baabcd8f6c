/*
 * Builds the four parameter rows and passes their values on to the overlay view. Inside a row the
 * slider is the reference: a drag rewrites the box from it, and a committed box entry is first put
 * into the slider and then read back. Both paths end in physicsParameterDidChange, which gets the
 * slider's 0...100 value and scales it for the field chosen by the row's type. loadView must have
 * made the rows before viewDidLoad gives them their type, delegate and first values.
 */
#include "legacy/PhysicsSettingsViewController.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "overlay/OverlayView.h"
#include "legacy/PopupContainerView.h"

namespace nw {

using platform::Rect;

namespace {

// Default stream formatting: at most six significant digits and no trailing zeros, so 0.07 gives
// "0.07" and 1.0 gives "1".
std::string numberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

PhysicsSettingsSliderView::PhysicsSettingsSliderView(const Rect& frame, const std::string& titleText) : View(frame) {
    title = platform::TextField::makeLabel(titleText, Rect{0, 0, 80, frame.size.height});
    // The slider takes what the title and the box leave: in a row 300 wide it is 152 wide, from 84
    // to 236, and the box starts at 242.
    slider = std::make_shared<platform::Slider>(Rect{84, 0, frame.size.width - 84 - 64, frame.size.height});
    slider->setVertical(false);
    slider->setMinValue(0);
    slider->setMaxValue(100);
    numberBox = std::make_shared<platform::TextField>(Rect{frame.size.width - 58, 0, 58, frame.size.height});
    addSubview(title);
    addSubview(slider);
    addSubview(numberBox);
    // Both callbacks hold a bare `this`, so the controls must not fire once the row is gone, even
    // if their shared pointers are kept elsewhere.
    slider->setAction([this](platform::Slider&) { valueChanged(); });
    numberBox->setOnCommit([this](platform::TextField&, platform::TextField::EndReason) { controlTextDidEndEditing(); });
}

void PhysicsSettingsSliderView::valueChanged() {
    numberBox->setStringValue(numberText(std::min(slider->doubleValue() / 100, 0.999)));
    if (delegate) delegate->physicsParameterDidChange(*this, slider->doubleValue());
}

void PhysicsSettingsSliderView::controlTextDidEndEditing() {
    // The box holds hundredths of the slider's scale: "0.5" sets the slider to 50. Text that does
    // not start with a number parses as 0. The delegate is given the slider's value, not the
    // parsed one, so the slider's range applies to typed numbers too.
    slider->setDoubleValue(std::strtod(numberBox->stringValue().c_str(), nullptr) * 100);
    if (delegate) delegate->physicsParameterDidChange(*this, slider->doubleValue());
}

std::shared_ptr<platform::View> PhysicsSettingsViewController::loadView() {
    // Rows are 24 high and 30 apart, with 10 points free below the lowest, which makes the
    // container 140 high.
    auto root = std::make_shared<MenuPopupContainerView>(Rect{0, 0, 320, 4 * 30 + 20});
    StiffnessView = std::make_shared<PhysicsSettingsSliderView>(Rect{10, 100, 300, 24}, "Stiffness");
    MassView = std::make_shared<PhysicsSettingsSliderView>(Rect{10, 70, 300, 24}, "Mass");
    DampingView = std::make_shared<PhysicsSettingsSliderView>(Rect{10, 40, 300, 24}, "Damping");
    FramerateView = std::make_shared<PhysicsSettingsSliderView>(Rect{10, 10, 300, 24}, "Frame rate");
    for (auto& row : {StiffnessView, MassView, DampingView, FramerateView}) root->addSubview(row);
    return root;
}

void PhysicsSettingsViewController::viewDidLoad() {
    struct Row {
        PhysicsSettingsSliderView* view;
        PhysicsSettingsParameterType type;
        double slider;
        double box;
    };
    // Starting values, not read from the overlay view. The two columns must agree, the slider
    // being the box times 100.
    const Row rows[] = {{StiffnessView.get(), PhysicsSettingsParameterType::Stiffness, 100, 1.0},
                        {MassView.get(), PhysicsSettingsParameterType::Mass, 7, 0.07},
                        {DampingView.get(), PhysicsSettingsParameterType::Damping, 97, 0.97},
                        {FramerateView.get(), PhysicsSettingsParameterType::Framerate, 1, 0.01}};
    for (const auto& row : rows) {
        row.view->type = row.type;
        row.view->delegate = this;
        row.view->slider->setDoubleValue(row.slider);
        row.view->numberBox->setStringValue(numberText(row.box));
    }
}

void PhysicsSettingsViewController::physicsParameterDidChange(PhysicsSettingsSliderView& row, double value) {
    // A row without a type, or a controller without an overlay view, drops the change.
    if (!row.type || !overlayView) return;
    switch (*row.type) {
    // The first three parameters stay below 1: a slider at 97 stores 0.97, at 100 it stores 0.999.
    case PhysicsSettingsParameterType::Stiffness: overlayView->stiffness = std::min(value / 100, 0.999); break;
    case PhysicsSettingsParameterType::Mass: overlayView->mass = std::min(value / 100, 0.999); break;
    case PhysicsSettingsParameterType::Damping: overlayView->damping = std::min(value / 100, 0.999); break;
    case PhysicsSettingsParameterType::Framerate:
        // A time step has a floor instead of a ceiling, so that it never becomes zero: slider 0
        // stores 0.0001, slider 1 stores 0.01.
        overlayView->timestepSpringInfusedEvents = std::max(value / 100, 0.0001);
        break;
    }
}

}  // namespace nw
