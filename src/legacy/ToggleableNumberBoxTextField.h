#pragma once
// The number field of a toggleable number box (a precise angle in degrees): the number-box cell
// on the curve editors' background colour, 14-point right-aligned text. It takes the keyboard
// focus only from a click; a double click selects the whole value, so that what is typed then
// replaces it (the line edit's own double click would select only the digits or the point under
// the pointer). Main thread only.
#include "legacy/TextField.h"

namespace nw {

class ToggleableNumberBoxTextField : public TextField {
public:
    explicit ToggleableNumberBoxTextField(const platform::Rect& frame);

    void mouseDown(platform::UIEvent& event) override;
};

}  // namespace nw
