#pragma once
// The view in which a new preset's name is typed: a preset container (it asks to close when the
// pointer leaves it) whose name field takes the keyboard focus as soon as the view is made, so
// that typing goes straight into the name. Main thread only.
#include <memory>

#include "legacy/PopupContainerView.h"
#include "legacy/TextField.h"

namespace nw {

class NewPresetView final : public PresetContainerView {
public:
    using PresetContainerView::PresetContainerView;

    std::weak_ptr<TextField> textField;

    // Call once the name field is connected: it becomes the first responder (when the view is not
    // in a window yet, as soon as it is).
    void awakeFromNib();
    void viewDidMoveToWindow() override;

private:
    void focusTextField();
    bool focusPending_ = false;
};

}  // namespace nw
