/*
 * Focuses the name field once, as soon as both the field and a window are there.
 */
#include "legacy/NewPresetView.h"

#include "platform/ui/Window.h"

namespace nw {

void NewPresetView::awakeFromNib() {
    focusPending_ = true;
    focusTextField();
}

void NewPresetView::viewDidMoveToWindow() {
    PresetContainerView::viewDidMoveToWindow();
    focusTextField();
}

void NewPresetView::focusTextField() {
    auto field = textField.lock();
    platform::Window* w = window();
    if (!focusPending_ || !field || !w) return;
    // Cleared before the focus moves, so a later window change can't take it again.
    focusPending_ = false;
    w->makeFirstResponder(field.get());
}

}  // namespace nw
